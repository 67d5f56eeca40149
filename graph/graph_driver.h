#pragma once
// MODGRAPH from its command line to CALLS.DOT and CALLS.TRE: the flags,
// reading the STB files, choosing what is shown, writing both files and,
// on request, drawing the picture.

#include <string>
#include <vector>

#include "graph/graph_view.h"

struct GraphOptions {
    std::string root_name;          // "/Uname": the routine to start from
    bool show_callers = false;      // "/B": its callers as well
    int depth_limit = DEPTH_UNLIMITED;  // "/Dn"
    bool leave_out_external = false;    // "/X"
    bool comment_prefix = false;        // "/C"
    std::string output_base = "CALLS";  // "/Oname": name.DOT, name.TRE, name.svg
    bool render = false;                // "/P": draw name.svg with graphviz
    bool quiet = false;                 // "/Q": a summary line, no progress lines
};

enum FlagsResult { FLAGS_OK = 0, FLAGS_BAD = 1 };

// Reads the flags, the arguments before the first one that does not
// begin with "/", into `options`; `first_file` is the index of the first
// file name. FLAGS_BAD for an unknown or malformed flag, and for "/B"
// without "/U".
FlagsResult parse_graph_flags(const std::vector<std::string>& arguments,
                              GraphOptions& options, std::size_t& first_file);

// Writes `text` to the file `name` in the current directory, with a
// "Writing" line unless `quiet`. A file that cannot be written completely
// is reported and removed. 1 on success.
int write_output_file(const char* name, const std::string& text, bool quiet = false);

// The whole program over `arguments` (argument 0 excluded). Returns the
// exit status: 0, or 1 after the usage message, when no STB file could be
// read, when the "/U" routine is not in the graph, when an output file
// could not be written, or when graphviz failed to draw the picture (but
// 0 when graphviz is not installed: the message says how to install it).
int run_graph_program(const std::vector<std::string>& arguments);
