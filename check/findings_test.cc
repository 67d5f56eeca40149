// The checks on small programs scanned by the real pass 1 (MODLEX /S /W):
// for each kind of finding a pair of two-unit programs, one that has it
// and one that does not, then the diagnostic format on one program.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/diagnostics.h"
#include "check/findings.h"
#include "common/testing/test_support.h"
#include "program/source_text.h"

namespace {

// Everything one scan yields, kept together so that a test can go on after check_source: run
// find_problems again over the same model with another selection, or print a finding with the
// sources it was made from.
struct Checked {
    ProgramModel model;
    ProgramSources sources;
    std::vector<Finding> findings;
};

// Scans `source` as P.f in the current directory and checks the program.
void check_source(const std::string& source, Checked& checked)
{
    // The name is relative, so the caller needs a ScratchDirectory alive before it calls this.
    // Each program wants its own one: the listing below takes in whatever .STB files are there,
    // and units left by an earlier scan would be read into the model too.
    write_file("P.f", source);
    const RunResult chain = run_program(MODLEX_PATH, {"/S", "/W", "/Q", "P.f"});
    // ASSERT_EQ needs a function returning void, which is why the result goes out through
    // `checked`. When it fails it leaves this function alone: the test is marked as failed, but
    // its caller carries on with whatever `checked` holds by then.
    ASSERT_EQ(0, chain.status) << chain.errors;
    std::vector<std::string> stb;
    // The STB names come from the directory, not from the program text, so a case may hold any
    // number of units under any names. The length test keeps size() - 4 from wrapping round on
    // short names, and a bare ".STB" is passed over.
    for (const std::string& name : directory_listing())
        if (name.size() > 4 && name.substr(name.size() - 4) == ".STB")
            stb.push_back(name);
    ProgramReading reading;
    reading.quiet = true;
    ASSERT_EQ(PROGRAM_READ, read_program(stb, reading, checked.model));
    // The order is fixed: the sources are read for the units the model names, and the checks need
    // both, since columns and documentation comments come from the sources.
    read_program_sources(checked.model, checked.sources);
    checked.findings = find_problems(checked.model, checked.sources, all_checks());
}

// The findings as text for a failure message, one indented line each, such as "  argument-count:
// ..." followed by the finding's text. The kind serves as the index into finding_rules, so that
// table has to stand in the order of the enum.
std::string listed(const std::vector<Finding>& findings)
{
    std::string text;
    for (const Finding& finding : findings)
        text += "  " + std::string(finding_rules[finding.kind].name) + ": " + finding.text + "\n";
    return text;
}

long count_of(const std::vector<Finding>& findings, FindingKind kind)
{
    return std::count_if(findings.begin(), findings.end(),
                         [kind](const Finding& finding) { return finding.kind == kind; });
}

// The two programs are held to different standards: `with` is counted for `kind` alone, so
// findings of other kinds would pass there, while `without` fails on a finding of whatever kind.
struct FindingCase {
    const char* what;
    FindingKind kind;
    const char* with;     // a program that has the finding, once
    const char* without;  // one that has no finding at all
};

const FindingCase finding_cases[] = {
    {"more actuals than dummies", FINDING_ARGUMENT_COUNT,
     "      CALL SUB(1, 2)\n      END\n      SUBROUTINE SUB(I)\n      END\n",
     "      CALL SUB(1)\n      END\n      SUBROUTINE SUB(I)\n      END\n"},
    {"an ENTRY by its own list", FINDING_ARGUMENT_COUNT,
     "      CALL TWO(1)\n      END\n      SUBROUTINE ONE(I)\n      ENTRY TWO(I, J)\n"
     "      END\n",
     "      CALL TWO(1, 2)\n      CALL ONE(3)\n      END\n      SUBROUTINE ONE(I)\n"
     "      ENTRY TWO(I, J)\n      END\n"},
    {"alternate returns counted", FINDING_ARGUMENT_COUNT,
     "      CALL SUB(1)\n   10 CONTINUE\n      END\n      SUBROUTINE SUB(I, *)\n"
     "      RETURN 1\n      END\n",
     "      CALL SUB(1, *10)\n   10 CONTINUE\n      END\n      SUBROUTINE SUB(I, *)\n"
     "      RETURN 1\n      END\n"},
    {"REAL for DOUBLE PRECISION", FINDING_ARGUMENT_TYPE,
     "      REAL X\n      X = 1\n      CALL SUB(X)\n      END\n      SUBROUTINE SUB(D)\n"
     "      DOUBLE PRECISION D\n      END\n",
     "      DOUBLE PRECISION X\n      X = 1\n      CALL SUB(X)\n      END\n"
     "      SUBROUTINE SUB(D)\n      DOUBLE PRECISION D\n      END\n"},
    {"implicit typing on either side", FINDING_ARGUMENT_TYPE,
     "      K = 1\n      CALL SUB(K)\n      END\n      SUBROUTINE SUB(X)\n      END\n",
     "      Y = 1\n      CALL SUB(Y)\n      END\n      SUBROUTINE SUB(X)\n      END\n"},
    {"CHARACTER shorter than a fixed-length dummy, any for CHARACTER*(*)",
     FINDING_ARGUMENT_TYPE,
     "      CALL SUB('AB')\n      END\n      SUBROUTINE SUB(S)\n      CHARACTER*4 S\n      END\n",
     "      CALL SUB('AB')\n      CALL SUB('ABCDEF')\n      END\n      SUBROUTINE SUB(S)\n"
     "      CHARACTER*(*) S\n      END\n"},
    {"a typeless constant; a Hollerith constant meets any type", FINDING_ARGUMENT_TYPE,
     "      CALL SUB(Z'FF')\n      END\n      SUBROUTINE SUB(I)\n      INTEGER I\n      END\n",
     "      CALL SUB(4HWORD)\n      END\n      SUBROUTINE SUB(I)\n      INTEGER I\n      END\n"},
    {"a scalar for an array; an element is not", FINDING_ARGUMENT_RANK,
     "      REAL V(5), S\n      S = 0\n      CALL SUB(S)\n      END\n"
     "      SUBROUTINE SUB(A)\n      REAL A(*)\n      END\n",
     "      REAL V(5)\n      V(1) = 0\n      CALL SUB(V)\n      CALL SUB(V(2))\n      END\n"
     "      SUBROUTINE SUB(A)\n      REAL A(*)\n      END\n"},
    {"a whole array for a scalar", FINDING_ARGUMENT_RANK,
     "      REAL V(5)\n      V(1) = 0\n      CALL SUB(V)\n      END\n      SUBROUTINE SUB(A)\n"
     "      END\n",
     "      REAL V(5)\n      V(1) = 0\n      CALL SUB(V(1))\n      END\n"
     "      SUBROUTINE SUB(A)\n      END\n"},
    {"a subroutine referenced as a function", FINDING_ARGUMENT_PROCEDURE,
     "      X = SUB(1.0)\n      END\n      SUBROUTINE SUB(A)\n      END\n",
     "      CALL SUB(1.0)\n      END\n      SUBROUTINE SUB(A)\n      END\n"},
    {"data for a dummy procedure", FINDING_ARGUMENT_PROCEDURE,
     "      CALL RUN(1.0)\n      END\n      SUBROUTINE RUN(F)\n      EXTERNAL F\n"
     "      CALL F\n      END\n",
     "      EXTERNAL WORK\n      CALL RUN(WORK)\n      END\n      SUBROUTINE RUN(F)\n"
     "      EXTERNAL F\n      CALL F\n      END\n      SUBROUTINE WORK\n      END\n"},
    {"a function typed otherwise by its caller", FINDING_FUNCTION_TYPE,
     "      X = TWICE(1.0D0)\n      END\n      DOUBLE PRECISION FUNCTION TWICE(D)\n"
     "      DOUBLE PRECISION D\n      TWICE = 2 * D\n      END\n",
     "      DOUBLE PRECISION TWICE, X\n      X = TWICE(1.0D0)\n      END\n"
     "      DOUBLE PRECISION FUNCTION TWICE(D)\n      DOUBLE PRECISION D\n"
     "      TWICE = 2 * D\n      END\n"},
    {"INTEGER over REAL; a block split differently agrees", FINDING_COMMON_LAYOUT,
     "      COMMON /CTL/ IFLAG, TOL\n      IFLAG = 1\n      END\n      SUBROUTINE CHECK\n"
     "      COMMON /CTL/ EPS, JFLAG\n      EPS = 0\n      END\n",
     "      DOUBLE PRECISION R(3)\n      COMMON /CTL/ R, N\n      N = 1\n      END\n"
     "      SUBROUTINE CHECK\n      DOUBLE PRECISION A, B, C\n      COMMON /CTL/ A, B, C, K\n"
     "      K = 0\n      END\n"},
    {"a named block of two lengths; blank common may differ", FINDING_COMMON_LENGTH,
     "      COMMON /CTL/ A, B\n      A = 1\n      END\n      SUBROUTINE CHECK\n"
     "      COMMON /CTL/ A\n      A = 0\n      END\n",
     "      COMMON A, B\n      A = 1\n      END\n      SUBROUTINE CHECK\n      COMMON A\n"
     "      A = 0\n      END\n"},
    {"an EXTERNAL name never used", FINDING_EXTERNAL_UNUSED,
     "      EXTERNAL WORK\n      CALL RUN\n      END\n      SUBROUTINE RUN\n      END\n"
     "      SUBROUTINE WORK\n      END\n",
     "      EXTERNAL WORK\n      CALL RUN(WORK)\n      END\n      SUBROUTINE RUN(F)\n"
     "      EXTERNAL F\n      CALL F\n      END\n      SUBROUTINE WORK\n      END\n"},
    {"documented [in] but set through a callee", FINDING_INTENT_DOCUMENTED,
     "*> \\param[in] X\n*> \\param[out] Y\n      SUBROUTINE TOP(X, Y)\n      CALL ZERO(X)\n"
     "      Y = 1\n      END\n      SUBROUTINE ZERO(A)\n      A = 0\n      END\n",
     "*> \\param[in] X\n*> \\param[out] Y\n      SUBROUTINE TOP(X, Y)\n      CALL COPY(X, Y)\n"
     "      END\n      SUBROUTINE COPY(A, B)\n      B = A\n      END\n"},
    {"documented [out] but never set", FINDING_INTENT_DOCUMENTED,
     "*> \\param[in] X\n*> \\param[out] Y\n      SUBROUTINE TOP(X, Y)\n      Z = X + Y\n"
     "      CALL USE(Z)\n      END\n      SUBROUTINE USE(A)\n      B = A\n      END\n",
     "*> \\param[in,out] X\n      SUBROUTINE TOP(X)\n      X = X + 1\n      END\n"
     "      SUBROUTINE USE(A)\n      B = A\n      END\n"},
};

TEST(Findings, EachKindWithAndWithout)
{
    for (const FindingCase& c : finding_cases) {
        // The programs have no names of their own, so the trace is what tells which case a failure
        // belongs to.
        SCOPED_TRACE(c.what);
        {
            // The inner block ends the first scratch directory and its Checked before the second
            // program is scanned, so neither STB files nor findings carry over.
            ScratchDirectory scratch;
            Checked checked;
            check_source(c.with, checked);
            EXPECT_EQ(1, count_of(checked.findings, c.kind)) << listed(checked.findings);
        }
        ScratchDirectory scratch;
        Checked checked;
        check_source(c.without, checked);
        EXPECT_TRUE(checked.findings.empty()) << listed(checked.findings);
    }
}

// A selection keeps only its kinds.
TEST(Findings, SelectionLeavesOtherKindsOut)
{
    ScratchDirectory scratch;
    Checked checked;
    // Two findings of different kinds: TWICE is REAL by implicit typing in the main program but
    // defined as DOUBLE PRECISION, and SUB gets two actuals for its one dummy.
    check_source("      X = TWICE(1)\n      CALL SUB(1, 2)\n      END\n      SUBROUTINE SUB(I)\n"
                 "      END\n      DOUBLE PRECISION FUNCTION TWICE(K)\n      TWICE = K\n"
                 "      END\n",
                 checked);
    // Both kinds are shown to be found first; otherwise the missing one below could be missing for
    // some other reason than the selection.
    EXPECT_EQ(1, count_of(checked.findings, FINDING_ARGUMENT_COUNT));
    EXPECT_EQ(1, count_of(checked.findings, FINDING_FUNCTION_TYPE));
    // The array in CheckSelection has no initial values, so a selection starts from all_checks()
    // and has kinds switched off.
    CheckSelection selection = all_checks();
    selection.wanted[FINDING_FUNCTION_TYPE] = false;
    const std::vector<Finding> kept = find_problems(checked.model, checked.sources, selection);
    // Stops the test here when the count is wrong, since kept[0] must exist for the next line.
    ASSERT_EQ(1u, kept.size()) << listed(kept);
    EXPECT_EQ(FINDING_ARGUMENT_COUNT, kept[0].kind);
}

// The intent of every argument over the call graph, through an ENTRY and a
// chain of calls: READ before any store, WRITTEN by any store.
TEST(Findings, IntentsOverTheCallGraph)
{
    ScratchDirectory scratch;
    Checked checked;
    // A reaches X, which is read on the right of its own assignment before the store: in-out. B
    // passes through Y to Z, and LOW stores 2 there before MID reads Y: out, which depends on the
    // CALL coming first. C is read only after C = 0, so it is out as well. D appears nowhere in
    // the body, and N is read just as the bound of A(N), which is enough for in.
    check_source("      SUBROUTINE TOP(A, B, C, D, N)\n"
                 "      INTEGER N\n"
                 "      REAL A(N)\n"
                 "      CALL MID(A, B)\n"
                 "      C = 0\n"
                 "      C = C + 1\n"
                 "      END\n"
                 "      SUBROUTINE MID(X, Y)\n"
                 "      REAL X(*)\n"
                 "      CALL LOW(Y)\n"
                 "      X(1) = X(1) + Y\n"
                 "      END\n"
                 "      SUBROUTINE LOW(Z)\n"
                 "      Z = 2\n"
                 "      END\n",
                 checked);
    // at() throws if TOP was not read, where operator[] would add an entry and quietly pick unit
    // 0.
    const ProgramUnit& top = checked.model.units[checked.model.unit_of_name.at("TOP")];
    std::string intents;
    // intents runs parallel to index.arguments: the same position is the same dummy argument.
    for (std::size_t i = 0; i < top.intents.size(); ++i)
        intents += top.index.arguments[i].name + "=" + intent_word(top.intents[i]) + " ";
    EXPECT_EQ("A=in-out B=out C=out D=unused N=in ", intents);
}

// The diagnostic format on one program: the finding, its source line and
// caret (a continuation line, where the actual stands), and the note.
TEST(Diagnostics, CompilerFormatWithSourceLineCaretAndNote)
{
    ScratchDirectory scratch;
    Checked checked;
    // One finding alone is expected: 'FACTOR' fits CHARACTER*(*) and 2 fits the implicitly INTEGER
    // N, which leaves the REAL X against the DOUBLE PRECISION D.
    check_source("      PROGRAM MAIN\n"
                 "      REAL X\n"
                 "      X = 1\n"
                 "      CALL SCALE('FACTOR', 2,\n"
                 "     $           X)\n"
                 "      END\n"
                 "      SUBROUTINE SCALE(NAME, N, D)\n"
                 "      CHARACTER*(*) NAME\n"
                 "      DOUBLE PRECISION D\n"
                 "      END\n",
                 checked);
    ASSERT_EQ(1u, checked.findings.size()) << listed(checked.findings);
    EXPECT_EQ("P.f:5:18: warning: REAL*4 'X' passed to dummy 'D' (argument 3 of 'SCALE'), "
              "REAL*8 [-Wargument-type]\n"
              "     $           X)\n"
              "                 ^\n"
              "P.f:7: note: 'SCALE' is defined here\n",
              diagnostic_text(checked.findings[0], checked.sources));
    // A source that is no longer the file scanned is not shown.
    write_file("P.f", read_file("P.f") + "C changed\n");
    ProgramSources changed;
    read_program_sources(checked.model, changed);
    EXPECT_EQ("P.f:5:18: warning: REAL*4 'X' passed to dummy 'D' (argument 3 of 'SCALE'), "
              "REAL*8 [-Wargument-type]\n"
              "P.f:7: note: 'SCALE' is defined here\n",
              diagnostic_text(checked.findings[0], changed));
    // The file passed over is also recorded by name, so a caller can tell why the source line is
    // absent.
    EXPECT_EQ(1u, changed.left_out.count("P.f"));
}

}  // namespace
