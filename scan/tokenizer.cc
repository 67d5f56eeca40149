// Fixed-form source tokenizer. Nothing here knows about statements beyond
// continuation lines; keywords and names are the scanner's business.

#include "scan/tokenizer.h"

#include <cstring>

#include "scan/line_classifier.h"
#include "scan/scan_state.h"
#include "scan/statements.h"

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

constexpr std::array<unsigned char, 256> make_word_letters()
{
    std::array<unsigned char, 256> letters{};
    for (int c = 0; c < 256; ++c) {
        const int upper = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
        letters[static_cast<std::size_t>(c)] =
            static_cast<unsigned char>((class_of(upper) & CLASS_WORD_PART) != 0 ? upper : 0);
    }
    return letters;
}

}  // namespace

constexpr std::array<unsigned char, 256> char_classes = make_classes();
constexpr std::array<unsigned char, 256> upper_cased = make_upper_case();
constexpr std::array<unsigned char, 256> word_letters = make_word_letters();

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

SavedPosition save_position(const ScanState& scan)
{
    return SavedPosition{scan.tokenizer, source_tell(*scan.source)};
}

void restore_position(ScanState& scan, const SavedPosition& saved)
{
    scan.tokenizer = saved.state;
    source_seek(*scan.source, saved.position);
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

bool is_letter(int c)
{
    return c >= 'A' && c <= 'Z';
}

bool is_comment_initial(char c)
{
    return c == 'C' || c == 'D' || c == 'X';
}

// Whether `letters`, NUL-ended, is `word`.
bool same_word(const char* word, const char* letters)
{
    while (*word != '\0' && *word == *letters) {
        ++word;
        ++letters;
    }
    return *word == *letters;
}

// The offset of the next byte of a dotted operator from `at` on: blanks
// and a line end into a continuation line are nothing inside it, as
// anywhere in fixed form.
long next_operator_byte(const ScanState& scan, long at)
{
    const Source& source = *scan.source;
    for (;;) {
        while (at < source.size && source.bytes[at] == ' ')
            ++at;
        long feed = at;
        if (feed < source.size && source.bytes[feed] == '\r')
            ++feed;
        if (feed >= source.size || source.bytes[feed] != '\n')
            return at;
        LineText line;
        const long next = feed + 1;
        if (classify_line(standard_reading_rules, source.bytes + next, source.size - next,
                          &line) != LINE_CONTINUATION)
            return at;
        at = next + line.offset;
    }
}

// Whether the "." at `offset` opens a dotted operator such as .EQ. or
// .TRUE.; gives the offset of its closing "." in `closing`. The letters
// are read in place; the line feed past the end of the file ends them.
bool dotted_operator_at(const ScanState& scan, long offset, long& closing)
{
    const unsigned char* const bytes = scan.source->bytes;
    char letters[DOTTED_WORD_LIMIT + 1] = {};
    std::size_t length = 0;
    long at = next_operator_byte(scan, offset + 1);
    int c = upper_cased[bytes[at]];
    while (is_letter(c) && length < DOTTED_WORD_LIMIT) {
        letters[length++] = static_cast<char>(c);
        at = next_operator_byte(scan, at + 1);
        c = upper_cased[bytes[at]];
    }
    closing = at;
    if (c != '.' || length == 0)
        return false;
    for (const char* word : dotted_words) {
        if (word[0] == letters[0] && same_word(word, letters))
            return true;
    }
    return false;
}

// Standard reading: a "." that opens or closes a dotted operator is a
// character of its own, not the start of a number. The operator is read
// whole from its opening ".": its letters, over blanks and line ends,
// and its closing ".", which is the item the caller gets; it names
// nothing.
bool operator_period(ScanState& scan)
{
    const long offset = source_tell(*scan.source) - 1;
    if (offset == scan.tokenizer.closing_period)
        return true;
    long closing = -1;
    if (!dotted_operator_at(scan, offset, closing))
        return false;
    scan.tokenizer.closing_period = closing;
    NameBuffer item;
    char c = 0;
    scan.tokenizer.column_advance = 0;
    for (;;) {
        const int kind = read_token(scan, item, c);
        if (kind == TOKEN_END || scan.tokenizer.item_start == closing)
            return true;
        if (kind == TOKEN_CHAR && c == '\n' && check_continuation(scan, 0) == 0)
            return true;
    }
}

// Standard reading: an inline "!" comment runs to the line end, which is
// left to be read.
void skip_inline_comment(ScanState& scan)
{
    for (;;) {
        const int byte = source_get(*scan.source);
        if (byte == SOURCE_END)
            return;
        if (byte == '\n') {
            source_seek(*scan.source, source_tell(*scan.source) - 1);
            return;
        }
    }
}

// Standard reading: the quote state that lines and apostrophes leave.
void note_standard_character(ScanState& scan, int c)
{
    TokenizerState& state = scan.tokenizer;
    if (c == '\'' && !state.inside_double_quotes) {
        state.inside_quotes = !state.inside_quotes;
    } else if (c == '"' && !state.inside_quotes) {
        state.inside_double_quotes = !state.inside_double_quotes;
    } else if (c == '\n') {
        state.quote_open_at_line_end = state.inside_quotes;
        state.inside_quotes = false;
        state.inside_double_quotes = false;
    }
}

}  // namespace


namespace {

// A word, from its first letter at the position: letters, digits and
// "_", upper-cased, 255 of them kept. Kept out of line, as finish_number
// is, so that the single characters cost read_token no register saves.
__attribute__((noinline)) int read_word(ScanState& scan, NameBuffer& buffer, char& character)
{
    Source& source = *scan.source;
    scan.tokenizer.column += scan.tokenizer.column_advance + 1;
    scan.tokenizer.item_start = source.position;
    // The line feed past the end of the file ends a word as any other
    // byte that is no letter, digit or "_" does. Pointers rather than
    // offsets leave the walk registers enough.
    const unsigned char* next = source.bytes + source.position;
    char* letter = buffer.data();
    char* const kept_end = letter + TEXT_LIMIT;
    unsigned char c = word_letters[*next];
    do {
        *letter++ = static_cast<char>(c);
        ++next;
    } while ((c = word_letters[*next]) != 0 && letter != kept_end);
    while (word_letters[*next] != 0)
        ++next;
    *letter = '\0';
    const long length = letter - buffer.data();
    const long at = next - scan.source->bytes;
    // `character` is the last byte read: the one that ends the word, or
    // at the end of the file its last letter.
    character = static_cast<char>(upper_cased[at < scan.source->size ? *next : next[-1]]);
    scan.source->position = at;
    scan.tokenizer.column_advance = length - 1;
    scan.tokenizer.word_length = static_cast<std::size_t>(length);
    return TOKEN_WORD;
}

// Standard reading: blanks are insignificant inside a number as anywhere
// in fixed form. After blanks the number goes on with a digit (1 000), or
// a real constant with its exponent (0.0 D0, 1.5 E-3). A number of the
// label field never goes on into the statement.
bool number_goes_on(const ScanState& scan, const NameBuffer& buffer, std::size_t length)
{
    if (scan.tokenizer.column <= 5)
        return false;
    const Source& source = *scan.source;
    long at = source.position;
    while (at < source.size && source.bytes[at] == ' ')
        ++at;
    if (at >= source.size)
        return false;
    const unsigned char next = upper_cased[source.bytes[at]];
    if (next >= '0' && next <= '9')
        return true;
    if (next != 'E' && next != 'D')
        return false;
    if (std::memchr(buffer.data(), '.', length) == nullptr ||
        std::memchr(buffer.data(), 'E', length) != nullptr ||
        std::memchr(buffer.data(), 'D', length) != nullptr)
        return false;
    long digit = at + 1;
    if (digit < source.size && (source.bytes[digit] == '+' || source.bytes[digit] == '-'))
        ++digit;
    return digit < source.size && source.bytes[digit] >= '0' && source.bytes[digit] <= '9';
}

// Standard reading: whether the number of `length` digits just read,
// from the item's start, is the count of a Hollerith constant: an H right
// after it and a character before it that allows one.
bool hollerith_count(const ScanState& scan, std::size_t length)
{
    const Source& source = *scan.source;
    const unsigned char next = source.bytes[source.position];
    if ((next != 'H' && next != 'h') || scan.tokenizer.column <= 6 ||
        length > 3)
        return false;
    long before = scan.tokenizer.item_start - 1;
    while (before >= 0 && source.bytes[before] == ' ')
        --before;
    if (before < 0)
        return false;
    const unsigned char before_that = before > 0 ? source.bytes[before - 1] : ' ';
    return hollerith_may_follow(source.bytes[before], before_that);
}

// Reads the text of a Hollerith constant whose count is in `buffer`: the
// H and as many characters, within the line and its first 72 columns.
// The whole is one number to the reading, so that no quote, "/" or
// letter of its text counts.
__attribute__((noinline)) int finish_hollerith(ScanState& scan, NameBuffer& buffer,
                                               char& character, std::size_t length)
{
    Source& source = *scan.source;
    const long count = leading_number(buffer.data());
    long column = scan.tokenizer.column + static_cast<long>(length);  // the H's
    long at = source.position + 1;
    for (long taken = 0; taken < count && at < source.size && source.bytes[at] != '\n' &&
                         column < SEQUENCE_FIELD_COLUMN - 1;
         ++taken) {
        ++at;
        ++column;
    }
    scan.tokenizer.column_advance = column - scan.tokenizer.column;
    source.position = at;
    character = static_cast<char>(upper_cased[source.bytes[at]]);
    return TOKEN_NUMBER;
}

bool all_digits(const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (!is_digit(text[i]))
            return false;
    }
    return true;
}

// The rest of a number whose first character is stored. A blank or sign
// belongs to it only right after an exponent letter: "1.0E 5" and
// "1.0E-5" are one number. In the standard reading a "." that opens a
// dotted operator ends it: 1.EQ.X.
__attribute__((noinline)) int finish_number(ScanState& scan, NameBuffer& buffer, char& character)
{
    std::size_t length = 1;
    bool exponent = false;
    while (scan.source->position < scan.source->size) {
        const unsigned char c = upper_cased[scan.source->bytes[scan.source->position]];
        character = static_cast<char>(c);
        const unsigned char last = static_cast<unsigned char>(buffer[length - 1]);
        bool taken = (char_classes[c] & CLASS_NUMBER_PART) != 0;
        if (!taken && (c == ' ' || c == '+' || c == '-'))
            taken = (char_classes[last] & CLASS_EXPONENT) != 0;
        long closing = -1;
        if (taken && c == '.' && scan.mode.standard_form &&
            dotted_operator_at(scan, scan.source->position, closing))
            taken = false;
        if (!taken && c == ' ' && scan.mode.standard_form)
            taken = number_goes_on(scan, buffer, length);
        if (!taken)
            break;
        if ((char_classes[c] & CLASS_EXPONENT) != 0)
            exponent = true;
        if (length < TEXT_LIMIT)
            buffer[length++] = static_cast<char>(c);
        ++scan.source->position;
    }
    buffer[length] = '\0';
    scan.tokenizer.column_advance = static_cast<long>(length) - 1;
    if (scan.mode.standard_form && !exponent && all_digits(buffer.data(), length) &&
        hollerith_count(scan, length))
        return finish_hollerith(scan, buffer, character, length);
    return exponent ? TOKEN_EXP_NUMBER : TOKEN_NUMBER;
}

// What follows a byte of one character that is no letter: a number, or
// the byte alone with the column advance it leaves.
inline int finish_character(ScanState& scan, NameBuffer& buffer, char& character,
                            unsigned char c)
{
    if ((char_classes[c] & CLASS_NUMBER_START) != 0) {
        buffer[0] = static_cast<char>(c);
        // Most numbers are one digit: a byte that no number goes on with
        // ends it as finish_number would find (a sign goes on only after
        // an exponent letter, a blank in the standard reading perhaps).
        const Source& source = *scan.source;
        const unsigned char next = upper_cased[source.bytes[source.position]];
        if ((char_classes[next] & CLASS_NUMBER_PART) != 0 ||
            (next == ' ' && scan.mode.standard_form))
            return finish_number(scan, buffer, character);
        if (source.position < source.size)
            character = static_cast<char>(next);
        buffer[1] = '\0';
        scan.tokenizer.column_advance = 0;
        if (next == 'H' && scan.mode.standard_form && c != '.' && hollerith_count(scan, 1))
            return finish_hollerith(scan, buffer, character, 1);
        return TOKEN_NUMBER;
    }
    if (c == '\n')
        scan.tokenizer.column_advance = -scan.tokenizer.column;
    else
        scan.tokenizer.column_advance = c == '\t' ? TAB_ADVANCE : 0;
    return TOKEN_CHAR;
}

// The standard reading at a byte that can change its state: a "!" that
// begins an inline comment, a quote, or a "." that can open or close a
// dotted operator. Out of line, as are the calls it makes.
__attribute__((noinline)) int read_standard_character(ScanState& scan, NameBuffer& buffer,
                                                      char& character, unsigned char c)
{
    if (c == '!' && !scan.tokenizer.inside_quotes && !scan.tokenizer.inside_double_quotes &&
        scan.tokenizer.column != 6) {
        // The comment's bytes count no columns: the line feed after it
        // takes the column after the "!".
        skip_inline_comment(scan);
        scan.tokenizer.column_advance = 0;
        return read_token(scan, buffer, character);
    }
    note_standard_character(scan, c);
    if (c == '.' && operator_period(scan)) {
        scan.tokenizer.column_advance = 0;
        return TOKEN_CHAR;
    }
    return finish_character(scan, buffer, character, c);
}

// The bytes at which the standard reading's state can change, but the
// line feed, which read_any_token takes itself.
constexpr std::array<bool, 256> make_standard_characters()
{
    std::array<bool, 256> special{};
    special['!'] = true;
    special['\''] = true;
    special['"'] = true;
    special['.'] = true;
    return special;
}

constexpr std::array<bool, 256> standard_characters = make_standard_characters();

// read_token for any item: the general walk, kept out of line so that a
// word costs read_token no register saves; the standard reading's rarer
// bytes go further out of line, so that the common ones cost none here.
__attribute__((noinline)) int read_any_token(ScanState& scan, NameBuffer& buffer,
                                             char& character)
{
    TokenizerState& state = scan.tokenizer;
    Source& source = *scan.source;
    state.column += state.column_advance;
    if (source.position >= source.size) {
        state.column = 0;
        state.column_advance = 0;
        return TOKEN_END;
    }
    state.item_start = source.position;
    const unsigned char c = upper_cased[source.bytes[source.position++]];
    character = static_cast<char>(c);
    state.column += 1;
    // read_token has taken the letters, which mean the same in either
    // reading.
    if (scan.mode.standard_form) {
        if (c == '\n') {
            state.quote_open_at_line_end = state.inside_quotes;
            state.inside_quotes = false;
            state.inside_double_quotes = false;
            state.column_advance = -state.column;
            return TOKEN_CHAR;
        }
        if (standard_characters[c])
            return read_standard_character(scan, buffer, character, c);
    }
    return finish_character(scan, buffer, character, c);
}

}  // namespace

// A letter begins a word in either reading. At the end of the file the
// line feed past it is looked at: no letter.
int read_token(ScanState& scan, NameBuffer& buffer, char& character)
{
    const Source& source = *scan.source;
    if ((char_classes[source.bytes[source.position]] & CLASS_WORD_START) != 0)
        return read_word(scan, buffer, character);
    return read_any_token(scan, buffer, character);
}

__attribute__((noinline)) void cut_word_at_column_72(ScanState& scan, NameBuffer& word)
{
    const long room = SEQUENCE_FIELD_COLUMN - scan.tokenizer.column;
    word[static_cast<std::size_t>(room)] = '\0';
    scan.source->position = scan.tokenizer.item_start + room;
    scan.tokenizer.column_advance = room - 1;
    scan.tokenizer.word_length = static_cast<std::size_t>(room);
}

int read_statement_token(ScanState& scan, NameBuffer& buffer, char& character)
{
    for (;;) {
        const int kind = read_token(scan, buffer, character);
        if (kind == TOKEN_END) {
            scan.tokenizer.token_count = 0;
            scan.tokenizer.word_count = 0;
            return STATEMENT_END;
        }
        if (kind == TOKEN_CHAR && character == '\n') {
            if (check_continuation(scan, 1) != 0)
                continue;
            scan.tokenizer.token_count = 0;
            scan.tokenizer.word_count = 0;
            return STATEMENT_END;
        }
        if (kind != TOKEN_CHAR)
            scan.tokenizer.token_count += 1;
        if (scan.tokenizer.column < SEQUENCE_FIELD_COLUMN)
            return kind;
    }
}

namespace {

// The line classifier's answer for the line at the reading position,
// right after a line feed.
int next_line_kind(const ScanState& scan, LineText& text)
{
    const Source& source = *scan.source;
    return classify_line(reading_rules(scan.mode.standard_form), source.bytes + source.position,
                         source.size - source.position, &text);
}

// A continuation line with a one-character mark, read as its items would
// be: five blanks and the mark leave column 6 and no advance (in tab form
// the tab and the digit leave the column before the text's).
int enter_continuation(ScanState& scan, const LineText& text, bool quote_carried)
{
    scan.source->position += text.offset;
    scan.tokenizer.column = text.column - 1;
    scan.tokenizer.column_advance = 0;
    // A string that the line end left open goes on in this line.
    scan.tokenizer.inside_quotes = quote_carried;
    return 1;
}

// continue_statement at an initial line: the statement scanner would
// pass over the blanks of its indentation next, and the classifier has
// counted them already.
void pass_indent(ScanState& scan, long blanks)
{
    if (blanks == 0)
        return;
    scan.source->position += blanks;
    scan.tokenizer.column += scan.tokenizer.column_advance + blanks;
    scan.tokenizer.column_advance = 0;
}

// The line-by-line reading of check_continuation, from the reading
// position on; `saved` is the state on entry.
int continuation_by_items(ScanState& scan, int restore, const SavedPosition& saved,
                          bool quote_carried)
{
    NameBuffer buffer;
    char c = 0;
    int kind;
    // Pass over empty lines and comment lines to the first line that is
    // neither.
    for (;;) {
        if (scan.mode.standard_form && rest_of_line_blank(scan) != 0) {
            skip_line(scan);
            continue;
        }
        kind = read_token(scan, buffer, c);
        if (kind == TOKEN_END)
            return 0;
        if (kind == TOKEN_CHAR && (c == '\r' || c == '\n'))
            continue;
        if ((kind == TOKEN_WORD && is_comment_initial(buffer[0])) ||
            (kind == TOKEN_CHAR && (c == '*' || c == '#') && scan.mode.standard_form)) {
            skip_line(scan);
            continue;
        }
        break;
    }
    bool continues = true;
    // The label field: five blanks, nothing else (a tab included).
    for (int item = 1; item <= 5 && continues; ++item) {
        if (item > 1) {
            kind = read_token(scan, buffer, c);
            if (kind == TOKEN_END)
                return 0;
        }
        continues = kind == TOKEN_CHAR && c == ' ';
    }
    if (continues) {
        // The mark in column 6; a word or number there is consumed whole.
        kind = read_token(scan, buffer, c);
        if (kind == TOKEN_END)
            return 0;
        if (kind == TOKEN_CHAR)
            continues = c != ' ';
        else
            continues = !(kind != TOKEN_WORD && buffer[0] == '0');
        // The standard reading's mark is the one character in column 6.
        if (continues && kind != TOKEN_CHAR && scan.mode.standard_form) {
            scan.source->position = scan.tokenizer.item_start + 1;
            scan.tokenizer.column_advance = 0;
        }
    }
    if (continues) {
        // A string that the line end left open goes on in this line.
        scan.tokenizer.inside_quotes = quote_carried;
        return 1;
    }
    if (restore != 0)
        restore_position(scan, saved);
    return 0;
}

// Comment lines are passed over whole and most lines are told from their
// first six bytes; only the others are read item by item. The quote state
// that the statement's line end left is the one a continuation line gets.
// With `keep_passed` (continue_statement), an initial line after comment
// lines is not gone back from. The position is saved only once a line
// must be passed over or read: before that, going back is staying.
int continuation_after_line_end(ScanState& scan, int restore, bool keep_passed)
{
    const bool quote_carried = scan.tokenizer.quote_open_at_line_end;
    LineText text;
    int kind = next_line_kind(scan, text);
    if (kind == LINE_INITIAL) {
        if (keep_passed)
            pass_indent(scan, text.indent);
        return 0;
    }
    if (kind == LINE_CONTINUATION)
        return enter_continuation(scan, text, quote_carried);
    const SavedPosition saved = save_position(scan);
    for (;;) {
        switch (kind) {
        case LINE_COMMENT:
            // The standard reading's "*" and "#" lines are comment lines
            // all: a run of them is passed over in one walk.
            if (scan.mode.standard_form)
                skip_comment_block(scan);
            else
                skip_line(scan);
            break;
        case LINE_INITIAL:
            if (restore != 0 && !keep_passed)
                restore_position(scan, saved);
            else if (keep_passed)
                pass_indent(scan, text.indent);
            return 0;
        case LINE_CONTINUATION: return enter_continuation(scan, text, quote_carried);
        default: return continuation_by_items(scan, restore, saved, quote_carried);
        }
        kind = next_line_kind(scan, text);
    }
}

}  // namespace

int check_continuation(ScanState& scan, int restore)
{
    return continuation_after_line_end(scan, restore, false);
}

int check_continuation_by_items(ScanState& scan, int restore)
{
    const SavedPosition saved = save_position(scan);
    return continuation_by_items(scan, restore, saved, scan.tokenizer.quote_open_at_line_end);
}

// Comment and empty lines after the statement's last line are passed over
// here as the scanner itself would pass them over, so each is read once.
int continue_statement(ScanState& scan)
{
    return continuation_after_line_end(scan, 1, true);
}

int skip_to_char(ScanState& scan, char target)
{
    NameBuffer buffer;
    char c = 0;
    bool inside_apostrophes = false;
    for (;;) {
        const int kind = read_token(scan, buffer, c);
        if (kind == TOKEN_END)
            return 1;
        if (kind != TOKEN_CHAR)
            continue;
        if (!inside_apostrophes && c == target)
            return 1;
        // Inside double quotes an apostrophe is text ("BR's").
        if (c == '\'' && target != '"')
            inside_apostrophes = !inside_apostrophes;
    }
}

int skip_to_statement_char(ScanState& scan, char target)
{
    NameBuffer buffer;
    char c = 0;
    char open = 0;
    for (;;) {
        const int kind = read_statement_token(scan, buffer, c);
        if (kind == STATEMENT_END)
            return 0;
        if (kind != TOKEN_CHAR)
            continue;
        if (open == 0 && c == target)
            return 1;
        if (open == 0 && (c == '\'' || c == '"'))
            open = c;
        else if (c == open)
            open = 0;
    }
}

int skip_parenthesised(ScanState& scan)
{
    NameBuffer buffer;
    char c = 0;
    bool inside_apostrophes = false;
    long depth = 0;
    for (;;) {
        const int kind = read_token(scan, buffer, c);
        if (kind == TOKEN_END)
            return 1;
        if (kind != TOKEN_CHAR)
            continue;
        if (c == '\'')
            inside_apostrophes = !inside_apostrophes;
        else if (inside_apostrophes)
            continue;
        else if (c == '(')
            ++depth;
        else if (c == ')' && --depth <= 0)
            return 1;
    }
}

int skip_comment_block(ScanState& scan)
{
    const unsigned char* const bytes = scan.source->bytes;
    const long size = scan.source->size;
    long at = scan.source->position;
    for (;;) {
        const void* feed = std::memchr(bytes + at, '\n', static_cast<std::size_t>(size - at));
        if (feed == nullptr) {
            at = size;
            break;
        }
        at = static_cast<const unsigned char*>(feed) - bytes + 1;
        // What skip_line leaves past each line feed.
        scan.tokenizer.quote_open_at_line_end = scan.tokenizer.inside_quotes;
        scan.tokenizer.inside_quotes = false;
        scan.tokenizer.inside_double_quotes = false;
        // At the end of the file this is the line feed past it.
        if (bytes[at] != '*' && bytes[at] != '#')
            break;
    }
    scan.source->position = at;
    scan.tokenizer.column = 0;
    scan.tokenizer.column_advance = 0;
    return 1;
}

// No item reaches over a line feed, so the line ends at the first one.
// Past it, the next item starts in column 1 and no string is open.
int skip_line(ScanState& scan)
{
    const long feed = source_line_feed(*scan.source);
    scan.tokenizer.column = 0;
    scan.tokenizer.column_advance = 0;
    if (feed >= scan.source->size) {
        source_seek(*scan.source, scan.source->size);
        return 1;
    }
    source_seek(*scan.source, feed + 1);
    scan.tokenizer.quote_open_at_line_end = scan.tokenizer.inside_quotes;
    scan.tokenizer.inside_quotes = false;
    scan.tokenizer.inside_double_quotes = false;
    return 1;
}

namespace {

// The next significant item, read as the tokenizer reads it.
int peek_char_by_items(ScanState& scan, char target)
{
    const SavedPosition saved = save_position(scan);
    NameBuffer buffer;
    char c = 0;
    int answer = 0;
    for (;;) {
        const int kind = read_token(scan, buffer, c);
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
        if (c == '\n' && check_continuation(scan, 0) != 0)
            continue;
        break;
    }
    restore_position(scan, saved);
    return answer;
}

// After the line feed at `feed`: whether the statement surely ends
// there, its next line past comment lines being an initial line or the
// file ending, as check_continuation would find.
bool statement_ends_at(const ScanState& scan, long feed)
{
    const Source& source = *scan.source;
    const ReadingRules& rules = reading_rules(scan.mode.standard_form);
    for (long next = feed + 1; next < source.size;) {
        const int kind = classify_line(rules, source.bytes + next, source.size - next);
        if (kind == LINE_INITIAL)
            return true;
        if (kind != LINE_COMMENT)
            return false;
        const void* end = std::memchr(source.bytes + next, '\n',
                                      static_cast<std::size_t>(source.size - next));
        if (end == nullptr)
            return true;
        next = static_cast<const unsigned char*>(end) - source.bytes + 1;
    }
    return true;
}

}  // namespace

namespace {

// peek_char at a line feed, or in the standard reading at a "!": the
// statement's end, or else the reading item by item. Kept out of line so
// that peek_char's own walk saves no registers.
__attribute__((noinline)) int peek_past_line(ScanState& scan, char target, long at)
{
    if (scan.source->bytes[at] == '\n' && statement_ends_at(scan, at))
        return 0;
    return peek_char_by_items(scan, target);
}

}  // namespace

// Blanks, tabs and carriage returns are passed over in place, and so is
// the line feed that ends the statement; a continuation line or, in the
// standard reading, an inline comment needs the reading item by item. The
// end of the file is met as the line feed past it, where the statement
// ends.
int peek_char(ScanState& scan, char target)
{
    const unsigned char* const bytes = scan.source->bytes;
    long at = scan.source->position;
    unsigned char byte = bytes[at];
    while (byte == ' ' || byte == '\t' || byte == '\r')
        byte = bytes[++at];
    if (byte == '\n' || (byte == '!' && scan.mode.standard_form))
        return peek_past_line(scan, target, at);
    return upper_cased[byte] == static_cast<unsigned char>(target) ? 1 : 0;
}

int peek_length(ScanState& scan)
{
    if (peek_char(scan, '*') == 0)
        return 1;
    const SavedPosition saved = save_position(scan);
    NameBuffer buffer;
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(scan, buffer, c);
        if (kind == TOKEN_NUMBER) {
            scan.values.size = leading_number(buffer.data());
            break;
        }
        if (kind == TOKEN_WORD || kind == STATEMENT_END) {
            scan.values.size = 0;
            break;
        }
    }
    restore_position(scan, saved);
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

constexpr std::array<bool, 256> make_inert()
{
    std::array<bool, 256> inert{};
    for (int c = 0; c < 256; ++c) {
        const int upper = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
        inert[static_cast<std::size_t>(c)] =
            (class_of(upper) & (CLASS_WORD_START | CLASS_NUMBER_START)) == 0 && c != '\n' &&
            c != '\t' && c != '\'' && c != '!' && c != '*' && c != '#' && c != '"';
    }
    return inert;
}

}  // namespace

constexpr std::array<bool, 256> inert_bytes = make_inert();

void skip_blanks(ScanState& scan)
{
    // After a blank the column advance is 0: each further blank is one
    // column more, and nothing else of the state changes.
    long blanks = 0;
    for (;;) {
        const int byte = source_get(*scan.source);
        if (byte != ' ') {
            if (byte != SOURCE_END)
                source_seek(*scan.source, source_tell(*scan.source) - 1);
            break;
        }
        ++blanks;
    }
    scan.tokenizer.column += scan.tokenizer.column_advance + blanks;
    scan.tokenizer.column_advance = 0;
}

int rest_of_line_blank(ScanState& scan)
{
    const long kept = source_tell(*scan.source);
    int byte = source_get(*scan.source);
    if (byte == SOURCE_END)
        return 0;  // no line at all
    while (byte == ' ' || byte == '\t' || byte == '\r')
        byte = source_get(*scan.source);
    source_seek(*scan.source, kept);
    return byte == '\n' || byte == SOURCE_END ? 1 : 0;
}

int read_to_word(ScanState& scan, NameBuffer& word)
{
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(scan, word, c);
        if (kind == STATEMENT_END)
            return 0;
        if (kind == TOKEN_WORD)
            return 1;
    }
}

int read_to_name(ScanState& scan, NameBuffer& word)
{
    if (read_to_word(scan, word) == 0)
        return 0;
    if (scan.mode.standard_form)
        fit_word_to_statement(scan, word);
    return 1;
}

void skip_statement(ScanState& scan)
{
    NameBuffer item;
    char c = 0;
    while (read_statement_token(scan, item, c) != STATEMENT_END) {
    }
}
