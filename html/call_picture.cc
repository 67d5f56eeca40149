// The call picture of a unit: its callers and callees, two levels each
// way by default, laid out by graphviz's dot and drawn here as a small SVG
// from dot's plain output (node boxes and edge splines), so that the
// picture is a few kilobytes, its boxes are links and the style sheet
// colours it in either scheme. Routines past the picture's limit are
// listed under it, each once.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "common/stb_record.h"
#include "html/page_parts.h"
#include "html/site_pages.h"

using namespace page_parts;

namespace {

struct PictureNode {
    std::string name;
    std::string page;  // empty: no page (never: every routine has one)
    int level = 0;     // 0 the unit; negative callers, positive callees
    bool outside = false;
};

struct PictureEdge {
    int from = 0;
    int to = 0;
    bool passed = false;  // a routine passed, not called: dashed
};

struct PictureGraph {
    std::vector<PictureNode> nodes;
    std::vector<PictureEdge> edges;
    std::vector<std::string> left_out;  // routines that did not fit, each once
    std::vector<std::string> left_out_pages;
};

struct Selecting {
    const Site& site;
    PictureGraph& graph;
    std::map<std::string, int> node_of;
    std::set<std::pair<int, int>> edge_set;
    std::set<std::string> left_out;
};

// The node of a routine, added while there is room; -1 when it did not fit.
int node_for(Selecting& selecting, const std::string& name, int unit, int level)
{
    const auto found = selecting.node_of.find(name);
    if (found != selecting.node_of.end())
        return found->second;
    if (selecting.graph.nodes.size() >= PICTURE_NODE_LIMIT) {
        if (selecting.left_out.insert(name).second) {
            selecting.graph.left_out.push_back(name);
            selecting.graph.left_out_pages.push_back(
                unit >= 0 ? unit_page_name(selecting.site.program.units[static_cast<std::size_t>(unit)].name)
                          : unit_page_name(name));
        }
        return -1;
    }
    PictureNode node;
    node.name = name;
    node.level = level;
    node.outside = unit < 0;
    node.page = unit_page_name(name);
    selecting.graph.nodes.push_back(node);
    const int number = static_cast<int>(selecting.graph.nodes.size()) - 1;
    selecting.node_of[name] = number;
    return number;
}

void add_edge(Selecting& selecting, int from, int to, bool passed)
{
    if (from < 0 || to < 0 || !selecting.edge_set.insert({from, to}).second)
        return;
    selecting.graph.edges.push_back({from, to, passed});
}

// The routines `unit` calls or passes, with how; names never used draw no edge.
struct Reach {
    std::string name;
    int unit = -1;
    bool passed = false;
};

std::vector<Reach> callees_of(const Site& site, int unit)
{
    std::vector<Reach> reaches;
    std::set<std::string> seen;
    const ProgramUnit& program_unit = site.program.units[static_cast<std::size_t>(unit)];
    const UnitFacts& facts = site.facts[static_cast<std::size_t>(unit)];
    // A routine both called and passed is called.
    std::map<std::string, bool> passed_only;
    for (std::size_t i = 0; i < program_unit.calls.size(); ++i) {
        const int how = facts.calls[i].how;
        if (how == CALL_HOW_UNUSED)
            continue;
        const ProgramCall& call = program_unit.calls[i];
        const std::string name =
            call.callee >= 0 ? site.program.units[static_cast<std::size_t>(call.callee)].name : call.symbol.name;
        const auto found = passed_only.find(name);
        if (found == passed_only.end()) {
            passed_only[name] = how == CALL_HOW_PASSED;
            reaches.push_back({name, call.callee, how == CALL_HOW_PASSED});
        } else if (how != CALL_HOW_PASSED) {
            found->second = false;
        }
    }
    for (Reach& reach : reaches)
        reach.passed = passed_only[reach.name];
    return reaches;
}

std::vector<Reach> callers_of(const Site& site, int unit)
{
    std::vector<Reach> reaches;
    for (const ProgramCaller& caller : site.program.units[static_cast<std::size_t>(unit)].callers) {
        if (caller.unit < 0) {
            reaches.push_back({caller.name, -1, false});
            continue;
        }
        bool called = false;
        bool passed = false;
        for (const Reach& reach : callees_of(site, caller.unit)) {
            if (reach.unit == unit) {
                called = called || !reach.passed;
                passed = passed || reach.passed;
            }
        }
        const ProgramUnit& caller_unit = site.program.units[static_cast<std::size_t>(caller.unit)];
        // A caller without an index is taken at its called-by record's word.
        if (called || passed || !caller_unit.has_index)
            reaches.push_back({caller.name, caller.unit, passed && !called});
    }
    return reaches;
}

PictureGraph select_picture(const Site& site, int unit, int depth)
{
    PictureGraph graph;
    Selecting selecting{site, graph, {}, {}, {}};
    const ProgramUnit& program_unit = site.program.units[static_cast<std::size_t>(unit)];
    node_for(selecting, program_unit.name, unit, 0);
    // Level by level, callees and callers alternately, so that a limit
    // cuts the farthest routines first. Routines past the limit are still
    // followed: the list under the picture holds every routine within the
    // depth.
    std::set<std::string> seen{program_unit.name};
    const auto node_of = [&selecting](const std::string& name) {
        const auto found = selecting.node_of.find(name);
        return found == selecting.node_of.end() ? -1 : found->second;
    };
    std::vector<int> down{unit};
    std::vector<int> up{unit};
    for (int level = 1; level <= std::max(depth, 1); ++level) {
        std::vector<int> next_down;
        for (const int from : down) {
            const int from_node = node_of(site.program.units[static_cast<std::size_t>(from)].name);
            for (const Reach& reach : callees_of(site, from)) {
                const bool first = seen.insert(reach.name).second;
                const int node = node_for(selecting, reach.name, reach.unit, level);
                add_edge(selecting, from_node, node, reach.passed);
                if (first && reach.unit >= 0)
                    next_down.push_back(reach.unit);
            }
        }
        std::vector<int> next_up;
        for (const int to : up) {
            const int to_node = node_of(site.program.units[static_cast<std::size_t>(to)].name);
            for (const Reach& reach : callers_of(site, to)) {
                const bool first = seen.insert(reach.name).second;
                const int node = node_for(selecting, reach.name, reach.unit, -level);
                add_edge(selecting, node, to_node, reach.passed);
                if (first && reach.unit >= 0)
                    next_up.push_back(reach.unit);
            }
        }
        down = next_down;
        up = next_up;
    }
    return graph;
}

std::string dot_quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Leaves fanned out from one node: past this many, they go on in further
// columns, so that a routine of many callees is drawn in rows of this
// many instead of one tall column.
constexpr int FAN_ROWS = 8;

std::string dot_of(const PictureGraph& graph)
{
    std::string dot = "digraph calls {\n  rankdir=LR; nodesep=0.12; ranksep=0.35;\n"
                      "  node [shape=box, fontname=\"Helvetica\", fontsize=10, height=0.3, "
                      "margin=\"0.08,0.02\"];\n";
    for (std::size_t i = 0; i < graph.nodes.size(); ++i)
        dot += "  n" + std::to_string(i) + " [label=" + dot_quoted(graph.nodes[i].name) + "];\n";
    // Edges to and from leaves: the n-th leaf of a fan goes n / FAN_ROWS
    // columns further.
    std::vector<int> degree(graph.nodes.size(), 0);
    for (const PictureEdge& edge : graph.edges) {
        ++degree[static_cast<std::size_t>(edge.from)];
        ++degree[static_cast<std::size_t>(edge.to)];
    }
    std::map<int, int> fanned;
    for (const PictureEdge& edge : graph.edges) {
        const bool leaf_callee = degree[static_cast<std::size_t>(edge.to)] == 1;
        const bool leaf_caller = degree[static_cast<std::size_t>(edge.from)] == 1;
        int minlen = 1;
        if (leaf_callee || leaf_caller) {
            const int hub = leaf_callee ? edge.from : edge.to;
            const int count = fanned[hub * 2 + (leaf_callee ? 0 : 1)]++;
            minlen = 1 + count / FAN_ROWS;
        }
        dot += "  n" + std::to_string(edge.from) + " -> n" + std::to_string(edge.to);
        if (minlen > 1)
            dot += " [minlen=" + std::to_string(minlen) + "]";
        dot += ";\n";
    }
    return dot + "}\n";
}

// Whole points are fine enough for boxes of 10-point names.
std::string number_text(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return std::string(text) == "-0" ? "0" : text;
}

// Dot's plain output: "graph scale width height", "node ID x y w h ...",
// "edge TAIL HEAD n x1 y1 ... xn yn ...", "stop"; inches, y upwards.
std::string svg_of(const PictureGraph& graph, const std::string& plain)
{
    std::istringstream lines(plain);
    std::string line;
    double height = 0;
    std::string body;
    std::string edges;
    std::map<std::string, int> node_numbers;
    for (std::size_t i = 0; i < graph.nodes.size(); ++i)
        node_numbers["n" + std::to_string(i)] = static_cast<int>(i);
    std::map<std::pair<int, int>, bool> passed;
    for (const PictureEdge& edge : graph.edges)
        passed[{edge.from, edge.to}] = edge.passed;
    double width = 0;
    const auto px = [](double inches) { return inches * 72.0; };
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "graph") {
            double scale = 0;
            fields >> scale >> width >> height;
        } else if (kind == "node") {
            std::string id;
            double x = 0, y = 0, w = 0, h = 0;
            fields >> id >> x >> y >> w >> h;
            const auto number = node_numbers.find(id);
            if (number == node_numbers.end())
                continue;
            const PictureNode& node = graph.nodes[static_cast<std::size_t>(number->second)];
            // Units plain, the unit itself and routines without an STB file
            // by class; the corners and the usual height of a box (22
            // points) come from the style sheet.
            const char* css = node.level == 0 ? " class=\"self\"" : node.outside ? " class=\"outside\"" : "";
            body += "<a href=\"" + node.page + "\"><rect" + css + " x=\"" +
                    number_text(px(x - w / 2)) + "\" y=\"" + number_text(px(height - y - h / 2)) +
                    "\" width=\"" + number_text(px(w)) + "\"" +
                    (number_text(px(h)) == "22" ? "" : " height=\"" + number_text(px(h)) + "\"") +
                    "/><text x=\"" + number_text(px(x)) + "\" y=\"" +
                    number_text(px(height - y) + 3.5) + "\">" + escape_html(node.name) +
                    "</text></a>\n";
        } else if (kind == "edge") {
            std::string tail, head;
            int count = 0;
            fields >> tail >> head >> count;
            const auto from = node_numbers.find(tail);
            const auto to = node_numbers.find(head);
            if (from == node_numbers.end() || to == node_numbers.end() || count < 2)
                continue;
            std::string d;
            for (int i = 0; i < count; ++i) {
                double x = 0, y = 0;
                fields >> x >> y;
                d += (i == 0 ? "M" : i == 1 ? "C" : " ") + number_text(px(x)) + "," +
                     number_text(px(height - y));
            }
            const bool dashed = passed[{from->second, to->second}];
            edges += std::string("<path") + (dashed ? " class=\"passes\"" : "") + " d=\"" + d +
                     "\"/>\n";
        }
    }
    if (width <= 0 || height <= 0)
        return "";
    // Inline in the page: no namespace needed, and the arrowhead is the
    // page's one marker.
    return "<svg class=\"calls\" width=\"" + number_text(px(width)) + "\" height=\"" +
           number_text(px(height)) + "\" aria-label=\"Call picture\">\n<defs><marker id=\"arrow\" "
           "viewBox=\"0 0 10 10\" refX=\"1\" refY=\"5\" markerWidth=\"9\" markerHeight=\"9\" "
           "markerUnits=\"userSpaceOnUse\" orient=\"auto\"><path d=\"M0,0L10,5L0,10z\"/></marker></defs>\n" +
           edges + body + "</svg>\n";
}

}  // namespace

std::string neighbourhood_dot(const Site& site, int unit)
{
    const PictureGraph graph = select_picture(site, unit, site.picture_depth);
    if (graph.edges.empty())
        return "";
    return dot_of(graph);
}

std::string neighbourhood_svg(const Site& site, int unit, const std::string& plain)
{
    return svg_of(select_picture(site, unit, site.picture_depth), plain);
}

std::string neighbourhood_rest(const Site& site, int unit, bool drawn)
{
    const int depth = site.picture_depth;
    const PictureGraph graph = select_picture(site, unit, depth);
    std::vector<std::pair<std::string, std::string>> listed;
    if (!drawn) {
        for (std::size_t i = 1; i < graph.nodes.size(); ++i)
            listed.push_back({graph.nodes[i].name, graph.nodes[i].page});
    }
    for (std::size_t i = 0; i < graph.left_out.size(); ++i)
        listed.push_back({graph.left_out[i], graph.left_out_pages[i]});
    if (listed.empty())
        return "";
    std::sort(listed.begin(), listed.end());
    std::string text = drawn ? "<p>Also within " + std::to_string(std::max(depth, 1)) +
                                   " calls, past the picture's " + std::to_string(PICTURE_NODE_LIMIT) +
                                   " routines:</p>\n<ul class=\"columns\">\n"
                             : "<p>Routines within " + std::to_string(std::max(depth, 1)) +
                                   " calls:</p>\n<ul class=\"columns\">\n";
    for (const auto& [name, page] : listed)
        text += "<li>" + link(page, name) + "</li>\n";
    return std::move(text) + "</ul>\n";
}
