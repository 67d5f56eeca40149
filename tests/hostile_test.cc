// Odd and hostile input to the real programs: very long lines, names and
// arguments, directories where files are expected, damaged STB and entry
// files, names that would lead out of the current directory, and a tight
// address-space limit. No run may crash or hang, and none may touch a file
// outside the current directory.

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/stb_record.h"
#include "common/testing/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string build_directory = fs::path(MODLEX_PATH).parent_path().string();
const std::string modlex = MODLEX_PATH;
const std::string modlex2 = build_directory + "/MODLEX2";
const std::string modlex3 = build_directory + "/MODLEX3";

std::string record(const std::string& name, const char* letters, int16_t size = 4)
{
    StbRecord stb;
    stb.size = size;
    set_stb_name(stb, name.c_str());
    stb.type_letter = letters[0];
    stb.declaration_letter = letters[1];
    stb.storage_letter = letters[2];
    stb.category_letter = letters[3];
    unsigned char bytes[STB_RECORD_SIZE];
    encode_stb_record(stb, bytes);
    return std::string(reinterpret_cast<char*>(bytes), STB_RECORD_SIZE);
}

// Every report line begins with the prefix, every rule is 79 long.
void check_report(const std::string& report)
{
    ASSERT_FALSE(report.empty());
    EXPECT_EQ('\n', report.back());
    std::size_t start = 0;
    while (start < report.size()) {
        const std::size_t end = report.find('\n', start);
        const std::string line = report.substr(start, end - start);
        EXPECT_EQ(0u, line.find("C ")) << line;
        if (line.find_first_not_of('*', 2) == std::string::npos ||
            line.find_first_not_of('-', 2) == std::string::npos) {
            EXPECT_EQ(79u, line.size()) << line;
        }
        start = end + 1;
    }
}

}  // namespace

TEST(HostileInput, VeryLongLinesAndNames)
{
    ScratchDirectory scratch;
    write_file("LONG.FOR", "      SUBROUTINE LONG\n"
                           "      X = " + std::string(100000, 'Y') + " + Z\n"
                           "      " + std::string(10000, 'N') + " = 1\n"
                           + std::string(100000, ' ') + "W = 2\n"
                           "      END\n");
    const RunResult result = run_program(modlex, {"LONG.FOR"});
    EXPECT_EQ(0, result.status) << result.errors;
    // The long name keeps 31 characters; what lies past column 72 is gone.
    std::string expected = record("LONG", "IILS") + record("X", "RILV") +
                           record(std::string(31, 'Y'), "RILV") +
                           record(std::string(31, 'N'), "IILV");
    EXPECT_EQ(expected, read_file("LONG.STB"));
    check_report(read_file("LONG.RPT"));
}

TEST(HostileInput, DirectoriesAndLongArguments)
{
    ScratchDirectory scratch;
    mkdir("SRC.FOR", 0755);
    const std::string long_argument(1000, 'A');
    const RunResult result = run_program(modlex, {"SRC.FOR", long_argument});
    EXPECT_EQ(1, result.status);  // sources that could not be read
    EXPECT_NE(std::string::npos, result.errors.find("\n\nCannot open SRC.FOR (21; Is a directory)\n\n"));
    // Arguments are kept to 255 characters.
    EXPECT_NE(std::string::npos,
              result.errors.find("\n\nCannot open " + std::string(255, 'A') + "\n\n"));
    // A name the system cannot take is no missing file: pass 2 fails.
    const RunResult pass2 = run_program(modlex2, {long_argument});
    EXPECT_EQ(1, pass2.status);
    EXPECT_NE(std::string::npos, pass2.errors.find("(36; File name too long)\n"));
    EXPECT_EQ(1, run_program(modlex3, {long_argument}).status);
}

TEST(HostileInput, DamagedStbFilesOfEveryLength)
{
    const std::string whole = record("SOLVE", "RILS") + record("OTHER", "RIES") +
                              record("MAIN", "00CX");
    for (std::size_t length = 0; length <= whole.size() + 1; ++length) {
        SCOPED_TRACE(length);
        ScratchDirectory scratch;
        std::string bytes = whole.substr(0, length);
        if (length > whole.size())
            bytes += '\xff';
        write_file("SOLVE.STB", bytes);
        write_file("OTHER.STB", record("OTHER", "RILS"));
        const RunResult result = run_program(modlex2, {"/C", "*.STB"});
        EXPECT_EQ(0, result.status) << result.errors;
        // Left alone, or rewritten in whole records.
        const std::string after = read_file("SOLVE.STB");
        EXPECT_TRUE(after == bytes || after.size() % STB_RECORD_SIZE == 0);
        EXPECT_EQ(0u, read_file("OTHER.STB").size() % STB_RECORD_SIZE);
        check_report(read_file("SOLVE.RPT"));
        check_report(read_file("OTHER.RPT"));
    }
}

TEST(HostileInput, NamesThatWouldLeaveTheDirectory)
{
    ScratchDirectory scratch;
    fs::create_directory("inner");
    write_file("OUTSIDE.STB", record("OUTSIDE", "RILS"));
    const std::string outside_before = read_file("OUTSIDE.STB");
    fs::current_path("inner");
    write_file("MAIN.STB", record("MAIN", "IILX") + record("../OUTSIDE", "RIES") +
                               record("..\\OUTSIDE", "RIES") + record("VIA", "RIES"));
    // An entry file that names a unit outside, and one of 300 bytes
    // without a terminator.
    write_file("VIA.ENT", std::string("../OUTSIDE", 11));
    write_file("LONG.ENT", std::string(300, 'L'));
    write_file("CALLER.STB", record("CALLER", "RILS") + record("LONG", "RIES"));
    const RunResult result = run_program(modlex2, {"*.STB"});
    EXPECT_EQ(0, result.status);
    EXPECT_NE(std::string::npos, result.errors.find("Cannot open ../OUTSIDE symbol table file\n"));
    EXPECT_NE(std::string::npos, result.errors.find("Cannot open ..\\OUTSIDE symbol table file\n"));
    EXPECT_NE(std::string::npos, result.errors.find("Cannot open VIA symbol table file\n"));
    EXPECT_NE(std::string::npos, result.errors.find("Cannot open LONG symbol table file\n"));
    fs::current_path("..");
    EXPECT_EQ(outside_before, read_file("OUTSIDE.STB"));
}

TEST(HostileInput, TightAddressSpaceEndsCleanly)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer needs more address space than the limit allows";
#endif
    ScratchDirectory scratch;
    write_file("PROG.FOR", "      PROGRAM MAIN\n      CALL SOLVE\n      END\n"
                           "      SUBROUTINE SOLVE\n      END\n");
    const RunResult result =
        run_program("/bin/sh", {"-c", "ulimit -v 102400 && exec " + modlex + " PROG.FOR"});
    if (result.status == 0) {
        check_report(read_file("SOLVE.RPT"));
    } else {
        EXPECT_EQ(1, result.status) << result.errors;
        EXPECT_NE(std::string::npos, result.errors.find("Error: Not enough memory"));
    }
}

// A low limit of open descriptors changes no file and no message: the
// files that the threads of passes 1 and 3 hold written but not yet named
// take a share of the descriptors only (here a source of 300 units and
// ten small ones, under 40 descriptors).
TEST(HostileInput, FewDescriptorsChangeNothing)
{
    std::string big;
    for (int i = 0; i < 300; ++i)
        big += "      SUBROUTINE U" + std::to_string(i) + "\n      X = 1\n      END\n";
    std::string results[2];
    for (const char* limit : {"", "ulimit -n 40 && "}) {
        ScratchDirectory scratch;
        write_file("BIG.FOR", big);
        for (int i = 0; i < 10; ++i)
            write_file("S" + std::to_string(i) + ".FOR",
                       "      SUBROUTINE S" + std::to_string(i) + "\n      CALL U1\n      END\n");
        const RunResult run =
            run_program("/bin/sh", {"-c", std::string(limit) + "exec " + modlex + " /Q *.FOR"});
        std::string& result = results[*limit == '\0' ? 0 : 1];
        result = std::to_string(run.status) + "\n" + run.errors;
        for (const std::string& name : directory_listing())
            result += name + "\n" + read_file(name);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(0u, results[1].find("0\n"));
}

// A link planted under any name the programs write (an unpacked archive
// or a shared folder may hold one) is replaced by the new file: the file
// it points to never changes. LIB.STB, a routine outside the sources,
// is read through its link by pass 2 and rewritten beside it.
TEST(HostileInput, PlantedLinksAreReplacedNeverWrittenThrough)
{
    const std::string modgraph = build_directory + "/MODGRAPH";
    const char* const planted[] = {"MAIN.$$$", "MAIN.STB", "SOLVE.STB", "E.$$$", "E.ENT",
                                   "LIB.STB",  "SOLVE.RPT", "CALLS.$$$", "CALLS.DOT",
                                   "CALLS.TRE"};
    const std::string victim = record("LIB", "RILS");
    for (const char* name : planted) {
        SCOPED_TRACE(name);
        ScratchDirectory scratch;
        write_file("victim", victim);
        fs::create_directory("run");
        fs::current_path("run");
        write_file("PROG.FOR", "      PROGRAM MAIN\n      CALL SOLVE\n      CALL LIB\n      END\n"
                               "      SUBROUTINE SOLVE\n      ENTRY E\n      END\n");
        ASSERT_EQ(0, symlink("../victim", name));
        const RunResult chain = run_program(modlex, {"PROG.FOR"});
        EXPECT_EQ(0, chain.status) << chain.errors;
        if (fs::exists(modgraph)) {
            const RunResult graph = run_program(modgraph, {"*.STB"});
            EXPECT_EQ(0, graph.status) << graph.errors;
        }
        EXPECT_EQ(victim, read_file("../victim"));
        EXPECT_FALSE(fs::is_symlink(name));
        check_report(read_file("SOLVE.RPT"));
        fs::current_path("..");
    }
}

// What is named as a file but is no regular file is refused at once with
// a message naming it: a FIFO would block the reader, a device would feed
// it without end.
TEST(HostileInput, InputsThatAreNoRegularFiles)
{
    enum Kind { FIFO, ZERO_LINK, DIRECTORY };
    const struct {
        const char* name;
        Kind kind;
        const char* program;  // "1": MODLEX PROG.FOR, "2": MODLEX2, "3": MODLEX3
        const char* message;
    } cases[] = {
        {"FIFO.FOR", FIFO, "1", "\n\nCannot open FIFO.FOR (not a regular file)\n\n"},
        {"ZERO.FOR", ZERO_LINK, "1", "\n\nCannot open ZERO.FOR (not a regular file)\n\n"},
        {"FIFO.INC", FIFO, "1", "cannot open FIFO.INC (not a regular file)"},
        {"ZERO.INC", ZERO_LINK, "1", "cannot open ZERO.INC (not a regular file)"},
        {"E.ENT", FIFO, "2", "Cannot open E.ENT (not a regular file)\n"},
        {"ZERO.STB", ZERO_LINK, "2", "Cannot open ZERO.STB (not a regular file)\n"},
        {"FIFO.STB", FIFO, "2", "Cannot open FIFO.STB (not a regular file)\n"},
        {"LIB.STB", ZERO_LINK, "2", "Cannot open LIB.STB (not a regular file)\n"},
        {"DIR.STB", DIRECTORY, "2", "Cannot open DIR.STB (not a regular file)\n"},
        {"ZERO.STB", ZERO_LINK, "3", "Cannot open ZERO.STB (not a regular file)\n"},
        {"FIFO.STB", FIFO, "3", "Cannot open FIFO.STB (not a regular file)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        if (c.kind == FIFO) {
            ASSERT_EQ(0, mkfifo(c.name, 0644));
        }
        if (c.kind == ZERO_LINK) {
            ASSERT_EQ(0, symlink("/dev/zero", c.name));
        }
        if (c.kind == DIRECTORY)
            fs::create_directory(c.name);
        RunResult result;
        if (std::string(c.program) == "1") {
            const std::string include = std::string(c.name).find(".INC") != std::string::npos
                                            ? "      INCLUDE '" + std::string(c.name) + "'\n"
                                            : "";
            write_file("PROG.FOR", "      PROGRAM MAIN\n" + include + "      END\n");
            const std::string source =
                std::string(c.name).find(".FOR") != std::string::npos ? c.name : "PROG.FOR";
            result = run_program("/usr/bin/timeout", {"10", modlex, source});
        } else if (std::string(c.program) == "3") {
            result = run_program("/usr/bin/timeout", {"10", modlex3, "/C", c.name});
        } else {
            write_file("MAIN.STB", record("MAIN", "IILX") + record("E", "RIES") +
                                       record("LIB", "RIES"));
            const std::vector<std::string> files{"MAIN.STB", c.name};
            result = run_program("/usr/bin/timeout", {"10", modlex2, files[0], files[1]});
            if (std::string(c.name) == "E.ENT" || std::string(c.name) == "LIB.STB")
                result = run_program("/usr/bin/timeout", {"10", modlex2, "MAIN.STB"});
        }
        EXPECT_NE(124, result.status) << "still running after 10 seconds";
        // Passes 2 and 3 count a file they cannot read as a failure.
        if (std::string(c.program) != "1") {
            EXPECT_EQ(1, result.status);
        }
        EXPECT_NE(std::string::npos, result.errors.find(c.message)) << result.errors;
    }
}

// A current directory that cannot be listed is no empty one: each pass
// names it with the system's reason, ends with status 1 and starts no
// other pass.
TEST(HostileInput, DirectoryThatCannotBeListedIsAFailure)
{
    // Permissions do not bind root: root runs the programs as nobody.
    std::vector<std::string> as_user;
    if (geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "running as root without setpriv";
        as_user = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    ScratchDirectory scratch;
    ASSERT_EQ(0, chmod(scratch.path.c_str(), 0755));
    fs::create_directory("locked");
    write_file("locked/MAIN.STB", record("MAIN", "IILX"));
    if (!as_user.empty()) {
        ASSERT_EQ(0, chown("locked", 65534, 65534));
        ASSERT_EQ(0, chown("locked/MAIN.STB", 65534, 65534));
    }
    ASSERT_EQ(0, chmod("locked", 0300));
    fs::current_path("locked");
    for (const std::string& program : {modlex2, modlex3}) {
        SCOPED_TRACE(program);
        std::vector<std::string> command = as_user;
        command.insert(command.end(), {program, "/C", "*.STB"});
        const RunResult result =
            as_user.empty() ? run_program(program, {"/C", "*.STB"})
                            : run_program("/usr/bin/setpriv", command);
        EXPECT_EQ(1, result.status);
        EXPECT_EQ("Cannot read directory . (13; Permission denied)\n", result.errors);
    }
    fs::current_path("..");
    ASSERT_EQ(0, chmod("locked", 0755));
    EXPECT_FALSE(fs::exists("locked/MAIN.RPT"));
}
