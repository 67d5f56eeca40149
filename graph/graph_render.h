#pragma once
// Drawing the call graph as an SVG picture with a graphviz layout program
// found on PATH: dot for graphs small enough for its ranked layout, sfdp
// for larger ones, where dot would take minutes.

#include <string>

// Graphs of more shown routines than this are laid out by sfdp.
constexpr long DOT_NODE_LIMIT = 300;

// "dot" or "sfdp" for a graph of `node_count` shown routines.
const char* layout_program(long node_count);

enum RenderResult {
    RENDER_DONE = 0,
    RENDER_NOT_INSTALLED = 1,  // the layout program is not on PATH
    RENDER_FAILED = 2,         // it could not be run, or it failed
};

// Runs `program` on PATH with "-Tsvg", the graph file `dot_file` as its
// standard input (so that no name of the user's reaches its options),
// and collects its standard output into `svg`. Its messages go to this
// program's standard error. RENDER_FAILED also when it ends with a
// status other than 0 or leaves no output; `detail` then tells how.
RenderResult render_svg(const char* program, const std::string& dot_file, std::string& svg,
                        std::string& detail);
