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

SymbolTable symbol_table;
AttributeMask attribute_mask;
AttributeValues attribute_values;
ImplicitTable implicit_types;
ImplicitTable default_implicit_types;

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

// The slot of the first ordinary record of each name, so that a lookup
// costs the same in a unit of thousands of names as in a small one: an
// open-addressed table of slots into the block, keyed by an FNV-1a hash
// of the name. A move shifts records, and the index is then built again
// at the next lookup.
struct IndexBucket {
    uint32_t hash;
    int32_t slot;  // -1: empty
};

struct RecordIndex {
    std::vector<IndexBucket> buckets;  // a power of two in size
    long used = 0;
    bool current = true;
};

RecordIndex record_index;

constexpr std::size_t FIRST_BUCKETS = 256;

// The hash of a name (as cut at 31 characters) and its length.
std::size_t hash_name(const char* name, uint32_t& hash)
{
    uint32_t h = 2166136261u;
    std::size_t length = 0;
    for (; length < NAME_LIMIT && name[length] != '\0'; ++length)
        h = (h ^ static_cast<unsigned char>(name[length])) * 16777619u;
    hash = h;
    return length;
}

// Names are short: a loop compares them sooner than a call would.
bool same_name(const char* stored, const char* name, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (stored[i] != name[i])
            return false;
    }
    return stored[length] == '\0';
}

void clear_record_index()
{
    record_index.buckets.assign(FIRST_BUCKETS, IndexBucket{0, -1});
    record_index.used = 0;
    record_index.current = true;
}

void add_to_index(long slot, uint32_t hash);

void grow_record_index()
{
    std::vector<IndexBucket> old;
    old.swap(record_index.buckets);
    record_index.buckets.assign(old.size() * 2, IndexBucket{0, -1});
    record_index.used = 0;
    for (const IndexBucket& bucket : old) {
        if (bucket.slot >= 0)
            add_to_index(bucket.slot, bucket.hash);
    }
}

void add_to_index(long slot, uint32_t hash)
{
    if (record_index.buckets.empty())
        clear_record_index();
    if ((record_index.used + 1) * 2 > static_cast<long>(record_index.buckets.size()))
        grow_record_index();
    const std::size_t mask = record_index.buckets.size() - 1;
    std::size_t at = hash & mask;
    while (record_index.buckets[at].slot >= 0)
        at = (at + 1) & mask;
    record_index.buckets[at] = IndexBucket{hash, static_cast<int32_t>(slot)};
    record_index.used += 1;
}

// Slot of the name in the index, or -1.
long probe_index(const char* name, std::size_t length, uint32_t hash)
{
    if (record_index.buckets.empty())
        return -1;
    const std::size_t mask = record_index.buckets.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const IndexBucket& bucket = record_index.buckets[at];
        if (bucket.slot < 0)
            return -1;
        if (bucket.hash == hash && same_name(symbol_table.block[bucket.slot].name, name, length))
            return bucket.slot;
    }
}

void rebuild_record_index()
{
    clear_record_index();
    for (long i = 0; i < symbol_table.count; ++i) {
        const SymbolRecord& record = symbol_table.block[i];
        if (is_marker(record))
            continue;
        uint32_t hash = 0;
        const std::size_t length = hash_name(record.name, hash);
        if (probe_index(record.name, length, hash) < 0)
            add_to_index(i, hash);
    }
    record_index.current = true;
}

// Index of the first ordinary record of `name`, or -1.
long find_record(const char* name)
{
    if (symbol_table.empty)
        return -1;
    uint32_t hash = 0;
    const std::size_t length = hash_name(name, hash);
    if (!record_index.current)
        rebuild_record_index();
    return probe_index(name, length, hash);
}

[[noreturn]] void out_of_memory()
{
    errno = ENOMEM;
    fatal_error("Not enough memory");
}

// Sizes the block from the memory the process can obtain, less the
// reserve. The end marker always has its slot inside the capacity.
void obtain_block()
{
    long long bytes = obtainable_memory();
    if (bytes > SYMBOL_BLOCK_BYTE_CAP)
        bytes = SYMBOL_BLOCK_BYTE_CAP;
    const long long records =
        bytes / static_cast<long long>(sizeof(SymbolRecord)) - SYMBOL_RESERVE_RECORDS;
    if (records <= 0)
        out_of_memory();
    // malloc leaves the pages untouched until records are written.
    void* block = std::malloc(static_cast<std::size_t>(records) * sizeof(SymbolRecord));
    if (block == nullptr)
        out_of_memory();
    symbol_table.block = static_cast<SymbolRecord*>(block);
    symbol_table.capacity = static_cast<long>(records);
}

void restart_table()
{
    if (symbol_table.block == nullptr)
        obtain_block();
    std::memset(&symbol_table.block[0], 0, sizeof(SymbolRecord));
    symbol_table.free_slots = symbol_table.capacity;
    symbol_table.count = 0;
    symbol_table.empty = false;
    clear_record_index();
}

long append_record(const char* name)
{
    symbol_table.free_slots -= 1;
    if (symbol_table.free_slots < 1)
        out_of_memory();
    const long index = symbol_table.count++;
    SymbolRecord& record = symbol_table.block[index];
    std::memset(&symbol_table.block[index + 1], 0, sizeof(SymbolRecord));
    std::memcpy(record.name, name, std::strlen(name) + 1);
    return index;
}

void set_storage_of(const Name& name)
{
    attribute_mask = AttributeMask{};
    attribute_mask.set_storage = true;
    Name copy = name;
    insert_symbol(copy.data());
}

// The marker pairs of the table in order: a marker and the record right
// after it; a marker in the last slot forms no pair.
std::vector<std::pair<Name, Name>> marker_pairs()
{
    std::vector<std::pair<Name, Name>> pairs;
    const SymbolRecord* block = symbol_table.block;
    for (long i = 0; i < symbol_table.count; ++i) {
        if (!is_marker(block[i]))
            continue;
        if (i + 1 >= symbol_table.count)
            break;
        pairs.emplace_back(name_of(block[i].name), name_of(block[i + 1].name));
        ++i;
    }
    return pairs;
}

// Applies the first rule that fits one pair; true when one fired.
bool propagate_pair(const Name& first, const Name& second)
{
    const int16_t a = symbol_storage(first.data());
    const int16_t b = symbol_storage(second.data());
    if (a == STORAGE_BLANK_COMMON && b != STORAGE_BLANK_COMMON) {
        attribute_values.storage = STORAGE_BLANK_COMMON;
        set_storage_of(second);
    } else if (b == STORAGE_BLANK_COMMON && a != STORAGE_BLANK_COMMON) {
        attribute_values.storage = STORAGE_BLANK_COMMON;
        set_storage_of(first);
    } else if (a == STORAGE_NAMED_COMMON && b != STORAGE_NAMED_COMMON) {
        attribute_values.storage = STORAGE_NAMED_COMMON;
        set_storage_of(second);
        move_symbol_after(second.data(), first.data());
    } else if (b == STORAGE_NAMED_COMMON && a != STORAGE_NAMED_COMMON) {
        attribute_values.storage = STORAGE_NAMED_COMMON;
        set_storage_of(first);
        move_symbol_after(first.data(), second.data());
    } else {
        return false;
    }
    return true;
}

}  // namespace

void reset_symbol_table()
{
    release_symbol_table();
    attribute_mask = AttributeMask{};
    attribute_values = AttributeValues{};
    std::memset(implicit_types, 0, sizeof implicit_types);
    std::memset(default_implicit_types, 0, sizeof default_implicit_types);
}

void release_symbol_table()
{
    std::free(symbol_table.block);
    symbol_table = SymbolTable{};
    record_index = RecordIndex{};
}

void clear_attribute_mask()
{
    attribute_mask = AttributeMask{};
}

namespace {

// `name` is cut to 31 characters already.
int insert_found(const char* name, long slot)
{
    if (symbol_table.empty)
        restart_table();
    const bool marker =
        attribute_mask.set_storage && attribute_values.storage == STORAGE_EQUIVALENCE;
    long index = marker ? -1 : slot;
    const int created = index < 0 ? 1 : 0;
    if (index < 0) {
        index = append_record(name);
        if (!marker && record_index.current) {
            uint32_t hash = 0;
            hash_name(symbol_table.block[index].name, hash);
            add_to_index(index, hash);
        }
    }
    SymbolRecord& record = symbol_table.block[index];
    if (attribute_mask.set_type) {
        record.type = attribute_values.type;
        record.size = attribute_values.size;
    }
    if (attribute_mask.set_explicit)
        record.explicit_type = attribute_values.explicit_type;
    if (attribute_mask.set_storage)
        record.storage = attribute_values.storage;
    if (attribute_mask.set_category)
        record.category = attribute_values.category;
    return created;
}

}  // namespace

int insert_symbol(char* name)
{
    name[strnlen(name, NAME_LIMIT)] = '\0';
    const bool marker =
        attribute_mask.set_storage && attribute_values.storage == STORAGE_EQUIVALENCE;
    return insert_found(name, marker ? -1 : find_record(name));
}

int insert_symbol_at(char* name, long slot)
{
    name[strnlen(name, NAME_LIMIT)] = '\0';
    return insert_found(name, slot);
}

long find_symbol(const char* name)
{
    return find_record(name);
}

int symbol_exists(const char* name)
{
    return find_record(name) >= 0 ? 1 : 0;
}

int16_t symbol_storage(const char* name)
{
    const long index = find_record(name);
    return index < 0 ? 0 : symbol_table.block[index].storage;
}

int16_t symbol_category(const char* name)
{
    const long index = find_record(name);
    return index < 0 ? 0 : symbol_table.block[index].category;
}

int16_t symbol_type(const char* name)
{
    const long index = find_record(name);
    return index < 0 ? 0 : symbol_table.block[index].type;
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
void move_symbol_after(const char* name, const char* anchor)
{
    const long anchor_slot = find_record(anchor);
    const long from = find_record(name);
    if (anchor_slot < 0 || from < 0 || from == anchor_slot || from == anchor_slot + 1)
        return;
    SymbolRecord* block = symbol_table.block;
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
    record_index.current = false;
}

void propagate_equivalence()
{
    if (symbol_table.empty)
        return;
    const AttributeMask saved_mask = attribute_mask;
    const AttributeValues saved_values = attribute_values;
    bool changed = true;
    while (changed) {
        changed = false;
        for (const auto& pair : marker_pairs())
            changed = propagate_pair(pair.first, pair.second) || changed;
    }
    attribute_mask = saved_mask;
    attribute_values = saved_values;
}

void build_default_implicit_types(int16_t real_size, int16_t integer_size)
{
    for (int letter = 0; letter < LETTER_COUNT; ++letter)
        default_implicit_types[letter] = ImplicitEntry{TYPE_REAL, real_size};
    for (int letter = 'I' - 'A'; letter <= 'N' - 'A'; ++letter)
        default_implicit_types[letter] = ImplicitEntry{TYPE_INTEGER, integer_size};
    restore_default_implicit_types();
}

void restore_default_implicit_types()
{
    std::memcpy(implicit_types, default_implicit_types, sizeof implicit_types);
}

ImplicitEntry implicit_entry(const char* name)
{
    const char initial = name[0];
    if (initial < 'A' || initial > 'Z')
        return ImplicitEntry{TYPE_NONE, 0};
    return implicit_types[initial - 'A'];
}

const SymbolRecord& symbol_at(long index)
{
    return symbol_table.block[index];
}
