// MODCHECK as a CI job runs it after the chain: its exit statuses, the
// summary line, what it says without index files, and the SARIF log with
// the fields that code-scanning services read.

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"

namespace fs = std::filesystem;

namespace {

const char CLASHING[] =
    "      PROGRAM MAIN\n"
    "      CALL SUB(1.0)\n"
    "      END\n"
    "      SUBROUTINE SUB(I)\n"
    "      INTEGER I\n"
    "      END\n";

const char CLEAN[] =
    "      PROGRAM MAIN\n"
    "      CALL SUB(1)\n"
    "      END\n"
    "      SUBROUTINE SUB(I)\n"
    "      INTEGER I\n"
    "      END\n";

void scan(const char* source, const std::vector<std::string>& flags = {"/S", "/W"})
{
    write_file("p f.f", source);
    std::vector<std::string> arguments = flags;
    arguments.push_back("/Q");
    arguments.push_back("p f.f");
    const RunResult chain = run_program(MODLEX_PATH, arguments);
    ASSERT_EQ(0, chain.status) << chain.errors;
}

RunResult modcheck(const std::vector<std::string>& flags)
{
    std::vector<std::string> arguments = flags;
    arguments.push_back("*.STB");
    return run_program(MODCHECK_PATH, arguments);
}

}  // namespace

TEST(Modcheck, ExitStatusTellsWhatWasFound)
{
    ScratchDirectory scratch;
    scan(CLEAN);
    RunResult result = modcheck({"/Q"});
    EXPECT_EQ(0, result.status) << result.errors;
    EXPECT_EQ("", result.output);
    EXPECT_EQ("MODCHECK: 2 units, 0 findings\n", result.errors);

    scan(CLASHING);
    result = modcheck({"/Q"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(0u, result.output.find("p f.f:2:16: warning: REAL*4 constant 1.0 passed to dummy 'I'"));
    EXPECT_EQ("MODCHECK: 2 units, 1 finding: 1 argument-type\n", result.errors);
    // Left out, the finding is not made; progress lines without /Q.
    result = modcheck({"/WNO-ARGUMENT-TYPE"});
    EXPECT_EQ(0, result.status);
    EXPECT_NE(std::string::npos, result.errors.find("Reading MAIN.STB\n"));
    EXPECT_EQ(0, modcheck({"/Q", "/Wargument-count"}).status);
    EXPECT_EQ(1, modcheck({"/Q", "/Wargument-count", "/Wargument-type"}).status);

    // Usage, an unknown warning, nothing read, a file that cannot be read.
    EXPECT_EQ(2, run_program(MODCHECK_PATH, {"/Q"}).status);
    result = modcheck({"/Wargument-typo"});
    EXPECT_EQ(2, result.status);
    EXPECT_NE(std::string::npos, result.errors.find("Unknown warning /Wargument-typo"));
    EXPECT_EQ(2, run_program(MODCHECK_PATH, {"NONE.STB"}).status);
    if (geteuid() != 0) {
        chmod("SUB.STB", 0);
        EXPECT_EQ(2, modcheck({"/Q"}).status);
        chmod("SUB.STB", 0644);
    }
}

TEST(Modcheck, WithoutIndexFilesItSaysWhatItCannotCheck)
{
    ScratchDirectory scratch;
    scan(CLASHING, {"/S"});
    const RunResult result = modcheck({"/Q"});
    EXPECT_EQ(0, result.status);
    EXPECT_NE(std::string::npos,
              result.errors.find("2 units of 2 without an index file (the first: MAIN.STB): "
                                 "-Wargument-count, -Wargument-type"));
    EXPECT_NE(std::string::npos, result.errors.find("run MODLEX with /W\n"));
}

// The fields a code-scanning upload reads; the schema itself is checked
// by Modcheck.SarifSchema where a validator is installed.
TEST(Modcheck, SarifLogHasWhatCodeScanningReads)
{
    ScratchDirectory scratch;
    scan(CLASHING);
    ASSERT_EQ(1, modcheck({"/Q", "/Ocheck.sarif"}).status);
    const std::string log = read_file("check.sarif");
    for (const char* part :
         {"\"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\"", "\"version\": \"2.1.0\"",
          "\"driver\": {\"name\": \"MODCHECK\"", "{\"id\": \"argument-type\"",
          "\"ruleId\": \"argument-type\", \"ruleIndex\": 1, \"level\": \"warning\"",
          "\"message\": {\"text\": \"REAL*4 constant 1.0 passed to dummy 'I'",
          "\"artifactLocation\": {\"uri\": \"p%20f.f\", \"uriBaseId\": \"SRCROOT\"}, "
          "\"region\": {\"startLine\": 2, \"startColumn\": 16}",
          "\"relatedLocations\": [{\"id\": 1,", "\"text\": \"'SUB' is defined here\"",
          "\"originalUriBaseIds\": {\"SRCROOT\": {\"uri\": \"file://"})
        EXPECT_NE(std::string::npos, log.find(part)) << part << "\n" << log;
    // Nothing found is an empty list of results.
    scan(CLEAN);
    ASSERT_EQ(0, modcheck({"/Q", "/Oclean.sarif"}).status);
    EXPECT_NE(std::string::npos, read_file("clean.sarif").find("\"results\": []"));
}
