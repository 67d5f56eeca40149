// The standard reading of fixed form (flag /S) against the default one,
// on a routine written the way BLAS-style libraries write them.

#include <string>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"
#include "scan/driver.h"
#include "scan/scan_test_support.h"

namespace {

// Runs one sample routine through the scanner twice, with /S and without, and compares the symbol
// files left in a scratch directory. With /S the starred lines are comments and the routine yields
// its own records; without it their words are read as code, so an "include" ends the process or an
// apostrophe swallows the routine. This header text is kept apart from the routine because its
// "include" would stop a default scan before the routine is reached. The last two tests cover flag
// parsing and single rules of the standard reading.
const char header_comment[] =
    "*> \\brief \\b DEMO scales a vector\n"
    "*\n"
    "*  Callers of this routine MUST include the workspace\n";

// Columns matter: statements from column 7, "$" continuation marks in 6.
const char routine[] =
    "*  Don't call it with N < 1, see entry DA and block data DEMOBD.\n"
    "*\n"
    "      SUBROUTINE DEMO(N, DX, DA)\n"
    "*     .. Scalar Arguments ..\n"
    "      INTEGER N\n"
    "      DOUBLE PRECISION DA, DX(*)\n"
    "*     .. Local Scalars ..\n"
    "      INTEGER I, M\n"
    "      LOGICAL OK\n"
    "      CHARACTER*8 MSG\n"
    "      DOUBLE PRECISION CABS1, ZDUM\n"
    "*     .. Statement Function definitions ..\n"
    "      CABS1( ZDUM ) = ABS( ZDUM )\n"
    "*     .. Executable Statements ..\n"
    "      MSG = 'HELLO!  '    ! the quoted \"!\" stays text\n"
    "      OK = N.GE.1.AND.M.LE.2\n"
    "      IF (DA.EQ.DBLE(N)) OK = .TRUE.\n"
    "      IF (DX(1).GT.E1) OK = 1.EQ.I\n"
    "      M = MOD(N,\n"
    "*     a comment between continuation lines\n"
    "  \t \n"
    "     $        4)\n"
    "      DX(1) = CABS1(DA) + 1.E5 + 1.0D0 + .5E-3\n"
    "      END\n";

// What the compiler sees in DEMO.
const char standard_records[] =
    "DEMO 4 RILS | N 4 IEAV | DX 8 REAA | DA 8 REAV | I 4 IELV | M 4 IELV | OK 4 LELV | "
    "MSG 8 CELV | CABS1 8 RELT | ZDUM 8 RELV | E1 4 RILV";

}  // namespace

TEST(StandardForm, ReadsTheRoutineAsTheCompilerDoes)
{
    ScratchDirectory scratch;
    const std::string errors = scan_text(std::string(header_comment) + routine, {"/S"});
    // The whole error output is compared, so one extra warning or a second unit head fails the
    // test.
    EXPECT_EQ("Extracting symbols from file PROG.FOR\n"
              "Extracting symbols from file PROG.FOR:  SUBROUTINE DEMO\n",
              errors);
    // The dump covers every STB file in the directory, so a stray unit would show here too. E1 is
    // a real name from "DX(1).GT.E1", whereas the exponents in 1.E5 and .5E-3 must leave no
    // record.
    EXPECT_EQ(std::string("DEMO.STB: ") + standard_records + "\n", dump_all_stb());
    // The words "entry DA" stand only in the routine's first comment line.
    EXPECT_FALSE(file_exists("DA.ENT"));
}

TEST(StandardFormDeathTest, DefaultReadingTakesTheCommentForAnInclude)
{
    ScratchDirectory scratch;
    write_file("PROG.FOR", std::string(header_comment) + routine);
    // The default reading drops the blank in "the workspace", giving the file name THEWORKSPACE.
    // The 2 is the error number for a file that does not exist. The scan runs in a child process,
    // since it exits with code 1.
    EXPECT_EXIT(
        {
            scan_file("PROG.FOR");
        },
        testing::ExitedWithCode(1), "Error: cannot open THEWORKSPACE \\(2; ");
}

TEST(StandardForm, DefaultReadingLosesTheRoutineToAnApostrophe)
{
    ScratchDirectory scratch;
    scan_text(routine);
    // The apostrophe of "Don't" opens a string that only the one in
    // 'HELLO!' closes, and the next one runs to the end of the file: the
    // routine is lost to a unit named after the file.
    EXPECT_EQ("PROG.STB: DON 4 RILV | HELLO 4 RILV\n", dump_all_stb());
    EXPECT_FALSE(file_exists("DEMO.STB"));
}

TEST(StandardForm, CombinesWithTheOtherFlags)
{
    // Lower case works as well, and reading stops at the first word that is no flag: A.FOR, at
    // index 3.
    const ScanFlags flags = read_flags({"/s", "/R8", "/N", "A.FOR", "/S"});
    EXPECT_TRUE(flags.standard_form);
    EXPECT_EQ(8, flags.sizes.real_size);
    EXPECT_EQ(0, flags.comment_option);
    EXPECT_EQ(3u, flags.first_source);
    // A /S after the first source name does not switch the standard form on.
    EXPECT_FALSE(read_flags({"A.FOR", "/S"}).standard_form);

    ScratchDirectory scratch;
    // Letters after /S are ignored. With /R8 a DOUBLE PRECISION name takes 2 * 8 = 16 bytes and
    // the undeclared E1 takes 8; /I2 leaves LOGICAL at 4.
    scan_text(std::string(header_comment) + routine, {"/R8", "/SANYTHING", "/I2"});
    EXPECT_EQ("DEMO 8 RILS | N 2 IEAV | DX 16 REAA | DA 16 REAV | I 2 IELV | M 2 IELV | "
              "OK 4 LELV | MSG 8 CELV | CABS1 16 RELT | ZDUM 16 RELV | E1 8 RILV",
              dump_stb("DEMO.STB"));
}

TEST(StandardForm, LinesAndOperators)
{
    // Each text declares SUBROUTINE S, so its records are always looked for in S.STB.
    const struct {
        const char* what;
        const char* text;
        const char* records;
    } cases[] = {
        {"a blank line between continuation lines is a comment line",
         "      SUBROUTINE S\n      X = A\n\n     & + B\n      END\n",
         "S 4 RILS | X 4 RILV | A 4 RILV | B 4 RILV"},
        {"\"!\" in column 6 is a continuation mark, elsewhere a comment",
         "      SUBROUTINE S\n      X = A ! + Q\n     ! + B\n! C = D\n      END\n",
         "S 4 RILS | X 4 RILV | A 4 RILV | B 4 RILV"},
        {"a string continued over a line end keeps its \"!\"",
         "      SUBROUTINE S\n      C = 'AB\n     &! Q'\n      END\n", "S 4 RILS | C 4 RILV"},
        {"a substring or an element assignment is no statement function",
         "      SUBROUTINE S\n      CHARACTER*8 T\n      REAL A(3)\n      T(1:3) = 'ABC'\n"
         "      A(I+1) = 0\n      END\n",
         "S 4 RILS | T 8 CELV | A 4 RELA | I 4 IILV"},
        {"numbers keep their exponents; NOT and FALSE are operators",
         "      SUBROUTINE S\n      L = .NOT.X.OR..FALSE..EQV.Y.NEQV.1.E5.LT.D0\n      END\n",
         "S 4 RILS | L 4 IILV | X 4 RILV | Y 4 RILV | D0 4 RILV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case keeps an S.STB of the case before from being compared.
        ScratchDirectory scratch;
        scan_text(c.text, {"/S"});
        EXPECT_EQ(c.records, dump_stb("S.STB"));
    }
}
