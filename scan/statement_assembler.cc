// The statement assembler: it walks the statement's lines with the line
// classifier and check_continuation, so that it joins exactly the lines
// that the tokenizer reads as one statement.

#include "scan/statement_assembler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "scan/line_classifier.h"
#include "scan/scan_state.h"
#include "scan/tokenizer.h"

namespace {

constexpr long LAST_STATEMENT_COLUMN = 72;
constexpr long TAB_COLUMNS = 8;

// What a line's text leaves open for the next line of the statement.
struct QuoteState {
    char open = 0;  // the quote character of an open string, or 0
};

long line_start_of(const Source& source, long offset)
{
    long at = offset < source.size ? offset : source.size;
    while (at > 0 && source.bytes[at - 1] != '\n')
        --at;
    return at;
}

// The offset of the first line feed from `from` on, or the file's size.
long line_feed_from(const Source& source, long from)
{
    const void* found = std::memchr(source.bytes + from, '\n',
                                    static_cast<std::size_t>(source.size - from));
    return found == nullptr ? source.size
                            : static_cast<const unsigned char*>(found) - source.bytes;
}

// The offset of the line after the line feed at `feed` (the file's size
// when the file ends there).
long after_line_end(const Source& source, long feed)
{
    return feed < source.size ? feed + 1 : source.size;
}

// The bytes that need a look of their own while a line is appended: the
// line end, quotes, "!", blanks, tabs and carriage returns. Everything
// else outside strings is text, upper-cased.
constexpr std::array<bool, 256> make_special()
{
    std::array<bool, 256> special{};
    for (const char c : {'\n', '\'', '"', '!', ' ', '\t', '\r'})
        special[static_cast<unsigned char>(c)] = true;
    return special;
}

constexpr std::array<bool, 256> special_bytes = make_special();

// The assembler looks at an H too: it may end the count of a Hollerith
// constant.
constexpr std::array<bool, 256> make_assembly_special()
{
    std::array<bool, 256> special = make_special();
    special['H'] = true;
    special['h'] = true;
    return special;
}

constexpr std::array<bool, 256> assembly_special_bytes = make_assembly_special();

// The count of a Hollerith constant whose H would follow the `kept`
// characters of `text`: their last digits after a character that allows
// one (or none), or -1.
long hollerith_count_before(const char* text, std::size_t kept)
{
    std::size_t first = kept;
    while (first > 0 && text[first - 1] >= '0' && text[first - 1] <= '9')
        --first;
    if (first == kept || kept - first > 3)
        return -1;
    if (first > 0 &&
        !hollerith_may_follow(static_cast<unsigned char>(text[first - 1]),
                              first > 1 ? static_cast<unsigned char>(text[first - 2]) : ' '))
        return -1;
    long count = 0;
    for (std::size_t i = first; i < kept; ++i)
        count = count * 10 + (text[i] - '0');
    return count;
}

// A Hollerith constant's text stands in the assembled text as letters
// and digits, every other character an X: no quote, "!", "=" or ":" of
// it counts.
unsigned char hollerith_text_byte(unsigned char c)
{
    return (char_classes[c] & CLASS_WORD_PART) != 0 ? upper_cased[c] : 'X';
}

// The bytes of a label field that begin no text: blanks and digits.
constexpr std::array<bool, 256> make_label_bytes()
{
    std::array<bool, 256> label{};
    for (const char c : {' ', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'})
        label[static_cast<unsigned char>(c)] = true;
    return label;
}

constexpr std::array<bool, 256> label_bytes = make_label_bytes();

// What the lines appended so far hold, in the statement's working room.
struct Assembly {
    char* text;
    long* offsets;
    std::size_t length;
};

// Makes room for `bytes` more characters.
void make_room(Assembly& assembly, StatementText& out, long bytes)
{
    const std::size_t needed = assembly.length + static_cast<std::size_t>(bytes > 0 ? bytes : 0);
    if (out.room_text.size() < needed) {
        const std::size_t size = std::max<std::size_t>(needed, 2 * out.room_text.size());
        out.room_text.resize(size);
        out.room_offsets.resize(size);
    }
    assembly.text = out.room_text.data();
    assembly.offsets = out.room_offsets.data();
}

// Appends the text of one line from `from` (in column `column`) up to its
// line feed, the end of column 72 or an inline comment; returns the
// offset of the line feed (or of the file's end). `stop` is the offset
// where column 73 would begin: a tab takes 8 columns and so moves it 7
// bytes nearer.
long append_line_text(const ScanState& scan, long from, long column, QuoteState& quotes,
                      Assembly& assembly, StatementText& out)
{
    const Source& source = *scan.source;
    const unsigned char* bytes = source.bytes;
    long end = from;
    if (from < source.size) {
        const void* feed = std::memchr(bytes + from, '\n', static_cast<std::size_t>(source.size - from));
        end = feed == nullptr ? source.size : static_cast<const unsigned char*>(feed) - bytes;
    }
    long stop = from + (LAST_STATEMENT_COLUMN + 1 - column);
    // No byte from `stop` on is read, and a tab only moves it nearer.
    make_room(assembly, out, (stop < end ? stop : end) - from);
    char* text = assembly.text;
    long* offsets = assembly.offsets;
    std::size_t kept = assembly.length;
    const bool standard = scan.mode.standard_form;
    // Locals throughout: a store through `text` may alias anything else.
    unsigned char open = static_cast<unsigned char>(quotes.open);
    long limit = stop < end ? stop : end;
    long at = from;
    while (at < limit) {
        const unsigned char c = bytes[at];
        if (open == 0 && !assembly_special_bytes[c]) {
            text[kept] = static_cast<char>(upper_cased[c]);
            offsets[kept++] = at++;
            continue;
        }
        if (open == 0 && (c == 'H' || c == 'h')) {
            // The count's last digit stands right before the H in the
            // source: REAL*8 H1 declares H1.
            const long count = standard && kept > 0 && offsets[kept - 1] == at - 1
                                   ? hollerith_count_before(text, kept)
                                   : -1;
            text[kept] = 'H';
            offsets[kept++] = at++;
            for (long taken = 0; taken < count && at < limit; ++taken) {
                text[kept] = static_cast<char>(hollerith_text_byte(bytes[at]));
                offsets[kept++] = at++;
            }
            continue;
        }
        if (open != 0) {
            if (c == open)
                open = 0;  // a doubled quote closes and opens again
        } else if (c == ' ' || c == '\r') {
            ++at;
            continue;
        } else if (c == '\t') {
            stop -= TAB_COLUMNS - 1;
            limit = stop < end ? stop : end;
            ++at;
            continue;
        } else if (c == '!' && standard && LAST_STATEMENT_COLUMN + 1 - (stop - at) != 6) {
            break;
        } else if (c == '\'' || (c == '"' && standard)) {
            open = c;
        }
        // A quote, a character of a string, or "!" and '"' kept as text.
        text[kept] = static_cast<char>(c);
        offsets[kept++] = at;
        if (c == '\t') {
            stop -= TAB_COLUMNS - 1;
            limit = stop < end ? stop : end;
        }
        ++at;
    }
    quotes.open = static_cast<char>(open);
    assembly.length = kept;
    return end;
}

// The initial line's text begins after the label field and column 6; a
// tab there begins the text after it. A character other than a digit or
// a blank in the label field is text already.
long initial_text_start(const Source& source, long line, long& column)
{
    // Most lines: blanks or a label's digits, then column 6.
    if (line + 6 <= source.size) {
        const unsigned char* field = source.bytes + line;
        if (label_bytes[field[0]] && label_bytes[field[1]] && label_bytes[field[2]] &&
            label_bytes[field[3]] && label_bytes[field[4]] && field[5] != '\n' &&
            field[5] != '\t') {
            column = 7;
            return line + 6;
        }
    }
    column = 1;
    for (long at = line; at < source.size && column <= 6; ++at) {
        const unsigned char c = source.bytes[at];
        if (c == '\n')
            return at;
        if (c == '\t') {
            column += TAB_COLUMNS;
            return at + 1;
        }
        if (column <= 5 && c != ' ' && (c < '0' || c > '9'))
            return at;
        column += 1;
    }
    return line + 6 < source.size ? line + 6 : source.size;
}

}  // namespace

void assemble_statement(ScanState& scan, long inside_first_line, StatementText& out)
{
    Source& source = *scan.source;
    const TokenizerState kept_state = scan.tokenizer;
    const long kept_position = source.position;
    out.begin = line_start_of(source, inside_first_line);
    Assembly assembly{nullptr, nullptr, 0};
    QuoteState quotes;
    long column = 1;
    const long text_start = initial_text_start(source, out.begin, column);
    long next = after_line_end(source, append_line_text(scan, text_start, column, quotes,
                                                        assembly, out));
    // Each further line as check_continuation sees it, from a line start.
    // The line classifier tells most lines at once: comment lines are
    // passed over as skip_line passes them, and a continuation line with a
    // one-character mark is entered as check_continuation enters it; only
    // the other lines are left to check_continuation.
    const ReadingRules& rules = reading_rules(scan.mode.standard_form);
    for (;;) {
        scan.tokenizer.column = 0;
        scan.tokenizer.column_advance = 0;
        scan.tokenizer.inside_quotes = false;
        scan.tokenizer.quote_open_at_line_end = quotes.open == '\'';
        if (next >= source.size)
            break;
        LineText line;
        const int kind = classify_line(rules, source.bytes + next, source.size - next, &line);
        if (kind == LINE_INITIAL)
            break;
        if (kind == LINE_COMMENT) {
            scan.tokenizer.inside_double_quotes = false;
            next = after_line_end(source, line_feed_from(source, next));
            continue;
        }
        long mark_end = next + line.offset;
        long text_column = line.column;
        if (kind != LINE_CONTINUATION) {
            source.position = next;
            if (check_continuation(scan, 1) == 0)
                break;
            mark_end = source.position;
            text_column = scan.tokenizer.column + scan.tokenizer.column_advance + 1;
        }
        next = after_line_end(
            source, append_line_text(scan, mark_end, text_column, quotes, assembly, out));
    }
    out.end = next;
    out.text.assign(assembly.text, assembly.length);
    out.offsets.assign(assembly.offsets, assembly.offsets + assembly.length);
    scan.tokenizer = kept_state;
    source.position = kept_position;
}

namespace {

bool holds_equals_or_colon(const Source& source, long from, long to)
{
    if (from >= to)
        return false;
    const std::size_t count = static_cast<std::size_t>(to - from);
    return std::memchr(source.bytes + from, '=', count) != nullptr ||
           std::memchr(source.bytes + from, ':', count) != nullptr;
}

// Whether the `count` bytes at `bytes` are blanks, eight at a time: a
// first word is often indented.
bool only_blanks(const unsigned char* bytes, long count)
{
    constexpr uint64_t eight_blanks = 0x2020202020202020ull;
    long at = 0;
    for (; at + 8 <= count; at += 8) {
        uint64_t eight = 0;
        std::memcpy(&eight, bytes + at, 8);
        if (eight != eight_blanks)
            return false;
    }
    for (; at < count; ++at) {
        if (bytes[at] != ' ')
            return false;
    }
    return true;
}

// Whether the statement's text (its first line holding
// `inside_first_line`) begins with the `length` bytes at `offset`, all of
// them before column 73; `column` is then the column of the first.
// `column_hint` is the column the tokenizer gives the byte at `offset`,
// or 0: checked against the bytes, it only saves the walk to the line's
// start.
bool text_begins_with(const Source& source, long inside_first_line, long offset, long length,
                      long column_hint, long& column)
{
    if (length <= 0 || offset < 0 || offset + length > source.size)
        return false;
    // Most first words: the column the tokenizer gives puts the line's
    // start where a line feed ends, with a label field and column 6 of
    // blanks and digits, as initial_text_start passes them over, and
    // blanks from column 7 to the word. Any other line is measured from
    // its start.
    const long start = offset - (column_hint - 1);
    if (column_hint >= 7 && start >= 0 && (start == 0 || source.bytes[start - 1] == '\n') &&
        inside_first_line >= start && inside_first_line <= offset) {
        const unsigned char* field = source.bytes + start;
        if (label_bytes[field[0]] && label_bytes[field[1]] && label_bytes[field[2]] &&
            label_bytes[field[3]] && label_bytes[field[4]] && label_bytes[field[5]]) {
            const long after_field = start + 6;
            if (only_blanks(source.bytes + after_field, offset - after_field)) {
                column = column_hint;
                return column + length - 1 <= LAST_STATEMENT_COLUMN;
            }
        }
    }
    const long line = line_start_of(source, inside_first_line);
    if (offset < line || length <= 0 || offset + length > source.size)
        return false;
    column = 1;
    const long text_start = initial_text_start(source, line, column);
    if (offset < text_start)
        return false;
    // Blanks alone before it (no tab: each byte is one column).
    for (long at = text_start; at < offset; ++at) {
        if (source.bytes[at] != ' ')
            return false;
    }
    column += offset - text_start;
    return column + length - 1 <= LAST_STATEMENT_COLUMN;
}

// Whether the line after the line feed at `feed` begins another statement,
// past comment lines, or the file ends first.
// The tokenizer's column of the item at `offset`, when that is the item
// just read; else 0.
long column_hint_of(const ScanState& scan, long offset)
{
    return offset == scan.tokenizer.item_start ? scan.tokenizer.column : 0;
}

bool next_statement_follows(const ScanState& scan, long feed)
{
    const Source& source = *scan.source;
    const ReadingRules& rules = reading_rules(scan.mode.standard_form);
    for (long next = after_line_end(source, feed); next < source.size;) {
        const int kind = classify_line(rules, source.bytes + next, source.size - next);
        if (kind == LINE_INITIAL)
            return true;
        if (kind != LINE_COMMENT)
            return false;
        next = after_line_end(source, line_feed_from(source, next));
    }
    return true;
}

}  // namespace

bool plain_text_from(const ScanState& scan, long inside_first_line, long offset, long length)
{
    const Source& source = *scan.source;
    long column = 0;
    if (!text_begins_with(source, inside_first_line, offset, length,
                          column_hint_of(scan, offset), column))
        return false;
    long feed = line_feed_from(source, offset + length);
    if (holds_equals_or_colon(source, offset + length, feed))
        return false;
    // The lines after it, as the assembler walks them: comment lines are
    // passed over, continuation lines with a one-character mark joined, up
    // to the next initial line or the end of the file.
    const ReadingRules& rules = reading_rules(scan.mode.standard_form);
    for (long next = after_line_end(source, feed); next < source.size;) {
        const int kind = classify_line(rules, source.bytes + next, source.size - next);
        if (kind == LINE_INITIAL)
            return true;
        if (kind != LINE_COMMENT && kind != LINE_CONTINUATION)
            return false;
        feed = line_feed_from(source, next);
        if (kind == LINE_CONTINUATION && holds_equals_or_colon(source, next, feed))
            return false;
        next = after_line_end(source, feed);
    }
    return true;
}

bool lone_line_rest(const ScanState& scan, long inside_first_line, long offset, long length,
                    char* rest, std::size_t room)
{
    const Source& source = *scan.source;
    long column = 0;
    if (!text_begins_with(source, inside_first_line, offset, length,
                          column_hint_of(scan, offset), column))
        return false;
    const long feed = line_feed_from(source, offset + length);
    if (column + (feed - offset) - 1 > LAST_STATEMENT_COLUMN)
        return false;
    std::size_t letters = 0;
    for (long at = offset + length; at < feed; ++at) {
        const unsigned char c = source.bytes[at];
        if (c == ' ')
            continue;
        if (letters == room || !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
        rest[letters++] = static_cast<char>(upper_cased[c]);
    }
    rest[letters] = '\0';
    return next_statement_follows(scan, feed);
}

namespace {

// The text of a statement's lines as append_line_text gives it, with the
// source offset of each character, for short_line_keywords.
constexpr long SHORT_TEXT_LIMIT = 512;

struct ShortText {
    char text[SHORT_TEXT_LIMIT];
    long offsets[SHORT_TEXT_LIMIT];
    long length = 0;
    bool inside = false;  // an apostrophe is open
};

// Appends the bytes of a string from `at`, after its opening apostrophe,
// up to its closing one (a doubled one closes and opens again) or to
// `feed`; returns the offset after what it appended, -1 for a tab, a
// double quote or a "!", which are left to the assembler.
long append_string_rest(const unsigned char* bytes, long at, long feed, ShortText& out,
                        bool& closed)
{
    long length = out.length;
    closed = false;
    for (; at < feed; ++at) {
        const unsigned char c = bytes[at];
        if (c == '\t' || c == '"' || c == '!')
            return -1;
        out.text[length] = static_cast<char>(c);
        out.offsets[length++] = at;
        if (c == '\'') {
            closed = true;
            ++at;
            break;
        }
    }
    out.length = length;
    return at;
}

// Appends the line's bytes from `from` to the line feed at `feed`, which
// all stand before column 73; false for a tab, a double quote or a "!",
// which are left to the assembler, or for more text than the room holds.
bool append_short_line(const unsigned char* bytes, long from, long feed, ShortText& out)
{
    if (out.length + (feed - from) > SHORT_TEXT_LIMIT)
        return false;
    long at = from;
    bool closed = !out.inside;
    if (out.inside) {
        at = append_string_rest(bytes, at, feed, out, closed);
        if (at < 0)
            return false;
    }
    long length = out.length;
    while (at < feed) {
        const unsigned char c = bytes[at];
        if (!special_bytes[c]) {
            out.text[length] = static_cast<char>(upper_cased[c]);
            out.offsets[length++] = at++;
            continue;
        }
        if (c == ' ' || c == '\r') {
            ++at;
            continue;
        }
        if (c != '\'')
            return false;  // a tab, a double quote or a "!"
        out.text[length] = static_cast<char>(c);
        out.offsets[length++] = at;
        out.length = length;
        at = append_string_rest(bytes, at + 1, feed, out, closed);
        if (at < 0)
            return false;
        length = out.length;
    }
    out.length = length;
    out.inside = !closed;
    return true;
}

// The offset of the first byte from `at` before `feed` that is neither a
// blank nor a carriage return.
long after_blanks(const unsigned char* bytes, long at, long feed)
{
    while (at < feed && (bytes[at] == ' ' || bytes[at] == '\r'))
        ++at;
    return at;
}

// The offset after `letters` spelled from `at` before `feed`, blanks and
// carriage returns between them passed over as the assembler drops them,
// the source offset of each in `offsets`; -1 when they are not there.
long spelled_letters(const unsigned char* bytes, long at, long feed, const char* letters,
                     long* offsets)
{
    for (long i = 0; letters[i] != '\0'; ++i) {
        at = after_blanks(bytes, at, feed);
        if (at >= feed || upper_cased[bytes[at]] != static_cast<unsigned char>(letters[i]))
            return -1;
        offsets[i] = at++;
    }
    return at;
}

// The bytes that a group's walk over the source looks at: parentheses,
// apostrophes, and what it leaves to the assembled text.
constexpr std::array<bool, 256> make_group_bytes()
{
    std::array<bool, 256> group{};
    for (const char c : {'(', ')', '\'', '\t', '"', '!'})
        group[static_cast<unsigned char>(c)] = true;
    return group;
}

constexpr std::array<bool, 256> group_bytes = make_group_bytes();

// The offset after the group whose "(" is at `at`, before `feed`; -1
// when it does not close there, or for a tab, a double quote or a "!".
long group_end(const unsigned char* bytes, long at, long feed)
{
    long depth = 0;
    bool inside = false;
    for (; at < feed; ++at) {
        const unsigned char c = bytes[at];
        if (!group_bytes[c])
            continue;
        if (c == '\t' || c == '"' || c == '!')
            return -1;
        if (c == '\'')
            inside = !inside;
        else if (inside)
            continue;
        else if (c == '(')
            ++depth;
        else if (--depth == 0)
            return at + 1;
    }
    return -1;
}

// IF ( e ) THEN and ELSE IF ( e ) THEN alone on the line from `offset`
// to the line feed at `feed`, read from the source bytes as
// classify_short_statement reads their text: `word` ("IF" or "ELSEIF"),
// a parenthesised group (parentheses in strings not counted) and THEN
// at the end. False for any other line, and for a tab, a double quote or
// a "!", which are left to the assembled text.
bool group_then_line(const unsigned char* bytes, long offset, long feed, const char* word,
                     ShortClass& out)
{
    long letters[6] = {};
    long at = spelled_letters(bytes, offset, feed, word, letters);
    if (at < 0)
        return false;
    at = after_blanks(bytes, at, feed);
    if (at >= feed || bytes[at] != '(')
        return false;
    at = group_end(bytes, at, feed);
    long then[4] = {};
    at = at < 0 ? -1 : spelled_letters(bytes, at, feed, "THEN", then);
    if (at < 0)
        return false;
    if (after_blanks(bytes, at, feed) != feed)
        return false;
    out.count = 0;
    if (word[0] == 'E') {
        add_short_keyword(out, letters[0], 4);
        add_short_keyword(out, letters[4], 2);
    } else {
        add_short_keyword(out, letters[0], 2);
    }
    add_short_keyword(out, then[0], 4);
    return true;
}

bool is_upper_letter(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}

bool is_name_byte(unsigned char c)
{
    return is_upper_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// DO [label] var = e1, e2 alone on the line from `offset` to the line
// feed at `feed`, read from the source bytes as classify_short_statement
// reads its text: the name that DO begins runs to "=" (not "=="); a DO
// loop when digits and then a letter follow DO in it and a "," follows
// the "=" outside strings and parentheses, else the assignment that
// DO10I=1 is. False for any other line, and for a tab, a double quote, a
// "!" or a string left open, which are left to the assembled text.
bool do_line(const unsigned char* bytes, long offset, long feed, ShortClass& out)
{
    long letters[2] = {};
    long at = spelled_letters(bytes, offset, feed, "DO", letters);
    if (at < 0)
        return false;
    bool in_digits = true;
    bool digits_then_letter = false;
    for (;; ++at) {
        at = after_blanks(bytes, at, feed);
        if (at >= feed)
            return false;
        const unsigned char c = upper_cased[bytes[at]];
        if (!is_name_byte(c))
            break;
        if (in_digits && !(c >= '0' && c <= '9')) {
            in_digits = false;
            digits_then_letter = is_upper_letter(c);
        }
    }
    if (bytes[at] != '=')
        return false;
    ++at;
    at = after_blanks(bytes, at, feed);
    if (at < feed && bytes[at] == '=')
        return false;
    long depth = 0;
    bool inside = false;
    bool comma = false;
    for (; at < feed; ++at) {
        const unsigned char c = bytes[at];
        if (!group_bytes[c] && c != ',')
            continue;
        if (c == '\t' || c == '"' || c == '!')
            return false;
        if (c == '\'')
            inside = !inside;
        else if (inside)
            continue;
        else if (c == ',')
            comma = comma || depth == 0;
        else if (c == '(')
            ++depth;
        else if (depth > 0)
            --depth;
    }
    if (inside)
        return false;
    out.count = 0;
    if (digits_then_letter && comma)
        add_short_keyword(out, letters[0], 2);
    return true;
}

// Whether the line from `offset` to the line feed at `feed` begins an
// assignment as classify_short_statement tells one, its text read from
// the source bytes: a name that does not begin with DO, at most two
// parenthesised groups and "=" with something other than "=" after it,
// all on this line. An assignment has no keyword, whatever follows.
bool assignment_line(const unsigned char* bytes, long offset, long feed)
{
    long at = offset;
    long letters = 0;
    bool do_first = false;
    for (;; ++at) {
        at = after_blanks(bytes, at, feed);
        if (at >= feed)
            return false;
        const unsigned char c = upper_cased[bytes[at]];
        if (!(letters == 0 ? is_upper_letter(c) : is_name_byte(c)))
            break;
        if (letters == 1)
            do_first = upper_cased[bytes[offset]] == 'D' && c == 'O';
        ++letters;
    }
    if (letters == 0 || do_first)
        return false;
    for (int lists = 0; lists < 2 && at < feed && bytes[at] == '('; ++lists) {
        at = group_end(bytes, at, feed);
        if (at < 0)
            return false;
        at = after_blanks(bytes, at, feed);
    }
    if (at >= feed || bytes[at] != '=')
        return false;
    at = after_blanks(bytes, at + 1, feed);
    return at < feed && bytes[at] != '=' && bytes[at] != '\t' && bytes[at] != '!';
}

}  // namespace

bool short_line_keywords(const ScanState& scan, long inside_first_line, long offset,
                         ShortClass& out)
{
    const Source& source = *scan.source;
    long column = 0;
    if (!text_begins_with(source, inside_first_line, offset, 1, column_hint_of(scan, offset),
                          column))
        return false;
    long feed = line_feed_from(source, offset);
    if (column + (feed - offset) - 1 > LAST_STATEMENT_COLUMN)
        return false;
    // Most IF and ELSE IF blocks and DO loops begin on one line: told from
    // its bytes.
    const unsigned char initial = upper_cased[source.bytes[offset]];
    if ((initial == 'I' || initial == 'E') &&
        group_then_line(source.bytes, offset, feed, initial == 'I' ? "IF" : "ELSEIF", out) &&
        next_statement_follows(scan, feed))
        return true;
    if (initial == 'D' && do_line(source.bytes, offset, feed, out) &&
        next_statement_follows(scan, feed))
        return true;
    // Asked at a later word of the statement, it is most often an
    // assignment.
    if (offset != scan.tokenizer.item_start && assignment_line(source.bytes, offset, feed)) {
        out.count = 0;
        return true;
    }
    ShortText text;
    if (!append_short_line(source.bytes, offset, feed, text))
        return false;
    // The lines after it as the assembler walks them: comment lines
    // passed over, continuation lines with a one-character mark joined,
    // up to the next initial line or the end of the file.
    const ReadingRules& rules = reading_rules(scan.mode.standard_form);
    for (long next = after_line_end(source, feed); next < source.size;) {
        LineText line;
        const int kind = classify_line(rules, source.bytes + next, source.size - next, &line);
        if (kind == LINE_INITIAL)
            break;
        if (kind != LINE_COMMENT && kind != LINE_CONTINUATION)
            return false;
        feed = line_feed_from(source, next);
        if (kind == LINE_CONTINUATION) {
            const long mark_end = next + line.offset;
            if (line.column + (feed - mark_end) - 1 > LAST_STATEMENT_COLUMN ||
                !append_short_line(source.bytes, mark_end, feed, text))
                return false;
        }
        next = after_line_end(source, feed);
    }
    if (text.inside || !classify_short_statement(text.text, text.length, out))
        return false;
    for (int i = 0; i < out.count; ++i)
        out.starts[i] = text.offsets[out.starts[i]];
    return true;
}

long text_index_of(const StatementText& statement, long offset)
{
    const auto found =
        std::lower_bound(statement.offsets.begin(), statement.offsets.end(), offset);
    if (found == statement.offsets.end() || *found != offset)
        return -1;
    return static_cast<long>(found - statement.offsets.begin());
}
