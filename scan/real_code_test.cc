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
        {"SAVE inside another statement leaves its settings",
         {"SUBROUTINE S(SAVE, B)", "END"}, "S.STB", "S 4 RILS | B 4 RIAV"},
        {"DATA inside a type statement leaves its settings",
         {"SUBROUTINE S", "INTEGER N, DATA(3), M", "END"}, "S.STB",
         "S 4 RILS | N 4 IELV | M 4 IELV"},
        {"IMPLICIT with a word that sets no type records no declared type",
         {"SUBROUTINE S", "IMPLICIT REAL*8 (A-H) CALL F", "END"}, "S.STB",
         "S 4 RILS | F 8 RIES"},
    };
    check_units(cases);
    check_units(cases, {"/S"});
}
