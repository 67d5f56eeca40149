// How pass 1 reads what real Fortran libraries hold: recursion, lists
// with nested parentheses, keyword-named variables and the rest, in the
// default reading and in the standard one.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"
#include "scan/scan_test_support.h"

TEST(RealCode, InEveryReading)
{
    const std::vector<UnitCase> cases = {
        {"a subroutine that calls itself keeps its own record; the call is its own record",
         {"SUBROUTINE FACT(N, R)", "CALL FACT(N - 1, R)", "CALL FACT(0, R)", "END"},
         "FACT.STB", "FACT 4 RILS | N 4 IIAV | R 4 RIAV | FACT 4 RIES"},
        {"a function that references itself, typed by its head",
         {"INTEGER FUNCTION IFIB(N)", "IFIB = IFIB(N - 1) + IFIB(N - 2)", "END"},
         "IFIB.STB", "IFIB 4 IELF | N 4 IIAV | IFIB 4 IEEF"},
        {"a call of the unit's own entry",
         {"SUBROUTINE S", "ENTRY E", "CALL E", "END"},
         "S.STB", "S 4 RILS | E 4 RILS | E 4 RIES"},
        {"the dimension list of a typed name ends at its matching parenthesis",
         {"SUBROUTINE S(W, N, M)", "INTEGER N, M", "COMPLEX W((N+M)*(N+M+3)), Z*16",
          "END"},
         "S.STB", "S 4 RILS | W 8 OEAA | N 4 IEAV | M 4 IEAV | Z 16 OELV"},
        {"IMPLICIT with a word that sets no type records no declared type",
         {"SUBROUTINE S", "IMPLICIT REAL*8 (A-H) CALL F", "END"}, "S.STB",
         "S 4 RILS | F 8 RIES"},
    };
    check_units(cases);
    check_units(cases, {"/S"});
}

// The default reading takes SAVE and DATA for keywords wherever they stand,
// but no longer lets them end the statement they stand in; the standard
// reading takes them for the names they are there.
TEST(RealCode, KeywordsInsideOtherStatements)
{
    const struct {
        std::vector<std::string> lines;
        const char* by_default;
        const char* standard;
    } cases[] = {
        {{"SUBROUTINE S(SAVE, B)", "END"}, "S 4 RILS | B 4 RIAV",
         "S 4 RILS | SAVE 4 RIAV | B 4 RIAV"},
        {{"SUBROUTINE S", "INTEGER N, DATA(3), M", "END"}, "S 4 RILS | N 4 IELV | M 4 IELV",
         "S 4 RILS | N 4 IELV | DATA 4 IELA | M 4 IELV"},
    };
    for (const auto& c : cases) {
        check_units({{"default", c.lines, "S.STB", c.by_default}});
        check_units({{"standard", c.lines, "S.STB", c.standard}}, {"/S"});
    }
}
