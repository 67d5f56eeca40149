/*
 * Exercises the symbol table through its public functions, with no source text read. Tests that
 * need a table build a fresh scan state, set the attribute mask and values by hand as a statement
 * would, insert names and read them back by name or by slot. Mask and values persist between
 * inserts, so the order of assignments, clears and inserts is part of what is tested. The memory
 * tests set the memory figure through a hook before the first insert, which sizes the block. The
 * key and index tests compare the fast paths with the plain walk and with the records themselves.
 */
#include "scan/symbol_table.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/platform.h"
#include "scan/driver.h"
#include "scan/scan_state.h"
#include "scan/symbol_lookup.h"
#include "scan/tokenizer.h"

namespace {

struct FreshTable {
    FreshTable() { start_scan_state(scan, ScanFlags{}); }
    ~FreshTable() { finish_scan_state(scan); }
    ScanState scan;
};

void insert(ScanState& scan, const char* name)
{
    // insert_symbol may cut the name in place, so it gets a writable copy rather than the literal.
    std::string buffer = name;
    insert_symbol(scan, buffer.data());
}

std::string order(ScanState& scan)
{
    std::string names;
    for (long i = 0; i < scan.table.count; ++i)
        names += std::string(names.empty() ? "" : " ") + symbol_at(scan, i).name;
    return names;
}

// Widened before multiplying, so the product does not overflow where long has 32 bits.
long long bytes_for(long records)
{
    return static_cast<long long>(records) * static_cast<long long>(sizeof(SymbolRecord));
}

}  // namespace

TEST(InsertSymbol, CopiesOnlyTheFieldsTheMaskSelects)
{
    FreshTable table;
    table.scan.mask.set_type = true;
    table.scan.values.type = TYPE_INTEGER;
    table.scan.values.size = 2;
    insert(table.scan, "N");
    clear_attribute_mask(table.scan);
    // With set_type cleared, the second insert may write only the storage; the type and size from
    // the first must survive it.
    table.scan.mask.set_storage = true;
    table.scan.values.storage = STORAGE_BLANK_COMMON;
    table.scan.values.type = TYPE_LOGICAL;  // not selected: no effect
    std::string name = "N";
    EXPECT_EQ(0, insert_symbol(table.scan, name.data()));
    EXPECT_EQ(TYPE_INTEGER, symbol_type(table.scan, "N"));
    EXPECT_EQ(STORAGE_BLANK_COMMON, symbol_storage(table.scan, "N"));
    EXPECT_EQ(2, symbol_at(table.scan, 0).size);
    EXPECT_EQ(1, table.scan.table.count);
}

TEST(InsertSymbol, CutsTheCallersBufferAndMarkersNeverMatch)
{
    FreshTable table;
    std::string long_name(40, 'L');
    EXPECT_EQ(1, insert_symbol(table.scan, long_name.data()));
    // Compared through c_str(), which stops at the terminator written after 31 characters; the
    // string object itself still counts 40.
    EXPECT_EQ(std::string(31, 'L'), long_name.c_str());
    clear_attribute_mask(table.scan);
    table.scan.mask.set_storage = true;
    table.scan.values.storage = STORAGE_EQUIVALENCE;
    insert(table.scan, "P");
    insert(table.scan, "P");  // every marker insertion adds a record
    // One record for the long name and two markers for P. Lookups pass over markers, so P does not
    // exist and its storage reads as STORAGE_NONE.
    EXPECT_EQ(3, table.scan.table.count);
    EXPECT_EQ(0, symbol_exists(table.scan, "P"));
    EXPECT_EQ(0, symbol_storage(table.scan, "P"));
}

TEST(IsIntrinsic, KnowsTheTableAndNothingElse)
{
    for (const char* name : {"ABS", "ALOG10", "CDSQRT", "MVBITS", "NOT", "REAL", "TANH"})
        EXPECT_EQ(1, is_intrinsic(name)) << name;
    // ABSX begins with the known name ABS: a match must cover the whole name, not a prefix.
    for (const char* name : {"AAA", "ABSX", "SQR", "ZZ", "MYFUN", ""})
        EXPECT_EQ(0, is_intrinsic(name)) << name;
}

TEST(MoveSymbolAfter, PlacesTheRecordBehindItsAnchor)
{
    const struct {
        const char* name;
        const char* anchor;
        const char* result;
    } cases[] = {
        {"A", "D", "B C D A E"},  // from before the anchor
        {"E", "B", "A B E C D"},  // from after the anchor
        {"C", "B", "A B C D E"},  // already there
        {"Z", "B", "A B C D E"},  // no such record: nothing moves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " after " + c.anchor);
        FreshTable table;
        for (const char* name : {"A", "B", "C", "D", "E"})
            insert(table.scan, name);
        move_symbol_after(table.scan, c.name, c.anchor);
        EXPECT_EQ(c.result, order(table.scan));
        // Five records fill slots 0 to 4, so slot 5 is the end marker, which a move must leave in
        // place.
        EXPECT_EQ(0, symbol_at(table.scan, 5).name[0]);  // the end marker follows
    }
}

TEST(PropagateEquivalence, KeepsTheCallersMaskAndValues)
{
    FreshTable table;
    table.scan.mask.set_storage = true;
    table.scan.values.storage = STORAGE_BLANK_COMMON;
    insert(table.scan, "A");
    // The two markers inserted next form one pair, A with B. B has no ordinary record yet, so the
    // storage found for it afterwards must come from the propagation.
    table.scan.values.storage = STORAGE_EQUIVALENCE;
    insert(table.scan, "A");
    insert(table.scan, "B");
    clear_attribute_mask(table.scan);
    table.scan.mask.set_type = true;
    table.scan.values.type = TYPE_COMPLEX;
    table.scan.values.size = 16;
    propagate_equivalence(table.scan);
    EXPECT_EQ(STORAGE_BLANK_COMMON, symbol_storage(table.scan, "B"));
    EXPECT_TRUE(table.scan.mask.set_type);
    EXPECT_FALSE(table.scan.mask.set_storage);
    EXPECT_EQ(TYPE_COMPLEX, table.scan.values.type);
    EXPECT_EQ(16, table.scan.values.size);
}

TEST(ImplicitTypes, DefaultsFollowTheSizes)
{
    FreshTable table;
    build_default_implicit_types(table.scan, 8, 2);
    EXPECT_EQ(TYPE_REAL, implicit_entry(table.scan, "ALPHA").type);
    EXPECT_EQ(8, implicit_entry(table.scan, "HX").size);
    EXPECT_EQ(TYPE_INTEGER, implicit_entry(table.scan, "I").type);
    EXPECT_EQ(2, implicit_entry(table.scan, "NX").size);
    EXPECT_EQ(TYPE_REAL, implicit_entry(table.scan, "OX").type);
    EXPECT_EQ(TYPE_NONE, implicit_entry(table.scan, "1").type);
}

TEST(SymbolTableMemoryDeathTest, ReserveLeavesNoRoom)
{
    // The memory equals the reserve exactly, leaving zero records for the block. The exit is
    // expected in a child process, so the test program itself goes on.
    EXPECT_EXIT(
        {
            FreshTable table;
            table.scan.hooks.memory_bytes = bytes_for(SYMBOL_RESERVE_RECORDS);
            insert(table.scan, "A");
        },
        testing::ExitedWithCode(1), "^Error: Not enough memory \\(12; Cannot allocate memory\\)\n$");
}

TEST(SymbolTableMemoryDeathTest, FullAtCapacityLessOne)
{
    // Capacity 4: three records and the end marker fit, a fourth does not.
    EXPECT_EXIT(
        {
            FreshTable table;
            table.scan.hooks.memory_bytes = bytes_for(SYMBOL_RESERVE_RECORDS + 4);
            insert(table.scan, "A");
            insert(table.scan, "B");
            insert(table.scan, "C");
            insert(table.scan, "A");  // an update needs no slot
            std::fprintf(stderr, "three fit\n");
            insert(table.scan, "D");
        },
        testing::ExitedWithCode(1), "^three fit\nError: Not enough memory");
}

TEST(SymbolTableMemory, BlockIsCappedAndReusedAcrossUnits)
{
    FreshTable table;
    table.scan.hooks.memory_bytes = 1LL << 40;
    insert(table.scan, "A");
    EXPECT_LE(bytes_for(table.scan.table.capacity), SYMBOL_BLOCK_BYTE_CAP);
    SymbolRecord* const block = table.scan.table.block;
    // The flag makes the next insert start a new unit: A is forgotten, while the unchanged pointer
    // shows that the block was not allocated again.
    table.scan.table.empty = true;  // as after writing a unit
    insert(table.scan, "B");
    EXPECT_EQ(block, table.scan.table.block);
    EXPECT_EQ("B", order(table.scan));
}

// The key read a word at a time from the tokenizer's length is the key of
// the walk, whatever the buffer holds past the name and whether or not the
// length is borne out.
TEST(WordKey, AgreesWithTheWalkOnEveryBuffer)
{
    const struct {
        const char* earlier;  // a word read before into the same buffer
        const char* text;
        std::size_t length;  // as the tokenizer would give it
    } cases[] = {
        {"", "N", 1},
        {"", "LDA", 3},
        {"", "ANORM1", 6},
        {"", "ANORM12", 7},   // the last length of one word
        {"", "SMLNUM12", 8},  // a name of two words
        {"", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", 31},
        {"", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", 40},  // cut at 31 by its caller
        {"ABCDE", "AB", 5},   // lengths the buffer does not bear out
        {"", "AB", 5},
        {"", "ABCDE", 2},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.length));
        NameBuffer word;
        // Non-zero filler makes stray bytes visible. The earlier word is then laid down and partly
        // overwritten: ABCDE followed by AB leaves A, B, zero, D, E, zero. Length 5 finds a zero
        // at its end, so only the test for a zero inside the name sends word_key to the walk.
        word.fill('Q');
        std::memcpy(word.data(), c.earlier, std::strlen(c.earlier) + 1);
        std::memcpy(word.data(), c.text, std::strlen(c.text) + 1);
        const NameKey walked = name_key(word.data());
        const NameKey read = word_key(word, c.length);
        EXPECT_TRUE(same_key(walked, read));
        // same_key looks only at the words that hold the name, so the zero padding of the whole
        // field is compared separately.
        EXPECT_EQ(0, std::memcmp(walked.text, read.text, sizeof walked.text));
        EXPECT_EQ(std::strlen(c.text) < 31 ? std::strlen(c.text) : 31, read.length);
    }
}

// Every name is found through the index as it grows and after moves,
// short names and long ones that agree in their first eight characters.
TEST(FindKeyedSymbol, FindsEveryNameThroughGrowthAndMoves)
{
    FreshTable table;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        names.push_back("V" + std::to_string(i));
        // LONGNAME fills exactly one eight-byte word, so these names differ only from their second
        // word on.
        names.push_back("LONGNAME" + std::to_string(i));
    }
    for (const std::string& name : names)
        insert(table.scan, name.c_str());
    // V7 leaves slot 14 for slot 501, and the records from 15 to 501 each drop by one. Slots held
    // in the index from before the move are then wrong, so the lookups below depend on its being
    // rebuilt.
    move_symbol_after(table.scan, "V7", "LONGNAME250");
    for (const std::string& name : names) {
        const long slot = find_keyed_symbol(table.scan, name_key(name.c_str()));
        // Stops the test on -1, which must not reach symbol_at as an index.
        ASSERT_GE(slot, 0) << name;
        EXPECT_EQ(name, symbol_at(table.scan, slot).name);
    }
    // Neither name was inserted: the numbers end at 299, and V is only a prefix of stored names.
    EXPECT_EQ(-1, find_keyed_symbol(table.scan, name_key("LONGNAME300")));
    EXPECT_EQ(-1, find_keyed_symbol(table.scan, name_key("V")));
}
