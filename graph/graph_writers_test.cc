// The call tree and the dot text of small programs: repeated routines,
// recursion, depth limits, callers upwards and names that dot must quote.

#include "graph/graph_writers.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "program/testing/program_fixtures.h"

namespace {

// A unit from "NAME K CALLEE:K ..."; "=ENTRY" adds an entry name.
ProgramUnit unit(const std::string& text)
{
    return unit_from_text(text);
}

// Both texts come from one view, so a test can check that tree and dot agree on what is shown.
struct Shown {
    std::string tree;
    std::string dot;
};

// Both texts for `units`, from `root` (empty: the whole program).
Shown show(std::vector<ProgramUnit> units, const std::string& root = "",
           int depth_limit = DEPTH_UNLIMITED, bool show_callers = false,
           const char* prefix = "")
{
    ProgramModel program;
    link_program(std::move(units), program);
    CallGraph graph;
    build_call_graph(program, false, graph);
    // A given root is looked up by find_routine, which also accepts an entry name: the callers
    // test passes SWAP and gets MOVE.
    const std::vector<int> roots =
        root.empty() ? choose_roots(graph) : std::vector<int>{find_routine(graph, root)};
    GraphView view;
    select_view(graph, roots, depth_limit, show_callers, view);
    return {call_tree_text(graph, view, prefix), call_graph_dot(graph, view)};
}

}  // namespace

TEST(CallTree, ListsEachRoutinesCallsOnce)
{
    // MAIN names B before A, yet the tree lists A first. LIB has no unit of its own and so comes
    // out external, and INIT, which nobody calls, becomes a second root.
    const Shown shown = show({unit("MAIN X B:S A:S LIB:F"), unit("A S C:F"), unit("B S C:F"),
                              unit("C F D:S"), unit("D S"), unit("INIT B")});
    // C is expanded under A. Under B it has no more room than before, so its line is marked and D
    // is not repeated.
    EXPECT_EQ("PROGRAM MAIN\n"
              "  SUBROUTINE A\n"
              "    FUNCTION C\n"
              "      SUBROUTINE D\n"
              "  SUBROUTINE B\n"
              "    FUNCTION C (shown above)\n"
              "  FUNCTION LIB (external)\n"
              "BLOCK DATA INIT\n",
              shown.tree);
    EXPECT_EQ("digraph calls {\n"
              "  \"A\" [shape=box];\n"
              "  \"B\" [shape=box];\n"
              "  \"C\" [shape=ellipse];\n"
              "  \"D\" [shape=box];\n"
              "  \"INIT\" [shape=cylinder];\n"
              "  \"LIB\" [shape=ellipse, style=dashed];\n"
              "  \"MAIN\" [shape=doubleoctagon];\n"
              "  \"A\" -> \"C\";\n"
              "  \"B\" -> \"C\";\n"
              "  \"C\" -> \"D\";\n"
              "  \"MAIN\" -> \"A\";\n"
              "  \"MAIN\" -> \"B\";\n"
              "  \"MAIN\" -> \"LIB\";\n"
              "}\n",
              shown.dot);
}

TEST(CallTree, MarksRecursion)
{
    // ODD calls both the routine above it and itself; both are on the current path when met, so
    // neither is expanded again.
    const Shown shown = show({unit("MAIN X EVEN:F"), unit("EVEN F ODD:F"),
                              unit("ODD F EVEN:F ODD:F")});
    EXPECT_EQ("PROGRAM MAIN\n"
              "  FUNCTION EVEN\n"
              "    FUNCTION ODD\n"
              "      FUNCTION EVEN (recursive)\n"
              "      FUNCTION ODD (recursive)\n",
              shown.tree);
    // The dot text has no such cut: the edges that close the cycles are written like the others.
    EXPECT_NE(std::string::npos, shown.dot.find("\"ODD\" -> \"EVEN\";\n  \"ODD\" -> \"ODD\";\n"));
}

TEST(CallTree, EntryCallsNameTheEntry)
{
    // MAIN calls MOVE by its own name and by its entry SWAP, which gives one edge with both names
    // in its label. MOVE calls nothing, so its second line carries no "(shown above)".
    const Shown shown = show({unit("MAIN X SWAP:S MOVE:S"), unit("ADV S SWAP:S"),
                              unit("MOVE S =SWAP"), unit("TOP X ADV:S")});
    EXPECT_EQ("PROGRAM MAIN\n"
              "  SUBROUTINE MOVE (via MOVE, SWAP)\n"
              "PROGRAM TOP\n"
              "  SUBROUTINE ADV\n"
              "    SUBROUTINE MOVE (via SWAP)\n",
              shown.tree);
    EXPECT_NE(std::string::npos, shown.dot.find("  \"ADV\" -> \"MOVE\" [label=\"SWAP\"];\n"));
}

// A routine met first deep under the limit is listed again, with its
// deeper calls, where it is met nearer to the root; the dot text shows
// the same routines.
TEST(CallTree, DepthLimitCutsAndRelists)
{
    const std::vector<ProgramUnit> units{unit("A S B:S C:S"), unit("B S C:S"), unit("C S D:S"),
                                      unit("D S E:S"), unit("E S F:S"), unit("F S")};
    // C is first met at depth 2 with room for 1 more call, so D at depth 3 is cut. Met again at
    // depth 1 it has room for 2, more than the 1 noted in `expanded`, and is listed anew down to
    // E.
    const Shown shown = show(units, "A", 3);
    EXPECT_EQ("SUBROUTINE A\n"
              "  SUBROUTINE B\n"
              "    SUBROUTINE C\n"
              "      SUBROUTINE D (deeper calls left out)\n"
              "  SUBROUTINE C\n"
              "    SUBROUTINE D\n"
              "      SUBROUTINE E (deeper calls left out)\n",
              shown.tree);
    // F is 4 calls from A by the shortest way, A C D E F, and so lies past the limit of 3.
    EXPECT_EQ(std::string::npos, shown.dot.find("\"F\""));
    // The closing brace in the pattern shows that D to E is the last edge; E is at the limit, so
    // its call of F is not drawn.
    EXPECT_NE(std::string::npos, shown.dot.find("  \"D\" -> \"E\";\n}\n"));
    // With limit 0 the root has no room for calls: its line stays, marked, and the dot text holds
    // the node without edges.
    EXPECT_EQ("SUBROUTINE A (deeper calls left out)\n", show(units, "A", 0).tree);
    EXPECT_EQ("digraph calls {\n  \"A\" [shape=box];\n}\n", show(units, "A", 0).dot);
}

TEST(CallTree, CallersUpwardsWithTheLimit)
{
    const std::vector<ProgramUnit> units{unit("MAIN X ADV:S CHK:S"), unit("ADV S SWAP:S"),
                                      unit("CHK S MOVE:S"), unit("MOVE S =SWAP LOW:S"),
                                      unit("LOW S"), unit("OTHER X")};
    const Shown shown = show(units, "SWAP", 1, true, "C ");
    // ADV and CHK are cut because MAIN calls them one step further up. LOW calls nothing and has
    // no mark, though it is at the limit too. The prefix stands before the indent.
    EXPECT_EQ("C SUBROUTINE MOVE\n"
              "C   SUBROUTINE LOW\n"
              "C SUBROUTINE MOVE (called by)\n"
              "C   SUBROUTINE ADV (via SWAP) (deeper calls left out)\n"
              "C   SUBROUTINE CHK (deeper calls left out)\n",
              shown.tree);
    // MAIN is 2 calls above MOVE and is missing together with its edges; OTHER is not connected to
    // MOVE at all.
    EXPECT_EQ("digraph calls {\n"
              "  \"ADV\" [shape=box];\n"
              "  \"CHK\" [shape=box];\n"
              "  \"LOW\" [shape=box];\n"
              "  \"MOVE\" [shape=box];\n"
              "  \"ADV\" -> \"MOVE\" [label=\"SWAP\"];\n"
              "  \"CHK\" -> \"MOVE\";\n"
              "  \"MOVE\" -> \"LOW\";\n"
              "}\n",
              shown.dot);
    // MAIN appears under both callers without "(shown above)", since it has no callers of its own
    // that could have been listed.
    EXPECT_EQ("SUBROUTINE MOVE\n"
              "  SUBROUTINE LOW\n"
              "SUBROUTINE MOVE (called by)\n"
              "  SUBROUTINE ADV (via SWAP)\n"
              "    PROGRAM MAIN\n"
              "  SUBROUTINE CHK\n"
              "    PROGRAM MAIN\n",
              show(units, "MOVE", DEPTH_UNLIMITED, true).tree);
}

TEST(CallGraphDot, QuotesAndBackslashesAreEscaped)
{
    // Past the C++ escapes the names are A"B and C\D. Each special character gains one backslash
    // in the dot text, and C\D is dashed for want of a unit.
    const Shown shown = show({unit("A\"B X C\\D:S")});
    EXPECT_EQ("digraph calls {\n"
              "  \"A\\\"B\" [shape=doubleoctagon];\n"
              "  \"C\\\\D\" [shape=box, style=dashed];\n"
              "  \"A\\\"B\" -> \"C\\\\D\";\n"
              "}\n",
              shown.dot);
}

// A call chain far longer than any stack of nested calls would bear.
TEST(CallTree, LongChainsNeedNoDeepStack)
{
    std::vector<ProgramUnit> units;
    // The tree text grows with the square of this length: at 20000 the indents alone come to about
    // 400 million characters.
    const int length = 20000;
    for (int i = 0; i < length; ++i)
        units.push_back(unit("R" + std::to_string(i) + " S R" + std::to_string(i + 1) + ":S"));
    // As a main program R0 is the first root chosen, and the whole chain is reached from it.
    units[0].kind = 'X';
    const Shown shown = show(units);
    // The search starts before the final newline, so it finds the one that ends the line before
    // the last. R20000 is called but has no unit, and at depth 20000 it is indented by 40000
    // blanks.
    EXPECT_EQ(std::string(2 * length, ' ') + "SUBROUTINE R20000 (external)\n",
              shown.tree.substr(shown.tree.rfind('\n', shown.tree.size() - 2) + 1));
}
