// The records of version 2 of the source index: the roles that statement
// shapes give their names, the actual arguments of a call, the comment
// blocks that document two units of one file, and the reader's round trip
// of what the writer wrote, in both readings.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/index_reader.h"
#include "common/testing/test_support.h"
#include "scan/driver.h"
#include "scan/index_writer.h"

namespace {

int start_nothing(const std::string&, const std::vector<std::string>&) { return 0; }

void run_pass(const std::vector<std::string>& arguments)
{
    ScanHooks hooks;
    hooks.start_next_pass = start_nothing;
    testing::internal::CaptureStderr();
    run_scan_pass(StartUp{"MODLEX", arguments}, hooks);
    testing::internal::GetCapturedStderr();
}

// A unit whose line 10 is `statement`, after declarations of every kind
// of name the statements below use.
std::string unit_around(const std::string& statement)
{
    return "      SUBROUTINE SHAPES(A, N, S, F, G)\n"
           "      INTEGER N, I, J, K, IOS, L(10)\n"
           "      REAL A(N, N), X, Y, B(5), U\n"
           "      CHARACTER*8 S, T\n"
           "      LOGICAL OK\n"
           "      EXTERNAL F, G\n"
           "      REAL F\n"
           "      COMMON /BLK/ X\n"
           "      INTRINSIC ABS\n" +
           statement + "\n" +
           "   10 CONTINUE\n"
           "      END\n";
}

// The use records of line `line`: "NAME role" each, joined by ", ".
std::string uses_of_line(const UnitIndex& index, long line)
{
    std::string out;
    for (const IndexUse& use : index.uses) {
        if (use.line != line)
            continue;
        out += (out.empty() ? "" : ", ") + use.name + " " + use.role;
    }
    return out;
}

UnitIndex scanned(const std::string& text, const char* reading, const char* file)
{
    write_file("shapes.for", text);
    run_pass({reading, "/W", "shapes.for"});
    UnitIndex index;
    std::string error;
    EXPECT_EQ(INDEX_READ, read_index_file(file, index, error)) << error;
    return index;
}

}  // namespace

TEST(IndexUses, StatementShapesGiveTheirRolesInBothReadings)
{
    // The default reading records the names of INTRINSIC, and so ABS.
    const struct {
        const char* statement;
        const char* uses;
        const char* default_uses = nullptr;  // where the default reading differs
    } cases[] = {
        {"      X = X + 1", "X set, X used"},
        {"      A(I, J) = Y", "A set, I used, J used, Y used"},
        {"      S(1:K) = T", "S set, K used, T used"},
        {"      DO 10 I = 1, N", "I set, N used"},
        {"      READ (5, *, IOSTAT = IOS) (B(I), I = 1, K)",
         "IOS set, B set, I used, I set, K used"},
        {"      DATA (B(I), I = 1, 5) / 5*0.0 /", "B data, I used, I set"},
        {"      PRINT *, (L(I), I = 1, K), Y", "L used, I used, I set, K used, Y used"},
        {"      INQUIRE (UNIT = N, EXIST = OK, NUMBER = K)", "N used, OK set, K set"},
        {"      WRITE (S, '(I5)') N", "S set, N used"},
        {"      WRITE (N, *) S", "N used, S used"},
        {"      ASSIGN 10 TO K", "K set"},
        {"      CALL G(N, A(I, 2), B, 1.5, N + K, F)",
         "G called, N passed, A passed, I used, B passed, N used, K used, F passed"},
        {"      Y = F(X) + ABS(Y) + F(A(1, I))",
         "Y set, F called, X passed, Y used, F called, A passed, I used",
         "Y set, F called, X passed, ABS used, Y used, F called, A passed, I used"},
        {"      IF (OK) CALL G(X)", "OK used, G called, X passed"},
        {"      H(U) = U * Y + X", "H declared, Y used, X used"},
        {"      EQUIVALENCE (B(2), X), (L, J)", "B declared, X declared, L declared, J declared"},
        {"      PARAMETER (M = 4, M2 = M * 2)", "M declared, M2 declared, M used"},
        {"      SAVE /BLK/, Y", "BLK declared, Y declared"},
    };
    for (const char* reading : {"/N", "/S"}) {
        for (const auto& c : cases) {
            ScratchDirectory scratch;
            const UnitIndex index = scanned(unit_around(c.statement), reading, "SHAPES.IDX");
            const bool standard = std::string(reading) == "/S";
            EXPECT_EQ(standard || c.default_uses == nullptr ? c.uses : c.default_uses,
                      uses_of_line(index, 10))
                << reading << " " << c.statement;
        }
    }
}

// A statement function's name is declared where it is defined and called
// where it is referenced; its own dummy argument gives no record, also
// where a variable of the unit has its name.
TEST(IndexUses, StatementFunctionDefinitionAndReference)
{
    for (const char* reading : {"/N", "/S"}) {
        ScratchDirectory scratch;
        const UnitIndex index = scanned("      SUBROUTINE SF(X)\n"
                                        "      REAL U\n"
                                        "      H(U) = U * X\n"
                                        "      U = H(X) + 1\n"
                                        "      END\n",
                                        reading, "SF.IDX");
        EXPECT_EQ("U declared", uses_of_line(index, 2)) << reading;
        EXPECT_EQ("H declared, X used", uses_of_line(index, 3)) << reading;
        EXPECT_EQ("U set, H called, X used", uses_of_line(index, 4)) << reading;
        EXPECT_TRUE(index.calls.empty()) << reading;
    }
}

// A CHARACTER function's result set by substring is no call of itself;
// its reference in an expression is.
TEST(IndexUses, FunctionResultSubstringIsNoCall)
{
    ScratchDirectory scratch;
    const UnitIndex index = scanned("      CHARACTER*8 FUNCTION NAMED(K)\n"
                                    "      NAMED(1:4) = 'ABCD'\n"
                                    "      IF (K .GT. 0) NAMED(5:8) = NAMED(K-1)\n"
                                    "      END\n",
                                    "/S", "NAMED.IDX");
    EXPECT_EQ("NAMED set", uses_of_line(index, 2));
    EXPECT_EQ("K used, NAMED set, NAMED called, K used", uses_of_line(index, 3));
    ASSERT_EQ(1u, index.calls.size());
    EXPECT_EQ(3, index.calls[0].line);
}

// A CALL with an actual argument of each class, and the function
// reference among them, in both readings.
TEST(IndexUses, CallsWithEveryClassOfActualArgument)
{
    const char* const expected[] = {
        "1 1 name N INTEGER 4 0",
        "1 2 element A(I,2) REAL 4 0",
        "1 3 name B REAL 4 1",
        "1 4 constant 1.5 REAL 4 0",
        "1 5 constant 'AB' CHARACTER 2 0",
        "1 6 constant 2.0D0 REAL 8 0",
        "1 7 hollerith 3HX Y  3 0",
        "1 8 expression N+K INTEGER 4 0",
        "1 9 expression F(X) REAL 4 0",
        "1 10 procedure F REAL 4 0",
        "1 11 label *10   0",
        "1 12 expression S//T CHARACTER 16 0",
        "1 13 expression X.GT.Y LOGICAL 4 0",
        "2 1 name X REAL 4 0",
    };
    for (const char* reading : {"/N", "/S"}) {
        ScratchDirectory scratch;
        const UnitIndex index = scanned(
            unit_around("      CALL G(N, A(I,2), B, 1.5, 'AB', 2.0D0, 3HX Y, N+K, F(X), F, *10,\n"
                        "     &       S//T, X.GT.Y)"),
            reading, "SHAPES.IDX");
        ASSERT_EQ(2u, index.calls.size()) << reading;
        EXPECT_EQ("G", index.calls[0].callee);
        EXPECT_EQ("call", index.calls[0].kind);
        EXPECT_EQ(13, index.calls[0].arguments);
        EXPECT_EQ(10, index.calls[0].line);
        EXPECT_EQ(12, index.calls[0].column);
        EXPECT_EQ("F", index.calls[1].callee);
        EXPECT_EQ("function", index.calls[1].kind);
        ASSERT_EQ(std::size(expected), index.actuals.size()) << reading;
        for (std::size_t i = 0; i < index.actuals.size(); ++i) {
            const IndexActual& a = index.actuals[i];
            EXPECT_EQ(expected[i], std::to_string(a.site) + " " + std::to_string(a.position) +
                                       " " + a.what + " " + a.text + " " + a.type + " " +
                                       a.size + " " + std::to_string(a.rank))
                << reading;
        }
    }
}

// Dummy arguments of the head and of an ENTRY in order, with their
// dimensions as declared and the alternate return.
TEST(IndexUses, DummyArgumentsInOrder)
{
    ScratchDirectory scratch;
    const UnitIndex index = scanned("      SUBROUTINE HEAD(N, A, *, W)\n"
                                    "      DOUBLE PRECISION A(N, *), W(0:N)\n"
                                    "      RETURN\n"
                                    "      ENTRY SIDE(W, K)\n"
                                    "      END\n",
                                    "/S", "HEAD.IDX");
    std::string out;
    for (const IndexArgument& a : index.arguments)
        out += a.entry + "/" + std::to_string(a.position) + "/" + a.name + "/" + a.dimensions + " ";
    EXPECT_EQ("/1/N/ /2/A/(N,*) /3/*/* /4/W/(0:N) SIDE/1/W/(0:N) SIDE/2/K/ ", out);
}

// The comment lines directly before each head back to the unit before,
// and directly after it, less blank comment lines at the ends; a "*" line
// is a comment in the standard reading alone.
TEST(IndexUses, ProloguesOfTwoUnitsInOneFile)
{
    const std::string text = "C     First unit's\n"   // 1
                             "C     documentation.\n"  // 2
                             "C\n"                      // 3
                             "      SUBROUTINE ONE\n"   // 4
                             "C\n"                      // 5
                             "C     After the head.\n"  // 6
                             "      X = 1\n"            // 7
                             "      END\n"              // 8
                             "C\n"                      // 9
                             "C     Second unit.\n"     // 10
                             "*     Starred.\n"         // 11
                             "      FUNCTION TWO(Y)\n"  // 12
                             "      TWO = Y\n"          // 13
                             "C     Not after the head: a statement came first.\n"
                             "      END\n";
    const struct {
        const char* reading;
        const char* one;
        const char* two;
    } cases[] = {
        {"/S", "1-2 6-6 ", "10-11 "},
        {"/N", "1-2 6-6 ", ""},
    };
    for (const auto& c : cases) {
        ScratchDirectory scratch;
        write_file("units.for", text);
        run_pass({c.reading, "/W", "units.for"});
        std::string error;
        for (const auto& [file, expected] : {std::pair<const char*, const char*>{"ONE.IDX", c.one},
                                             {"TWO.IDX", c.two}}) {
            UnitIndex index;
            ASSERT_EQ(INDEX_READ, read_index_file(file, index, error)) << error;
            std::string out;
            for (const IndexPrologue& p : index.prologues) {
                EXPECT_EQ("units.for", p.source);
                out += std::to_string(p.first_line) + "-" + std::to_string(p.last_line) + " ";
            }
            EXPECT_EQ(expected, out) << c.reading << " " << file;
        }
    }
}

// What the reader reads of the writer's file, written again, is the file.
TEST(IndexUses, ReaderRoundTripOfTheWritersFile)
{
    for (const char* reading : {"/N", "/S"}) {
        ScratchDirectory scratch;
        write_file("shapes.for",
                   unit_around("      CALL G(N, A(I,2), B, 'A\tB', 3HX Y, F(X), F, *10)\n"
                               "      Y = F(X) + ABS(Y)"));
        run_pass({reading, "/W", "shapes.for"});
        const std::string text = read_file("SHAPES.IDX");
        UnitIndex index;
        std::string error;
        ASSERT_EQ(INDEX_READ, parse_index_text(text, index, error)) << error;
        EXPECT_FALSE(index.uses.empty());
        EXPECT_FALSE(index.actuals.empty());
        EXPECT_EQ(text, index_text(index)) << reading;
    }
}
