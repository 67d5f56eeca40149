// Reading STB files for the call graph: the unit each file stands for,
// what it calls and who calls it, and files that are damaged or cut.

#include "graph/unit_files.h"

#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"
#include "graph/graph_test_files.h"

namespace {

std::string list_of(const std::vector<NamedRoutine>& routines)
{
    std::string text;
    for (const NamedRoutine& routine : routines)
        text += (text.empty() ? "" : ",") + routine.name + ":" + routine.kind;
    return text;
}

// "NAME K entries=.. calls=N:K,.. callers=N:K,.."
std::string dump(const UnitFile& unit)
{
    std::string entries;
    for (const std::string& entry : unit.entries)
        entries += (entries.empty() ? "" : ",") + entry;
    return unit.name + " " + unit.kind + " entries=" + entries + " calls=" +
           list_of(unit.calls) + " callers=" + list_of(unit.callers);
}

// Reads `path` and returns the dump, or "skipped"; `errors` gets stderr.
std::string read_dump(const std::string& path, std::string& errors)
{
    UnitFile unit;
    testing::internal::CaptureStderr();
    const ReadUnitResult result = read_unit_file(path, unit);
    errors = testing::internal::GetCapturedStderr();
    return result == READ_UNIT_OK ? dump(unit) : "skipped";
}

}  // namespace

TEST(ReadUnitFile, TakesUnitEntriesCallsAndCallers)
{
    const struct {
        const char* path;
        const char* records;
        const char* expected;
    } cases[] = {
        {"SOLVE.STB", "SOLVE LS A AA FN EF STEP ES X EV HEAT CX",
         "SOLVE S entries= calls=FN:F,STEP:S callers=HEAT:X"},
        // Entry names follow the own record with storage "L"; a statement
        // function ("T") is no entry.
        {"MOVE.STB", "MOVE LS SWAP LS F LT ADVANCE CS CALC CF",
         "MOVE S entries=SWAP calls= callers=ADVANCE:S,CALC:F"},
        {"CHANGE.STB", "CHANGE LF ALT LF", "CHANGE F entries=ALT calls= callers="},
        // No own record: a main program named after its file, whose first
        // record may itself be a call.
        {"dir.x/PROG.STB", "SOLVE ES A LV OUT EF", "PROG X entries= calls=SOLVE:S,OUT:F callers="},
        {"HEAT.STB", "HEAT LX SETUP ES", "HEAT X entries= calls=SETUP:S callers="},
        // Block data calls nothing, whatever its file says.
        {"GRIDBD.STB", "GRIDBD LB SOLVE ES", "GRIDBD B entries= calls= callers="},
    };
    ScratchDirectory scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (std::string(c.path).find('/') != std::string::npos)
            std::filesystem::create_directory("dir.x");
        write_stb(c.path, c.records);
        std::string errors;
        EXPECT_EQ(c.expected, read_dump(c.path, errors));
        EXPECT_EQ(std::string("Reading calls from ") + c.path + "\n", errors);
    }
}

TEST(ReadUnitFile, PassesOverDamagedRecords)
{
    ScratchDirectory scratch;
    const std::string file =
        stb_bytes("SOLVE LS") +
        raw_record("BAD\x01NAME", 'E', 'S') +       // control character in a name
        raw_record("OK", 'Q', 'S') +                // unknown storage letter
        raw_record(std::string(32, 'L'), 'E', 'F') +  // no NUL: cut at 31
        raw_record("CALLER", 'C', 'V') +            // caller of no known kind
        raw_record("", 'E', 'S') +                  // empty name
        raw_record("X", 'A', '?') +                 // unused records are not judged
        stb_bytes("HEAT CX");
    write_file("SOLVE.STB", file);
    std::string errors;
    EXPECT_EQ("SOLVE S entries= calls=" + std::string(31, 'L') + ":F callers=HEAT:X",
              read_dump("SOLVE.STB", errors));
    EXPECT_EQ("Reading calls from SOLVE.STB\n"
              "Damaged records in SOLVE.STB passed over: 4, the first is record 2\n",
              errors);
}

TEST(ReadUnitFile, DamagedOwnNameGivesWayToTheFileName)
{
    ScratchDirectory scratch;
    write_file("SOLVE.STB", raw_record("\x7f", 'L', 'F') + stb_bytes("FN EF"));
    std::string errors;
    EXPECT_EQ("SOLVE F entries= calls=FN:F callers=", read_dump("SOLVE.STB", errors));
    EXPECT_NE(std::string::npos, errors.find("passed over: 1, the first is record 1\n"));
}

TEST(ReadUnitFile, MissingAndEmptyFilesAreSkipped)
{
    ScratchDirectory scratch;
    write_file("EMPTY.STB", "");
    write_file("SHORT.STB", std::string(37, 'A'));
    std::string errors;
    EXPECT_EQ("skipped", read_dump("NONE.STB", errors));
    EXPECT_EQ("Reading calls from NONE.STB\nCannot open NONE.STB\n", errors);
    EXPECT_EQ("skipped", read_dump("EMPTY.STB", errors));
    EXPECT_EQ("Reading calls from EMPTY.STB\nNo records in EMPTY.STB\n", errors);
    EXPECT_EQ("skipped", read_dump("SHORT.STB", errors));
    EXPECT_EQ("Reading calls from SHORT.STB\nSHORT.STB ends in a partial record\n"
              "No records in SHORT.STB\n",
              errors);
}

// Cut one byte at a time: every whole record and nothing more is read,
// and a cut inside a record is reported.
TEST(ReadUnitFile, CutFilesYieldTheirWholeRecords)
{
    ScratchDirectory scratch;
    const std::string whole = stb_bytes("SOLVE LS A ES B ES C ES");
    const char* expected[] = {"skipped", "SOLVE S entries= calls= callers=",
                              "SOLVE S entries= calls=A:S callers=",
                              "SOLVE S entries= calls=A:S,B:S callers=",
                              "SOLVE S entries= calls=A:S,B:S,C:S callers="};
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        write_file("SOLVE.STB", whole.substr(0, length));
        std::string errors;
        EXPECT_EQ(expected[length / 38], read_dump("SOLVE.STB", errors));
        EXPECT_EQ(length % 38 != 0,
                  errors.find("ends in a partial record") != std::string::npos);
    }
}

TEST(ReadUnitFile, RandomBytesNeverCrash)
{
    ScratchDirectory scratch;
    std::mt19937 random(8);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 400, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() % 4 == 0 ? "LECSFXB"[random() % 7] : random());
        write_file("NOISE.STB", bytes);
        UnitFile unit;
        testing::internal::CaptureStderr();
        read_unit_file("NOISE.STB", unit);
        testing::internal::GetCapturedStderr();
        for (const NamedRoutine& call : unit.calls)
            EXPECT_TRUE(is_routine_name(call.name.c_str()));
    }
}

TEST(UnitBaseName, CutsDirectoryAndExtension)
{
    EXPECT_EQ("PROG", unit_base_name("PROG.STB"));
    EXPECT_EQ("PROG", unit_base_name("a.b\\c/PROG.STB"));
    EXPECT_EQ("A.B", unit_base_name("A.B.STB"));
    EXPECT_EQ(std::string(31, 'N'), unit_base_name(std::string(40, 'N') + ".STB"));
}
