// The source index writer of pass 1 and what it gathers while a unit is
// read: see index_writer.h.

#include "scan/index_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>

#include <dirent.h>
#endif

#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "common/platform.h"
#include "common/source_digest.h"
#include "scan/driver.h"
#include "scan/index_uses.h"
#include "scan/scan_state.h"
#include "scan/statements.h"
#include "scan/symbol_file.h"
#include "scan/symbol_table.h"
#include "scan/tokenizer.h"

namespace {

// Values beyond this are taken as not computable: no real bound or
// length comes near it, and products of two stay far from overflow.
constexpr long long VALUE_LIMIT = 1LL << 40;
// A sign and an opening parenthesis each cost one call of read_factor on top of the last, so this
// bounds the stack that a long row of them can use. An expression nested deeper counts as not
// computable, like any other that cannot be read.
constexpr int EXPRESSION_DEPTH_LIMIT = 64;

using Constants = std::unordered_map<std::string, long long>;

// --- Places -----------------------------------------------------------

IndexLevel& level_of(ScanState& scan)
{
    // The depth counts the open files and the levels are numbered from 0, so at least one file
    // must be open: active() and the hooks test that before they come here.
    return scan.index.levels[scan.includes.depth - 1];
}

// The line feeds in [from, to): sixty-four bytes a step where the
// processor compares sixteen at once, each lane counting its matches in a
// byte that is added up before it can overflow; eight bytes a step
// elsewhere, a byte of the word x being zero exactly where its top bit
// survives the steps below.
long line_feeds(const unsigned char* from, const unsigned char* to)
{
    long count = 0;
#if defined(__SSE2__)
    // Sixteen copies of the line feed, compared with sixteen bytes of the text at once.
    const __m128i feeds = _mm_set1_epi8('\n');
    // Every lane that holds a line feed becomes 0xFF, which is -1 as a signed byte, and the others
    // 0. The load is an unaligned one, so `from` may be any address.
    const auto matches = [&feeds](const unsigned char* at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), feeds);
    };
    while (to - from >= 64) {
        // Each step adds at most 4 to a lane: 63 steps stay below 256.
        const long steps = std::min<long>((to - from) / 64, 63);
        // The lanes start again at zero for each run of at most 63 steps, because their sums have
        // been moved to `count` by then.
        __m128i lanes = _mm_setzero_si128();
        for (long step = 0; step < steps; ++step, from += 64) {
            // The four comparisons of a step are added first: a lane that matched in all four
            // holds -4. Subtracting that below adds 4 to the lane, so 63 steps reach 252 at most.
            const __m128i pair_a = _mm_add_epi8(matches(from), matches(from + 16));
            const __m128i pair_b = _mm_add_epi8(matches(from + 32), matches(from + 48));
            lanes = _mm_sub_epi8(lanes, _mm_add_epi8(pair_a, pair_b));
        }
        // The sum of absolute differences from zero adds up eight lanes for each half of the
        // register. The low half's sum is read from the low 32 bits and the high half's from the
        // 16-bit element 4; 8 times 252 is 2016, so each sum fits.
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
    // Fewer than 64 bytes remain, and one more set of lanes takes the whole sixteens among them.
    __m128i lanes = _mm_setzero_si128();
    for (; to - from >= 16; from += 16)
        lanes = _mm_sub_epi8(lanes, matches(from));  // three steps at most
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
#else
    constexpr uint64_t FEEDS = 0x0A0A0A0A0A0A0A0AULL;
    constexpr uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7FULL;
    for (; to - from >= 8; from += 8) {
        // The copy reads eight bytes from any address without an aligned access or a cast of the
        // pointer.
        uint64_t word;
        std::memcpy(&word, from, sizeof word);
        // The exclusive or turns each line feed into a zero byte and leaves every other byte
        // non-zero.
        const uint64_t x = word ^ FEEDS;
        // Adding 0x7F to the low seven bits sets the top bit unless they are all zero, and at most
        // gives 0xFE, so nothing carries into the next byte. For a line feed x is 0, the sum 0x7F
        // and the complement 0x80; for "A" x is 0x4B, the sum 0xCA, and the complement of 0xFF
        // leaves 0.
        const uint64_t zero_tops = ~(((x & LOW_SEVEN) + LOW_SEVEN) | x | LOW_SEVEN);
        // The surviving top bits become ones, and the multiplication adds all eight bytes into the
        // highest one, which the last shift brings down. The sum is 8 at most.
        count += static_cast<long>(((zero_tops >> 7) * 0x0101010101010101ULL) >> 56);
    }
#endif
    // The tail that is shorter than one step of the loops above.
    for (; from < to; ++from)
        count += *from == '\n';
    return count;
}

// The line of `offset` in the file of include level `depth`, counted on
// from the last offset asked for in that file.
long line_at_depth(ScanState& scan, int depth, long offset)
{
    // `counted_to` and `line` belong together: the line is that of the offset, and only the feeds
    // between the old and the new offset are counted. This keeps the cost low as long as the
    // offsets asked for lie near each other.
    IndexLevel& level = scan.index.levels[depth];
    const Source& source = scan.includes.levels[depth].source;
    // Clamped first, so that both pointers below stay within the source's bytes.
    offset = std::max(0L, std::min(offset, source.size));
    if (offset >= level.counted_to)
        level.line += line_feeds(source.bytes + level.counted_to, source.bytes + offset);
    else
        level.line -= line_feeds(source.bytes + offset, source.bytes + level.counted_to);
    level.counted_to = offset;
    return level.line;
}

// The offset must belong to the innermost open file. For a statement of an outer file,
// line_at_depth is to be asked with that file's depth.
long line_at(ScanState& scan, long offset)
{
    return line_at_depth(scan, scan.includes.depth - 1, offset);
}

const std::string& path_of(ScanState& scan)
{
    return scan.index.paths[static_cast<std::size_t>(level_of(scan).path)];
}

// An offset alone does not tell statements apart, since each open file counts from 0. The depth
// names the level, and the generation tells one file at that level from the next one opened there.
IndexStatement current_statement(ScanState& scan)
{
    const int depth = scan.includes.depth - 1;
    return IndexStatement{depth, scan.index.levels[depth].generation, scan.statement_start};
}

bool same_statement(const IndexStatement& a, const IndexStatement& b)
{
    return a.depth == b.depth && a.generation == b.generation && a.offset == b.offset;
}

// True for two statements of the same opening of a file, whatever their offsets; only then can
// their offsets be compared or one stand for the place before the other.
bool same_level(const IndexStatement& a, const IndexStatement& b)
{
    return a.depth == b.depth && a.generation == b.generation;
}

// The hooks that gather go through this test, so they may be called between units, or with the
// index off, and then do nothing.
bool active(ScanState& scan)
{
    return scan.index.enabled && scan.index.unit_open && scan.includes.depth > 0 &&
           scan.source != nullptr;
}

// The records of the unit before are dropped; the vectors keep their room.
void clear_unit(UnitIndex& unit)
{
    unit.name.clear();
    unit.kind.clear();
    unit.source.clear();
    unit.first_line = 0;
    unit.last_line = 0;
    unit.entries.clear();
    unit.includes.clear();
    unit.commons.clear();
    unit.members.clear();
    unit.equivalences.clear();
    unit.names.clear();
    unit.parameters.clear();
    unit.sources.clear();
}

// Drops what belongs to the unit before but leaves the paths, digests and levels, because files
// stay open across units. The text of the old unit must have been taken by then.
void start_unit(ScanIndex& index)
{
    clear_unit(index.unit);
    index.unit_open = true;
    index.first_known = false;
    index.last_line = 0;
    // -1 says that no statement has been noted yet; settle_last_line passes over such an offset.
    index.last_offset = -1;
    index.offset_before_last = -1;
    index.names.notes.clear();
    // The slots hold numbers of records in `notes`, so they must be emptied whenever the records
    // are dropped. Refilling them keeps the table's size for the next unit.
    std::fill(index.names.slots.begin(), index.names.slots.end(), -1);
    index.declarations.notes.clear();
    std::fill(index.declarations.slots.begin(), index.declarations.slots.end(), -1);
    index.declaring = IndexStatement{};
    index.parsed = IndexStatement{};
    index.unit_paths.clear();
    clear_index_uses(index.uses);
}

// --- Tables by name ----------------------------------------------------
// The notes and the declarations of a unit are each kept in a vector and
// found through an open-addressed table of their numbers: `Table` is
// IndexNotes or IndexDeclarations, whose records begin with the name.

uint32_t name_hash(const char* name)
{
    // The 32-bit FNV-1a hash: each byte is mixed in by exclusive or before the multiplication. The
    // cast keeps a negative char from being extended into the upper bits.
    uint32_t hash = 2166136261u;
    for (; *name != '\0'; ++name)
        hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    return hash;
}

// The slot of `name` in the table: its record's, or the empty one where
// it would go.
template <typename Table>
std::size_t name_slot(const Table& table, const char* name)
{
    // The mask works because the size is a power of two, and the table must not be empty. The
    // search steps to the next slot and wraps at the end; it stops because record_by_name keeps at
    // least half of the slots free.
    const std::size_t mask = table.slots.size() - 1;
    for (std::size_t slot = name_hash(name) & mask;; slot = (slot + 1) & mask) {
        const int32_t note = table.slots[slot];
        if (note < 0 ||
            std::strcmp(table.notes[static_cast<std::size_t>(note)].name.data(), name) == 0)
            return slot;
    }
}

template <typename Table>
void grow_table(Table& table)
{
    // Starting at 256 and doubling keeps the size a power of two, as name_slot needs it.
    const std::size_t size = table.slots.empty() ? 256 : table.slots.size() * 2;
    // A name's slot depends on the mask, so every slot is cleared and each record entered anew.
    // The records themselves stay where they are and keep their numbers.
    table.slots.assign(size, -1);
    for (std::size_t note = 0; note < table.notes.size(); ++note)
        table.slots[name_slot(table, table.notes[note].name.data())] = static_cast<int32_t>(note);
}

// The record of `name`, or null; a name longer than a record holds has none.
template <typename Table>
const auto* find_by_name(const Table& table, const char* name)
{
    using Record = typename std::decay<decltype(table.notes.front())>::type;
    // The test for an empty table comes first, since name_slot cannot search one. A longer name
    // cannot be in the table because record_by_name copies at most NAME_LIMIT characters.
    if (table.slots.empty() || std::strlen(name) > NAME_LIMIT)
        return static_cast<const Record*>(nullptr);
    const int32_t note = table.slots[name_slot(table, name)];
    // The pointer leads into the vector of records and holds only until another record is added to
    // this table.
    return note < 0 ? nullptr : &table.notes[static_cast<std::size_t>(note)];
}

// The record of `name` (at most NAME_LIMIT long), made empty if new.
template <typename Table>
auto& record_by_name(Table& table, const char* name)
{
    // The table grows before the slot is sought, because growing moves every slot. With 256 slots
    // the 129th name makes it 512: 129 times 2 is 258. An empty table grows here too, so the first
    // name finds slots to search.
    if ((table.notes.size() + 1) * 2 > table.slots.size())
        grow_table(table);
    const std::size_t slot = name_slot(table, name);
    if (table.slots[slot] < 0) {
        // The size before the record is added is the number that the new record will have.
        table.slots[slot] = static_cast<int32_t>(table.notes.size());
        table.notes.emplace_back();  // its name all zeros
        std::memcpy(table.notes.back().name.data(), name, strnlen(name, NAME_LIMIT));
    }
    // The reference is good until the next new name, which may move the records.
    return table.notes[static_cast<std::size_t>(table.slots[slot])];
}

// --- Statement text ---------------------------------------------------

bool is_letter(char c)
{
    // Tests the ASCII letters directly, so the result does not depend on the locale.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The underscore and the dollar sign continue a name but do not begin one: callers test the first
// character with is_letter.
bool is_name_part(char c)
{
    return is_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The cast to unsigned char keeps a byte above 127 from indexing before the start of the table.
std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(upper_cased[static_cast<unsigned char>(c)]);
    return text;
}

// Names are cut to the same length wherever they are stored or looked up, so that two that agree
// up to NAME_LIMIT meet in the tables and maps.
std::string cut_name(std::string name)
{
    if (name.size() > NAME_LIMIT)
        name.resize(NAME_LIMIT);
    return name;
}

// The characters [from, to) of the statement with the source's letter
// case: the assembler upper-cased them, the source has them as written.
void write_text(ScanState& scan, long from, long to, std::string& out)
{
    // index.statement must point at the current statement, since `from` and `to` count characters
    // of its text and each is traced to the source through `offsets`.
    const StatementText& statement = *scan.index.statement;
    out.clear();
    for (long k = from; k < to; ++k) {
        const char compact = statement.text[static_cast<std::size_t>(k)];
        const long offset = statement.offsets[static_cast<std::size_t>(k)];
        // The assembled character stands unless the source confirms it: an offset outside the
        // source, or a byte that does not upper-case to the same character, leaves it as it is. A
        // source "x" under an assembled "X" gives "x".
        char c = compact;
        if (offset >= 0 && offset < scan.source->size) {
            const unsigned char source_byte = scan.source->bytes[offset];
            if (upper_cased[source_byte] == static_cast<unsigned char>(compact))
                c = static_cast<char>(source_byte);
        }
        out += c;
    }
}

std::string written_text(ScanState& scan, long from, long to)
{
    std::string out;
    write_text(scan, from, to, out);
    return out;
}

// The end (one past) of the quoted string that begins at `at`.
long string_end(const std::string& text, long at)
{
    // The string ends at the same kind of quote that began it; the other kind is ordinary text
    // within it. For 'IT''S' at 0 the pair at 3 and 4 is passed over, and the quote at 6 gives 7.
    const char quote = text[static_cast<std::size_t>(at)];
    const long size = static_cast<long>(text.size());
    for (long k = at + 1; k < size; ++k) {
        if (text[static_cast<std::size_t>(k)] == quote) {
            if (k + 1 < size && text[static_cast<std::size_t>(k + 1)] == quote) {
                ++k;  // a doubled quote stays in the string
                continue;
            }
            return k + 1;
        }
    }
    // A string without its closing quote runs to the end of the text.
    return size;
}

// The end (one past) of the parenthesised group that begins at `at`.
long group_end(const std::string& text, long at)
{
    // `at` must be at an opening parenthesis. In (A(1),B)*2 the depth goes 1, 2, 1, 0 and the
    // result is 8, one past the last parenthesis.
    const long size = static_cast<long>(text.size());
    int depth = 0;
    for (long k = at; k < size;) {
        const char c = text[static_cast<std::size_t>(k)];
        // A parenthesis within a string does not count, so strings are passed over whole.
        if (c == '\'' || c == '"') {
            k = string_end(text, k);
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return k + 1;
        ++k;
    }
    // The group was not closed. Callers that need to know look at the character before the
    // returned end.
    return size;
}

// The pieces of [from, to) between commas outside parentheses and strings.
void split_list(const std::string& text, long from, long to,
                std::vector<std::pair<long, long>>& pieces)
{
    // For A,B(1,2),C the pieces are (0,1), (2,8) and (9,10). Two commas in a row give an empty
    // piece, but nothing is added for an end directly after a comma or for an empty range.
    pieces.clear();
    long start = from;
    for (long k = from; k < to;) {
        const char c = text[static_cast<std::size_t>(k)];
        if (c == '\'' || c == '"') {
            // A string or group may run past `to` when it is not closed within the range, so its
            // end is held to the range.
            k = std::min(string_end(text, k), to);
        } else if (c == '(') {
            k = std::min(group_end(text, k), to);
        } else if (c == ',') {
            pieces.emplace_back(start, k);
            start = ++k;
        } else {
            ++k;
        }
    }
    if (start < to)
        pieces.emplace_back(start, to);
}

// Gives the caller a vector of its own, for use where the shared one in ScanIndex may still be in
// use.
std::vector<std::pair<long, long>> split_list(const std::string& text, long from, long to)
{
    std::vector<std::pair<long, long>> pieces;
    split_list(text, from, to, pieces);
    return pieces;
}

// Returns `at` itself when no name character stands there.
long name_end(const std::string& text, long at)
{
    const long size = static_cast<long>(text.size());
    while (at < size && is_name_part(text[static_cast<std::size_t>(at)]))
        ++at;
    return at;
}

// Where the statement's list begins: past the keywords at its start and,
// in a type statement, a kind selector "(...)" or a length "*n" or
// "*(...)" with its comma; or past a "::".
long list_start(const std::string& text, const StatementClass& statement, std::string& length)
{
    // Keywords are passed over only while each begins where the last one ended; one found further
    // on belongs to the rest of the statement.
    long at = 0;
    for (std::size_t i = 0; i < statement.keyword_starts.size(); ++i) {
        if (statement.keyword_starts[i] != at)
            break;
        at += statement.keyword_lengths[i];
    }
    const long size = static_cast<long>(text.size());
    const std::size_t colons = text.find("::");
    if (colons != std::string::npos)
        return static_cast<long>(colons) + 2;
    // Only in a type statement can a parenthesis or a star after the keyword belong to the type.
    // Elsewhere, as in PARAMETER or EQUIVALENCE, the parenthesis opens the list itself.
    if (statement.kind != STATEMENT_TYPE)
        return at;
    if (at < size && text[static_cast<std::size_t>(at)] == '(')
        at = group_end(text, at);
    // In INTEGER*4I the keyword takes 0 to 6, the star is at 7, the length becomes "4" and the
    // list begins at 9. A length in parentheses keeps them, so CHARACTER*(*) gives "(*)", the form
    // that element_size looks for.
    if (at < size && text[static_cast<std::size_t>(at)] == '*') {
        const long begin = at + 1;
        at = begin;
        if (at < size && text[static_cast<std::size_t>(at)] == '(')
            at = group_end(text, at);
        else
            while (at < size && text[static_cast<std::size_t>(at)] >= '0' &&
                   text[static_cast<std::size_t>(at)] <= '9')
                ++at;
        length = text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(at - begin));
        // The comma that may follow the length is not part of the list; left in, it would give an
        // empty first piece.
        if (at < size && text[static_cast<std::size_t>(at)] == ',')
            ++at;
    }
    return at;
}

// One entity of a declaration list at `at`: name, "(dimensions)" and
// "*length" as written. Returns the offset past it.
struct Entity {
    // The dimensions keep their parentheses. The length is without its star but keeps parentheses
    // of its own; either is empty when it was not written.
    std::string name, dimensions, length;
};

long read_entity(ScanState& scan, long at, long to, Entity& entity)
{
    const std::string& text = scan.index.statement->text;
    const long end = std::min(name_end(text, at), to);
    // The stored name is cut to the limit, but reading goes on after the whole name as written.
    // The name comes from the assembled text and so is in upper case.
    entity.name.assign(text, static_cast<std::size_t>(at),
                       std::min(static_cast<std::size_t>(end - at), NAME_LIMIT));
    // The caller may pass the same entity for name after name, so what the last one left must go.
    entity.dimensions.clear();
    entity.length.clear();
    at = end;
    // Dimensions are taken before a length: S(3)*8 gives "(3)" and "8" and returns 6. Every end is
    // held to `to`, so an unclosed group does not reach into the next piece.
    if (at < to && text[static_cast<std::size_t>(at)] == '(') {
        const long close = std::min(group_end(text, at), to);
        write_text(scan, at, close, entity.dimensions);
        at = close;
    }
    if (at < to && text[static_cast<std::size_t>(at)] == '*') {
        const long begin = at + 1;
        at = begin;
        if (at < to && text[static_cast<std::size_t>(at)] == '(')
            at = std::min(group_end(text, at), to);
        else
            while (at < to && text[static_cast<std::size_t>(at)] >= '0' &&
                   text[static_cast<std::size_t>(at)] <= '9')
                ++at;
        write_text(scan, begin, at, entity.length);
    }
    return at;
}

void note_declaration(ScanIndex& index, const Entity& entity, const std::string& length)
{
    // The record is made even when nothing was written beside the name. Dimensions and length are
    // filled separately and the first one written stays, so a type statement can give the length
    // and a later DIMENSION or COMMON the dimensions.
    IndexDeclaration& declaration = record_by_name(index.declarations, entity.name.c_str());
    if (declaration.dimensions.empty() && !entity.dimensions.empty())
        declaration.dimensions = entity.dimensions;
    // A name's own length goes before the statement's: in CHARACTER*8 S, T*4 the name S gets 8 and
    // T gets 4.
    const std::string& own_length = entity.length.empty() ? length : entity.length;
    if (declaration.length.empty() && !own_length.empty())
        declaration.length = own_length;
}

// Type statements and DIMENSION: the dimensions and lengths of names.
void read_declarations(ScanState& scan)
{
    const std::string& text = scan.index.statement->text;
    std::string length;
    const long from = list_start(text, *scan.index.classified, length);
    // `pieces` is a shared vector that is reused to spare allocations. Nothing called in the loop
    // below may split another list into it.
    split_list(text, from, static_cast<long>(text.size()), scan.index.pieces);
    Entity entity;
    for (const auto& piece : scan.index.pieces) {
        // An empty piece, or one that does not begin with a letter, names nothing and is passed
        // over.
        if (piece.first >= piece.second || !is_letter(text[static_cast<std::size_t>(piece.first)]))
            continue;
        read_entity(scan, piece.first, piece.second, entity);
        note_declaration(scan.index, entity, length);
    }
}

// A block is recorded once, with the line and file of its first appearance; later COMMON
// statements that name it only add members.
void add_block(ScanState& scan, const std::string& block, long line)
{
    std::vector<IndexCommon>& commons = scan.index.unit.commons;
    for (const IndexCommon& common : commons) {
        if (common.block == block)
            return;
    }
    IndexCommon common;
    common.block = block;
    common.line = line;
    common.source = path_of(scan);
    commons.push_back(common);
}

void read_common(ScanState& scan, long line)
{
    const std::string& text = scan.index.statement->text;
    std::string unused;
    const long size = static_cast<long>(text.size());
    long at = list_start(text, *scan.index.classified, unused);
    // Names before the first slash belong to blank COMMON, whose block name is empty here. In
    // /BLK/X,Y//Z the names X and Y go to BLK, and the pair of slashes makes the name empty again
    // for Z.
    std::string block;
    while (at < size) {
        const char c = text[static_cast<std::size_t>(at)];
        if (c == '/') {
            // Without a closing slash the block's name has no end, and the rest of the statement
            // is not read.
            const std::size_t close = text.find('/', static_cast<std::size_t>(at + 1));
            if (close == std::string::npos)
                break;
            block = cut_name(text.substr(static_cast<std::size_t>(at + 1),
                                         close - static_cast<std::size_t>(at + 1)));
            add_block(scan, block, line);
            at = static_cast<long>(close) + 1;
        } else if (is_letter(c)) {
            Entity entity;
            at = read_entity(scan, at, size, entity);
            // Called again for each member because a list may begin without slashes; append_places
            // writes members under their block, so each needs one recorded. For a block already
            // there it changes nothing.
            add_block(scan, block, line);
            note_declaration(scan.index, entity, std::string());
            IndexMember member;
            member.block = block;
            member.name = entity.name;
            member.dimensions = entity.dimensions;
            member.line = line;
            member.source = path_of(scan);
            // Members of all blocks share one vector in the order read. A block continued by a
            // later COMMON statement thus goes on where it stopped, and lay_out_members picks out
            // one block at a time.
            scan.index.unit.members.push_back(member);
        } else {
            // Commas, and other characters that begin neither a block nor a name, are passed over
            // singly.
            ++at;
        }
    }
}

void read_equivalence(ScanState& scan, long line)
{
    const std::string& text = scan.index.statement->text;
    std::string unused;
    const long size = static_cast<long>(text.size());
    long at = list_start(text, *scan.index.classified, unused);
    std::vector<IndexEquivalence>& sets = scan.index.unit.equivalences;
    while (at < size) {
        if (text[static_cast<std::size_t>(at)] != '(') {
            ++at;
            continue;
        }
        const long close = group_end(text, at);
        // Sets are numbered from 1 across the whole unit, not per statement. The number is fixed
        // before the loop adds elements, so all elements of one group share it.
        const long set = sets.empty() ? 1 : sets.back().set + 1;
        // The closing parenthesis is left out of the last element; a group that was never closed
        // ends with the text.
        const long inner_end = text[static_cast<std::size_t>(close - 1)] == ')' ? close - 1 : close;
        split_list(text, at + 1, inner_end, scan.index.pieces);
        for (const auto& piece : scan.index.pieces) {
            IndexEquivalence element;
            element.set = set;
            // Kept as written for the record; element_offset upper-cases it again before it looks
            // up names.
            element.element = written_text(scan, piece.first, piece.second);
            element.line = line;
            element.source = path_of(scan);
            sets.push_back(element);
        }
        at = close;
    }
}

void read_parameters(ScanState& scan)
{
    const std::string& text = scan.index.statement->text;
    std::string unused;
    long from = list_start(text, *scan.index.classified, unused);
    long to = static_cast<long>(text.size());
    // The list may stand with or without parentheses; with them, both are taken off before it is
    // split.
    if (from < to && text[static_cast<std::size_t>(from)] == '(') {
        const long close = group_end(text, from);
        to = text[static_cast<std::size_t>(close - 1)] == ')' ? close - 1 : close;
        ++from;
    }
    split_list(text, from, to, scan.index.pieces);
    for (const auto& piece : scan.index.pieces) {
        // The search does not stop at the piece's end, so an equals sign found beyond it belongs
        // to a later piece and this one has no value.
        const std::size_t equals = text.find('=', static_cast<std::size_t>(piece.first));
        if (equals == std::string::npos || static_cast<long>(equals) >= piece.second)
            continue;
        IndexParameter parameter;
        // The name comes from the assembled text, in upper case as the map of constants has it;
        // the value keeps the source's case and is upper-cased when integer_value reads it.
        parameter.name = cut_name(text.substr(static_cast<std::size_t>(piece.first),
                                              equals - static_cast<std::size_t>(piece.first)));
        parameter.value = written_text(scan, static_cast<long>(equals) + 1, piece.second);
        scan.index.unit.parameters.push_back(parameter);
    }
}

// The name between the quotes of an INCLUDE statement, as written; the
// text after the keyword when it has no quotes.
std::string included_name(ScanState& scan)
{
    const std::string& text = scan.index.statement->text;
    const long size = static_cast<long>(text.size());
    for (long k = 0; k < size; ++k) {
        const char c = text[static_cast<std::size_t>(k)];
        if (c == '\'' || c == '"') {
            const long end = string_end(text, k);
            // The closing quote is taken off only where there is one. The first test keeps a lone
            // opening quote at the end of the text from being taken for it.
            const long inner_end = end > k + 1 && text[static_cast<std::size_t>(end - 1)] == c ? end - 1 : end;
            return written_text(scan, k + 1, inner_end);
        }
    }
    // Seven is the length of the word INCLUDE; a shorter text gives an empty name.
    const long keyword = std::min(size, 7L);
    return written_text(scan, keyword, size);
}

// The current statement's text and class: the standard reading's own when
// it has them already, else assembled here.
void assemble_current(ScanState& scan)
{
    ScanIndex& index = scan.index;
    // The two pointers either lead to the standard reading's objects or to the index's own. In
    // both cases they describe the current statement alone and must be set again for the next.
    if (scan.statement_known) {
        index.statement = &scan.statement_text;
        index.classified = &scan.statement_class;
        return;
    }
    // The text has to be assembled first, because the classification reads it.
    assemble_statement(scan, scan.statement_start, index.text);
    classify_statement(index.text.text.data(), static_cast<long>(index.text.text.size()),
                       index.statement_class);
    index.statement = &index.text;
    index.classified = &index.statement_class;
}

// Where the name ends (one past) when the source spells `name` from `at`,
// blanks of fixed form passed over; -1 when it does not.
long spelled_from(const Source& source, long at, const char* name, std::size_t length)
{
    // `name` must be in upper case, since only the source's side is converted. AL PHA spells
    // ALPHA: the blank is passed over and the end returned is 6 past the start.
    std::size_t matched = 0;
    for (; at < source.size && matched < length; ++at) {
        const unsigned char c = source.bytes[at];
        if (c == ' ' || c == '\t')
            continue;
        if (upper_cased[c] != static_cast<unsigned char>(name[matched]))
            return -1;
        ++matched;
    }
    // An empty name spells nothing, and a source that ends before the whole name was matched does
    // not hold it.
    return length > 0 && matched == length ? at : -1;
}

// The name as written where it was read: at `offset`, or a little before
// it on the same line when the scanner had read on (to a "(" after an
// array's name); the name itself when neither holds it.
void spelling_at(ScanState& scan, long offset, const char* name, std::string& spelling)
{
    constexpr long LOOK_BACK = 80;
    const Source& source = *scan.source;
    const std::size_t length = std::strlen(name);
    // An offset outside the source is brought within it, and the loop begins at its last byte at
    // most. An empty source runs no step and leaves the name as it is.
    offset = std::max(0L, std::min(offset, source.size));
    for (long at = std::min(offset, source.size - 1); at >= 0 && at > offset - LOOK_BACK; --at) {
        const unsigned char first = source.bytes[at];
        // A line feed before the place ends the search, so a name on the line before is not taken
        // for this one.
        if (at < offset && first == '\n')
            break;
        // A blank before `offset` begins what the place after it began.
        const bool blank = first == ' ' || first == '\t';
        // Most places are ruled out by their first letter here, which spares the comparison of the
        // whole name.
        if ((blank && at < offset) ||
            (!blank && upper_cased[first] != static_cast<unsigned char>(name[0])))
            continue;
        const long end = spelled_from(source, at, name, length);
        if (end < 0)
            continue;
        const char* const bytes = reinterpret_cast<const char*>(source.bytes);
        spelling.assign(bytes + at, static_cast<std::size_t>(end - at));
        // The span is longer than the name exactly when blanks lie within it: AL PHA takes 6
        // characters for a name of 5 and is recorded as ALPHA.
        if (static_cast<std::size_t>(end - at) != length)  // blanks within it
            spelling.erase(std::remove_if(spelling.begin(), spelling.end(),
                                          [](char c) { return c == ' ' || c == '\t'; }),
                           spelling.end());
        return;
    }
    // The fallback is the name as the caller has it, so a spelling is recorded in every case.
    spelling.assign(name, length);
}

}  // namespace

// The unit is read from the file numbered `path` too.
void note_unit_path(ScanIndex& index, int path)
{
    // A negative number stands for no file and is passed over. Each path is kept once, in the
    // order in which the unit came upon it, and finish_unit writes the source records in that
    // order.
    if (path >= 0 &&
        std::find(index.unit_paths.begin(), index.unit_paths.end(), path) == index.unit_paths.end())
        index.unit_paths.push_back(path);
}

// A unit begins inside every file open at that moment.
void note_open_paths(ScanState& scan)
{
    // From the outermost file inwards, so the outermost one comes first among the unit's sources.
    for (int depth = 0; depth < scan.includes.depth && depth < INDEX_LEVELS; ++depth)
        note_unit_path(scan.index, scan.index.levels[depth].path);
}

// --- Hooks ------------------------------------------------------------

SourceDigest index_source_digest(const ScanState& scan, const Source& source)
{
    SourceDigest taken;
    // With the index off the empty record is returned at once, and the bytes are not read for a
    // digest.
    if (!scan.index.enabled)
        return taken;
    taken.size = static_cast<unsigned long long>(source.size);
    taken.digest = digest_text(source_digest(source.bytes, static_cast<std::size_t>(source.size)));
    return taken;
}

void index_file_opened(ScanState& scan, const std::string& path, const SourceDigest& digest)
{
    // The include depth must count the new file already, because level_of takes the innermost
    // level as the one just opened.
    if (!scan.index.enabled || scan.includes.depth < 1)
        return;
    IndexLevel& level = level_of(scan);
    ScanIndex& index = scan.index;
    // Four vectors with one numbering: the path, the path escaped for a record, the size and the
    // digest of a file have the same number and must grow together. A file opened twice gets two
    // numbers.
    index.paths.push_back(path);
    index.path_fields.push_back(escape_index_field(path));
    index.path_sizes.push_back(digest.size);
    index.path_digests.push_back(digest.digest);
    level.path = static_cast<int>(index.paths.size()) - 1;
    // A file opened while a unit is being read contributes to that unit. For one opened between
    // units, note_open_paths adds it when the next unit begins.
    if (index.unit_open)
        note_unit_path(index, level.path);
    // The new generation makes statements of the file that was at this level before differ from
    // those of this one, even at equal offsets.
    level.generation += 1;
    level.counted_to = 0;
    level.line = 1;
}

void index_include(ScanState& scan, const std::string& opened)
{
    // To be called while the file that holds the INCLUDE statement is still the innermost one: its
    // line and path are taken from the current level, which the opened file would change.
    if (!active(scan))
        return;
    assemble_current(scan);
    IndexInclude include;
    include.as_written = included_name(scan);
    include.opened = opened;
    include.line = line_at(scan, scan.statement_start);
    include.source = path_of(scan);
    scan.index.unit.includes.push_back(include);
}

void index_begin_file(ScanState& scan)
{
    if (!scan.index.enabled)
        return;
    ScanIndex& index = scan.index;
    // A unit is opened with the file, before any head is known, to hold the statements of a main
    // program that has none. index_begin_unit starts anew when a head comes.
    start_unit(index);
    index.unit.name = scan.includes.levels[0].unit_name;
    index.unit.kind = unit_kind_word(UNIT_PROGRAM);
    // The number of the outermost file's path is needed here, so index_file_opened must have been
    // called for it.
    index.unit.source = index.paths[static_cast<std::size_t>(index.levels[0].path)];
    // No statement is known yet, so the start of the outermost file stands for the head.
    // `first_known` stays false until the first statement gives the unit's first line.
    index.head = IndexStatement{0, index.levels[0].generation, 0};
    note_open_paths(scan);
}

// The unit's last line from the offset of its last statement, while the
// file of its head is still open.
void settle_last_line(ScanState& scan, long offset)
{
    ScanIndex& index = scan.index;
    const int depth = index.head.depth;
    // Leaves the last line as it was when no statement was noted, or when the head's file has been
    // closed or another one opened at its level: the offset would then be counted in the wrong
    // text.
    if (offset < 0 || depth < 0 || depth >= scan.includes.depth ||
        index.levels[depth].generation != index.head.generation)
        return;
    // The offset belongs to the file of the head, which may lie below the innermost one, so that
    // file's depth is used.
    index.last_line = line_at_depth(scan, depth, offset);
}

void index_head_seen(ScanState& scan)
{
    if (!active(scan))
        return;
    ScanIndex& index = scan.index;
    // The head's statement was noted last; the unit before ends before it.
    const bool here = same_level(current_statement(scan), index.head);
    // Between index_note_statement and index_begin_unit. If END was at offset 200 and the new head
    // is at 230 in the same file, the offsets are 200 and 230 and the unit ends at 200. A head in
    // another file did not move `last_offset`, which then is the right one.
    settle_last_line(scan, here ? index.offset_before_last : index.last_offset);
}

void index_level_ends(ScanState& scan)
{
    // The line must be counted before the level is closed, while the source's bytes can still be
    // read.
    if (active(scan))
        settle_last_line(scan, scan.index.last_offset);
}

void index_begin_unit(ScanState& scan)
{
    if (!scan.index.enabled || scan.includes.depth < 1)
        return;
    ScanIndex& index = scan.index;
    // This drops all that was gathered for the unit before, so its last line must be settled and
    // its text taken first. The fields set below would be lost if it came later.
    start_unit(index);
    const IncludeLevel& level = scan.includes.levels[scan.includes.depth - 1];
    index.unit.name = level.unit_name;
    index.unit.kind = unit_kind_word(level.kind);
    index.unit.source = path_of(scan);
    // The statement that names the unit becomes the reference: only statements of this opening of
    // this file move the unit's last line.
    index.head = current_statement(scan);
    note_open_paths(scan);
    index.declaring = index.head;  // the dummy arguments
    index.unit.first_line = line_at(scan, scan.statement_start);
    index.first_known = true;
    // A unit of one statement ends where it begins, unless later statements move the end.
    index.last_line = index.unit.first_line;
    // The head was noted while the unit before was still open, and start_unit has cleared that;
    // both offsets are therefore set to it again.
    index.last_offset = scan.statement_start;
    index.offset_before_last = scan.statement_start;
    note_prologues(scan, true);
    note_dummy_arguments(scan, std::string());
}

// Only the offset is kept: the line is counted when the unit ends. Every
// statement's names are read as it begins.
void index_note_statement(ScanState& scan)
{
    if (!active(scan))
        return;
    ScanIndex& index = scan.index;
    const int depth = scan.includes.depth - 1;
    // Offsets are kept only for statements in the file of the head. One from an included file has
    // an offset in another text and does not change where the unit ends.
    if (depth == index.head.depth && index.levels[depth].generation == index.head.generation) {
        // The last two offsets are kept, because the newest may turn out to be the head of the
        // next unit; index_head_seen then falls back on the one before.
        index.offset_before_last = index.last_offset;
        index.last_offset = scan.statement_start;
        // Reached only in the unit that index_begin_file opened: a unit with a head has its first
        // line already.
        if (!index.first_known) {
            index.unit.first_line = line_at(scan, scan.statement_start);
            index.last_line = index.unit.first_line;
            index.first_known = true;
            note_prologues(scan, false);  // a main program without a head
        }
    }
    // Also for statements of included files, whose names are uses in this unit.
    note_statement_uses(scan);
}

void index_statement(ScanState& scan, int kind)
{
    if (!active(scan) || scan.inside_implicit)
        return;
    ScanIndex& index = scan.index;
    const IndexStatement statement = current_statement(scan);
    // A statement is read once, however often this is called for it. Without this test a second
    // call would record members, sets or parameters twice.
    if (same_statement(statement, index.parsed))
        return;
    // Set before the kinds are compared, so a call with another kind also uses up the statement.
    index.parsed = statement;
    // The statement's names were read as it began, from the same text.
    if (!same_statement(statement, index.uses.walked) || index.statement == nullptr)
        assemble_current(scan);
    // The caller's kind and the classification of the text must agree, as the readers below look
    // for the list where that class of statement has it.
    if (index.classified->kind != kind)
        return;
    const long line = line_at(scan, scan.statement_start);
    switch (kind) {
    case STATEMENT_TYPE:
    case STATEMENT_DIMENSION:
        // From here on index_note_name counts the names of this statement as declared, not merely
        // used. The EQUIVALENCE case does not set it, so names there are no declarations.
        index.declaring = statement;
        read_declarations(scan);
        break;
    case STATEMENT_COMMON:
        // Set before the statement is read, like the other declaring cases, by the place of the
        // statement and not by its names.
        index.declaring = statement;
        read_common(scan, line);
        break;
    case STATEMENT_PARAMETER:
        index.declaring = statement;
        read_parameters(scan);
        break;
    case STATEMENT_EXTERNAL:
        index.declaring = statement;
        break;
    case STATEMENT_EQUIVALENCE:
        read_equivalence(scan, line);
        break;
    case STATEMENT_ENTRY: {
        const StatementClass& entry = *index.classified;
        IndexEntry record;
        // A negative start means that the classification found no name; the record's name then
        // stays empty and no entry is recorded.
        if (entry.name_start >= 0)
            record.name = cut_name(index.statement->text.substr(
                static_cast<std::size_t>(entry.name_start),
                static_cast<std::size_t>(entry.name_length)));
        record.line = line;
        record.source = path_of(scan);
        if (!record.name.empty()) {
            index.unit.entries.push_back(record);
            // The name tells these dummy arguments from those of the unit's head, which are noted
            // with an empty one.
            note_dummy_arguments(scan, record.name);
        }
        index.declaring = statement;  // its dummy arguments
        break;
    }
    default:
        break;
    }
}

namespace {

// Kept out of line: index_note_name then needs no registers saved for the
// many names that pass through it unnoted.
__attribute__((noinline)) void note_name(ScanState& scan, const char* name, bool declaring)
{
    IndexNameNote& note = record_by_name(scan.index.names, name);
    const long offset = scan.tokenizer.item_start;
    // Lines count from 1, so 0 marks a record that was just made.
    const bool first = note.line == 0;
    if (first) {
        note.line = line_at(scan, offset);
        note.source = level_of(scan).path;
        spelling_at(scan, offset, name, note.spelling);
    }
    // Only the first declaring statement counts; a later one for the same name leaves the place as
    // it is.
    if (declaring && note.declared_line == 0) {
        // When the first mention is the declaration itself, its line and spelling are taken over
        // and not worked out a second time.
        note.declared_line = first ? note.line : line_at(scan, offset);
        note.declared_source = level_of(scan).path;
        if (first)
            note.declared_spelling = note.spelling;
        else
            spelling_at(scan, offset, name, note.declared_spelling);
    }
}

}  // namespace

// Most names are neither new nor declared: they cost the first test alone.
void index_note_name(ScanState& scan, const char* name, bool created)
{
    // Comparing offsets alone is cheap but can match by chance, since another file may have a
    // statement at the same offset. The full comparison below settles those cases.
    if (!created && scan.statement_start != scan.index.declaring.offset)
        return;
    if (!active(scan))
        return;
    const bool declaring = same_statement(current_statement(scan), scan.index.declaring);
    if (created || declaring)
        note_name(scan, name, declaring);
}

// --- Values -------------------------------------------------------------

namespace {

// The place reached in one expression. It refers to the text and the constants and copies neither,
// so both must outlive it. The read functions move `at` forward and leave it at the first
// character they do not take.
struct ExpressionReader {
    const std::string& text;
    const Constants& constants;
    // The next character to read; it equals the size once all has been read.
    std::size_t at = 0;
    // The calls of read_factor now open, held against EXPRESSION_DEPTH_LIMIT.
    int depth = 0;
};

// Both ends are excluded: a value equal to the limit already counts as not computable.
bool bounded(long long value)
{
    return value > -VALUE_LIMIT && value < VALUE_LIMIT;
}

// Declared here because a parenthesis in a factor holds a whole sum, while a sum is made of
// products and these of factors.
bool read_sum(ExpressionReader& reader, long long& value);

bool read_factor(ExpressionReader& reader, long long& value)
{
    const std::string& text = reader.text;
    // The depth is lowered again only at the end. The early returns leave it raised, which does no
    // harm because a failure ends the whole reading.
    if (reader.at >= text.size() || ++reader.depth > EXPRESSION_DEPTH_LIMIT)
        return false;
    const char c = text[reader.at];
    bool ok = false;
    // A sign applies to the next factor alone, so -2*3 is read as (-2)*3 and 2*-3 can be read too.
    if (c == '+' || c == '-') {
        ++reader.at;
        ok = read_factor(reader, value);
        if (c == '-')
            value = -value;
    } else if (c == '(') {
        ++reader.at;
        // Fails when the closing parenthesis is absent. The step past it is then taken all the
        // same, but the result is no longer used.
        ok = read_sum(reader, value) && reader.at < text.size() && text[reader.at] == ')';
        ++reader.at;
    } else if (c >= '0' && c <= '9') {
        value = 0;
        while (reader.at < text.size() && text[reader.at] >= '0' && text[reader.at] <= '9') {
            value = value * 10 + (text[reader.at++] - '0');
            // Tested after each digit, so a long row of digits is refused well before it could
            // overflow.
            if (!bounded(value))
                return false;
        }
        ok = true;
    } else if (is_letter(c)) {
        // A name has a value only as a known constant. A variable fails here, and for a function
        // or array reference the parenthesis after the name is left unread, which integer_value
        // refuses.
        const std::size_t end = static_cast<std::size_t>(name_end(text, static_cast<long>(reader.at)));
        const auto found = reader.constants.find(cut_name(text.substr(reader.at, end - reader.at)));
        reader.at = end;
        ok = found != reader.constants.end();
        if (ok)
            value = found->second;
    }
    --reader.depth;
    return ok && bounded(value);
}

bool read_product(ExpressionReader& reader, long long& value)
{
    if (!read_factor(reader, value))
        return false;
    const std::string& text = reader.text;
    // From left to right with integer division: 7/2*2 is 3*2, which is 6. A power such as 2**3 is
    // not computed: after the first star, read_factor meets the second one and fails.
    while (reader.at < text.size() && (text[reader.at] == '*' || text[reader.at] == '/')) {
        const char op = text[reader.at++];
        long long right = 0;
        if (!read_factor(reader, right))
            return false;
        if (op == '*') {
            value *= right;
        } else {
            // A division by zero makes the expression not computable.
            if (right == 0)
                return false;
            value /= right;
        }
        if (!bounded(value))
            return false;
    }
    return true;
}

bool read_sum(ExpressionReader& reader, long long& value)
{
    if (!read_product(reader, value))
        return false;
    const std::string& text = reader.text;
    // From left to right, so 10-3-2 is 7-2, which is 5. Products are complete before they are
    // added, which gives them precedence.
    while (reader.at < text.size() && (text[reader.at] == '+' || text[reader.at] == '-')) {
        const char op = text[reader.at++];
        long long right = 0;
        if (!read_product(reader, right))
            return false;
        value = op == '+' ? value + right : value - right;
        if (!bounded(value))
            return false;
    }
    return true;
}

}  // namespace

bool integer_value(const std::string& text, const Constants& constants, long long& value)
{
    // Constants are kept under upper-case names, while the text may have the source's letter case.
    const std::string compact = upper(text);
    ExpressionReader reader{compact, constants};
    long long result = 0;
    // The whole text must have been taken. For 1.5 the reader stops at the point with the value 1,
    // and this test refuses it.
    if (!read_sum(reader, result) || reader.at != compact.size())
        return false;
    // Set only on success; on failure the caller's variable is left as it was.
    value = result;
    return true;
}

// --- The layout, worked out when the unit ends --------------------------

namespace {

using NameType = IndexNameType;
using Layout = IndexLayout;

NameType type_of(ScanState& scan, const Layout& layout, const std::string& name)
{
    NameType result;
    const auto found = layout.slots.find(name);
    // `known` says that the unit has a record of the name, also where its type comes from the
    // implicit rules below.
    if (found != layout.slots.end()) {
        const SymbolRecord& symbol = symbol_at(scan, found->second);
        result.known = true;
        if (symbol.explicit_type == 1) {
            result.type = symbol.type;
            result.size = symbol.size;
            return result;
        }
    }
    // Without an explicit type the name's implicit rule gives both type and size. This also
    // answers for names that the unit has no record of.
    const ImplicitEntry entry = implicit_entry(scan, name.c_str());
    result.type = entry.type;
    result.size = entry.size;
    return result;
}

const char* type_word(int16_t type)
{
    switch (type) {
    case TYPE_REAL: return "REAL";
    case TYPE_INTEGER: return "INTEGER";
    case TYPE_CHARACTER: return "CHARACTER";
    case TYPE_COMPLEX: return "COMPLEX";
    case TYPE_LOGICAL: return "LOGICAL";
    // A dash stands for a type without a word here.
    default: return "-";
    }
}

std::string dimensions_of(ScanIndex& index, const std::string& name, const std::string& listed)
{
    // The dimensions given in the COMMON list itself go before those of another statement.
    if (!listed.empty())
        return listed;
    const IndexDeclaration* found = find_by_name(index.declarations, name.c_str());
    return found == nullptr ? std::string() : found->dimensions;
}

// The bounds of "(d1,d2,...)": lower and upper of each; false when one
// is not computable.
bool bounds_of(const std::string& dimensions, const Constants& constants,
               std::vector<std::pair<long long, long long>>& bounds)
{
    bounds.clear();
    // Only a complete group is split, as the first and last characters are dropped unread.
    if (dimensions.size() < 2 || dimensions.front() != '(' || dimensions.back() != ')')
        return false;
    const long inner = static_cast<long>(dimensions.size()) - 1;
    for (const auto& piece : split_list(dimensions, 1, inner)) {
        const std::string bound = dimensions.substr(static_cast<std::size_t>(piece.first),
                                                    static_cast<std::size_t>(piece.second - piece.first));
        const std::size_t colon = bound.find(':');
        // A bound without a colon is the upper one and the lower is 1. With N a constant of 4,
        // (N,0:5) gives 1 to 4 and 0 to 5. An assumed size "*" is no expression and makes the
        // whole not computable.
        long long lower = 1, upper_bound = 0;
        if (colon != std::string::npos &&
            !integer_value(bound.substr(0, colon), constants, lower))
            return false;
        if (!integer_value(colon == std::string::npos ? bound : bound.substr(colon + 1), constants,
                           upper_bound))
            return false;
        // An upper bound below the lower would give a count of zero or less, so it is taken as not
        // computable.
        if (upper_bound < lower)
            return false;
        bounds.emplace_back(lower, upper_bound);
    }
    // Empty parentheses give no bounds and so no array.
    return !bounds.empty();
}

// The element count of an array, 1 for a scalar; -1 when not computable.
long long element_count(const std::string& dimensions, const Constants& constants)
{
    if (dimensions.empty())
        return 1;
    std::vector<std::pair<long long, long long>> bounds;
    if (!bounds_of(dimensions, constants, bounds))
        return -1;
    long long count = 1;
    for (const auto& bound : bounds) {
        // The count is the product of the extents, both bounds included: (4,0:5) gives 4 times 6,
        // which is 24.
        count *= bound.second - bound.first + 1;
        if (!bounded(count))
            return -1;
    }
    return count;
}

// The element size in bytes: the CHARACTER length from the declaration
// where one was written, else the size the table holds. -1 when not
// computable, -2 for CHARACTER*(*).
long long element_size(ScanIndex& index, const Layout& layout, const std::string& name,
                       const NameType& type)
{
    // Only CHARACTER looks at the written length; for the other types the size comes from `type`,
    // whatever length was written.
    if (type.type == TYPE_CHARACTER) {
        const IndexDeclaration* found = find_by_name(index.declarations, name.c_str());
        std::string length = found == nullptr ? std::string() : found->length;
        // The length keeps its parentheses as read, so the assumed length is compared in this
        // form. -2 keeps it apart from a length that could not be worked out.
        if (length == "(*)")
            return -2;
        long long value = 0;
        // An expression that cannot be computed falls through to the size in `type`.
        if (!length.empty() && integer_value(length, layout.constants, value))
            return value > 0 ? value : -1;
    }
    return type.size > 0 ? type.size : -1;
}

std::string number_or_dash(long long value)
{
    // For sizes, counts and offsets where a negative value means unknown. Offsets in an
    // EQUIVALENCE set can be negative in earnest and are not written with it.
    return value < 0 ? std::string("-") : std::to_string(value);
}

void lay_out_members(ScanState& scan, UnitIndex& unit, const Layout& layout)
{
    ScanIndex& index = scan.index;
    for (IndexCommon& common : unit.commons) {
        // Positions and offsets start again with each block, and the members of other blocks are
        // passed over, so blocks that were continued or mixed come out in order.
        long position = 0;
        long long offset = 0;  // -1 once a member's length is unknown
        for (IndexMember& member : unit.members) {
            if (member.block != common.block)
                continue;
            member.position = ++position;
            const NameType type = type_of(scan, layout, member.name);
            member.type = type_word(type.type);
            const long long size = element_size(index, layout, member.name, type);
            // An assumed length is shown as "*"; it is still negative for the sum below, so the
            // offsets after it are unknown.
            member.size = size == -2 ? std::string("*") : number_or_dash(size);
            // The record carries the dimensions from wherever they were declared, and the element
            // count is taken from the same text.
            member.dimensions = dimensions_of(index, member.name, member.dimensions);
            const long long elements = element_count(member.dimensions, layout.constants);
            member.elements = number_or_dash(elements);
            // Written before the member's own length is added: a member of unknown length still
            // has a known offset, and only those after it get a dash.
            member.offset = number_or_dash(offset);
            // Members follow each other without gaps. With four-byte elements a scalar and then an
            // array of 10 lie at 0 and 4, and the block's length is 44.
            if (offset >= 0 && size >= 0 && elements >= 0 && bounded(offset + size * elements))
                offset += size * elements;
            else
                offset = -1;
        }
        common.length = number_or_dash(offset);
    }
}

// The byte offset of an EQUIVALENCE element in its variable, or -1.
long long element_offset(ScanState& scan, const Layout& layout, const std::string& written)
{
    // The element was kept in the source's letter case, while declarations and constants are found
    // by upper-case names.
    const std::string element = upper(written);
    const long end = name_end(element, 0);
    const std::string name = cut_name(element.substr(0, static_cast<std::size_t>(end)));
    const NameType type = type_of(scan, layout, name);
    const long long size = element_size(scan.index, layout, name, type);
    // Tested first, so that even a bare name has no offset when its element size is unknown.
    if (size < 0)
        return -1;
    // A name without subscripts stands for the start of its variable.
    if (static_cast<std::size_t>(end) == element.size())
        return 0;
    const long close = group_end(element, end);
    // The subscripts must be one group that reaches the end. Anything after it, such as the
    // substring in S(2)(1:3), is not computable here.
    if (element[static_cast<std::size_t>(end)] != '(' ||
        static_cast<std::size_t>(close) != element.size() || element.back() != ')')
        return -1;
    const std::string dimensions = dimensions_of(scan.index, name, std::string());
    std::vector<std::pair<long long, long long>> bounds;
    if (dimensions.empty() || !bounds_of(dimensions, layout.constants, bounds))
        return -1;
    // The vector must be separate from `bounds`, since both are needed side by side below.
    const auto subscripts = split_list(element, end + 1, close - 1);
    // One subscript counts elements from the first whatever the rank.
    if (subscripts.size() != bounds.size() && subscripts.size() != 1)
        return -1;
    // The first subscript varies fastest. For A(10,5) with elements of 4 bytes, A(3,2) is (3-1)*1
    // + (2-1)*10, which is 12 elements or 48 bytes.
    long long linear = 0, stride = 1;
    for (std::size_t i = 0; i < subscripts.size(); ++i) {
        long long value = 0;
        const std::string text = element.substr(static_cast<std::size_t>(subscripts[i].first),
                                                static_cast<std::size_t>(subscripts[i].second - subscripts[i].first));
        // A colon makes this a substring and not a subscript.
        if (text.find(':') != std::string::npos || !integer_value(text, layout.constants, value))
            return -1;
        const long long lower = subscripts.size() == 1 ? bounds[0].first : bounds[i].first;
        linear += (value - lower) * stride;
        // The next subscript steps over the whole extent of this dimension.
        stride *= bounds[i].second - bounds[i].first + 1;
        if (!bounded(linear) || !bounded(stride))
            return -1;
    }
    return bounded(linear * size) ? linear * size : -1;
}

// Each element's offset relative to the set's first: where the first
// element's variable begins, seen from the start of this one's.
void lay_out_equivalences(ScanState& scan, UnitIndex& unit, const Layout& layout)
{
    long long first = -1;
    // Sets are numbered from 1, so 0 makes the first element begin a new set.
    long set = 0;
    for (IndexEquivalence& element : unit.equivalences) {
        const long long own = element_offset(scan, layout, element.element);
        if (element.set != set) {
            set = element.set;
            // The first element is the measure of its set. If its own offset is unknown, the
            // others get a dash while it keeps "0".
            first = own;
            element.offset = "0";
            continue;
        }
        // Both elements share one place in storage. With four-byte elements, (B(3),X) gives 8 for
        // B(3) and 0 for X, so X gets 8: it begins 8 bytes after B. The difference can be
        // negative, so the dash is chosen from the two offsets and not from the result.
        element.offset = first < 0 || own < 0 ? std::string("-") : std::to_string(first - own);
    }
}

bool is_unit_record(const SymbolRecord& symbol)
{
    // The storage and the category must both match, so a function or subroutine with other storage
    // still gets a name record.
    return symbol.storage == STORAGE_OWN &&
           (symbol.category == CATEGORY_FUNCTION || symbol.category == CATEGORY_SUBROUTINE ||
            symbol.category == CATEGORY_PROGRAM || symbol.category == CATEGORY_BLOCK_DATA);
}

// Declared ahead because append_names uses it before its definition below.
void add_name_record(std::string& out, const char* name, std::size_t name_length, long line,
                     const std::string& how_field, const std::string& spelling,
                     const std::string& source_field);

// The name records straight from the table and the notes, in table order.
void append_names(ScanState& scan, const UnitIndex& unit, std::string& out)
{
    // These paths were escaped when the files were opened, which spares escaping one for each
    // name.
    const std::vector<std::string>& paths = scan.index.path_fields;
    const std::string declared = "declared", used = "used";
    const std::string unit_source = escape_index_field(unit.source);
    for (long i = 0; i < scan.table.count; ++i) {
        const SymbolRecord& symbol = symbol_at(scan, i);
        // Entries for EQUIVALENCE storage and for program units get no name record.
        if (symbol.storage == STORAGE_EQUIVALENCE || is_unit_record(symbol))
            continue;
        const IndexNameNote* note = find_by_name(scan.index.names, symbol.name);
        // A declaration goes before the first use, even when the use stands earlier in the source.
        if (note != nullptr && note->declared_line > 0)
            add_name_record(out, symbol.name, std::strlen(symbol.name), note->declared_line,
                            declared,
                            note->declared_spelling,
                            paths[static_cast<std::size_t>(note->declared_source)]);
        else if (note != nullptr)
            add_name_record(out, symbol.name, std::strlen(symbol.name), note->line, used,
                            note->spelling,
                            paths[static_cast<std::size_t>(note->source)]);
        else
            add_name_record(out, symbol.name, std::strlen(symbol.name), unit.first_line, used,
                            symbol.name, unit_source);
    }
}

void finish_unit(ScanState& scan, UnitIndex& unit, Layout& layout)
{
    ScanIndex& index = scan.index;
    unit.name = cut_name(unit.name);
    if (unit.first_line < 1)
        unit.first_line = 1;
    unit.last_line = std::max(unit.first_line, index.last_line);
    // The map of names is read only for members, EQUIVALENCE elements and the use records, so a
    // unit without them is spared the walk over the table.
    const bool layouts = !unit.members.empty() || !unit.equivalences.empty() ||
                         !index.uses.notes.empty() || !index.uses.dummies.empty();
    // Walked from the end, so that the first record of a name is stored last and stays: with
    // records 3 and 9 of one name, 9 is overwritten by 3.
    for (long i = layouts ? scan.table.count - 1 : -1; i >= 0; --i) {
        const SymbolRecord& symbol = symbol_at(scan, i);
        if (symbol.storage != STORAGE_EQUIVALENCE)
            layout.slots[symbol.name] = i;
    }
    // In the order of the statements, so a value may use constants defined before it: M = 4, M2 =
    // M*2 gives 4 and then 8. The first definition that can be computed stays. This must come
    // before the layouts, whose bounds and lengths use the constants.
    for (const IndexParameter& parameter : unit.parameters) {
        long long value = 0;
        if (layout.constants.count(parameter.name) == 0 &&
            integer_value(parameter.value, layout.constants, value))
            layout.constants[parameter.name] = value;
    }
    lay_out_members(scan, unit, layout);
    lay_out_equivalences(scan, unit, layout);
    for (const int path : index.unit_paths) {
        const auto at = static_cast<std::size_t>(path);
        // Copied by number from the vectors that index_file_opened keeps in step.
        unit.sources.push_back(IndexSource{index.paths[at], index.path_digests[at],
                                           index.path_sizes[at]});
    }
}

void add_field(std::string& out, const char* field, std::size_t length)
{
    const std::size_t start = out.size();
    // Room for the tab and for two characters for each one of the field, the most that escaping is
    // given here; the second resize cuts the text to what was written.
    out.resize(start + 1 + 2 * length);
    char* const begin = &out[0];
    begin[start] = '\t';
    out.resize(static_cast<std::size_t>(put_index_field(begin + start + 1, field, length) - begin));
}

void add_field(std::string& out, const std::string& field)
{
    add_field(out, field.data(), field.size());
}

void add_field(std::string& out, long number)
{
    // Enough for a 64-bit number with its sign, which takes 20 characters, so the conversion
    // cannot run out of room.
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
    out += '\t';
    out.append(digits, static_cast<std::size_t>(end.ptr - digits));
}

// The index files that the current directory held before the run wrote
// anything, with their types: one look at the directory spares a call per
// unit where there is nothing to set aside. Every name may be one when
// the directory cannot be read.
void note_earlier_indexes(ScanIndex& index, const RunFiles* files)
{
    // Looked at once in a run. Later the directory also holds files of this run, which `written`
    // keeps track of.
    if (index.earlier_checked)
        return;
    index.earlier_checked = true;
    // The run's own listing, where it took one before it wrote anything.
    std::vector<DirectoryEntry> listed;
    // When the run has no listing, the reference is bound to `listed` while that is still empty;
    // the next statement fills it.
    const std::vector<DirectoryEntry>& entries = files != nullptr ? files->entries : listed;
    index.earlier_unknown =
        files != nullptr ? !files->listed : list_directory(".", listed) == 0;
    for (const DirectoryEntry& entry : entries) {
        const std::string& name = entry.name;
        // The length must exceed the ending's, so a file named by the ending alone does not count.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".IDX") == 0)
            index.earlier.emplace(name, entry.type);
        else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".I$$") == 0)
            index.earlier_aside.insert(name);
    }
}

// What may stand under the index name `file_name`: nothing, an index file
// (or a link to one), or a directory.
enum EarlierIndex { EARLIER_NONE = 0, EARLIER_FILE = 1, EARLIER_DIRECTORY = 2 };

int earlier_index(ScanState& scan, const std::string& file_name)
{
    ScanIndex& index = scan.index;
    note_earlier_indexes(index, scan.files);
    // A file written in this run is not in the earlier listing, and without a listing anything may
    // be there. Both are treated as a file, and the attempt to rename it then shows whether it
    // exists.
    if (index.written.count(file_name) != 0 || index.earlier_unknown)
        return EARLIER_FILE;
    const auto found = index.earlier.find(file_name);
    if (found == index.earlier.end())
        return EARLIER_NONE;
    // Anything that is not listed as a directory, a link included, is treated as a file that can
    // be renamed.
    return found->second == DT_DIR ? EARLIER_DIRECTORY : EARLIER_FILE;
}

}  // namespace

namespace {

// The records before the names: unit, entries, INCLUDEs, blocks with their
// members, EQUIVALENCE elements.
void append_places(const UnitIndex& unit, std::string& out)
{
    // The order of the records is fixed here and in the callers: index_text and take_index_text
    // must append the same parts in the same order for a file that is read and written again to
    // come out the same.
    out += INDEX_FIRST_LINE;
    out += "unit";
    add_field(out, unit.name);
    add_field(out, unit.kind);
    add_field(out, unit.source);
    add_field(out, unit.first_line);
    add_field(out, unit.last_line);
    out += '\n';
    for (const IndexSource& source : unit.sources) {
        out += "source";
        add_field(out, source.path);
        // The size is unsigned and wider than the overload for long may hold, so it goes in as
        // text.
        add_field(out, std::to_string(source.size));
        add_field(out, source.digest);
        out += '\n';
    }
    for (const IndexEntry& entry : unit.entries) {
        out += "entry";
        add_field(out, entry.name);
        add_field(out, entry.line);
        add_field(out, entry.source);
        out += '\n';
    }
    for (const IndexInclude& include : unit.includes) {
        out += "include";
        add_field(out, include.as_written);
        add_field(out, include.opened);
        add_field(out, include.line);
        add_field(out, include.source);
        out += '\n';
    }
    for (const IndexCommon& common : unit.commons) {
        out += "common";
        add_field(out, common.block);
        add_field(out, common.line);
        add_field(out, common.source);
        add_field(out, common.length);
        out += '\n';
        // Each block is followed by its own members, so the whole list is gone through once for
        // each block.
        for (const IndexMember& member : unit.members) {
            if (member.block != common.block)
                continue;
            out += "member";
            add_field(out, member.block);
            add_field(out, member.position);
            add_field(out, member.name);
            add_field(out, member.type);
            add_field(out, member.size);
            add_field(out, member.dimensions);
            add_field(out, member.elements);
            add_field(out, member.offset);
            add_field(out, member.line);
            add_field(out, member.source);
            out += '\n';
        }
    }
    for (const IndexEquivalence& element : unit.equivalences) {
        out += "equivalence";
        add_field(out, element.set);
        add_field(out, element.element);
        add_field(out, element.offset);
        add_field(out, element.line);
        add_field(out, element.source);
        out += '\n';
    }
}

void append_parameters(const UnitIndex& unit, std::string& out)
{
    // Separate from append_places because the name records stand between the two.
    for (const IndexParameter& parameter : unit.parameters) {
        out += "parameter";
        add_field(out, parameter.name);
        add_field(out, parameter.value);
        out += '\n';
    }
}

// The commonest record, written in one piece: `how_field` and
// `source_field` are escaped already, the others as they are written.
void add_name_record(std::string& out, const char* name, std::size_t name_length, long line,
                     const std::string& how_field, const std::string& spelling,
                     const std::string& source_field)
{
    constexpr std::size_t NUMBER_ROOM = 24;
    static const char KEYWORD[] = "name\t";
    const std::size_t start = out.size();
    // The array's size counts its final zero, which is not written; with the 4 at the end that
    // makes exactly the five separators that follow the keyword. Names and spellings may double in
    // length when escaped, while the two finished fields are copied as they are.
    out.resize(start + sizeof KEYWORD + 2 * name_length + NUMBER_ROOM + how_field.size() +
               2 * spelling.size() + source_field.size() + 4);
    char* const begin = &out[0];
    char* at = begin + start;
    std::memcpy(at, KEYWORD, sizeof KEYWORD - 1);
    at = put_index_field(at + sizeof KEYWORD - 1, name, name_length);
    *at++ = '\t';
    // Written straight into the reserved room, which holds 24 characters for the number.
    at = std::to_chars(at, at + NUMBER_ROOM, line).ptr;
    *at++ = '\t';
    std::memcpy(at, how_field.data(), how_field.size());
    at += how_field.size();
    *at++ = '\t';
    at = put_index_field(at, spelling.data(), spelling.size());
    *at++ = '\t';
    std::memcpy(at, source_field.data(), source_field.size());
    at += source_field.size();
    *at++ = '\n';
    // Cuts the text back to what was written; until then its end holds unused room.
    out.resize(static_cast<std::size_t>(at - begin));
}

}  // namespace

std::string index_text(const UnitIndex& unit)
{
    std::string out;
    // Only an estimate that spares repeated growth; a longer text still fits.
    out.reserve(64 * (unit.names.size() + unit.members.size() + unit.equivalences.size() + 8));
    append_places(unit, out);
    // A unit that was read has its names in `names`, whereas take_index_text writes them from the
    // symbol table. Both use add_name_record, so the lines have the same form.
    for (const IndexName& name : unit.names)
        add_name_record(out, name.name.data(), name.name.size(), name.line,
                        escape_index_field(name.how), name.spelling,
                        escape_index_field(name.source));
    append_parameters(unit, out);
    append_use_records(unit, out);
    return out;
}

std::string index_file_name(const std::string& stb_name)
{
    // The last four characters are the extension and are replaced: SHAPES.STB gives SHAPES.IDX. A
    // name shorter than four characters is dropped whole.
    const std::size_t cut = stb_name.size() >= 4 ? stb_name.size() - 4 : 0;
    return stb_name.substr(0, cut) + ".IDX";
}

std::string index_aside_name(const std::string& stb_name)
{
    // The same stem as the index file with another ending, so the waiting file lies beside it and
    // a plain rename moves it there and back.
    const std::size_t cut = stb_name.size() >= 4 ? stb_name.size() - 4 : 0;
    return stb_name.substr(0, cut) + ".I$$";
}

int set_old_index_aside(ScanState& scan, const std::string& stb_name, IndexAside& aside,
                        std::string& failure)
{
    // Returns 1 when the unit may go on and 0 with `failure` filled in when it may not. `aside`
    // tells restore_old_index and drop_old_index afterwards what there is to do.
    aside = IndexAside{};
    const std::string file_name = index_file_name(stb_name);
    const std::string waiting = index_aside_name(stb_name);
    // One that a killed run left aside goes when this unit's file is in
    // place.
    if (scan.index.earlier_aside.count(waiting) != 0)
        aside.name = waiting;
    const int earlier = earlier_index(scan, file_name);
    if (earlier == EARLIER_NONE)
        return 1;
    // Where a file may be there, the rename is both the test and the work. On success `moved`
    // marks the file as one that can be put back.
    if (earlier == EARLIER_FILE && rename_file(file_name.c_str(), waiting.c_str()) != 0) {
        aside.name = waiting;
        aside.moved = true;
        return 1;
    }
    // There was no such file after all, which can happen when the directory could not be listed.
    // errno is read directly after the failed rename, before another call can change it.
    if (earlier == EARLIER_FILE && errno == ENOENT)
        return 1;
    // A directory under the name is no index, and is left where it is.
    if (earlier == EARLIER_DIRECTORY)
        errno = EISDIR;
    // Reached for a directory or for a rename that failed otherwise; errno still holds the reason.
    failure = "Cannot remove index file " + file_name;
    return 0;
}

void restore_old_index(const std::string& stb_name, const IndexAside& aside)
{
    // Only a file that this run moved is put back. A leftover from a killed run also has a name in
    // `aside`, but `moved` is false for it.
    if (aside.moved)
        std::rename(aside.name.c_str(), index_file_name(stb_name).c_str());
}

void drop_old_index(const IndexAside& aside)
{
    // The name is set for a file moved now and for a leftover alike, so both are removed. This is
    // for when the new index is in its place, since afterwards there is nothing to restore.
    if (!aside.name.empty())
        remove_file(aside.name.c_str());
}

std::string take_index_text(ScanState& scan)
{
    UnitIndex& unit = scan.index.unit;
    Layout layout;
    // Layouts, constants and sources must be complete before the text is made, and the symbol
    // table must still hold this unit's names.
    finish_unit(scan, unit, layout);
    std::string text;
    // An estimate from the number of records, made to avoid growing the text step by step.
    text.reserve(static_cast<std::size_t>(64 * (scan.table.count + 8) +
                                          48 * scan.index.uses.notes.size()));
    append_places(unit, text);
    append_names(scan, unit, text);
    append_parameters(unit, text);
    // Takes the layout that finish_unit filled, for the types and sizes of the names and
    // arguments.
    append_use_records(scan, layout, text);
    // From here active() is false, so the hooks gather nothing until the next unit begins.
    scan.index.unit_open = false;
    return text;
}

int store_index_file(ScanState& scan, const std::string& stb_name, const std::string& text,
                     std::string& failure)
{
    const std::string file_name = index_file_name(stb_name);
    // Entered before the write is tried, so a later unit of the same name in this run finds it
    // treated as an existing file.
    scan.index.written.insert(file_name);
    OutputFile output;
    // The text is written under a work name of this run, not directly under the final one.
    if (write_whole_file(output, file_name, FILE_BINARY, text.data(), text.size(),
                         work_name_in_run(scan, file_name)) == WHOLE_FILE_WRITTEN)
        return 1;
    // The work file is gone by now, and an index of an earlier run is as
    // it was.
    failure = "Cannot write index file " + file_name;
    return 0;
}

int name_index_file(ScanState& scan, const std::string& stb_name, OutputFile& output,
                    std::string& failure)
{
    const std::string file_name = index_file_name(stb_name);
    // As in store_index_file, the name counts as written from here on, also if the naming fails.
    scan.index.written.insert(file_name);
    // The contents are in `output` already, and only its final name is still to be given.
    if (name_finished_output(output, 1) != 0)
        return 1;
    failure = "Cannot write index file " + file_name;
    return 0;
}

void write_index_file(ScanState& scan, const std::string& stb_name)
{
    if (!scan.index.enabled)
        return;
    std::string failure;
    // Taking the text also closes the unit, so this can be done once for each unit. A failure to
    // write ends in the fatal error.
    if (store_index_file(scan, stb_name, take_index_text(scan), failure) == 0)
        fatal_error(failure.c_str());
}

// --- Shared with the records of version 2 (scan/index_uses.h) -----------

long index_line_at(ScanState& scan, long offset)
{
    // The functions behind these wrappers are in an unnamed namespace and cannot be called from
    // another file. This one shares the level's running count of lines with the writer.
    return line_at(scan, offset);
}

int index_current_path(ScanState& scan)
{
    return level_of(scan).path;
}

void index_write_text(ScanState& scan, long from, long to, std::string& out)
{
    // Needs the statement that index_assemble_current has set; the two offsets count characters of
    // its assembled text.
    write_text(scan, from, to, out);
}

void index_assemble_current(ScanState& scan)
{
    // Afterwards the two pointers hold for this statement, and index_statement uses them again if
    // the statement was marked as walked.
    assemble_current(scan);
}

IndexNameType index_name_type(ScanState& scan, const IndexLayout& layout, const std::string& name)
{
    return type_of(scan, layout, name);
}

long long index_element_size(ScanState& scan, const IndexLayout& layout, const std::string& name,
                             const IndexNameType& type)
{
    return element_size(scan.index, layout, name, type);
}

const char* index_type_word(int16_t type)
{
    return type_word(type);
}

std::string index_declared_dimensions(ScanIndex& index, const std::string& name)
{
    // No listed dimensions are given, so the answer comes from the unit's declarations alone.
    return dimensions_of(index, name, std::string());
}

void index_add_field(std::string& out, const std::string& field)
{
    add_field(out, field);
}

void index_add_field(std::string& out, long number)
{
    add_field(out, number);
}
