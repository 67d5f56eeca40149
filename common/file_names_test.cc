/*
 * Checks the name functions as plain text in, text out, so no file is created or opened. The
 * functions with many edge cases run through tables of inputs and expected names, the others
 * through single expectations. Together the cases pin down where each cut falls: at a length
 * limit, at the last period or after a directory part.
 */
#include "common/file_names.h"

#include <gtest/gtest.h>

TEST(StbFileName, CutsToEightThenAtLastPeriod)
{
    const struct {
        const char* unit_name;
        const char* file_name;
    } cases[] = {
        {"SOLVE", "SOLVE.STB"},
        {"LONGNAME12", "LONGNAME.STB"},
        {"ABCDEFGH.X", "ABCDEFGH.STB"},  // the period lies past the cut
        {"AB.CD.EF", "AB.CD.STB"},       // only the last period cuts
        {"COMMON.INC", "COMMON.STB"},    // a unit named after an INCLUDE file
    };
    // The trace names the failing row, and EXPECT_EQ lets the remaining rows run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit_name);
        EXPECT_EQ(c.file_name, stb_file_name(c.unit_name));
    }
}

TEST(ShortFileName, KeepsEightCharactersAndNoPeriodCut)
{
    EXPECT_EQ("E.ENT", short_file_name("E", ".ENT"));
    EXPECT_EQ("ENTRYNAM.ENT", short_file_name("ENTRYNAMELONG", ".ENT"));
    EXPECT_EQ("A.B.STB", short_file_name("A.B", ".STB"));
}

TEST(WorkFileName, TakesThePlaceOfTheExtensionOfTheBaseName)
{
    EXPECT_EQ("SOLVE.$$$", work_file_name("SOLVE.STB"));
    EXPECT_EQ("A.B.$$$", work_file_name("A.B.STB"));
    EXPECT_EQ("NOEXT.$$$", work_file_name("NOEXT"));
    // The period in the directory part must not be taken for the start of an extension.
    EXPECT_EQ("dir.x/FOO.$$$", work_file_name("dir.x/FOO"));
}

TEST(SourceBaseName, TakesTheFileNameWithoutExtension)
{
    const struct {
        const char* argument;
        const char* unit_name;
    } cases[] = {
        {"PROG.FOR", "PROG"},
        {"C:\\WORK\\MAIN.FOR", "MAIN"},
        {"src/lib/solve.f", "solve"},
        {"A:PROG.F", "PROG"},
        {"NOEXT", "NOEXT"},
        {"a.b.c", "a.b"},
        // Only the first 31 characters count: here they end inside the
        // directory name, so its tail becomes the unit name.
        {"verylongdirectory/another_long_directory/x.f", "another_long_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(c.unit_name, source_base_name(c.argument));
    }
}

TEST(DirectoryEnd, FollowsTheLastSeparator)
{
    EXPECT_EQ(0u, directory_end("PROG.FOR"));
    // The backslash decides here; stopping at the colon would give 2. The next case has no slash
    // and falls back to the colon.
    EXPECT_EQ(7u, directory_end("C:\\SRC\\PROG.FOR"));
    EXPECT_EQ(2u, directory_end("C:PROG.FOR"));
    EXPECT_EQ(8u, directory_end("src/lib/x.f"));
}

TEST(NextPassName, BuildsTheCompanionProgram)
{
    // Pass 2 puts a "2" in front of the period, while pass 3 replaces the character there, so each
    // expects the program name of the pass before it.
    EXPECT_EQ("C:\\BIN\\MODLEX2.EXE", pass2_program_name("C:\\BIN\\MODLEX.EXE"));
    EXPECT_EQ("/opt/bin/MODLEX2.EXE", pass2_program_name("/opt/bin/MODLEX.EXE"));
    EXPECT_EQ("MODLEX2.EXE", pass2_program_name(""));
    EXPECT_EQ("C:\\BIN\\MODLEX3.EXE", pass3_program_name("C:\\BIN\\MODLEX2.EXE"));
    EXPECT_EQ("/opt/bin/MODLEX3.EXE", pass3_program_name("/opt/bin/MODLEX2.EXE"));
    EXPECT_EQ("MODLEX3.EXE", pass3_program_name(""));
}
