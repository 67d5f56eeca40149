#include "scan/tokenizer.h"

#include <string>

#include <gtest/gtest.h>

#include "common/platform.h"
#include "common/testing/test_support.h"
#include "scan/driver.h"
#include "scan/scan_state.h"
#include "scan/testing/scan_on_text.h"

namespace {

// A source file in a scratch directory, loaded as the pass loads it, in
// a scan state of the default reading.
struct SourceFile {
    explicit SourceFile(const std::string& text)
    {
        start_scan_on_text(scan, text, ScanFlags{});
    }
    ~SourceFile() { finish_scan_state(scan); }

    ScratchDirectory scratch;
    ScanState scan;
};

std::string shown(char c)
{
    switch (c) {
    case ' ': return "_";
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\n': return "\\n";
    default: return std::string(1, c);
    }
}

std::string item(int kind, const NameBuffer& buffer, char c)
{
    switch (kind) {
    case TOKEN_WORD: return "W:" + std::string(buffer.data());
    case TOKEN_NUMBER: return "N:" + std::string(buffer.data());
    case TOKEN_EXP_NUMBER: return "E:" + std::string(buffer.data());
    case TOKEN_CHAR: return "C:" + shown(c);
    case STATEMENT_END: return "|";
    default: return "END";
    }
}

// The items of the first `statements` statements, blanks left out.
std::string statement_items(const std::string& text, int statements = 1)
{
    SourceFile file(text);
    std::string dump;
    NameBuffer buffer;
    char c = 0;
    while (statements > 0) {
        const int kind = read_statement_token(file.scan, buffer, c);
        if (kind == TOKEN_CHAR && c == ' ')
            continue;
        if (!dump.empty())
            dump += " ";
        dump += item(kind, buffer, c);
        if (kind == STATEMENT_END)
            --statements;
    }
    return dump;
}

}  // namespace

TEST(ReadToken, ItemKindsAndTheirText)
{
    const struct {
        const char* text;
        const char* items;
    } cases[] = {
        {"x = 1.0e 5", "W:X C:_ C:= C:_ E:1.0E 5"},  // the blank after E is taken
        {"1.0 E5", "N:1.0 C:_ W:E5"},
        {"a.and.b", "W:A N:. W:AND N:. W:B"},
        {"x.eq.y", "W:X E:.E W:Q N:. W:Y"},
        {"1.E-3+2", "E:1.E-3 C:+ N:2"},
        {"a_1(2)", "W:A_1 C:( N:2 C:)"},
        {"\t'\r\n", "C:\\t C:' C:\\r C:\\n"},
        {"end", "W:END"},  // the input ends in the middle of the word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SourceFile file(c.text);
        std::string dump;
        NameBuffer buffer;
        char ch = 0;
        for (int kind; (kind = read_token(file.scan, buffer, ch)) != TOKEN_END;)
            dump += (dump.empty() ? "" : " ") + item(kind, buffer, ch);
        EXPECT_EQ(c.items, dump);
    }
}

TEST(ReadToken, ColumnsCountTabsAsEightAndRestartAfterLineFeed)
{
    SourceFile file("\tX\n  AB C\n");
    NameBuffer buffer;
    char c = 0;
    const int expected_columns[] = {1, 9, 10, 1, 2, 3, 5, 6, 7};
    for (int expected : expected_columns) {
        read_token(file.scan, buffer, c);
        EXPECT_EQ(expected, file.scan.tokenizer.column) << buffer.data();
    }
    EXPECT_EQ(TOKEN_END, read_token(file.scan, buffer, c));
    EXPECT_EQ(0, file.scan.tokenizer.column);
}

TEST(ReadToken, LongWordKeeps255CharactersAndEndsAtItsNaturalEnd)
{
    SourceFile file(std::string(300, 'A') + "+");
    NameBuffer buffer;
    char c = 0;
    ASSERT_EQ(TOKEN_WORD, read_token(file.scan, buffer, c));
    EXPECT_EQ(std::string(255, 'A'), buffer.data());
    EXPECT_EQ('+', c);  // the byte that ended the word, un-read
    ASSERT_EQ(TOKEN_CHAR, read_token(file.scan, buffer, c));
    EXPECT_EQ('+', c);
}

TEST(ReadToken, WordThatEndsTheFileLeavesItsLastLetterAndThePositionAtTheEnd)
{
    const struct {
        std::string text;
        std::string word;
    } cases[] = {
        {"x", "X"},
        {"  aB_9", "AB_9"},
        {std::string(300, 'q'), std::string(255, 'Q')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SourceFile file(c.text);
        NameBuffer buffer;
        char ch = 0;
        int kind;
        while ((kind = read_token(file.scan, buffer, ch)) == TOKEN_CHAR) {
        }
        ASSERT_EQ(TOKEN_WORD, kind);
        EXPECT_EQ(c.word, buffer.data());
        EXPECT_EQ(c.word.size(), file.scan.tokenizer.word_length);
        EXPECT_EQ(c.word.back(), ch);
        EXPECT_EQ(static_cast<long>(c.text.size()), file.scan.source->position);
        EXPECT_EQ(TOKEN_END, read_token(file.scan, buffer, ch));
        EXPECT_EQ(c.word.back(), ch);  // left alone at the end of input
    }
}

TEST(ReadStatementToken, ContinuationLinesAndTheSequenceField)
{
    const struct {
        std::string text;
        const char* items;
    } cases[] = {
        // The digits in columns 6 and 7 form the mark and are lost.
        {"      A = B\n     12 + C\n", "W:A C:= W:B C:+ W:C |"},
        {"      A = B\n     1 2 + C\n", "W:A C:= W:B N:2 C:+ W:C |"},
        // Comment lines and empty lines between the two lines are passed over.
        {"      A = B\nC comment\n\nd debug\n     * + C\n", "W:A C:= W:B C:+ W:C |"},
        // A "0" mark or a blank is no continuation.
        {"      A = B\n     0 + C\n", "W:A C:= W:B |"},
        // Five blanks and a carriage return continue; four do not.
        {"      A = B\n     \r+ C\n", "W:A C:= W:B C:+ W:C |"},
        {"      A = B\n    \r+ C\n", "W:A C:= W:B |"},
        // A tab in the label field: never a continuation line.
        {"      A = B\n\t1 + C\n", "W:A C:= W:B |"},
        // A "*" line is no comment line, so it ends the statement.
        {"      A = B\n* X\n     * + C\n", "W:A C:= W:B |"},
        // Items from column 73 on are dropped.
        {"      A = B" + std::string(61, ' ') + "SEQ001\n", "W:A C:= W:B |"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.items, statement_items(c.text));
    }
}

TEST(ReadStatementToken, WordInTheSequenceFieldStillCounts)
{
    SourceFile file("      A" + std::string(65, ' ') + "SEQ\n");
    NameBuffer buffer;
    char c = 0;
    while (read_statement_token(file.scan, buffer, c) != TOKEN_WORD) {
    }
    EXPECT_EQ(1, file.scan.tokenizer.token_count);
    // Blanks up to column 72, then the dropped word: the statement ends.
    int kind;
    while ((kind = read_statement_token(file.scan, buffer, c)) == TOKEN_CHAR) {
    }
    EXPECT_EQ(STATEMENT_END, kind);
}

TEST(SkipToChar, RespectsApostrophesAndCrossesLines)
{
    SourceFile file("'it''s / x' / A\n B / C");
    NameBuffer buffer;
    char c = 0;
    ASSERT_EQ(TOKEN_CHAR, read_token(file.scan, buffer, c));  // opening '
    skip_to_char(file.scan, '\'');  // the doubled apostrophe reopens
    skip_to_char(file.scan, '/');
    skip_to_char(file.scan, '/');
    read_token(file.scan, buffer, c);
    ASSERT_EQ(TOKEN_WORD, read_token(file.scan, buffer, c));
    EXPECT_STREQ("C", buffer.data());
}

TEST(PeekChar, LooksPastBlanksAndContinuationsWithoutConsuming)
{
    {
        SourceFile file("A  \n     &(I)");
        NameBuffer buffer;
        char c = 0;
        read_token(file.scan, buffer, c);
        const long position = source_tell(*file.scan.source);
        const TokenizerState state = file.scan.tokenizer;
        EXPECT_EQ(1, peek_char(file.scan, '('));
        EXPECT_EQ(0, peek_char(file.scan, ')'));
        EXPECT_EQ(position, source_tell(*file.scan.source));
        EXPECT_EQ(state.column, file.scan.tokenizer.column);
        EXPECT_EQ(state.column_advance, file.scan.tokenizer.column_advance);
    }
    {
        SourceFile file("TRUE.");
        NameBuffer buffer;
        char c = 0;
        read_token(file.scan, buffer, c);
        EXPECT_EQ(1, peek_char(file.scan, '.'));  // the number "." begins
        EXPECT_EQ(0, peek_char(file.scan, '('));  // at the end of input
        EXPECT_EQ(TOKEN_NUMBER, read_token(file.scan, buffer, c));
    }
}

// A "(" on the next line counts only when that line continues the
// statement, past comment lines; a tab and a digit continue it in the
// standard reading alone.
TEST(PeekChar, LooksAcrossLineEndsOnlyIntoContinuationLines)
{
    const struct {
        const char* text;
        int by_default;
        int standard;
    } cases[] = {
        {"A\n      (B)", 0, 0},
        {"A \r\n      (B)", 0, 0},
        {"A\nC NOTE\n     &(I)", 1, 1},
        {"A\nC NOTE\nC MORE\n      (B)", 0, 0},
        {"A\nC NOTE", 0, 0},
        {"A\n", 0, 0},
        {"A\n\n     &(I)", 1, 1},
        {"A\n   10(B)", 0, 0},
        {"A\n\t1(I)", 0, 1},
        {"A\n*\n     &(I)", 0, 1},
    };
    for (const auto& c : cases) {
        for (const bool standard : {false, true}) {
            SourceFile file(c.text);
            file.scan.mode.standard_form = standard;
            NameBuffer buffer;
            char character = 0;
            read_token(file.scan, buffer, character);
            const long position = source_tell(*file.scan.source);
            EXPECT_EQ(standard ? c.standard : c.by_default, peek_char(file.scan, '('))
                << "case " << (&c - cases) << " /S " << standard;
            EXPECT_EQ(position, source_tell(*file.scan.source));
        }
    }
}

TEST(PeekLength, ReadsTheLengthAfterAnAsteriskAndConsumesNothing)
{
    const struct {
        const char* text;
        int size;
    } cases[] = {
        {"*8 X", 8}, {"*(8) X", 8}, {"*(*) X", 0}, {"*(LEN) X", 0}, {" X*2", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SourceFile file(c.text);
        file.scan.values.size = 99;
        const long position = source_tell(*file.scan.source);
        EXPECT_EQ(1, peek_length(file.scan));
        EXPECT_EQ(c.size, file.scan.values.size);
        EXPECT_EQ(position, source_tell(*file.scan.source));
    }
}

TEST(LeadingNumber, WrapsInSixteenBits)
{
    EXPECT_EQ(8, leading_number("8."));
    EXPECT_EQ(1000, leading_number("1000"));
    EXPECT_EQ(-31072, leading_number("100000"));
    EXPECT_EQ(0, leading_number("X"));
}

// The line classifier spares check_continuation the item-by-item reading;
// both must leave the same answer, position and state, in both readings.
TEST(CheckContinuation, ClassifiedLinesAnswerAsTheirItemsDo)
{
    const char* const next_lines[] = {
        "C comment\n      Y\n", "* star\n     $ 'B'\n", "! bang\n", "\n\n     + Z\n",
        "\r\n     + Z\n", "        \n     + Z\n", "   \t  \r\n", "      X = 1\n",
        "   10 X = 1\n", "\tX = 1\n", "     0X = 1\n", "     $ + Y\n", "     +\n",
        "     \r\n", "     1 + Y\n", "     A + Y\n", "     . Y\n", "     \tY\n",
        "     \n      Z\n", "    X\n", "   ", "     ", "", "CALL X\n     + Y\n",
    };
    for (const bool standard : {false, true}) {
        for (const char* next : next_lines) {
            SCOPED_TRACE(std::string(standard ? "/S " : "") + next);
            for (const int restore : {0, 1}) {
                // The statement's first line leaves a string open.
                const std::string text = std::string("      X = 'A\n") + next;
                SourceFile fast(text);
                SourceFile items(text);
                fast.scan.mode.standard_form = standard;
                items.scan.mode.standard_form = standard;
                NameBuffer buffer;
                char c = 0;
                for (SourceFile* file : {&fast, &items}) {
                    while (read_token(file->scan, buffer, c) != TOKEN_CHAR || c != '\n') {
                    }
                }
                const int answer = check_continuation_by_items(items.scan, restore);
                EXPECT_EQ(answer, check_continuation(fast.scan, restore));
                // Without restore, "no" leaves the position to the caller,
                // which goes back itself.
                if (answer == 0 && restore == 0)
                    continue;
                EXPECT_EQ(items.scan.source->position, fast.scan.source->position);
                // Where a line was passed over, the column state may differ
                // in form but not in the column of the next item.
                EXPECT_EQ(items.scan.tokenizer.column + items.scan.tokenizer.column_advance,
                          fast.scan.tokenizer.column + fast.scan.tokenizer.column_advance);
                EXPECT_EQ(items.scan.tokenizer.token_count, fast.scan.tokenizer.token_count);
                EXPECT_EQ(items.scan.tokenizer.inside_quotes, fast.scan.tokenizer.inside_quotes);
            }
        }
    }
}
