// Building the call graph: calls through entries, routines without STB
// file, callers known only from called-by records, units met twice, and
// the roots of a whole program.

#include "graph/call_graph.h"

#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"
#include "graph/graph_view.h"
#include "program/testing/program_fixtures.h"

namespace {

// A unit from a compact text: "NAME K" then "=ENTRY", "NAME:K" for a
// call and "<NAME:K" for a called-by record, as in "MOVE S =SWAP FN:F".
ProgramUnit unit(const std::string& text, const std::string& path = "")
{
    return unit_from_text(text, path);
}

// The graph of `units`, linked into one program as read.
void build(std::vector<ProgramUnit> units, bool leave_out_external, CallGraph& graph)
{
    ProgramModel program;
    link_program(std::move(units), program);
    build_call_graph(program, leave_out_external, graph);
}

// "nodes A:S B:F* | edges A->B A->C[SWAP]"; "*" marks a routine without
// STB file.
std::string dump(const CallGraph& graph)
{
    std::string text = "nodes";
    for (const GraphNode& node : graph.nodes)
        text += " " + node.name + ":" + node.kind + (node.has_stb_file ? "" : "*");
    text += " | edges";
    for (const GraphEdge& edge : graph.edges) {
        // Empty for a call by the callee's own name, so brackets appear only where an entry name
        // was used.
        const std::string label = edge_label(graph, edge);
        text += " " + graph.nodes[edge.caller].name + "->" + graph.nodes[edge.callee].name +
                (label.empty() ? "" : "[" + label + "]");
    }
    return text;
}

std::string graph_of(std::vector<ProgramUnit> units, bool leave_out_external = false)
{
    CallGraph graph;
    build(std::move(units), leave_out_external, graph);
    return dump(graph);
}

// Keeps the order of the given node numbers, so that a comparison also checks the order.
std::string names_of(const CallGraph& graph, const std::vector<int>& nodes)
{
    std::string text;
    for (const int node : nodes)
        text += (text.empty() ? "" : " ") + graph.nodes[node].name;
    return text;
}

}  // namespace

TEST(BuildCallGraph, ResolvesCallsToUnitsEntriesAndOutsideRoutines)
{
    const struct {
        const char* title;
        std::vector<ProgramUnit> units;
        bool leave_out_external;
        const char* expected;
    } cases[] = {
        {"an entry call goes to the holding unit, labelled",
         {unit("MAIN X SWAP:S"), unit("MOVE S =SWAP")}, false,
         "nodes MAIN:X MOVE:S | edges MAIN->MOVE[SWAP]"},
        {"one edge per pair, however many names the caller uses",
         {unit("MAIN X SWAP:S MOVE:S SWAP:S"), unit("MOVE S =SWAP")}, false,
         "nodes MAIN:X MOVE:S | edges MAIN->MOVE[MOVE, SWAP]"},
        {"a unit of the called name comes before an entry of it",
         {unit("MAIN X SWAP:S"), unit("MOVE S =SWAP"), unit("SWAP S")}, false,
         "nodes MAIN:X MOVE:S SWAP:S | edges MAIN->SWAP"},
        {"routines without STB file keep the kind of their call",
         {unit("MAIN X SQRT2:F PLOT:S SOLVE:S"), unit("SOLVE S PLOT:S")}, false,
         "nodes MAIN:X PLOT:S* SOLVE:S SQRT2:F* | edges MAIN->PLOT MAIN->SOLVE MAIN->SQRT2 "
         "SOLVE->PLOT"},
        {"and are left out on request",
         {unit("MAIN X SQRT2:F PLOT:S SOLVE:S"), unit("SOLVE S PLOT:S")}, true,
         "nodes MAIN:X SOLVE:S | edges MAIN->SOLVE"},
        {"recursion: a pair and a routine calling itself",
         {unit("EVEN F ODD:F"), unit("ODD F EVEN:F ODD:F")}, false,
         "nodes EVEN:F ODD:F | edges EVEN->ODD ODD->EVEN ODD->ODD"},
        {"a called-by record counts for a caller whose file was not read",
         {unit("SOLVE S <MAIN:X <OTHER:F"), unit("OTHER F")}, false,
         "nodes MAIN:X* OTHER:F SOLVE:S | edges MAIN->SOLVE"},
        {"called-by records of outside callers are left out with them",
         {unit("SOLVE S <MAIN:X")}, true, "nodes SOLVE:S | edges"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.expected, graph_of(c.units, c.leave_out_external));
    }
}

TEST(BuildCallGraph, KeepsTheFirstOfUnitsThatShareAName)
{
    // Capturing has to begin before the graph is built, since the message is written during the
    // build.
    testing::internal::CaptureStderr();
    const std::string graph =
        graph_of({unit("SOLVE S B:S", "b/SOLVE.STB"), unit("SOLVE S A:S", "a/SOLVE.STB")});
    EXPECT_EQ("Unit SOLVE in b/SOLVE.STB passed over: already read from a/SOLVE.STB\n",
              testing::internal::GetCapturedStderr());
    // The file under "b/" is given first but "a/" sorts before it. B has no node, as the calls of
    // the dropped unit go with it.
    EXPECT_EQ("nodes A:S* SOLVE:S | edges SOLVE->A", graph);
}

TEST(BuildCallGraph, EntryFilesSettleWhatTheEntryRecordsDoNot)
{
    ScratchDirectory scratch;
    std::filesystem::create_directory("run");
    // The length 4 keeps the NUL that ends the name; without it the string would stop at "TWO".
    write_file("run/SWAP.ENT", std::string("TWO\0", 4));
    write_file("run/LOST.ENT", std::string("ONE\0", 4));
    write_file("run/GONE.ENT", std::string("NOWHERE\0", 8));
    // Two units hold SWAP; the entry file beside the caller names one.
    // LOST lost its entry record, GONE's unit was not read.
    const std::string graph = graph_of({unit("MAIN X SWAP:S LOST:S GONE:S", "run/MAIN.STB"),
                                        unit("ONE S =SWAP", "run/ONE.STB"),
                                        unit("TWO S =SWAP", "run/TWO.STB")});
    // SWAP has the holders ONE and TWO, and the entry file picks TWO. LOST has no holder, so the
    // entry file alone leads to ONE. NOWHERE is no unit, so GONE stays an outside routine.
    EXPECT_EQ("nodes GONE:S* MAIN:X ONE:S TWO:S | edges MAIN->GONE MAIN->ONE[LOST] "
              "MAIN->TWO[SWAP]",
              graph);
    // Without an entry file the first holder by name takes the call.
    EXPECT_EQ("nodes MAIN:X ONE:S TWO:S | edges MAIN->ONE[SWAP]",
              graph_of({unit("MAIN X SWAP:S"), unit("TWO S =SWAP"), unit("ONE S =SWAP")}));
}

TEST(FindRoutine, FindsUnitsEntriesAndOutsideRoutines)
{
    std::vector<ProgramUnit> units{unit("MAIN X SWAP:S LIB:F"), unit("MOVE S =SWAP")};
    CallGraph graph;
    build(units, false, graph);
    const struct {
        const char* name;
        const char* found;
    } cases[] = {{"MOVE", "MOVE"}, {"SWAP", "MOVE"}, {"LIB", "LIB"}, {"NONE", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int node = find_routine(graph, c.name);
        EXPECT_EQ(c.found, node < 0 ? "" : graph.nodes[node].name);
    }
}

TEST(ChooseRoots, MainProgramsThenUncalledThenCycles)
{
    std::vector<ProgramUnit> units{
        unit("ZMAIN X A:S"), unit("AMAIN X B:S"), unit("A S"), unit("B S"),
        unit("DATA B"),                    // block data: never called
        unit("DEAD S C:S"), unit("C S"),   // called from nowhere
        unit("P S Q:S"), unit("Q S P:S"),  // a cycle that nothing reaches
        unit("SELF S SELF:S")};
    CallGraph graph;
    build(units, false, graph);
    EXPECT_EQ("AMAIN ZMAIN DATA DEAD P SELF", names_of(graph, choose_roots(graph)));
}
