// Fixed-form source tokenizer. Nothing here knows about statements beyond
// continuation lines; keywords and names are the scanner's business.

#include "scan/tokenizer.h"

#include <cstring>

#include "scan/symbol_table.h"

TokenizerState tokenizer;
ScanMode scan_mode;

namespace {

constexpr unsigned char class_of(int c)
{
    if (c >= 'a' && c <= 'z')
        c = c - 'a' + 'A';
    unsigned char bits = 0;
    if (c >= 'A' && c <= 'Z')
        bits |= CLASS_WORD_START | CLASS_WORD_PART;
    if (c >= '0' && c <= '9')
        bits |= CLASS_WORD_PART | CLASS_NUMBER_START | CLASS_NUMBER_PART;
    if (c == '_')
        bits |= CLASS_WORD_PART;
    if (c == '.')
        bits |= CLASS_NUMBER_START | CLASS_NUMBER_PART;
    if (c == 'E' || c == 'D')
        bits |= CLASS_NUMBER_PART | CLASS_EXPONENT;
    return bits;
}

constexpr std::array<unsigned char, 256> make_classes()
{
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c)
        classes[static_cast<std::size_t>(c)] = class_of(c);
    return classes;
}

constexpr std::array<unsigned char, 256> make_upper_case()
{
    std::array<unsigned char, 256> upper{};
    for (int c = 0; c < 256; ++c)
        upper[static_cast<std::size_t>(c)] =
            static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper;
}

}  // namespace

constexpr std::array<unsigned char, 256> char_classes = make_classes();
constexpr std::array<unsigned char, 256> upper_cased = make_upper_case();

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

namespace {

// The rest of a word whose first letter is stored: letters, digits and
// "_", upper-cased, 255 of them kept. Kept out of line, as finish_number
// is, so that the single characters cost read_token no register saves.
__attribute__((noinline)) int finish_word(Source& source, NameBuffer& buffer, char& character)
{
    std::size_t length = 1;
    const unsigned char* bytes = source.bytes;
    long at = source.position;
    while (at < source.size) {
        const unsigned char c = upper_cased[bytes[at]];
        character = static_cast<char>(c);
        if ((char_classes[c] & CLASS_WORD_PART) == 0)
            break;
        if (length < TEXT_LIMIT)
            buffer[length++] = static_cast<char>(c);
        ++at;
    }
    source.position = at;
    buffer[length] = '\0';
    tokenizer.column_advance = static_cast<long>(length) - 1;
    return TOKEN_WORD;
}

// The rest of a number whose first character is stored. A blank or sign
// belongs to it only right after an exponent letter: "1.0E 5" and
// "1.0E-5" are one number. In the standard reading a "." that opens a
// dotted operator ends it: 1.EQ.X.
__attribute__((noinline)) int finish_number(Source& source, NameBuffer& buffer, char& character)
{
    std::size_t length = 1;
    bool exponent = false;
    while (source.position < source.size) {
        const unsigned char c = upper_cased[source.bytes[source.position]];
        character = static_cast<char>(c);
        const unsigned char last = static_cast<unsigned char>(buffer[length - 1]);
        bool taken = (char_classes[c] & CLASS_NUMBER_PART) != 0;
        if (!taken && (c == ' ' || c == '+' || c == '-'))
            taken = (char_classes[last] & CLASS_EXPONENT) != 0;
        long closing = -1;
        if (taken && c == '.' && scan_mode.standard_form &&
            dotted_operator_at(source, source.position, closing))
            taken = false;
        if (!taken)
            break;
        if ((char_classes[c] & CLASS_EXPONENT) != 0)
            exponent = true;
        if (length < TEXT_LIMIT)
            buffer[length++] = static_cast<char>(c);
        ++source.position;
    }
    buffer[length] = '\0';
    tokenizer.column_advance = static_cast<long>(length) - 1;
    return exponent ? TOKEN_EXP_NUMBER : TOKEN_NUMBER;
}

}  // namespace

int read_token(Source& source, NameBuffer& buffer, char& character)
{
    tokenizer.column += tokenizer.column_advance;
    for (;;) {
        if (source.position >= source.size) {
            tokenizer.column = 0;
            tokenizer.column_advance = 0;
            return TOKEN_END;
        }
        const unsigned char c = upper_cased[source.bytes[source.position++]];
        character = static_cast<char>(c);
        tokenizer.column += 1;
        const unsigned char bits = char_classes[c];
        // A letter means the same in either reading.
        if ((bits & CLASS_WORD_START) != 0) {
            buffer[0] = static_cast<char>(c);
            return finish_word(source, buffer, character);
        }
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
        if ((bits & CLASS_NUMBER_START) != 0) {
            buffer[0] = static_cast<char>(c);
            return finish_number(source, buffer, character);
        }
        if (c == '\n')
            tokenizer.column_advance = -tokenizer.column;
        else
            tokenizer.column_advance = c == '\t' ? TAB_ADVANCE : 0;
        return TOKEN_CHAR;
    }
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


// A byte of columns 1 to 6 that is neither a blank nor the end of the line
// settles the answer by itself. Otherwise the standard reading must know
// whether the whole line is blank (a comment line then).
int line_shape_past(Source& source, long column, int byte, bool in_label)
{
    // The columns before `column` hold blanks.
    if (scan_mode.standard_form) {
        const long kept = source.position;
        source.position += column;
        const bool blank = byte == SOURCE_END || rest_of_line_blank(source) != 0;
        source.position = kept;
        if (blank)
            return LINE_PASSED_OVER;
    }
    if (in_label && byte == '\t')
        return LINE_INITIAL;  // a tab in the label field
    return !in_label && byte == ' ' ? LINE_INITIAL : LINE_ITEMS;
}

// The line starts at the reading position, right after a line feed.
int line_shape(Source& source)
{
    const int first = source_peek(source, 0);
    if (first == SOURCE_END)
        return LINE_ITEMS;
    if (first == '\n' || comment_first_byte(first))
        return LINE_PASSED_OVER;
    // Each blank of the label field is an item of its own; anything else
    // there is an item that makes the line an initial line.
    for (long column = 0; column < 5; ++column) {
        const int byte = source_peek(source, column);
        if (byte == ' ')
            continue;
        if (byte == SOURCE_END || byte == '\r' || byte == '\n' || byte == '\t')
            return line_shape_past(source, column, byte, true);
        return LINE_INITIAL;
    }
    const int mark = source_peek(source, 5);
    if (mark == '0')
        return LINE_INITIAL;
    if (mark == ' ' || mark == SOURCE_END || mark == '\r' || mark == '\n' || mark == '\t')
        return line_shape_past(source, 5, mark, false);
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

// Comment and empty lines after the statement's last line are passed over
// here as the scanner itself would pass them over, so each is read once.
int continue_statement(Source& source)
{
    const SavedPosition saved = save_position(source);
    for (;;) {
        const int shape = line_shape(source);
        if (shape == LINE_PASSED_OVER) {
            skip_line(source);
            continue;
        }
        if (shape == LINE_INITIAL)
            return 0;
        return continuation_by_items(source, 1, saved);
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

namespace {

// The next significant item, read as the tokenizer reads it.
int peek_char_by_items(Source& source, char target)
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

}  // namespace

// Blanks, tabs and carriage returns are passed over in place; a line
// feed or, in the standard reading, an inline comment needs the reading
// item by item.
int peek_char(Source& source, char target)
{
    long at = source.position;
    while (at < source.size) {
        const unsigned char byte = source.bytes[at];
        if (byte == ' ' || byte == '\t' || byte == '\r') {
            ++at;
            continue;
        }
        if (byte == '\n' || (byte == '!' && scan_mode.standard_form))
            return peek_char_by_items(source, target);
        return upper_cased[byte] == static_cast<unsigned char>(target) ? 1 : 0;
    }
    return 0;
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

namespace {

// The bytes that the statement scanner passes over without looking at
// them: everything but what begins a word or number, a line feed, a tab,
// an apostrophe, "!" and "*" (which can begin comments or inline ones).
constexpr std::array<bool, 256> make_inert()
{
    std::array<bool, 256> inert{};
    for (int c = 0; c < 256; ++c) {
        const int upper = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
        inert[static_cast<std::size_t>(c)] =
            (class_of(upper) & (CLASS_WORD_START | CLASS_NUMBER_START)) == 0 && c != '\n' &&
            c != '\t' && c != '\'' && c != '!' && c != '*';
    }
    return inert;
}

constexpr std::array<bool, 256> inert_bytes = make_inert();

}  // namespace

void skip_inert_characters(Source& source, char& character)
{
    long at = source.position;
    while (at < source.size && inert_bytes[source.bytes[at]])
        ++at;
    const long count = at - source.position;
    if (count == 0)
        return;
    // Read one by one, each would leave an advance of 0 behind it.
    character = static_cast<char>(source.bytes[at - 1]);
    tokenizer.column += tokenizer.column_advance + count;
    tokenizer.column_advance = 0;
    source.position = at;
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
