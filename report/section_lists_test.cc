// Tests of the pass-3 loader: the selection rules, the two insertion
// orders, damaged files and the failure of an entry allocation.

#include "report/section_lists.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"
#include "report/stb_test_files.h"

namespace {

// Names of a list, blank-separated.
std::string dump(const ReportEntry* entry)
{
    std::string text;
    for (; entry != nullptr; entry = entry->next)
        text += (text.empty() ? "" : " ") + std::string(entry->name);
    return text;
}

// Prints the index in front of each list, so an empty list still shows, as "0:;", and an entry
// that lands in the wrong list changes the text.
std::string dump_all(const SectionLists& lists)
{
    std::string text;
    for (int i = 0; i < SECTION_COUNT; ++i)
        text += std::to_string(i) + ":" + dump(lists.heads[i]) + ";";
    return text;
}

// Adds up the entries of all the lists, so a test can check how many records were kept without
// knowing which section took them.
std::size_t entry_count(const SectionLists& lists)
{
    std::size_t count = 0;
    for (const ReportEntry* head : lists.heads)
        for (const ReportEntry* entry = head; entry != nullptr; entry = entry->next)
            ++count;
    return count;
}

// Releases the entries when the test's scope ends, which includes the early return of a failed
// ASSERT.
struct LoadedFile {
    SectionLists lists;
    ~LoadedFile() { release_section_lists(lists); }
};

TEST(SelectionRules, FirstMatchingRuleDecides)
{
    // A category 'N' expects starts_block to be true except with storage 'A': there the storage
    // letter decides first, and the record counts as a local variable instead of a block.
    const struct {
        char storage;
        char category;
        int section;
        bool starts_block;
    } cases[] = {
        {'L', 'F', SECTION_MODULE, false},
        {'L', 'S', SECTION_MODULE, false},
        {'L', 'B', SECTION_MODULE, false},
        {'L', 'X', SECTION_MODULE, false},
        {'L', 'A', SECTION_LOCAL_VARIABLES, false},
        {'L', 'V', SECTION_LOCAL_VARIABLES, false},
        {'L', 'T', SECTION_LOCAL_VARIABLES, false},
        {'L', 'P', SECTION_NONE, false},
        {'P', 'P', SECTION_LOCAL_VARIABLES, false},
        {'P', 'V', SECTION_NONE, false},
        {'A', 'F', SECTION_LOCAL_VARIABLES, false},  // any category
        {'A', 'N', SECTION_LOCAL_VARIABLES, false},  // rule 4 before rule 7
        {'B', 'A', SECTION_BLANK_COMMON, false},
        {'B', 'V', SECTION_BLANK_COMMON, false},
        {'B', 'P', SECTION_NONE, false},
        {'N', 'V', SECTION_LABELED_COMMON, false},
        {'N', 'N', SECTION_LABELED_COMMON, true},
        {'L', 'N', SECTION_LABELED_COMMON, true},    // category alone
        {'C', 'N', SECTION_LABELED_COMMON, true},    // rule 7 before rule 9
        {'E', 'F', SECTION_EXTERNAL_REFERENCES, false},
        {'E', 'S', SECTION_EXTERNAL_REFERENCES, false},
        {'E', 'B', SECTION_NONE, false},
        {'C', 'X', SECTION_CALLED_BY, false},
        {'C', '?', SECTION_CALLED_BY, false},
        {'\0', 'F', SECTION_NONE, false},            // NUL is in no letter list
        {'L', '\0', SECTION_NONE, false},
    };
    for (const auto& c : cases) {
        // A string built from a count and a letter keeps a NUL as one character, so the rows with
        // '\0' still give a trace of three characters.
        SCOPED_TRACE(std::string(1, c.storage) + "/" + std::string(1, c.category));
        // Starts from the opposite of the expected value, so the check below passes only if
        // select_section sets the flag itself, for dropped records too.
        bool starts_block = !c.starts_block;
        EXPECT_EQ(c.section, select_section(c.storage, c.category, starts_block));
        EXPECT_EQ(c.starts_block, starts_block);
    }
}

TEST(LoadStbFile, SortsByNameWithEqualNamesReversed)
{
    ScratchDirectory scratch;
    // The letters "RILV" carry storage L and category V, which select the local variables. Sizes 1
    // and 2 tell the two X records apart.
    write_file("U.STB", stb_bytes({{4, "B", "RILV"},
                                   {1, "X", "RILV"},
                                   {4, "A", "RILV"},
                                   {2, "X", "RILV"},
                                   {4, "C", "RILV"},
                                   {4, "AB", "RILV"}}));
    LoadedFile loaded;
    ASSERT_EQ(LOAD_OK, load_stb_file("U.STB", loaded.lists));
    std::string order;
    // Walks the list here because dump gives names alone, and the order of the two X entries shows
    // only in their sizes: X:2 arrived last and comes out first.
    for (const ReportEntry* e = loaded.lists.heads[SECTION_LOCAL_VARIABLES]; e; e = e->next)
        order += std::string(e->name) + ":" + std::to_string(e->size) + " ";
    EXPECT_EQ("A:4 AB:4 B:4 C:4 X:2 X:1 ", order);
}

TEST(LoadStbFile, GroupsLabeledCommonByBlockInFileOrder)
{
    ScratchDirectory scratch;
    write_file("U.STB", stb_bytes({{4, "W", "RINV"},  // before any block
                                   {0, "ZED", "RINN"},
                                   {4, "Q", "RINV"},
                                   {4, "P", "RINV"},
                                   {0, "ALPHA", "RINN"},
                                   {4, "M", "RINV"},
                                   {0, "EMPTY", "RILN"}}));
    LoadedFile loaded;
    ASSERT_EQ(LOAD_OK, load_stb_file("U.STB", loaded.lists));
    // W finds no block to stand behind and is appended. Q goes behind ZED, then P is sorted in
    // before Q but stays behind ZED. ALPHA follows although it sorts before ZED, because blocks
    // keep their file order. EMPTY counts as a block by its category letter and has no members.
    EXPECT_EQ("W ZED P Q ALPHA M EMPTY", dump(loaded.lists.heads[SECTION_LABELED_COMMON]));
}

TEST(LoadStbFile, EmptyFileGivesSixEmptyLists)
{
    ScratchDirectory scratch;
    write_file("E.STB", "");
    LoadedFile loaded;
    // No bytes means no whole record, and that is a successful load, unlike a file that does not
    // exist.
    EXPECT_EQ(LOAD_OK, load_stb_file("E.STB", loaded.lists));
    EXPECT_EQ(0u, entry_count(loaded.lists));
}

TEST(LoadStbFile, MissingFileIsReportedAndLeavesListsEmpty)
{
    ScratchDirectory scratch;
    write_file("U.STB", stb_bytes({{4, "A", "RILV"}}));
    LoadedFile loaded;
    // Fills a list first, so the count of 0 at the end proves that the failed load emptied the
    // lists instead of finding them empty.
    ASSERT_EQ(LOAD_OK, load_stb_file("U.STB", loaded.lists));
    // The load gets no Messages argument, and its default text is expected on stderr, so the
    // capture has to start before the call.
    testing::internal::CaptureStderr();
    EXPECT_EQ(LOAD_CANNOT_OPEN, load_stb_file("NOPE.STB", loaded.lists));
    EXPECT_EQ("Cannot open NOPE.STB\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0u, entry_count(loaded.lists));
}

TEST(LoadStbFile, FindsFileSpelledInOtherCase)
{
    ScratchDirectory scratch;
    write_file("solve.stb", stb_bytes({{4, "SOLVE", "RILS"}}));
    LoadedFile loaded;
    // The file on disk is named in lower case only, and the upper-case path must still find it.
    ASSERT_EQ(LOAD_OK, load_stb_file("SOLVE.STB", loaded.lists));
    EXPECT_EQ("SOLVE", dump(loaded.lists.heads[SECTION_MODULE]));
}

// A damaged file cut anywhere: every whole record and nothing more.
TEST(LoadStbFile, ReadsOnlyWholeRecordsOfCutFile)
{
    ScratchDirectory scratch;
    const std::string whole =
        stb_bytes({{4, "A", "RILV"}, {4, "B", "RILV"}, {4, "C", "RILV"}});
    // Shortens the file by one byte per round. The length is unsigned, so a condition such as
    // length >= 0 would always hold; the break after the round with length 0 ends the loop.
    for (std::size_t length = whole.size();; --length) {
        SCOPED_TRACE(length);
        write_file("CUT.STB", whole.substr(0, length));
        // Declared inside the loop, so each round starts with empty lists and releases its entries
        // before the next one.
        LoadedFile loaded;
        ASSERT_EQ(LOAD_OK, load_stb_file("CUT.STB", loaded.lists));
        // The integer division drops the cut record: two records and one byte more must give 2
        // entries.
        EXPECT_EQ(length / STB_RECORD_SIZE, entry_count(loaded.lists));
        if (length == 0)
            break;
    }
}

TEST(LoadStbFile, CutsNameWithoutNulAt31)
{
    ScratchDirectory scratch;
    std::string bytes = stb_bytes({{4, "A", "RILV"}});
    // Overwrites the whole name field, so no NUL is left in it and the loader has to end the name
    // itself, which leaves 31 letters.
    std::memset(bytes.data() + STB_NAME_OFFSET, 'N', STB_NAME_FIELD);
    write_file("D.STB", bytes);
    LoadedFile loaded;
    ASSERT_EQ(LOAD_OK, load_stb_file("D.STB", loaded.lists));
    EXPECT_EQ(std::string(31, 'N'), dump(loaded.lists.heads[SECTION_LOCAL_VARIABLES]));
}

TEST(LoadStbFile, DropsRecordsOfNoSection)
{
    ScratchDirectory scratch;
    // Storage E with category B matches no rule, and neither do four NUL letters, which stb_bytes
    // reads by index and so passes on unchanged. A comes last to show that loading continues after
    // dropped records.
    write_file("U.STB", stb_bytes({{4, "E", "RIEB"}, {4, "Z", "\0\0\0\0"}, {4, "A", "RIAF"}}));
    LoadedFile loaded;
    ASSERT_EQ(LOAD_OK, load_stb_file("U.STB", loaded.lists));
    EXPECT_EQ("0:;1:A;2:;3:;4:;5:;", dump_all(loaded.lists));
}

// Fails the allocation after `allowed` successful ones.
int allocations_left = 0;
void* failing_allocator(std::size_t count, std::size_t size)
{
    // The test looks at the value before the decrement: starting from 2, the calls see 2, 1 and 0,
    // so the third one fails.
    if (allocations_left-- <= 0) {
        // A replacement allocator has to set errno itself. The expected message contains 12, the
        // value of ENOMEM on Linux.
        errno = ENOMEM;
        return nullptr;
    }
    return std::calloc(count, size);
}

TEST(LoadStbFileDeathTest, NoMemoryForAnEntryIsFatal)
{
    ScratchDirectory scratch;
    write_file("U.STB", stb_bytes({{4, "A", "RILV"}, {4, "B", "RILV"}, {4, "C", "RILV"}}));
    // The block runs in a child process, so the replaced allocator and the counter do not reach
    // other tests. The third record needs the allocation that fails. Should the load return after
    // all, std::exit(0) gives a status other than the expected 1.
    EXPECT_EXIT(
        {
            allocations_left = 2;
            report_entry_allocator = failing_allocator;
            SectionLists lists;
            load_stb_file("U.STB", lists);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "^Error: Not enough memory \\(12; .*\\)\n$");
}

}  // namespace
