#include "scan/symbol_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/platform.h"

namespace {

struct FreshTable {
    FreshTable() { reset_symbol_table(); }
    ~FreshTable()
    {
        reset_symbol_table();
        override_obtainable_memory(-1);
    }
};

void insert(const char* name)
{
    std::string buffer = name;
    insert_symbol(buffer.data());
}

std::string order()
{
    std::string names;
    for (long i = 0; i < symbol_table.count; ++i)
        names += std::string(names.empty() ? "" : " ") + symbol_at(i).name;
    return names;
}

long long bytes_for(long records)
{
    return static_cast<long long>(records) * static_cast<long long>(sizeof(SymbolRecord));
}

}  // namespace

TEST(InsertSymbol, CopiesOnlyTheFieldsTheMaskSelects)
{
    FreshTable table;
    attribute_mask.set_type = true;
    attribute_values.type = TYPE_INTEGER;
    attribute_values.size = 2;
    insert("N");
    clear_attribute_mask();
    attribute_mask.set_storage = true;
    attribute_values.storage = STORAGE_BLANK_COMMON;
    attribute_values.type = TYPE_LOGICAL;  // not selected: no effect
    std::string name = "N";
    EXPECT_EQ(0, insert_symbol(name.data()));
    EXPECT_EQ(TYPE_INTEGER, symbol_type("N"));
    EXPECT_EQ(STORAGE_BLANK_COMMON, symbol_storage("N"));
    EXPECT_EQ(2, symbol_at(0).size);
    EXPECT_EQ(1, symbol_table.count);
}

TEST(InsertSymbol, CutsTheCallersBufferAndMarkersNeverMatch)
{
    FreshTable table;
    std::string long_name(40, 'L');
    EXPECT_EQ(1, insert_symbol(long_name.data()));
    EXPECT_EQ(std::string(31, 'L'), long_name.c_str());
    clear_attribute_mask();
    attribute_mask.set_storage = true;
    attribute_values.storage = STORAGE_EQUIVALENCE;
    insert("P");
    insert("P");  // every marker insertion adds a record
    EXPECT_EQ(3, symbol_table.count);
    EXPECT_EQ(0, symbol_exists("P"));
    EXPECT_EQ(0, symbol_storage("P"));
}

TEST(IsIntrinsic, KnowsTheTableAndNothingElse)
{
    for (const char* name : {"ABS", "ALOG10", "CDSQRT", "MVBITS", "NOT", "REAL", "TANH"})
        EXPECT_EQ(1, is_intrinsic(name)) << name;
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
            insert(name);
        move_symbol_after(c.name, c.anchor);
        EXPECT_EQ(c.result, order());
        EXPECT_EQ(0, symbol_at(5).name[0]);  // the end marker follows
    }
}

TEST(PropagateEquivalence, KeepsTheCallersMaskAndValues)
{
    FreshTable table;
    attribute_mask.set_storage = true;
    attribute_values.storage = STORAGE_BLANK_COMMON;
    insert("A");
    attribute_values.storage = STORAGE_EQUIVALENCE;
    insert("A");
    insert("B");
    clear_attribute_mask();
    attribute_mask.set_type = true;
    attribute_values.type = TYPE_COMPLEX;
    attribute_values.size = 16;
    propagate_equivalence();
    EXPECT_EQ(STORAGE_BLANK_COMMON, symbol_storage("B"));
    EXPECT_TRUE(attribute_mask.set_type);
    EXPECT_FALSE(attribute_mask.set_storage);
    EXPECT_EQ(TYPE_COMPLEX, attribute_values.type);
    EXPECT_EQ(16, attribute_values.size);
}

TEST(ImplicitTypes, DefaultsFollowTheSizes)
{
    FreshTable table;
    build_default_implicit_types(8, 2);
    EXPECT_EQ(TYPE_REAL, implicit_entry("ALPHA").type);
    EXPECT_EQ(8, implicit_entry("HX").size);
    EXPECT_EQ(TYPE_INTEGER, implicit_entry("I").type);
    EXPECT_EQ(2, implicit_entry("NX").size);
    EXPECT_EQ(TYPE_REAL, implicit_entry("OX").type);
    EXPECT_EQ(TYPE_NONE, implicit_entry("1").type);
}

TEST(SymbolTableMemoryDeathTest, ReserveLeavesNoRoom)
{
    EXPECT_EXIT(
        {
            FreshTable table;
            override_obtainable_memory(bytes_for(SYMBOL_RESERVE_RECORDS));
            insert("A");
        },
        testing::ExitedWithCode(1), "^Error: Not enough memory \\(12; Cannot allocate memory\\)\n$");
}

TEST(SymbolTableMemoryDeathTest, FullAtCapacityLessOne)
{
    // Capacity 4: three records and the end marker fit, a fourth does not.
    EXPECT_EXIT(
        {
            FreshTable table;
            override_obtainable_memory(bytes_for(SYMBOL_RESERVE_RECORDS + 4));
            insert("A");
            insert("B");
            insert("C");
            insert("A");  // an update needs no slot
            std::fprintf(stderr, "three fit\n");
            insert("D");
        },
        testing::ExitedWithCode(1), "^three fit\nError: Not enough memory");
}

TEST(SymbolTableMemory, BlockIsCappedAndReusedAcrossUnits)
{
    FreshTable table;
    override_obtainable_memory(1LL << 40);
    insert("A");
    EXPECT_LE(bytes_for(symbol_table.capacity), SYMBOL_BLOCK_BYTE_CAP);
    SymbolRecord* const block = symbol_table.block;
    symbol_table.empty = true;  // as after writing a unit
    insert("B");
    EXPECT_EQ(block, symbol_table.block);
    EXPECT_EQ("B", order());
}
