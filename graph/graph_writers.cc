// Writing the shown part of the call graph as dot text and as a tree.

#include "graph/graph_writers.h"

#include <climits>

#include "common/stb_record.h"

namespace {

// Node shapes by kind; a routine without STB file is dashed besides.
const struct {
    char letter;
    const char* shape;
} shape_table[] = {
    {CATEGORY_LETTER_PROGRAM, "doubleoctagon"},
    {CATEGORY_LETTER_SUBROUTINE, "box"},
    {CATEGORY_LETTER_FUNCTION, "ellipse"},
    {CATEGORY_LETTER_BLOCK_DATA, "cylinder"},
};

const char* shape_of(char kind)
{
    for (const auto& entry : shape_table) {
        if (entry.letter == kind)
            return entry.shape;
    }
    return "box";
}

// A dot string: names hold printable characters only, of which the
// double quote and the backslash need a backslash before them.
void append_quoted(std::string& text, const std::string& name)
{
    text += '"';
    for (const char c : name) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    text += '"';
}

void append_node(std::string& text, const GraphNode& node)
{
    text += "  ";
    append_quoted(text, node.name);
    text += " [shape=";
    text += shape_of(node.kind);
    if (!node.has_stb_file)
        text += ", style=dashed";
    text += "];\n";
}

void append_edge(std::string& text, const CallGraph& graph, const GraphEdge& edge)
{
    text += "  ";
    append_quoted(text, graph.nodes[edge.caller].name);
    text += " -> ";
    append_quoted(text, graph.nodes[edge.callee].name);
    const std::string label = edge_label(graph, edge);
    if (!label.empty()) {
        text += " [label=";
        append_quoted(text, label);
        text += "]";
    }
    text += ";\n";
}

// One walk of the call tree, downwards along calls or upwards along
// callers. `expanded` holds, per node, the depth still left when its
// calls were last listed (-1: never), so that a routine met again with
// no more room is not listed twice, while one met nearer to the root
// under a depth limit is listed again with the deeper calls it then has
// room for.
struct TreeWalk {
    const CallGraph& graph;
    const GraphView& view;
    const char* prefix;
    bool upwards;
    std::vector<int> expanded;
    std::vector<char> on_path;
    std::string& text;
};

struct TreeFrame {
    int node;
    int depth;
    std::size_t next;
};

const std::vector<int>& branches(const TreeWalk& walk, int node)
{
    const GraphNode& n = walk.graph.nodes[node];
    return walk.upwards ? n.callers : n.calls;
}

int room_left(const TreeWalk& walk, int depth)
{
    return walk.view.depth_limit == DEPTH_UNLIMITED ? INT_MAX
                                                    : walk.view.depth_limit - depth;
}

// What a tree line says about the routine's own calls (or callers).
enum TreeMark {
    MARK_LISTED_BELOW = 0,  // listed on the lines that follow
    MARK_NONE = 1,          // it has none
    MARK_RECURSIVE = 2,
    MARK_SHOWN_ABOVE = 3,
    MARK_LEFT_OUT = 4,
};

// Marker texts by TreeMark, in its order.
const char* const mark_texts[] = {"", "", " (recursive)", " (shown above)",
                                  " (deeper calls left out)"};

TreeMark mark_of(const TreeWalk& walk, int node, int depth)
{
    const int room = room_left(walk, depth);
    if (walk.on_path[node] != 0)
        return MARK_RECURSIVE;
    if (branches(walk, node).empty())
        return MARK_NONE;
    if (walk.expanded[node] >= room)
        return MARK_SHOWN_ABOVE;
    return room == 0 ? MARK_LEFT_OUT : MARK_LISTED_BELOW;
}

// Writes the line of `node` at `depth`, reached through `edge` (null for
// a root), and returns true when its branches are to be listed below it.
bool write_tree_line(TreeWalk& walk, int node, int depth, const GraphEdge* edge,
                     const char* root_marker)
{
    const GraphNode& n = walk.graph.nodes[node];
    std::string& text = walk.text;
    text += walk.prefix;
    text.append(2 * static_cast<std::size_t>(depth), ' ');
    text += kind_word(n.kind);
    text += ' ';
    text += n.name;
    const std::string label = edge == nullptr ? "" : edge_label(walk.graph, *edge);
    if (!label.empty())
        text += " (via " + label + ")";
    if (!n.has_stb_file)
        text += " (external)";
    text += root_marker;
    const TreeMark mark = mark_of(walk, node, depth);
    text += mark_texts[mark];
    text += '\n';
    if (mark != MARK_LISTED_BELOW)
        return false;
    walk.expanded[node] = room_left(walk, depth);
    return true;
}

// Lists the tree of `root` without recursion of the program itself:
// call chains may be thousands of routines long.
void walk_tree(TreeWalk& walk, int root, const char* root_marker)
{
    std::vector<TreeFrame> frames;
    if (write_tree_line(walk, root, 0, nullptr, root_marker)) {
        walk.on_path[root] = 1;
        frames.push_back({root, 0, 0});
    }
    while (!frames.empty()) {
        TreeFrame& frame = frames.back();
        const std::vector<int>& edges = branches(walk, frame.node);
        if (frame.next == edges.size()) {
            walk.on_path[frame.node] = 0;
            frames.pop_back();
            continue;
        }
        const GraphEdge& edge = walk.graph.edges[edges[frame.next++]];
        const int next = walk.upwards ? edge.caller : edge.callee;
        const int depth = frame.depth + 1;
        if (write_tree_line(walk, next, depth, &edge, "")) {
            walk.on_path[next] = 1;
            frames.push_back({next, depth, 0});
        }
    }
}

}  // namespace

std::string call_graph_dot(const CallGraph& graph, const GraphView& view)
{
    std::string text = "digraph calls {\n";
    for (std::size_t node = 0; node < graph.nodes.size(); ++node) {
        if (node_is_shown(view, static_cast<int>(node)))
            append_node(text, graph.nodes[node]);
    }
    for (const GraphEdge& edge : graph.edges) {
        if (edge_is_shown(view, edge))
            append_edge(text, graph, edge);
    }
    text += "}\n";
    return text;
}

std::string call_tree_text(const CallGraph& graph, const GraphView& view,
                           const char* prefix)
{
    std::string text;
    const std::size_t count = graph.nodes.size();
    TreeWalk down{graph, view, prefix, false, std::vector<int>(count, -1),
                  std::vector<char>(count, 0), text};
    for (const int root : view.roots)
        walk_tree(down, root, "");
    if (view.show_callers) {
        TreeWalk up{graph, view, prefix, true, std::vector<int>(count, -1),
                    std::vector<char>(count, 0), text};
        for (const int root : view.roots)
            walk_tree(up, root, " (called by)");
    }
    return text;
}
