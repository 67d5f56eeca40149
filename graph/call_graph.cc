// Building the call graph: units sorted and made unique, every called
// name resolved to a unit, an entry's unit or a routine without STB file,
// and the calls gathered into one edge per calling pair.

#include "graph/call_graph.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "common/entry_file.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "common/platform.h"
#include "common/unit_list.h"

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

using EdgeNames = std::map<std::pair<std::string, std::string>, std::set<std::string>>;

// Finds the unit behind a called name. Entry files are read at most once
// each; they hold the name of the unit that holds the entry and a NUL.
struct Resolver {
    const std::vector<UnitFile>& units;
    std::map<std::string, int> unit_of_name;
    std::map<std::string, std::vector<int>> holders_of_entry;
    std::map<std::string, std::string> entry_file_units;
};

// The unit named in the entry file of `name` beside the STB file
// `caller_path`, read once per file.
std::string cached_entry_file_unit(Resolver& resolver, const std::string& caller_path,
                                   const std::string& name)
{
    const std::string directory = caller_path.substr(0, directory_end(caller_path));
    const std::string key = directory + long_file_name(name, ".ENT");
    const auto known = resolver.entry_file_units.find(key);
    if (known != resolver.entry_file_units.end())
        return known->second;
    const std::string unit = entry_file_unit(directory, name);
    resolver.entry_file_units[key] = unit;
    return unit;
}

// The unit that a call of `name` from the unit file `caller_path` goes
// to, or -1 for a routine without STB file. A unit of that name comes
// first; then the unit holding an entry of that name, where the entry
// file settles between several; then the unit that the entry file names,
// for an entry record lost from its unit's file.
int resolve_call(Resolver& resolver, const std::string& caller_path, const std::string& name)
{
    const auto unit = resolver.unit_of_name.find(name);
    if (unit != resolver.unit_of_name.end())
        return unit->second;
    const auto holders = resolver.holders_of_entry.find(name);
    if (holders != resolver.holders_of_entry.end() && holders->second.size() == 1)
        return holders->second[0];
    const std::string named = cached_entry_file_unit(resolver, caller_path, name);
    const auto named_unit = resolver.unit_of_name.find(named);
    const int from_entry_file =
        named_unit == resolver.unit_of_name.end() ? -1 : named_unit->second;
    if (holders == resolver.holders_of_entry.end())
        return from_entry_file;
    const std::vector<int>& candidates = holders->second;
    const bool settled = std::find(candidates.begin(), candidates.end(), from_entry_file) !=
                         candidates.end();
    return settled ? from_entry_file : candidates[0];
}

void index_units(Resolver& resolver)
{
    for (std::size_t i = 0; i < resolver.units.size(); ++i) {
        const UnitFile& unit = resolver.units[i];
        resolver.unit_of_name[unit.name] = static_cast<int>(i);
        for (const std::string& entry : unit.entries) {
            std::vector<int>& holders = resolver.holders_of_entry[entry];
            if (holders.empty() || holders.back() != static_cast<int>(i))
                holders.push_back(static_cast<int>(i));
        }
    }
}

// Gathers every call as (caller, callee) with the name used, and the
// kinds of the routines without STB file. A called-by record counts only
// for a caller whose own file was not read: that file, when read, tells
// its calls itself.
void gather_calls(Resolver& resolver, bool leave_out_external, EdgeNames& edge_names,
                  std::map<std::string, char>& outside_kinds)
{
    for (const UnitFile& unit : resolver.units) {
        for (const NamedRoutine& call : unit.calls) {
            const int callee = resolve_call(resolver, unit.path, call.name);
            if (callee >= 0) {
                edge_names[{unit.name, resolver.units[callee].name}].insert(call.name);
            } else if (!leave_out_external) {
                outside_kinds.emplace(call.name, call.kind);
                edge_names[{unit.name, call.name}].insert(call.name);
            }
        }
        for (const NamedRoutine& caller : unit.callers) {
            if (leave_out_external || resolver.unit_of_name.count(caller.name) != 0)
                continue;
            outside_kinds.emplace(caller.name, caller.kind);
            edge_names[{caller.name, unit.name}].insert(unit.name);
        }
    }
}

void add_nodes(const std::vector<UnitFile>& units,
               const std::map<std::string, char>& outside_kinds, CallGraph& graph)
{
    for (const UnitFile& unit : units)
        graph.nodes.push_back({unit.name, unit.kind, true, {}, {}});
    for (const auto& [name, kind] : outside_kinds)
        graph.nodes.push_back({name, kind, false, {}, {}});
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

void add_entries(Resolver& resolver, CallGraph& graph)
{
    for (const auto& [entry, holders] : resolver.holders_of_entry) {
        const int unit = resolve_call(resolver, resolver.units[holders[0]].path, entry);
        if (unit >= 0)
            graph.node_of_entry[entry] = graph.node_of_name.at(resolver.units[unit].name);
    }
}

}  // namespace

void build_call_graph(std::vector<UnitFile>& units, bool leave_out_external,
                      CallGraph& graph)
{
    graph = CallGraph{};
    keep_unique_units(units);
    Resolver resolver{units, {}, {}, {}};
    index_units(resolver);
    EdgeNames edge_names;
    std::map<std::string, char> outside_kinds;
    gather_calls(resolver, leave_out_external, edge_names, outside_kinds);
    add_nodes(units, outside_kinds, graph);
    add_edges(edge_names, graph);
    add_entries(resolver, graph);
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
