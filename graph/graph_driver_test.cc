// MODGRAPH's driver: its flags, the run over STB files in the current
// directory with each flag, and the failures that end it with status 1.

#include "graph/graph_driver.h"
#include "graph/graph_render.h"

#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/testing/test_support.h"
#include "program/testing/program_fixtures.h"

namespace {

// Runs the driver inside the test process and checks its status, its messages and the files it
// leaves. The run tests open a ScratchDirectory before they write anything, because the STB files
// and the outputs are named relative to the current directory. write_program supplies a small
// program, with_files puts its file names after the flags of a case, and run captures stderr
// around the driver. Many checks compare whole texts, so a change of wording or indentation in the
// driver or the writers shows up here.
constexpr char USAGE[] =
    "\n\nUsage:  modgraph [/Uname] [/B] [/Dn] [/X] [/C] [/Oname] [/P] [/Q] *.STB\n\n";

// U, D and first are always printed, the other options only when they differ from their defaults.
// "/USOLVE /D0 A.STB" gives "U=SOLVE D=0 first=2"; D=-1 stands for no depth limit.
std::string dump(const GraphOptions& options, std::size_t first_file)
{
    std::string text = "U=" + options.root_name + " D=" + std::to_string(options.depth_limit);
    text += options.show_callers ? " B" : "";
    text += options.leave_out_external ? " X" : "";
    text += options.comment_prefix ? " C" : "";
    text += options.output_base == "CALLS" ? "" : " O=" + options.output_base;
    text += options.render ? " P" : "";
    text += options.quiet ? " Q" : "";
    return text + " first=" + std::to_string(first_file);
}

struct Outcome {
    int status;
    std::string errors;
};

// The status is stored first, so the driver has finished when the captured text is fetched.
// Fetching also ends the capture, which the next call needs, as googletest allows one stderr
// capture at a time.
Outcome run(const std::vector<std::string>& arguments)
{
    testing::internal::CaptureStderr();
    const int status = run_graph_program(arguments);
    return {status, testing::internal::GetCapturedStderr()};
}

// MAIN calls SOLVE and the library routine PLOT; SOLVE calls MOVE through
// its entry SWAP and calls itself; MOVE calls PLOT.
void write_program()
{
    write_stb("MAIN.STB", "MAIN LX SOLVE ES PLOT ES");
    write_stb("SOLVE.STB", "SOLVE LS SWAP ES SOLVE ES MAIN CX SOLVE CS");
    // SWAP stands here as a second name beside MOVE, which is how the call of SWAP in SOLVE.STB
    // finds its way to MOVE.
    write_stb("MOVE.STB", "MOVE LS SWAP LS PLOT ES SOLVE CS");
}

// PLOT has no file among these, so the trees mark it external and "/X" drops it.
const std::vector<std::string> program_files{"MAIN.STB", "MOVE.STB", "SOLVE.STB"};

std::vector<std::string> with_files(std::vector<std::string> flags)
{
    // The files must come last: the first file name ends the flags.
    flags.insert(flags.end(), program_files.begin(), program_files.end());
    return flags;
}

}  // namespace

TEST(ParseGraphFlags, FlagsComeFirstInEitherCase)
{
    const struct {
        std::vector<std::string> arguments;
        FlagsResult result;
        std::string expected;
    } cases[] = {
        {{"A.STB"}, FLAGS_OK, "U= D=-1 first=0"},
        {{"/usolve", "/b", "/d3", "/x", "/c", "A.STB"}, FLAGS_OK, "U=SOLVE D=3 B X C first=5"},
        {{"/USOLVE", "/D0", "A.STB", "/X"}, FLAGS_OK, "U=SOLVE D=0 first=2"},
        {{"/U" + std::string(40, 'n')}, FLAGS_OK, "U=" + std::string(31, 'N') + " D=-1 first=1"},
        {{"/D99999999999999999999"}, FLAGS_OK, "U= D=1000000000 first=1"},
        {{"/B", "A.STB"}, FLAGS_BAD, ""},  // callers of what?
        {{"/U"}, FLAGS_BAD, ""},
        {{"/D"}, FLAGS_BAD, ""},
        {{"/D2X"}, FLAGS_BAD, ""},
        {{"/XY"}, FLAGS_BAD, ""},
        {{"/opic", "/p", "/q", "A.STB"}, FLAGS_OK, "U= D=-1 O=pic P Q first=3"},
        {{"/OGraph", "A.STB"}, FLAGS_OK, "U= D=-1 O=Graph first=1"},
        // A second "/" makes a file name: no flag holds one.
        {{"/O../out/Graph", "A.STB"}, FLAGS_OK, "U= D=-1 first=0"},
        {{"/O"}, FLAGS_BAD, ""},
        {{"/PX"}, FLAGS_BAD, ""},
        {{"/Q1"}, FLAGS_BAD, ""},
        {{"/Z"}, FLAGS_BAD, ""},
        {{"/"}, FLAGS_BAD, ""},
    };
    for (const auto& c : cases) {
        // The trace takes the first argument, so a case needs at least one.
        SCOPED_TRACE(c.arguments[0]);
        GraphOptions options;
        std::size_t first_file = 0;
        EXPECT_EQ(c.result, parse_graph_flags(c.arguments, options, first_file));
        // After FLAGS_BAD the options may be half filled, so they are compared on success only.
        if (c.result == FLAGS_OK) {
            EXPECT_EQ(c.expected, dump(options, first_file));
        }
    }
}

// In the "/Uswap /D1 /B /C" case SWAP leads to MOVE as the root at depth 0. Its callee PLOT is at
// depth 1 and calls nothing, so it gets no note. On the callers' side SOLVE is at depth 1 and has
// callers of its own, MAIN and itself, which the limit hides, hence "deeper calls left out".
TEST(RunGraphProgram, EachFlagShapesTheTree)
{
    const struct {
        std::vector<std::string> flags;
        const char* tree;
    } cases[] = {
        {{},
         "PROGRAM MAIN\n"
         "  SUBROUTINE PLOT (external)\n"
         "  SUBROUTINE SOLVE\n"
         "    SUBROUTINE MOVE (via SWAP)\n"
         "      SUBROUTINE PLOT (external)\n"
         "    SUBROUTINE SOLVE (recursive)\n"},
        {{"/X"},
         "PROGRAM MAIN\n"
         "  SUBROUTINE SOLVE\n"
         "    SUBROUTINE MOVE (via SWAP)\n"
         "    SUBROUTINE SOLVE (recursive)\n"},
        {{"/Uswap", "/D1", "/B", "/C"},
         "C SUBROUTINE MOVE\n"
         "C   SUBROUTINE PLOT (external)\n"
         "C SUBROUTINE MOVE (called by)\n"
         "C   SUBROUTINE SOLVE (via SWAP) (deeper calls left out)\n"},
        {{"/UPLOT", "/B", "/X"}, nullptr},
        {{"/UPLOT", "/B"},
         "SUBROUTINE PLOT (external)\n"
         "SUBROUTINE PLOT (external) (called by)\n"
         "  PROGRAM MAIN\n"
         "  SUBROUTINE MOVE\n"
         "    SUBROUTINE SOLVE (via SWAP)\n"
         "      PROGRAM MAIN\n"
         "      SUBROUTINE SOLVE (recursive)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flags));
        // A new directory for each case, so that a tree left by the case before cannot pass for
        // this one's.
        ScratchDirectory scratch;
        write_program();
        const Outcome result = run(with_files(c.flags));
        // A null tree marks the run that must fail: "/X" removes PLOT from the graph before "/U"
        // looks for it.
        if (c.tree == nullptr) {
            EXPECT_EQ(1, result.status);
            EXPECT_NE(std::string::npos, result.errors.find("PLOT is not in the call graph\n"));
            EXPECT_FALSE(file_exists("CALLS.TRE"));
            continue;
        }
        EXPECT_EQ(0, result.status) << result.errors;
        EXPECT_EQ(c.tree, read_file("CALLS.TRE"));
        EXPECT_TRUE(file_exists("CALLS.DOT"));
    }
}

// A.STB does not exist, yet the usage text is the whole of stderr: the flags are judged before any
// file is opened.
TEST(RunGraphProgram, UsageWithoutFilesOrWithBadFlags)
{
    const std::vector<std::string> cases[] = {{}, {"/X"}, {"/Z", "A.STB"}, {"/B", "A.STB"}};
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        ScratchDirectory scratch;
        const Outcome result = run(arguments);
        EXPECT_EQ(1, result.status);
        EXPECT_EQ(USAGE, result.errors);
        EXPECT_EQ(std::vector<std::string>{}, directory_listing());
    }
}

TEST(RunGraphProgram, DamagedAndEmptyFilesAreReportedAndPassedOver)
{
    ScratchDirectory scratch;
    write_program();
    write_file("EMPTY.STB", "");
    // The cut leaves the record that names CUT whole and breaks off in a later one.
    write_file("CUT.STB", stb_bytes("CUT LS SOLVE ES").substr(0, 50));
    write_file("NOISE.STB", std::string(38, '\xff'));
    // with_files is given file names here instead of flags, so MAIN.STB stands in the list twice.
    const Outcome result =
        run(with_files({"EMPTY.STB", "CUT.STB", "NOISE.STB", "MISSING.STB", "MAIN.STB"}));
    // Missing, empty, cut and damaged files do not change the status as long as something was
    // read.
    EXPECT_EQ(0, result.status);
    for (const char* message :
         {"No records in EMPTY.STB\n", "CUT.STB ends in a partial record\n",
          "Damaged records in NOISE.STB passed over: 1, the first is record 1\n",
          "Cannot open MISSING.STB\n"}) {
        EXPECT_NE(std::string::npos, result.errors.find(message)) << message;
    }
    // MAIN.STB, named twice, is read once.
    const std::string reading = "Reading calls from MAIN.STB\n";
    // The first and the last occurrence differ if the line is there twice.
    EXPECT_EQ(result.errors.find(reading), result.errors.rfind(reading));
    // A cut file keeps its whole records; a file of noise is a main
    // program with nothing to call.
    const std::string tree = read_file("CALLS.TRE");
    // The newline in front asks for a line without indentation, which makes the routine a root and
    // not somebody's callee.
    EXPECT_NE(std::string::npos, tree.find("\nSUBROUTINE CUT\n"));
    EXPECT_NE(std::string::npos, tree.find("\nPROGRAM NOISE\n"));
}

TEST(RunGraphProgram, NothingReadOrNoSuchRootFailsWithoutFiles)
{
    ScratchDirectory scratch;
    write_file("EMPTY.STB", "");
    // The driver takes names literally: "*.STB" is opened under that very name although EMPTY.STB
    // would match it.
    Outcome result = run({"EMPTY.STB", "*.STB"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("Reading calls from EMPTY.STB\nNo records in EMPTY.STB\n"
              "Reading calls from *.STB\nCannot open *.STB\nNo symbol table file read\n",
              result.errors);
    write_program();
    // The files are readable this time; the run ends at the choice of roots, which comes before
    // the first output.
    result = run(with_files({"/UNONE"}));
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.errors.find("NONE is not in the call graph\n"));
    EXPECT_FALSE(file_exists("CALLS.DOT"));
    EXPECT_FALSE(file_exists("CALLS.TRE"));
}

// A file that fails while it is written leaves the earlier one as it was
// and the run fails; the other file is still written.
TEST(RunGraphProgram, FailedOutputIsReportedAndTheEarlierFileKept)
{
    ScratchDirectory scratch;
    write_program();
    write_file("CALLS.DOT", "earlier");
    inject_file_fault(2);  // the write of CALLS.DOT
    Outcome result = run(program_files);
    // The fault is lifted before the files are read back and before the second run, which is to
    // fail for another reason.
    inject_file_fault(0);
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos,
              result.errors.find("Writing CALLS.DOT\nCannot write CALLS.DOT "
                                 "(28; No space left on device)\n"));
    EXPECT_EQ("earlier", read_file("CALLS.DOT"));
    EXPECT_FALSE(file_exists("CALLS.$$$"));
    EXPECT_NE("", read_file("CALLS.TRE"));

    // The file has to go first, as a directory cannot be created over it.
    std::filesystem::remove("CALLS.TRE");
    std::filesystem::create_directory("CALLS.TRE");
    result = run(program_files);
    EXPECT_EQ(1, result.status);
    // A folder in the way of the file's name.
    EXPECT_NE(std::string::npos,
              result.errors.find("Writing CALLS.TRE\nCannot write CALLS.TRE (21; Is a directory)\n"));
    // The second run replaced CALLS.DOT although its tree file failed: neither output depends on
    // the other's success.
    EXPECT_NE("earlier", read_file("CALLS.DOT"));
    EXPECT_FALSE(file_exists("CALLS.$$$"));
}

// The files come in directory order, which differs from system to system.
TEST(RunGraphProgram, SameBytesWhateverTheOrderOfTheFiles)
{
    ScratchDirectory scratch;
    write_program();
    // MAIN and MOVE call PLOT as a subroutine, so its callers disagree on its kind, and the choice
    // must not depend on which file is read first.
    write_stb("PLOTTER.STB", "PLOTTER LF PLOT EF");  // PLOT called as a function here
    ASSERT_EQ(0, run({"MAIN.STB", "MOVE.STB", "SOLVE.STB", "PLOTTER.STB"}).status);
    // Both texts are kept in memory because the second run writes to the same names.
    const std::string dot = read_file("CALLS.DOT");
    const std::string tree = read_file("CALLS.TRE");
    ASSERT_EQ(0, run({"PLOTTER.STB", "SOLVE.STB", "MOVE.STB", "MAIN.STB"}).status);
    EXPECT_EQ(dot, read_file("CALLS.DOT"));
    EXPECT_EQ(tree, read_file("CALLS.TRE"));
}

// The limit itself still belongs to dot. The last case holds only while DOT_NODE_LIMIT is below
// 20000.
TEST(LayoutProgram, DotUpToTheLimitSfdpAbove)
{
    EXPECT_STREQ("dot", layout_program(1));
    EXPECT_STREQ("dot", layout_program(DOT_NODE_LIMIT));
    EXPECT_STREQ("sfdp", layout_program(DOT_NODE_LIMIT + 1));
    EXPECT_STREQ("sfdp", layout_program(20000));
}
