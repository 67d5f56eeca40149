// The symbol table of pass 1: one block for the run, filled in insertion
// order, looked up through an index of the names. Table order is the
// order of the STB file, and common membership is positional, so moves
// keep every other record in its relative place.

#include "scan/symbol_table.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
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

// Keep in ascending order: is_intrinsic stops at the first greater initial.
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
// costs the same in a unit of thousands of names as in a small one. The
// keys are the names in the block itself; a move shifts records, and the
// index is then built again at the next lookup.
// Names are short: a plain FNV-1a hash over their bytes is enough.
struct NameHash {
    std::size_t operator()(std::string_view name) const
    {
        std::size_t hash = 14695981039346656037ull;
        for (const char c : name)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return hash;
    }
};

// A reference looks its name up several times in a row (does it exist,
// what is its category, then the insert), so the last answer is kept.
struct RecordIndex {
    std::unordered_map<std::string_view, long, NameHash> slots;
    bool current = true;
    char last_name[NAME_LIMIT + 1] = {};
    long last_slot = -1;
    bool last_valid = false;
};

RecordIndex record_index;

void rebuild_record_index()
{
    record_index.slots.clear();
    for (long i = 0; i < symbol_table.count; ++i) {
        const SymbolRecord& record = symbol_table.block[i];
        if (!is_marker(record))
            record_index.slots.emplace(record.name, i);
    }
    record_index.current = true;
}

void forget_last_lookup()
{
    record_index.last_valid = false;
}

// Index of the first ordinary record of `name`, or -1.
long find_record(const char* name)
{
    if (symbol_table.empty)
        return -1;
    if (record_index.last_valid && std::strcmp(record_index.last_name, name) == 0)
        return record_index.last_slot;
    if (!record_index.current)
        rebuild_record_index();
    const auto found = record_index.slots.find(std::string_view(name));
    const long slot = found == record_index.slots.end() ? -1 : found->second;
    const std::size_t length = strnlen(name, NAME_LIMIT);
    std::memcpy(record_index.last_name, name, length);
    record_index.last_name[length] = '\0';
    record_index.last_slot = slot;
    record_index.last_valid = true;
    return slot;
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
    record_index.slots.clear();
    record_index.current = true;
    forget_last_lookup();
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
    forget_last_lookup();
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
    record_index.slots = {};
    record_index.current = true;
    forget_last_lookup();
}

void clear_attribute_mask()
{
    attribute_mask = AttributeMask{};
}

int insert_symbol(char* name)
{
    name[strnlen(name, NAME_LIMIT)] = '\0';
    if (symbol_table.empty)
        restart_table();
    const bool marker =
        attribute_mask.set_storage && attribute_values.storage == STORAGE_EQUIVALENCE;
    long index = marker ? -1 : find_record(name);
    const int created = index < 0 ? 1 : 0;
    if (index < 0) {
        index = append_record(name);
        if (!marker && record_index.current)
            record_index.slots.emplace(symbol_table.block[index].name, index);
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

int is_intrinsic(const char* name)
{
    const auto initial = static_cast<unsigned char>(name[0]);
    for (const char* entry : intrinsic_names) {
        const auto entry_initial = static_cast<unsigned char>(entry[0]);
        if (entry_initial > initial)
            return 0;
        if (entry_initial == initial && entry[1] == name[1] && std::strcmp(entry, name) == 0)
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
    forget_last_lookup();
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
