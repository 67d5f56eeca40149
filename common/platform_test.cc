/*
 * Exercises wildcard matching and expansion, case-tolerant file look-up, process replacement and
 * the memory figure against the real system. Tests that touch files first build a
 * ScratchDirectory, so their relative names resolve in an empty directory that goes away with the
 * test. The look-up tests store a name in one case and ask for it in another, then read errno
 * straight after a failed call, before anything else can change it.
 */
#include "common/platform.h"

#include <cerrno>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"

namespace {

// Takes its argument by value, so temporaries and braced lists can be sorted in place. Directory
// order is unspecified, hence both sides of a comparison go through here.
std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(WildcardMatch, DosPatternsIgnoringCase)
{
    // "?" stands for exactly one character, so "?.F" takes A.F but not AB.F. The dot is literal:
    // "*.STB" refuses plain STB although "*" may match nothing.
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.STB", "MAIN.STB", true},   {"*.STB", "main.stb", true},
        {"*.STB", "MAIN.STBX", false}, {"*.STB", "STB", false},
        {"?.F", "A.F", true},          {"?.F", "AB.F", false},
        {"A*B*C", "AxxBxxC", true},    {"A*B*C", "AxxBxx", false},
        {"*", "anything", true},       {"S*.FOR", "SOLVE.for", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
        EXPECT_EQ(c.matches, wildcard_match(c.pattern, c.name));
    }
}

TEST(ExpandWildcards, OrdinaryFilesWithDirectoryPartKept)
{
    ScratchDirectory scratch;
    write_file("MAIN.STB", "");
    write_file("solve.stb", "");
    // The leading dot must keep this name out of the "*.STB" result, as being a directory must
    // keep DIR.STB out.
    write_file(".HIDDEN.STB", "");
    write_file("OTHER.RPT", "");
    mkdir("DIR.STB", 0755);
    mkdir("sub", 0755);
    write_file("sub/X.STB", "");

    EXPECT_EQ(sorted({"MAIN.STB", "solve.stb"}), sorted(expand_wildcards({"*.STB"})));
    EXPECT_EQ(std::vector<std::string>{"sub/X.STB"}, expand_wildcards({"sub/*.stb"}));
    // An argument that yields no file comes back unchanged and in its place, whether it has no
    // wildcard (/C, PLAIN) or a pattern without a match (*.ENT).
    EXPECT_EQ((std::vector<std::string>{"/C", "*.ENT", "PLAIN"}),
              expand_wildcards({"/C", "*.ENT", "PLAIN"}));
}

TEST(OpenExisting, FallsBackToANameThatDiffersInCase)
{
    ScratchDirectory scratch;
    write_file("common.inc", "X");
    mkdir("sub", 0755);
    write_file("sub/Defs.Inc", "Y");

    FILE* file = open_existing("COMMON.INC", "rb");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ('X', std::fgetc(file));
    std::fclose(file);

    file = open_existing("sub/DEFS.INC", "rb");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ('Y', std::fgetc(file));
    std::fclose(file);

    EXPECT_EQ(nullptr, open_existing("MISSING.INC", "rb"));
    EXPECT_EQ(ENOENT, errno);
}

// Whatever is no regular file is refused at once, a FIFO without waiting
// for a writer, a device without reading it.
TEST(OpenExisting, RefusesWhatIsNoRegularFile)
{
    ScratchDirectory scratch;
    mkdir("PROG.FOR", 0755);
    // No process opens this FIFO for writing, so a blocking open would hang the test instead of
    // failing it.
    ASSERT_EQ(0, mkfifo("PIPE.FOR", 0644));
    ASSERT_EQ(0, symlink("/dev/zero", "ZERO.FOR"));
    write_file("TEXT", "T");
    ASSERT_EQ(0, symlink("TEXT", "LINK.FOR"));
    // The last case reaches the FIFO through the differing-case look-up, so the refusal must also
    // cover a name found that way.
    const struct {
        const char* name;
        int error;
    } cases[] = {{"PROG.FOR", EISDIR}, {"PIPE.FOR", EINVAL}, {"ZERO.FOR", EINVAL},
                 {"pipe.for", EINVAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nullptr, open_existing(c.name, "rb"));
        EXPECT_EQ(c.error, errno);
        ExistingFile file;
        EXPECT_EQ(EXISTING_NOT_REGULAR, read_existing_file(c.name, file));
    }
    // Reading follows links.
    ExistingFile file;
    ASSERT_EQ(EXISTING_READ, read_existing_file("link.for", file));
    EXPECT_EQ("T", file.bytes);
    // The spelling is that of the directory entry, not of the link's target TEXT.
    EXPECT_EQ("LINK.FOR", file.spelling);
}

// Names that another process adds or removes after the directory was read
// are seen at the next look-up.
TEST(OpenExisting, SeesChangesMadeAfterTheDirectoryWasRead)
{
    ScratchDirectory scratch;
    write_file("first.inc", "1");
    FILE* file = open_existing("FIRST.INC", "rb");
    ASSERT_NE(nullptr, file);
    std::fclose(file);
    // This miss must not be remembered, since the same name has to be found once the file is
    // written below.
    EXPECT_EQ(nullptr, open_existing("LATER.INC", "rb"));
    write_file("later.inc", "2");
    file = open_existing("LATER.INC", "rb");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ('2', std::fgetc(file));
    std::fclose(file);
    ASSERT_EQ(0, std::rename("first.inc", "renamed.inc"));
    EXPECT_EQ(nullptr, open_existing("FIRST.INC", "rb"));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ("renamed.inc", existing_spelling("RENAMED.INC"));
}

TEST(ReplaceProcess, ReturnsWhenNoProgramIsFound)
{
    ScratchDirectory scratch;
    // A successful replacement would end the test program, so reaching SUCCEED is itself the
    // check, for a full path and for a bare name.
    replace_process(scratch.path + "/MODLEX2.EXE", {"MODLEX2.EXE", "*.STB"});
    replace_process("NO_SUCH_PASS_PROGRAM.EXE", {"x"});
    SUCCEED();
}

TEST(ObtainableMemory, OverrideReplacesTheMeasurement)
{
    EXPECT_GT(obtainable_memory(), 0);
    override_obtainable_memory(12345);
    EXPECT_EQ(12345, obtainable_memory());
    // A negative value lifts the override. Without this call the figure 12345 would stay in force
    // for later tests in the same process.
    override_obtainable_memory(-1);
    EXPECT_NE(12345, obtainable_memory());
}
