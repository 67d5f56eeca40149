// The command line as a Linux user meets it: --help, -h and --version in
// every program, and quiet runs (/Q) of the whole chain on the example,
// with the errors that must still be told.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"

namespace fs = std::filesystem;

namespace {

const char* const programs[] = {"MODLEX", "MODLEX2", "MODLEX3", "MODGRAPH", "MODHTML",
                                "MODCHECK"};

std::string program_path(const std::string& name)
{
    return std::string(PROGRAM_DIR) + "/" + name;
}

// The example sources in src/, run/ the current directory.
void lay_out_example()
{
    fs::create_directory("src");
    copy_files(EXAMPLES_DIR, "src");
    fs::create_directory("run");
    fs::current_path("run");
}

}  // namespace

TEST(CommandLine, HelpAndVersionOnStandardOutput)
{
    ScratchDirectory scratch;
    for (const char* program : programs) {
        for (const char* flag : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(program) + " " + flag);
            const RunResult result = run_program(program_path(program), {flag});
            EXPECT_EQ(0, result.status);
            EXPECT_EQ("", result.errors);
            EXPECT_EQ(0u, result.output.find(std::string("Usage:  ") + program + " "));
            EXPECT_NE(std::string::npos, result.output.find("\n  /Q "));
            EXPECT_NE(std::string::npos, result.output.find("\n  --version "));
            EXPECT_NE(std::string::npos,
                      result.output.find(std::string("\nManual page: man ") + program + "\n"));
        }
        SCOPED_TRACE(std::string(program) + " --version");
        const RunResult version = run_program(program_path(program), {"--version"});
        EXPECT_EQ(0, version.status);
        EXPECT_EQ("", version.errors);
        EXPECT_EQ(std::string(program) + " " + RELEASE + "\n", version.output);
        // Nothing is left behind in the current directory.
        EXPECT_TRUE(directory_listing().empty());
    }
}

// Beside other arguments "--help" keeps its meaning: a file name.
TEST(CommandLine, HelpAmongOtherArgumentsIsAFileName)
{
    ScratchDirectory scratch;
    const RunResult scan = run_program(program_path("MODLEX"), {"--help", "-h"});
    EXPECT_EQ("", scan.output);
    EXPECT_NE(std::string::npos, scan.errors.find("\n\nCannot open --help\n\n"));
    EXPECT_NE(std::string::npos, scan.errors.find("\n\nCannot open -h\n\n"));
    const RunResult report = run_program(program_path("MODLEX3"), {"/C", "--version"});
    EXPECT_EQ("", report.output);
    EXPECT_EQ("Creating symbol table report --version.RPT\nCannot open --version\n",
              report.errors);
}

// Standard output that cannot take the text is a failure.
TEST(CommandLine, HelpThatCannotBeWrittenFails)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const RunResult result =
        run_program("/bin/sh", {"-c", "\"$0\" --help >/dev/full", program_path("MODLEX")});
    EXPECT_EQ(1, result.status);
}

struct QuietCase {
    const char* name;
    std::vector<std::string> arguments;
    bool report_blocked;  // HEAT.RPT is a directory: that report cannot take its name
    std::string errors;   // everything the chain writes on standard error
    int status;
    const char* heat_report_start;  // "" when HEAT.RPT is not checked
};

TEST(CommandLine, QuietChainOnTheExample)
{
    const std::string all_found =
        "MODLEX: 3 files, 4 INCLUDE files, 8 units, 1 entry point, 0 files not opened\n"
        "MODLEX2: 8 STB files, 6 called-by records added, 0 calls of routines without an "
        "STB file\n";
    const QuietCase cases[] = {
        {"comment prefix", {"/Q", "../src/*.FOR"}, false,
         all_found + "MODLEX3: 8 reports written, 0 reports failed\n", 0, "C ****"},
        {"no prefix, lower-case flag", {"/N", "/q", "../src/*.FOR"}, false,
         all_found + "MODLEX3: 8 reports written, 0 reports failed\n", 0, "*****"},
        {"missing source",
         {"/Q", "../src/HEAT.FOR", "../src/NOPE.FOR"}, false,
         "\n\nCannot open ../src/NOPE.FOR\n\n"
         "MODLEX: 1 file, 1 INCLUDE file, 1 unit, 0 entry points, 1 file not opened\n"
         "MODLEX2: 1 STB file, 0 called-by records added, 4 calls of routines without an "
         "STB file\n"
         "MODLEX3: 1 report written, 0 reports failed\n",
         1, ""},
        {"unwritable report", {"/Q", "../src/*.FOR"}, true,
         all_found + "Cannot write HEAT.RPT\n"
                     "MODLEX3: 7 reports written, 1 report failed\n",
         1, ""},
    };
    for (const QuietCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        lay_out_example();
        if (c.report_blocked)
            fs::create_directory("HEAT.RPT");
        const RunResult result = run_program(program_path("MODLEX"), c.arguments);
        EXPECT_EQ(c.status, result.status);
        EXPECT_EQ("", result.output);
        EXPECT_EQ(c.errors, result.errors);
        if (*c.heat_report_start != '\0') {
            EXPECT_EQ(0u, read_file("HEAT.RPT").find(c.heat_report_start));
        }
    }
}

// The quiet run leaves the same files as a run with every message.
TEST(CommandLine, QuietRunWritesTheSameFiles)
{
    ScratchDirectory scratch;
    lay_out_example();
    fs::create_directory("loud");
    fs::create_directory("quiet");
    fs::current_path("loud");
    ASSERT_EQ(0, run_program(program_path("MODLEX"), {"../../src/*.FOR"}).status);
    fs::current_path("../quiet");
    ASSERT_EQ(0, run_program(program_path("MODLEX"), {"/Q", "../../src/*.FOR"}).status);
    const std::vector<std::string> names = directory_listing();
    EXPECT_EQ(directory_listing("../loud"), names);
    for (const std::string& name : names)
        EXPECT_EQ(read_file("../loud/" + name), read_file(name)) << name;
}
