// Root choice and the breadth-first walks that decide what is shown.

#include "graph/graph_view.h"

#include <deque>

#include "common/stb_record.h"

namespace {

// Marks every node that `root` reaches through calls.
void mark_reached(const CallGraph& graph, int root, std::vector<char>& reached)
{
    // An earlier walk that marked this root also marked all it can reach, since each walk runs
    // until nothing is pending.
    if (reached[root] != 0)
        return;
    std::vector<int> pending{root};
    reached[root] = 1;
    while (!pending.empty()) {
        const int node = pending.back();
        pending.pop_back();
        for (const int edge : graph.nodes[node].calls) {
            const int callee = graph.edges[edge].callee;
            if (reached[callee] == 0) {
                // Marking before the push keeps a node from being queued twice and ends the walk
                // on call cycles.
                reached[callee] = 1;
                pending.push_back(callee);
            }
        }
    }
}

// Distances from `roots` along calls (or along callers when `backwards`),
// as far as the depth limit allows.
std::vector<int> measure_distances(const CallGraph& graph, const GraphView& view,
                                   bool backwards)
{
    std::vector<int> distance(graph.nodes.size(), -1);
    std::deque<int> pending;
    for (const int root : view.roots) {
        // A root named twice is queued once.
        if (distance[root] < 0) {
            distance[root] = 0;
            pending.push_back(root);
        }
    }
    while (!pending.empty()) {
        // Taking from the front visits nodes in order of distance, so the first distance written
        // is the shortest.
        const int node = pending.front();
        pending.pop_front();
        // A node at the limit keeps its distance but passes nothing on: with limit 3, a callee of
        // a node at 2 gets 3, and its own calls are not followed.
        if (!is_within_limit(view, distance[node]))
            continue;
        const GraphNode& from = graph.nodes[node];
        for (const int number : backwards ? from.callers : from.calls) {
            const GraphEdge& edge = graph.edges[number];
            const int next = backwards ? edge.caller : edge.callee;
            if (distance[next] < 0) {
                distance[next] = distance[node] + 1;
                pending.push_back(next);
            }
        }
    }
    return distance;
}

}  // namespace

std::vector<int> choose_roots(const CallGraph& graph)
{
    const int count = static_cast<int>(graph.nodes.size());
    std::vector<char> reached(graph.nodes.size(), 0);
    std::vector<int> roots;
    const auto take = [&](int node) {
        roots.push_back(node);
        mark_reached(graph, node, reached);
    };
    // No look at `reached` here: a main program is a root even when another one calls it.
    for (int node = 0; node < count; ++node) {
        const GraphNode& n = graph.nodes[node];
        if (n.has_stb_file && n.kind == CATEGORY_LETTER_PROGRAM)
            take(node);
    }
    for (int node = 0; node < count; ++node) {
        if (reached[node] == 0 && graph.nodes[node].callers.empty())
            take(node);
    }
    // What remains hangs on call cycles. If nodes 0 and 1 call only each other, 0 is taken and
    // marks 1, so the pair gets one root.
    for (int node = 0; node < count; ++node) {
        if (reached[node] == 0)
            take(node);
    }
    return roots;
}

void select_view(const CallGraph& graph, const std::vector<int>& roots, int depth_limit,
                 bool show_callers, GraphView& view)
{
    // Roots and limit must be in the view before measure_distances reads them.
    view.roots = roots;
    view.depth_limit = depth_limit;
    view.show_callers = show_callers;
    view.call_distance = measure_distances(graph, view, false);
    // Without callers the vector is still filled with -1, because the tests below index it for any
    // node.
    if (show_callers)
        view.caller_distance = measure_distances(graph, view, true);
    else
        view.caller_distance.assign(graph.nodes.size(), -1);
}

bool is_within_limit(const GraphView& view, int distance)
{
    return view.depth_limit == DEPTH_UNLIMITED || distance < view.depth_limit;
}

bool node_is_shown(const GraphView& view, int node)
{
    return view.call_distance[node] >= 0 || view.caller_distance[node] >= 0;
}

bool edge_is_shown(const GraphView& view, const GraphEdge& edge)
{
    // Both ends being shown is not enough: with limit 1 and root A calling B and C, a call from B
    // to C is left out, as B sits at the limit. The tests for >= 0 are needed because -1 would
    // pass is_within_limit.
    const int from = view.call_distance[edge.caller];
    const int to = view.caller_distance[edge.callee];
    return (from >= 0 && is_within_limit(view, from)) ||
           (to >= 0 && is_within_limit(view, to));
}
