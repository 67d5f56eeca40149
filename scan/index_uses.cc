// The records of version 2 of the source index: see index_uses.h.
//
// Each statement after the unit's head is read for its names as it
// begins (scan/statement_roles.h); what its text leaves open is settled
// when the unit ends, from the unit's records: a name with a list is an
// array element or substring, a statement function or a function
// reference, and only the names given whole (or as an element) to a
// function or a CALL are passed.

#include "scan/index_uses.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "common/index_reader.h"
#include "scan/line_classifier.h"
#include "scan/scan_state.h"
#include "scan/symbol_table.h"

namespace {

// A line's offset is searched for this far back at most; no statement
// text lies further into its line.
constexpr long LINE_LOOK_BACK = 4096;

// A name longer than NAME_LIMIT loses its tail here just as it does when note_statement_uses
// copies it, so a lookup key made from an argument's text agrees with the name kept in a note. The
// length must not be negative, since it is cast to an unsigned size.
std::string cut_name(const char* name, long length)
{
    return std::string(name, static_cast<std::size_t>(std::min<long>(length, NAME_LIMIT)));
}

long line_start(const Source& source, long offset)
{
    // The offset is clamped into the source first. The search covers the bytes before it and not
    // the byte at it, so an offset that stands on a newline gives the start of the line which that
    // newline ends.
    const long at = std::max(0L, std::min(offset, source.size));
    const void* feed = memrchr(source.bytes, '\n', static_cast<std::size_t>(at));
    return feed == nullptr ? 0 : static_cast<const unsigned char*>(feed) - source.bytes + 1;
}

// The column (from 1, a tab one column) of the byte at `offset`.
long column_of(const Source& source, long offset)
{
    offset = std::max(0L, std::min(offset, source.size));
    // When no newline lies in the window, the column is counted from the window's start, so it
    // never exceeds LINE_LOOK_BACK + 1.
    const long stop = std::max(0L, offset - LINE_LOOK_BACK);
    const void* feed = memrchr(source.bytes + stop, '\n', static_cast<std::size_t>(offset - stop));
    const long at = feed == nullptr ? stop : static_cast<const unsigned char*>(feed) - source.bytes + 1;
    return offset - at + 1;
}

// The offset of the line after the one that begins at `start`.
long next_line(const Source& source, long start)
{
    // The start must not lie past the source's end, because the difference is cast to an unsigned
    // size. A last line without a newline gives source.size, and that value ends the loops that
    // step by lines.
    const void* feed = std::memchr(source.bytes + start, '\n',
                                   static_cast<std::size_t>(source.size - start));
    return feed == nullptr ? source.size
                           : static_cast<const unsigned char*>(feed) - source.bytes + 1;
}

bool comment_line(const ReadingRules& rules, const Source& source, long start)
{
    // The test against the size comes first because next_line stays at source.size once it is
    // there: a walk over comment lines would not end if the end of the source could count as a
    // comment.
    return start < source.size &&
           classify_line(rules, source.bytes + start, source.size - start) == LINE_COMMENT;
}

// A comment line with nothing on it but its mark and blanks.
bool blank_comment(const Source& source, long start)
{
    const long end = next_line(source, start);
    long at = start;
    // The line feed counts as blank because next_line puts it inside the line's range. Without
    // that, a line with only its mark would seem to hold text.
    const auto blank = [&source](long k) {
        const unsigned char c = source.bytes[k];
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    while (at < end && blank(at))
        ++at;
    // Whatever character comes first after the blanks is taken as the mark. "C  " is therefore
    // blank and "C x" is not, and a line of blanks alone has no mark to step over and is blank
    // too.
    if (at < end)
        ++at;  // the mark
    while (at < end && blank(at))
        ++at;
    return at >= end;
}

// The comment lines [from, to) less the blank ones at either end, as one
// prologue record.
void add_prologue(ScanState& scan, long from, long to)
{
    const Source& source = *scan.source;
    long first = -1, last = -1;
    for (long at = from; at < to; at = next_line(source, at)) {
        if (blank_comment(source, at))
            continue;
        if (first < 0)
            first = at;
        last = at;
    }
    // An empty range, or one of blank comments alone, gives no record.
    if (first < 0)
        return;
    IndexPrologue prologue;
    prologue.source = scan.index.paths[static_cast<std::size_t>(index_current_path(scan))];
    prologue.first_line = index_line_at(scan, first);
    prologue.last_line = index_line_at(scan, last);
    scan.index.uses.prologues.push_back(prologue);
}

bool same_place(const IndexStatement& a, const IndexStatement& b)
{
    // The offset alone is not enough, since an included file and the file that includes it can
    // both have a statement beginning at the same offset.
    return a.depth == b.depth && a.generation == b.generation && a.offset == b.offset;
}

// Whether the arguments of a list are kept: a CALL's always, a name's
// unless the table already holds it as an array (whose lists are
// subscripts).
bool keeps_arguments(ScanState& scan, const RoleName& role, const char* name)
{
    if (role.call_target)
        return true;
    // The table is asked while the unit is still being read, so a name that becomes an array later
    // has its arguments kept here. That does no harm to the output: list_kind looks again when the
    // unit ends, and the arguments of an element are not written.
    return symbol_category(scan, name) != CATEGORY_ARRAY;
}

// A Hollerith constant's characters from the source, whose blanks the
// statement's text has lost: nH and the n bytes after the H on its line.
void hollerith_as_written(ScanState& scan, const RoleArgument& argument, IndexActualNote& actual)
{
    const StatementText& statement = *scan.index.statement;
    const Source& source = *scan.source;
    // The index found in the compact text is also applied to the written text further down, so the
    // two must agree up to and including the H.
    const std::size_t h = actual.compact.find_first_of("Hh");
    if (h == std::string::npos)
        return;
    // The offsets table maps a character of the statement's text to its byte in the source, so
    // this is the byte just after the H.
    const long after = statement.offsets[static_cast<std::size_t>(argument.from) + h] + 1;
    std::string characters;
    // The count is of source bytes with blanks included, and it stops early at the end of the line
    // or of the source. For 5HA B C the compact text is 5HABC, and the five bytes read here
    // restore "A B C".
    for (long at = after; at < source.size && static_cast<long>(characters.size()) < actual.shape.length &&
                          source.bytes[at] != '\n' && source.bytes[at] != '\r';
         ++at)
        characters += static_cast<char>(source.bytes[at]);
    // This replaces everything after the H, so it has to run after both the written text and the
    // shape's length have been filled in, as keep_actuals does.
    actual.written = actual.written.substr(0, h + 1) + characters;
}

void keep_actuals(ScanState& scan, const RoleName& role, IndexUseNote& note)
{
    IndexUses& uses = scan.index.uses;
    const StatementText& statement = *scan.index.statement;
    // All notes share one list of actuals, and a note keeps its first index and its argument
    // count. The entries of one note must therefore be pushed together, with nothing from another
    // note between them.
    note.first_actual = static_cast<int>(uses.actuals.size());
    for (int k = 0; k < role.argument_count; ++k) {
        const RoleArgument& argument =
            uses.roles.arguments[static_cast<std::size_t>(role.first_argument + k)];
        IndexActualNote actual;
        actual.compact.assign(statement.text, static_cast<std::size_t>(argument.from),
                              static_cast<std::size_t>(argument.to - argument.from));
        index_write_text(scan, argument.from, argument.to, actual.written);
        actual.shape = actual_shape(statement.text.data(), statement.offsets.data(), argument.from,
                                    argument.to, scan.mode.standard_form);
        if (actual.shape.shape == ACTUAL_HOLLERITH)
            hollerith_as_written(scan, argument, actual);
        uses.actuals.push_back(std::move(actual));
    }
}

}  // namespace

void clear_index_uses(IndexUses& uses)
{
    // Forgetting the last place walked keeps a place left from earlier reading from matching a
    // statement that is still to be noted.
    uses.walked = IndexStatement{};
    uses.statements = 0;
    // Notes refer to other notes and to actuals by index, so both lists have to be emptied
    // together.
    uses.notes.clear();
    uses.actuals.clear();
    uses.dummies.clear();
    uses.prologues.clear();
    uses.intrinsics.clear();
}

void note_statement_uses(ScanState& scan)
{
    ScanIndex& index = scan.index;
    IndexUses& uses = index.uses;
    // The return comes before the place is stored, so a statement of an interface body leaves the
    // remembered place as it was.
    if (scan.inside_interface)
        return;  // an interface body gives no record
    const int depth = scan.includes.depth - 1;
    // A statement may be offered more than once. Its place is compared with the last one walked,
    // so a second call in a row for the same statement adds no second set of notes.
    const IndexStatement statement{depth, index.levels[depth].generation, scan.statement_start};
    if (same_place(statement, uses.walked))
        return;
    uses.walked = statement;
    // The statement's text, offsets and class are read through the index below, so the current
    // statement has to be assembled before they are used.
    index_assemble_current(scan);
    const StatementText& text = *index.statement;
    read_statement_roles(text.text.data(), text.offsets.data(),
                         static_cast<long>(text.text.size()), *index.classified,
                         scan.mode.standard_form, uses.roles);
    if (uses.roles.names.empty())
        return;
    // Statements with names are numbered from 1. settle_notes uses the number to find where a
    // statement function's notes end, so notes of different statements must not share one.
    uses.statements += 1;
    // The role reader numbers owners within the statement, and adding the base turns that into an
    // index over the unit. With 40 notes already kept, owner 2 becomes note 42. This holds because
    // the loop below pushes exactly one note for each role and skips none.
    const int base = static_cast<int>(uses.notes.size());
    const int path = index_current_path(scan);
    if (path < 0)
        return;  // a file the index has no path of
    const Source& source = *scan.source;
    long line_begin = -1, line = 0;  // the line of the last note
    for (const RoleName& role : uses.roles.names) {
        IndexUseNote note;
        // No terminator is written here, and the name is read as a C string further down, so the
        // rest of the array must already be zero when the note is made.
        std::memcpy(note.name.data(), text.text.data() + role.at,
                    static_cast<std::size_t>(std::min<long>(role.length, NAME_LIMIT)));
        note.role = role.role;
        note.path = path;
        const long offset = text.offsets[static_cast<std::size_t>(role.at)];
        note.column = column_of(source, offset);
        // The offset less the column plus 1 is the start of the line: a name at offset 126 in a
        // line that begins at 120 has column 7, and 126 - 7 + 1 is 120 again. The line number is
        // looked up anew only when this start changes, so names on one line share a lookup.
        if (offset - note.column + 1 != line_begin) {
            line_begin = offset - note.column + 1;
            line = index_line_at(scan, offset);
        }
        note.line = line;
        note.statement = uses.statements;
        note.owner = role.owner >= 0 ? base + role.owner : -1;
        note.position = role.position;
        note.has_list = role.has_list;
        note.declaration = role.declaration;
        note.call_target = role.call_target;
        note.write_unit = role.write_unit;
        note.defines = role.defines;
        note.after_equals = role.after_equals;
        note.argument_count = role.argument_count;
        // A CALL without a list also comes through here and gets a first index with no entries
        // behind it. The list of a declaration is not kept as arguments.
        if ((role.has_list || role.call_target) && !role.declaration &&
            keeps_arguments(scan, role, note.name.data()))
            keep_actuals(scan, role, note);
        // These names matter later for a name passed as an argument that has no symbol record:
        // append_actual then takes it for a procedure if it is in this list.
        if (uses.roles.intrinsic_statement)
            uses.intrinsics.emplace_back(note.name.data());
        uses.notes.push_back(note);
    }
}

void note_dummy_arguments(ScanState& scan, const std::string& entry)
{
    index_assemble_current(scan);
    const std::string& text = scan.index.statement->text;
    const StatementClass& head = *scan.index.classified;
    // The class has to be of a statement that can head a list of dummy arguments and has to give
    // the place of a name, since the search for the list starts from there.
    if ((head.kind != STATEMENT_SUBROUTINE && head.kind != STATEMENT_FUNCTION &&
         head.kind != STATEMENT_ENTRY) ||
        head.name_start < 0)
        return;
    const long size = static_cast<long>(text.size());
    long at = head.name_start + head.name_length;
    // The list has to follow the name at once. A head without one leaves no argument records.
    if (at >= size || text[static_cast<std::size_t>(at)] != '(')
        return;
    long position = 0;
    // Each turn takes the text up to the next comma or the closing parenthesis. S(A,*,B) gives A
    // at position 1, * at 2 and B at 3. An empty item is skipped and does not use up a position.
    for (++at; at < size;) {
        long end = at;
        while (end < size && text[static_cast<std::size_t>(end)] != ',' &&
               text[static_cast<std::size_t>(end)] != ')')
            ++end;
        if (end > at) {
            IndexArgument argument;
            argument.entry = entry;
            argument.position = ++position;
            argument.name = cut_name(text.data() + at, end - at);
            // An alternate return has no declaration to look up, so its dimensions are set at
            // once; those of the other arguments are found when the unit's records are written.
            if (argument.name == "*")
                argument.dimensions = "*";
            scan.index.uses.dummies.push_back(argument);
        }
        if (end >= size || text[static_cast<std::size_t>(end)] == ')')
            break;
        at = end + 1;
    }
}

void note_prologues(ScanState& scan, bool after)
{
    const Source& source = *scan.source;
    const ReadingRules& rules = reading_rules(scan.mode.standard_form);
    // The walk begins from the start of the head's line, so a head that does not begin in the
    // first column still has its whole line excluded from the prologue above it.
    const long head = line_start(source, scan.statement_start);
    long first = head;
    while (first > 0) {
        // As first is the start of a line, first - 1 is the newline that ends the line before, and
        // line_start searches ahead of that newline. With a first line "C a" and the head at
        // offset 4, the search covers bytes 0 to 2 and gives 0.
        const long previous = line_start(source, first - 1);
        if (!comment_line(rules, source, previous))
            break;
        first = previous;
    }
    add_prologue(scan, first, head);
    if (!after)
        return;
    // After the line of the head's last character: the assembler's end
    // lies past the comment lines that follow a statement.
    index_assemble_current(scan);
    const std::vector<long>& offsets = scan.index.statement->offsets;
    const long last_text = offsets.empty() ? head : offsets.back();
    // The clamp keeps the position on the head's line or later and inside the source. For a head
    // continued over several lines, the last character's line counts and not the first.
    const long end = next_line(source, std::max(head, std::min(last_text, source.size - 1)));
    long last = end;
    // comment_line is false at the end of the source, so the loop also ends when comments run to
    // the last line.
    while (comment_line(rules, source, last))
        last = next_line(source, last);
    add_prologue(scan, end, last);
}

// --- The records, when the unit ends ---------------------------------------

namespace {

// What a name with a list turns out to be.
enum ListKind {
    // This stays the kind of a name without a list, of one in a declaration and of a CALL's
    // target, which is known as a call without asking its record.
    LIST_NONE = 0,
    LIST_ELEMENT,             // array element or substring
    LIST_FUNCTION,            // a function of the unit's records: a call
    LIST_STATEMENT_FUNCTION,  // a reference to one, or its definition
    LIST_INTRINSIC,           // no record: an intrinsic function
};

// The first record of each name of the unit, by an open-addressed table
// of record numbers, a power of two in size and at most half full.
struct RecordIndex {
    std::vector<int32_t> slots;  // -1: empty
};

uint32_t hash_of(const char* name)
{
    // Unsigned arithmetic makes the overflow of the multiplication well defined. The cast of each
    // character keeps one above 127 from being extended with its sign, so the hash does not depend
    // on whether char is signed.
    uint32_t hash = 2166136261u;
    for (; *name != '\0'; ++name)
        hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    return hash;
}

std::size_t slot_of(ScanState& scan, const RecordIndex& index, const char* name)
{
    // The mask works because the table's size is a power of two. The result is the slot that holds
    // the name or the empty slot where it belongs, so one search serves both building and lookup.
    // It ends because the table keeps empty slots; after the last slot it goes on at 0.
    const std::size_t mask = index.slots.size() - 1;
    for (std::size_t slot = hash_of(name) & mask;; slot = (slot + 1) & mask) {
        const int32_t record = index.slots[slot];
        if (record < 0 || std::strcmp(symbol_at(scan, record).name, name) == 0)
            return slot;
    }
}

void build_record_index(ScanState& scan, RecordIndex& index)
{
    std::size_t size = 16;
    // Seven symbols need 2 * 7 + 2 = 16 slots and keep the first size; eight need 18 and double it
    // to 32. At least half the slots stay empty, so a search for an absent name ends.
    while (size < 2 * static_cast<std::size_t>(scan.table.count) + 2)
        size *= 2;
    index.slots.assign(size, -1);
    for (long i = 0; i < scan.table.count; ++i) {
        const SymbolRecord& symbol = symbol_at(scan, i);
        // Equivalence records are left out so that they cannot stand in for a name; a name with no
        // other record counts as having none.
        if (symbol.storage == STORAGE_EQUIVALENCE)
            continue;
        const std::size_t slot = slot_of(scan, index, symbol.name);
        // A filled slot means that an earlier record has this name already, and the earlier one
        // stays.
        if (index.slots[slot] < 0)
            index.slots[slot] = static_cast<int32_t>(i);
    }
}

struct Resolver {
    // The scan and the layout are borrowed and must outlive the resolver. The record table has to
    // be built before the first lookup, since with no slots the mask in slot_of would be
    // meaningless.
    ScanState* scan;
    const IndexLayout* layout;
    LiteralSizes sizes;
    RecordIndex records;
};

const SymbolRecord* record_of(const Resolver& r, const char* name)
{
    const int32_t record = r.records.slots[slot_of(*r.scan, r.records, name)];
    // The pointer leads to the symbol's own record, not a copy, and settle_notes keeps such
    // pointers for all notes. The symbol table must therefore not change while the records are
    // being written.
    return record < 0 ? nullptr : &symbol_at(*r.scan, record);
}

const SymbolRecord* record_of(const Resolver& r, const std::string& name)
{
    return record_of(r, name.c_str());
}

bool is_procedure_record(const SymbolRecord& record)
{
    // The storage matters as much as the category: a function of STORAGE_OWN is the unit's own
    // name, and given as an argument it stands for the result's value, not for a procedure.
    return (record.category == CATEGORY_FUNCTION || record.category == CATEGORY_SUBROUTINE) &&
           (record.storage == STORAGE_EXTERNAL || record.storage == STORAGE_ARGUMENT);
}

int list_kind(const SymbolRecord* record)
{
    // A name without a record gets neither a use nor a call record. Its kind still counts when it
    // is an argument itself, where append_actual then writes it as an expression.
    if (record == nullptr)
        return LIST_INTRINSIC;
    if (record->category == CATEGORY_ARRAY)
        return LIST_ELEMENT;
    if (record->category == CATEGORY_STATEMENT_FUNCTION)
        return LIST_STATEMENT_FUNCTION;
    if (record->category == CATEGORY_FUNCTION)
        return LIST_FUNCTION;
    return LIST_ELEMENT;  // a CHARACTER variable's substring, or what the reading made of it
}

// A name's type from its record (declared) or its first letter.
IndexNameType name_type(const Resolver& r, const SymbolRecord* record, const std::string& name)
{
    IndexNameType type;
    // This says that the name has a record, not that its type was declared: a recorded name
    // without an explicit type still takes its type from the implicit rules below.
    type.known = record != nullptr;
    if (record != nullptr && record->explicit_type == 1) {
        type.type = record->type;
        type.size = record->size;
        return type;
    }
    const ImplicitEntry entry = implicit_entry(*r.scan, name.c_str());
    type.type = entry.type;
    type.size = entry.size;
    return type;
}

OperandType record_type(const Resolver& r, const SymbolRecord* record, const std::string& name)
{
    const IndexNameType type = name_type(r, record, name);
    OperandType result;
    result.type = type.type;
    const long long size = index_element_size(*r.scan, *r.layout, name, type);
    // Every negative size becomes -1 here. append_actual asks for the element size itself when the
    // argument is a plain name, because it has to tell -2 from the others to write "*".
    result.size = size < 0 ? -1 : static_cast<long>(size);
    return result;
}

NameFacts name_facts(void* context, const char* name, long length)
{
    // expression_type hands the context back as it got it, so it must be the resolver that
    // append_actual passes. The name comes with a length, hence the copy before the lookup.
    const Resolver& r = *static_cast<const Resolver*>(context);
    const std::string key = cut_name(name, length);
    NameFacts facts;
    const SymbolRecord* record = record_of(r, key);
    if (record == nullptr)
        return facts;
    facts.recorded = true;
    facts.type = record_type(r, record, key);
    facts.function = record->category == CATEGORY_FUNCTION ||
                     record->category == CATEGORY_STATEMENT_FUNCTION;
    facts.element = record->category == CATEGORY_ARRAY;
    return facts;
}

// A short field of an actual record (its type's size): a word or a
// number, kept on the stack.
struct ShortField {
    // A 64-bit number takes at most 20 characters with its sign, so it fits with its terminator.
    // The dash stands until something is set and means that the size is not known.
    char text[24] = "-";
};

void set_word(ShortField& field, const char* word)
{
    std::strncpy(field.text, word, sizeof field.text - 1);
    // strncpy writes no terminator when the word fills the space, so the last byte is set by hand.
    field.text[sizeof field.text - 1] = '\0';
}

void set_number(ShortField& field, long value)
{
    *std::to_chars(field.text, field.text + sizeof field.text - 1, value).ptr = '\0';
}

void set_number_or_dash(ShortField& field, long value)
{
    if (value < 0)
        set_word(field, "-");
    else
        set_number(field, value);
}

long rank_of(ScanState& scan, const std::string& name)
{
    const std::string dimensions = index_declared_dimensions(scan.index, name);
    if (dimensions.empty())
        return 0;
    long rank = 1, depth = 0;
    for (const char c : dimensions) {
        // The depth is brought up to date before the comma is tested, so commas count only
        // directly inside the outer parentheses. (5,N(1,2),3) has two of those and gives rank 3;
        // the comma within N(1,2) lies at depth 2.
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        rank += c == ',' && depth == 1;
    }
    return rank;
}

bool declared_intrinsic(const ScanState& scan, const std::string& name)
{
    const std::vector<std::string>& names = scan.index.uses.intrinsics;
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Appends a TAB and `number`.
char* put_number(char* at, long number)
{
    *at++ = '\t';
    // There is no check for a failed conversion, so the caller must leave 25 bytes: the tab and up
    // to 24 characters. A 64-bit number needs no more than 20.
    return std::to_chars(at, at + 24, number).ptr;
}

// Appends a TAB and `word`, of at most `room` characters that need no
// escape.
char* put_word(char* at, const char* word, std::size_t room)
{
    *at++ = '\t';
    const std::size_t length = strnlen(word, room);
    std::memcpy(at, word, length);
    return at + length;
}

// An actual record in three pieces: its numbers and class, its text
// escaped, its type, size and rank. Types and sizes are short words.
void add_actual_record(std::string& out, long site, long position, const char* what,
                       const std::string& written, const char* type, const char* size,
                       long rank)
{
    constexpr std::size_t WORD_ROOM = 24;
    // The first piece takes at most 6 + 25 + 25 + 25 + 1 = 82 bytes and the last 25 + 25 + 25 + 1
    // = 76, so both fit. The text between them has no fixed limit and goes straight into the
    // output.
    char buffer[128];
    char* at = buffer;
    std::memcpy(at, "actual", 6);
    at = put_number(put_number(at + 6, site), position);
    at = put_word(at, what, WORD_ROOM);
    *at++ = '\t';
    out.append(buffer, static_cast<std::size_t>(at - buffer));
    const std::size_t start = out.size();
    // The output is grown to two bytes for each character of the text, the most that escaping is
    // allowed to need, and cut back to what was written. The pointer is taken after the growth,
    // since resizing may move the string.
    out.resize(start + 2 * written.size());
    char* const end = put_index_field(&out[start], written.data(), written.size());
    out.resize(static_cast<std::size_t>(end - &out[0]));
    // The buffer is used again from its start; its first piece has already been copied to the
    // output.
    at = put_word(put_word(buffer, type, WORD_ROOM), size, WORD_ROOM);
    at = put_number(at, rank);
    *at++ = '\n';
    out.append(buffer, static_cast<std::size_t>(at - buffer));
}

// An actual argument's record: class, text, type, size, rank.
void append_actual(const Resolver& r, long site, long position, const IndexActualNote& actual,
                   std::string& out)
{
    ScanState& scan = *r.scan;
    const char* what = "expression";
    const char* type = "-";
    ShortField size;
    long rank = 0;
    const ActualLiteral& shape = actual.shape;
    // Type 0 is no known type, so its size is written as a dash whatever the operand says.
    const auto set_type = [&type, &size](const OperandType& t) {
        type = index_type_word(static_cast<int16_t>(t.type));
        set_number_or_dash(size, t.type == 0 ? -1 : t.size);
    };
    // The compact text stands alone here, so it is read from 0 without source offsets. The
    // const_cast is there because the callback's context is a plain void pointer; name_facts turns
    // it back into a const resolver.
    const auto typed_expression = [&]() {
        return expression_type(actual.compact.data(), nullptr, 0,
                               static_cast<long>(actual.compact.size()), scan.mode.standard_form,
                               r.sizes, name_facts, const_cast<Resolver*>(&r));
    };
    switch (shape.shape) {
    case ACTUAL_LABEL:
        what = "label";
        // An empty type says that a label has none, while the dash that type starts with says that
        // it is not known. The size is set the same way.
        type = "";
        set_word(size, "");
        break;
    case ACTUAL_HOLLERITH:
        what = "hollerith";
        type = "";
        set_number(size, shape.length);
        break;
    case ACTUAL_CONSTANT: {
        what = "constant";
        const LiteralSizes& sizes = r.sizes;
        const long base = shape.type == TYPE_INTEGER   ? sizes.integer
                          : shape.type == TYPE_COMPLEX ? sizes.complex
                          : shape.type == TYPE_LOGICAL ? sizes.logical
                                                       : sizes.real;
        OperandType constant;
        constant.type = shape.type;
        // A character constant's size is its length. A kind given in the text leaves the size
        // unknown, and that test comes before double precision, which takes twice the base: 8 when
        // a real has 4.
        constant.size = shape.type == TYPE_CHARACTER ? shape.length
                        : shape.kind_given           ? -1
                        : shape.double_precision     ? 2 * base
                                                     : base;
        set_type(constant);
        break;
    }
    case ACTUAL_NAME: {
        const std::string name = cut_name(actual.compact.data(), static_cast<long>(actual.compact.size()));
        const SymbolRecord* record = record_of(r, name);
        // A name with a record is judged by that record alone. The list of declared intrinsics is
        // asked just for names that have none.
        if ((record != nullptr && is_procedure_record(*record)) ||
            (record == nullptr && declared_intrinsic(scan, name))) {
            what = "procedure";
            type = "";
            set_word(size, "");
            // A function passed as an argument carries its result's type and size. A subroutine or
            // an intrinsic leaves both fields empty.
            if (record != nullptr && record->category == CATEGORY_FUNCTION)
                set_type(record_type(r, record, name));
            break;
        }
        what = "name";
        if (record != nullptr) {
            const IndexNameType declared = name_type(r, record, name);
            const long long element = index_element_size(scan, *r.layout, name, declared);
            type = index_type_word(declared.type);
            // A size of -2 is written as "*", and any other negative size as a dash. A name
            // without a record skips this block and keeps dashes and rank 0.
            if (element == -2)
                set_word(size, "*");
            else
                set_number_or_dash(size, static_cast<long>(element));
            rank = record->category == CATEGORY_ARRAY ? rank_of(scan, name) : 0;
        }
        break;
    }
    case ACTUAL_REFERENCE: {
        const long length = static_cast<long>(
            std::find(actual.compact.begin(), actual.compact.end(), '(') - actual.compact.begin());
        // The name is the text before the first parenthesis. Its record decides between an element
        // and an expression, so a reference to a function of any kind becomes an expression; the
        // type is worked out alike for both.
        const int kind = list_kind(record_of(r, cut_name(actual.compact.data(), length)));
        what = kind == LIST_ELEMENT ? "element" : "expression";
        set_type(typed_expression());
        break;
    }
    default:
        set_type(typed_expression());
        break;
    }
    add_actual_record(out, site, position, what, actual.written, type, size.text, rank);
}

// The commonest record, put together in a buffer and appended at once:
// the name holds only name characters (NAME_LIMIT at most), the role is a
// word of use_role_word and `path_field` is escaped already.
void add_use_record(std::string& out, const char* name, const char* role, long line, long column,
                    const std::string& path_field)
{
    constexpr std::size_t NUMBER_ROOM = 24;
    // The tabs and "use" take 8 bytes, the name and the two numbers have room of their own, and 56
    // bytes are left for the role word. The path can be of any length and is therefore appended
    // separately.
    char buffer[64 + NAME_LIMIT + 2 * NUMBER_ROOM];
    const std::size_t name_length = strnlen(name, NAME_LIMIT), role_length = std::strlen(role);
    char* at = buffer;
    std::memcpy(at, "use\t", 4);
    at += 4;
    std::memcpy(at, name, name_length);
    at += name_length;
    *at++ = '\t';
    std::memcpy(at, role, role_length);
    at += role_length;
    *at++ = '\t';
    at = std::to_chars(at, at + NUMBER_ROOM, line).ptr;
    *at++ = '\t';
    at = std::to_chars(at, at + NUMBER_ROOM, column).ptr;
    *at++ = '\t';
    out.append(buffer, static_cast<std::size_t>(at - buffer));
    out += path_field;
    out += '\n';
}

// What the unit's records make of each note: the list kind of a name with
// a list, the final role, and whether a statement function's definition
// takes the note out (its own dummy arguments, there and in its
// expression).
struct Settled {
    // The five lists run parallel to the notes: index i in each belongs to note i.
    std::vector<const SymbolRecord*> records;
    std::vector<int> kinds;
    std::vector<int> roles;
    std::vector<unsigned char> dropped;
    std::vector<unsigned char> recorded;
};

bool calls_out(const IndexUseNote& note, int kind)
{
    // A statement function's reference gets the role of a called name but does not count here, so
    // it has no call record and its arguments are not marked as passed.
    return note.call_target || kind == LIST_FUNCTION;
}

void settle_notes(const Resolver& r, Settled& s)
{
    const std::vector<IndexUseNote>& notes = r.scan->index.uses.notes;
    const std::size_t count = notes.size();
    s.kinds.assign(count, LIST_NONE);
    s.roles.assign(count, USE_USED);
    s.dropped.assign(count, 0);
    s.recorded.assign(count, 0);
    s.records.assign(count, nullptr);
    // The kinds of all notes are settled before any role, because a note's role depends on the
    // kind of its owner.
    for (std::size_t i = 0; i < count; ++i) {
        const IndexUseNote& note = notes[i];
        const SymbolRecord* record = record_of(r, note.name.data());
        s.records[i] = record;
        s.recorded[i] = record != nullptr;
        if (note.has_list && !note.declaration && !note.call_target)
            s.kinds[i] = list_kind(record);
        // A function's own name with a list, set: its result's substring.
        if (s.kinds[i] == LIST_FUNCTION && note.role == USE_SET && record->storage == STORAGE_OWN)
            s.kinds[i] = LIST_ELEMENT;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const IndexUseNote& note = notes[i];
        int role = note.role;
        const int kind = s.kinds[i];
        // The order decides: a call comes first, then a statement function, then the unit of a
        // WRITE. Such a unit is set when its record is of character type, as the output then goes
        // into the variable, and merely used otherwise.
        if (note.call_target || kind == LIST_FUNCTION)
            role = USE_CALLED;
        else if (kind == LIST_STATEMENT_FUNCTION)
            role = note.defines ? USE_DECLARED : USE_CALLED;
        else if (note.write_unit)
            role = s.recorded[i] && s.records[i]->type == TYPE_CHARACTER ? USE_SET : USE_USED;
        // Being passed overrides the role chosen above. If a function reference has an owner that
        // calls out, its use is written as passed, yet its call record still appears, since that
        // goes by the kind and not by the role.
        if (note.owner >= 0 && calls_out(notes[static_cast<std::size_t>(note.owner)],
                                         s.kinds[static_cast<std::size_t>(note.owner)]))
            role = USE_PASSED;
        s.roles[i] = role;
    }
    // A statement function's dummy arguments are its own, also where its
    // expression names them.
    for (std::size_t d = 0; d < count; ++d) {
        if (!(notes[d].defines && s.kinds[d] == LIST_STATEMENT_FUNCTION))
            continue;
        std::vector<std::string> dummies;
        std::size_t i = d + 1;
        // In F(A,B)=A+C, the notes of A and B belong to F and are dropped, and their names are
        // remembered. The A after the equals sign is then dropped by name, while C stays. This
        // needs the dummies' notes to come before those of the expression.
        for (; i < count && notes[i].statement == notes[d].statement; ++i) {
            if (notes[i].owner == static_cast<int>(d)) {
                s.dropped[i] = 1;
                dummies.emplace_back(notes[i].name.data());
            } else if (notes[i].after_equals &&
                       std::find(dummies.begin(), dummies.end(), notes[i].name.data()) !=
                           dummies.end()) {
                s.dropped[i] = 1;
            }
        }
    }
}

}  // namespace

void append_use_records(ScanState& scan, const IndexLayout& layout, std::string& out)
{
    IndexUses& uses = scan.index.uses;
    const std::vector<std::string>& paths = scan.index.path_fields;
    for (const IndexArgument& argument : uses.dummies) {
        out += "argument";
        index_add_field(out, argument.entry);
        index_add_field(out, argument.position);
        index_add_field(out, argument.name);
        // The dimensions are looked up now and not at the head, because the declarations that give
        // them follow it.
        index_add_field(out, argument.name == "*"
                                 ? std::string("*")
                                 : index_declared_dimensions(scan.index, argument.name));
        out += '\n';
    }
    for (const IndexPrologue& prologue : uses.prologues) {
        out += "prologue";
        index_add_field(out, prologue.source);
        index_add_field(out, prologue.first_line);
        index_add_field(out, prologue.last_line);
        out += '\n';
    }
    if (uses.notes.empty())
        return;
    Resolver r{&scan, &layout, LiteralSizes{}, RecordIndex{}};
    // The table and the sizes must be ready before settle_notes and append_actual, which reach
    // them through the resolver.
    build_record_index(scan, r.records);
    r.sizes.real = scan.sizes.real_size;
    r.sizes.integer = scan.sizes.integer_size;
    r.sizes.complex = scan.sizes.complex_size;
    r.sizes.logical = scan.sizes.logical_size;
    Settled s;
    settle_notes(r, s);
    for (std::size_t i = 0; i < uses.notes.size(); ++i) {
        const IndexUseNote& note = uses.notes[i];
        // A name without a symbol record, such as an intrinsic function, gets no use record.
        if (s.recorded[i] && !s.dropped[i])
            add_use_record(out, note.name.data(), use_role_word(s.roles[i]), note.line,
                           note.column, paths[static_cast<std::size_t>(note.path)]);
    }
    long site = 0;
    // A second pass puts the calls after all the uses, each directly followed by its actual
    // arguments.
    for (std::size_t i = 0; i < uses.notes.size(); ++i) {
        const IndexUseNote& note = uses.notes[i];
        if (!calls_out(note, s.kinds[i]) || s.dropped[i])
            continue;
        // Sites are numbered from 1 and count just the calls that are written. The number links
        // each actual record to its call.
        ++site;
        out += "call";
        index_add_field(out, site);
        out += '\t';
        out += note.name.data();
        index_add_field(out, note.line);
        index_add_field(out, note.column);
        out += '\t';
        out += paths[static_cast<std::size_t>(note.path)];
        out += note.call_target ? "\tcall" : "\tfunction";
        index_add_field(out, static_cast<long>(note.argument_count));
        out += '\n';
        // A negative first index means that the list was not kept while reading: the call record
        // still gives the argument count, but no actual records follow. Positions are written from
        // 1.
        for (int k = 0; note.first_actual >= 0 && k < note.argument_count; ++k)
            append_actual(r, site, k + 1,
                          uses.actuals[static_cast<std::size_t>(note.first_actual + k)], out);
    }
}

void append_use_records(const UnitIndex& unit, std::string& out)
{
    // This form writes from a unit's index held as records, with nothing left to settle. Its
    // fields must stay in the same order as in the form above, so that both give the same kinds of
    // lines.
    for (const IndexArgument& argument : unit.arguments) {
        out += "argument";
        index_add_field(out, argument.entry);
        index_add_field(out, argument.position);
        index_add_field(out, argument.name);
        index_add_field(out, argument.dimensions);
        out += '\n';
    }
    for (const IndexPrologue& prologue : unit.prologues) {
        out += "prologue";
        index_add_field(out, prologue.source);
        index_add_field(out, prologue.first_line);
        index_add_field(out, prologue.last_line);
        out += '\n';
    }
    for (const IndexUse& use : unit.uses) {
        out += "use";
        index_add_field(out, use.name);
        index_add_field(out, use.role);
        index_add_field(out, use.line);
        index_add_field(out, use.column);
        index_add_field(out, use.source);
        out += '\n';
    }
    // Each call is followed by its actual arguments (those of the first
    // call of a site number); those of no call come last.
    std::unordered_map<long, std::vector<std::size_t>> by_site;
    // The lists hold positions in unit.actuals, so arguments of one site keep the order they have
    // there.
    for (std::size_t k = 0; k < unit.actuals.size(); ++k)
        by_site[unit.actuals[k].site].push_back(k);
    std::vector<unsigned char> written(unit.actuals.size(), 0);
    const auto add_actual = [&out](const IndexActual& actual) {
        out += "actual";
        index_add_field(out, actual.site);
        index_add_field(out, actual.position);
        index_add_field(out, actual.what);
        index_add_field(out, actual.text);
        index_add_field(out, actual.type);
        index_add_field(out, actual.size);
        index_add_field(out, actual.rank);
        out += '\n';
    };
    for (const IndexCall& call : unit.calls) {
        out += "call";
        index_add_field(out, call.site);
        index_add_field(out, call.callee);
        index_add_field(out, call.line);
        index_add_field(out, call.column);
        index_add_field(out, call.source);
        index_add_field(out, call.kind);
        index_add_field(out, call.arguments);
        out += '\n';
        const auto found = by_site.find(call.site);
        if (found == by_site.end())
            continue;
        for (const std::size_t k : found->second) {
            written[k] = 1;
            add_actual(unit.actuals[k]);
        }
        // With the site removed, a later call with the same number finds no arguments, and none is
        // written twice.
        by_site.erase(found);
    }
    // What is still unmarked belongs to a site that no call names; it is written in its original
    // order and not lost.
    for (std::size_t k = 0; k < unit.actuals.size(); ++k) {
        if (written[k] == 0)
            add_actual(unit.actuals[k]);
    }
}
