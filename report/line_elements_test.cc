// Tests of the report's line elements: type descriptions, words and the
// row format built at run time.

#include "report/line_elements.h"

#include <string>

#include <gtest/gtest.h>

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

TEST(RowFormat, NameColumnThenTail)
{
    EXPECT_EQ("%s%-31.31s %-10.10s\n", row_format(SUBROUTINE_ROW_TAIL));
    EXPECT_EQ("%s%-31.31s %-8.8s %-13.13s %-10.10s %-5.5s\n", row_format(LOCAL_ROW_TAIL));
}

}  // namespace
