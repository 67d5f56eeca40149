// The MODGRAPH driver: flags, the STB files in, the two files and the
// picture out.

#include "graph/graph_driver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/command_help.h"
#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "common/stb_record.h"
#include "graph/graph_render.h"
#include "graph/graph_writers.h"
#include "program/program_model.h"

namespace {

// Turns a command line into files and an exit status. The flags fill a GraphOptions, the STB files
// become a ProgramModel and that a CallGraph, from which the roots and then the view are chosen.
// The graph file and the tree file are written from that same view, and the picture comes last
// because it is drawn from the graph file on disk. Output starts after the roots are known, so a
// bad flag, an empty program or an unknown root leaves no file behind.
constexpr char DOT_EXTENSION[] = ".DOT";
constexpr char TREE_EXTENSION[] = ".TRE";
constexpr char PICTURE_EXTENSION[] = ".svg";
// A C in the first column marks a comment line in fixed-form Fortran, so a tree with this prefix
// can stand in a source file.
constexpr char COMMENT_PREFIX[] = "C ";

// A depth past any program's longest call chain; larger numbers are cut
// to it, so that no depth arithmetic can overflow.
constexpr int DEPTH_FLAG_CAP = 1000000000;

void report_usage()
{
    std::fprintf(stderr,
                 "\n\nUsage:  modgraph [/Uname] [/B] [/Dn] [/X] [/C] [/Oname] [/P] [/Q] "
                 "*.STB\n\n");
}

// "/Dn": one or more digits.
FlagsResult parse_depth(const std::string& digits, int& depth)
{
    if (digits.empty())
        return FLAGS_BAD;
    long long value = 0;
    for (const char c : digits) {
        // The cast matters: isdigit is undefined for a negative char, which a byte above 127 can
        // be.
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return FLAGS_BAD;
        // The cap is applied at every digit, so the value is at most 1000000000 before it is
        // multiplied and at most 10000000009 after, which fits a long long but not a 32-bit int.
        value = std::min<long long>(value * 10 + (c - '0'), DEPTH_FLAG_CAP);
    }
    depth = static_cast<int>(value);
    return FLAGS_OK;
}

// "/Uname": names in STB files are upper case and at most 31 characters.
FlagsResult parse_root_name(const std::string& text, std::string& name)
{
    if (text.empty())
        return FLAGS_BAD;
    name.clear();
    // A longer name is cut, not refused: 40 letters "n" become 31 letters "N".
    for (const char c : text.substr(0, NAME_LIMIT))
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return FLAGS_OK;
}

// One flag, "/" and a letter in either case, with its value after it.
FlagsResult parse_flag(const std::string& flag, GraphOptions& options)
{
    // A lone "/" gives '\0' here and so ends in the default case as a bad flag.
    const char letter = flag.size() > 1 ? static_cast<char>(std::toupper(
                                              static_cast<unsigned char>(flag[1])))
                                        : '\0';
    const std::string value = flag.size() > 2 ? flag.substr(2) : "";
    switch (letter) {
    case 'U':
        return parse_root_name(value, options.root_name);
    case 'D':
        return parse_depth(value, options.depth_limit);
    case 'B':
        // The option is set before the value is checked, so after FLAGS_BAD the options are partly
        // filled and must not be used.
        options.show_callers = true;
        return value.empty() ? FLAGS_OK : FLAGS_BAD;
    case 'X':
        options.leave_out_external = true;
        return value.empty() ? FLAGS_OK : FLAGS_BAD;
    case 'C':
        options.comment_prefix = true;
        return value.empty() ? FLAGS_OK : FLAGS_BAD;
    case 'O':
        // The name keeps its case, unlike the routine name of "/U".
        options.output_base = value;
        return value.empty() ? FLAGS_BAD : FLAGS_OK;
    case 'P':
        options.render = true;
        return value.empty() ? FLAGS_OK : FLAGS_BAD;
    case 'Q':
        options.quiet = true;
        return value.empty() ? FLAGS_OK : FLAGS_BAD;
    default:
        return FLAGS_BAD;
    }
}

// The roots: the "/U" routine alone, or the whole program's. 1 when the
// "/U" routine is in the graph.
int choose_view_roots(const CallGraph& graph, const GraphOptions& options,
                      std::vector<int>& roots)
{
    // An empty name can only mean that "/U" was not given, since parse_root_name refuses an empty
    // value.
    if (options.root_name.empty()) {
        roots = choose_roots(graph);
        return 1;
    }
    // An entry name works too and starts at the unit that holds it. Under "/X" a routine without
    // STB file is already gone from the graph, so asking for it fails here.
    const int root = find_routine(graph, options.root_name);
    if (root < 0) {
        std::fprintf(stderr, "%s is not in the call graph\n", options.root_name.c_str());
        return 0;
    }
    roots = {root};
    return 1;
}

// Counts routines, not lines of the tree: one that the tree lists under several callers counts
// once. The number goes into the messages and decides the layout program.
long shown_node_count(const CallGraph& graph, const GraphView& view)
{
    long count = 0;
    for (std::size_t node = 0; node < graph.nodes.size(); ++node)
        count += node_is_shown(view, static_cast<int>(node)) ? 1 : 0;
    return count;
}

// Draws the picture of the graph file `dot_name` into `svg_name`. 1 when
// it was drawn, and also when graphviz is missing: that is a note on how
// to get it, the other files stand; 0 when drawing or writing failed.
int draw_picture(const std::string& dot_name, const std::string& svg_name, long node_count,
                 const GraphOptions& options, int& files_written)
{
    const char* program = layout_program(node_count);
    if (!options.quiet)
        std::fprintf(stderr, "Drawing %s with %s (%s)\n", svg_name.c_str(), program,
                     counted(node_count, "routine", "routines").c_str());
    std::string svg;
    std::string detail;
    switch (render_svg(program, dot_name, svg, detail)) {
    case RENDER_NOT_INSTALLED:
        std::fprintf(stderr,
                     "Cannot draw %s: %s is not on PATH; it comes with graphviz "
                     "(Debian: apt-get install graphviz)\n",
                     svg_name.c_str(), program);
        // files_written stays as it is, so the summary does not count a picture that was not
        // drawn.
        return 1;
    case RENDER_FAILED:
        std::fprintf(stderr, "Cannot draw %s: %s\n", svg_name.c_str(), detail.c_str());
        return 0;
    default:
        break;
    }
    // write_output_file has already told the reason, so a failure needs no message here.
    if (write_output_file(svg_name.c_str(), svg, options.quiet) == 0)
        return 0;
    files_written += 1;
    return 1;
}

}  // namespace

FlagsResult parse_graph_flags(const std::vector<std::string>& arguments,
                              GraphOptions& options, std::size_t& first_file)
{
    options = GraphOptions{};
    first_file = 0;
    // The first argument that is not a flag ends the flags; in "/D0 A.STB /X" the "/X" is taken as
    // a file name.
    while (first_file < arguments.size() && is_flag_argument(arguments[first_file])) {
        if (parse_flag(arguments[first_file], options) != FLAGS_OK)
            return FLAGS_BAD;
        ++first_file;
    }
    // Checked after the loop so that "/B" may stand before "/U".
    if (options.show_callers && options.root_name.empty())
        return FLAGS_BAD;
    return FLAGS_OK;
}

int write_output_file(const char* name, const std::string& text, bool quiet)
{
    if (!quiet)
        std::fprintf(stderr, "Writing %s\n", name);
    OutputFile output;
    const int result = write_whole_file(output, name, FILE_TEXT, text.data(), text.size());
    // errno is read before the messages below, whose fprintf calls could change it.
    const std::string reason = result == WHOLE_FILE_WRITTEN ? "" : file_failure_reason(errno, false);
    if (result == WHOLE_FILE_NOT_OPENED)
        std::fprintf(stderr, "Cannot open %s for output%s\n", name, reason.c_str());
    else if (result == WHOLE_FILE_NOT_WRITTEN)
        std::fprintf(stderr, "Cannot write %s%s\n", name, reason.c_str());
    return result == WHOLE_FILE_WRITTEN ? 1 : 0;
}

int run_graph_program(const std::vector<std::string>& arguments)
{
    GraphOptions options;
    std::size_t first_file = 0;
    // With flags alone, or no arguments at all, first_file equals the size and the usage message
    // follows.
    if (parse_graph_flags(arguments, options, first_file) != FLAGS_OK ||
        first_file == arguments.size()) {
        report_usage();
        return 1;
    }
    // The graph needs no index files.
    ProgramReading reading;
    reading.progress_label = "Reading calls from";
    reading.quiet = options.quiet;
    reading.read_indexes = false;
    ProgramModel program;
    const std::vector<std::string> files(arguments.begin() + static_cast<std::ptrdiff_t>(first_file),
                                         arguments.end());
    if (read_program(files, reading, program) == PROGRAM_EMPTY) {
        std::fprintf(stderr, "No symbol table file read\n");
        return 1;
    }
    CallGraph graph;
    build_call_graph(program, options.leave_out_external, graph);
    std::vector<int> roots;
    if (choose_view_roots(graph, options, roots) == 0)
        return 1;
    GraphView view;
    select_view(graph, roots, options.depth_limit, options.show_callers, view);
    const char* prefix = options.comment_prefix ? COMMENT_PREFIX : "";
    const std::string dot_name = options.output_base + DOT_EXTENSION;
    const std::string tree_name = options.output_base + TREE_EXTENSION;
    // The two results are kept apart so that a failed graph file does not stop the tree file from
    // being written.
    const int dot_ok =
        write_output_file(dot_name.c_str(), call_graph_dot(graph, view), options.quiet);
    const int tree_ok = write_output_file(
        tree_name.c_str(), call_tree_text(graph, view, prefix), options.quiet);
    int files_written = dot_ok + tree_ok;
    int ok = dot_ok & tree_ok;
    const long node_count = shown_node_count(graph, view);
    // Without a graph file from this run there is nothing to draw; an older file of that name must
    // not be drawn in its place.
    if (options.render && dot_ok)
        ok &= draw_picture(dot_name, options.output_base + PICTURE_EXTENSION, node_count,
                           options, files_written);
    // The summary is printed after a failed write or drawing as well, with the number of files
    // that were written.
    if (options.quiet)
        std::fprintf(stderr, "MODGRAPH: %s, %s, %s written\n",
                     counted(static_cast<long>(program.units.size()), "STB file", "STB files").c_str(),
                     counted(node_count, "routine", "routines").c_str(),
                     counted(files_written, "file", "files").c_str());
    // A read failure counts only here: the outputs are still made from what was read, but the
    // status is 1.
    return ok && program.read_failures == 0 ? 0 : 1;
}
