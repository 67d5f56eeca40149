/*
 * Checks the classification of statement texts by rendering each result as one line of text and
 * comparing it with an expected line in a table. Most tests are such tables, grouped by statement
 * form, and a new case is one more row. The remaining tests look at the record directly, for what
 * a rendered line can't show: reuse of one record, lookup by offset, byte counts that differ from
 * the string, and very large input. The last test runs the short classification beside the full
 * one and uses the full result as the reference, so a change to either must keep the two in step.
 */
#include "scan/statement_classes.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// One line per statement: its kind, each keyword as WORD@offset (or "-"),
// then the name, the nested statement and the unit an END names, where
// there are such.
std::string dump(const std::string& text)
{
    StatementClass statement;
    // The size is passed explicitly, so the classifier gets a byte count and doesn't have to look
    // for a terminator.
    classify_statement(text.data(), static_cast<long>(text.size()), statement);
    std::string shown = std::string(statement_kind_name(statement.kind)) + ":";
    if (statement.keyword_starts.empty())
        shown += " -";
    // Each word is cut out of the text by its recorded offset and length, so a wrong number shows
    // up as a wrong word in the failure message. For ENDIF the pairs (0,3) and (3,2) give END@0
    // IF@3. The two vectors are read with one index and must have equal sizes; an offset past the
    // end of the text makes substr throw, which also fails the test.
    for (std::size_t i = 0; i < statement.keyword_starts.size(); ++i) {
        shown += " " + text.substr(statement.keyword_starts[i], statement.keyword_lengths[i]) +
                 "@" + std::to_string(statement.keyword_starts[i]);
    }
    // Compared with 0 and not tested for truth, because -1 is the mark for no name and 0 is a
    // valid offset.
    if (statement.name_start >= 0)
        shown += " name=" + text.substr(statement.name_start, statement.name_length);
    // The nested offset counts from the start of the whole text, not from the closing parenthesis,
    // so it can be compared directly with the keyword offsets printed before it.
    if (statement.nested_start >= 0) {
        shown += " nested=" + std::string(statement_kind_name(statement.nested_kind)) + "@" +
                 std::to_string(statement.nested_start);
    }
    // A plain END prints no unit at all, which keeps "end: END@0" distinct from "end: END@0
    // SUBROUTINE@3 ends=subroutine".
    if (statement.kind == STATEMENT_END_OF_UNIT && statement.ended_unit != STATEMENT_EMPTY)
        shown += " ends=" + std::string(statement_kind_name(statement.ended_unit));
    return shown;
}

// A row of a table. Its text becomes a std::string by way of its terminator, so a statement with a
// NUL byte inside can't be written as a row and has to be built with an explicit size.
struct Case {
    const char* text;
    const char* expected;
};

// The array is taken by reference so that its size is deduced, and rows can be added without
// keeping a count. EXPECT_EQ doesn't stop the loop: one run reports all the rows that differ, each
// with its statement.
template <std::size_t N>
void expect_dumps(const Case (&cases)[N])
{
    for (const Case& c : cases)
        EXPECT_EQ(dump(c.text), c.expected) << "statement: " << c.text;
}

TEST(StatementClasses, AssignmentsHaveNoKeywordWhateverTheName)
{
    // The "=" decides, and it must stand outside quotes and after at most the name and its
    // parentheses. DO10I=1.5 has no comma after the "=", so it assigns to a variable DO10I and
    // isn't a loop. STATUS(I)(2:3)=UNIT has two parenthesised groups before the "=". The WRITE row
    // is the contrast: a letter follows its closing parenthesis, so the first word is a keyword.
    const Case cases[] = {
        {"DATA=1", "assignment: -"},
        {"REAL(I)=X", "assignment: -"},
        {"IF(I)=2", "assignment: -"},
        {"DO10I=1.5", "assignment: -"},
        {"NAME(1:4)='ABCD'", "assignment: -"},
        {"STATUS(I)(2:3)=UNIT", "assignment: -"},
        {"F(X,Y)=X+Y*2", "assignment: -"},
        {"CALLX=1", "assignment: -"},
        {"X='A=B'", "assignment: -"},
        {"WRITE(6,*)A", "write: WRITE@0"},
    };
    expect_dumps(cases);
}

TEST(StatementClasses, IfForms)
{
    // What follows the matching parenthesis chooses the kind: THEN at the end of the text, a label
    // list, or a nested statement. In IF(A.GT.B)CALLFOO(X) the parenthesis closes at 9, so CALL
    // begins at 10 and the name FOO at 14. A parenthesis in quotes doesn't count: in
    // IF(')'.EQ.C)DATA=2 the one at 4 is passed over and the one at 11 closes the condition.
    // IF(X)THEN=1 assigns to a variable called THEN.
    const Case cases[] = {
        {"IF(A.GT.B)CALLFOO(X)", "logical-if: IF@0 CALL@10 name=FOO nested=call@10"},
        {"IF(A.GT.B)X=1", "logical-if: IF@0 nested=assignment@10"},
        {"IF(N.EQ.0)RETURN", "logical-if: IF@0 RETURN@10 nested=return@10"},
        {"IF(I.GT.0)GOTO10", "logical-if: IF@0 GO@10 TO@12 nested=goto@10"},
        {"IF(X)WRITE(UNIT=6,FMT=*)NAME", "logical-if: IF@0 WRITE@5 UNIT@11 FMT@18 nested=write@5"},
        {"IF(X)THEN=1", "logical-if: IF@0 nested=assignment@5"},
        {"IF(')'.EQ.C)DATA=2", "logical-if: IF@0 nested=assignment@12"},
        {"IF(A)IF(B)X=1", "logical-if: IF@0 IF@5 nested=unknown@5"},
        {"IF(X.LT.0)THEN", "block-if: IF@0 THEN@10"},
        {"IF(X)10,20,30", "arithmetic-if: IF@0"},
        {"ELSEIF(X.EQ.(1))THEN", "else-if: ELSE@0 IF@4 THEN@16"},
        {"ELSE", "else: ELSE@0"},
        {"ENDIF", "end-if: END@0 IF@3"},
        {"IF(X", "unknown: IF@0"},
        {"OUTER:IF(X)THEN", "block-if: IF@6 THEN@11"},
    };
    expect_dumps(cases);
}

TEST(StatementClasses, DoAndControlStatements)
{
    // A comma after the "=" makes the loop: DO10I=1,N is a DO, whereas DO10I=1.5 in the assignment
    // table is not. The label is skipped before WHILE is looked for, so DO10WHILE(X) has DO at 0,
    // the label at 2 and WHILE at 4. ASSIGN and CALL with nothing after them are of unknown kind
    // but still report their first keyword.
    const Case cases[] = {
        {"DO10I=1,N", "do: DO@0"},
        {"DO10,I=1,N", "do: DO@0"},
        {"DOI=1,N,2", "do: DO@0"},
        {"DO10DATA=1,N", "do: DO@0"},
        {"DOWHILE(X.GT.0)", "do-while: DO@0 WHILE@2"},
        {"DO10WHILE(X)", "do-while: DO@0 WHILE@4"},
        {"DO", "do: DO@0"},
        {"ENDDO", "end-do: END@0 DO@3"},
        {"GOTO(10,20),I", "goto: GO@0 TO@2"},
        {"ASSIGN10TOLABEL", "assign: ASSIGN@0 TO@8"},
        {"ASSIGN", "unknown: ASSIGN@0"},
        {"CONTINUE", "continue: CONTINUE@0"},
        {"STOP'DONE'", "stop: STOP@0"},
        {"EXIT", "exit: EXIT@0"},
        {"CYCLE", "cycle: CYCLE@0"},
        {"CALLDGEMM('N','N',M)", "call: CALL@0 name=DGEMM"},
        {"CALL", "unknown: CALL@0"},
        {"FORMAT(1X,'NAME=',A)", "format: FORMAT@0"},
    };
    expect_dumps(cases);
}

TEST(StatementClasses, InputOutputSpecifiersOnlyInTheControlList)
{
    // A specifier is a keyword when it stands directly in the control list and an "=" follows it.
    // In READ(UNIT=5,FMT=*,REC=IREC)X,REC the REC at 18 qualifies, and the one after the closing
    // parenthesis is a variable. In CLOSE(UNIT(1),STATUS=S(I=1)) UNIT is an array element and the
    // I= lies one level deeper, which leaves STATUS at 14. EXIST=EXIST shows both roles: keyword
    // before the "=", name after it.
    const Case cases[] = {
        {"READ(UNIT=5,FMT=*,REC=IREC)X,REC", "read: READ@0 UNIT@5 FMT@12 REC@18"},
        {"WRITE(*,*)NAME", "write: WRITE@0"},
        {"WRITE(6,'(A)')(NAME(I),I=1,N)", "write: WRITE@0"},
        {"OPEN(UNIT=NUNIT,FILE=FILE,STATUS='OLD',ACCESS=DIRECT)",
         "open: OPEN@0 UNIT@5 FILE@16 STATUS@26 ACCESS@39"},
        {"INQUIRE(FILE=NAME,EXIST=EXIST,NAMED=NAMED)", "inquire: INQUIRE@0 FILE@8 EXIST@18 NAMED@30"},
        {"CLOSE(UNIT(1),STATUS=S(I=1))", "close: CLOSE@0 STATUS@14"},
        {"READ(5,*,END=10,ERR=20)A", "read: READ@0 END@9 ERR@16"},
        {"READ*,UNIT", "read: READ@0"},
        {"PRINT*,'UNIT=',UNIT", "print: PRINT@0"},
        {"REWIND(UNIT=LU)", "rewind: REWIND@0 UNIT@7"},
        {"REWINDLU", "rewind: REWIND@0"},
        {"BACKSPACE(IOSTAT=I,UNIT=9)", "backspace: BACKSPACE@0 IOSTAT@10 UNIT@19"},
        {"ENDFILE(UNIT=9)", "endfile: END@0 FILE@3 UNIT@8"},
        {"WRITE(6,FMT='(A)',ERR=9)X", "write: WRITE@0 FMT@8 ERR@18"},
        {"WRITE(6,*)A==B", "write: WRITE@0"},
    };
    expect_dumps(cases);
}

TEST(StatementClasses, KeywordNamedVariablesInDeclarations)
{
    // After the leading keyword, the words are names even when they spell keywords. The hard rows
    // are those that nearly form a function head: REALFUNCTIONS(10) has a number where dummy
    // arguments would be, and INTEGERFUNCTIONAL has no parentheses, so both declare variables. A
    // length such as *8 or *(*) is stepped over before the names start.
    const Case cases[] = {
        {"COMPLEXBLOCK(2,2),CDUMMY(1)", "type: COMPLEX@0"},
        {"INTEGERN,DATA(3),M", "type: INTEGER@0"},
        {"CHARACTERNAME*6,DIRECT*1", "type: CHARACTER@0"},
        {"LOGICALSAVE,INTRINSIC,IF", "type: LOGICAL@0"},
        {"REALFUNCTIONS(10)", "type: REAL@0"},
        {"INTEGERFUNCTIONAL", "type: INTEGER@0"},
        {"DIMENSIONFILE(10),STATUS(2)", "dimension: DIMENSION@0"},
        {"COMMON/BLOCK/DATA,SAVE", "common: COMMON@0"},
        {"DATADATA/1/,SAVE/2/", "data: DATA@0"},
        {"SAVEUNIT", "save: SAVE@0"},
        {"EXTERNALREAD", "external: EXTERNAL@0"},
        {"INTRINSICMAX,MIN,ABS", "intrinsic: INTRINSIC@0"},
        {"PARAMETER(REC=10,NAME=2)", "parameter: PARAMETER@0"},
        {"EQUIVALENCE(UNIT,FILE)", "equivalence: EQUIVALENCE@0"},
        {"CHARACTER*8NAME", "type: CHARACTER@0"},
        {"CHARACTER*(*)NAME", "type: CHARACTER@0"},
        {"CHARACTER(LEN=*)NAME", "type: CHARACTER@0 LEN@10"},
        {"DOUBLEPRECISIONX(*)", "type: DOUBLE@0 PRECISION@6"},
        {"DOUBLECOMPLEXZ", "type: DOUBLE@0 COMPLEX@6"},
        {"REAL*8A,B", "type: REAL@0"},
        {"CHARACTER*8,NAME,UNIT", "type: CHARACTER@0"},
    };
    expect_dumps(cases);
}

TEST(StatementClasses, UnitHeadsAndTheirEnds)
{
    // Prefixes and a type may come in either order before FUNCTION, and each is a keyword of its
    // own. In CHARACTER*(*)FUNCTIONF(A) the length takes offsets 9 to 12, so FUNCTION begins at 13
    // and the name at 21. REALRECURSIVEX has no FUNCTION after the prefix and falls back to a
    // declaration with REAL as its one keyword. ENDSUBROUTINES(1) has text after the name, so it
    // isn't a unit end and keeps just END.
    const Case cases[] = {
        {"SUBROUTINES(SAVE,B)", "subroutine: SUBROUTINE@0 name=S"},
        {"SUBROUTINEDLASWP(N,A,LDA,K1,K2,IPIV,INCX)", "subroutine: SUBROUTINE@0 name=DLASWP"},
        {"PROGRAMMAIN", "program: PROGRAM@0 name=MAIN"},
        {"FUNCTIONF(X)", "function: FUNCTION@0 name=F"},
        {"REALFUNCTIONF(X)", "function: REAL@0 FUNCTION@4 name=F"},
        {"DOUBLEPRECISIONFUNCTIONDDOT(N,DX,INCX,DY,INCY)",
         "function: DOUBLE@0 PRECISION@6 FUNCTION@15 name=DDOT"},
        {"CHARACTER*(*)FUNCTIONF(A)", "function: CHARACTER@0 FUNCTION@13 name=F"},
        {"INTEGER*4FUNCTIONILAENV(ISPEC,NAME,OPTS)", "function: INTEGER@0 FUNCTION@9 name=ILAENV"},
        {"LOGICALFUNCTIONLSAME()", "function: LOGICAL@0 FUNCTION@7 name=LSAME"},
        {"RECURSIVESUBROUTINEDGETRF2(M,N,A,LDA,IPIV,INFO)",
         "subroutine: RECURSIVE@0 SUBROUTINE@9 name=DGETRF2"},
        {"RECURSIVEREALFUNCTIONF(N)", "function: RECURSIVE@0 REAL@9 FUNCTION@13 name=F"},
        {"INTEGERRECURSIVEFUNCTIONF(N)RESULT(R)",
         "function: INTEGER@0 RECURSIVE@7 FUNCTION@16 RESULT@28 name=F"},
        {"PUREELEMENTALDOUBLEPRECISIONFUNCTIONG(X)",
         "function: PURE@0 ELEMENTAL@4 DOUBLE@13 PRECISION@19 FUNCTION@28 name=G"},
        {"RECURSIVE", "unknown: RECURSIVE@0"},
        {"RECURSIVEX", "unknown: RECURSIVE@0"},
        {"REALRECURSIVEX", "type: REAL@0"},
        {"BLOCKDATA", "block-data: BLOCK@0 DATA@5"},
        {"BLOCKDATAINIT", "block-data: BLOCK@0 DATA@5 name=INIT"},
        {"ENTRYE2(X,NAME)", "entry: ENTRY@0 name=E2"},
        {"END", "end: END@0"},
        {"ENDSUBROUTINES", "end: END@0 SUBROUTINE@3 name=S ends=subroutine"},
        {"ENDSUBROUTINE", "end: END@0 SUBROUTINE@3 ends=subroutine"},
        {"ENDFUNCTIONDLAMCH", "end: END@0 FUNCTION@3 name=DLAMCH ends=function"},
        {"ENDPROGRAMMAIN", "end: END@0 PROGRAM@3 name=MAIN ends=program"},
        {"ENDBLOCKDATAINIT", "end: END@0 BLOCK@3 DATA@8 name=INIT ends=block-data"},
        {"ENDSUBROUTINES(1)", "unknown: END@0"},
        {"ENDX", "unknown: END@0"},
        {"INTERFACE", "interface: INTERFACE@0"},
        {"ENDINTERFACE", "end-interface: END@0 INTERFACE@3"},
        {"INCLUDE'../inc/blk.inc'", "include: INCLUDE@0 name='../inc/blk.inc'"},
    };
    expect_dumps(cases);
}

TEST(StatementClasses, ModernDeclarationForms)
{
    // Attributes count as keywords when a "::" follows the list. INTEGER,INTENT(IN)::K,LDA
    // therefore has INTENT at 8 and IN at 15, but in INTEGER,SAVE the word SAVE is a variable, as
    // it is after the "::" in INTEGER::NAME,SAVE. In the IMPLICIT rows a type is recognised again
    // after each range list and comma: INTEGER at 33 follows the comma at 32.
    // IMPLICITREAL*8(A-H)CALLF has no comma there, so CALL isn't taken for a keyword.
    const Case cases[] = {
        {"INTEGER,INTENT(IN)::K,LDA", "type: INTEGER@0 INTENT@8 IN@15"},
        {"REAL(KIND=8),DIMENSION(N,M),INTENT(INOUT)::A",
         "type: REAL@0 KIND@5 DIMENSION@13 INTENT@28 INOUT@35"},
        {"INTEGER,PARAMETER::N=5", "type: INTEGER@0 PARAMETER@8"},
        {"DOUBLEPRECISION,ALLOCATABLE::WORK(:)", "type: DOUBLE@0 PRECISION@6 ALLOCATABLE@16"},
        {"INTEGER::NAME,SAVE", "type: INTEGER@0"},
        {"INTEGER,SAVE", "type: INTEGER@0"},
        {"ALLOCATABLEA(:,:)", "allocatable: ALLOCATABLE@0"},
        {"ALLOCATE(A(N),STAT=I)", "allocate: ALLOCATE@0 STAT@14"},
        {"DEALLOCATE(A,STAT=INFO)", "deallocate: DEALLOCATE@0 STAT@13"},
        {"PROCEDURE(NAME)::P", "procedure: PROCEDURE@0"},
        {"PROCEDURE(NAME),POINTER::P", "procedure: PROCEDURE@0 POINTER@16"},
        {"USEMODULE", "use: USE@0 name=MODULE"},
        {"USE,INTRINSIC::ISO_C_BINDING,ONLY:C_INT",
         "use: USE@0 INTRINSIC@4 ONLY@29 name=ISO_C_BINDING"},
        {"USELA_CONSTANTS,ONLY:WP=>DP", "use: USE@0 ONLY@16 name=LA_CONSTANTS"},
        {"IMPLICITNONE", "implicit: IMPLICIT@0 NONE@8"},
        {"IMPLICITDOUBLEPRECISION(A-H,O-Z),INTEGER(I-N)",
         "implicit: IMPLICIT@0 DOUBLE@8 PRECISION@14 INTEGER@33"},
        {"IMPLICITREAL*8(A-H)CALLF", "implicit: IMPLICIT@0 REAL@8"},
        {"IMPLICITREAL(KIND=8)(A-H)", "implicit: IMPLICIT@0 REAL@8 KIND@13"},
        {"IMPLICITCHARACTER*(*)(C),LOGICAL(L)", "implicit: IMPLICIT@0 CHARACTER@8 LOGICAL@25"},
        {"INTENT(IN)::A", "intent: INTENT@0 IN@7"},
    };
    expect_dumps(cases);
}

// Damaged text: open strings and parentheses, stray bytes, nothing at all.
TEST(StatementClasses, DamagedTextIsReadWithinItsBounds)
{
    // Keywords found before the damage are kept, and those that depend on a missing part are not.
    // READ(UNIT= keeps UNIT because its "=" is there, while INTEGER,INTENT( drops INTENT because
    // no "::" follows. REALFUNCTIONF(X lacks its closing parenthesis, so it reads as a declaration
    // and not as a function.
    const Case cases[] = {
        {"", "empty: -"},
        {"X", "unknown: -"},
        {"123", "unknown: -"},
        {"=", "unknown: -"},
        {"((((", "unknown: -"},
        {"CALL'", "unknown: CALL@0"},
        {"X='OPEN", "assignment: -"},
        {"READ(UNIT=", "read: READ@0 UNIT@5"},
        {"READ('", "read: READ@0"},
        {"IF('", "unknown: IF@0"},
        {"IF()", "unknown: IF@0"},
        {"OUTER:", "unknown: -"},
        {"INTEGER,INTENT(", "type: INTEGER@0"},
        {"FUNCTION", "unknown: FUNCTION@0"},
        {"REALFUNCTIONF(X", "type: REAL@0"},
        {"USE,", "unknown: USE@0"},
    };
    expect_dumps(cases);

    // The null pointer comes with a length of 10, so the length alone can't be what makes it
    // empty. In the call with length 7 the classifier is given DO10I=1; the comma that would make
    // it a loop is at offset 7, the first byte outside.
    StatementClass statement;
    EXPECT_EQ(classify_statement(nullptr, 10, statement), STATEMENT_EMPTY);
    EXPECT_EQ(classify_statement("CALL X", -1, statement), STATEMENT_EMPTY);
    // A length that stops short of the bytes: nothing past it is read.
    EXPECT_EQ(classify_statement("DO10I=1,N", 7, statement), STATEMENT_ASSIGNMENT);
    // The size of 9 is needed because the first byte is NUL: without it the string would be empty
    // and the test would check nothing. The letters IF begin at offset 3, behind three bytes that
    // can't start a statement, so they must not be reported as a keyword.
    const std::string bytes("\0\xff\x80IF(\0)X", 9);
    classify_statement(bytes.data(), static_cast<long>(bytes.size()), statement);
    EXPECT_TRUE(statement.keyword_starts.empty());
}

TEST(StatementClasses, RecordIsReplacedByEachStatement)
{
    // One record serves both calls, as it does in a scanning pass. The first statement fills what
    // the second must clear: two keywords, a nested statement at 5 and the callee F at 9. A value
    // left over would give the assignment a keyword or a name it doesn't have.
    StatementClass statement;
    const std::string first = "IF(X)CALLF(Y)";
    classify_statement(first.data(), static_cast<long>(first.size()), statement);
    const std::string second = "X=1";
    classify_statement(second.data(), static_cast<long>(second.size()), statement);
    EXPECT_EQ(statement.kind, STATEMENT_ASSIGNMENT);
    EXPECT_TRUE(statement.keyword_starts.empty());
    EXPECT_TRUE(statement.keyword_lengths.empty());
    EXPECT_EQ(statement.nested_start, -1);
    EXPECT_EQ(statement.name_start, -1);
}

TEST(StatementClasses, KeywordLengthAtAnOffset)
{
    StatementClass statement;
    // The keywords meet without a gap: DOUBLE covers 0 to 5, PRECISION 6 to 14 and FUNCTION 15 to
    // 22, and the name F is at 23. Offset 1 lies inside DOUBLE and must give 0, because a keyword
    // is found by its first character alone.
    const std::string text = "DOUBLEPRECISIONFUNCTIONF(X)";
    classify_statement(text.data(), static_cast<long>(text.size()), statement);
    EXPECT_EQ(keyword_length_at(statement, 0), 6);
    EXPECT_EQ(keyword_length_at(statement, 6), 9);
    EXPECT_EQ(keyword_length_at(statement, 15), 8);
    EXPECT_EQ(keyword_length_at(statement, 23), 0);  // the function's name
    EXPECT_EQ(keyword_length_at(statement, 1), 0);
    EXPECT_EQ(keyword_length_at(statement, -5), 0);
}

// The words the scanner takes for a keyword at a statement's start
// without classifying it are one at the start of every text with no "="
// and no ":", whatever follows them; words that are not (DO, END, IF, the
// two-word types) are refused.
TEST(StatementClasses, KeywordsWheneverFirst)
{
    const char* const words[] = {"CALL",     "CHARACTER", "COMMON",   "COMPLEX",
                                 "CONTINUE", "DATA",      "DIMENSION", "EQUIVALENCE",
                                 "EXTERNAL", "FORMAT",    "INTEGER",  "INTRINSIC",
                                 "LOGICAL",  "REAL",      "RETURN",   "SAVE",
                                 "STOP"};
    // None of these tails may hold "=" or ":", since the promise under test is made for texts
    // without them. Several try to change the reading of the word before them: FUNCTIONF(X) turns
    // REAL into a function head, yet REAL stays a keyword of length 4 at offset 0. With 17 words
    // and 20 tails the loops classify 340 texts; a word added to the list above is tried with each
    // tail.
    const char* const tails[] = {"",          "X",           "F(A,B)",      "*8A(N)",
                                 "FUNCTIONF(X)", "(KIND(1))X", "'S'",       "IN",
                                 "IF(X)",     "/1/",         "(A,B)",       "10",
                                 "ALLX,Y",    "D",           "ER",          "(",
                                 ")",         "TO10",        "IF(X)THEN",   "$X"};
    for (const char* word : words) {
        EXPECT_TRUE(keyword_whenever_first(word)) << word;
        for (const char* tail : tails) {
            const std::string text = std::string(word) + tail;
            StatementClass statement;
            classify_statement(text.data(), static_cast<long>(text.size()), statement);
            // Just the first keyword is compared, since the kind may change with the tail: REALX
            // is a declaration and REALFUNCTIONF(X) a function.
            EXPECT_EQ(keyword_length_at(statement, 0), static_cast<long>(std::strlen(word)))
                << text;
        }
    }
    // Refusal matters as much as acceptance, since a wrongly accepted word would be marked without
    // a look at the rest. DO begins DOUBLEPRECISIONX, whose first keyword is DOUBLE with length 6,
    // not 2. CAL and CALLS check that the whole word is compared, neither a beginning of CALL nor
    // an extension of it.
    for (const char* word : {"DO", "END", "IF", "ELSEIF", "DOUBLE", "GO", "READ", "CAL", "CALLS",
                             "PARAMETER", "IMPLICIT", "ELSE", ""})
        EXPECT_FALSE(keyword_whenever_first(word)) << word;
}

// Statements far longer than any real one: deep parentheses, open strings
// and a long run of prefixes are read to their end.
TEST(StatementClasses, VeryLongStatements)
{
    // The condition is never closed: 200001 parentheses open before READ, and those added by the
    // loop are in quotes and don't count. READ and UNIT therefore lie inside the condition, and
    // the result is unknown. A reader that recursed once per parenthesis would need a stack that
    // deep.
    std::string text = "IF(";
    text.append(200000, '(');
    text += "READ(UNIT=";
    for (int i = 0; i < 50000; ++i)
        text += "A,'(',";
    StatementClass statement;
    EXPECT_EQ(classify_statement(text.data(), static_cast<long>(text.size()), statement),
              STATEMENT_UNKNOWN);
    // The prefixes come to 450000 characters. Each RECURSIVE is a keyword, and SUBROUTINE is one
    // more, which gives the 50001 expected below; the final S is the name.
    std::string prefixes;
    for (int i = 0; i < 50000; ++i)
        prefixes += "RECURSIVE";
    prefixes += "SUBROUTINES";
    EXPECT_EQ(classify_statement(prefixes.data(), static_cast<long>(prefixes.size()), statement),
              STATEMENT_SUBROUTINE);
    EXPECT_EQ(statement.keyword_starts.size(), 50001u);
}

// The short classification must give exactly the keywords of the full one
// wherever it answers; the texts it must answer for are marked.
TEST(StatementClasses, ShortShapesAgreeWithTheFullClassification)
{
    // A text and whether the short classification must answer for it. A false row is a requirement
    // too: if the short form learns a new shape, the row has to change with it.
    struct ShortCase {
        const char* text;
        bool answered;
    };
    // True with no keywords is a real answer: DATA=1 is recognised as an assignment and has a
    // count of 0. IF(X)GOTO10 and ELSEIF(X)THEN fill all three places of the result, the latter
    // with ELSE at 0, IF at 4 and THEN at 9. IF(X)WRITE(UNIT=6)Y would need a specifier from the
    // control list as well, and it is left to the full classification.
    const ShortCase cases[] = {
        {"IF(X)THEN", true},
        {"IF(LSAME(UPLO,'U'))THEN", true},
        {"IF(A.EQ.'(')THEN", true},
        {"IF(A.EQ.')''')THEN", true},
        {"IF((A).AND.(B))THEN", true},
        {"IF(X)THENX", true},
        {"IF(X)THEN=1", true},
        {"IF(X)RETURN", true},
        {"IF(X)GOTO10", true},
        {"IF(X)GOTO(10,20),I", true},
        {"IF(X)10,20,30", true},
        {"IF(INFO.NE.0)CALLXERBLA('CGESV',-INFO)", true},
        {"IF(X)CALL", true},
        {"IF(X)CALL=1", true},
        {"IF(N.EQ.0)A(I,J)=REAL(B)", true},
        {"IF(X)S(1:2)='AB'", true},
        {"IF(X)DO10I=1,N", true},
        {"IF(X)DO10I=1", true},
        {"IF(X)CONTINUE", true},
        {"IF(X)CONTINUEY", true},
        {"IF(X)STOP'A(B)'", true},
        {"IF(X)PRINT*,Y", true},
        {"IF(X)GO", true},
        {"IF(X)THENX=1", true},
        {"IF(X)FOO(Y)", true},
        {"IF(X)READ(5,*)Y", false},
        {"IF(X)WRITE(UNIT=6)Y", false},
        {"IF(X)REALFUNCTIONF(Y)", false},
        {"IF(X)ENDIF", false},
        {"IF(X)IF(Y)Z=1", false},
        {"IF(X)EXIT", false},
        {"IF(X)DOWHILE(Y)", false},
        {"IF(X)IMPLICITNONE", true},
        {"IF(X)(1)=2", true},
        {"IF(X)(Y)=2", true},
        {"IF(')')RETURN", true},
        {"IF(X)", false},
        {"IF(X)THEN", true},
        {"IF(X", false},
        {"IF(X)(Y)THEN", true},
        {"IF(I)=2", true},
        {"IFX(1)THEN", false},
        {"IF", false},
        {"ELSEIF(X)THEN", true},
        {"ELSEIF(A(I,J).GT.0)THEN", true},
        {"ELSEIF(X)", false},
        {"ELSEIF(X)=1", true},
        {"ELSEIF(X)THEN1", false},
        {"ELSE", true},
        {"ELSEX", false},
        {"ELSE=1", true},
        {"ELSEOUTER", false},
        {"DO10I=1,N", true},
        {"DOI=1,N", true},
        {"DO10J=J1,MIN(N,J1+NB-1),NB", true},
        {"DOK=1,N,2", true},
        {"DO10I=1.5", true},
        {"DO10I=F(1,2)", true},
        {"DO10I='A,B'", true},
        {"DO10=1,2", true},
        {"DO_I=1,2", true},
        {"DOI==1,2", false},
        {"DOI(1)=1,2", false},
        {"DO10,I=1,N", true},
        {"DOWHILE(X)", true},
        {"DO", true},
        {"DATA=1", true},
        {"DO10WHILE(X)", true},
        {"DO10,WHILE(X.GT.0)", true},
        {"DOWHILE", true},
        {"DO10", true},
        {"DOX(1)", true},
        {"DOUBLEPRECISIONX", false},
        {"DO:X", false},
        {"DOI(1)=2", false},
        {"PARAMETER(ONE=1.0E+0,ZERO=0.0E+0)", true},
        {"PARAMETER(A)=1", true},
        {"GOTO10", true},
        {"GOTO(10,20),I", true},
        {"GO", false},
        {"IMPLICITNONE", true},
        {"IMPLICITNONEX", true},
        {"IMPLICITDOUBLEPRECISION(A-H,O-Z)", false},
        {"SUBROUTINES(A,B)", true},
        {"SUBROUTINE", true},
        {"SUBROUTINES(A,B)BIND(C)", true},
        {"ENTRYE(X)", true},
        {"FUNCTIONF(X)RESULT(Y)", true},
        {"CALLF(X)", true},
        {"RETURN", true},
        {"CONTINUEX", true},
        {"PRINT*,X", true},
        {"END", true},
        {"ENDX", true},
        {"OUTER:GOTO10", false},
        {"READ(5,*)X", false},
        {"INTEGERFUNCTIONF(X)", false},
        {"RECURSIVESUBROUTINES(X)", false},
        {"ENDIF", false},
        {"ENDSUBROUTINES", false},
        {"X", false},
        {"X=1", true},
        {"RWORK(1)=REAL(LWORK)", true},
        {"S(1:2)(3:4)='AB'", true},
        {"OUTER:X=1", false},
        {"X==1", false},
        {"", false},
    };
    for (const ShortCase& c : cases) {
        const long length = static_cast<long>(std::strlen(c.text));
        // A fresh result for each row matters, because keywords are appended at the current count.
        ShortClass quick;
        const bool answered = classify_short_statement(c.text, length, quick);
        EXPECT_EQ(answered, c.answered) << c.text;
        // A refused text leaves the result without meaning, so there is nothing to compare.
        if (!answered)
            continue;
        StatementClass full;
        classify_statement(c.text, length, full);
        // This has to be ASSERT and not EXPECT: the loop below uses the short count to index the
        // vectors of the full result, and would read past their end if that count were larger. A
        // mismatch ends the test here, so later rows aren't run.
        ASSERT_EQ(static_cast<std::size_t>(quick.count), full.keyword_starts.size()) << c.text;
        // Compared position by position, so the order of the keywords must agree as well as their
        // offsets and lengths.
        for (int i = 0; i < quick.count; ++i) {
            EXPECT_EQ(quick.starts[i], full.keyword_starts[static_cast<std::size_t>(i)]) << c.text;
            EXPECT_EQ(quick.lengths[i], full.keyword_lengths[static_cast<std::size_t>(i)])
                << c.text;
        }
    }
}

}  // namespace
