// Fixed-form source tokenizer. Nothing here knows about statements beyond
// continuation lines; keywords and names are the scanner's business.

#include "scan/tokenizer.h"

#include <cstring>

#include "scan/symbol_table.h"

TokenizerState tokenizer;
ScanMode scan_mode;

namespace {

// The dotted operators and logical constants, read whole by the standard
// reading.
const char* const dotted_words[] = {"EQ",  "NE",  "LT",   "LE",   "GT",   "GE",   "AND",
                                    "OR",  "NOT", "EQV",  "NEQV", "TRUE", "FALSE"};
constexpr std::size_t DOTTED_WORD_LIMIT = 5;

struct SavedPosition {
    TokenizerState state;
    long position;
};

SavedPosition save_position(const Source& source)
{
    return SavedPosition{tokenizer, source_tell(source)};
}

void restore_position(Source& source, const SavedPosition& saved)
{
    tokenizer = saved.state;
    source_seek(source, saved.position);
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

bool is_letter(int c)
{
    return c >= 'A' && c <= 'Z';
}

int upper_case(int c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// Whether a started number takes `c`. A blank or sign belongs to it only
// right after an exponent letter: "1.0E 5" and "1.0E-5" are one number.
bool number_takes(int c, char last_stored)
{
    if (is_digit(c) || c == '.' || c == 'E' || c == 'D')
        return true;
    return (c == ' ' || c == '+' || c == '-') &&
           (last_stored == 'E' || last_stored == 'D');
}

bool word_takes(int c)
{
    return is_letter(c) || is_digit(c) || c == '_';
}

bool is_comment_initial(char c)
{
    return c == 'C' || c == 'D' || c == 'X';
}

// Whether the "." at `offset` opens a dotted operator such as .EQ. or
// .TRUE.; gives the offset of its closing "." in `closing`.
bool dotted_operator_at(Source& source, long offset, long& closing)
{
    const long kept = source_tell(source);
    source_seek(source, offset + 1);
    char letters[DOTTED_WORD_LIMIT + 1] = {};
    std::size_t length = 0;
    int c = upper_case(source_get(source));
    while (is_letter(c) && length < DOTTED_WORD_LIMIT) {
        letters[length++] = static_cast<char>(c);
        c = upper_case(source_get(source));
    }
    bool found = false;
    if (c == '.' && length > 0) {
        for (const char* word : dotted_words)
            found = found || std::strcmp(word, letters) == 0;
    }
    closing = offset + 1 + static_cast<long>(length);
    source_seek(source, kept);
    return found;
}

// Standard reading: a "." that opens or closes a dotted operator is a
// character of its own, not the start of a number.
bool operator_period(Source& source)
{
    const long offset = source_tell(source) - 1;
    if (offset == tokenizer.closing_period)
        return true;
    long closing = -1;
    if (!dotted_operator_at(source, offset, closing))
        return false;
    tokenizer.closing_period = closing;
    return true;
}

// Standard reading: an inline "!" comment runs to the line end, which is
// left to be read.
void skip_inline_comment(Source& source)
{
    for (;;) {
        const int byte = source_get(source);
        if (byte == SOURCE_END)
            return;
        if (byte == '\n') {
            source_seek(source, source_tell(source) - 1);
            return;
        }
    }
}

// Standard reading: the quote state that lines and apostrophes leave.
void note_standard_character(int c)
{
    if (c == '\'') {
        tokenizer.inside_quotes = !tokenizer.inside_quotes;
    } else if (c == '\n') {
        tokenizer.quote_open_at_line_end = tokenizer.inside_quotes;
        tokenizer.inside_quotes = false;
    }
}

}  // namespace

void reset_tokenizer()
{
    tokenizer = TokenizerState{};
}

int read_token(Source& source, NameBuffer& buffer, char& character)
{
    tokenizer.column += tokenizer.column_advance;
    std::size_t length = 0;
    bool word = false;
    bool number = false;
    bool exponent = false;
    for (;;) {
        const int byte = source_get(source);
        if (byte == SOURCE_END) {
            if (word || number)
                break;
            tokenizer.column = 0;
            tokenizer.column_advance = 0;
            return TOKEN_END;
        }
        const int c = upper_case(byte);
        character = static_cast<char>(c);
        if (!word && !number) {
            tokenizer.column += 1;
            if (scan_mode.standard_form) {
                if (c == '!' && !tokenizer.inside_quotes && tokenizer.column != 6) {
                    skip_inline_comment(source);
                    continue;
                }
                note_standard_character(c);
                if (c == '.' && operator_period(source)) {
                    tokenizer.column_advance = 0;
                    return TOKEN_CHAR;
                }
            }
            if (is_digit(c) || c == '.')
                number = true;
            else if (is_letter(c))
                word = true;
            else {
                if (c == '\n')
                    tokenizer.column_advance = -tokenizer.column;
                else
                    tokenizer.column_advance = c == '\t' ? TAB_ADVANCE : 0;
                return TOKEN_CHAR;
            }
        } else {
            const char last = buffer[length - 1];
            bool taken = number ? number_takes(c, last) : word_takes(c);
            // 1.EQ.X: the number ends where the operator begins.
            long closing = -1;
            if (taken && c == '.' && scan_mode.standard_form &&
                dotted_operator_at(source, source_tell(source) - 1, closing))
                taken = false;
            if (!taken) {
                source_seek(source, source_tell(source) - 1);
                break;
            }
            if (number && (c == 'E' || c == 'D'))
                exponent = true;
        }
        if (length < TEXT_LIMIT)
            buffer[length++] = static_cast<char>(c);
    }
    buffer[length] = '\0';
    tokenizer.column_advance = static_cast<long>(length) - 1;
    if (word)
        return TOKEN_WORD;
    return exponent ? TOKEN_EXP_NUMBER : TOKEN_NUMBER;
}

int read_statement_token(Source& source, NameBuffer& buffer, char& character)
{
    for (;;) {
        const int kind = read_token(source, buffer, character);
        if (kind == TOKEN_END) {
            tokenizer.token_count = 0;
            return STATEMENT_END;
        }
        if (kind == TOKEN_CHAR && character == '\n') {
            if (check_continuation(source, 1) != 0)
                continue;
            tokenizer.token_count = 0;
            return STATEMENT_END;
        }
        if (kind != TOKEN_CHAR)
            tokenizer.token_count += 1;
        if (tokenizer.column < SEQUENCE_FIELD_COLUMN)
            return kind;
    }
}

namespace {

// What the first bytes of a line tell check_continuation without reading
// its items: a line to pass over whole, an initial line, or a line whose
// items must be read one by one (a continuation line, a carriage return
// first, a line cut short by the end of the input).
enum LineShape {
    LINE_PASSED_OVER = 0,  // comment line or empty line
    LINE_INITIAL = 1,
    LINE_ITEMS = 2,
};

bool comment_first_byte(int byte)
{
    const int c = upper_case(byte);
    if (is_comment_initial(static_cast<char>(c)))
        return true;  // a word in column 1 with such an initial
    return scan_mode.standard_form && (c == '*' || c == '!');
}

// The line starts at the reading position, right after a line feed.
int line_shape(Source& source)
{
    const int first = source_peek(source, 0);
    if (first == SOURCE_END || first == '\r')
        return LINE_ITEMS;
    if (first == '\n' || comment_first_byte(first))
        return LINE_PASSED_OVER;
    if (scan_mode.standard_form && rest_of_line_blank(source) != 0)
        return LINE_PASSED_OVER;
    // Each blank of the label field is an item of its own; anything else
    // there is an item that makes the line an initial line.
    for (long column = 0; column < 5; ++column) {
        const int byte = source_peek(source, column);
        if (byte == SOURCE_END)
            return LINE_ITEMS;
        if (byte != ' ')
            return LINE_INITIAL;
    }
    const int mark = source_peek(source, 5);
    if (mark == ' ' || mark == '0')
        return LINE_INITIAL;
    return LINE_ITEMS;
}

// The line-by-line reading of check_continuation, from the reading
// position on; `saved` is the state on entry.
int continuation_by_items(Source& source, int restore, const SavedPosition& saved)
{
    const bool quote_carried = tokenizer.quote_open_at_line_end;
    NameBuffer buffer;
    char c = 0;
    int kind;
    // Pass over empty lines and comment lines to the first line that is
    // neither.
    for (;;) {
        if (scan_mode.standard_form && rest_of_line_blank(source) != 0) {
            skip_line(source);
            continue;
        }
        kind = read_token(source, buffer, c);
        if (kind == TOKEN_END)
            return 0;
        if (kind == TOKEN_CHAR && (c == '\r' || c == '\n'))
            continue;
        if ((kind == TOKEN_WORD && is_comment_initial(buffer[0])) ||
            (kind == TOKEN_CHAR && c == '*' && scan_mode.standard_form)) {
            skip_line(source);
            continue;
        }
        break;
    }
    bool continues = true;
    // The label field: five blanks, nothing else (a tab included).
    for (int item = 1; item <= 5 && continues; ++item) {
        if (item > 1) {
            kind = read_token(source, buffer, c);
            if (kind == TOKEN_END)
                return 0;
        }
        continues = kind == TOKEN_CHAR && c == ' ';
    }
    if (continues) {
        // The mark in column 6; a word or number there is consumed whole.
        kind = read_token(source, buffer, c);
        if (kind == TOKEN_END)
            return 0;
        if (kind == TOKEN_CHAR)
            continues = c != ' ';
        else
            continues = !(kind != TOKEN_WORD && buffer[0] == '0');
    }
    if (continues) {
        // A string that the line end left open goes on in this line.
        tokenizer.inside_quotes = quote_carried;
        return 1;
    }
    if (restore != 0)
        restore_position(source, saved);
    return 0;
}

}  // namespace

// Comment lines are passed over whole and the usual initial line is told
// from its first six bytes; only the other lines are read item by item.
int check_continuation(Source& source, int restore)
{
    const SavedPosition saved = save_position(source);
    for (;;) {
        const int shape = line_shape(source);
        if (shape == LINE_PASSED_OVER) {
            skip_line(source);
            continue;
        }
        if (shape == LINE_INITIAL) {
            if (restore != 0)
                restore_position(source, saved);
            return 0;
        }
        return continuation_by_items(source, restore, saved);
    }
}

int skip_to_char(Source& source, char target)
{
    NameBuffer buffer;
    char c = 0;
    bool inside_apostrophes = false;
    for (;;) {
        const int kind = read_token(source, buffer, c);
        if (kind == TOKEN_END)
            return 1;
        if (kind != TOKEN_CHAR)
            continue;
        if (!inside_apostrophes && c == target)
            return 1;
        if (c == '\'')
            inside_apostrophes = !inside_apostrophes;
    }
}

// No item reaches over a line feed, so the line ends at the first one.
// Past it, the next item starts in column 1 and no string is open.
int skip_line(Source& source)
{
    const long feed = source_line_feed(source);
    tokenizer.column = 0;
    tokenizer.column_advance = 0;
    if (feed >= source.size) {
        source_seek(source, source.size);
        return 1;
    }
    source_seek(source, feed + 1);
    tokenizer.quote_open_at_line_end = tokenizer.inside_quotes;
    tokenizer.inside_quotes = false;
    return 1;
}

int peek_char(Source& source, char target)
{
    const SavedPosition saved = save_position(source);
    NameBuffer buffer;
    char c = 0;
    int answer = 0;
    for (;;) {
        const int kind = read_token(source, buffer, c);
        if (kind == TOKEN_END)
            break;
        if (kind != TOKEN_CHAR) {
            answer = buffer[0] == target ? 1 : 0;
            break;
        }
        if (c == target) {
            answer = 1;
            break;
        }
        if (c == ' ' || c == '\t' || c == '\r')
            continue;
        if (c == '\n' && check_continuation(source, 0) != 0)
            continue;
        break;
    }
    restore_position(source, saved);
    return answer;
}

int peek_length(Source& source)
{
    if (peek_char(source, '*') == 0)
        return 1;
    const SavedPosition saved = save_position(source);
    NameBuffer buffer;
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(source, buffer, c);
        if (kind == TOKEN_NUMBER) {
            attribute_values.size = leading_number(buffer.data());
            break;
        }
        if (kind == TOKEN_WORD || kind == STATEMENT_END) {
            attribute_values.size = 0;
            break;
        }
    }
    restore_position(source, saved);
    return 1;
}

int16_t leading_number(const char* text)
{
    uint16_t value = 0;
    for (; is_digit(*text); ++text)
        value = static_cast<uint16_t>(value * 10 + (*text - '0'));
    return static_cast<int16_t>(value);
}

void skip_blanks(Source& source)
{
    // After a blank the column advance is 0: each further blank is one
    // column more, and nothing else of the state changes.
    long blanks = 0;
    for (;;) {
        const int byte = source_get(source);
        if (byte != ' ') {
            if (byte != SOURCE_END)
                source_seek(source, source_tell(source) - 1);
            break;
        }
        ++blanks;
    }
    tokenizer.column += tokenizer.column_advance + blanks;
    tokenizer.column_advance = 0;
}

int rest_of_line_blank(Source& source)
{
    const long kept = source_tell(source);
    int byte = source_get(source);
    if (byte == SOURCE_END)
        return 0;  // no line at all
    while (byte == ' ' || byte == '\t' || byte == '\r')
        byte = source_get(source);
    source_seek(source, kept);
    return byte == '\n' || byte == SOURCE_END ? 1 : 0;
}

int read_to_word(Source& source, NameBuffer& word)
{
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(source, word, c);
        if (kind == STATEMENT_END)
            return 0;
        if (kind == TOKEN_WORD)
            return 1;
    }
}

void skip_statement(Source& source)
{
    NameBuffer item;
    char c = 0;
    while (read_statement_token(source, item, c) != STATEMENT_END) {
    }
}
