#pragma once
// The call graph of a program: one node per routine, units with an STB
// file and routines without one, and one edge per calling pair, built from
// the program's model (program/program_model.h), whose calls through
// ENTRY names lead to the holding unit.

#include <map>
#include <string>
#include <vector>

#include "program/program_model.h"

struct GraphNode {
    std::string name;
    char kind = 0;  // "F", "S", "X" or "B"
    bool has_stb_file = false;
    std::vector<int> calls;    // edge numbers, by callee
    std::vector<int> callers;  // edge numbers, by caller
};

struct GraphEdge {
    int caller = 0;
    int callee = 0;
    // The names under which the caller reaches the callee, sorted: the
    // callee's own name and any of its entry names.
    std::vector<std::string> names;
};

// Nodes are sorted by name and edges by caller, then callee, so that
// every walk in node or edge order is the same from run to run.
struct CallGraph {
    std::vector<GraphNode> nodes;
    std::vector<GraphEdge> edges;
    std::map<std::string, int> node_of_name;
    std::map<std::string, int> node_of_entry;
};

// Builds the graph of `program`. A called-by record adds a call only for
// a caller without an STB file: a unit's own file tells its calls. With
// `leave_out_external` routines without STB file are left out, together
// with the calls that lead to them or come from them.
void build_call_graph(const ProgramModel& program, bool leave_out_external, CallGraph& graph);

// The node of the routine `name`: a unit or a routine without STB file
// of that name, else the unit that holds an entry of that name; -1 when
// the graph has none.
int find_routine(const CallGraph& graph, const std::string& name);

// The kind of a node as the reports name it: "PROGRAM", "SUBROUTINE",
// "FUNCTION" or "BLOCK DATA".
const char* kind_word(char kind);

// The label of a call through an entry: the names used, joined by ", ";
// empty when the caller used the callee's own name only.
std::string edge_label(const CallGraph& graph, const GraphEdge& edge);
