// Building the call graph from the program's model: one node per unit and
// per routine without STB file, and the calls gathered into one edge per
// calling pair.

#include "graph/call_graph.h"

#include <algorithm>
#include <set>
#include <utility>

#include "common/stb_record.h"

namespace {

const struct {
    char letter;
    const char* word;
} kind_table[] = {
    {CATEGORY_LETTER_PROGRAM, "PROGRAM"},
    {CATEGORY_LETTER_SUBROUTINE, "SUBROUTINE"},
    {CATEGORY_LETTER_FUNCTION, "FUNCTION"},
    {CATEGORY_LETTER_BLOCK_DATA, "BLOCK DATA"},
};

// (caller, callee) -> the names the caller uses for the callee.
using EdgeNames = std::map<std::pair<std::string, std::string>, std::set<std::string>>;

// Every call as (caller, callee) with the name used. A called-by record
// counts only for a caller whose own file was not read: that file, when
// read, tells its calls itself.
void gather_calls(const ProgramModel& program, bool leave_out_external, EdgeNames& edge_names)
{
    for (const ProgramUnit& unit : program.units) {
        for (const ProgramCall& call : unit.calls) {
            if (call.callee >= 0)
                edge_names[{unit.name, program.units[call.callee].name}].insert(call.symbol.name);
            else if (!leave_out_external)
                edge_names[{unit.name, call.symbol.name}].insert(call.symbol.name);
        }
        for (const ProgramCaller& caller : unit.callers) {
            if (caller.unit < 0 && !leave_out_external)
                edge_names[{caller.name, unit.name}].insert(unit.name);
        }
    }
}

void add_nodes(const ProgramModel& program, bool leave_out_external, CallGraph& graph)
{
    for (const ProgramUnit& unit : program.units)
        graph.nodes.push_back({unit.name, unit.kind, true, {}, {}});
    if (!leave_out_external) {
        for (const OutsideRoutine& routine : program.outside)
            graph.nodes.push_back({routine.name, routine.kind, false, {}, {}});
    }
    std::sort(graph.nodes.begin(), graph.nodes.end(),
              [](const GraphNode& a, const GraphNode& b) { return a.name < b.name; });
    for (std::size_t i = 0; i < graph.nodes.size(); ++i)
        graph.node_of_name[graph.nodes[i].name] = static_cast<int>(i);
}

// Edges come in caller, callee order from the map; the caller lists of
// the nodes are then sorted by caller.
void add_edges(const EdgeNames& edge_names, CallGraph& graph)
{
    for (const auto& [pair, names] : edge_names) {
        const int caller = graph.node_of_name.at(pair.first);
        const int callee = graph.node_of_name.at(pair.second);
        const int number = static_cast<int>(graph.edges.size());
        graph.edges.push_back({caller, callee, {names.begin(), names.end()}});
        graph.nodes[caller].calls.push_back(number);
        graph.nodes[callee].callers.push_back(number);
    }
    for (GraphNode& node : graph.nodes) {
        std::sort(node.callers.begin(), node.callers.end(), [&graph](int a, int b) {
            return graph.edges[a].caller < graph.edges[b].caller;
        });
    }
}

void add_entries(const ProgramModel& program, CallGraph& graph)
{
    for (const auto& [entry, unit] : program.unit_of_entry)
        graph.node_of_entry[entry] = graph.node_of_name.at(program.units[unit].name);
}

}  // namespace

void build_call_graph(const ProgramModel& program, bool leave_out_external, CallGraph& graph)
{
    graph = CallGraph{};
    EdgeNames edge_names;
    gather_calls(program, leave_out_external, edge_names);
    add_nodes(program, leave_out_external, graph);
    add_edges(edge_names, graph);
    add_entries(program, graph);
}

int find_routine(const CallGraph& graph, const std::string& name)
{
    const auto node = graph.node_of_name.find(name);
    if (node != graph.node_of_name.end())
        return node->second;
    const auto entry = graph.node_of_entry.find(name);
    return entry == graph.node_of_entry.end() ? -1 : entry->second;
}

const char* kind_word(char kind)
{
    for (const auto& entry : kind_table) {
        if (entry.letter == kind)
            return entry.word;
    }
    // Node kinds come from checked letters only; this is never shown.
    return "ROUTINE";
}

std::string edge_label(const CallGraph& graph, const GraphEdge& edge)
{
    const std::string& own_name = graph.nodes[edge.callee].name;
    if (edge.names.size() == 1 && edge.names[0] == own_name)
        return "";
    std::string label;
    for (const std::string& name : edge.names) {
        if (!label.empty())
            label += ", ";
        label += name;
    }
    return label;
}
