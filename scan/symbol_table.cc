// The symbol table of pass 1: one block for the run, filled in insertion
// order, looked up through an index of the names. Table order is the
// order of the STB file, and common membership is positional, so moves
// keep every other record in its relative place.

#include "scan/symbol_table.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/fatal_error.h"
#include "common/platform.h"
#include "scan/scan_state.h"
#include "scan/symbol_lookup.h"

namespace {

// The intrinsic functions that references never record.
const char* const intrinsic_names[] = {
    "ABS",    "ACOS",   "AIMAG",  "AINT",   "ALOG",   "ALOG10", "AMAX0",
    "AMAX1",  "AMIN0",  "AMIN1",  "AMOD",   "ANINT",  "ASIN",   "ATAN",
    "ATAN2",  "BTEST",  "CABS",   "CCOS",   "CDABS",  "CDCOS",  "CDEXP",
    "CDLOG",  "CDSIN",  "CDSQRT", "CEXP",   "CHAR",   "CLOG",   "CMPLX",
    "CONJG",  "COS",    "COSH",   "CSIN",   "CSQRT",  "DABS",   "DACOS",
    "DASIN",  "DATAN",  "DATAN2", "DBLE",   "DCMPLX", "DCONJG", "DCOS",
    "DCOSH",  "DDIM",   "DEXP",   "DIM",    "DIMAG",  "DINT",   "DLOG",
    "DLOG10", "DMAX1",  "DMIN1",  "DMOD",   "DNINT",  "DPROD",  "DREAL",
    "DSIGN",  "DSIN",   "DSINH",  "DSQRT",  "DTAN",   "DTANH",  "EXP",
    "FLOAT",  "IABS",   "IAND",   "IBCLR",  "IBITS",  "IBSET",  "ICHAR",
    "IDIM",   "IDINT",  "IDNINT", "IEOR",   "IFIX",   "INDEX",  "INT",
    "IOR",    "ISHFT",  "ISHFTC", "ISIGN",  "LEN",    "LGE",    "LGT",
    "LLE",    "LLT",    "LOG",    "LOG10",  "MAX",    "MAX0",   "MAX1",
    "MIN",    "MIN0",   "MIN1",   "MOD",    "MVBITS", "NINT",   "NOT",
    "REAL",   "SIGN",   "SIN",    "SINH",   "SNGL",   "SQRT",   "TAN",
    "TANH",
};

using Name = std::array<char, NAME_LIMIT + 1>;

Name name_of(const char* text)
{
    Name name{};
    std::memcpy(name.data(), text, strnlen(text, NAME_LIMIT));
    return name;
}

bool is_marker(const SymbolRecord& record)
{
    return record.storage == STORAGE_EQUIVALENCE;
}

// The standard reading keeps a common block's record out of the name
// index, so that a variable of the same name has a record of its own.
bool unindexed_block(const ScanState& scan, const SymbolRecord& record)
{
    return scan.mode.standard_form && record.category == CATEGORY_COMMON_BLOCK;
}

constexpr int FIRST_BUCKET_BITS = 8;
constexpr std::size_t FIRST_BUCKETS = std::size_t{1} << FIRST_BUCKET_BITS;

uint32_t hash_key_text(const char* text, uint32_t length)
{
    uint64_t h = 0;
    for (uint32_t i = 0; i <= length / 8; ++i)
        h = (h ^ name_word(text, i)) * NAME_WORD_MIX;
    return finish_name_hash(h);
}

// Every bucket empty: all bytes set, the slot -1.
void empty_buckets(std::vector<IndexBucket>& buckets, std::size_t count)
{
    buckets.resize(count);
    std::memset(buckets.data(), 0xFF, count * sizeof(IndexBucket));
}

void clear_record_index(ScanState& scan)
{
    empty_buckets(scan.table.buckets, FIRST_BUCKETS);
    scan.table.bucket_mask = FIRST_BUCKETS - 1;
    scan.table.bucket_shift = 32 - FIRST_BUCKET_BITS;
    scan.table.used = 0;
    scan.table.current = true;
}

void add_to_index(ScanState& scan, long slot, uint32_t hash);

void grow_record_index(ScanState& scan)
{
    std::vector<IndexBucket> old;
    old.swap(scan.table.buckets);
    empty_buckets(scan.table.buckets, old.size() * 2);
    scan.table.bucket_mask = old.size() * 2 - 1;
    scan.table.bucket_shift -= 1;
    scan.table.used = 0;
    for (const IndexBucket& bucket : old) {
        if (bucket.slot >= 0)
            add_to_index(scan, bucket.slot, bucket.hash);
    }
}

void add_to_index(ScanState& scan, long slot, uint32_t hash)
{
    if (scan.table.buckets.empty())
        clear_record_index(scan);
    if ((scan.table.used + 1) * 2 > static_cast<long>(scan.table.buckets.size()))
        grow_record_index(scan);
    const std::size_t mask = scan.table.bucket_mask;
    std::size_t at = hash >> scan.table.bucket_shift;
    while (scan.table.buckets[at].slot >= 0)
        at = (at + 1) & mask;
    scan.table.buckets[at] = IndexBucket{hash, static_cast<int32_t>(slot)};
    scan.table.used += 1;
}

long find_record(ScanState& scan, const char* name)
{
    if (scan.table.empty)
        return -1;
    return find_keyed_symbol(scan, name_key(name));
}

// On a worker thread the file is handed back, to meet this in its turn.
[[noreturn]] void out_of_memory(ScanState& scan)
{
    hand_back_if_worker(scan.messages);
    errno = ENOMEM;
    fatal_error("Not enough memory");
}

// Sizes the block from the memory the process can obtain, less the
// reserve. The end marker always has its slot inside the capacity.
void obtain_block(ScanState& scan)
{
    long long bytes =
        scan.hooks.memory_bytes >= 0 ? scan.hooks.memory_bytes : obtainable_memory();
    if (bytes > SYMBOL_BLOCK_BYTE_CAP)
        bytes = SYMBOL_BLOCK_BYTE_CAP;
    const long long records =
        bytes / static_cast<long long>(sizeof(SymbolRecord)) - SYMBOL_RESERVE_RECORDS;
    if (records <= 0)
        out_of_memory(scan);
    // malloc leaves the pages untouched until records are written.
    void* block = std::malloc(static_cast<std::size_t>(records) * sizeof(SymbolRecord));
    if (block == nullptr)
        out_of_memory(scan);
    scan.table.block = static_cast<SymbolRecord*>(block);
    scan.table.capacity = static_cast<long>(records);
}

__attribute__((noinline)) void restart_table(ScanState& scan)
{
    if (scan.table.block == nullptr)
        obtain_block(scan);
    std::memset(&scan.table.block[0], 0, sizeof(SymbolRecord));
    scan.table.free_slots = scan.table.capacity;
    scan.table.count = 0;
    scan.table.empty = false;
    clear_record_index(scan);
}

// The new record's slot held the end marker: its fields are zero.
long append_record(ScanState& scan, const NameKey& key)
{
    scan.table.free_slots -= 1;
    if (scan.table.free_slots < 1)
        out_of_memory(scan);
    const long index = scan.table.count++;
    SymbolRecord& record = scan.table.block[index];
    std::memset(&scan.table.block[index + 1], 0, sizeof(SymbolRecord));
    std::memcpy(record.name, key.text, sizeof record.name);
    return index;
}

void set_storage_of(ScanState& scan, const Name& name)
{
    scan.mask = AttributeMask{};
    scan.mask.set_storage = true;
    Name copy = name;
    insert_symbol(scan, copy.data());
}

// The marker pairs of the table in order: a marker and the record right
// after it; a marker in the last slot forms no pair.
std::vector<std::pair<Name, Name>> marker_pairs(ScanState& scan)
{
    std::vector<std::pair<Name, Name>> pairs;
    const SymbolRecord* block = scan.table.block;
    for (long i = 0; i < scan.table.count; ++i) {
        if (!is_marker(block[i]))
            continue;
        if (i + 1 >= scan.table.count)
            break;
        pairs.emplace_back(name_of(block[i].name), name_of(block[i + 1].name));
        ++i;
    }
    return pairs;
}

// Applies the first rule that fits one pair; true when one fired.
bool propagate_pair(ScanState& scan, const Name& first, const Name& second)
{
    const int16_t a = symbol_storage(scan, first.data());
    const int16_t b = symbol_storage(scan, second.data());
    if (a == STORAGE_BLANK_COMMON && b != STORAGE_BLANK_COMMON) {
        scan.values.storage = STORAGE_BLANK_COMMON;
        set_storage_of(scan, second);
    } else if (b == STORAGE_BLANK_COMMON && a != STORAGE_BLANK_COMMON) {
        scan.values.storage = STORAGE_BLANK_COMMON;
        set_storage_of(scan, first);
    } else if (a == STORAGE_NAMED_COMMON && b != STORAGE_NAMED_COMMON) {
        scan.values.storage = STORAGE_NAMED_COMMON;
        set_storage_of(scan, second);
        move_symbol_after(scan, second.data(), first.data());
    } else if (b == STORAGE_NAMED_COMMON && a != STORAGE_NAMED_COMMON) {
        scan.values.storage = STORAGE_NAMED_COMMON;
        set_storage_of(scan, first);
        move_symbol_after(scan, first.data(), second.data());
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool later_words_match(const SymbolRecord& record, const NameKey& key)
{
    for (uint32_t i = 1; i <= key.length / 8; ++i) {
        if (name_word(record.name, i) != name_word(key.text, i))
            return false;
    }
    return true;
}

void rebuild_record_index(ScanState& scan)
{
    clear_record_index(scan);
    for (long i = 0; i < scan.table.count; ++i) {
        const SymbolRecord& record = scan.table.block[i];
        if (is_marker(record) || unindexed_block(scan, record))
            continue;
        const NameKey key = name_key(record.name);
        if (probe_record_index(scan, key) < 0)
            add_to_index(scan, i, key.hash);
    }
    scan.table.current = true;
}

void reset_symbol_table(ScanState& scan)
{
    release_symbol_table(scan);
    scan.mask = AttributeMask{};
    scan.values = AttributeValues{};
    std::memset(scan.implicit_types, 0, sizeof scan.implicit_types);
    std::memset(scan.default_implicit_types, 0, sizeof scan.default_implicit_types);
}

void release_symbol_table(ScanState& scan)
{
    std::free(scan.table.block);
    scan.table = SymbolTable{};
}

void clear_attribute_mask(ScanState& scan)
{
    scan.mask = AttributeMask{};
}

namespace {

// A new record for the key's name; an equivalence marker stays out of
// the index, and so does every record while the index waits to be built
// again after a move.
__attribute__((noinline)) long new_record(ScanState& scan, const NameKey& key, bool marker)
{
    const long index = append_record(scan, key);
    if (!marker && scan.table.current)
        add_to_index(scan, index, key.hash);
    return index;
}

// What the mask selects, from the values, into the record.
void apply_attributes(ScanState& scan, SymbolRecord& record)
{
    if (scan.mask.set_type) {
        record.type = scan.values.type;
        record.size = scan.values.size;
    }
    if (scan.mask.set_explicit)
        record.explicit_type = scan.values.explicit_type;
    // Standard reading: a dummy procedure (EXTERNAL F, CALL F, F(X) with
    // F an argument) stays an argument; only its category tells what it is.
    if (scan.mask.set_storage &&
        !(scan.mode.standard_form && scan.values.storage == STORAGE_EXTERNAL &&
          record.storage == STORAGE_ARGUMENT))
        record.storage = scan.values.storage;
    if (scan.mask.set_category)
        record.category = scan.values.category;
}

__attribute__((noinline)) int insert_new(ScanState& scan, const NameKey& key, bool marker)
{
    if (scan.table.empty)
        restart_table(scan);
    const long index = new_record(scan, key, marker);
    apply_attributes(scan, scan.table.block[index]);
    if (scan.index.enabled && !marker)
        index_note_name(scan, key.text, true);
    return 1;
}

// `slot` is the record of the key's name, or -1 for none; an equivalence
// marker is a new record whatever the slot.
int insert_found(ScanState& scan, const NameKey& key, long slot)
{
    const bool marker =
        scan.mask.set_storage && scan.values.storage == STORAGE_EQUIVALENCE;
    if (slot < 0 || marker)
        return insert_new(scan, key, marker);
    apply_attributes(scan, scan.table.block[slot]);
    if (scan.index.enabled)
        index_note_name(scan, key.text, false);
    return 0;
}

bool own_procedure(const SymbolRecord& record)
{
    return record.storage == STORAGE_OWN &&
           (record.category == CATEGORY_FUNCTION || record.category == CATEGORY_SUBROUTINE);
}

// The external record that holds the unit's references to its own
// procedure `own` (found by name behind it), or -1.
long self_reference_slot(const ScanState& scan, long own)
{
    const SymbolRecord* block = scan.table.block;
    for (long i = own + 1; i < scan.table.count; ++i) {
        if (block[i].storage == STORAGE_EXTERNAL &&
            std::strcmp(block[i].name, block[own].name) == 0)
            return i;
    }
    return -1;
}

// Cuts the caller's buffer at 31 characters, as the key has it.
NameKey cut_name_key(char* name)
{
    const NameKey key = name_key(name);
    name[key.length] = '\0';
    return key;
}

}  // namespace

NameKey name_key(const char* name)
{
    NameKey key;
    std::memset(key.text, 0, sizeof key.text);
    uint32_t length = 0;
    while (length < NAME_LIMIT && name[length] != '\0') {
        key.text[length] = name[length];
        ++length;
    }
    key.length = length;
    key.hash = hash_key_text(key.text, length);
    return key;
}

bool same_key(const NameKey& a, const NameKey& b)
{
    if (a.hash != b.hash || a.length != b.length)
        return false;
    for (uint32_t i = 0; i <= a.length / 8; ++i) {
        if (name_word(a.text, i) != name_word(b.text, i))
            return false;
    }
    return true;
}

int insert_keyed_symbol(ScanState& scan, const NameKey& key, long slot)
{
    return insert_found(scan, key, slot);
}

int insert_symbol(ScanState& scan, char* name)
{
    const NameKey key = cut_name_key(name);
    const bool marker =
        scan.mask.set_storage && scan.values.storage == STORAGE_EQUIVALENCE;
    return insert_found(scan, key, marker ? -1 : find_keyed_symbol(scan, key));
}

int insert_keyed_reference(ScanState& scan, const NameKey& key, long slot)
{
    if (slot < 0 || !own_procedure(scan.table.block[slot]))
        return insert_found(scan, key, slot);
    long self = self_reference_slot(scan, slot);
    const int created = self < 0 ? 1 : 0;
    if (self < 0) {
        // Not in the name index, which keeps finding the own record.
        const SymbolRecord own = scan.table.block[slot];
        self = append_record(scan, key);
        SymbolRecord& record = scan.table.block[self];
        record.type = own.type;
        record.size = own.size;
        record.explicit_type = own.explicit_type;
    }
    SymbolRecord& record = scan.table.block[self];
    if (scan.mask.set_storage)
        record.storage = scan.values.storage;
    if (scan.mask.set_category)
        record.category = scan.values.category;
    return created;
}

int symbol_exists(ScanState& scan, const char* name)
{
    return find_record(scan, name) >= 0 ? 1 : 0;
}

int16_t symbol_storage(ScanState& scan, const char* name)
{
    const long index = find_record(scan, name);
    return index < 0 ? 0 : scan.table.block[index].storage;
}

int16_t symbol_category(ScanState& scan, const char* name)
{
    const long index = find_record(scan, name);
    return index < 0 ? 0 : scan.table.block[index].category;
}

int16_t symbol_type(ScanState& scan, const char* name)
{
    const long index = find_record(scan, name);
    return index < 0 ? 0 : scan.table.block[index].type;
}

namespace {

constexpr std::size_t INTRINSIC_COUNT = sizeof intrinsic_names / sizeof intrinsic_names[0];
constexpr std::size_t INTRINSIC_LIMIT = 6;  // the longest name

// The intrinsic names by initial and length, as the keywords are.
struct IntrinsicIndex {
    short first[26][INTRINSIC_LIMIT + 1];  // -1: none
    short next[INTRINSIC_COUNT];
    IntrinsicIndex()
    {
        for (auto& row : first)
            for (short& entry : row)
                entry = -1;
        for (int i = static_cast<int>(INTRINSIC_COUNT) - 1; i >= 0; --i) {
            const char* name = intrinsic_names[i];
            short& head = first[name[0] - 'A'][std::strlen(name)];
            next[i] = head;
            head = static_cast<short>(i);
        }
    }
};

const IntrinsicIndex intrinsic_index;

}  // namespace

int is_intrinsic(const char* name)
{
    const int initial = static_cast<unsigned char>(name[0]) - 'A';
    if (initial < 0 || initial >= 26)
        return 0;
    std::size_t length = 1;
    while (length <= INTRINSIC_LIMIT && name[length] != '\0')
        ++length;
    if (length > INTRINSIC_LIMIT)
        return 0;
    for (int i = intrinsic_index.first[initial][length]; i >= 0; i = intrinsic_index.next[i]) {
        if (std::memcmp(intrinsic_names[i], name, length) == 0)
            return 1;
    }
    return 0;
}

// The record leaves its slot and takes the one right behind the anchor;
// the records between shift by one, all others stay where they are.
void move_symbol_after(ScanState& scan, const char* name, const char* anchor)
{
    move_symbol_behind_slot(scan, name, find_record(scan, anchor));
}

void remove_symbol_at(ScanState& scan, long slot)
{
    if (slot < 0 || slot >= scan.table.count)
        return;
    SymbolRecord* block = scan.table.block;
    // The end marker after the last record moves down with the others.
    std::memmove(&block[slot], &block[slot + 1],
                 static_cast<std::size_t>(scan.table.count - slot) * sizeof(SymbolRecord));
    scan.table.count -= 1;
    scan.table.free_slots += 1;
    scan.table.current = false;
}

long common_block_slot(ScanState& scan, const char* name)
{
    if (scan.table.empty)
        return -1;
    const NameKey key = name_key(name);
    const SymbolRecord* block = scan.table.block;
    for (long i = 0; i < scan.table.count; ++i) {
        if (block[i].category == CATEGORY_COMMON_BLOCK && block[i].storage != STORAGE_EQUIVALENCE &&
            record_has_key(block[i], key))
            return i;
    }
    return -1;
}

long insert_common_block(ScanState& scan, char* name)
{
    const long found = common_block_slot(scan, name);
    if (found >= 0)
        return found;
    const NameKey key = cut_name_key(name);
    insert_new(scan, key, true);
    if (scan.index.enabled)
        index_note_name(scan, key.text, true);
    return scan.table.count - 1;
}

void move_symbol_behind_slot(ScanState& scan, const char* name, long anchor_slot)
{
    const long from = find_record(scan, name);
    if (anchor_slot < 0 || from < 0 || from == anchor_slot || from == anchor_slot + 1)
        return;
    SymbolRecord* block = scan.table.block;
    const SymbolRecord moved = block[from];
    if (from < anchor_slot) {
        std::memmove(&block[from], &block[from + 1],
                     static_cast<std::size_t>(anchor_slot - from) * sizeof(SymbolRecord));
        block[anchor_slot] = moved;
    } else {
        std::memmove(&block[anchor_slot + 2], &block[anchor_slot + 1],
                     static_cast<std::size_t>(from - anchor_slot - 1) * sizeof(SymbolRecord));
        block[anchor_slot + 1] = moved;
    }
    scan.table.current = false;
}

void type_self_references(ScanState& scan)
{
    if (scan.table.empty)
        return;
    SymbolRecord* block = scan.table.block;
    for (long own = 0; own < scan.table.count; ++own) {
        if (!own_procedure(block[own]))
            continue;
        const long self = self_reference_slot(scan, own);
        if (self < 0)
            continue;
        block[self].type = block[own].type;
        block[self].size = block[own].size;
        block[self].explicit_type = block[own].explicit_type;
    }
}

void propagate_equivalence(ScanState& scan)
{
    if (scan.table.empty)
        return;
    const AttributeMask saved_mask = scan.mask;
    const AttributeValues saved_values = scan.values;
    bool changed = true;
    while (changed) {
        changed = false;
        for (const auto& pair : marker_pairs(scan))
            changed = propagate_pair(scan, pair.first, pair.second) || changed;
    }
    scan.mask = saved_mask;
    scan.values = saved_values;
}

void build_default_implicit_types(ScanState& scan, int16_t real_size, int16_t integer_size)
{
    for (int letter = 0; letter < LETTER_COUNT; ++letter)
        scan.default_implicit_types[letter] = ImplicitEntry{TYPE_REAL, real_size};
    for (int letter = 'I' - 'A'; letter <= 'N' - 'A'; ++letter)
        scan.default_implicit_types[letter] = ImplicitEntry{TYPE_INTEGER, integer_size};
    restore_default_implicit_types(scan);
}

void restore_default_implicit_types(ScanState& scan)
{
    std::memcpy(scan.implicit_types, scan.default_implicit_types, sizeof scan.implicit_types);
}

ImplicitEntry implicit_entry(ScanState& scan, const char* name)
{
    const char initial = name[0];
    if (initial < 'A' || initial > 'Z')
        return ImplicitEntry{TYPE_NONE, 0};
    return scan.implicit_types[initial - 'A'];
}

const SymbolRecord& symbol_at(ScanState& scan, long index)
{
    return scan.table.block[index];
}
