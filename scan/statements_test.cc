/*
 * Runs the scanner over small Fortran sources and compares the symbol files it leaves with
 * expected text. Most tests are tables for check_units, whose rows give a description, the source
 * lines, the file to read and its expected dump. A dump lists records in table order as name, size
 * and four letters: type, declared (E) or implicit (I), storage, category. The order is part of
 * the expectation, since membership in a common block depends on position. Tests that need several
 * files, exact bytes or a file already in place open a ScratchDirectory and call scan_text
 * themselves.
 */
#include "scan/statements.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"
#include "scan/scan_test_support.h"

TEST(KeywordTable, GroupedByInitialInAscendingOrder)
{
    // Only initials are compared, so keywords that share an initial may stand in any order. The
    // loop starts at 1 because each step looks back one entry; the name of entry 0 is pinned by
    // the ACCESS check below.
    for (int i = 1; i < KEYWORD_COUNT; ++i) {
        SCOPED_TRACE(keyword_table[i].name);
        EXPECT_LE(static_cast<unsigned char>(keyword_table[i - 1].name[0]),
                  static_cast<unsigned char>(keyword_table[i].name[0]));
        EXPECT_LT(std::strlen(keyword_table[i].name), 16u);
    }
    EXPECT_STREQ("ACCESS", keyword_table[0].name);
    EXPECT_STREQ("WRITE", keyword_table[KEYWORD_COUNT - 1].name);
}

TEST(StatementScanner, CommentsColumnsKeywordsAndOperators)
{
    // A leading | gives a line's text from column 1, which the column cases need. In the 1.EQ.X
    // case the number takes 1.E as if an exponent followed, which leaves Q as a name. In the
    // apostrophe case the string opened before ABC closes at the apostrophe before Q, so X and Y
    // vanish while Q and Z are recorded. The long names agree in their first 31 characters (26
    // letters and 12345), so both statements reach one record.
    check_units({
        {"C, D and X in column 1 in either case begin comments; * does not",
         {"PROGRAM P", "|C     CA = 1", "|c     CB = 1", "|D     CD = 1", "|d     CE = 1",
          "|X     CF = 1", "|x     CG = 1", "|* STAR WORDS", "|*SKIPPED LINE", "END"},
         "P.STB", "P 4 RILX | STAR 4 RILV | WORDS 4 RILV"},
        {"statements written from column 1 or 2 are passed over",
         {"PROGRAM P", "|A = 1", "| B = 2", "|  C2 = 3", "END"}, "P.STB",
         "P 4 RILX | C2 4 RILV"},
        {"names like ignored keywords are never recorded",
         {"PROGRAM P", "UNIT = FILE + END + TO + STATUS", "REAL = 2.0", "END"}, "P.STB",
         "P 4 RILX"},
        {"operator words are names when no period follows",
         {"PROGRAM P", "IF (X.EQ.Y) EQ = TRUE", "END"}, "P.STB",
         "P 4 RILX | X 4 RILV | Y 4 RILV | EQ 4 RILV | TRUE 4 RILV"},
        {"in 1.EQ.X the number swallows the E, so Q is a name",
         {"PROGRAM P", "Z = 1.EQ.X", "END"}, "P.STB",
         "P 4 RILX | Z 4 RILV | Q 4 RILV | X 4 RILV"},
        {"A.GT.E1 loses the name E1", {"PROGRAM P", "L = A.GT.E1", "END"}, "P.STB",
         "P 4 RILX | L 4 IILV | A 4 RILV"},
        {"an unbalanced apostrophe swallows up to the next one, across lines",
         {"PROGRAM P", "PRINT *, 'ABC", "X = 1", "Y = 'Q", "Z = 2", "END"}, "P.STB",
         "P 4 RILX | Q 4 RILV | Z 4 RILV"},
        {"names are cut to 31 characters",
         {"PROGRAM P", "ABCDEFGHIJKLMNOPQRSTUVWXYZ12345XX = 1",
          "ABCDEFGHIJKLMNOPQRSTUVWXYZ12345YY = 2", "END"},
         "P.STB", "P 4 RILX | ABCDEFGHIJKLMNOPQRSTUVWXYZ12345 4 RILV"},
        {"a word not in the table, such as INTRINSIC, is a name",
         {"PROGRAM P", "INTRINSIC SQRT", "END"}, "P.STB",
         "P 4 RILX | INTRINSIC 4 IILV | SQRT 4 RILV"},
        {"keywords in FORMAT statements and strings record nothing",
         {"PROGRAM P", "10 FORMAT (A, I5, 'X(Y)')", "WRITE (6, 10) V", "END"}, "P.STB",
         "P 4 RILX | V 4 RILV"},
    });
}

TEST(SpecificationStatements, TypesSizesAndArrays)
{
    // Dummy arguments enter the table with the unit head, so Y and N precede X although REAL*8 X
    // is the first declaration. An item length holds for its own item only: after T*3, U is back
    // at the statement's 8. A length of (*) is stored as size 0. NAME stands behind K because
    // INTEGER passes it over and DATA records it later, with the implicit type of its initial N.
    check_units({
        {"INTEGER with an array and an item length",
         {"SUBROUTINE S", "INTEGER A, B(10), K*2", "END"}, "S.STB",
         "S 4 RILS | A 4 IELV | B 4 IELA | K 2 IELV"},
        {"CHARACTER with statement and item lengths",
         {"SUBROUTINE S(ARG)", "CHARACTER*8 S1, T*3, U(5)", "CHARACTER*(*) ARG", "END"},
         "S.STB", "S 4 RILS | ARG 0 CEAV | S1 8 CELV | T 3 CELV | U 8 CELA"},
        {"REAL*8, DOUBLE PRECISION and the bounds of an array",
         {"SUBROUTINE S(Y, N)", "REAL*8 X", "DOUBLE PRECISION Y(N)", "END"}, "S.STB",
         "S 4 RILS | Y 8 REAA | N 4 IIAV | X 8 RELV"},
        {"REAL followed by ( is the intrinsic function",
         {"SUBROUTINE S", "Y = REAL(I) + X", "END"}, "S.STB",
         "S 4 RILS | Y 4 RILV | I 4 IILV | X 4 RILV"},
        {"COMPLEX, LOGICAL and DIMENSION",
         {"SUBROUTINE S", "COMPLEX Z", "LOGICAL FLAG", "DIMENSION W(N)", "END"}, "S.STB",
         "S 4 RILS | Z 8 OELV | FLAG 4 LELV | W 4 RILA | N 4 IILV"},
        {"a type statement does not record keyword names",
         {"SUBROUTINE S", "INTEGER NAME, UNIT, K", "DATA NAME /1/", "END"}, "S.STB",
         "S 4 RILS | K 4 IELV | NAME 4 IILV"},
    });
}

TEST(SpecificationStatements, CommonParameterExternalDataSave)
{
    // The reversed members follow from move_symbol_after, which puts a record right behind its
    // anchor: with BLK as anchor, S P Q BLK becomes S Q BLK P after moving P, then S BLK Q P after
    // moving Q. R is new and goes to the end. A block's own record has the letters NN and its
    // members follow it, so a record slipped in between would change the membership a reader sees.
    check_units({
        {"blocks, members and blank common after //",
         {"SUBROUTINE S", "COMMON /B1/ X, Y // Z, /B2/ W", "END"}, "S.STB",
         "S 4 RILS | B1 4 RINN | X 4 RINV | Y 4 RINV | Z 4 RIBV | B2 4 RINN | W 4 RINV"},
        {"members declared earlier move behind their block, in reverse order",
         {"SUBROUTINE S", "INTEGER P, Q", "COMMON /BLK/ P, Q, R", "END"}, "S.STB",
         "S 4 RILS | BLK 4 RINN | Q 4 IENV | P 4 IENV | R 4 RINV"},
        {"a named constant in the bounds is no member",
         {"SUBROUTINE S", "PARAMETER (N = 100, M = N)", "COMMON A(N)", "END"}, "S.STB",
         "S 4 RILS | N 4 IIPP | M 4 IIPP | A 4 RIBA"},
        {"EXTERNAL then CALL ends as an external subroutine",
         {"SUBROUTINE S", "EXTERNAL F, G", "CALL F", "END"}, "S.STB",
         "S 4 RILS | F 4 RIES | G 4 RIEF"},
        {"DATA records names outside the value lists",
         {"SUBROUTINE S", "DATA X, Y /1.0, 2.0/, C /'A B'/, UNIT /3/", "END"}, "S.STB",
         "S 4 RILS | X 4 RILV | Y 4 RILV | C 4 RILV | UNIT 4 RILV"},
        {"SAVE records names but no common block names",
         {"SUBROUTINE S", "SAVE /BLK/, V", "END"}, "S.STB", "S 4 RILS | V 4 RILV"},
    });
}

TEST(SpecificationStatements, ImplicitChangesTheTableForOneUnit)
{
    // Implicit types are looked up when the file is written, not when a name is met, so an
    // IMPLICIT statement also reaches names recorded before it. That is why S itself comes out as
    // CHARACTER with size 16. Names typed this way keep the letter I, as only a declaration gives
    // E.
    check_units({
        {"IMPLICIT NONE changes nothing",
         {"SUBROUTINE S", "IMPLICIT NONE", "K = A", "END"}, "S.STB",
         "S 4 RILS | K 4 IILV | A 4 RILV"},
        {"a range of letters",
         {"SUBROUTINE S", "IMPLICIT REAL (I-K)", "I = J + KK + L", "END"}, "S.STB",
         "S 4 RILS | I 4 RILV | J 4 RILV | KK 4 RILV | L 4 IILV"},
        {"several types with lengths, the unit's own name included",
         {"SUBROUTINE S", "IMPLICIT CHARACTER*16 (S), LOGICAL (L), DOUBLE PRECISION (D)",
          "LX = SX .OR. DX", "END"},
         "S.STB", "S 16 CILS | LX 4 LILV | SX 16 CILV | DX 8 RILV"},
        {"REAL*8 through IMPLICIT, then the default again in the next unit",
         {"SUBROUTINE S", "IMPLICIT REAL*8 (K)", "K = 1", "END", "SUBROUTINE T", "K = 1",
          "END"},
         "T.STB", "T 4 RILS | K 4 IILV"},
    });
    // The last case above reads only T.STB, which would look the same had IMPLICIT been ignored
    // altogether. This scan shows that K does get size 8 and type REAL in the unit that holds the
    // statement.
    ScratchDirectory scratch;
    scan_text(fortran({"SUBROUTINE S", "IMPLICIT REAL*8 (K)", "K = 1", "END"}));
    EXPECT_EQ("S 4 RILS | K 8 RILV", dump_stb("S.STB"));
}

TEST(SpecificationStatements, EquivalenceSpreadsCommonMembership)
{
    // EQUIVALENCE leaves marker pairs in the table; propagate_equivalence applies them just before
    // writing and repeats until a pass changes nothing. Storage only rises, to named and then to
    // blank common, so the passes end. Joining a named block also moves the record: S B X A C
    // becomes S X A B C. Joining blank common moves nothing, so B stays behind X in the third case
    // although it no longer belongs to that block.
    check_units({
        {"a declared name joins the named block behind its partner",
         {"SUBROUTINE S", "REAL B", "COMMON /X/ A, C", "EQUIVALENCE (A, B)", "END"}, "S.STB",
         "S 4 RILS | X 4 RINN | A 4 RINV | B 4 RENV | C 4 RINV"},
        {"the second name of a pair may be the one in common",
         {"SUBROUTINE S", "REAL B", "COMMON /X/ A", "EQUIVALENCE (B, A)", "END"}, "S.STB",
         "S 4 RILS | X 4 RINN | A 4 RINV | B 4 RENV"},
        {"blank common wins over a named block",
         {"SUBROUTINE S", "COMMON A, /X/ B", "EQUIVALENCE (A, B)", "END"}, "S.STB",
         "S 4 RILS | A 4 RIBV | X 4 RINN | B 4 RIBV"},
        {"a chain spreads blank common to every name",
         {"SUBROUTINE S", "COMMON X", "EQUIVALENCE (X, Y), (Y, Z)", "END"}, "S.STB",
         "S 4 RILS | X 4 RIBV | Y 4 RIBV | Z 4 RIBV"},
        {"markers alone make no name common and are never written",
         {"SUBROUTINE S", "EQUIVALENCE (P, Q)", "END"}, "S.STB",
         "S 4 RILS | P 4 RILV | Q 4 RILV"},
    });
}

TEST(NameReferences, FunctionsArraysSubstringsAndStatementFunctions)
{
    // What a name before a parenthesis means depends on what is already known of it: a dimensioned
    // A is an array and a declared CHARACTER name a substring, while CV, CHARACTER by IMPLICIT
    // alone, is a function. MVBITS is in the list of intrinsic names, yet CALL records it. P loses
    // its argument storage to EXTERNAL here; under scan.mode.standard_form apply_attributes would
    // keep it an argument.
    check_units({
        {"a function reference beside an array element",
         {"SUBROUTINE S", "DIMENSION A(10)", "X = F(Y) + A(I)", "END"}, "S.STB",
         "S 4 RILS | A 4 RILA | X 4 RILV | F 4 RIEF | Y 4 RILV | I 4 IILV"},
        {"a statement function: nothing else of its statement is recorded",
         {"SUBROUTINE S", "SQ(X) = X**2 + W", "V = SQ(2.0)", "END"}, "S.STB",
         "S 4 RILS | SQ 4 RILT | V 4 RILV"},
        {"after a label the name is no statement function but a reference",
         {"SUBROUTINE S", "|   10 A(I) = 0", "END"}, "S.STB",
         "S 4 RILS | A 4 RIEF | I 4 IILV"},
        {"intrinsic functions are not recorded, unless declared",
         {"SUBROUTINE S", "Y = SQRT(X) + MAX(A, B)", "REAL ABS", "Z = ABS(Y)", "END"},
         "S.STB", "S 4 RILS | Y 4 RILV | X 4 RILV | A 4 RILV | B 4 RILV | ABS 4 RELV | Z 4 RILV"},
        {"a CHARACTER variable with ( is a substring",
         {"SUBROUTINE S", "CHARACTER*8 NAMEF", "T = NAMEF(1:3)", "END"}, "S.STB",
         "S 4 RILS | NAMEF 8 CELV | T 4 RILV"},
        {"a dummy argument called as a function becomes external",
         {"SUBROUTINE S(P, X)", "Y = P(X)", "END"}, "S.STB",
         "S 4 RILS | P 4 RIEF | X 4 RIAV | Y 4 RILV"},
        {"CALL targets, function arguments, MVBITS",
         {"SUBROUTINE S", "CALL SUB(A, G(B))", "CALL MVBITS(I, 0, 4, J, 0)", "END"}, "S.STB",
         "S 4 RILS | SUB 4 RIES | A 4 RILV | G 4 RIEF | B 4 RILV | MVBITS 4 IIES | I 4 IILV | "
         "J 4 IILV"},
        {"an implicit CHARACTER name with ( is a function reference",
         {"SUBROUTINE S", "IMPLICIT CHARACTER (C)", "Y = CV(1)", "END"}, "S.STB",
         "S 4 RILS | Y 4 RILV | CV 1 CIEF"},
        {"a subroutine without arguments does not skip into later statements",
         {"SUBROUTINE NOARGS", "X = F(Y)", "END"}, "NOARGS.STB",
         "NOARGS 4 IILS | X 4 RILV | F 4 RIEF | Y 4 RILV"},
    });
}

TEST(UnitHeads, KindsNamesAndTypePrefixes)
{
    // BLOCKDATA and BD are taken as plain variables of a main program without a head, hence
    // PROG.STB. A type before FUNCTION counts as a declaration, so IFUN, CF and D carry E. Cutting
    // to 8 characters affects the file name only; the record keeps LONGNAME12 whole.
    check_units({
        {"BLOCK DATA without a name is BLOCKDAT",
         {"BLOCK DATA", "COMMON /C/ X", "DATA X /1.0/", "END"}, "BLOCKDAT.STB",
         "BLOCKDAT 4 RILB | C 4 RINN | X 4 RINV"},
        {"BLOCKDATA in one word is no keyword",
         {"BLOCKDATA BD", "END"}, "PROG.STB", "BLOCKDATA 4 RILV | BD 4 RILV"},
        {"a typed FUNCTION as the second unit of a file",
         {"SUBROUTINE S", "END", "INTEGER FUNCTION IFUN(K)", "IFUN = K", "END"}, "IFUN.STB",
         "IFUN 4 IELF | K 4 IIAV"},
        {"CHARACTER*(*) FUNCTION", {"CHARACTER*(*) FUNCTION CF(S)", "END"}, "CF.STB",
         "CF 0 CELF | S 4 RIAV"},
        {"DOUBLE PRECISION FUNCTION", {"DOUBLE PRECISION FUNCTION D(X)", "END"}, "D.STB",
         "D 8 RELF | X 4 RIAV"},
        {"a long unit name writes the file under its first 8 characters",
         {"SUBROUTINE LONGNAME12(A)", "END"}, "LONGNAME.STB",
         "LONGNAME12 4 IILS | A 4 RIAV"},
    });
}

TEST(SymbolFile, SolveUnitByteForByte)
{
    ScratchDirectory scratch;
    scan_text(fortran({"SUBROUTINE SOLVE(A, N)", "REAL A(N)", "END"}));
    std::string expected;
    const struct {
        const char* name;
        // In file order: type, declaration, storage, category.
        const char* letters;
    } records[] = {{"SOLVE", "RILS"}, {"A", "REAA"}, {"N", "IIAV"}};
    for (const auto& r : records) {
        // The size takes two bytes, low byte first, and is 4 for all three symbols. The explicit
        // length 2 is needed because the literal would otherwise end at its zero byte.
        std::string record("\x04\x00", 2);
        record += r.name;
        // The name field is 32 bytes filled up with zeros, so a record is 2 + 32 + 4 = 38 bytes
        // and the whole file 114.
        record.append(32 - std::strlen(r.name), '\0');
        record += r.letters;
        expected += record;
    }
    EXPECT_EQ(expected, read_file("SOLVE.STB"));
}

TEST(SymbolFile, NothingBeforeTheFirstUnitHeadWritesNothing)
{
    ScratchDirectory scratch;
    // The file is put there beforehand so that any write would show, even one of no records:
    // write_symbol_file must return on an empty table before it opens anything.
    write_file("PROG.STB", "old");
    scan_text(fortran({"|C only a comment", "SUBROUTINE S", "END"}));
    EXPECT_EQ("old", read_file("PROG.STB"));
    EXPECT_EQ("S 4 RILS", dump_stb("S.STB"));
}

TEST(EntryStatement, RecordsTheEntryAndWritesItsFile)
{
    ScratchDirectory scratch;
    // The bare ENTRY has no name to record and must leave neither a symbol nor a file. An entry
    // takes the category of its unit, S in the subroutine and F in the function, and its arguments
    // follow it as dummy arguments.
    scan_text(fortran({"SUBROUTINE S(A)", "ENTRY E(B)", "ENTRY", "RETURN", "END",
                       "FUNCTION F(X)", "ENTRY LONGENTRYNAME(Y)", "END"}));
    EXPECT_EQ("S 4 RILS | A 4 RIAV | E 4 RILS | B 4 RIAV", dump_stb("S.STB"));
    // An entry file holds the name of the unit that contains the entry, closed by a zero byte. The
    // length is passed so that this byte is part of the comparison.
    EXPECT_EQ(std::string("S\0", 2), read_file("E.ENT"));
    EXPECT_EQ("F 4 RILF | X 4 RIAV | LONGENTRYNAME 4 IILF | Y 4 RIAV", dump_stb("F.STB"));
    EXPECT_EQ(std::string("F\0", 2), read_file("LONGENTR.ENT"));
    std::vector<std::string> entry_files;
    for (const std::string& name : directory_listing())
        if (name.find(".ENT") != std::string::npos)
            entry_files.push_back(name);
    // Comparing the whole list also catches extra files, such as one from the bare ENTRY. The
    // comparison depends on order, so directory_listing has to return E.ENT first.
    EXPECT_EQ((std::vector<std::string>{"E.ENT", "LONGENTR.ENT"}), entry_files);
}

TEST(EntryStatement, InAMainProgramWithoutHeadNamesTheSourceFile)
{
    ScratchDirectory scratch;
    scan_text(fortran({"X = 1", "ENTRY ODD", "END"}));
    // Without a head the unit has no record of its own, so X comes first. The entry is still given
    // category F.
    EXPECT_EQ("X 4 RILV | ODD 4 RILF", dump_stb("PROG.STB"));
    EXPECT_EQ(std::string("PROG\0", 5), read_file("ODD.ENT"));
}
