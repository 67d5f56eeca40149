// MODGRAPH as the user runs it after the chain: on the STB files that
// MODLEX and its passes write for the example program, compared with the
// golden files, and rendered by dot where dot is installed.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"
#include "program/testing/program_fixtures.h"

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
    EXPECT_EQ("\n\nUsage:  modgraph [/Uname] [/B] [/Dn] [/X] [/C] [/Oname] [/P] [/Q] *.STB\n\n",
              result.errors);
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

// The output base name, the picture, quiet runs, and the note when
// graphviz is missing (a PATH without it), on the example program.
TEST(Modgraph, OutputNameAndPicture)
{
    const bool have_dot = !find_on_path("dot").empty();
    const struct {
        const char* name;
        std::vector<std::string> flags;
        bool without_graphviz;  // PATH holds no layout program
        std::vector<std::string> files;  // the output files, sorted
        std::string errors;  // the messages after the "Reading calls" lines
    } cases[] = {
        {"base name", {"/Oheat"}, false, {"heat.DOT", "heat.TRE"},
         "Writing heat.DOT\nWriting heat.TRE\n"},
        {"quiet", {"/Q"}, false, {"CALLS.DOT", "CALLS.TRE"},
         "MODGRAPH: 8 STB files, 8 routines, 2 files written\n"},
        {"picture", {"/P", "/OPIC"}, false, {"PIC.DOT", "PIC.TRE", "PIC.svg"},
         "Writing PIC.DOT\nWriting PIC.TRE\nDrawing PIC.svg with dot (8 routines)\n"
         "Writing PIC.svg\n"},
        {"quiet picture", {"/Q", "/P"}, false, {"CALLS.DOT", "CALLS.TRE", "CALLS.svg"},
         "MODGRAPH: 8 STB files, 8 routines, 3 files written\n"},
        {"no graphviz", {"/P", "/Q"}, true, {"CALLS.DOT", "CALLS.TRE"},
         "Cannot draw CALLS.svg: dot is not on PATH; it comes with graphviz "
         "(Debian: apt-get install graphviz)\n"
         "MODGRAPH: 8 STB files, 8 routines, 2 files written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool draws = !c.without_graphviz &&
                           std::find(c.flags.begin(), c.flags.end(), "/P") != c.flags.end();
        if (draws && !have_dot)
            continue;  // drawing needs dot
        ScratchDirectory scratch;
        scan_example();
        std::vector<std::string> arguments = c.flags;
        arguments.push_back("*.STB");
        std::vector<std::string> environment;
        if (c.without_graphviz)
            environment.push_back("PATH=/nonexistent");
        const RunResult result = run_program(MODGRAPH_PATH, arguments, environment);
        ASSERT_EQ(0, result.status) << result.errors;
        EXPECT_EQ("", result.output);
        const std::size_t last_read = result.errors.rfind("Reading calls from ");
        const std::size_t after_reading =
            last_read == std::string::npos ? 0 : result.errors.find('\n', last_read) + 1;
        EXPECT_EQ(c.errors, result.errors.substr(after_reading));
        std::vector<std::string> outputs;
        for (const std::string& name : directory_listing()) {
            const std::string extension = fs::path(name).extension().string();
            if (extension == ".DOT" || extension == ".TRE" || extension == ".svg")
                outputs.push_back(name);
        }
        EXPECT_EQ(c.files, outputs);
        const std::string dot_file = c.files[0];
        EXPECT_EQ(read_file(testdata + "CALLS.DOT"), read_file(dot_file));
        if (draws) {
            // The same picture as dot draws from the file by hand.
            const RunResult by_hand = run_program(find_on_path("dot"), {"-Tsvg", dot_file});
            EXPECT_EQ(by_hand.output, read_file(c.files[2]));
            EXPECT_NE(std::string::npos, by_hand.output.find(">MOVE</text>"));
        }
    }
}

// A layout program that fails leaves no picture and fails the run; the
// graph and tree files stand.
TEST(Modgraph, FailedDrawingFailsTheRun)
{
    ScratchDirectory scratch;
    fs::create_directory("tools");
    write_file("tools/dot", "#!/bin/sh\necho 'dot: bad graph' >&2\nexit 3\n");
    fs::permissions("tools/dot", fs::perms::owner_all);
    scan_example();
    const std::string tools = fs::absolute("../tools").lexically_normal().string();
    const RunResult result =
        run_program(MODGRAPH_PATH, {"/Q", "/P", "*.STB"}, {"PATH=" + tools + ":/usr/bin:/bin"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("dot: bad graph\n"
              "Cannot draw CALLS.svg: dot ended with status 3\n"
              "MODGRAPH: 8 STB files, 8 routines, 2 files written\n",
              result.errors);
    EXPECT_TRUE(file_exists("CALLS.DOT"));
    EXPECT_TRUE(file_exists("CALLS.TRE"));
    EXPECT_FALSE(file_exists("CALLS.svg"));
}

// The layout program gets neither the directory lock's descriptor nor its
// variable: a layout left running after a kill holds no later run up.
TEST(Modgraph, LayoutProgramHoldsNoLock)
{
    ScratchDirectory scratch;
    fs::create_directory("tools");
    write_file("tools/dot",
               "#!/bin/sh\n"
               "env > ../dot-environment.txt\n"
               "ls -l /proc/$$/fd > ../dot-descriptors.txt\n"
               "cat > /dev/null\n"
               "echo '<svg/>'\n");
    fs::permissions("tools/dot", fs::perms::owner_all);
    scan_example();
    const std::string tools = fs::absolute("../tools").lexically_normal().string();
    const RunResult result =
        run_program(MODGRAPH_PATH, {"/Q", "/P", "*.STB"}, {"PATH=" + tools + ":/usr/bin:/bin"});
    EXPECT_EQ(0, result.status) << result.errors;
    const std::string environment = read_file("../dot-environment.txt");
    EXPECT_NE(std::string::npos, environment.find("PATH="));
    EXPECT_EQ(std::string::npos, environment.find("MODLEX_DIRECTORY_LOCK")) << environment;
    // No descriptor open on a directory, as the lock is.
    const std::string descriptors = read_file("../dot-descriptors.txt");
    EXPECT_EQ(std::string::npos, descriptors.find("-> " + fs::current_path().string() + "\n"))
        << descriptors;
}
