// Tests of pass 3 as a whole: reports compared byte for byte, the flag,
// report file names, messages and exit statuses, and the program itself.

#include "report/report_driver.h"

#include <string>
#include <vector>

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_io.h"
#include "common/testing/test_support.h"
#include "report/stb_test_files.h"

namespace {

// Expected report lines: "*" and "-" stand for the star and dash rules.
std::string report_text(const std::vector<std::string>& lines, const std::string& prefix)
{
    // Puts together a whole expected report, or a part of one, so that tests can compare bytes
    // instead of looking for single words.
    std::string text;
    for (const std::string& line : lines) {
        // A rule is 79 characters long with the prefix counted in: "C " leaves room for 77 stars.
        if (line == "*" || line == "-")
            text += prefix + std::string(79 - prefix.size(), line[0]);
        else
            text += prefix + line;
        // The last line gets its line feed too, as in a report file.
        text += "\n";
    }
    return text;
}

// What one run of the pass inside the test process leaves behind: its exit status and the text it
// wrote to standard error.
struct PassResult {
    int status;
    std::string errors;
};

// Calls the pass directly, so `arguments` holds no program name and a wildcard in it stays
// unexpanded. GoogleTest allows one capture of standard error at a time, so a call must end before
// the next one begins.
PassResult run_pass(const std::vector<std::string>& arguments)
{
    testing::internal::CaptureStderr();
    const int status = run_report_pass(arguments);
    return {status, testing::internal::GetCapturedStderr()};
}

// "Storage" and "Category" both stand at column 66, where the storage field of a row begins: 31
// for the name, 1 + 8 for the declaration, 1 + 13 for the type, 1 + 10 for the category and one
// more blank.
const char* const LOCAL_STORAGE_HEADER =
    "                                                                  Storage";
const char* const LOCAL_HEADER =
    "Symbol                          Type                              Category";
// Heads the other three tables, whose rows have no storage field.
const char* const TABLE_HEADER = "Symbol                          Type";

// The subroutine SOLVE with arguments, a named constant, a statement
// function, blank and labeled common, two external references and two
// callers appended by pass 2.
std::string solve_stb()
{
    // Each record is a size, a name and four letters: type, declaration, storage and category.
    // "REAA" with size 4 thus reads as REAL*4, DECLARED, ARG, ARRAY. The local names stand out of
    // alphabetical order on purpose of the check: the report must sort them. PARMS opens a common
    // block, and NMAX and EPS after it are its members.
    return stb_bytes({
        {4, "SOLVE", "RILS"}, {4, "A", "REAA"},    {4, "N", "IIAV"},
        {0, "LABEL", "CEAV"}, {8, "TOL", "REPP"},  {4, "I", "IILV"},
        {4, "WORK", "RELA"},  {4, "SQ", "RILT"},   {8, "X", "REBV"},
        {4, "PARMS", "RINN"}, {4, "NMAX", "IINV"}, {4, "EPS", "RINV"},
        {4, "FCN", "RIEF"},   {4, "OUTPUT", "RIES"},
        {0, "MAIN", "00CX"},  {0, "DRIVER", "00CS"},
    });
}

// Trailing spaces are part of the report: two after each table heading,
// and the padding of the last field of every row.
const std::vector<std::string> solve_report = {
    "*",
    "*",
    "MODULE:  SUBROUTINE SOLVE",
    "*",
    "LOCAL VARIABLES:  ",
    LOCAL_STORAGE_HEADER,
    LOCAL_HEADER,
    "-",
    "A                               DECLARED REAL*4        ARRAY      ARG  ",
    "I                               IMPLICIT INTEGER*4     VARIABLE   LOCAL",
    "LABEL                           DECLARED CHARACTER*(*) VARIABLE   ARG  ",
    "N                               IMPLICIT INTEGER*4     VARIABLE   ARG  ",
    "SQ                              IMPLICIT REAL*4        STMNT FUNC LOCAL",
    "TOL                             DECLARED REAL*8        PARAMETER  PARAM",
    "WORK                            DECLARED REAL*4        ARRAY      LOCAL",
    "*",
    "BLANK COMMON VARIABLES:  ",
    TABLE_HEADER,
    "-",
    "X                               DECLARED REAL*8        VARIABLE  ",
    "*",
    "LABELED COMMON VARIABLES:  ",
    TABLE_HEADER,
    "-",
    "            COMMON NAME:  PARMS",
    "EPS                             IMPLICIT REAL*4        VARIABLE  ",
    "NMAX                            IMPLICIT INTEGER*4     VARIABLE  ",
    "*",
    "EXTERNAL REFERENCES:  ",
    TABLE_HEADER,
    "-",
    "FCN                             IMPLICIT REAL*4        FUNCTION  ",
    "OUTPUT                          SUBROUTINE",
    "*",
    "CALLED BY:  SUBROUTINE DRIVER",
    "            PROGRAM MAIN",
    "*",
    "*",
};

// The two cases share one input and one list of expected lines, so the prefix is the only
// difference allowed between the reports.
TEST(ReportPass, SolveExampleWithAndWithoutPrefix)
{
    const struct {
        std::vector<std::string> arguments;
        const char* prefix;
    } cases[] = {
        {{"SOLVE.STB"}, ""},
        {{"/C", "SOLVE.STB"}, "C "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        // A new directory for each case keeps the report of the first from standing in for that of
        // the second.
        ScratchDirectory scratch;
        write_file("SOLVE.STB", solve_stb());
        // The new report has 38 lines of at most 80 bytes, about 3,000 in all, so any rest of
        // these 10,000 bytes would show up in the comparison.
        write_file("SOLVE.RPT", std::string(10000, 'x'));  // overwritten whole
        const PassResult result = run_pass(c.arguments);
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("Creating symbol table report SOLVE.RPT\n", result.errors);
        EXPECT_EQ(report_text(solve_report, c.prefix), read_file("SOLVE.RPT"));
    }
}

// With no record to name the unit, the name comes from the argument with its ending cut off. Empty
// sections keep their heading, with NONE on the same line and no column header below it.
TEST(ReportPass, FileWithoutRecordsIsAMainProgramNamedAfterIt)
{
    ScratchDirectory scratch;
    write_file("MAIN.STB", "");
    EXPECT_EQ(0, run_pass({"MAIN.STB"}).status);
    EXPECT_EQ(report_text({"*", "*", "MODULE:  PROGRAM MAIN", "*",
                           "LOCAL VARIABLES:  NONE", "*",
                           "BLANK COMMON VARIABLES:  NONE", "*",
                           "LABELED COMMON VARIABLES:  NONE", "*",
                           "EXTERNAL REFERENCES:  NONE", "*",
                           "CALLED BY:  NONE", "*", "*"},
                          ""),
              read_file("MAIN.RPT"));
}

TEST(ReportPass, RowsOfUnusualEntries)
{
    ScratchDirectory scratch;
    // CHARACTER*1000 has 14 characters and the type column 13, so the row ends in CHARACTER*100.
    // SECOND follows LONE directly, which leaves LONE with its name line only, and Y goes to
    // SECOND.
    write_file("EDGES.STB", stb_bytes({
        {4, "BETA", "RILF"},      // an entry name: a second MODULE line
        {4, "ALPHA", "RILS"},
        {1000, "TEXT", "CELV"},   // the type column cuts CHARACTER*1000
        {4, "ODD", "?ZLV"},       // unknown type and declaration letters
        {0, "S", "CEBV"},         // CHARACTER*0 outside LOCAL VARIABLES
        {4, "LONE", "RINN"},      // a block without members
        {4, "SECOND", "RINN"},
        {4, "Y", "RINA"},
        {0, "CFN", "CEEF"},
        {0, "ZZ", "00CF"},
        {0, "BD", "00CB"},        // no kind word for this caller letter
    }));
    // The lower-case flag must select the same prefix as "/C".
    EXPECT_EQ(0, run_pass({"/c", "EDGES.STB"}).status);
    // ALPHA comes before BETA and BD before ZZ although the records stand the other way round. BD
    // has an empty kind word, but the blank after that word is still written: with the two blanks
    // of the heading, three follow the colon.
    EXPECT_EQ(report_text({"*", "*",
                           "MODULE:  SUBROUTINE ALPHA",
                           "         FUNCTION BETA",
                           "*",
                           "LOCAL VARIABLES:  ",
                           LOCAL_STORAGE_HEADER,
                           LOCAL_HEADER,
                           "-",
                           "ODD                                                    VARIABLE   LOCAL",
                           "TEXT                            DECLARED CHARACTER*100 VARIABLE   LOCAL",
                           "*",
                           "BLANK COMMON VARIABLES:  ",
                           TABLE_HEADER,
                           "-",
                           "S                               DECLARED CHARACTER*0   VARIABLE  ",
                           "*",
                           "LABELED COMMON VARIABLES:  ",
                           TABLE_HEADER,
                           "-",
                           "            COMMON NAME:  LONE",
                           "            COMMON NAME:  SECOND",
                           "Y                               IMPLICIT REAL*4        ARRAY     ",
                           "*",
                           "EXTERNAL REFERENCES:  ",
                           TABLE_HEADER,
                           "-",
                           "CFN                             DECLARED CHARACTER*0   FUNCTION  ",
                           "*",
                           "CALLED BY:   BD",
                           "            FUNCTION ZZ",
                           "*", "*"},
                          "C "),
              read_file("EDGES.RPT"));
}

// A dummy procedure stays an argument: the standard reading, handed on
// as "/S", names its category; otherwise the category word is empty.
TEST(ReportPass, DummyProceduresNameTheirCategoryInTheStandardReadingOnly)
{
    // "/S" stands second because the first argument alone can select the prefix. Without it the
    // category field is filled with ten blanks, so ARG stays in its column.
    const struct {
        std::vector<std::string> arguments;
        const char* function_row;
        const char* subroutine_row;
    } cases[] = {
        {{"/C", "S.STB"},
         "F                               IMPLICIT REAL*4                   ARG  ",
         "G                               IMPLICIT REAL*4                   ARG  "},
        {{"/C", "/S", "S.STB"},
         "F                               IMPLICIT REAL*4        FUNCTION   ARG  ",
         "G                               IMPLICIT REAL*4        SUBROUTINE ARG  "},
    };
    for (const auto& c : cases) {
        ScratchDirectory scratch;
        // Storage letter A keeps F and G in the LOCAL VARIABLES table as arguments; their category
        // letters F and S are what the standard reading turns into words.
        write_file("S.STB", stb_bytes({{4, "S", "RILS"}, {4, "F", "RIAF"}, {4, "G", "RIAS"}}));
        EXPECT_EQ(0, run_pass(c.arguments).status);
        const std::string report = read_file("S.RPT");
        // The line feed belongs to the text looked for, so the two blanks that pad ARG to its five
        // characters are checked as well.
        EXPECT_NE(std::string::npos, report.find(std::string("C ") + c.function_row + "\n"))
            << report;
        EXPECT_NE(std::string::npos, report.find(std::string("C ") + c.subroutine_row + "\n"))
            << report;
    }
}

// Names from damaged files may hold line ends and other control
// characters; printed raw they would start lines without the prefix.
TEST(ReportPass, ControlCharactersInNamesAreShownAsQuestionMarks)
{
    ScratchDirectory scratch;
    // One name for each place where a record's name is printed here: the MODULE line, a table row
    // and the CALLED BY list.
    write_file("CTRL.STB", stb_bytes({
        {4, "TWO\nLINES", "RILF"},
        {4, "TAB\tCR\r", "RILV"},
        {0, "CALLER\x7f", "00CX"},
    }));
    // Without records the unit is named after its file, so a control character can reach the
    // report through the command line as well.
    write_file("NEW\nLINE.STB", "");
    EXPECT_EQ(0, run_pass({"/C", "CTRL.STB", "NEW\nLINE.STB"}).status);
    EXPECT_EQ(report_text({"*", "*",
                           "MODULE:  FUNCTION TWO?LINES",
                           "*",
                           "LOCAL VARIABLES:  ",
                           LOCAL_STORAGE_HEADER,
                           LOCAL_HEADER,
                           "-",
                           "TAB?CR?                         IMPLICIT REAL*4        VARIABLE   LOCAL",
                           "*",
                           "BLANK COMMON VARIABLES:  NONE", "*",
                           "LABELED COMMON VARIABLES:  NONE", "*",
                           "EXTERNAL REFERENCES:  NONE", "*",
                           "CALLED BY:  PROGRAM CALLER?",
                           "*", "*"},
                          "C "),
              read_file("CTRL.RPT"));
    // Only the printed name is masked: the report file itself keeps the line feed in its name. The
    // leading "\n" shows that the prefix begins the line.
    EXPECT_NE(std::string::npos,
              read_file("NEW\nLINE.RPT").find("\nC MODULE:  PROGRAM NEW?LINE\n"));
}

// A record with category N opens a block, and the members that follow belong to it until the next
// such record: Q, P and ALPHA go to ZED, M to the block ALPHA. Blocks keep file order, so ZED
// stays ahead of ALPHA, while the members of ZED are sorted.
TEST(ReportPass, LabeledCommonBlocksInFileOrderMembersSorted)
{
    ScratchDirectory scratch;
    // ALPHA is also a member of ZED: the block's own members follow its line.
    write_file("U.STB", stb_bytes({{4, "U", "RILS"}, {4, "ZED", "RINN"}, {4, "Q", "RINV"},
                                   {4, "P", "RINV"}, {4, "ALPHA", "RINV"}, {4, "ALPHA", "RINN"},
                                   {4, "M", "IINV"}}));
    EXPECT_EQ(0, run_pass({"U.STB"}).status);
    // Only this section is compared, from its heading to the rule that closes it.
    const std::string expected = report_text(
        {"LABELED COMMON VARIABLES:  ", TABLE_HEADER, "-",
         "            COMMON NAME:  ZED",
         "ALPHA                           IMPLICIT REAL*4        VARIABLE  ",
         "P                               IMPLICIT REAL*4        VARIABLE  ",
         "Q                               IMPLICIT REAL*4        VARIABLE  ",
         "            COMMON NAME:  ALPHA",
         "M                               IMPLICIT INTEGER*4     VARIABLE  ", "*"},
        "");
    EXPECT_NE(std::string::npos, read_file("U.RPT").find(expected));
}

TEST(CommentPrefix, OnlyTheFirstArgumentCanBeAFlag)
{
    // The flag is chosen by its second character alone, so "/COMMENT" works like "/C", while "/"
    // has no second character and counts as a flag without a prefix.
    const struct {
        std::vector<std::string> arguments;
        const char* prefix;
        std::size_t first_file;
    } cases[] = {
        {{"/C", "A.STB"}, "C ", 1},
        {{"/c", "A.STB"}, "C ", 1},
        {{"/COMMENT", "A.STB"}, "C ", 1},
        {{"/N", "A.STB"}, "", 1},   // skipped, no effect
        {{"/", "A.STB"}, "", 1},
        {{"A.STB", "/C"}, "", 0},   // later arguments are file names
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        // Neither expected index is 99, so a call that left the index unset would fail the
        // comparison below.
        std::size_t first_file = 99;
        EXPECT_STREQ(c.prefix, comment_prefix_of(c.arguments, first_file));
        EXPECT_EQ(c.first_file, first_file);
    }
}

// "/Q" as the first argument or right after the flag: no progress lines,
// one summary line; anywhere else it is a file name.
TEST(ReportPass, QuietFlagFirstOrAfterTheFlag)
{
    // The count picks the word: 1 takes "report", 0 takes "reports".
    const std::string summary = "MODLEX3: 1 report written, 0 reports failed\n";
    // Flags are read from the front until one is not recognised. "/QX" ends them and becomes a
    // file name, which gives "/QX.RPT" in the message; the run is then not quiet, so progress
    // lines appear instead of the summary.
    const struct {
        std::vector<std::string> arguments;
        std::string errors;
        const char* report_start;
    } cases[] = {
        {{"/Q", "A.STB"}, summary, "*****"},
        {{"/C", "/q", "A.STB"}, summary, "C ****"},
        {{"/C", "/QX", "A.STB"},
         "Creating symbol table report /QX.RPT\nCannot open /QX\n"
         "Creating symbol table report A.RPT\n",
         "C ****"},
        {{"A.STB", "/Q"},
         "Creating symbol table report A.RPT\nCreating symbol table report /Q.RPT\n"
         "Cannot open /Q\n",
         "*****"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        ScratchDirectory scratch;
        write_file("A.STB", "");
        const PassResult result = run_pass(c.arguments);
        // Holds for the cases with "/QX" and "/Q" as file names too, since an STB file that cannot
        // be opened is skipped and does not fail the run.
        EXPECT_EQ(0, result.status);
        EXPECT_EQ(c.errors, result.errors);
        // Position 0 means that the report starts with this text, so "/C" must keep its effect
        // when "/q" follows it.
        EXPECT_EQ(0u, read_file("A.RPT").find(c.report_start));
    }
}

TEST(ReportFileName, CutAtLastPeriodOfWholeArgument)
{
    // In "..\\PROG" the last period is the second character: the cut leaves ".", and with ".RPT"
    // added the name is "..RPT". A wildcard that matched nothing is cut like any other name.
    const struct {
        const char* argument;
        const char* report;
    } cases[] = {
        {"PROG.STB", "PROG.RPT"},
        {"PROG", "PROG.RPT"},
        {"A.B.STB", "A.B.RPT"},
        {"..\\PROG", "..RPT"},  // the period of the directory part counts
        {"SRC/MAIN.STB", "SRC/MAIN.RPT"},
        {"*.STB", "*.RPT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(c.report, report_file_name(c.argument));
    }
}

// The unit name is the whole argument without its ending, so the directory stays in the MODULE
// line and the report lands beside its STB file.
TEST(ReportPass, MainProgramNameKeepsDirectoryPart)
{
    ScratchDirectory scratch;
    mkdir("SRC", 0755);
    write_file("SRC/MAIN.STB", "");
    EXPECT_EQ(0, run_pass({"SRC/MAIN.STB"}).status);
    EXPECT_NE(std::string::npos, read_file("SRC/MAIN.RPT").find("\nMODULE:  PROGRAM SRC/MAIN\n"));
}

TEST(ReportPass, UsageAndFlagAlone)
{
    ScratchDirectory scratch;
    // No argument at all gives the usage text and status 1, unlike a flag alone, which is checked
    // next.
    const PassResult usage = run_pass({});
    EXPECT_EQ(1, usage.status);
    EXPECT_EQ("\n\nUsage:  modlex3 [flag] *.STB\n\n", usage.errors);

    // A flag without files leaves a run over zero reports: no message, no file, and status 0.
    const PassResult flag_only = run_pass({"/C"});
    EXPECT_EQ(0, flag_only.status);
    EXPECT_EQ("", flag_only.errors);
    EXPECT_TRUE(directory_listing().empty());
}

TEST(ReportPass, FileThatCannotBeOpenedIsSkipped)
{
    ScratchDirectory scratch;
    write_file("A.STB", solve_stb());
    // "/N" is taken as a flag without effect; "/C" at the end comes after the first file name, so
    // it is a file name too and the reports get no prefix.
    const PassResult result = run_pass({"/N", "NOPE.STB", "A.STB", "/C"});
    // A skipped file counts neither as written nor as failed, and the status depends on failed
    // reports.
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("Creating symbol table report NOPE.RPT\n"
              "Cannot open NOPE.STB\n"
              "Creating symbol table report A.RPT\n"
              "Creating symbol table report /C.RPT\n"
              "Cannot open /C\n",
              result.errors);
    EXPECT_EQ(report_text(solve_report, ""), read_file("A.RPT"));
    // The exact listing shows that the skipped file left neither a report nor a work file.
    EXPECT_EQ((std::vector<std::string>{"A.RPT", "A.STB"}), directory_listing());
}

TEST(ReportPass, ReportThatCannotBeCreatedFailsTheRunButNotTheOthers)
{
    ScratchDirectory scratch;
    write_file("A.STB", solve_stb());
    write_file("B.STB", solve_stb());
    // The report's work file cannot be created here.
    mkdir("A.$$$", 0755);
    const PassResult result = run_pass({"A.STB", "B.STB"});
    // Not being able to create a report is a failure, whereas an unreadable STB file is only
    // skipped. B.RPT must still come out whole, since the run goes on after the failure.
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("Creating symbol table report A.RPT\n"
              "Cannot open A.RPT for output.\n"
              "Creating symbol table report B.RPT\n",
              result.errors);
    EXPECT_EQ(report_text(solve_report, ""), read_file("B.RPT"));
}

// A report that fails while it is written (or cannot take its name) is
// named on standard error and makes the exit status 1; the report of the
// earlier run stays as it was, and the next file still gets its report.
TEST(ReportPass, ReportThatCannotBeWrittenLeavesTheEarlierOne)
{
    ScratchDirectory scratch;
    write_file("FULL.STB", solve_stb());
    write_file("B.STB", solve_stb());
    write_file("FULL.RPT", "earlier");
    inject_file_fault(2);  // the first line of FULL.RPT
    // Two files are below the eight from which threads are considered, and an injected fault rules
    // threads out as well. File calls therefore come in a fixed order, which the count given to
    // the fault relies on.
    const PassResult result = run_pass({"FULL.STB", "B.STB"});
    // Takes the fault back before anything else is read or run, so that it cannot strike there.
    inject_file_fault(0);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("Creating symbol table report FULL.RPT\n"
              "Cannot write FULL.RPT\n"
              "Creating symbol table report B.RPT\n",
              result.errors);
    // Reports are written under a work name and renamed when complete, so a failed write does not
    // touch the earlier file.
    EXPECT_EQ("earlier", read_file("FULL.RPT"));
    EXPECT_FALSE(file_exists("FULL.$$$"));
    // The second way to fail: the report is written completely but cannot take its name, because a
    // directory has it. The earlier file must go first, as mkdir fails on an existing name.
    std::filesystem::remove("FULL.RPT");
    mkdir("FULL.RPT", 0755);
    EXPECT_EQ(1, run_pass({"FULL.STB"}).status);
    EXPECT_FALSE(file_exists("FULL.$$$"));
    // Left by the first run, right after the failed report: the failure must not carry over into
    // the next one.
    EXPECT_EQ(report_text(solve_report, ""), read_file("B.RPT"));
}

// Many files are reported on from several threads: the messages, the
// status and every report are those of one thread (which a test's
// injected fault, here one that never fires, asks for).
TEST(ReportPass, ReportsMadeSideBySideAreThoseMadeOneByOne)
{
    // Twenty files from A to T and the three added below make 23, well above the eight needed for
    // threads.
    std::vector<std::string> files;
    for (char letter = 'A'; letter <= 'T'; ++letter)
        files.push_back(std::string(1, letter) + ".STB");
    // The three odd files are spread among the good ones, at positions 3, 9 and 14, so that their
    // messages have to be put in order between those of other reports. MISSING does not exist,
    // FOLDER is a directory, and BLOCKED has a directory in place of its work file.
    files.insert(files.begin() + 3, "MISSING.STB");
    files.insert(files.begin() + 9, "FOLDER.STB");
    files.insert(files.begin() + 14, "BLOCKED.STB");
    // Does one whole run in its own directory and returns the status with one text: the messages,
    // then each name found there, with the contents of the reports. A work file left behind would
    // show as an extra name.
    const auto run_in = [&files](const std::string& flag, long fault) {
        ScratchDirectory scratch;
        for (const std::string& file : files) {
            if (file != "MISSING.STB" && file != "FOLDER.STB")
                write_file(file, solve_stb());
        }
        mkdir("FOLDER.STB", 0755);
        mkdir("BLOCKED.$$$", 0755);
        std::vector<std::string> arguments = files;
        if (!flag.empty())
            arguments.insert(arguments.begin(), flag);
        // With 0 no fault is set and threads may be used; with any other count the pass stays on
        // one thread, even if the count is too high to be reached.
        inject_file_fault(fault);
        PassResult result = run_pass(arguments);
        inject_file_fault(0);
        std::string reports;
        for (const std::string& name : directory_listing())
            reports += name + "\n" + (name.find(".RPT") != std::string::npos ? read_file(name) : "");
        return std::make_pair(result.status, result.errors + reports);
    };
    // The empty string stands for no flag at all and is not put among the arguments.
    for (const char* flag : {"", "/Q", "/C"}) {
        // Threads also depend on the machine: with fewer than two to be had, or less than 256 MiB
        // of memory obtainable, this run takes one thread as well and the comparison still holds.
        const auto side_by_side = run_in(flag, 0);
        const auto one_by_one = run_in(flag, 1L << 40);
        // BLOCKED alone makes the status 1; MISSING and FOLDER are skipped.
        EXPECT_EQ(1, side_by_side.first);
        EXPECT_EQ(one_by_one, side_by_side) << flag;
    }
    // Comparing two runs does not show what they say, so one message is checked by its text. A
    // directory is turned down with a reason, not just as a file that cannot be opened.
    EXPECT_NE(std::string::npos, run_in("", 0).second.find("Cannot open FOLDER.STB (not a regular"));
}

// Starts the built program as a process of its own, which brings in what run_pass leaves out:
// main, start-up and the expansion of wildcards.
TEST(Modlex3Program, RunsAloneWithItsOwnWildcards)
{
    ScratchDirectory scratch;
    // The copy stands alone in the scratch directory, so the program has to work without the other
    // passes beside it.
    copy_program(MODLEX3_PROGRAM, "MODLEX3");
    const std::string program = scratch.path + "/MODLEX3";

    const RunResult usage = run_program(program, {});
    EXPECT_EQ(1, usage.status);
    EXPECT_EQ("\n\nUsage:  modlex3 [flag] *.STB\n\n", usage.errors);

    // No STB file exists yet, so the pattern is handed on as it is and ends as a file that cannot
    // be opened, which is skipped with status 0.
    const RunResult no_match = run_program(program, {"/C", "*.STB"});
    EXPECT_EQ(0, no_match.status);
    EXPECT_EQ("Creating symbol table report *.RPT\nCannot open *.STB\n", no_match.errors);

    write_file("SOLVE.STB", solve_stb());
    write_file("MAIN.STB", "");
    // The same pattern now matches two files, and both must get a report from the one argument.
    const RunResult two = run_program(program, {"/C", "*.STB"});
    EXPECT_EQ(0, two.status);
    // Progress lines go to standard error; standard output stays empty.
    EXPECT_EQ("", two.output);
    EXPECT_EQ(report_text(solve_report, "C "), read_file("SOLVE.RPT"));
    EXPECT_TRUE(file_exists("MAIN.RPT"));
}

}  // namespace
