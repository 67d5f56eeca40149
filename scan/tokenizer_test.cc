#include "scan/tokenizer.h"

#include <string>

#include <gtest/gtest.h>

#include "common/platform.h"
#include "common/testing/test_support.h"
#include "scan/symbol_table.h"

namespace {

// A source file in a scratch directory, read through the real stream so
// that seeking back works as it does in the program.
struct SourceFile {
    explicit SourceFile(const std::string& text)
    {
        write_file("T.FOR", text);
        reset_tokenizer();
        source_load(source, open_existing("T.FOR", "rb"));
    }
    ~SourceFile() { source_close(source); }

    ScratchDirectory scratch;
    Source source;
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
        const int kind = read_statement_token(file.source, buffer, c);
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
        for (int kind; (kind = read_token(file.source, buffer, ch)) != TOKEN_END;)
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
        read_token(file.source, buffer, c);
        EXPECT_EQ(expected, tokenizer.column) << buffer.data();
    }
    EXPECT_EQ(TOKEN_END, read_token(file.source, buffer, c));
    EXPECT_EQ(0, tokenizer.column);
}

TEST(ReadToken, LongWordKeeps255CharactersAndEndsAtItsNaturalEnd)
{
    SourceFile file(std::string(300, 'A') + "+");
    NameBuffer buffer;
    char c = 0;
    ASSERT_EQ(TOKEN_WORD, read_token(file.source, buffer, c));
    EXPECT_EQ(std::string(255, 'A'), buffer.data());
    EXPECT_EQ('+', c);  // the byte that ended the word, un-read
    ASSERT_EQ(TOKEN_CHAR, read_token(file.source, buffer, c));
    EXPECT_EQ('+', c);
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
    while (read_statement_token(file.source, buffer, c) != TOKEN_WORD) {
    }
    EXPECT_EQ(1, tokenizer.token_count);
    // Blanks up to column 72, then the dropped word: the statement ends.
    int kind;
    while ((kind = read_statement_token(file.source, buffer, c)) == TOKEN_CHAR) {
    }
    EXPECT_EQ(STATEMENT_END, kind);
}

TEST(SkipToChar, RespectsApostrophesAndCrossesLines)
{
    SourceFile file("'it''s / x' / A\n B / C");
    NameBuffer buffer;
    char c = 0;
    ASSERT_EQ(TOKEN_CHAR, read_token(file.source, buffer, c));  // opening '
    skip_to_char(file.source, '\'');  // the doubled apostrophe reopens
    skip_to_char(file.source, '/');
    skip_to_char(file.source, '/');
    read_token(file.source, buffer, c);
    ASSERT_EQ(TOKEN_WORD, read_token(file.source, buffer, c));
    EXPECT_STREQ("C", buffer.data());
}

TEST(PeekChar, LooksPastBlanksAndContinuationsWithoutConsuming)
{
    {
        SourceFile file("A  \n     &(I)");
        NameBuffer buffer;
        char c = 0;
        read_token(file.source, buffer, c);
        const long position = source_tell(file.source);
        const TokenizerState state = tokenizer;
        EXPECT_EQ(1, peek_char(file.source, '('));
        EXPECT_EQ(0, peek_char(file.source, ')'));
        EXPECT_EQ(position, source_tell(file.source));
        EXPECT_EQ(state.column, tokenizer.column);
        EXPECT_EQ(state.column_advance, tokenizer.column_advance);
    }
    {
        SourceFile file("TRUE.");
        NameBuffer buffer;
        char c = 0;
        read_token(file.source, buffer, c);
        EXPECT_EQ(1, peek_char(file.source, '.'));  // the number "." begins
        EXPECT_EQ(0, peek_char(file.source, '('));  // at the end of input
        EXPECT_EQ(TOKEN_NUMBER, read_token(file.source, buffer, c));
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
        attribute_values.size = 99;
        const long position = source_tell(file.source);
        EXPECT_EQ(1, peek_length(file.source));
        EXPECT_EQ(c.size, attribute_values.size);
        EXPECT_EQ(position, source_tell(file.source));
    }
}

TEST(LeadingNumber, WrapsInSixteenBits)
{
    EXPECT_EQ(8, leading_number("8."));
    EXPECT_EQ(1000, leading_number("1000"));
    EXPECT_EQ(-31072, leading_number("100000"));
    EXPECT_EQ(0, leading_number("X"));
}
