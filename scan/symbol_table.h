#pragma once
// The per-unit symbol table of pass 1: its record, the attribute mask and
// values through which statements describe names, insertion and lookups,
// the implicit type table, the intrinsic names, and equivalence markers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/stb_record.h"

enum TypeCode : int16_t {
    TYPE_NONE = 0,
    TYPE_REAL = 1,  // DOUBLE PRECISION too; only the size tells it apart
    TYPE_INTEGER = 2,
    TYPE_CHARACTER = 3,
    TYPE_COMPLEX = 4,
    TYPE_LOGICAL = 5,
};

enum StorageCode : int16_t {
    STORAGE_NONE = 0,
    STORAGE_OWN = 1,
    STORAGE_BLANK_COMMON = 2,
    STORAGE_NAMED_COMMON = 3,
    STORAGE_ARGUMENT = 4,
    STORAGE_PARAMETER = 5,
    STORAGE_EXTERNAL = 6,
    STORAGE_EQUIVALENCE = 8,  // marker records only; never written
};

enum CategoryCode : int16_t {
    CATEGORY_NONE = 0,
    CATEGORY_FUNCTION = 1,
    CATEGORY_ARRAY = 2,
    CATEGORY_VARIABLE = 3,
    CATEGORY_SUBROUTINE = 4,
    CATEGORY_PARAMETER = 5,
    CATEGORY_BLOCK_DATA = 6,
    CATEGORY_PROGRAM = 7,
    CATEGORY_COMMON_BLOCK = 8,
    CATEGORY_STATEMENT_FUNCTION = 9,
};

struct SymbolRecord {
    int16_t type;
    int16_t explicit_type;  // 1: type and size come from a type statement
    int16_t storage;
    int16_t category;
    int16_t size;
    char name[NAME_LIMIT + 1];
};

// Which attribute values insert_symbol copies, and the context flags that
// scan_name_reference reads. Cleared at the end of every statement.
struct AttributeMask {
    bool set_type;
    bool set_explicit;
    bool set_storage;
    bool set_category;
    bool declaration;  // a "(" after a name makes it an array
    bool length_spec;  // pass over a name's list and read its "*n"
    bool all_arrays;   // standard reading: a DIMENSION attribute covers every name
};

// Values are never cleared; they count only where the mask selects them.
struct AttributeValues {
    int16_t type;
    int16_t explicit_type;
    int16_t storage;
    int16_t category;
    int16_t size;
};

struct ImplicitEntry {
    int16_t type;
    int16_t size;
};

constexpr int LETTER_COUNT = 26;
using ImplicitTable = ImplicitEntry[LETTER_COUNT];

// Records kept free of the block for the rest of the program.
constexpr long SYMBOL_RESERVE_RECORDS = 3000;
// The block never takes more than this, however much memory is free.
constexpr long long SYMBOL_BLOCK_BYTE_CAP = 64LL * 1024 * 1024;

// A name as the table keys it: cut at 31 characters and padded with
// zeros to its full field, so that names compare a word at a time, with
// its length and hash taken in one walk. A reference computes it once
// for every lookup and insert it makes.
struct NameKey {
    alignas(8) char text[NAME_LIMIT + 1];
    uint32_t length;
    uint32_t hash;
};

NameKey name_key(const char* name);

// Word `index` of a key's text or of a record's name field.
inline uint64_t name_word(const char* text, uint32_t index)
{
    uint64_t word = 0;
    std::memcpy(&word, text + 8 * index, sizeof word);
    return word;
}

constexpr uint64_t NAME_WORD_MIX = 0x9E3779B97F4A7C15ull;

// The hash of a name's words, each mixed in as h = (h ^ word) * MIX: the
// top bits of the product, which every byte of the name moves. Buckets
// and filters are picked by its top bits.
inline uint32_t finish_name_hash(uint64_t h)
{
    return static_cast<uint32_t>(h >> 32);
}

// The key of a word the tokenizer has read into a buffer of
// TEXT_BUFFER_SIZE bytes, from the length it measured: a name of fewer
// than eight characters is read as one word where the buffer bears the
// length out (no zero byte before it, a zero byte at it); name_key's walk
// takes the others.
inline NameKey word_key(const std::array<char, TEXT_BUFFER_SIZE>& word, std::size_t length)
{
    static_assert(TEXT_BUFFER_SIZE >= sizeof(NameKey::text), "a word buffer holds a key's text");
    NameKey key;
    if (length >= 8 || word[length] != '\0') {
        key = name_key(word.data());
        return key;
    }
    // The bytes past the name may be anything: masked off, and set for
    // the test so that only the name's own bytes count.
    const uint64_t kept = (1ull << (8 * length)) - 1;
    const uint64_t first = name_word(word.data(), 0) & kept;
    const uint64_t tested = first | ~kept;
    if (((tested - 0x0101010101010101ull) & ~tested & 0x8080808080808080ull) != 0) {
        key = name_key(word.data());
        return key;
    }
    std::memcpy(key.text, &first, sizeof first);
    std::memset(key.text + sizeof first, 0, sizeof key.text - sizeof first);
    key.length = static_cast<uint32_t>(length);
    key.hash = finish_name_hash(first * NAME_WORD_MIX);
    return key;
}

// A filter of a few names: one bit of 256 for each, picked by the top
// bits of its hash. A name whose bit is clear is none of them.
struct NameFilter {
    uint64_t words[4];
};

inline void add_to_filter(NameFilter& filter, const NameKey& key)
{
    filter.words[key.hash >> 30] |= 1ull << ((key.hash >> 24) & 63);
}

inline bool filter_may_hold(const NameFilter& filter, const NameKey& key)
{
    return ((filter.words[key.hash >> 30] >> ((key.hash >> 24) & 63)) & 1) != 0;
}

// Same names have same keys; compares the words that hold the name.
bool same_key(const NameKey& a, const NameKey& b);

// A slot of the name index: the hash of a record's name and its slot.
struct IndexBucket {
    uint32_t hash;
    int32_t slot;  // -1: empty
};

// One block for the whole run; the unit's records fill its first slots and
// the slot after the last holds the end marker (all fields zero). The
// index finds the first ordinary record of each name: an open-addressed
// table keyed by a hash of the name, so that a lookup costs the same in a
// unit of thousands of names as in a small one. A move shifts records,
// and the index is then built again at the next lookup.
struct SymbolTable {
    SymbolRecord* block = nullptr;
    long capacity = 0;
    bool empty = true;
    long count = 0;
    long free_slots = 0;
    std::vector<IndexBucket> buckets;  // a power of two in size
    std::size_t bucket_mask = 0;       // that size less one
    int bucket_shift = 32;             // a hash's first bucket: its top bits
    long used = 0;
    bool current = true;
};

struct ScanState;


// Releases the block and returns table, mask, values and implicit tables
// to their start state.
void reset_symbol_table(ScanState& scan);
void release_symbol_table(ScanState& scan);

void clear_attribute_mask(ScanState& scan);

// Records `name` under the mask and values; cuts the caller's buffer to
// 31 characters first. 1 for a new record, 0 for an update.
int insert_symbol(ScanState& scan, char* name);

// A name already keyed, with `slot` its record from find_keyed_symbol
// (scan/symbol_lookup.h) or -1 for none: a reference looks its name up
// once and then uses the record. The slot holds until the next insert or
// move.
int insert_keyed_symbol(ScanState& scan, const NameKey& key, long slot);

// Records a reference to a function or subroutine under the mask. A
// reference to a procedure of the unit itself (its own name or one of its
// entries) leaves that procedure's record as it is and goes into an
// external record of its own, so that the unit becomes its own caller.
int insert_keyed_reference(ScanState& scan, const NameKey& key, long slot);

int symbol_exists(ScanState& scan, const char* name);
int16_t symbol_storage(ScanState& scan, const char* name);
int16_t symbol_category(ScanState& scan, const char* name);
int16_t symbol_type(ScanState& scan, const char* name);

int is_intrinsic(const char* name);

// Moves the record of `name` to directly behind that of `anchor`, or
// behind the record in slot `anchor_slot` (nothing when it is -1).
void move_symbol_after(ScanState& scan, const char* name, const char* anchor);
void move_symbol_behind_slot(ScanState& scan, const char* name, long anchor_slot);

// Takes the record in `slot` out of the table; the records after it move
// up by one.
void remove_symbol_at(ScanState& scan, long slot);

// Standard reading: the record of the common block `name` (cut to 31
// characters in the buffer), made when it has none; its slot. A block's
// record stays out of the name index: a variable of the block's name is
// another record. The slot holds until the next insert or move.
long insert_common_block(ScanState& scan, char* name);
long common_block_slot(ScanState& scan, const char* name);

// Gives each external record of a reference to the unit's own procedure
// (its name or an entry's) the type that the procedure's own record ends
// with, whatever type statements came after the reference.
void type_self_references(ScanState& scan);

// Spreads common membership over the equivalence marker pairs until
// nothing changes. Mask and values are as they were afterwards.
void propagate_equivalence(ScanState& scan);

// Builds the default implicit table from the default sizes and copies it
// over the live one.
void build_default_implicit_types(ScanState& scan, int16_t real_size, int16_t integer_size);
void restore_default_implicit_types(ScanState& scan);

// The live implicit entry of a name's first letter; type 0 for others.
ImplicitEntry implicit_entry(ScanState& scan, const char* name);

// Record slot `index` (0 up to count - 1) of the current unit.
const SymbolRecord& symbol_at(ScanState& scan, long index);
