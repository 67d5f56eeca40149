// MODGRAPH: draws the call graph of a program from the STB files that
// the other passes leave behind, as CALLS.DOT and as the tree CALLS.TRE.

#include "common/platform.h"
#include "graph/graph_driver.h"

int main(int argc, char** argv)
{
    const StartUp start = start_up(argc, argv);
    if (start.listing_failed)
        return 1;
    return run_graph_program(start.arguments);
}
