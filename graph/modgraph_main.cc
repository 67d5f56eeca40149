// MODGRAPH: draws the call graph of a program from the STB files that
// the other passes leave behind, as CALLS.DOT and as the tree CALLS.TRE.

#include "common/command_help.h"
#include "common/platform.h"
#include "graph/graph_driver.h"

namespace {

const FlagHelp modgraph_flags[] = {
    {"/Uname", "only what the routine name reaches"},
    {"/B", "with /U: also the routines that reach it"},
    {"/Dn", "at most n calls deep"},
    {"/X", "leave out the routines without an STB file"},
    {"/C", "every line of the tree file begins with \"C \""},
    {"/Oname", "output files name.DOT, name.TRE (and name.svg); CALLS by default"},
    {"/P", "also draw the picture name.svg with graphviz (dot, or sfdp for large graphs)"},
    {"/Q", "quiet: no progress lines, one summary line"},
};

const ProgramHelp modgraph_help = {
    "MODGRAPH", "MODGRAPH [flags] *.STB",
    "Draws the call graph of the units whose STB files are named.", modgraph_flags,
    sizeof modgraph_flags / sizeof modgraph_flags[0]};

}  // namespace

int main(int argc, char** argv)
{
    const StartUp start = start_up(argc, argv);
    const int answered = answer_help_request(start.arguments, modgraph_help);
    if (answered >= 0)
        return answered;
    if (start.failed)
        return 1;
    return run_graph_program(start.arguments);
}
