#include "scan/line_classifier.h"

#include <string>

#include <gtest/gtest.h>

namespace {

const char* kind_word(int kind)
{
    switch (kind) {
    case LINE_COMMENT: return "comment";
    case LINE_INITIAL: return "initial";
    case LINE_CONTINUATION: return "continuation";
    default: return "items";
    }
}

std::string classified(const std::string& line, bool standard)
{
    return kind_word(classify_line(reading_rules(standard),
                                   reinterpret_cast<const unsigned char*>(line.data()),
                                   static_cast<long>(line.size())));
}

}  // namespace

TEST(ClassifyLine, BothReadings)
{
    const struct {
        const char* line;
        const char* by_default;
        const char* standard;
    } cases[] = {
        {"C comment\n", "comment", "comment"},
        {"c comment\n", "comment", "comment"},
        {"D debug line\n", "comment", "comment"},
        {"x\n", "comment", "comment"},
        {"* star\n", "initial", "comment"},
        {"! bang\n", "initial", "comment"},
        {"\n", "comment", "comment"},                 // empty line
        {"\r\n", "items", "comment"},                 // CR LF: empty, read by items
        {"        \n", "initial", "comment"},         // blanks only
        {"   \t  \r\n", "initial", "comment"},        // a tab in the label field
        {"      X = 1\n", "initial", "initial"},
        {"      X = 1\r\n", "initial", "initial"},
        {"            X = 1\n", "initial", "initial"},  // indented text
        {"              X\n", "initial", "initial"},    // text just past eight more blanks
        {"                      \t\n", "initial", "comment"},  // long blanks, then a tab
        {"                 ", "initial", "comment"},     // long blanks to the file's end
        {"          \t X\n", "initial", "initial"},   // blanks, then a tab, then text
        {"          \r\n", "initial", "comment"},     // blanks and CR LF only
        {"         ", "initial", "comment"},          // blanks to the file's end
        {"   10 X = 1\n", "initial", "initial"},      // label
        {"10    X = 1\n", "initial", "initial"},
        {"  IF (X) Y = 1\n", "initial", "initial"},   // text in the label field
        {"\tX = 1\n", "initial", "initial"},          // tab form
        {"\t1 + Y\n", "initial", "continuation"},    // tab form: a tab and a digit
        {"  \t2+Y\n", "initial", "continuation"},
        {"\t0 + Y\n", "initial", "initial"},
        {"     0X = 1\n", "initial", "initial"},      // zero mark
        {"     $ + Y\n", "continuation", "continuation"},
        {"     +\n", "continuation", "continuation"},
        {"     *A\n", "continuation", "continuation"},
        {"     \r\n", "continuation", "comment"},     // CR as the mark
        // A number or word as the mark: read whole by default, column 6
        // alone in the standard reading.
        {"     1 + Y\n", "items", "continuation"},
        {"     A + Y\n", "items", "continuation"},
        {"     . Y\n", "items", "continuation"},
        {"     1DATA1\n", "items", "continuation"},
        {"     '\n", "items", "items"},
        {"     !\n", "items", "items"},
        {"     \tY\n", "items", "items"},             // a tab as the mark
        {"     \n", "items", "comment"},              // the line feed as the mark
        {"    X\n", "initial", "initial"},            // short line
        {"   ", "items", "comment"},                  // the file ends in the label field
        {"     ", "items", "comment"},
        {"", "items", "items"},                       // no line at all
        {"      X = 1   . . . . . . . . . . . . . . . . . . . . . . . . . . . . . .SEQ00010\n",
         "initial", "initial"},                       // sequence field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.by_default, classified(c.line, false));
        EXPECT_EQ(c.standard, classified(c.line, true));
    }
}
