// MODGRAPH as the user runs it after the chain: on the STB files that
// MODLEX and its passes write for the example program, compared with the
// golden files, and rendered by dot where dot is installed.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"
#include "graph/graph_test_files.h"

namespace fs = std::filesystem;

namespace {

const std::string testdata = std::string(GRAPH_TESTDATA_DIR) + "/heat/";

// Runs the chain over copies of the example sources in src/ and leaves
// run/ as the current directory with the STB files in it.
void scan_example()
{
    fs::create_directory("src");
    for (const char* name : {"HEAT.FOR", "SOLVER.FOR", "UTIL.FOR", "GRID.INC"})
        fs::copy_file(fs::path(EXAMPLES_DIR) / name, fs::path("src") / name);
    fs::create_directory("run");
    fs::current_path("run");
    const RunResult chain = run_program(MODLEX_PATH, {"../src/*.FOR"});
    ASSERT_EQ(0, chain.status) << chain.errors;
}

// The path of `program` along PATH; empty when it is not there.
std::string find_on_path(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string directories = path == nullptr ? "" : path;
    std::size_t start = 0;
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos)
            end = directories.size();
        const std::string candidate = directories.substr(start, end - start) + "/" + program;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

}  // namespace

TEST(Modgraph, ExampleProgramGivesTheGoldenFiles)
{
    ScratchDirectory scratch;
    scan_example();
    // The program expands the wildcard itself, ignoring case.
    const RunResult result = run_program(MODGRAPH_PATH, {"*.stb"});
    ASSERT_EQ(0, result.status) << result.errors;
    EXPECT_EQ("", result.output);
    EXPECT_NE(std::string::npos, result.errors.find("Writing CALLS.DOT\nWriting CALLS.TRE\n"));
    EXPECT_EQ(read_file(testdata + "CALLS.DOT"), read_file("CALLS.DOT"));
    EXPECT_EQ(read_file(testdata + "CALLS.TRE"), read_file("CALLS.TRE"));
    // The picture kept with the example comes from this very graph.
    EXPECT_EQ(read_file(testdata + "CALLS.DOT"),
              read_file(std::string(EXAMPLES_DIR) + "/CALLS.DOT"));
}

TEST(Modgraph, ExampleCallersOfAnEntry)
{
    ScratchDirectory scratch;
    scan_example();
    const RunResult result = run_program(MODGRAPH_PATH, {"/uswap", "/b", "/c", "*.STB"});
    ASSERT_EQ(0, result.status) << result.errors;
    EXPECT_EQ("C SUBROUTINE MOVE\n"
              "C SUBROUTINE MOVE (called by)\n"
              "C   SUBROUTINE ADVANCE (via SWAP)\n"
              "C     PROGRAM HEAT\n",
              read_file("CALLS.TRE"));
}

// Copied alone into another directory, the program still runs.
TEST(Modgraph, RunsCopiedAlone)
{
    ScratchDirectory scratch;
    copy_program(MODGRAPH_PATH, "MODGRAPH");
    const RunResult result = run_program("./MODGRAPH", {});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("\n\nUsage:  modgraph [/Uname] [/B] [/Dn] [/X] [/C] *.STB\n\n", result.errors);
}

TEST(Modgraph, DotRendersTheGraph)
{
    const std::string dot = find_on_path("dot");
    if (dot.empty())
        GTEST_SKIP() << "dot is not installed";
    ScratchDirectory scratch;
    scan_example();
    // A routine without STB file, and names that dot must see quoted.
    write_file("ODD.STB", raw_record("ODD\"\\", 'L', 'X') + stb_bytes("PLOT ES"));
    ASSERT_EQ(0, run_program(MODGRAPH_PATH, {"*.STB"}).status);
    const RunResult rendered = run_program(dot, {"-Tsvg", "CALLS.DOT", "-o", "CALLS.svg"});
    EXPECT_EQ(0, rendered.status) << rendered.errors;
    EXPECT_EQ("", rendered.errors);
    const std::string svg = read_file("CALLS.svg");
    EXPECT_NE(std::string::npos, svg.find("<svg"));
    EXPECT_NE(std::string::npos, svg.find(">MOVE</text>"));
    EXPECT_NE(std::string::npos, svg.find(">ODD&quot;\\</text>"));
}
