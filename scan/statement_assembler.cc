// The statement assembler: it walks the statement's lines with the line
// classifier and check_continuation, so that it joins exactly the lines
// that the tokenizer reads as one statement.

#include "scan/statement_assembler.h"

#include <algorithm>
#include <array>
#include <cstring>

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

long after_line_feed(const Source& source, long from)
{
    const void* found = from < source.size
                            ? std::memchr(source.bytes + from, '\n',
                                          static_cast<std::size_t>(source.size - from))
                            : nullptr;
    return found == nullptr ? source.size
                            : static_cast<const unsigned char*>(found) - source.bytes + 1;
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

// Appends the text of one line from `from` (in column `column`) up to its
// line feed, the end of column 72 or an inline comment.
void append_line_text(const ScanState& scan, long from, long column, QuoteState& quotes,
                      StatementText& out)
{
    const Source& source = *scan.source;
    const unsigned char* bytes = source.bytes;
    // Room for the whole line first; what is not text is given back.
    long end = from;
    if (from < source.size) {
        const void* feed = std::memchr(bytes + from, '\n', static_cast<std::size_t>(source.size - from));
        end = feed == nullptr ? source.size : static_cast<const unsigned char*>(feed) - bytes;
    }
    std::size_t kept = out.text.size();
    out.text.resize(kept + static_cast<std::size_t>(end - from));
    out.offsets.resize(out.text.size());
    char* text = &out.text[0];
    long* offsets = out.offsets.data();
    const auto keep = [&](unsigned char c, long at) {
        text[kept] = static_cast<char>(c);
        offsets[kept] = at;
        ++kept;
    };
    for (long at = from; at < end && column <= LAST_STATEMENT_COLUMN; ++at) {
        const unsigned char c = bytes[at];
        if (!special_bytes[c] && quotes.open == 0) {
            keep(upper_cased[c], at);
            ++column;
            continue;
        }
        if (quotes.open != 0) {
            if (c == static_cast<unsigned char>(quotes.open))
                quotes.open = 0;  // a doubled quote closes and opens again
            keep(c, at);
        } else if (c == '!' && scan.mode.standard_form && column != 6) {
            break;
        } else if (c == '\'' || (c == '"' && scan.mode.standard_form)) {
            quotes.open = static_cast<char>(c);
            keep(c, at);
        } else if (c == '!' || c == '"') {
            keep(c, at);
        }
        column += c == '\t' ? TAB_COLUMNS : 1;
    }
    out.text.resize(kept);
    out.offsets.resize(kept);
}

// The initial line's text begins after the label field and column 6; a
// tab there begins the text after it. A character other than a digit or
// a blank in the label field is text already.
long initial_text_start(const Source& source, long line, long& column)
{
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
    out.text.clear();
    out.offsets.clear();
    out.begin = line_start_of(source, inside_first_line);
    QuoteState quotes;
    long column = 1;
    const long text_start = initial_text_start(source, out.begin, column);
    append_line_text(scan, text_start, column, quotes, out);
    long next = after_line_feed(source, out.begin);
    // Each further line as check_continuation sees it, from a line start.
    for (;;) {
        source.position = next;
        scan.tokenizer.column = 0;
        scan.tokenizer.column_advance = 0;
        scan.tokenizer.inside_quotes = false;
        scan.tokenizer.quote_open_at_line_end = quotes.open == '\'';
        if (next >= source.size || check_continuation(scan, 1) == 0)
            break;
        const long mark_end = source.position;
        append_line_text(scan, mark_end,
                         scan.tokenizer.column + scan.tokenizer.column_advance + 1, quotes, out);
        next = after_line_feed(source, mark_end);
    }
    out.end = next;
    scan.tokenizer = kept_state;
    source.position = kept_position;
}

long text_index_of(const StatementText& statement, long offset)
{
    const auto found =
        std::lower_bound(statement.offsets.begin(), statement.offsets.end(), offset);
    if (found == statement.offsets.end() || *found != offset)
        return -1;
    return static_cast<long>(found - statement.offsets.begin());
}
