#include "common/platform.h"

#include <cerrno>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"

namespace {

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(WildcardMatch, DosPatternsIgnoringCase)
{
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
    write_file(".HIDDEN.STB", "");
    write_file("OTHER.RPT", "");
    mkdir("DIR.STB", 0755);
    mkdir("sub", 0755);
    write_file("sub/X.STB", "");

    EXPECT_EQ(sorted({"MAIN.STB", "solve.stb"}), sorted(expand_wildcards({"*.STB"})));
    EXPECT_EQ(std::vector<std::string>{"sub/X.STB"}, expand_wildcards({"sub/*.stb"}));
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

TEST(OpenExisting, RefusesDirectories)
{
    ScratchDirectory scratch;
    mkdir("PROG.FOR", 0755);
    EXPECT_EQ(nullptr, open_existing("PROG.FOR", "rb"));
    EXPECT_EQ(EISDIR, errno);
}

TEST(ReplaceProcess, ReturnsWhenNoProgramIsFound)
{
    ScratchDirectory scratch;
    replace_process(scratch.path + "/MODLEX2.EXE", {"MODLEX2.EXE", "*.STB"});
    replace_process("NO_SUCH_PASS_PROGRAM.EXE", {"x"});
    SUCCEED();
}

TEST(ObtainableMemory, OverrideReplacesTheMeasurement)
{
    EXPECT_GT(obtainable_memory(), 0);
    override_obtainable_memory(12345);
    EXPECT_EQ(12345, obtainable_memory());
    override_obtainable_memory(-1);
    EXPECT_NE(12345, obtainable_memory());
}
