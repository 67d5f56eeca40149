// The line classifier's tables and its walk over columns 1 to 6.

#include "scan/line_classifier.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr bool is_letter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// C, D and X begin a word in column 1 that makes a comment line in either
// reading; the standard reading adds "*" and "!". A line feed there is an
// empty line, passed over as a comment line is.
constexpr unsigned char lead_class(int c, bool standard)
{
    const int upper = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    if (upper == 'C' || upper == 'D' || upper == 'X' || c == '\n')
        return LEAD_COMMENT;
    // "#": a preprocessor line of a .F file, no Fortran.
    if (standard && (c == '*' || c == '!' || c == '#'))
        return LEAD_COMMENT;
    return c == '\r' ? LEAD_ITEMS : LEAD_OTHER;
}

constexpr unsigned char label_class(int c)
{
    if (c == ' ')
        return LABEL_BLANK;
    return c == '\t' || c == '\r' || c == '\n' ? LABEL_END : LABEL_TEXT;
}

// A mark that is a character alone and changes no reading state: no
// apostrophe, no inline comment, no tab (which moves the column by eight).
// The default reading takes a word or number that begins in column 6 whole
// as the mark; in the standard reading the mark is column 6 alone, so that
// "     1DATA1" goes on with DATA1.
constexpr unsigned char mark_class(int c, bool standard)
{
    if (c == '0')
        return MARK_NONE;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        return MARK_BLANK;
    if (c == '\'' || c == '!')
        return MARK_ITEMS;
    if (!standard && (is_letter(c) || is_digit(c) || c == '.'))
        return MARK_ITEMS;
    return MARK_PLAIN;
}

constexpr ReadingRules make_rules(bool standard)
{
    ReadingRules rules{};
    for (int c = 0; c < 256; ++c) {
        rules.lead[c] = lead_class(c, standard);
        rules.label[c] = label_class(c);
        rules.mark[c] = mark_class(c, standard);
    }
    rules.blank_line_is_comment = standard;
    rules.tab_form = standard;
    return rules;
}

// Whether the line holds nothing but blanks, tabs and carriage returns
// from `from` to its line feed or the end of the file.
bool blank_from(const unsigned char* line, long length, long from)
{
    for (long at = from; at < length; ++at) {
        const unsigned char c = line[at];
        if (c == '\n')
            return true;
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    }
    return true;
}

// A tab, carriage return or line feed, or the end of the file, in column
// `column` + 1, after blanks. The standard reading first asks whether the
// line is blank.
int after_blanks(const ReadingRules& rules, const unsigned char* line, long length,
                 long column)
{
    if (rules.blank_line_is_comment && blank_from(line, length, column))
        return LINE_COMMENT;
    if (column >= length)
        return LINE_ITEMS;  // the file ends in the label field or at the mark
    const unsigned char c = line[column];
    if (column < 5)
        return c == '\t' ? LINE_INITIAL : LINE_ITEMS;
    if (c == ' ')
        return LINE_INITIAL;
    // A carriage return as the mark continues the statement; a tab or a
    // line feed as the mark changes the column count: read the items.
    return c == '\r' ? LINE_CONTINUATION : LINE_ITEMS;
}

// Tab form: a tab in the label field (after blanks, or a label's digits
// there make an initial line anyway) followed by a digit 1-9 continues
// the statement after that digit; the tab counts eight columns.
int tab_form_line(const unsigned char* line, long length, long tab, LineText* text)
{
    if (tab + 1 >= length || line[tab + 1] < '1' || line[tab + 1] > '9')
        return LINE_INITIAL;
    if (text != nullptr) {
        text->offset = tab + 2;
        text->column = tab + 1 + 8 + 1;
    }
    return LINE_CONTINUATION;
}

uint64_t eight_bytes(const unsigned char* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The place, 0 to 7, of the first byte of `bytes` that differs where
// `differ`, their XOR with eight blanks, has a bit set.
int first_differing_byte(uint64_t differ)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_clzll(differ) / 8;
#else
    return __builtin_ctzll(differ) / 8;
#endif
}

// The offset of the first byte at or after `at` that is no blank, or
// `length`. Code is indented by blanks: they are compared eight at a time.
long past_blanks(const unsigned char* line, long length, long at)
{
    static constexpr unsigned char blank_bytes[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const uint64_t blanks = eight_bytes(blank_bytes);
    for (; at + 8 <= length; at += 8) {
        const uint64_t differ = eight_bytes(line + at) ^ blanks;
        if (differ != 0)
            return at + first_differing_byte(differ);
    }
    while (at < length && line[at] == ' ')
        ++at;
    return at;
}

// Most lines of code: six blanks, then (after more blanks) a byte that is
// no tab, carriage return or line feed. Either reading makes such a line
// an initial line, as the walk below would find column by column. The
// offset of that byte, or 0 for a line of another shape.
long indented_text(const unsigned char* line, long length)
{
    if (length < 7 || std::memcmp(line, "      ", 6) != 0)
        return 0;
    const long at = past_blanks(line, length, 6);
    return at < length && line[at] != '\t' && line[at] != '\r' && line[at] != '\n' ? at : 0;
}

}  // namespace

constexpr ReadingRules default_reading_rules = make_rules(false);
constexpr ReadingRules standard_reading_rules = make_rules(true);

int classify_line(const ReadingRules& rules, const unsigned char* line, long length,
                  LineText* text)
{
    if (text != nullptr)
        *text = LineText{};
    if (length <= 0)
        return LINE_ITEMS;
    const long indent = indented_text(line, length);
    if (indent > 0) {
        if (text != nullptr)
            text->indent = indent;
        return LINE_INITIAL;
    }
    switch (rules.lead[line[0]]) {
    case LEAD_COMMENT: return LINE_COMMENT;
    case LEAD_ITEMS:
        return rules.blank_line_is_comment && blank_from(line, length, 0) ? LINE_COMMENT
                                                                         : LINE_ITEMS;
    default: break;
    }
    // Each blank of the label field is an item of its own; anything else
    // there is an item that makes the line an initial line.
    for (long column = 0; column < 5; ++column) {
        if (column >= length)
            return after_blanks(rules, line, length, column);
        switch (rules.label[line[column]]) {
        case LABEL_BLANK: continue;
        case LABEL_TEXT: return LINE_INITIAL;
        default:
            if (rules.tab_form && line[column] == '\t' &&
                !blank_from(line, length, column))
                return tab_form_line(line, length, column, text);
            return after_blanks(rules, line, length, column);
        }
    }
    if (length <= 5)
        return after_blanks(rules, line, length, 5);
    switch (rules.mark[line[5]]) {
    case MARK_PLAIN: return LINE_CONTINUATION;
    case MARK_NONE: return LINE_INITIAL;
    case MARK_BLANK: return after_blanks(rules, line, length, 5);
    default: return LINE_ITEMS;
    }
}
