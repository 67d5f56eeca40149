// Tests of the report's line elements: type descriptions, words, rows
// and lines.

#include "report/line_elements.h"

#include <string>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"

namespace {

TEST(TypeDescription, FromTypeLetterAndSize)
{
    const struct {
        char type_letter;
        int16_t size;
        bool assumed_length_form;
        const char* text;
    } cases[] = {
        {'R', 4, false, "REAL*4"},
        {'R', 8, true, "REAL*8"},
        {'I', 2, false, "INTEGER*2"},
        {'L', 4, false, "LOGICAL*4"},
        {'O', 16, false, "COMPLEX*16"},
        {'C', 80, true, "CHARACTER*80"},
        {'C', 0, true, "CHARACTER*(*)"},  // LOCAL VARIABLES only
        {'C', 0, false, "CHARACTER*0"},
        {'C', 1000, false, "CHARACTER*1000"},  // the column cuts it
        {'R', -32768, false, "REAL*-32768"},
        {'0', 0, false, ""},  // called-by records carry the digit
        {'\0', 4, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char text[TYPE_DESCRIPTION_SIZE];
        type_description(c.type_letter, c.size, c.assumed_length_form, text);
        EXPECT_STREQ(c.text, text);
    }
}

TEST(DeclarationWord, OnlyTwoLettersHaveWords)
{
    EXPECT_STREQ("DECLARED", declaration_word('E'));
    EXPECT_STREQ("IMPLICIT", declaration_word('I'));
    EXPECT_STREQ("", declaration_word('0'));
    EXPECT_STREQ("", declaration_word('\0'));
}

// Rows and lines as the report writes them: the name column and every
// other column cut or padded to its width, a line too long for the room
// kept whole.
TEST(ReportLines, ColumnsCutOrPaddedAndLongLinesWhole)
{
    ScratchDirectory scratch;
    std::FILE* report = std::fopen("T.RPT", "w");
    ASSERT_NE(nullptr, report);
    const std::string long_name(40, 'N');
    const std::string long_piece(300, 'P');
    EXPECT_EQ(1, write_row(report, "C ", "X", {{"DECLARED", 8}, {"CHARACTER*1000", 13}}));
    EXPECT_EQ(1, write_row(report, "", long_name.c_str(), {{"", 5}}));
    EXPECT_EQ(1, write_pieces(report, {"C ", "MODULE:  PROGRAM ", long_piece.c_str()}));
    EXPECT_EQ(1, write_heading(report, "C ", "CALLED BY:  "));
    EXPECT_EQ(1, end_heading(report, true));
    std::fclose(report);
    EXPECT_EQ("C X" + std::string(30, ' ') + " DECLARED CHARACTER*100\n" +
                  std::string(31, 'N') + "      \n" + "C MODULE:  PROGRAM " + long_piece +
                  "\nC CALLED BY:  NONE\n",
              read_file("T.RPT"));
}

}  // namespace
