// Walking a call's argument list through fixed-form source: columns 7 to
// 72 of the statement's lines, continuation lines by column 6 (or a tab
// and a digit), comment lines between them passed over, strings and
// Hollerith constants read whole so that their commas split nothing.

#include "check/actual_columns.h"

#include <cctype>
#include <string_view>

namespace {

// Lines a statement may run on for, as far as the walk goes.
constexpr long LINES_LOOKED_AT = 256;
constexpr std::size_t STATEMENT_END = 72;  // the last column of a statement

bool is_comment_line(std::string_view line)
{
    if (line.empty())
        return true;
    const char first = line[0];
    if (first == 'C' || first == 'c' || first == '*' || first == '!' || first == 'D' ||
        first == 'd')
        return true;
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    }
    return true;
}

// Where the statement text of a continuation line begins, or npos when
// the line continues nothing.
std::size_t continuation_start(std::string_view line)
{
    if (!line.empty() && line[0] == '\t')
        return line.size() > 1 && line[1] >= '1' && line[1] <= '9' ? 2 : std::string_view::npos;
    if (line.size() < 6 || line[5] == ' ' || line[5] == '0')
        return std::string_view::npos;
    for (std::size_t i = 0; i < 5; ++i) {
        if (line[i] != ' ')
            return std::string_view::npos;
    }
    return 6;
}

// A cursor over the characters of one statement.
struct Cursor {
    const ProgramSources* sources;
    const std::string* file;
    long line;
    std::string_view text;
    std::size_t at;
    long lines_walked = 0;
};

std::size_t statement_end(std::string_view text)
{
    return text.size() < STATEMENT_END ? text.size() : STATEMENT_END;
}

// Moves to the next character of the statement; false at its end.
bool advance(Cursor& cursor)
{
    ++cursor.at;
    while (cursor.at >= statement_end(cursor.text)) {
        std::string_view next;
        long number = cursor.line;
        for (;;) {
            if (++cursor.lines_walked > LINES_LOOKED_AT)
                return false;
            ++number;
            if (!source_line(*cursor.sources, *cursor.file, number, next))
                return false;
            if (!is_comment_line(next))
                break;
        }
        const std::size_t start = continuation_start(next);
        if (start == std::string_view::npos)
            return false;
        cursor.line = number;
        cursor.text = next;
        cursor.at = start;
    }
    return true;
}

char current(const Cursor& cursor)
{
    return cursor.text[cursor.at];
}

bool skip_blanks(Cursor& cursor)
{
    while (current(cursor) == ' ' || current(cursor) == '\t') {
        if (!advance(cursor))
            return false;
    }
    return true;
}

// Passes over a string begun at the cursor, its doubled quotes included.
bool skip_string(Cursor& cursor)
{
    const char quote = current(cursor);
    for (;;) {
        if (!advance(cursor))
            return false;
        if (current(cursor) == quote) {
            // A doubled quote is one quote of the text.
            Cursor ahead = cursor;
            if (!advance(ahead) || current(ahead) != quote)
                return true;
            cursor = ahead;
        }
    }
}

// At an argument's start: a Hollerith constant (nH...) is passed over.
bool skip_hollerith(Cursor& cursor)
{
    Cursor ahead = cursor;
    long count = 0;
    while (std::isdigit(static_cast<unsigned char>(current(ahead))) != 0) {
        count = count * 10 + (current(ahead) - '0');
        if (count > 4096 || !advance(ahead))
            return true;
    }
    if (count == 0 || (current(ahead) != 'H' && current(ahead) != 'h'))
        return true;
    for (long i = 0; i < count; ++i) {
        if (!advance(ahead))
            return false;
    }
    cursor = ahead;
    return true;
}

}  // namespace

bool find_actual_column(const ProgramSources& sources, const IndexCall& call, long position,
                        long& line, long& column)
{
    std::string_view text;
    if (position < 1 || call.column < 1 || !source_line(sources, call.source, call.line, text) ||
        static_cast<std::size_t>(call.column) > statement_end(text))
        return false;
    Cursor cursor{&sources, &call.source, call.line, text, static_cast<std::size_t>(call.column - 1)};
    // The callee's name, then the opening parenthesis.
    while (std::isalnum(static_cast<unsigned char>(current(cursor))) != 0 ||
           current(cursor) == '_' || current(cursor) == '$' || current(cursor) == ' ') {
        if (!advance(cursor))
            return false;
    }
    if (current(cursor) != '(' || !advance(cursor))
        return false;
    long argument = 1;
    int depth = 1;
    bool at_start = true;
    for (;;) {
        if (at_start) {
            if (!skip_blanks(cursor))
                return false;
            if (argument == position) {
                line = cursor.line;
                column = static_cast<long>(cursor.at + 1);
                return true;
            }
            if (!skip_hollerith(cursor))
                return false;
            at_start = false;
        }
        const char c = current(cursor);
        if (c == '\'' || c == '"') {
            if (!skip_string(cursor))
                return false;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                return false;
        } else if (c == ',' && depth == 1) {
            ++argument;
            at_start = true;
        }
        if (!advance(cursor))
            return false;
    }
}
