#include "scan/driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/testing/test_support.h"
#include "scan/scan_test_support.h"

namespace {

std::string started_program;
std::vector<std::string> started_arguments;

int record_start(const std::string& program, const std::vector<std::string>& arguments)
{
    started_program = program;
    started_arguments = arguments;
    return 0;
}

// Runs the whole pass in-process with pass 2's start recorded, not done.
std::string run_pass(const std::string& argument0, const std::vector<std::string>& arguments,
                     int* status = nullptr)
{
    started_program.clear();
    started_arguments.clear();
    ScanHooks hooks;
    hooks.start_next_pass = record_start;
    testing::internal::CaptureStderr();
    const int result = run_scan_pass(StartUp{argument0, arguments}, hooks);
    if (status != nullptr)
        *status = result;
    return testing::internal::GetCapturedStderr();
}

// The pass's steps without capturing, for death tests.
void scan_file_uncaptured(const std::string& name)
{
    scan_file(name);
}

const char banner[] = "\nMODLEX  Release 1.1\n\n";

}  // namespace

TEST(ReadFlags, SizesCommentOptionAndFirstSource)
{
    const struct {
        std::vector<std::string> arguments;
        const char* settings;  // R I C X L comment first
    } cases[] = {
        {{"/R8", "/i2", "A.FOR"}, "8 2 1 8 4 1 2"},
        {{"/R0", "/R", "/Q5"}, "4 4 1 8 4 1 3"},
        {{"/c12", "/X16", "/L2", "B.FOR", "/N"}, "4 4 12 16 2 1 3"},
        {{"/NOTHING", "/R 8", "/I+6"}, "8 6 1 8 4 0 3"},
        {{"A.FOR", "/R8"}, "4 4 1 8 4 1 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const ScanFlags flags = read_flags(c.arguments);
        const SizeDefaults& s = flags.sizes;
        const std::string settings =
            std::to_string(s.real_size) + " " + std::to_string(s.integer_size) + " " +
            std::to_string(s.character_size) + " " + std::to_string(s.complex_size) + " " +
            std::to_string(s.logical_size) + " " + std::to_string(flags.comment_option) + " " +
            std::to_string(flags.first_source);
        EXPECT_EQ(c.settings, settings);
    }
}

// A size outside 1 to 32767 (what a record's size field holds) is ignored
// with a warning naming the flag; 0 or no number changes nothing, as ever.
TEST(ReadFlags, SizesOutsideTheRecordsRangeAreIgnoredWithAWarning)
{
    const struct {
        const char* flag;
        int real_size;
        bool warned;
    } cases[] = {
        {"/R-4", 4, true},       {"/R65536", 4, true}, {"/R2147483647", 4, true},
        {"/R99999999999999999999", 4, true}, {"/R32767", 32767, false},
        {"/R1", 1, false},       {"/R0", 4, false},    {"/R", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        const ScanFlags flags = read_flags({c.flag});
        EXPECT_EQ(c.real_size, flags.sizes.real_size);
        ASSERT_EQ(c.warned ? 1u : 0u, flags.warnings.size());
        if (c.warned) {
            EXPECT_EQ(std::string("Warning: flag ") + c.flag +
                          " ignored: its size is not between 1 and 32767",
                      flags.warnings[0]);
        }
    }
    ScratchDirectory scratch;
    EXPECT_NE(std::string::npos,
              run_pass("", {"/L-1", "NONE.FOR"}).find("Warning: flag /L-1 ignored"));
    // DOUBLE PRECISION's doubled size is held, not wrapped.
    scan_text(fortran({"SUBROUTINE S", "DOUBLE PRECISION D", "END"}), {"/R32767"});
    EXPECT_EQ("S 32767 RILS | D 32767 RELV", dump_stb("S.STB"));
}

TEST(ScanDriver, SizeFlagsReachImplicitAndDeclaredTypes)
{
    ScratchDirectory scratch;
    scan_text("      SUBROUTINE S\n      CHARACTER C\n      COMPLEX Z\n      H = K + O\n      END\n",
              {"/R8", "/I2", "/C3", "/X16"});
    EXPECT_EQ("S 8 RILS | C 3 CELV | Z 16 OELV | H 8 RILV | K 2 IILV | O 8 RILV",
              dump_stb("S.STB"));
}

TEST(ScanDriver, MessagesForUnitsIncludesAndResumes)
{
    ScratchDirectory scratch;
    write_file("DEFS.INC", "      COMMON /D/ V\n");
    write_file("LOCAL.INC", "      ENTRY ALT(Q)\n");
    const std::string errors = scan_text(
        "      INCLUDE 'defs.inc'\n"
        "      SUBROUTINE S(A)\n"
        "      INCLUDE 'LOCAL.INC'\n"
        "      END\n"
        "      BLOCK DATA BD\n"
        "      END\n");
    EXPECT_EQ(
        "Extracting symbols from file PROG.FOR\n"
        "Extracting symbols from file DEFS.INC:  INCLUDE DEFS.INC\n"
        "Resumed extracting symbols from file PROG.FOR:  PROGRAM PROG\n"
        "Extracting symbols from file PROG.FOR:  SUBROUTINE S\n"
        "Extracting symbols from file LOCAL.INC:  INCLUDE LOCAL.INC\n"
        "Resumed extracting symbols from file PROG.FOR:  SUBROUTINE S\n"
        "Extracting symbols from file PROG.FOR:  BLOCK DATA BD\n",
        errors);
    // What came before the first unit head is the main program's.
    EXPECT_EQ("D 4 RINN | V 4 RINV", dump_stb("PROG.STB"));
    // The ENTRY of the included file belongs to the subroutine.
    EXPECT_EQ("S 4 RILS | A 4 RIAV | ALT 4 RILS | Q 4 RIAV", dump_stb("S.STB"));
    EXPECT_EQ(std::string("S\0", 2), read_file("ALT.ENT"));
    EXPECT_EQ("BD 4 RILB", dump_stb("BD.STB"));
}

TEST(ScanDriver, UnitHeadInsideAnIncludeFileWritesUnderTheIncludeName)
{
    ScratchDirectory scratch;
    write_file("UNIT.INC", "      SUBROUTINE T\n      Z = 3\n");
    const std::string errors =
        scan_text("      X = 1\n      INCLUDE 'UNIT.INC'\n      Y = 2\n      END\n");
    EXPECT_EQ("X 4 RILV", dump_stb("UNIT.STB"));
    // Back in the main file the earlier name goes on: T's records with Y.
    EXPECT_EQ("T 4 RILS | Z 4 RILV | Y 4 RILV", dump_stb("PROG.STB"));
    EXPECT_NE(std::string::npos,
              errors.find("Extracting symbols from file UNIT.INC:  SUBROUTINE T\n"));
}

TEST(ScanDriver, IncludeFallsBackToTheSourceFilesDirectory)
{
    ScratchDirectory scratch;
    mkdir("src", 0755);
    write_file("src/PROG.FOR", "      PROGRAM P\n      INCLUDE 'SUB\\COMMON.INC'\n      END\n");
    write_file("src/SUBCOMMON.INC", "      COMMON /FROMSRC/ A\n");
    scan_file_uncaptured("src/PROG.FOR");
    EXPECT_EQ("P 4 RILX | FROMSRC 4 RINN | A 4 RINV", dump_stb("P.STB"));

    // A file of that name in the current directory comes first.
    write_file("subcommon.inc", "      COMMON /HERE/ B\n");
    testing::internal::CaptureStderr();
    scan_file_uncaptured("src/PROG.FOR");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ("P 4 RILX | HERE 4 RINN | B 4 RINV", dump_stb("P.STB"));
}

TEST(ScanDriverDeathTest, IncludeThatCannotBeOpenedIsFatal)
{
    ScratchDirectory scratch;
    write_file("PROG.FOR", "      SUBROUTINE S\n      INCLUDE 'MISSING.INC'\n      END\n");
    EXPECT_EXIT(scan_file_uncaptured("PROG.FOR"), testing::ExitedWithCode(1),
                "Error: cannot open MISSING.INC \\(2; No such file or directory\\)\n$");
    EXPECT_FALSE(file_exists("S.STB"));
}

TEST(ScanDriverDeathTest, IncludeOfADirectoryIsFatal)
{
    ScratchDirectory scratch;
    mkdir("DIR.INC", 0755);
    write_file("PROG.FOR", "      INCLUDE 'DIR.INC'\n");
    EXPECT_EXIT(scan_file_uncaptured("PROG.FOR"), testing::ExitedWithCode(1),
                "Error: cannot open DIR.INC \\(21; Is a directory\\)\n$");
}

TEST(ScanDriverDeathTest, IncludeNestingEndsAtThirtyTwoLevels)
{
    ScratchDirectory scratch;
    write_file("SELF.INC", "      INCLUDE 'SELF.INC'\n");
    write_file("PROG.FOR", "      INCLUDE 'SELF.INC'\n");
    EXPECT_EXIT(scan_file_uncaptured("PROG.FOR"), testing::ExitedWithCode(1),
                "INCLUDE SELF.INC\nError: INCLUDE files nested more than 32 deep at "
                "SELF.INC \\(0\\)\n$");
}

TEST(ScanDriverDeathTest, OutputFilesThatCannotBeWrittenAreFatal)
{
    ScratchDirectory scratch;
    write_file("PROG.FOR", "      SUBROUTINE S\n      ENTRY E\n      END\n");
    // Every file is written under a work name first, then renamed.
    mkdir("E.ENT", 0755);
    EXPECT_EXIT(scan_file_uncaptured("PROG.FOR"), testing::ExitedWithCode(1),
                "Error: Cannot write entry file E.ENT \\(21; Is a directory\\)\n$");
    EXPECT_FALSE(file_exists("E.$$$"));
    rmdir("E.ENT");
    mkdir("S.$$$", 0755);
    EXPECT_EXIT(scan_file_uncaptured("PROG.FOR"), testing::ExitedWithCode(1),
                "Error: Cannot open output file for symbol table S.\\$\\$\\$ "
                "\\(21; Is a directory\\)\n$");
    rmdir("S.$$$");
    mkdir("S.STB", 0755);
    EXPECT_EXIT(scan_file_uncaptured("PROG.FOR"), testing::ExitedWithCode(1),
                "Error: Cannot write symbol table file S.STB \\(21; Is a directory\\)\n$");
    EXPECT_FALSE(file_exists("S.$$$"));
    rmdir("S.STB");
    // A write that fails leaves the file of an earlier run as it was.
    write_file("S.STB", "earlier");
    inject_file_fault(6);  // after E.ENT's four calls, the STB work file's write
    EXPECT_EXIT(scan_file_uncaptured("PROG.FOR"), testing::ExitedWithCode(1),
                "Error: Cannot write symbol table file S.STB \\(28; No space left on device\\)\n$");
    inject_file_fault(0);
    EXPECT_EQ("earlier", read_file("S.STB"));
    EXPECT_FALSE(file_exists("S.$$$"));
}

TEST(ScanDriver, SourceFilesOneAfterAnother)
{
    ScratchDirectory scratch;
    write_file("ONE.FOR", "      SUBROUTINE A\n      IMPLICIT LOGICAL (K)\n      K = 1\n      END\n");
    write_file("TWO.FOR", "      K = 2\n      END\n");
    write_file("C:\\WORK\\MAIN.FOR", "      M = 3\n      END\n");
    int status = -1;
    const std::string errors =
        run_pass("", {"/R8", "ONE.FOR", "MISSING.FOR", "TWO.FOR", "C:\\WORK\\MAIN.FOR"}, &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(std::string(banner) +
                  "Extracting symbols from file ONE.FOR\n"
                  "Extracting symbols from file ONE.FOR:  SUBROUTINE A\n"
                  "\n\nCannot open MISSING.FOR\n\n"
                  "Extracting symbols from file TWO.FOR\n"
                  "Extracting symbols from file C:\\WORK\\MAIN.FOR\n",
              errors);
    EXPECT_EQ("A 8 RILS | K 4 LILV", dump_stb("A.STB"));
    // The second file starts with the default typing again.
    EXPECT_EQ("K 4 IILV", dump_stb("TWO.STB"));
    EXPECT_EQ("M 4 IILV", dump_stb("MAIN.STB"));
}

namespace {

// Ten small files on which a run scans side by side; F06 and F09 hold
// what `second` and `ninth` say.
std::vector<std::string> write_ten_sources(const std::string& sixth, const std::string& ninth)
{
    const char* const bodies[] = {
        "      SUBROUTINE A\n      X = 1\n      END\n",
        "      SUBROUTINE B\n      ENTRY BE\n      CALL A\n      END\n",
        "      SUBROUTINE A\n      Y = 2\n      END\n",
        "      SUBROUTINE C\n      INCLUDE 'BLOCK.INC'\n      END\n",
        "      FUNCTION D(Q)\n      D = Q\n      END\n      SUBROUTINE E\n      END\n",
        nullptr,
        "      SUBROUTINE G\n      INTERFACE\n",
        "      SUBROUTINE H\n      H1 = 1\n      END\n",
        nullptr,
        "      PROGRAM P\n      CALL B\n      END\n",
    };
    write_file("BLOCK.INC", "      COMMON /BLK/ Z\n");
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.FOR", i + 1);
        const std::string body = i == 5 ? sixth : i == 8 ? ninth : bodies[i];
        write_file(name, body);
        names.push_back(name);
        if (i == 2)
            names.push_back("MISSING.FOR");
    }
    return names;
}

// Every file of the current directory with its bytes.
std::string directory_contents()
{
    std::string contents;
    for (const std::string& name : directory_listing())
        contents += name + "\n" + read_file(name) + "\n";
    return contents;
}

void run_uncaptured(const std::vector<std::string>& arguments, int threads)
{
    ScanHooks hooks;
    hooks.start_next_pass = record_start;
    hooks.threads = threads;
    run_scan_pass(StartUp{"", arguments}, hooks);
    std::exit(0);
}

}  // namespace

// Files scanned on worker threads give every file, message and status of
// one thread: units of one name in two files (the later one stays), an
// entry, a missing file, INCLUDE files, a file that ends inside an
// interface block, and an INCLUDE of a file that the run itself writes
// (an entry file), which the calling thread scans in its turn, with the
// files after it.
TEST(ScanDriver, FilesScannedSideBySideAreThoseScannedOneByOne)
{
    for (const char* flag : {"", "/Q", "/S"}) {
        std::string results[2];
        for (int threads : {0, 3}) {
            ScratchDirectory scratch;
            // BE.ENT, left by an earlier run, is written again by F02's
            // ENTRY before F09 reads it.
            write_file("BE.ENT", "      EARLY = 0\n");
            std::vector<std::string> arguments = write_ten_sources(
                "      SUBROUTINE F\n      F1 = 1\n      END\n",
                "      SUBROUTINE I\n      INCLUDE 'BE.ENT'\n      END\n");
            if (*flag != '\0')
                arguments.insert(arguments.begin(), flag);
            ScanHooks hooks;
            hooks.start_next_pass = record_start;
            hooks.threads = threads;
            testing::internal::CaptureStderr();
            const int status = run_scan_pass(StartUp{"", arguments}, hooks);
            const std::string errors = testing::internal::GetCapturedStderr();
            results[threads == 0 ? 0 : 1] =
                std::to_string(status) + "\n" + errors + directory_contents();
        }
        EXPECT_EQ(results[0], results[1]) << flag;
        EXPECT_NE(std::string::npos, results[1].find("Cannot open MISSING.FOR")) << flag;
    }
}

// Two files of a run that give one name (a unit, eight characters of two
// units' names, an entry, a unit's index with /W): the later file's stays,
// as on one thread, whichever of the two a worker ends first (the one
// made slow ends last), with or without an earlier run's file of that
// name in the directory.
TEST(ScanDriver, OfTwoFilesOfOneNameTheLaterStaysWhicheverEndsFirst)
{
    struct Case {
        const char* what;
        const char* flag;
        const char* earlier_unit;  // the unit in the earlier file; the later's says Y
        const char* later_unit;
        const char* name;  // the file both give
    };
    const Case cases[] = {
        {"one unit name", "", "      SUBROUTINE TWICE\n      X = 1\n",
         "      SUBROUTINE TWICE\n      Y = 2\n", "TWICE.STB"},
        {"eight characters of two names", "", "      SUBROUTINE LONGNAME1\n      X = 1\n",
         "      SUBROUTINE LONGNAME2\n      Y = 2\n", "LONGNAME.STB"},
        {"one entry name", "/S", "      SUBROUTINE FIRST\n      ENTRY BOTH\n      X = 1\n",
         "      SUBROUTINE SECOND\n      ENTRY BOTH\n      Y = 2\n", "BOTH.ENT"},
        {"one unit's index", "/W", "      SUBROUTINE TWICE\n      X = 1\n",
         "      SUBROUTINE TWICE\n      Y = 2\n", "TWICE.IDX"},
    };
    // Statements enough to keep a worker busy for a while.
    std::string slow_body;
    for (int i = 0; i < 20000; ++i)
        slow_body += "      Z = Z + 1\n";
    for (const Case& c : cases) {
        for (const bool later_slow : {false, true}) {
            for (const bool earlier_run : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (later_slow ? ", later slow" : ", earlier slow") +
                             (earlier_run ? ", an earlier run's file" : ""));
                std::string results[2];
                for (int threads : {0, 3}) {
                    ScratchDirectory scratch;
                    std::vector<std::string> arguments{"/Q"};
                    if (*c.flag != '\0')
                        arguments.push_back(c.flag);
                    for (int i = 1; i <= 10; ++i) {
                        const std::string name = "F" + std::to_string(i) + ".FOR";
                        std::string body = "      SUBROUTINE S" + std::to_string(i) + "\n";
                        if (i == 2 || i == 6)
                            body = i == 2 ? c.earlier_unit : c.later_unit;
                        if ((i == 2 && !later_slow) || (i == 6 && later_slow))
                            body += slow_body;
                        write_file(name, body + "      END\n");
                        arguments.push_back(name);
                    }
                    if (earlier_run)
                        write_file(c.name, "earlier run\n");
                    ScanHooks hooks;
                    hooks.start_next_pass = record_start;
                    hooks.threads = threads;
                    testing::internal::CaptureStderr();
                    const int status = run_scan_pass(StartUp{"", arguments}, hooks);
                    const std::string errors = testing::internal::GetCapturedStderr();
                    results[threads == 0 ? 0 : 1] =
                        std::to_string(status) + "\n" + errors + directory_contents();
                    const std::string stb_name =
                        std::string(c.name).substr(0, std::string(c.name).size() - 4) + ".STB";
                    if (std::string(c.name).find(".ENT") != std::string::npos) {
                        EXPECT_EQ(std::string("SECOND", 7), read_file(c.name));
                    } else {
                        EXPECT_NE(std::string::npos, dump_stb(stb_name).find("Y 4"));
                    }
                    if (std::string(c.name).find(".IDX") != std::string::npos) {
                        EXPECT_NE(std::string::npos, read_file(c.name).find("\tY\t"));
                    }
                }
                EXPECT_EQ(results[0], results[1]);
            }
        }
    }
}

// A fatal error on the way (an INCLUDE file that cannot be opened, an STB
// file that cannot be written) ends the run at the same file, with the
// same messages, as on one thread: no file of a later source is written.
TEST(ScanDriverDeathTest, FatalErrorSideBySideEndsAtTheSameFile)
{
    struct Case {
        const char* sixth;
        const char* obstacle;  // a directory made before the run
        const char* error;
    };
    const Case cases[] = {
        {"      INCLUDE 'NOPE.INC'\n", nullptr,
         "^\n\nCannot open MISSING.FOR\n\nError: cannot open NOPE.INC \\(2; No such file or "
         "directory\\)\n$"},
        {"      SUBROUTINE F\n      END\n", "F.STB",
         "^\n\nCannot open MISSING.FOR\n\nError: Cannot write symbol table file F.STB \\(21; Is "
         "a directory\\)\n$"},
    };
    for (const Case& c : cases) {
        std::string contents[2];
        for (int threads : {0, 3}) {
            ScratchDirectory scratch;
            std::vector<std::string> arguments =
                write_ten_sources(c.sixth, "      SUBROUTINE I\n      END\n");
            arguments.insert(arguments.begin(), "/Q");
            if (c.obstacle != nullptr)
                mkdir(c.obstacle, 0755);
            EXPECT_EXIT(run_uncaptured(arguments, threads), testing::ExitedWithCode(1), c.error);
            contents[threads == 0 ? 0 : 1] = directory_contents();
            EXPECT_TRUE(file_exists("E.STB"));
            EXPECT_FALSE(file_exists("H.STB"));
        }
        EXPECT_EQ(contents[0], contents[1]) << c.error;
    }
}

// A file that ends inside an interface block leaves the next file's
// reading alone: its unit is a unit, not a procedure of that block.
TEST(ScanDriver, FileEndingInsideAnInterfaceBlockLeavesTheNextFileAlone)
{
    ScratchDirectory scratch;
    write_file("ONE.FOR", "      SUBROUTINE G\n      INTERFACE\n");
    write_file("TWO.FOR", "      SUBROUTINE H\n      H1 = 1\n      END\n");
    run_pass("", {"/S", "ONE.FOR", "TWO.FOR"});
    EXPECT_EQ("H 4 RILS | H1 4 RILV", dump_stb("H.STB"));
}

TEST(ScanDriver, LongArgumentGivesAUnitNameCutFromItsStart)
{
    ScratchDirectory scratch;
    mkdir("a_directory_of_thirty_characters", 0755);
    write_file("a_directory_of_thirty_characters/MAIN.FOR", "      X = 1\n");
    run_pass("", {"a_directory_of_thirty_characters/MAIN.FOR"});
    // The first 31 characters end before the slash: the unit is named
    // after them, and its file after their first 8.
    EXPECT_EQ("X 4 RILV", dump_stb("a_direct.STB"));
}

TEST(ScanDriver, StartsPassTwoByTheChainingRule)
{
    ScratchDirectory scratch;
    // A source file that cannot be read is handed on as "/E": the chain
    // ends with status 1.
    run_pass("C:\\BIN\\MODLEX.EXE", {"NONE.FOR"});
    EXPECT_EQ("C:\\BIN\\MODLEX2.EXE", started_program);
    EXPECT_EQ((std::vector<std::string>{"C:\\BIN\\MODLEX2.EXE", "/C", "/E", "*.STB"}),
              started_arguments);

    run_pass("/opt/bin/MODLEX.EXE", {"/N", "NONE.FOR"});
    EXPECT_EQ((std::vector<std::string>{"/opt/bin/MODLEX2.EXE", "/E", "*.STB"}),
              started_arguments);

    // The standard reading is handed on as "/S" for the reports.
    run_pass("/opt/bin/MODLEX.EXE", {"/N", "/S", "NONE.FOR"});
    EXPECT_EQ((std::vector<std::string>{"/opt/bin/MODLEX2.EXE", "/E", "/S", "*.STB"}),
              started_arguments);

    // An argument with a second "/" is a file name, not a flag.
    write_file("MAIN.FOR", "      X = 1\n");
    run_pass("", {"/N", "./MAIN.FOR"});
    EXPECT_EQ((std::vector<std::string>{"MODLEX2.EXE", "*.STB"}), started_arguments);
    EXPECT_NE(std::string::npos, run_pass("", {"/tmp/no/such.f"}).find("Cannot open /tmp/no/such.f"));

    // Flags alone name no file; a flag after the first file is a file.
    const std::string errors = run_pass("", {"/R8"});
    EXPECT_EQ(banner, errors);
    EXPECT_EQ((std::vector<std::string>{"MODLEX2.EXE", "/C", "*.STB"}), started_arguments);
    EXPECT_NE(std::string::npos,
              run_pass("", {"NONE.FOR", "/N"}).find("\n\nCannot open /N\n\n"));
    EXPECT_EQ("/C", started_arguments[1]);
}

TEST(ModlexProgram, UsageWithoutArguments)
{
    ScratchDirectory scratch;
    const RunResult result = run_program(MODLEX_PATH, {});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(std::string(banner) + "Usage:  MODLEX [flags] source_filename(s)\n\n",
              result.errors);
    EXPECT_EQ("", result.output);
}

TEST(ModlexProgram, RunsAloneAndHandsOverToTheProgramBesideIt)
{
    ScratchDirectory scratch;
    copy_program(MODLEX_PATH, "MODLEX");
    write_file("PROG.FOR", "      PROGRAM MAIN\n      CALL SOLVE\n      END\n");

    // Nothing beside it: the run fails, saying so.
    RunResult result = run_program(scratch.path + "/MODLEX", {"*.for"},
                                   {"PATH=" + scratch.path + "/bin"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(std::string(banner) +
                  "Extracting symbols from file PROG.FOR\n"
                  "Extracting symbols from file PROG.FOR:  PROGRAM MAIN\n"
                  "Cannot start " + scratch.path + "/MODLEX2 (2; No such file or directory)\n",
              result.errors);
    EXPECT_EQ("MAIN 4 IILX | SOLVE 4 RIES", dump_stb("MAIN.STB"));

    // A stand-in for pass 2 beside it receives the chain's arguments, and
    // its status is the run's.
    write_file("MODLEX2", "#!/bin/sh\necho \"$0 $*\" > started.txt\nexit 7\n");
    chmod("MODLEX2", 0755);
    result = run_program(scratch.path + "/MODLEX", {"/R8", "PROG.FOR"});
    EXPECT_EQ(7, result.status);
    EXPECT_EQ(scratch.path + "/MODLEX2 /C *.STB\n", read_file("started.txt"));
}
