// How pass 1 reads what real Fortran libraries hold: recursion, lists
// with nested parentheses, keyword-named variables and the rest, in the
// default reading and in the standard one.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"
#include "scan/scan_test_support.h"

// Runs short Fortran units through the scanner and compares the symbol records written for each
// unit with a one-line dump. The tables pair source lines with the file to dump and its expected
// records, and check_units works through them without options for the default reading or with "/S"
// for the standard one. The last two tests call the scanner directly and read its output files
// back by name. Records are compared as one string, so their order, sizes and code letters count
// as much as the names.
TEST(RealCode, InEveryReading)
{
    const std::vector<UnitCase> cases = {
        {"a subroutine that calls itself keeps its own record; the call is its own record",
         {"SUBROUTINE FACT(N, R)", "CALL FACT(N - 1, R)", "CALL FACT(0, R)", "END"},
         "FACT.STB", "FACT 4 RILS | N 4 IIAV | R 4 RIAV | FACT 4 RIES"},
        {"a function that references itself, typed by its head",
         {"INTEGER FUNCTION IFIB(N)", "IFIB = IFIB(N - 1) + IFIB(N - 2)", "END"},
         "IFIB.STB", "IFIB 4 IELF | N 4 IIAV | IFIB 4 IEEF"},
        {"a function that references itself before its type statement: both records "
         "take the type it ends with",
         {"FUNCTION H(X)", "H = H(X - 1)", "DOUBLE PRECISION H", "END"}, "H.STB",
         "H 8 RELF | X 4 RIAV | H 8 REEF"},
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
    // A name that is already the unit's own takes the path through insert_keyed_reference, from
    // call_statement for CALL and from reference_function for a function. That is why FACT stands
    // twice, as RILS for the unit and RIES for the call, while the second CALL FACT adds no third
    // record. The plain IFIB to the left of "=" has no parenthesis after it and so stays with the
    // unit's record.
    check_units(cases);
    // The same strings must hold under "/S", so a row belongs in this table only when both
    // readings agree on it. The standard reading gets there by other steps: reference_function
    // clears the statement's attributes before the reference and puts them back afterwards, where
    // the default reading just clears them at the end.
    check_units(cases, {"/S"});
}

// The default reading takes SAVE and DATA for keywords wherever they stand,
// but no longer lets them end the statement they stand in; the standard
// reading takes them for the names they are there.
TEST(RealCode, KeywordsInsideOtherStatements)
{
    // The names after the keyword matter as much as the keyword itself. B after SAVE shows that
    // the argument list is read on, and M after DATA(3) shows that the INTEGER statement is still
    // in force: M would be an integer by its first letter anyway, but then its record would read
    // IILV instead of IELV.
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
        // The inner braces build a list of one case from the row; the label tells which of the two
        // readings a failure belongs to.
        check_units({{"default", c.lines, "S.STB", c.by_default}});
        check_units({{"standard", c.lines, "S.STB", c.standard}}, {"/S"});
    }
}

// The standard reading of what Reference LAPACK and libraries like it hold.
TEST(RealCode, StandardReading)
{
    // These rows run under "/S" alone. Some expectations follow from counting. The first two long
    // names, of 36 and 34 characters, agree in their first 31 and share a record; the third has 30
    // and keeps its own. LN is 90, so LN2 = 90/3-1 = 29 gives U its length and 2*LN gives T 180,
    // while V*(*) and W*(LN+X) have no constant length and show 0. In the DATA row the B of ALSVB
    // falls in column 73, so ALSV is recorded: changing the blanks in that line changes the
    // result.
    check_units(
        {
            {"INTRINSIC names are recorded nowhere, nor later references to them",
             {"SUBROUTINE S(X)", "INTRINSIC MAX, CEILING", "X = MAX(X, 1.0)",
              "X = CEILING(X)", "END"},
             "S.STB", "S 4 RILS | X 4 RIAV"},
            {"INTRINSIC names of eight characters and more differ past their first eight",
             {"SUBROUTINE S(X)", "INTRINSIC DLAMCHLONG", "X = DLAMCHLONG(X) + DLAMCHLONGER",
              "END"},
             "S.STB", "S 4 RILS | X 4 RIAV | DLAMCHLONGER 4 RILV"},
            {"names longer than 31 characters are one name in their first 31",
             {"SUBROUTINE S", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ = 1",
              "Y = ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEXYZ",
              "Y = Y + ABCDEFGHIJKLMNOPQRSTUVWXYZABCD",
              "END"},
             "S.STB",
             "S 4 RILS | ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE 4 RILV | Y 4 RILV | "
             "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD 4 RILV"},
            {"recursive heads, END SUBROUTINE name, EXIT and CYCLE",
             {"RECURSIVE SUBROUTINE DGETRF2(N)", "DO I = 1, N", "IF (I .GT. 2) EXIT",
              "CYCLE", "END DO", "CALL DGETRF2(N - 1)", "END SUBROUTINE DGETRF2"},
             "DGETRF2.STB", "DGETRF2 4 RILS | N 4 IIAV | I 4 IILV | DGETRF2 4 RIES"},
            {"an interface block belongs to no unit",
             {"SUBROUTINE CGEES(SELECT, N)", "INTERFACE",
              "LOGICAL FUNCTION SELECT_PROC_TYPE(EV)", "COMPLEX EV",
              "END FUNCTION SELECT_PROC_TYPE", "END INTERFACE",
              "PROCEDURE(SELECT_PROC_TYPE) :: SELECT", "IF (SELECT(W)) CALL F(N)", "END"},
             "CGEES.STB", "CGEES 4 RILS | SELECT 4 LEAF | N 4 IIAV | W 4 RILV | F 4 RIES"},
            {"keyword-named variables and arguments get their records",
             {"SUBROUTINE S(NAME, DIRECT)", "CHARACTER*6 NAME", "INTEGER REC, UNIT",
              "COMPLEX BLOCK(2, 2), CDUMMY(1)", "REC = UNIT + 1",
              "READ(UNIT=5, REC=REC) BLOCK", "END"},
             "S.STB",
             "S 4 RILS | NAME 6 CEAV | DIRECT 4 RIAV | REC 4 IELV | UNIT 4 IELV | "
             "BLOCK 8 OELA | CDUMMY 8 OELA"},
            {"a dummy procedure stays an argument",
             {"SUBROUTINE S(F, G)", "EXTERNAL F", "CALL G(F(1.0))", "END"}, "S.STB",
             "S 4 RILS | F 4 RIAF | G 4 RIAS"},
            {"blanks inside numbers",
             {"SUBROUTINE S", "DOUBLE PRECISION ZERO", "PARAMETER (ZERO = 0.0 D0)",
              "X = 1 000 + E1", "END"},
             "S.STB", "S 4 RILS | ZERO 8 REPP | X 4 RILV | E1 4 RILV"},
            {"tab form: a tab and a digit continue the statement",
             {"|\tSUBROUTINE S(A,", "|\t1 B)", "|\tEND"}, "S.STB",
             "S 4 RILS | A 4 RIAV | B 4 RIAV"},
            {"declarations of the later standard: length selectors and array attributes",
             {"SUBROUTINE S(N)", "CHARACTER(LEN=3) PATH", "CHARACTER(32) SRNAMT",
              "COMPLEX, DIMENSION(:,:), ALLOCATABLE :: A, B", "ALLOCATABLE W(:)",
              "REAL W", "ALLOCATE(A(N, N), W(N))", "END"},
             "S.STB",
             "S 4 RILS | N 4 IIAV | PATH 3 CELV | SRNAMT 32 CELV | A 8 OELA | B 8 OELA | "
             "W 4 RELA"},
            {"INTENT and the names of a declaration with attributes",
             {"SUBROUTINE S(K, LDA)", "INTEGER, INTENT( IN ) :: K, LDA", "END"}, "S.STB",
             "S 4 RILS | K 4 IEAV | LDA 4 IEAV"},
            {"CALL names a subroutine: the program's own PACK, not the intrinsic function",
             {"SUBROUTINE S(A, B)", "CALL PACK(A, B)", "CALL MERGE(A)", "X = SUM(A)",
              "CALL CPU_TIME(T)", "END"},
             "S.STB", "S 4 RILS | A 4 RIAV | B 4 RIAV | PACK 4 RIES | MERGE 4 IIES | X 4 RILV | "
             "T 4 RILV"},
            {"an EQUIVALENCE set of three names ties each to the first's block; the names "
             "of subscripts are no elements",
             {"SUBROUTINE S", "PARAMETER (K = 2)", "COMMON /B1/ A(10)", "COMMON /B2/ Q",
              "DIMENSION Y(5)", "EQUIVALENCE (X, A(K), Y(1)), (Z, Q)", "CALL WORK(W)", "END"},
             "S.STB",
             "S 4 RILS | K 4 IIPP | B1 4 RINN | A 4 RINA | X 4 RINV | Y 4 RINA | B2 4 RINN | "
             "Q 4 RINV | Z 4 RINV | WORK 4 RIES | W 4 RILV"},
            {"a COMMON block named again after another block takes its new members",
             {"SUBROUTINE S", "COMMON /A/ X", "COMMON /B/ Y", "COMMON /A/ Z, W", "END"}, "S.STB",
             "S 4 RILS | A 4 RINN | W 4 RINV | Z 4 RINV | X 4 RINV | B 4 RINN | Y 4 RINV"},
            {"a variable named like a COMMON block is a record of its own",
             {"SUBROUTINE S", "INTEGER BLANK", "COMMON /BLANK/ JN, KK", "COMMON /XMSSG/ NAMESS",
              "COMMON /BLANK/ LAST", "BLANK = 1", "END"},
             "S.STB",
             "S 4 RILS | BLANK 4 IELV | BLANK 4 RINN | LAST 4 IINV | JN 4 IINV | KK 4 IINV | "
             "XMSSG 4 RINN | NAMESS 4 IINV"},
            {"a CHARACTER function referenced without EXTERNAL; a substring has its colon",
             {"SUBROUTINE S", "CHARACTER*8 T, VISAJE, U", "T = VISAJE()", "T = U(2:3)",
              "T = VISAJE(U(1:2))", "END"},
             "S.STB", "S 4 RILS | T 8 CELV | VISAJE 8 CEEF | U 8 CELV"},
            {"an intrinsic named in a type statement and then used is the intrinsic",
             {"SUBROUTINE S(I, J, X)", "INTEGER IAND, COUNT", "REAL SQRT", "I = IAND(I, J)",
              "X = SQRT(X) + COUNT(I)", "END"},
             "S.STB", "S 4 RILS | I 4 IIAV | J 4 IIAV | X 4 RIAV"},
            {"keyword arguments name nothing; an implied DO's variable is one",
             {"SUBROUTINE S(A, B, Z, X)", "COMPLEX*16 Z", "REAL X(2)", "Z = CMPLX(A, B, KIND=8)",
              "K = KIND(A)", "WRITE (6, *) (X(I), I = 1, 2)", "END"},
             "S.STB",
             "S 4 RILS | A 4 RIAV | B 4 RIAV | Z 16 OEAV | X 4 REAA | K 4 IILV | I 4 IILV"},
            {"a statement function's body names the unit's functions and variables, not "
             "its dummies",
             {"SUBROUTINE S(X, Y)", "F(T, U) = EXTF(T) + W * U", "Y = F(X, 1.0)", "END"},
             "S.STB", "S 4 RILS | X 4 RIAV | Y 4 RIAV | F 4 RILT | EXTF 4 RIEF | W 4 RILV"},
            {"a comment line holding \"/\" inside a DATA statement is no part of it",
             {"SUBROUTINE S", "INTEGER A, B, C", "DATA A /1,", "|C     A / COMMENT", "|     1 2/,",
              "|C     AND / ANOTHER", "|     2 B /2/, C /3/", "END"},
             "S.STB", "S 4 RILS | A 4 IELV | B 4 IELV | C 4 IELV"},
            {"Hollerith constants are constants: their quotes, slashes and letters count for "
             "nothing",
             {"SUBROUTINE S(A)", "INTEGER H(2)", "REAL*8 HX", "DATA H / 4HAB'D, 4H/X Y /",
              "CALL MSG(4HIT'S, A, 2H//)", "IF (A .EQ. 1H') GO TO 10", "A = 3HA+B + Z",
              "|   10 WRITE (6, 20)", "|   20 FORMAT (10H CHANGE ' , I5)", "END"},
             "S.STB", "S 4 RILS | A 4 RIAV | H 4 IELA | HX 8 RELV | MSG 4 IIES | Z 4 RILV"},
            {"blanks and line ends inside names, keywords and dotted operators are nothing",
             {"SUBROUTINE CM TIM U(A)", "COMMON /X/ E S, K OR M", "IF (A .EQ",
              "|     1. 1.0) GO TO 10", "E S = K OR M + AT", "|     1AN(A)", "|   10 CONTIN",
              "|     1UE", "END"},
             "CMTIMU.STB", "CMTIMU 4 RILS | A 4 RIAV | X 4 RINN | ES 4 RINV | KORM 4 IINV"},
            {"a keyword written on to the name or label after it",
             {"SUBROUTINE S(N, X)", "DIMENSION X(N)", "DO10I=1,N", "X(I) = 0.0",
              "|   10 CONTINUE", "GOTO30", "|   30 CALLSUB1(X)", "IF (N .GT. 1) CALLSUB2(N)",
              "DO20J=1.5", "END"},
             "S.STB",
             "S 4 RILS | N 4 IIAV | X 4 RIAA | I 4 IILV | SUB1 4 RIES | SUB2 4 RIES | "
             "DO20J 4 RILV"},
            {"GO TO K (10, 20) names the variable K; ASSIGN 10 TOK; shifts are intrinsic",
             {"SUBROUTINE S(N)", "ASSIGN 10 TOK", "GO TO L (10, 20)", "|   10 N = RSHIFT(N, 2)",
              "|   20 GO TO K (10, 20)", "END"},
             "S.STB", "S 4 RILS | N 4 IIAV | K 4 IILV | L 4 IILV"},
            {"CHARACTER lengths from named constants and expressions; the constant stays "
             "an INTEGER",
             {"SUBROUTINE S(S1)", "INTEGER LN", "PARAMETER (LN=90, LN2=LN/3-1)",
              "CHARACTER*(LN) S1", "CHARACTER*(2*LN) T, U*(LN2), V*(*), W*(LN+X)", "T = S1",
              "END"},
             "S.STB",
             "S 4 RILS | S1 90 CEAV | LN 4 IEPP | LN2 4 IIPP | T 180 CELV | U 29 CELV | "
             "V 0 CELV | W 0 CELV"},
            {"the branches that the preprocessor would not take are comment lines",
             {"SUBROUTINE S(N)", "|#if defined(_OPENMP) && _OPENMP >= 201307",
              "N = OMP_GET_MAX_THREADS()", "|#elif !defined(SERIAL)", "CALL TWO(N)", "|#else",
              "CALL THREE(N)", "|#endif", "|#define KEEP 2", "|#if KEEP > 1", "CALL FOUR(N)",
              "|#endif", "END"},
             "S.STB", "S 4 RILS | N 4 IIAV | TWO 4 RIES | FOUR 4 RIES"},
            {"a name ends at column 72; DFLOAT and IARGC are intrinsic",
             {"SUBROUTINE S(X)",
              "|      DATA ALSBF,ALSISE, ALSBR, ALSISC, ALSNE, ALSNC, ALSIK, ALSVA, ALSVB",
              "|     1   / 1, 2, 3, 4, 5, 6, 7, 8, 9 /", "X = DFLOAT(IARGC())", "END"},
             "S.STB",
             "S 4 RILS | X 4 RIAV | ALSBF 4 RILV | ALSISE 4 RILV | ALSBR 4 RILV | "
             "ALSISC 4 RILV | ALSNE 4 RILV | ALSNC 4 RILV | ALSIK 4 RILV | ALSVA 4 RILV | "
             "ALSV 4 RILV"},
            {"a digit continuation mark followed by D or E is column 6 alone",
             {"SUBROUTINE S(X)", "INTEGER DATA1, EXPO", "X = 1.0 +", "|     1DATA1 +",
              "|     2EXPO", "END"},
             "S.STB", "S 4 RILS | X 4 RIAV | DATA1 4 IELV | EXPO 4 IELV"},
            {"an apostrophe inside a double-quoted string is text",
             {"SUBROUTINE S(A)", "CHARACTER*8 T", "T = \"BR's\"", "A = B + C", "END"},
             "S.STB", "S 4 RILS | A 4 RIAV | T 8 CELV | B 4 RILV | C 4 RILV"},
        },
        {"/S"});
}

// Units whose names agree in 8 characters keep files of their own.
TEST(RealCode, StandardReadingNamesFilesAfterTheWholeName)
{
    // Declared first and kept to the end of the test, because the output files below are opened by
    // bare names.
    ScratchDirectory scratch;
    // DSYTRF_RK and DSYTRF_ROOK agree in DSYTRF_R, their first eight characters, and part at the
    // ninth. Both stand in one text, so a single scan has to keep their files apart.
    scan_text(fortran({"SUBROUTINE DSYTRF_RK(A)", "END", "SUBROUTINE DSYTRF_ROOK(B)", "END",
                       "SUBROUTINE E", "ENTRY EAST_ENTRY", "END"}),
              {"/S"});
    // The arguments differ, A here and B in the other unit, so the dump also shows whose records
    // went into the file.
    EXPECT_EQ("DSYTRF_RK 4 RILS | A 4 RIAV", dump_stb("DSYTRF_RK.STB"));
    EXPECT_EQ("DSYTRF_ROOK 4 RILS | B 4 RIAV", dump_stb("DSYTRF_ROOK.STB"));
    // The length 2 is given because a string built from the literal alone would end before its
    // zero byte. The file is named after the entry and holds the name of the unit it belongs to,
    // with the zero that ends it.
    EXPECT_EQ(std::string("E\0", 2), read_file("EAST_ENTRY.ENT"));
    // The dumps above would still match if a file under the shortened name were written as well,
    // so its absence is checked separately.
    EXPECT_FALSE(file_exists("DSYTRF_R.STB"));
}

// INCLUDE takes a path: beside the file that holds it, then the current
// directory, then the directories of MODLEX_INCLUDE.
TEST(RealCode, StandardReadingIncludesByPath)
{
    ScratchDirectory scratch;
    // The directories keep the search steps apart: src holds the including file, inc is reached by
    // a relative path, and more is listed in the environment variable.
    mkdir("src", 0755);
    mkdir("inc", 0755);
    mkdir("more", 0755);
    // Written as raw text, so the six blanks are needed to put COMMON in column 7. Each included
    // file declares a block of its own, which makes a missed INCLUDE visible in the dump.
    write_file("inc/blk.inc", "      COMMON /BLK/ A\n");
    // The capital letter matters where file names are case-sensitive: the name must be looked up
    // as the source spells it.
    write_file("more/Other.inc", "      COMMON /OTH/ B\n");
    // Taken from src, ../inc/blk.inc leads to inc/blk.inc; taken from the current directory it
    // would lead outside. Other.inc lies in neither src nor the current directory, so the search
    // has to go on to the listed directories.
    write_file("src/main.f",
               fortran({"SUBROUTINE S", "INCLUDE '../inc/blk.inc'", "INCLUDE 'Other.inc'",
                        "END"}));
    // The first directory does not exist, so the search must pass over it and try the one after
    // the colon. The final 1 replaces a value that the environment may already hold.
    setenv("MODLEX_INCLUDE", "/nonexistent:more", 1);
    // Capturing has to begin before the scan, since the INCLUDE message checked below is written
    // to stderr while it runs.
    testing::internal::CaptureStderr();
    scan_file("src/main.f", {"/S"});
    const std::string errors = testing::internal::GetCapturedStderr();
    // The environment belongs to the whole process, so the variable is removed before later tests
    // run.
    unsetenv("MODLEX_INCLUDE");
    // The message must show the path as the source writes it, in lower case and with its "../".
    // Only this part is compared; the full output is printed on failure.
    EXPECT_NE(std::string::npos, errors.find("INCLUDE ../inc/blk.inc")) << errors;
    // The blocks stand in the order of the INCLUDE lines, each followed by its member, so BLK with
    // A proves the relative path and OTH with B the directory list.
    EXPECT_EQ("S 4 RILS | BLK 4 RINN | A 4 RINV | OTH 4 RINN | B 4 RINV", dump_stb("S.STB"));
}
