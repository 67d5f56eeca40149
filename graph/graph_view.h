#pragma once
// Which part of the call graph is drawn: the roots the walk starts from,
// how many calls deep it goes, and whether the callers of a single root
// are shown as well. Both output files show the same part.

#include <vector>

#include "graph/call_graph.h"

constexpr int DEPTH_UNLIMITED = -1;

struct GraphView {
    std::vector<int> roots;
    int depth_limit = DEPTH_UNLIMITED;
    bool show_callers = false;
    // Calls from the nearest root (callers up to the root for the second),
    // -1 for a node that is not reached within the depth limit.
    std::vector<int> call_distance;
    std::vector<int> caller_distance;
};

// The roots of the whole program: the main programs, then, in name order,
// each routine that nothing reached so far and that has no caller, then
// the rest of what is still not reached (routines that call each other
// but are called from nowhere else). Every node is reached from one.
std::vector<int> choose_roots(const CallGraph& graph);

// Sets `view` up for `roots` and measures the distances within
// `depth_limit` calls (DEPTH_UNLIMITED for no limit). `show_callers`
// walks the calls backwards from the roots as well.
void select_view(const CallGraph& graph, const std::vector<int>& roots, int depth_limit,
                 bool show_callers, GraphView& view);

// True when the limit leaves room for one more call at `distance`.
bool is_within_limit(const GraphView& view, int distance);

bool node_is_shown(const GraphView& view, int node);

// A call is shown from a routine whose calls are shown, or, with the
// callers, to a routine whose callers are shown.
bool edge_is_shown(const GraphView& view, const GraphEdge& edge);
