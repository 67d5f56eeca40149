// The whole chain, from Fortran sources to every report, run the way a
// user runs it: MODLEX in the build directory, which starts MODLEX2 and
// MODLEX3 beside it.

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// Copies the example sources to src/ and makes run/ the current directory.
void lay_out_example()
{
    fs::create_directory("src");
    copy_files(EXAMPLES_DIR, "src");
    fs::create_directory("run");
    fs::current_path("run");
}

// Every file of the current directory with its bytes.
std::map<std::string, std::string> directory_contents()
{
    std::map<std::string, std::string> contents;
    for (const std::string& name : directory_listing())
        contents[name] = read_file(name);
    return contents;
}

std::vector<std::string> names_of(const std::map<std::string, std::string>& contents)
{
    std::vector<std::string> names;
    for (const auto& entry : contents)
        names.push_back(entry.first);
    return names;
}

}  // namespace

TEST(Chain, ExampleProgramGivesTheExpectedReports)
{
    ScratchDirectory scratch;
    lay_out_example();
    const RunResult result = run_program(MODLEX_PATH, {"../src/*.for"});
    ASSERT_EQ(0, result.status) << result.errors;
    EXPECT_EQ("", result.output);

    const auto contents = directory_contents();
    EXPECT_EQ((std::vector<std::string>{
                  "ADVANCE.RPT", "ADVANCE.STB", "AVERAG.RPT", "AVERAG.STB", "CHANGE.RPT",
                  "CHANGE.STB", "GRIDBD.RPT", "GRIDBD.STB", "HEAT.RPT", "HEAT.STB",
                  "MOVE.RPT", "MOVE.STB", "REPORT.RPT", "REPORT.STB", "SETUP.RPT",
                  "SETUP.STB", "SWAP.ENT"}),
              names_of(contents));
    for (const auto& entry : fs::directory_iterator(fs::path(EXAMPLES_DIR) / "expected")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file(entry.path().string()), read_file(name));
    }
    EXPECT_EQ(std::string("MOVE\0", 5), read_file("SWAP.ENT"));
}

TEST(Chain, SecondRunLeavesTheSameFiles)
{
    ScratchDirectory scratch;
    lay_out_example();
    ASSERT_EQ(0, run_program(MODLEX_PATH, {"../src/*.FOR"}).status);
    const auto first = directory_contents();
    ASSERT_EQ(0, run_program(MODLEX_PATH, {"../src/*.FOR"}).status);
    EXPECT_EQ(first, directory_contents());
    // Pass 2 and 3 alone, over the files the first run left: the same.
    const std::string modlex2 = fs::path(MODLEX_PATH).parent_path() / "MODLEX2";
    ASSERT_EQ(0, run_program(modlex2, {"/C", "*.STB"}).status);
    EXPECT_EQ(first, directory_contents());
}

TEST(Chain, NoCommentPrefixWithN)
{
    ScratchDirectory scratch;
    lay_out_example();
    const RunResult result = run_program(MODLEX_PATH, {"/N", "/R8", "../src/HEAT.FOR"});
    ASSERT_EQ(0, result.status) << result.errors;
    const std::string report = read_file("HEAT.RPT");
    EXPECT_EQ(std::string(79, '*') + "\n" + std::string(79, '*') + "\nMODULE:  PROGRAM HEAT\n",
              report.substr(0, 182));
    EXPECT_NE(std::string::npos, report.find("\nTEMP                            DECLARED REAL*8 "));
    // Only HEAT was scanned: its callees have no STB file of their own.
    EXPECT_NE(std::string::npos,
              result.errors.find("Cannot open SETUP symbol table file\n"));
}

TEST(Chain, MessagesOfTheThreePassesInOrder)
{
    ScratchDirectory scratch;
    write_file("PROG.FOR",
               "      PROGRAM MAIN\n      CALL SOLVE(A, N)\n      END\n"
               "      SUBROUTINE SOLVE(A, N)\n      REAL A(N)\n      END\n");
    const RunResult result = run_program(MODLEX_PATH, {"/R8", "PROG.FOR"});
    ASSERT_EQ(0, result.status);
    // Directory order decides which file each later pass takes first.
    const std::string& e = result.errors;
    const std::size_t pass2 = e.find("Processing external references in ");
    const std::size_t pass3 = e.find("Creating symbol table report ");
    ASSERT_NE(std::string::npos, pass2);
    ASSERT_NE(std::string::npos, pass3);
    EXPECT_EQ(0u, e.find("\nMODLEX  Release 1.1\n\n"
                         "Extracting symbols from file PROG.FOR\n"
                         "Extracting symbols from file PROG.FOR:  PROGRAM MAIN\n"
                         "Extracting symbols from file PROG.FOR:  SUBROUTINE SOLVE\n"));
    EXPECT_LT(pass2, pass3);
    EXPECT_NE(std::string::npos, e.find("Creating symbol table report MAIN.RPT\n"));
    EXPECT_NE(std::string::npos, e.find("Creating symbol table report SOLVE.RPT\n"));
    EXPECT_NE(std::string::npos, read_file("SOLVE.RPT").find("C CALLED BY:  PROGRAM MAIN\n"));
}

TEST(Chain, ExitStatusIsThatOfTheLastPass)
{
    ScratchDirectory scratch;
    write_file("PROG.FOR", "      PROGRAM MAIN\n      END\n");
    // A report that cannot take its name fails the last pass.
    std::filesystem::create_directory("MAIN.RPT");
    const RunResult result = run_program(MODLEX_PATH, {"PROG.FOR"});
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.errors.find("Cannot write MAIN.RPT\n"));
}

// Two chains started at once in one directory: the second waits for the
// first, both end with status 0, and the files are those of one run.
TEST(Chain, ConcurrentRunsInOneDirectoryLeaveTheFilesOfOne)
{
    ScratchDirectory scratch;
    lay_out_example();
    const std::vector<std::string> sources{"../src/HEAT.FOR", "../src/SOLVER.FOR",
                                           "../src/UTIL.FOR"};
    ASSERT_EQ(0, run_program(MODLEX_PATH, sources).status);
    const auto one_run = directory_contents();
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        RunResult first;
        RunResult second;
        std::thread other([&] { second = run_program(MODLEX_PATH, sources); });
        first = run_program(MODLEX_PATH, sources);
        other.join();
        EXPECT_EQ(0, first.status) << first.errors;
        EXPECT_EQ(0, second.status) << second.errors;
        EXPECT_EQ(one_run, directory_contents());
    }
}
