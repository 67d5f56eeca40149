#include "scan/statement_assembler.h"

#include <string>

#include <gtest/gtest.h>

#include "common/platform.h"
#include "common/testing/test_support.h"
#include "scan/driver.h"
#include "scan/scan_state.h"
#include "scan/testing/scan_on_text.h"

namespace {

// Starts `scan` on `text`, written as T.FOR in the current directory, in
// the standard reading or the default one.
void start_on_text(ScanState& scan, const std::string& text, bool standard)
{
    ScanFlags flags;
    flags.standard_form = standard;
    start_scan_on_text(scan, text, flags);
}

// The statement that begins at `offset` of `text`, as "text|first..last
// offset|end", read in the standard reading or the default one.
std::string assembled(const std::string& text, long offset, bool standard = true)
{
    ScratchDirectory scratch;
    ScanState scan;
    start_on_text(scan, text, standard);
    scan.source->position = 3;  // the assembler leaves the position alone
    StatementText statement;
    assemble_statement(scan, offset, statement);
    EXPECT_EQ(3, scan.source->position);
    std::string dump = statement.text + "|";
    if (!statement.offsets.empty())
        dump += std::to_string(statement.offsets.front()) + ".." +
                std::to_string(statement.offsets.back());
    dump += "|" + std::to_string(statement.end);
    finish_scan_state(scan);
    return dump;
}

}  // namespace

TEST(AssembleStatement, JoinsTheLinesOfOneStatement)
{
    const struct {
        const char* text;
        long offset;
        const char* dump;
    } cases[] = {
        {"      X = 1\n      Y = 2\n", 0, "X=1|6..10|12"},
        {"   10 CALL F( A,\n     $         B )\n", 0, "CALLF(A,B)|6..34|36"},
        // comment and blank lines between the lines of a statement
        {"      A = B +\n* note\n\n     + C\n      D = 1\n", 0, "A=B+C|6..29|31"},
        // a statement at the end of the file without line feed
        {"      RETURN", 0, "RETURN|6..11|12"},
        // a continuation line as the first line of a file is its first line
        {"     $X = 1\n", 0, "X=1|6..10|12"},
        // strings keep their blanks and case; an inline comment ends the text
        {"      S = 'a ! b' ! note\n", 0, "S='a ! b'|6..16|25"},
        {"      S = 'it''s'\n", 0, "S='it''s'|6..16|18"},
        // a string that goes on in a continuation line
        {"      S = 'ab\n     $cd'\n", 0, "S='abcd'|6..22|24"},
        // tab form: the text begins after the tab
        {"10\tX = 1\n", 0, "X=1|3..7|9"},
        // the second statement, asked for from inside its first line
        {"      X = 1\n      IF (X) GO TO 5\n", 20, "IF(X)GOTO5|18..31|33"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.dump, assembled(c.text, c.offset));
    }
    // The label field and the sequence field (column 73 on) are left out.
    const std::string numbered = "  100 X = 1" + std::string(61, ' ') + "SEQ00001\n";
    EXPECT_EQ("X=1|6..10|81", assembled(numbered, 0));
}

TEST(AssembleStatement, DefaultReadingKeepsStarLinesAndInlineBangs)
{
    EXPECT_EQ("A=B+|6..12|14", assembled("      A = B +\n* note\n     + C\n", 0, false));
    EXPECT_EQ("S=1!NOTE|6..17|19", assembled("      S = 1 ! note\n", 0, false));
}

// plain_text_from's answer for the word at `word` of the statement
// that begins at 0; when it says yes, the assembled text must begin with
// the word and hold no "=" or ":".
bool plain_answer(const std::string& text, const std::string& word)
{
    ScratchDirectory scratch;
    ScanState scan;
    start_on_text(scan, text, true);
    const long offset = static_cast<long>(text.find(word));
    const bool answer =
        plain_text_from(scan, 0, offset, static_cast<long>(word.size()));
    if (answer) {
        StatementText statement;
        assemble_statement(scan, 0, statement);
        EXPECT_EQ(0u, statement.text.rfind(word, 0)) << statement.text;
        EXPECT_FALSE(statement.offsets.empty() || statement.offsets[0] != offset);
        EXPECT_EQ(std::string::npos, statement.text.find_first_of("=:")) << statement.text;
    }
    finish_scan_state(scan);
    return answer;
}

TEST(AssembleStatement, PlainTextFromAWord)
{
    const struct {
        std::string text;
        const char* word;
        bool answer;
    } cases[] = {
        {"      CALL F(X)\n      Y = 1\n", "CALL", true},
        {"   10 CONTINUE\n", "CONTINUE", true},                      // a label first
        {"      RETURN", "RETURN", true},                            // no line feed
        {"      CALL F\n* note\n\n      END\n", "CALL", true},      // comment lines after
        {"      CALL F(X,\n     $       Y)\n", "CALL", true},        // a continuation line
        {"      CALL F(X,\n* note\n     $       Y)\n", "CALL", true},
        {"      CALL F(X,\n     $       Y=1)\n", "CALL", false},     // "=" in it
        {"      CALL F(X,\n     $       Y)\n      Z = 1\n", "CALL", true},
        {"      CALL F(X,\n     1       Y)\n", "CALL", true},        // a digit mark
        {"      CALL = 1\n", "CALL", false},                         // an assignment
        {"      CALL F('A=B')\n", "CALL", false},                    // "=" anywhere
        {"      LOOP: CONTINUE\n", "CONTINUE", false},               // a construct name
        {"      CALL F ! X = 1\n", "CALL", false},
        {"\tCALL F\n", "CALL", true},                               // tab form
        {"      \tCALL F\n", "CALL", false},                         // a tab before it
        {"      X CALL F\n", "CALL", false},                          // text before it
        {"  X   CALL F\n", "CALL", false},                           // text in the label field
        {"      " + std::string(63, ' ') + "CALL F\n", "CALL", false},  // columns 70 to 73
        {"      " + std::string(62, ' ') + "CALL F\n", "CALL", true},   // columns 69 to 72
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.answer, plain_answer(c.text, c.word));
    }
}

// lone_line_rest's letters for END at the start of the statement that
// begins at 0, or "no"; when it answers, the assembled text must be END
// and those letters.
std::string lone_end_rest(const std::string& text)
{
    ScratchDirectory scratch;
    ScanState scan;
    start_on_text(scan, text, true);
    const std::size_t upper = text.find("END");
    const long offset = static_cast<long>(upper != std::string::npos ? upper : text.find("end"));
    char rest[3] = {};
    std::string answer = "no";
    if (lone_line_rest(scan, 0, offset, 3, rest, 2)) {
        answer = rest;
        StatementText statement;
        assemble_statement(scan, 0, statement);
        EXPECT_EQ("END" + answer, statement.text);
        EXPECT_FALSE(statement.offsets.empty() || statement.offsets[0] != offset);
    }
    finish_scan_state(scan);
    return answer;
}

TEST(AssembleStatement, LoneLineRestAfterAWord)
{
    const struct {
        std::string text;
        const char* rest;
    } cases[] = {
        {"      END\n", ""},
        {"      END", ""},
        {"      END IF\n      X = 1\n", "IF"},
        {"   10 end do\n", "DO"},
        {"      END I F  \n* note\n      END\n", "IF"},
        {"      END IF\n     $ (X)\n", "no"},     // a continuation line
        {"      END FILE 1\n", "no"},            // more than two letters, a digit
        {"      END IF ! X\n", "no"},
        {"      END IF\r\n", "no"},
        {"      END\t\n", "no"},
        {"      " + std::string(63, ' ') + "END\n", ""},       // columns 70 to 72
        {"      " + std::string(63, ' ') + "END IF\n", "no"},  // IF in the sequence field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.rest, lone_end_rest(c.text));
    }
}

// Whether short_line_keywords answers for the statement that begins at 0
// with its first word at `offset`; when it does, its keywords must be the
// assembled and classified statement's, at their source offsets.
bool short_keywords_answer(const std::string& text, long offset)
{
    ScratchDirectory scratch;
    ScanState scan;
    start_on_text(scan, text, true);
    ShortClass quick;
    const bool answered = short_line_keywords(scan, 0, offset, quick);
    if (answered) {
        StatementText statement;
        assemble_statement(scan, 0, statement);
        StatementClass full;
        classify_statement(statement.text.data(), static_cast<long>(statement.text.size()), full);
        EXPECT_EQ(static_cast<std::size_t>(quick.count), full.keyword_starts.size());
        for (std::size_t i = 0; i < full.keyword_starts.size() && i < SHORT_CLASS_KEYWORDS; ++i) {
            const long start = full.keyword_starts[i];
            EXPECT_EQ(statement.offsets[static_cast<std::size_t>(start)], quick.starts[i]) << i;
            EXPECT_EQ(full.keyword_lengths[i], quick.lengths[i]) << i;
        }
    }
    finish_scan_state(scan);
    return answered;
}

TEST(AssembleStatement, ShortKeywordsOverContinuationLines)
{
    const struct {
        std::string text;
        bool answer;
    } cases[] = {
        {"      IF( N.EQ.0 ) RETURN\n      X = 1\n", true},
        {"      IF( A.EQ.')' .OR. F( B ) ) THEN\n      X = 1\n", true},
        {"      if (a.eq.b) t hen  \r\n", true},
        {"      ELSE IF( X ) THEN\n", true},
        {"      E LSEI F( X )THEN\n", true},
        {"      IF( X ) THEN Y = 1\n", true},                     // a logical IF
        {"      IF( X ) (Y) THEN\n", true},
        {"      IF( X ) THEN ! Y\n", false},
        {"      IF( X .EQ. \"(\" ) THEN\n", false},
        {"      IF( X ) THEN\n     $   Y = 1\n", true},               // over two lines
        {"      IF( X ) THEN\n* note\n     $   Y = 1\n", true},
        {"      IF( N.EQ.0 )\n     $   RETURN\n", true},
        {"      IF( N.EQ.0 )\n* note\n\n     $   RETURN\n      END\n", true},
        {"      IF( A.GT.B ) CALL F( 'X',\n     $   Y )\n", true},
        {"      IF( A.GT.B ) GO\n     $   TO 10\n", true},
        {"      IF( A.GT.B .AND.\n     $    C.LT.D ) THEN\n", true},
        {"      IF( A.EQ.'(\n     $)' ) RETURN\n", true},         // a string over two lines
        {"      ELSE IF( X )\n     $   THEN\n", true},
        {"      DO 10 I = 1,\n     $   N\n", true},
        {"      DO 10 I = 1, N\n", true},
        {"      RWORK( 1 ) = REAL( LWORK )\n", true},                // an assignment
        {"      A( I, J )( 1:2 ) = 'A=B'\n", true},
        {"      X = 1 ! Y\n", true},
        {"      X(\n     $ 1) = 2\n", true},
        {"      X =\n     $ 1\n", true},
        {"      X == 1\n", false},
        {"      X ! = 1\n", false},
        {"      A( ')' ) = 1\n", true},
        {"      do 10, i = 1, n\n", true},
        {"      DO 1 0 J = MIN( N, K ), 1, -1\n", true},
        {"      DO 10 I = F( 1, 2 )\n", true},                     // an assignment
        {"      DO 10 I = ')', 2\n", true},
        {"      DO 10 I = ', 2\n", false},
        {"      DO 10 = 1, 2\n", true},
        {"      DO I_1 = 1, 2\r\n", true},
        {"      DO 10 I == 1, 2\n", false},
        {"      DO 10 I = 1, 2 ! X\n", false},
        {"      DO WHILE( X )\n", true},
        {"      DO 10 I = 1, N\n     $   + 1\n", true},
        {"      IF( N.EQ.0 )\n     $   X = REAL( Y )\n", true},
        {"      IF( N.EQ.0 )\n     $   READ( 5, * ) X\n", false},  // a control list
        {"      IF( N.EQ.0 )\n     1   RETURN\n", true},          // a digit mark
        {"      IF( N.EQ.0 ) ! X\n     $   RETURN\n", false},
        {"      IF( N.EQ.0 )\n     $   RETURN\t\n", false},
        {"      IF( N.EQ.0 )\n     $   \"A\"\n", false},
        {"      IF( A.EQ.'(\n", false},                              // a string left open
        {"      IF( N.EQ.0 )\n     $" + std::string(63, ' ') + "RETURN\n", false},  // column 73
        {"      IF( N.EQ.0 )\n     $" + std::string(60, ' ') + "RETURN\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.answer, short_keywords_answer(c.text, 6));
    }
}

TEST(TextIndexOf, FindsTheCharacterOfAnOffset)
{
    StatementText statement;
    statement.text = "X=1";
    statement.offsets = {6, 8, 10};
    EXPECT_EQ(0, text_index_of(statement, 6));
    EXPECT_EQ(2, text_index_of(statement, 10));
    EXPECT_EQ(-1, text_index_of(statement, 7));
    EXPECT_EQ(-1, text_index_of(statement, 11));
}
