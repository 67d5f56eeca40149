// The whole chain, from Fortran sources to every report, run the way a
// user runs it: MODLEX in the build directory, which starts MODLEX2 and
// MODLEX3 beside it.

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/wait.h>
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

namespace {

// Runs the chain with the descriptors `closed` closed, as cron and some
// CI runners start programs, and a ten-second alarm that ends a hung
// chain; the exit status, or 128 + the signal.
int run_with_closed_descriptors(const std::vector<std::string>& arguments,
                                const std::vector<int>& closed)
{
    std::vector<std::string> argv_text{MODLEX_PATH};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argv_text)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        for (const int descriptor : closed)
            close(descriptor);
        alarm(10);
        execv(MODLEX_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// A closed standard descriptor is no place for the directory lock, nor
// for a file the chain writes: every chain ends, with the files of a
// chain started as usual.
TEST(Chain, ClosedStandardDescriptorsChangeNothing)
{
    ScratchDirectory scratch;
    lay_out_example();
    ASSERT_EQ(0, run_program(MODLEX_PATH, {"/W", "../src/*.FOR"}).status);
    const auto usual = directory_contents();
    const std::vector<int> cases[] = {{0}, {1}, {2}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        SCOPED_TRACE("closed: " + std::to_string(closed.front()) + " of " +
                     std::to_string(closed.size()));
        for (const std::string& name : directory_listing())
            fs::remove(name);
        EXPECT_EQ(0, run_with_closed_descriptors({"/W", "../src/*.FOR"}, closed));
        EXPECT_EQ(usual, directory_contents());
    }
}

// A next pass that cannot be started fails the run, naming it; the passes
// before it have written their files.
TEST(Chain, NextPassThatCannotStartFailsTheRun)
{
    ScratchDirectory scratch;
    const fs::path built = fs::path(MODLEX_PATH).parent_path();
    const struct {
        const char* name;
        const char* program;  // the pass that cannot start
        const char* change;   // "missing", "not executable" or "no program"
        const char* reason;
    } cases[] = {
        {"MODLEX2 missing", "MODLEX2", "missing", "(2; No such file or directory)"},
        {"MODLEX2 not executable", "MODLEX2", "not executable", "(13; Permission denied)"},
        {"MODLEX2 no program", "MODLEX2", "no program", "(8; Exec format error)"},
        {"MODLEX3 missing", "MODLEX3", "missing", "(2; No such file or directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("bin");
        fs::remove_all("run");
        fs::create_directories("bin");
        fs::create_directories("run");
        for (const char* program : {"MODLEX", "MODLEX2", "MODLEX3"})
            copy_program((built / program).string(), std::string("bin/") + program);
        const std::string broken = std::string("bin/") + c.program;
        if (std::string(c.change) == "missing") {
            fs::remove(broken);
        } else if (std::string(c.change) == "not executable") {
            chmod(broken.c_str(), 0644);
        } else {
            write_file(broken, "not a program\n");
            chmod(broken.c_str(), 0755);
        }
        write_file("run/PROG.FOR", "      PROGRAM MAIN\n      CALL SOLVE\n      END\n");
        fs::current_path("run");
        const RunResult result = run_program(scratch.path + "/bin/MODLEX", {"PROG.FOR"},
                                             {"PATH=" + scratch.path + "/nowhere"});
        fs::current_path("..");
        EXPECT_EQ(1, result.status);
        EXPECT_NE(std::string::npos,
                  result.errors.find("Cannot start " + scratch.path + "/" + broken + " " +
                                     c.reason + "\n"))
            << result.errors;
        EXPECT_TRUE(file_exists("run/MAIN.STB"));
        EXPECT_FALSE(file_exists("run/MAIN.RPT"));
    }
}

// A run that finds the directory locked says once which process holds
// the lock, then waits for it.
TEST(Chain, WaitNamesTheProcessThatHoldsTheLock)
{
    ScratchDirectory scratch;
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    std::fflush(nullptr);
    const pid_t holder = fork();
    if (holder == 0) {
        const int directory = open(".", O_RDONLY | O_DIRECTORY);
        if (directory < 0 || flock(directory, LOCK_EX) != 0)
            _exit(1);
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        usleep(300 * 1000);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    const RunResult result = run_program(MODLEX_PATH, {"--version"});
    int status = 0;
    waitpid(holder, &status, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("Waiting for another run in this directory (process " + std::to_string(holder) +
                  " holds it)\n",
              result.errors);
}

// A lock that this very process holds, handed on without its variable (a
// wrapper that cleans the environment, say), is taken over, not waited
// for: the wait would never end.
TEST(Chain, LockHeldByTheProcessItselfIsNoWait)
{
    ScratchDirectory scratch;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int directory = open(".", O_RDONLY | O_DIRECTORY);
        if (directory < 0 || flock(directory, LOCK_EX) != 0)
            _exit(90);
        unsetenv("MODLEX_DIRECTORY_LOCK");
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        alarm(10);
        execl(MODLEX_PATH, MODLEX_PATH, "--version", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status));
}
