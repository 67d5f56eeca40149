// Odd and hostile input to the real programs: very long lines, names and
// arguments, directories where files are expected, damaged STB and entry
// files, names that would lead out of the current directory, and a tight
// address-space limit. No run may crash or hang, and none may touch a file
// outside the current directory.

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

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
    EXPECT_NE(std::string::npos, result.errors.find("\n\nCannot open SRC.FOR\n\n"));
    // Arguments are kept to 255 characters.
    EXPECT_NE(std::string::npos,
              result.errors.find("\n\nCannot open " + std::string(255, 'A') + "\n\n"));
    EXPECT_EQ(0, run_program(modlex2, {long_argument}).status);
    EXPECT_EQ(0, run_program(modlex3, {long_argument}).status);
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
