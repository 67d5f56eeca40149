#pragma once
// The two pictures of the shown part of the call graph: the graph in the
// dot language and the call tree as indented text.

#include <string>

#include "graph/call_graph.h"
#include "graph/graph_view.h"

// The dot text of CALLS.DOT: nodes in name order, shaped by kind and
// dashed for routines without STB file, then edges in caller, callee
// order, labelled with the entry names they go through.
std::string call_graph_dot(const CallGraph& graph, const GraphView& view);

// The text of CALLS.TRE: from each root one routine per line, indented by
// two blanks per call. A routine's calls are listed once; its later lines
// say "(shown above)", a call back into the routines above on the way from
// the root says "(recursive)", and a routine whose calls lie past the
// depth limit says "(deeper calls left out)". With the callers shown, the
// root follows once more, marked "(called by)", with its callers below it.
// Every line begins with `prefix`.
std::string call_tree_text(const CallGraph& graph, const GraphView& view,
                           const char* prefix);
