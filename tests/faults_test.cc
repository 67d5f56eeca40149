// Write faults: every create, write, close and rename that a pass makes
// on the example program is failed in turn, in a child process. Each such
// run must end with a message naming the file and a non-zero status, leave
// the files written before the failure as a clean run writes them, leave
// no work file, and never leave a cut-off STB file or report.

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/file_names.h"
#include "common/testing/test_support.h"
#include "graph/graph_driver.h"
#include "html/html_driver.h"
#include "program/testing/program_fixtures.h"
#include "report/report_driver.h"
#include "scan/driver.h"
#include "xref/xref_driver.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

struct ChildResult {
    int status = -1;
    std::string errors;
    long calls = 0;  // file calls the child counted
};

enum FaultSide { WRITE_SIDE = 0, READ_SIDE = 1 };

// Runs `pass` in a child with the n-th file call failing (0: none): a
// create, write, close or rename, or on the read side an open of an
// existing file or a reading of a directory.
ChildResult run_child(const std::function<int()>& pass, long failing_call,
                      FaultSide side = WRITE_SIDE)
{
    char errors_name[] = "/tmp/modlex-child-XXXXXX";
    const int errors = mkstemp(errors_name);
    int calls_pipe[2];
    if (errors < 0 || pipe(calls_pipe) != 0)
        std::abort();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(errors, STDERR_FILENO);
        if (side == WRITE_SIDE)
            inject_file_fault(failing_call);
        else
            inject_read_fault(failing_call);
        const int status = pass();
        const long calls = side == WRITE_SIDE ? counted_file_calls() : counted_read_calls();
        if (write(calls_pipe[1], &calls, sizeof calls) != sizeof calls)
            _exit(99);
        std::fflush(nullptr);
        _exit(status);
    }
    close(calls_pipe[1]);
    ChildResult result;
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (read(calls_pipe[0], &result.calls, sizeof result.calls) != sizeof result.calls)
        result.calls = -1;  // the child ended through fatal_error
    close(calls_pipe[0]);
    result.errors = read_file(errors_name);
    close(errors);
    unlink(errors_name);
    return result;
}

Files files_in(const std::string& directory)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(directory))
        files[entry.path().filename().string()] = read_file(entry.path().string());
    return files;
}

void replace_directory(const std::string& directory, const Files& files)
{
    fs::create_directories(directory);
    for (const auto& entry : fs::directory_iterator(directory))
        fs::remove_all(entry.path());
    for (const auto& file : files)
        write_file(directory + "/" + file.first, file.second);
}

Files example_sources()
{
    Files sources;
    for (const auto& entry : fs::directory_iterator(EXAMPLES_DIR))
        if (entry.is_regular_file())
            sources[entry.path().filename().string()] = read_file(entry.path().string());
    return sources;
}

// The records of an STB file, split into those of the scan and the
// called-by records.
void split_records(const std::string& bytes, std::vector<std::string>& scanned,
                   std::vector<std::string>& callers)
{
    for (std::size_t at = 0; at + 38 <= bytes.size(); at += 38) {
        const std::string record = bytes.substr(at, 38);
        (record[36] == 'C' ? callers : scanned).push_back(record);
    }
}

int ignore_start(const std::string&, const std::vector<std::string>&)
{
    return 0;
}

// Whether pass 1 told the next pass that it failed.
bool told_of_failure = false;

int note_the_next_pass(const std::string&, const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments)
        told_of_failure = told_of_failure || argument == EARLIER_FAILURE_FLAG;
    return 0;
}

// Pass 1 with the status the whole chain would end with, as far as pass 1
// decides it: a failure it hands on ends the last pass with status 1.
int scan_pass_as_chain()
{
    ScanHooks hooks;
    hooks.start_next_pass = note_the_next_pass;
    const int status = run_scan_pass(StartUp{"", {"HEAT.FOR", "SOLVER.FOR", "UTIL.FOR"}}, hooks);
    return status != 0 ? status : told_of_failure ? 1 : 0;
}

int scan_pass()
{
    ScanHooks hooks;
    hooks.start_next_pass = ignore_start;
    return run_scan_pass(StartUp{"", {"HEAT.FOR", "SOLVER.FOR", "UTIL.FOR"}}, hooks);
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The checks every faulty run must pass: `before` is the directory as the
// run found it, `clean` as a clean run leaves it.
void check_faulty_run(const ChildResult& run, const Files& before, const Files& clean,
                      const std::vector<std::string>& named_files)
{
    EXPECT_NE(0, run.status);
    bool named = false;
    for (const std::string& name : named_files)
        named = named || run.errors.find(name) != std::string::npos;
    EXPECT_TRUE(named) << run.errors;
    for (const auto& file : files_in(".")) {
        SCOPED_TRACE(file.first);
        EXPECT_FALSE(ends_with(file.first, ".$$$"));
        const auto in_clean = clean.find(file.first);
        const auto in_before = before.find(file.first);
        const bool as_clean = in_clean != clean.end() && in_clean->second == file.second;
        const bool as_before = in_before != before.end() && in_before->second == file.second;
        EXPECT_TRUE(as_clean || as_before);
    }
}

}  // namespace

TEST(WriteFaults, EveryFileCallOfTheScanPass)
{
    ScratchDirectory scratch;
    const Files sources = example_sources();
    replace_directory("work", sources);
    fs::current_path("work");
    const ChildResult clean_run = run_child(scan_pass, 0);
    ASSERT_EQ(0, clean_run.status) << clean_run.errors;
    ASSERT_GT(clean_run.calls, 30);
    const Files clean = files_in(".");
    fs::current_path("..");
    RecordProperty("fault_points", static_cast<int>(clean_run.calls));

    for (long n = 1; n <= clean_run.calls; ++n) {
        SCOPED_TRACE("failing file call " + std::to_string(n));
        replace_directory("work", sources);
        fs::current_path("work");
        const ChildResult run = run_child(scan_pass, n);
        // An STB file that cannot be created keeps its message of old,
        // which names no file; every other failure names the file.
        check_faulty_run(run, sources, clean,
                         {".STB", ".ENT", "Cannot open output file for symbol table"});
        fs::current_path("..");
    }
}

TEST(WriteFaults, EveryFileCallOfTheReportPass)
{
    ScratchDirectory scratch;
    replace_directory("work", example_sources());
    fs::current_path("work");
    ASSERT_EQ(0, run_program(MODLEX_PATH, {"*.FOR"}).status);
    Files stb_files;
    std::vector<std::string> arguments{"/C"};
    for (const auto& file : files_in(".")) {
        if (ends_with(file.first, ".STB")) {
            stb_files.insert(file);
            arguments.push_back(file.first);
        }
    }
    const auto report_pass = [&arguments] { return run_report_pass(arguments); };
    replace_directory(".", stb_files);
    const ChildResult clean_run = run_child(report_pass, 0);
    ASSERT_EQ(0, clean_run.status) << clean_run.errors;
    const Files clean = files_in(".");
    RecordProperty("fault_points", static_cast<int>(clean_run.calls));

    for (long n = 1; n <= clean_run.calls; ++n) {
        SCOPED_TRACE("failing file call " + std::to_string(n));
        replace_directory(".", stb_files);
        const ChildResult run = run_child(report_pass, n);
        check_faulty_run(run, stb_files, clean, {".RPT"});
        // The pass goes on after a failed report: all others are written.
        EXPECT_EQ(clean.size() - 1, files_in(".").size());
    }
}

TEST(WriteFaults, EveryFileCallOfTheCrossReferencePass)
{
    ScratchDirectory scratch;
    replace_directory("work", example_sources());
    fs::current_path("work");
    // The files of an earlier run, so that stripping has work to do too.
    ASSERT_EQ(0, run_program(MODLEX_PATH, {"*.FOR"}).status);
    Files before;
    std::vector<std::string> arguments{"/C"};
    for (const auto& file : files_in(".")) {
        if (ends_with(file.first, ".STB") || ends_with(file.first, ".ENT")) {
            before.insert(file);
            if (ends_with(file.first, ".STB"))
                arguments.push_back(file.first);
        }
    }
    const auto xref_pass = [&arguments] {
        return run_xref_pass("", arguments, ignore_start);
    };
    replace_directory(".", before);
    const ChildResult clean_run = run_child(xref_pass, 0);
    ASSERT_EQ(0, clean_run.status) << clean_run.errors;
    const Files clean = files_in(".");
    RecordProperty("fault_points", static_cast<int>(clean_run.calls));
    ASSERT_GT(clean_run.calls, 20);

    for (long n = 1; n <= clean_run.calls; ++n) {
        SCOPED_TRACE("failing file call " + std::to_string(n));
        replace_directory(".", before);
        const ChildResult run = run_child(xref_pass, n);
        EXPECT_NE(0, run.status);
        EXPECT_TRUE(run.errors.find("Cannot write ") != std::string::npos ||
                    run.errors.find(".$$$\n") != std::string::npos)
            << run.errors;
        // Every STB file is whole records: those of the scan as they were,
        // and only called-by records that a clean run writes. Entry files
        // are not touched. No work file stays.
        for (const auto& file : files_in(".")) {
            SCOPED_TRACE(file.first);
            EXPECT_FALSE(ends_with(file.first, ".$$$"));
            if (!ends_with(file.first, ".STB")) {
                EXPECT_EQ(before.at(file.first), file.second);
                continue;
            }
            EXPECT_EQ(0u, file.second.size() % 38);
            std::vector<std::string> scanned, callers, clean_scanned, clean_callers;
            split_records(file.second, scanned, callers);
            split_records(clean.at(file.first), clean_scanned, clean_callers);
            EXPECT_EQ(clean_scanned, scanned);
            for (const std::string& caller : callers)
                EXPECT_NE(clean_callers.end(),
                          std::find(clean_callers.begin(), clean_callers.end(), caller));
        }
    }
}

// The read side of passes 2 and 3, over the files of an earlier run:
// every open of an existing file and every reading of the directory fails
// in turn (as on a failing disk, or at the limit of open files). Such a
// file is no missing one: the run ends with a message naming it and
// status 1, and every file stays as it was or as a clean run leaves it.
TEST(ReadFaults, EveryOpenAndDirectoryReadingOfPasses2And3)
{
    ScratchDirectory scratch;
    replace_directory("work", example_sources());
    fs::current_path("work");
    ASSERT_EQ(0, run_program(MODLEX_PATH, {"*.FOR"}).status);
    const Files before = files_in(".");
    std::vector<std::string> arguments{"/C"};
    for (const auto& file : before) {
        if (ends_with(file.first, ".STB"))
            arguments.push_back(file.first);
    }
    const struct {
        const char* name;
        std::function<int()> pass;
    } passes[] = {
        {"MODLEX2", [&arguments] { return run_xref_pass("", arguments, ignore_start); }},
        {"MODLEX3", [&arguments] { return run_report_pass(arguments); }},
    };
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.name);
        replace_directory(".", before);
        const ChildResult clean_run = run_child(pass.pass, 0, READ_SIDE);
        ASSERT_EQ(0, clean_run.status) << clean_run.errors;
        const Files clean = files_in(".");
        ASSERT_GE(clean_run.calls, 8);
        for (long n = 1; n <= clean_run.calls; ++n) {
            SCOPED_TRACE("failing read call " + std::to_string(n));
            replace_directory(".", before);
            const ChildResult run = run_child(pass.pass, n, READ_SIDE);
            check_faulty_run(run, before, clean, {"(5; Input/output error)\n"});
        }
    }
}

// The read side of pass 1: every open of a source or INCLUDE file, every
// reading of one and of a directory fails in turn. A file that cannot be
// read is never taken as ended: the chain fails, naming it, and no unit
// of it is written cut short (each STB file is as before or as clean).
TEST(ReadFaults, EveryOpenAndReadingOfTheScanPass)
{
    ScratchDirectory scratch;
    const Files sources = example_sources();
    replace_directory("work", sources);
    fs::current_path("work");
    const ChildResult clean_run = run_child(scan_pass_as_chain, 0, READ_SIDE);
    ASSERT_EQ(0, clean_run.status) << clean_run.errors;
    const Files clean = files_in(".");
    ASSERT_GE(clean_run.calls, 6);
    for (long n = 1; n <= clean_run.calls; ++n) {
        SCOPED_TRACE("failing read call " + std::to_string(n));
        replace_directory(".", sources);
        const ChildResult run = run_child(scan_pass_as_chain, n, READ_SIDE);
        // A reading that decides nothing (whether an earlier run left an
        // index to remove) may fail unseen: the files are then the clean
        // run's.
        if (run.status == 0 && files_in(".") == clean)
            continue;
        check_faulty_run(run, sources, clean, {"(5; Input/output error)"});
    }
}

TEST(WriteFaults, MessagesLostOnAFullDeviceChangeNoFile)
{
    ScratchDirectory scratch;
    replace_directory("clean", example_sources());
    replace_directory("full", example_sources());
    fs::current_path("clean");
    ASSERT_EQ(0, run_program(MODLEX_PATH, {"*.FOR"}).status);
    fs::current_path("../full");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, STDERR_FILENO);
        execl(MODLEX_PATH, MODLEX_PATH, "*.FOR", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    fs::current_path("..");
    EXPECT_EQ(files_in("clean"), files_in("full"));
}

TEST(WriteFaults, EveryFileCallOfTheScanPassWithTheIndex)
{
    ScratchDirectory scratch;
    const Files sources = example_sources();
    const auto scan_with_index = [] {
        ScanHooks hooks;
        hooks.start_next_pass = ignore_start;
        return run_scan_pass(StartUp{"", {"/W", "HEAT.FOR", "SOLVER.FOR", "UTIL.FOR"}}, hooks);
    };
    replace_directory("work", sources);
    fs::current_path("work");
    const ChildResult clean_run = run_child(scan_with_index, 0);
    ASSERT_EQ(0, clean_run.status) << clean_run.errors;
    const Files clean = files_in(".");
    ASSERT_EQ(1u, clean.count("SETUP.IDX"));
    fs::current_path("..");

    for (long n = 1; n <= clean_run.calls; ++n) {
        SCOPED_TRACE("failing file call " + std::to_string(n));
        replace_directory("work", sources);
        fs::current_path("work");
        const ChildResult run = run_child(scan_with_index, n);
        check_faulty_run(run, sources, clean,
                         {".STB", ".ENT", ".IDX", "Cannot open output file for symbol table"});
        fs::current_path("..");
    }
}

// MODHTML over the files of a chain run with /W, with a site of an earlier
// run in its folder: every read-side call (opens, reads, directory
// readings) and every write-side call (create, write, close, rename)
// fails in turn. A run that goes on as if nothing happened must leave
// the clean run's site; any other must end with status 1 and the
// system's reason. No page of the earlier site is lost or cut short, and
// no work file stays.
TEST(Faults, EveryFileCallOfModhtml)
{
    ScratchDirectory scratch;
    replace_directory("work", example_sources());
    fs::current_path("work");
    ASSERT_EQ(0, run_program(MODLEX_PATH, {"/W", "*.FOR"}).status);
    std::vector<std::string> arguments{"/Q", "/N"};
    for (const auto& file : files_in(".")) {
        if (ends_with(file.first, ".STB"))
            arguments.push_back(file.first);
    }
    const auto modhtml = [&arguments] { return run_html_program(arguments); };
    const ChildResult clean_run = run_child(modhtml, 0);
    ASSERT_EQ(0, clean_run.status) << clean_run.errors;
    const Files clean = files_in("html");
    Files earlier;
    for (const auto& page : clean)
        earlier[page.first] = "a page of an earlier site\n";
    for (const FaultSide side : {READ_SIDE, WRITE_SIDE}) {
        replace_directory("html", earlier);
        const long calls = run_child(modhtml, 0, side).calls;
        ASSERT_GE(calls, 10);
        for (long n = 1; n <= calls; ++n) {
            SCOPED_TRACE((side == READ_SIDE ? "failing read call " : "failing file call ") +
                         std::to_string(n));
            replace_directory("html", earlier);
            const ChildResult run = run_child(modhtml, n, side);
            const Files site = files_in("html");
            if (run.status == 0) {
                EXPECT_EQ(clean, site) << run.errors;
                continue;
            }
            EXPECT_EQ(1, run.status);
            EXPECT_TRUE(run.errors.find(side == READ_SIDE ? "(5; Input/output error)"
                                                          : "(28; No space left on device)") !=
                        std::string::npos)
                << run.errors;
            // The site is written without what could not be read: its
            // pages differ, but each is an earlier one or a whole new one.
            for (const auto& page : earlier)
                EXPECT_EQ(1u, site.count(page.first)) << page.first;
            for (const auto& page : site) {
                SCOPED_TRACE(page.first);
                EXPECT_FALSE(ends_with(page.first, ".$$$"));
                const auto in_clean = clean.find(page.first);
                // The list of the site's pages names those of this run.
                const bool whole =
                    ends_with(page.first, ".html")       ? ends_with(page.second, "</html>\n")
                    : page.first == "search-data.js" ? ends_with(page.second, "]};\n")
                    : page.first == "modhtml-pages.txt"
                        ? ends_with(page.second, ".html\n")
                        : in_clean != clean.end() && page.second == in_clean->second;
                EXPECT_TRUE(whole || page.second == earlier.at(page.first));
            }
        }
    }
}

// Over the files of an earlier run with the index (of sources that since
// changed): every create, write, close and rename of pass 1 with /W fails
// in turn. No earlier file is lost, and no index is left beside an STB
// file it does not describe: an earlier index is missing only where its
// STB file has been replaced.
TEST(WriteFaults, EarlierIndexFilesAreNeitherLostNorLeftStale)
{
    ScratchDirectory scratch;
    Files earlier_sources = example_sources();
    for (auto& source : earlier_sources) {
        std::string& text = source.second;
        for (std::size_t at = text.find("      END\n"); at != std::string::npos;
             at = text.find("      END\n", at + 30))
            text.insert(at, "      CALL OLDREF\n");
    }
    replace_directory("work", earlier_sources);
    fs::current_path("work");
    ASSERT_EQ(0, run_program(MODLEX_PATH, {"/W", "HEAT.FOR", "SOLVER.FOR", "UTIL.FOR"}).status);
    Files before = files_in(".");
    for (const auto& source : example_sources())
        before[source.first] = source.second;
    const auto scan_with_index = [] {
        ScanHooks hooks;
        hooks.start_next_pass = ignore_start;
        return run_scan_pass(StartUp{"", {"/W", "HEAT.FOR", "SOLVER.FOR", "UTIL.FOR"}}, hooks);
    };
    replace_directory(".", before);
    const ChildResult clean_run = run_child(scan_with_index, 0);
    ASSERT_EQ(0, clean_run.status) << clean_run.errors;
    const Files clean = files_in(".");
    for (long n = 1; n <= clean_run.calls; ++n) {
        SCOPED_TRACE("failing file call " + std::to_string(n));
        replace_directory(".", before);
        const ChildResult run = run_child(scan_with_index, n);
        EXPECT_NE(0, run.status);
        const Files after = files_in(".");
        for (const auto& file : before) {
            SCOPED_TRACE(file.first);
            const auto now = after.find(file.first);
            if (ends_with(file.first, ".IDX")) {
                const std::string stb = file.first.substr(0, file.first.size() - 4) + ".STB";
                const bool stb_replaced = after.at(stb) != before.at(stb);
                // An index beside the STB file it describes, or none.
                if (stb_replaced)
                    EXPECT_TRUE(now == after.end() || now->second == clean.at(file.first));
                else
                    EXPECT_TRUE(now != after.end() && now->second == file.second);
                continue;
            }
            ASSERT_NE(after.end(), now);
            const auto in_clean = clean.find(file.first);
            EXPECT_TRUE(now->second == file.second ||
                        (in_clean != clean.end() && now->second == in_clean->second));
        }
        for (const auto& file : after) {
            EXPECT_FALSE(ends_with(file.first, ".$$$")) << file.first;
            EXPECT_FALSE(ends_with(file.first, ".I$$")) << file.first;
        }
    }
}

// MODGRAPH over the example's STB files and a unit whose call reaches its
// callee only through an entry file: every read-side call fails in turn.
// A run that goes on as if nothing happened writes the clean run's files;
// any other ends with status 1 and the system's reason, its files written
// whole from what could be read.
TEST(ReadFaults, EveryOpenAndReadOfModgraph)
{
    ScratchDirectory scratch;
    replace_directory("work", example_sources());
    fs::current_path("work");
    ASSERT_EQ(0, run_program(MODLEX_PATH, {"/Q", "*.FOR"}).status);
    write_stb("LOSTCALL.STB", "LOSTCALL LS LOST ES");
    write_file("LOST.ENT", std::string("MOVE\0", 5));
    std::vector<std::string> arguments{"/Q"};
    for (const auto& file : files_in(".")) {
        if (ends_with(file.first, ".STB"))
            arguments.push_back(file.first);
    }
    const auto modgraph = [&arguments] { return run_graph_program(arguments); };
    const ChildResult clean_run = run_child(modgraph, 0, READ_SIDE);
    ASSERT_EQ(0, clean_run.status) << clean_run.errors;
    const std::string dot = read_file("CALLS.DOT");
    const std::string tree = read_file("CALLS.TRE");
    ASSERT_NE(std::string::npos, tree.find("SUBROUTINE MOVE (via LOST)"));
    bool entry_file_failed = false;
    for (long n = 1; n <= clean_run.calls; ++n) {
        SCOPED_TRACE("failing read call " + std::to_string(n));
        fs::remove("CALLS.DOT");
        fs::remove("CALLS.TRE");
        const ChildResult run = run_child(modgraph, n, READ_SIDE);
        if (run.status == 0) {
            EXPECT_EQ(dot, read_file("CALLS.DOT")) << run.errors;
            EXPECT_EQ(tree, read_file("CALLS.TRE")) << run.errors;
            continue;
        }
        EXPECT_EQ(1, run.status);
        EXPECT_NE(std::string::npos, run.errors.find("(5; Input/output error)")) << run.errors;
        entry_file_failed = entry_file_failed ||
                            run.errors.find("Cannot read LOST.ENT (5; Input/output error)\n") !=
                                std::string::npos;
        EXPECT_TRUE(ends_with(read_file("CALLS.DOT"), "}\n")) << run.errors;
        EXPECT_FALSE(read_file("CALLS.TRE").empty()) << run.errors;
    }
    EXPECT_TRUE(entry_file_failed);
}
