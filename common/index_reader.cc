// The index file reader, and the field escapes that its writer uses.

#include "common/index_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/platform.h"

#include <sys/stat.h>
#include <unistd.h>

// Turns the TAB-separated text of an index into a UnitIndex, and escapes fields for the writing
// side. read_index_file loads the bytes under a size limit and hands them to parse_index_text,
// which checks the first line and the final line feed, reserves room by counting records, then
// splits line after line and passes the fields to the reader that record_kinds names. The readers
// index fields unchecked, so the field count in that table must cover the highest index its reader
// uses. After a failed parse `out` may hold the records read before the bad line, so use it only
// on INDEX_READ.
const char INDEX_FIRST_LINE[] = "MODLEX-INDEX\t2\n";
// Must stay as long as the line above: parse_index_text compares both over the length of the first
// and starts reading records at that offset.
const char INDEX_FIRST_LINE_VERSION_1[] = "MODLEX-INDEX\t1\n";

namespace {

// The highest value that read_count accepts, itself included; it has ten digits, hence the length
// check there.
constexpr long LINE_NUMBER_LIMIT = 1000000000L;

// The fields of one line: the first `count` of `items`, whose strings keep
// their room from line to line.
struct Fields {
    // Grows to the widest line met and never shrinks, so items from `count` on hold text of
    // earlier lines.
    std::vector<std::string> items;
    std::size_t count = 0;
    std::size_t size() const { return count; }
    // Not checked against `count`: an index past it can return stale text of an earlier line, so
    // the caller compares size() first.
    const std::string& operator[](std::size_t i) const { return items[i]; }
    std::string& back() { return items[count - 1]; }
    // Leaves one empty field, so back() is valid at once and an empty line counts as one field.
    void restart()
    {
        count = 0;
        add();
    }
    // A new string is made only when all kept ones are in use; otherwise the next one is emptied
    // and used again.
    void add()
    {
        if (count == items.size())
            items.emplace_back();
        items[count++].clear();
    }
};

// One line cut at its TABs, each field unescaped; false with a reason for
// a raw CR or a backslash that begins no escape. Plain runs of a field are
// appended whole.
bool split_fields(const char* line, long length, Fields& fields, std::string& reason)
{
    fields.restart();
    long i = 0;
    while (i < length) {
        long run = i;
        while (run < length && line[run] != '\t' && line[run] != '\r' && line[run] != '\\')
            ++run;
        fields.back().append(line + i, static_cast<std::size_t>(run - i));
        i = run;
        if (i == length)
            break;
        const char c = line[i];
        if (c == '\t') {
            // Starts a field even when nothing follows: "a", TAB, TAB, "b" gives three fields, and
            // a TAB at the end of a line gives an empty last one.
            fields.add();
        } else if (c == '\r') {
            reason = "a carriage return in a line";
            return false;
        } else {
            // A backslash as the last byte has no letter after it; the NUL put in its place
            // matches no case, so the line is refused.
            const char next = i + 1 < length ? line[i + 1] : '\0';
            switch (next) {
            case 't': fields.back() += '\t'; break;
            case 'r': fields.back() += '\r'; break;
            case 'n': fields.back() += '\n'; break;
            case '\\': fields.back() += '\\'; break;
            default: reason = "a backslash that begins no escape"; return false;
            }
            // Steps over the letter of the escape; the increment below then passes the backslash's
            // share, two bytes in all.
            ++i;
        }
        ++i;
    }
    return true;
}

// A line number, position or set number: decimal digits, 1 or more.
bool read_count(const std::string& text, long& value)
{
    // Leading zeros count towards the ten characters: "0000000012" reads as 12, while the same
    // number with one more zero is refused.
    if (text.empty() || text.size() > 10)
        return false;
    long result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    // `value` is written only after this check, so a refused text leaves it unchanged.
    if (result < 1 || result > LINE_NUMBER_LIMIT)
        return false;
    value = result;
    return true;
}

// A count that may be 0: an argument count, a rank.
bool read_count_or_zero(const std::string& text, long& value)
{
    // Only the single digit is taken as zero; "00" goes on to read_count, which refuses results
    // below 1.
    if (text == "0") {
        value = 0;
        return true;
    }
    return read_count(text, value);
}

// Writes straight into `out`, as an index has one unit record, where the other readers append to a
// vector. The line order is compared last, once both numbers have been read; a unit of a single
// line is valid.
bool read_unit(const Fields& f, UnitIndex& out)
{
    out.name = f[1];
    out.kind = f[2];
    out.source = f[3];
    return read_count(f[4], out.first_line) && read_count(f[5], out.last_line) &&
           !out.name.empty() && out.first_line <= out.last_line;
}

// Appends first and reads the number into the stored record. A bad number thus leaves the record
// in `out`, which is acceptable only because the parse then ends with INDEX_DAMAGED. read_include,
// read_common, read_member, read_equivalence and read_name work the same way.
bool read_entry(const Fields& f, UnitIndex& out)
{
    IndexEntry entry;
    entry.name = f[1];
    entry.source = f[3];
    out.entries.push_back(entry);
    return read_count(f[2], out.entries.back().line);
}

bool read_include(const Fields& f, UnitIndex& out)
{
    IndexInclude include;
    include.as_written = f[1];
    include.opened = f[2];
    include.source = f[4];
    out.includes.push_back(std::move(include));
    return read_count(f[3], out.includes.back().line);
}

bool read_common(const Fields& f, UnitIndex& out)
{
    IndexCommon common;
    common.block = f[1];
    common.source = f[3];
    common.length = f[4];
    out.commons.push_back(std::move(common));
    return read_count(f[2], out.commons.back().line);
}

// Only the position and the line are converted and checked; size, dimensions, elements and offset
// stay text as they stand in the file.
bool read_member(const Fields& f, UnitIndex& out)
{
    IndexMember member;
    member.block = f[1];
    member.name = f[3];
    member.type = f[4];
    member.size = f[5];
    member.dimensions = f[6];
    member.elements = f[7];
    member.offset = f[8];
    member.source = f[10];
    out.members.push_back(std::move(member));
    // The local record has been moved from, so the numbers must go into the stored one.
    IndexMember& kept = out.members.back();
    return read_count(f[2], kept.position) && read_count(f[9], kept.line);
}

bool read_equivalence(const Fields& f, UnitIndex& out)
{
    IndexEquivalence element;
    element.element = f[2];
    element.offset = f[3];
    element.source = f[5];
    out.equivalences.push_back(std::move(element));
    IndexEquivalence& kept = out.equivalences.back();
    return read_count(f[1], kept.set) && read_count(f[4], kept.line);
}

bool read_name(const Fields& f, UnitIndex& out)
{
    IndexName name;
    name.name = f[1];
    name.how = f[3];
    name.spelling = f[4];
    name.source = f[5];
    out.names.push_back(std::move(name));
    return read_count(f[2], out.names.back().line);
}

// A file's size: decimal digits, 0 or more, below 10^18.
bool read_size(const std::string& text, unsigned long long& value)
{
    // Eighteen digits stay below the range of unsigned long long, so the loop needs no overflow
    // check.
    if (text.empty() || text.size() > 18)
        return false;
    unsigned long long result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + static_cast<unsigned long long>(c - '0');
    }
    value = result;
    return true;
}

// A digest: 16 lower-case hexadecimal digits.
bool is_digest(const std::string& text)
{
    if (text.size() != 16)
        return false;
    for (const char c : text) {
        // Upper-case digits are refused, which leaves each digest a single spelling.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Checks before it appends, so a refused record adds nothing to `out`. The readers of arguments,
// prologues, uses, calls and actuals keep this order too.
bool read_source(const Fields& f, UnitIndex& out)
{
    IndexSource source;
    source.path = f[1];
    source.digest = f[3];
    if (source.path.empty() || !read_size(f[2], source.size) || !is_digest(source.digest))
        return false;
    out.sources.push_back(std::move(source));
    return true;
}

// Both fields are free text, so there is nothing to refuse.
bool read_parameter(const Fields& f, UnitIndex& out)
{
    out.parameters.push_back(IndexParameter{f[1], f[2]});
    return true;
}

// Positions count from 1, since read_count refuses 0. The name must not be empty, but the entry
// and the dimensions may be.
bool read_argument(const Fields& f, UnitIndex& out)
{
    IndexArgument argument;
    argument.entry = f[1];
    argument.name = f[3];
    argument.dimensions = f[4];
    if (argument.name.empty() || !read_count(f[2], argument.position))
        return false;
    out.arguments.push_back(std::move(argument));
    return true;
}

bool read_prologue(const Fields& f, UnitIndex& out)
{
    IndexPrologue prologue;
    prologue.source = f[1];
    // A prologue of one line passes, such as 5 to 5; 6 to 5 is refused.
    if (!read_count(f[2], prologue.first_line) || !read_count(f[3], prologue.last_line) ||
        prologue.first_line > prologue.last_line)
        return false;
    out.prologues.push_back(std::move(prologue));
    return true;
}

bool read_use(const Fields& f, UnitIndex& out)
{
    IndexUse use;
    use.name = f[1];
    use.role = f[2];
    use.source = f[5];
    if (use.name.empty() || !read_count(f[3], use.line) || !read_count(f[4], use.column))
        return false;
    out.uses.push_back(std::move(use));
    return true;
}

// Site, line and column start at 1, while the argument count may be 0 for a call without
// arguments.
bool read_call(const Fields& f, UnitIndex& out)
{
    IndexCall call;
    call.callee = f[2];
    call.source = f[5];
    call.kind = f[6];
    if (call.callee.empty() || !read_count(f[1], call.site) || !read_count(f[3], call.line) ||
        !read_count(f[4], call.column) || !read_count_or_zero(f[7], call.arguments))
        return false;
    out.calls.push_back(std::move(call));
    return true;
}

// Carries a site number as read_call does, but the two are not matched here: an actual is accepted
// whether or not a call with its site has been read.
bool read_actual(const Fields& f, UnitIndex& out)
{
    IndexActual actual;
    actual.what = f[3];
    actual.text = f[4];
    actual.type = f[5];
    actual.size = f[6];
    if (!read_count(f[1], actual.site) || !read_count(f[2], actual.position) ||
        !read_count_or_zero(f[7], actual.rank))
        return false;
    out.actuals.push_back(std::move(actual));
    return true;
}

// One row of the table that drives both the counting and the reading. `fields` is a minimum: a
// longer line is accepted and its extra fields are ignored. It must exceed the highest index used
// by `read`, as with 11 for member, whose reader goes up to f[10].
struct RecordKind {
    const char* name;
    std::size_t fields;  // the record name included
    bool (*read)(const Fields&, UnitIndex&);
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*reserve)(UnitIndex&, std::size_t);  // room for that many records
};

template <typename Record>
void reserve_room(std::vector<Record>& records, std::size_t count)
{
    records.reserve(count);
}

// The most frequent records first: a file holds far more uses, actuals
// and names than anything else.
const RecordKind record_kinds[] = {
    {"use", 6, read_use, [](UnitIndex& u, std::size_t n) { reserve_room(u.uses, n); }},
    {"actual", 8, read_actual, [](UnitIndex& u, std::size_t n) { reserve_room(u.actuals, n); }},
    {"name", 6, read_name, [](UnitIndex& u, std::size_t n) { reserve_room(u.names, n); }},
    {"call", 8, read_call, [](UnitIndex& u, std::size_t n) { reserve_room(u.calls, n); }},
    {"argument", 5, read_argument,
     [](UnitIndex& u, std::size_t n) { reserve_room(u.arguments, n); }},
    {"member", 11, read_member, [](UnitIndex& u, std::size_t n) { reserve_room(u.members, n); }},
    {"unit", 6, read_unit, [](UnitIndex&, std::size_t) {}},
    {"source", 4, read_source, [](UnitIndex& u, std::size_t n) { reserve_room(u.sources, n); }},
    {"entry", 4, read_entry, [](UnitIndex& u, std::size_t n) { reserve_room(u.entries, n); }},
    {"include", 5, read_include, [](UnitIndex& u, std::size_t n) { reserve_room(u.includes, n); }},
    {"common", 5, read_common, [](UnitIndex& u, std::size_t n) { reserve_room(u.commons, n); }},
    {"equivalence", 6, read_equivalence,
     [](UnitIndex& u, std::size_t n) { reserve_room(u.equivalences, n); }},
    {"parameter", 3, read_parameter,
     [](UnitIndex& u, std::size_t n) { reserve_room(u.parameters, n); }},
    {"prologue", 4, read_prologue,
     [](UnitIndex& u, std::size_t n) { reserve_room(u.prologues, n); }},
};

// Taken from the table, so a new row gets its counter in reserve_records without further change.
constexpr std::size_t RECORD_KIND_COUNT = sizeof record_kinds / sizeof record_kinds[0];

// The kind named by the `length` bytes at `name`, or null.
const RecordKind* find_record_kind(const char* name, std::size_t length)
{
    for (const RecordKind& kind : record_kinds) {
        // The first byte is read before the length is compared, so one byte must be readable at
        // `name` even for length 0. The lengths must agree before memcmp runs, which keeps it
        // inside the kind's name and stops "uses" from matching "use".
        if (kind.name[0] == name[0] && std::strlen(kind.name) == length &&
            std::memcmp(name, kind.name, length) == 0)
            return &kind;
    }
    return nullptr;
}

const RecordKind* find_record_kind(const std::string& name)
{
    return find_record_kind(name.data(), name.size());
}

// Room in `out` for every record of `text` by its kind, counted by the
// first field of each line, so that no vector grows record by record.
void reserve_records(const std::string& text, std::size_t start, UnitIndex& out)
{
    // One counter for each row of record_kinds, in the same order.
    std::size_t counts[RECORD_KIND_COUNT] = {};
    while (start < text.size()) {
        const char* line = text.data() + start;
        const void* feed = std::memchr(line, '\n', text.size() - start);
        const std::size_t length =
            feed == nullptr ? text.size() - start
                            : static_cast<std::size_t>(static_cast<const char*>(feed) - line);
        const void* tab = std::memchr(line, '\t', length);
        const RecordKind* kind = find_record_kind(
            line, tab == nullptr ? length : static_cast<std::size_t>(static_cast<const char*>(tab) - line));
        // The distance from the start of the table is the row number, and so the counter's index.
        // Unknown kinds need no room, as the parse skips them.
        if (kind != nullptr)
            ++counts[kind - record_kinds];
        // The extra 1 passes the line feed; after a last line without one, `start` ends beyond the
        // text and the loop stops.
        start += length + 1;
    }
    for (std::size_t i = 0; i < RECORD_KIND_COUNT; ++i) {
        if (counts[i] > 0)
            record_kinds[i].reserve(out, counts[i]);
    }
}

int damaged(std::string& error, long line, const std::string& reason)
{
    error = "line " + std::to_string(line) + ": " + reason;
    return INDEX_DAMAGED;
}

}  // namespace

namespace {

// The reverse of the switch in split_fields: a byte added here needs its case there, or written
// fields could not be read back.
constexpr std::array<char, 256> make_escape_letters()
{
    std::array<char, 256> letters{};
    letters['\t'] = 't';
    letters['\r'] = 'r';
    letters['\n'] = 'n';
    letters['\\'] = '\\';
    return letters;
}

// The letter after the backslash of each escaped byte; 0: written as it is.
constexpr std::array<char, 256> escape_letters = make_escape_letters();

}  // namespace

// The caller provides room for twice `length` bytes, the case where every byte is escaped. No NUL
// is added; the returned end tells how much was written and where a next field can go.
char* put_index_field(char* to, const char* field, std::size_t length)
{
    for (std::size_t k = 0; k < length; ++k) {
        // Without the cast, a byte above 127 would be a negative index where char is signed.
        const char letter = escape_letters[static_cast<unsigned char>(field[k])];
        if (letter == 0) {
            *to++ = field[k];
        } else {
            *to++ = '\\';
            *to++ = letter;
        }
    }
    return to;
}

std::string escape_index_field(const std::string& field)
{
    // Room for the worst case, then cut to what was written: "a", TAB, "b" takes 6 bytes here and
    // ends as 4.
    std::string out(2 * field.size(), '\0');
    out.resize(static_cast<std::size_t>(put_index_field(&out[0], field.data(), field.size()) - &out[0]));
    return out;
}

int parse_index_text(const std::string& text, UnitIndex& out, std::string& error)
{
    out = UnitIndex{};
    error.clear();
    const std::size_t first_length = std::strlen(INDEX_FIRST_LINE);
    // A text shorter than the first line, even an empty one, compares unequal and leaves here, so
    // text.back() below always has a character to return.
    if (text.compare(0, first_length, INDEX_FIRST_LINE) != 0 &&
        text.compare(0, first_length, INDEX_FIRST_LINE_VERSION_1) != 0)
        return damaged(error, 1, "not a source index of version 1 or 2");
    // Must come before the loop, whose search for a line feed relies on finding one.
    if (text.back() != '\n')
        return damaged(error, 0, "the last line has no line feed: the file is cut short");
    reserve_records(text, first_length, out);
    Fields fields;
    std::string reason;
    long line_number = 1;
    bool unit_seen = false;
    for (std::size_t start = first_length; start < text.size();) {
        // The first line was number 1, so the first pass makes this 2, the line of the unit
        // record.
        ++line_number;
        const std::size_t feed = text.find('\n', start);  // found: the text ends in one
        const long length = static_cast<long>(feed - start);
        // The length leaves out the line feed, and a line of exactly the limit passes.
        if (length > INDEX_LINE_LIMIT)
            return damaged(error, line_number, "a line longer than the limit");
        if (!split_fields(text.data() + start, length, fields, reason))
            return damaged(error, line_number, reason);
        // Moved on before the checks below, since the loop header has no step and `continue` would
        // otherwise meet the same line again.
        start = feed + 1;
        const RecordKind* kind = find_record_kind(fields[0]);
        if (line_number == 2 && (kind == nullptr || fields[0] != "unit"))
            return damaged(error, line_number, "the unit record must come second");
        if (kind == nullptr)
            continue;  // a record of a later version
        if (line_number > 2 && fields[0] == "unit")
            return damaged(error, line_number, "a second unit record");
        // Has to precede the reader: with five fields in a use record, f[5] would be text left by
        // an earlier line or lie past the strings.
        if (fields.size() < kind->fields)
            return damaged(error, line_number,
                           std::string("too few fields in a ") + kind->name + " record");
        if (!kind->read(fields, out))
            return damaged(error, line_number,
                           std::string("a bad number in a ") + kind->name + " record");
        unit_seen = true;
    }
    // Reached when the text ends right after its first line, so that the loop never ran.
    if (!unit_seen)
        return damaged(error, 2, "no unit record");
    return INDEX_READ;
}

// `error` stays empty for INDEX_MISSING, so a caller tells an absent file by the status alone. The
// descriptor is closed on each path after a successful open.
int read_index_file(const std::string& path, UnitIndex& out, std::string& error)
{
    out = UnitIndex{};
    error.clear();
    struct stat status;
    const int descriptor = open_existing_for_reading(path, status);
    if (descriptor < 0) {
        // Saved at once, before another call can change errno.
        const int number = errno;
        if (number == ENOENT)
            return INDEX_MISSING;
        if (number == EISDIR || number == EINVAL) {
            error = path + ": not a regular file";
            return INDEX_DAMAGED;
        }
        error = file_failure_reason(number, false);
        return INDEX_UNREADABLE;
    }
    // Refused by its reported size, before memory is taken for it.
    if (status.st_size > INDEX_FILE_LIMIT) {
        close(descriptor);
        error = path + ": larger than a source index can be";
        return INDEX_DAMAGED;
    }
    // Room for one byte more than the file's size tells whether it has
    // grown since; it is read up to one byte past the limit at most.
    const std::size_t most = static_cast<std::size_t>(INDEX_FILE_LIMIT) + 1;
    std::string text(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t filled = 0;
    bool failed = false;
    for (;;) {
        const ssize_t got = injected_read_failure()
                                ? -1
                                : read(descriptor, &text[filled], text.size() - filled);
        // A read interrupted by a signal has delivered nothing and is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        filled += static_cast<std::size_t>(got);
        // One byte past the limit is enough to know that the file is too large.
        if (filled == most)
            break;
        // Full without an end of file means the file grew after its size was taken: 100 bytes get
        // a buffer of 101, then 202, never more than `most`.
        if (filled == text.size())
            text.resize(std::min(most, 2 * text.size()));
    }
    // Taken before close, which may set errno itself.
    const int number = errno;
    close(descriptor);
    if (failed) {
        error = file_failure_reason(number, false);
        return INDEX_UNREADABLE;
    }
    if (static_cast<long>(filled) > INDEX_FILE_LIMIT) {
        error = path + ": larger than a source index can be";
        return INDEX_DAMAGED;
    }
    // Drops the unused NUL bytes; left in place, they would hide the final line feed that
    // parse_index_text looks for.
    text.resize(filled);
    const int result = parse_index_text(text, out, error);
    if (result != INDEX_READ)
        error = path + ": " + error;
    return result;
}
