// Tests of the pass-2 driver, run in-process in a scratch directory with
// the start of the report pass recorded instead of performed, and once as
// the real program.

#include "xref/xref_driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/testing/test_support.h"
#include "xref/xref_test_files.h"

namespace {

// Checks pass 2 from the outside: the tests write small STB files in a scratch directory, run the
// pass, and compare its messages, its status and the files it leaves. run_pass hands the pass
// record_next_pass as its starter, so the report pass is noted in the global next_pass and the
// test process goes on. That global has to be cleared before a run, which run_pass does and which
// the tests calling run_xref_pass directly do themselves. The last test runs the built program,
// where the start really replaces the process.
const char OWN_PATH[] = "/opt/modlex/MODLEX2.EXE";

// `errors` holds the progress lines as well as the failures, so comparing it checks the order of
// the messages too.
struct PassRun {
    int status;
    std::string errors;
};

// Because the recorder returns 0, status 0 means the pass got as far as starting the report pass,
// and 1 means that it stopped before.
PassRun run_pass(const std::vector<std::string>& arguments)
{
    // Without the reset, a start left from an earlier run would be counted in `starts`.
    next_pass = NextPass();
    testing::internal::CaptureStderr();
    const int status = run_xref_pass(OWN_PATH, arguments, record_next_pass);
    return {status, testing::internal::GetCapturedStderr()};
}

// The pass writes this line even for an argument whose file could not be read, just before it
// tells the reason again.
std::string processing(const std::string& name)
{
    return "Processing external references in " + name + "\n";
}

}  // namespace

// Only an empty argument list gives the usage. A wildcard without a match arrives as an argument
// and takes the normal path.
TEST(XrefPass, UsageWithoutArguments)
{
    const PassRun run = run_pass({});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("\n\nUsage:  modlex2 [/C] *.STB\n\n", run.errors);
    EXPECT_EQ(0, next_pass.starts);
}

// The directory and extension of argument 0 carry over to the next program's name. For "/",
// compare(1, 1, "C") starts at the end of the string, which is allowed, and compares an empty
// piece, so the comment option stays off.
TEST(XrefPass, OptionAndOwnPathDecideHowTheReportPassIsStarted)
{
    const struct {
        const char* argument0;
        const char* option;
        const char* program;
        bool comment_option;
    } cases[] = {
        {OWN_PATH, "/C", "/opt/modlex/MODLEX3.EXE", true},
        {OWN_PATH, "/CX", "/opt/modlex/MODLEX3.EXE", true},  // the first two characters count
        {OWN_PATH, "/c", "/opt/modlex/MODLEX3.EXE", false},
        {OWN_PATH, "/N", "/opt/modlex/MODLEX3.EXE", false},
        {OWN_PATH, "/", "/opt/modlex/MODLEX3.EXE", false},
        {"", "/C", "MODLEX3.EXE", true},  // the system told no own path
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.argument0) + " " + c.option);
        next_pass = NextPass();
        testing::internal::CaptureStderr();
        // With an option and no file, both loops over the files run zero times and the report pass
        // still starts.
        EXPECT_EQ(0, run_xref_pass(c.argument0, {c.option}, record_next_pass));
        EXPECT_EQ("", testing::internal::GetCapturedStderr());  // the option is no file
        EXPECT_EQ(1, next_pass.starts);
        EXPECT_EQ(c.program, next_pass.program);
        std::vector<std::string> expected{c.program};
        if (c.comment_option)
            expected.push_back("/C");
        expected.push_back("*.STB");
        EXPECT_EQ(expected, next_pass.arguments);
    }
}

// "/Q" as the option or right after it: no progress lines, one summary
// line, and "/Q" handed on; anything else there is a file name.
TEST(XrefPass, QuietFlagIsHandedOnAfterTheCommentOption)
{
    const std::string summary =
        "MODLEX2: 0 STB files, 0 called-by records added, 0 calls of routines without an "
        "STB file\n";
    // The option loop stops at the first argument that is no chain flag. "/QX" after "/C" is
    // therefore a file: one message when it is read, then the progress line and the message again
    // when it is scanned. After "/Q", "/C" is a file in the same way, but without the progress
    // line. The summary still says 0 files, as a missing file is not counted.
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> handed_on;  // between the program and "*.STB"
        std::string errors;
    } cases[] = {
        {{"/Q"}, {"/Q"}, summary},
        {{"/q"}, {"/Q"}, summary},
        {{"/C", "/Q"}, {"/C", "/Q"}, summary},
        {{"/c", "/q"}, {"/Q"}, summary},
        {{"/C", "/QX"}, {"/C"}, "Cannot open /QX\nProcessing external references in /QX\n"
                                "Cannot open /QX\n"},
        {{"/Q", "/C"}, {"/Q"}, "Cannot open /C\nCannot open /C\n" + summary},
        {{"/C", "/Q", "/S"}, {"/C", "/Q", "/S"}, summary},  // the standard reading
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        next_pass = NextPass();
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, run_xref_pass(OWN_PATH, c.arguments, record_next_pass));
        EXPECT_EQ(c.errors, testing::internal::GetCapturedStderr());
        std::vector<std::string> expected{"/opt/modlex/MODLEX3.EXE"};
        expected.insert(expected.end(), c.handed_on.begin(), c.handed_on.end());
        expected.push_back("*.STB");
        EXPECT_EQ(expected, next_pass.arguments);
    }
}

// "COUNT L V" is local, but V is not in the table, so the file name decides, as it does for the
// records with storage A, E or P. Only the last period cuts: "A.B.STB" gives "A.B". The 36
// characters before ".STB" in the last case come out as 31.
TEST(DecideCaller, TableOfFirstRecords)
{
    const struct {
        const char* first_record;
        const char* argument;
        CallerStart start;
        const char* called_by;  // empty when skipped
    } cases[] = {
        {"SOLVE L S", "X.STB", CALLER_FROM_OWN_RECORD, "SOLVE C S"},
        {"FN L F", "X.STB", CALLER_FROM_OWN_RECORD, "FN C F"},
        {"MAIN L X", "X.STB", CALLER_FROM_OWN_RECORD, "MAIN C X"},
        {"BD L B", "X.STB", CALLER_SKIP, ""},
        {"COUNT L V", "PROG.STB", CALLER_FROM_FILE_NAME, "PROG C X"},
        {"A A V", "dir/PROG.STB", CALLER_FROM_FILE_NAME, "PROG C X"},
        {"SOLVE E S", "C:\\DIR\\PROG.STB", CALLER_FROM_FILE_NAME, "PROG C X"},
        {"K P P", "A.B.STB", CALLER_FROM_FILE_NAME, "A.B C X"},
        {"K P P", "PLAIN", CALLER_FROM_FILE_NAME, "PLAIN C X"},
        {"K P P", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.STB", CALLER_FROM_FILE_NAME,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234 C X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first_record) + " in " + c.argument);
        const std::string bytes = stb_bytes(c.first_record);
        StbRecord first;
        decode_stb_record(reinterpret_cast<const unsigned char*>(bytes.data()), first);
        StbRecord called_by;
        EXPECT_EQ(c.start, decide_caller(first, c.argument, called_by));
        // For a skipped file decide_caller leaves `called_by` unfilled, so there is nothing to
        // compare.
        if (c.start != CALLER_SKIP) {
            EXPECT_EQ(c.called_by, dump_record(called_by));
        }
    }
}

// SIN has category V and is not followed; LIB is followed but has no file. SOLVE.STB loses both of
// its old callers, then gets MAIN back from the scan of MAIN.STB and SOLVE from its own call.
// MAIN.STB loses "MAIN C S", as nothing here calls it.
TEST(XrefPass, RecordsCallersAndASecondRunChangesNothing)
{
    ScratchDirectory scratch;
    // Called-by records of an earlier run, one of them no longer true.
    write_file("MAIN.STB", stb_bytes("MAIN L X, X L V, SOLVE E S, FN E F, SIN E V, "
                                     "LIB E S, MAIN C S"));
    write_file("SOLVE.STB", stb_bytes("SOLVE L S, A A V, FN E F, SOLVE E S, "
                                      "OLD C X, MAIN C X"));
    write_file("FN.STB", stb_bytes("FN L F, Y A V"));
    const std::vector<std::string> files{"MAIN.STB", "SOLVE.STB", "FN.STB"};

    const PassRun run = run_pass(files);
    EXPECT_EQ(0, run.status);
    // The LIB message comes between two progress lines because callee files are looked up during
    // the scan of their caller.
    EXPECT_EQ(processing("MAIN.STB") + "Cannot open LIB symbol table file\n" +
                  processing("SOLVE.STB") + processing("FN.STB"),
              run.errors);
    EXPECT_EQ("MAIN L X, X L V, SOLVE E S, FN E F, SIN E V, LIB E S", dump_stb("MAIN.STB"));
    EXPECT_EQ("SOLVE L S, A A V, FN E F, SOLVE E S, MAIN C X, SOLVE C S",
              dump_stb("SOLVE.STB"));
    EXPECT_EQ("FN L F, Y A V, MAIN C X, SOLVE C S", dump_stb("FN.STB"));
    // The work files used for rewriting must be gone.
    EXPECT_EQ((std::vector<std::string>{"FN.STB", "MAIN.STB", "SOLVE.STB"}),
              directory_listing());

    // The second run strips what the first added and adds it again. Whole files are compared
    // because a dump leaves out the size, type and declaration fields.
    std::vector<std::string> once;
    for (const std::string& file : files)
        once.push_back(read_file(file));
    EXPECT_EQ(run.errors, run_pass(files).errors);
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(once[i], read_file(files[i])) << files[i];
}

// LIB.STB is third in the list, yet C and A are scanned before it. If it were stripped at its own
// turn, their records would be lost, so this order checks that stripping comes first.
TEST(XrefPass, CallersInTheOrderOfTheFileList)
{
    ScratchDirectory scratch;
    write_file("LIB.STB", stb_bytes("LIB L S"));
    write_file("A.STB", stb_bytes("A L S, LIB E S"));
    write_file("B.STB", stb_bytes("B L F, LIB E S"));
    write_file("C.STB", stb_bytes("C L X, LIB E S"));
    run_pass({"/C", "C.STB", "A.STB", "LIB.STB", "B.STB"});
    EXPECT_EQ("LIB L S, C C X, A C S, B C F", dump_stb("LIB.STB"));
}

// MAIN reaches SOLVE.STB three times, twice by name and once through the entry SOLVEALT, and
// LONGNAME.STB through two names, but is listed once in each. Neither file is in the argument
// list: callees are updated all the same.
TEST(XrefPass, OneCallerPerFileWhateverNameReachedIt)
{
    ScratchDirectory scratch;
    write_file("SOLVE.STB", stb_bytes("SOLVE L S, SOLVEALT L S"));
    // The explicit length 6 keeps the NUL after the name in the file.
    write_file("SOLVEALT.ENT", std::string("SOLVE\0", 6));
    write_file("LONGNAME.STB", stb_bytes("LONGNAME1 L F"));
    write_file("MAIN.STB", stb_bytes("MAIN L X, SOLVE E S, SOLVEALT E S, "
                                     "LONGNAME1 E F, LONGNAME2 E F, SOLVE E S"));
    write_file("OTHER.STB", stb_bytes("OTHER L F, SOLVEALT E S"));
    const PassRun run = run_pass({"MAIN.STB", "OTHER.STB"});
    EXPECT_EQ(processing("MAIN.STB") + processing("OTHER.STB"), run.errors);
    // The entry's unit lists the caller, not the entry that was called.
    EXPECT_EQ("SOLVE L S, SOLVEALT L S, MAIN C X, OTHER C F", dump_stb("SOLVE.STB"));
    EXPECT_EQ("LONGNAME1 L F, MAIN C X", dump_stb("LONGNAME.STB"));
}

// REC calls itself and is listed as its own caller. BD is block data, so its reference to SOLVE is
// passed over. PROG.STB starts with a reference, which must be scanned too: SOLVE is recorded only
// if the scan begins at the first record.
TEST(XrefPass, SelfCallsBlockDataAndMainWithoutUnitRecord)
{
    ScratchDirectory scratch;
    write_file("REC.STB", stb_bytes("REC L F, N A V, REC E F"));
    write_file("BD.STB", stb_bytes("BD L B, SOLVE E S"));
    write_file("PROG.STB", stb_bytes("SOLVE E S, X L V, REC E F"));
    write_file("SOLVE.STB", stb_bytes("SOLVE L S"));
    const PassRun run = run_pass({"REC.STB", "BD.STB", "PROG.STB"});
    EXPECT_EQ(processing("REC.STB") + processing("BD.STB") + processing("PROG.STB"),
              run.errors);
    EXPECT_EQ("REC L F, N A V, REC E F, REC C F, PROG C X", dump_stb("REC.STB"));
    EXPECT_EQ("BD L B, SOLVE E S", dump_stb("BD.STB"));
    EXPECT_EQ("SOLVE L S, PROG C X", dump_stb("SOLVE.STB"));
}

// A missing file is reported but does not stop the chain, while one that exists and cannot be read
// does. EMPTY.STB and SHORT.STB hold no whole record, so their scan ends after the progress line.
TEST(XrefPass, FilesThatCannotBeReadOrHoldNoRecord)
{
    ScratchDirectory scratch;
    write_file("EMPTY.STB", "");
    write_file("SHORT.STB", "MAIN");
    // A directory with an STB name exists but cannot be read as a file.
    mkdir("DIR.STB", 0755);
    const PassRun run = run_pass({"MISSING.STB", "EMPTY.STB", "SHORT.STB"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("Cannot open MISSING.STB\n" + processing("MISSING.STB") +
                  "Cannot open MISSING.STB\n" + processing("EMPTY.STB") +
                  processing("SHORT.STB"),
              run.errors);
    EXPECT_EQ("MAIN", read_file("SHORT.STB"));
    EXPECT_EQ(1, next_pass.starts);
    // A file that is there but cannot be read is a failure: the reports
    // would miss its callers.
    const PassRun unreadable = run_pass({"DIR.STB"});
    EXPECT_EQ(1, unreadable.status);
    EXPECT_EQ("Cannot open DIR.STB (not a regular file)\n" + processing("DIR.STB") +
                  "Cannot open DIR.STB (not a regular file)\n",
              unreadable.errors);
    EXPECT_EQ(0, next_pass.starts);
}

// An unmatched pattern reaches the pass as it was typed and is treated like a missing file, so the
// status stays 0.
TEST(XrefPass, WildcardThatMatchedNothingStillStartsTheReportPass)
{
    ScratchDirectory scratch;
    const PassRun run = run_pass({"/C", "*.STB"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("Cannot open *.STB\n" + processing("*.STB") + "Cannot open *.STB\n", run.errors);
    EXPECT_EQ((std::vector<std::string>{"/opt/modlex/MODLEX3.EXE", "/C", "*.STB"}),
              next_pass.arguments);
}

// MAIN.STB is cut at each length from 0 to 114 bytes, three records of 38. At 113 bytes two
// records are whole and only SOLVE is recorded; at 114 FN joins it.
TEST(XrefPass, ScanReadsEveryWholeRecordAndNothingMore)
{
    ScratchDirectory scratch;
    const std::string caller = stb_bytes("MAIN L X, SOLVE E S, FN E F");
    // Callers recorded for each number of whole records in MAIN.STB.
    const char* recorded[] = {"", "", "SOLVE", "SOLVE FN"};
    for (std::size_t length = 0; length <= caller.size(); ++length) {
        SCOPED_TRACE(length);
        write_file("MAIN.STB", caller.substr(0, length));
        // The callees are written anew in each round, as the round before may have added a caller
        // to them.
        write_file("SOLVE.STB", stb_bytes("SOLVE L S"));
        write_file("FN.STB", stb_bytes("FN L F"));
        run_pass({"MAIN.STB"});
        std::string called;
        if (dump_stb("SOLVE.STB") != "SOLVE L S")
            called += "SOLVE";
        if (dump_stb("FN.STB") != "FN L F")
            called += " FN";
        EXPECT_EQ(recorded[length / STB_RECORD_SIZE], called);
    }
}

// The old record "OLD C X" forces a rewrite; without it the file could pass just by being left
// alone. Decoding and encoding the kept records again might lose the odd bytes set here.
TEST(XrefPass, StrippingKeepsPass1RecordsByteForByte)
{
    ScratchDirectory scratch;
    // The bytes after a name's NUL mean nothing, but they are pass 1's.
    std::string pass1 = stb_bytes("SOLVE L S, A A V");
    // The name starts at byte 2 of a record. "SOLVE" has its NUL at name byte 5, so byte 6 lies
    // behind it.
    pass1[2 + 6] = 'Z';
    pass1[38 + 2 + 30] = '\x7f';
    pass1[38 + 1] = '\x80';  // negative size
    write_file("SOLVE.STB", pass1 + stb_bytes("OLD C X") + "tail");
    run_pass({"SOLVE.STB"});
    EXPECT_EQ(pass1, read_file("SOLVE.STB"));
    EXPECT_EQ((std::vector<std::string>{"SOLVE.STB"}), directory_listing());
}

// "A C X" stays because "X L V" follows it. B calls itself, so "B C S" takes the place of "OLD C
// X" at the end.
TEST(XrefPass, StrippingRemovesOnlyTheTrailingRunOfCalledByRecords)
{
    ScratchDirectory scratch;
    // A damaged file with a called-by record among the others: only the
    // run at the end goes, and a second run finds what the first left.
    const std::string kept = stb_bytes("B L S, B E S, A C X, X L V");
    write_file("B.STB", kept + stb_bytes("OLD C X"));
    run_pass({"B.STB"});
    const std::string first = read_file("B.STB");
    EXPECT_EQ(kept + stb_bytes("B C S"), first);
    run_pass({"B.STB"});
    EXPECT_EQ(first, read_file("B.STB"));
}

// The file is found under its lower-case name and must keep it: a rewrite under the argument's
// spelling would leave a second file.
TEST(XrefPass, ArgumentDifferingInCaseIsRewrittenInPlace)
{
    ScratchDirectory scratch;
    write_file("solve.stb", stb_bytes("SOLVE L S, OLD C X"));
    run_pass({"SOLVE.STB"});
    EXPECT_EQ((std::vector<std::string>{"solve.stb"}), directory_listing());
    EXPECT_EQ("SOLVE L S", dump_stb("solve.stb"));
}

// The new contents go to SOLVE.$$$ first, so a failure there must leave the STB file untouched. In
// the last case the argument itself has that name, and opening it for writing would destroy the
// input.
TEST(XrefPass, WorkFileThatCannotBeWrittenLeavesTheFileAsItWas)
{
    enum Obstacle { DIRECTORY, FAILED_WRITE, NONE };
    const struct {
        const char* argument;
        Obstacle obstacle;  // what stands under the work file's name
        const char* errors;
    } cases[] = {
        {"SOLVE.STB", DIRECTORY, "Cannot open SOLVE.$$$\n"},
        {"SOLVE.STB", FAILED_WRITE, "Cannot write SOLVE.$$$\n"},
        {"SOLVE.$$$", NONE, "Cannot open SOLVE.$$$\n"},  // its own work file
    };
    // The old caller makes the contents change; otherwise there would be nothing to write.
    const std::string stb = stb_bytes("SOLVE L S, OLD C X");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errors);
        ScratchDirectory scratch;
        write_file(c.argument, stb);
        if (c.obstacle == DIRECTORY)
            mkdir("SOLVE.$$$", 0755);
        inject_file_fault(c.obstacle == FAILED_WRITE ? 2 : 0);  // the work file's write
        const PassRun run = run_pass({c.argument});
        inject_file_fault(0);
        // Files are written once, after the scan.
        EXPECT_EQ(processing(c.argument) + c.errors, run.errors);
        EXPECT_EQ(stb, read_file(c.argument));
        // The failure ends the chain with status 1.
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(0, next_pass.starts);
        // A work file that failed does not stay behind.
        if (c.obstacle == FAILED_WRITE) {
            // Checked for this case only, since in the others the name SOLVE.$$$ was taken before
            // the run.
            EXPECT_EQ((std::vector<std::string>{"SOLVE.STB"}), directory_listing());
        }
    }
}

// Covers what a recorder cannot show: the search for MODLEX3 beside the program, and the status
// that the caller of the chain sees.
TEST(Modlex2Program, UsageAndEndWithoutReportPass)
{
    ScratchDirectory scratch;
    // The copy makes the scratch directory the program's own, so no MODLEX3 is found until the
    // test writes one.
    copy_program(MODLEX2_PROGRAM, scratch.path + "/MODLEX2");
    const std::string program = scratch.path + "/MODLEX2";

    const RunResult usage = run_program(program, {});
    EXPECT_EQ(1, usage.status);
    EXPECT_EQ("\n\nUsage:  modlex2 [/C] *.STB\n\n", usage.errors);

    write_file("SOLVE.STB", stb_bytes("SOLVE L S"));
    write_file("MAIN.STB", stb_bytes("MAIN L X, SOLVE E S"));
    const RunResult alone = run_program(program, {"/C", "*.STB"});
    EXPECT_EQ(1, alone.status);
    EXPECT_EQ("", alone.output);
    EXPECT_NE(std::string::npos,
              alone.errors.find("Cannot start " + scratch.path +
                                "/MODLEX3 (2; No such file or directory)\n"))
        << alone.errors;
    // The callers are written before the start is tried, so they are there although the status was
    // 1.
    EXPECT_EQ("SOLVE L S, MAIN C X", dump_stb("SOLVE.STB"));

    // A script plays MODLEX3. The quotes around $* keep the shell from expanding "*.STB", so
    // CHAIN.TXT shows the pattern as it was handed on.
    write_file("MODLEX3", "#!/bin/sh\necho \"$*\" > CHAIN.TXT\nexit 7\n");
    chmod("MODLEX3", 0755);
    const RunResult chained = run_program(program, {"/C", "*.STB"});
    // 7 can only come from the script, as the pass itself returns 0 or 1.
    EXPECT_EQ(7, chained.status);
    EXPECT_EQ("/C *.STB\n", read_file("CHAIN.TXT"));
}
