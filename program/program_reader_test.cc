// Reading one unit's files: its records sorted into sections, the damage
// a file may show, files missing, cut or unreadable, and the index file
// beside it, used only when it is the index of that STB file.

#include "program/program_model.h"

#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/testing/test_support.h"
#include "program/testing/program_fixtures.h"

namespace {

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

// "NAME K locals=.. commons=BLOCK(MEMBER ..) entries=.. calls=N:K callers=N:K"
std::string dump(const ProgramUnit& unit)
{
    std::vector<std::string> locals, commons, calls, callers;
    for (const ProgramSymbol& local : unit.locals)
        locals.push_back(local.name);
    for (const ProgramBlock& block : unit.commons) {
        std::vector<std::string> members;
        for (const ProgramSymbol& member : block.members)
            members.push_back(member.name);
        commons.push_back("/" + block.name + "/(" + joined(members) + ")");
    }
    for (const ProgramCall& call : unit.calls)
        calls.push_back(call.symbol.name + ":" + call.symbol.category_letter);
    for (const ProgramCaller& caller : unit.callers)
        callers.push_back(caller.name + ":" + caller.kind);
    return unit.name + " " + unit.kind + " locals=" + joined(locals) + " commons=" +
           joined(commons) + " entries=" + joined(unit.entries) + " calls=" + joined(calls) +
           " callers=" + joined(callers);
}

struct UnitRead {
    int result = UNIT_READ;
    std::string unit;    // the dump, for a unit read
    std::string errors;  // standard error
    long damaged = 0;
    bool has_index = false;
};

UnitRead read_unit(const std::string& path, const ProgramReading& reading = ProgramReading{})
{
    UnitRead read;
    ProgramUnit unit;
    testing::internal::CaptureStderr();
    read.result = read_program_unit(path, reading, unit);
    read.errors = testing::internal::GetCapturedStderr();
    if (read.result == UNIT_READ || read.result == UNIT_INDEX_FAILED)
        read.unit = dump(unit);
    read.damaged = unit.damaged_records;
    read.has_index = unit.has_index;
    return read;
}

}  // namespace

TEST(ReadProgramUnit, SortsRecordsIntoTheirSections)
{
    const struct {
        const char* path;
        const char* records;
        const char* expected;
    } cases[] = {
        // Locals, arguments and named constants by name; COMMON members
        // follow the block record; an argument keeps any category.
        {"SOLVE.STB",
         "SOLVE LS N AV X LA K PP F AF G LT GRID LN DT NV TOL BV FN EF STEP ES HEAT CX",
         "SOLVE S locals=F,G,K,N,X commons=//(TOL),/GRID/(DT) entries= calls=FN:F,STEP:S "
         "callers=HEAT:X"},
        // Entry names follow the own record with storage "L", sorted, each once.
        {"MOVE.STB", "MOVE LS TWIST LS SWAP LS SWAP LS ADVANCE CS CALC CF",
         "MOVE S locals= commons= entries=SWAP,TWIST calls= callers=ADVANCE:S,CALC:F"},
        // No own record: a main program named after its file, whose first
        // record may itself be a call.
        {"dir.x/PROG.STB", "SOLVE ES A LV OUT EF",
         "PROG X locals=A commons= entries= calls=OUT:F,SOLVE:S callers="},
        // Block data calls nothing, whatever its file says.
        {"GRIDBD.STB", "GRIDBD LB SOLVE ES",
         "GRIDBD B locals= commons= entries= calls= callers="},
    };
    ScratchDirectory scratch;
    std::filesystem::create_directory("dir.x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        write_stb(c.path, c.records);
        const UnitRead read = read_unit(c.path);
        EXPECT_EQ(UNIT_READ, read.result);
        EXPECT_EQ(c.expected, read.unit);
        EXPECT_EQ(std::string("Reading ") + c.path + "\n", read.errors);
    }
}

// Every record that no pass writes is damage, counted and passed over: a
// pair of letters outside every section, or a routine's name that is
// empty or holds blanks or unprintable characters.
TEST(ReadProgramUnit, PassesOverDamagedRecords)
{
    ScratchDirectory scratch;
    const std::string file =
        stb_bytes("SOLVE LS") +
        raw_record("BAD\x01NAME", 'E', 'S') +          // control character in a call
        raw_record("OK", 'Q', 'S') +                   // unknown storage letter
        raw_record(std::string(32, 'L'), 'E', 'F') +   // no NUL: cut at 31, not damage
        raw_record("CALLER", 'C', 'V') +               // caller of no known kind
        raw_record("", 'E', 'S') +                     // empty name
        raw_record("A B", 'L', 'F') +                  // entry name with a blank
        raw_record("X", 'A', '?') +                    // an argument of any category
        raw_record("V", 'E', 'V') +                    // external of no routine kind
        raw_record("OTHER", 'L', 'X') +                // a second unit's own record
        stb_bytes("HEAT CX");
    write_file("SOLVE.STB", file);
    const UnitRead read = read_unit("SOLVE.STB");
    EXPECT_EQ("SOLVE S locals=X commons= entries= calls=" + std::string(31, 'L') +
                  ":F callers=HEAT:X",
              read.unit);
    EXPECT_EQ("Reading SOLVE.STB\n"
              "Damaged records in SOLVE.STB passed over: 7, the first is record 2\n",
              read.errors);

    // A damaged own name gives way to the file's name.
    write_file("MOVE.STB", raw_record("\x7f", 'L', 'F') + stb_bytes("FN EF"));
    const UnitRead own = read_unit("MOVE.STB");
    EXPECT_EQ("MOVE F locals= commons= entries= calls=FN:F callers=", own.unit);
    EXPECT_NE(std::string::npos, own.errors.find("passed over: 1, the first is record 1\n"));
}

TEST(ReadProgramUnit, MissingEmptyAndCutFiles)
{
    ScratchDirectory scratch;
    write_file("EMPTY.STB", "");
    write_file("SHORT.STB", std::string(37, 'A'));
    const struct {
        const char* path;
        const char* errors;
    } skipped[] = {
        {"NONE.STB", "Reading NONE.STB\nCannot open NONE.STB\n"},
        {"EMPTY.STB", "Reading EMPTY.STB\nNo records in EMPTY.STB\n"},
        {"SHORT.STB", "Reading SHORT.STB\nSHORT.STB ends in a partial record\n"
                      "No records in SHORT.STB\n"},
    };
    for (const auto& c : skipped) {
        SCOPED_TRACE(c.path);
        const UnitRead read = read_unit(c.path);
        EXPECT_EQ(UNIT_SKIPPED, read.result);
        EXPECT_EQ(c.errors, read.errors);
    }
    // Cut one byte at a time: every whole record and nothing more is
    // read, and a cut inside a record is told.
    const std::string whole = stb_bytes("SOLVE LS A ES B ES C ES");
    const char* expected[] = {"", "SOLVE S locals= commons= entries= calls= callers=",
                              "SOLVE S locals= commons= entries= calls=A:S callers=",
                              "SOLVE S locals= commons= entries= calls=A:S,B:S callers=",
                              "SOLVE S locals= commons= entries= calls=A:S,B:S,C:S callers="};
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        write_file("SOLVE.STB", whole.substr(0, length));
        const UnitRead read = read_unit("SOLVE.STB");
        EXPECT_EQ(expected[length / 38], read.unit);
        EXPECT_EQ(length % 38 != 0,
                  read.errors.find("ends in a partial record") != std::string::npos);
    }
}

// A file that is there but cannot be opened or read is a failure with the
// system's reason, never taken for a missing or short one; the same for
// the index file, whose unit is kept without it.
TEST(ReadProgramUnit, UnreadableFilesFailWithTheSystemsReason)
{
    ScratchDirectory scratch;
    write_stb("SOLVE.STB", "SOLVE LS N LV");
    write_file("SOLVE.IDX", "MODLEX-INDEX\t1\nunit\tSOLVE\tSUBROUTINE\ts.f\t1\t3\n"
                            "name\tN\t2\tdeclared\tn\ts.f\n");
    std::filesystem::create_directory("DIR.STB");
    // The calls of a clean read: the STB file's open and reads, then the
    // index file's.
    inject_read_fault(0);
    ASSERT_TRUE(read_unit("SOLVE.STB").has_index);
    const long calls = counted_read_calls();
    ProgramReading without_index;
    without_index.read_indexes = false;
    inject_read_fault(0);
    read_unit("SOLVE.STB", without_index);
    const long stb_calls = counted_read_calls();
    ASSERT_LT(stb_calls, calls);

    inject_read_fault(1);
    UnitRead read = read_unit("SOLVE.STB");
    EXPECT_EQ(UNIT_FAILED, read.result);
    EXPECT_EQ("Reading SOLVE.STB\nCannot open SOLVE.STB (5; Input/output error)\n", read.errors);
    inject_read_fault(2);
    read = read_unit("SOLVE.STB");
    EXPECT_EQ(UNIT_FAILED, read.result);
    EXPECT_EQ("Reading SOLVE.STB\nCannot read SOLVE.STB (5; Input/output error)\n", read.errors);
    for (long call = stb_calls + 1; call <= calls; ++call) {
        SCOPED_TRACE(call);
        inject_read_fault(call);
        read = read_unit("SOLVE.STB");
        EXPECT_EQ(UNIT_INDEX_FAILED, read.result);
        EXPECT_EQ("Reading SOLVE.STB\nCannot read index file SOLVE.IDX (5; Input/output error)\n",
                  read.errors);
        EXPECT_EQ("SOLVE S locals=N commons= entries= calls= callers=", read.unit);
        EXPECT_FALSE(read.has_index);
    }
    inject_read_fault(0);
    read = read_unit("DIR.STB");
    EXPECT_EQ(UNIT_FAILED, read.result);
    EXPECT_EQ("Reading DIR.STB\nCannot open DIR.STB (21; Is a directory)\n", read.errors);
}

// An index file is used only when it names the unit of its STB file and
// exactly the names of that file's records; the others are told and left
// out, and the unit is read all the same.
TEST(ReadProgramUnit, TheIndexMustBeThatOfItsStbFile)
{
    const std::string head = "MODLEX-INDEX\t1\nunit\tSOLVE\tSUBROUTINE\ts.f\t1\t9\n";
    const std::string names = "name\tN\t2\tdeclared\tn\ts.f\nname\tGRID\t3\tdeclared\tgrid\ts.f\n"
                              "name\tDT\t3\tdeclared\tdt\ts.f\nname\tFN\t4\tused\tfn\ts.f\n";
    const struct {
        const char* title;
        std::string index;
        bool used;
        const char* message;
    } cases[] = {
        {"its own index", head + names, true, ""},
        {"no index", "", false, ""},
        {"a damaged one", "MODLEX-INDEX\t1\nunit\tSOLVE\n", false,
         "Damaged index file SOLVE.IDX passed over: SOLVE.IDX: line 2: too few fields in a "
         "unit record\n"},
        {"another unit's",
         "MODLEX-INDEX\t1\nunit\tMOVE\tSUBROUTINE\ts.f\t1\t9\n" + names, false,
         "Index file SOLVE.IDX passed over: it is the index of MOVE\n"},
        {"a name the STB file lacks", head + names + "name\tK\t5\tused\tk\ts.f\n", false,
         "Index file SOLVE.IDX passed over: its names are not those of SOLVE.STB (K)\n"},
        {"a name of the STB file left out", head + names.substr(0, names.rfind("name")), false,
         "Index file SOLVE.IDX passed over: its names are not those of SOLVE.STB (FN)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ScratchDirectory scratch;
        // Entry and called-by records, and a damaged record's name, are
        // no names of the index: only the damage is told.
        write_file("SOLVE.STB", stb_bytes("SOLVE LS N LV SWAP LS GRID LN DT NV FN EF HEAT CX") +
                                    raw_record("FN", 'C', 'V'));
        if (!c.index.empty())
            write_file("SOLVE.IDX", c.index);
        const UnitRead read = read_unit("SOLVE.STB");
        EXPECT_EQ(UNIT_READ, read.result);
        EXPECT_EQ(c.used, read.has_index);
        const std::string damage =
            "Damaged records in SOLVE.STB passed over: 1, the first is record 8\n";
        EXPECT_EQ("Reading SOLVE.STB\n" + damage + c.message, read.errors);
        ProgramReading without_index;
        without_index.read_indexes = false;
        without_index.progress_label = "Reading calls from";
        const UnitRead alone = read_unit("SOLVE.STB", without_index);
        EXPECT_FALSE(alone.has_index);
        EXPECT_EQ("Reading calls from SOLVE.STB\n" + damage, alone.errors);
    }
}

TEST(ReadProgramUnit, BaseNamesAndRoutineNames)
{
    EXPECT_EQ("PROG", unit_base_name("PROG.STB"));
    EXPECT_EQ("PROG", unit_base_name("a.b\\c/PROG.STB"));
    EXPECT_EQ("A.B", unit_base_name("A.B.STB"));
    EXPECT_EQ(std::string(31, 'N'), unit_base_name(std::string(40, 'N') + ".STB"));
    EXPECT_EQ("run/SOLVE.IDX", index_path_of("run/SOLVE.STB"));
    EXPECT_EQ("a.b/SOLVE.IDX", index_path_of("a.b/SOLVE"));
    EXPECT_TRUE(is_routine_name("DSYTRF_ROOK"));
    for (const char* damaged : {"", "A B", "A\x01", "\x7f"})
        EXPECT_FALSE(is_routine_name(damaged)) << damaged;
}

TEST(ReadProgramUnit, RandomBytesNeverCrash)
{
    ScratchDirectory scratch;
    std::mt19937 random(8);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 400, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() % 4 == 0 ? "LECSFXBNAP"[random() % 10] : random());
        write_file("NOISE.STB", bytes);
        ProgramUnit unit;
        testing::internal::CaptureStderr();
        read_program_unit("NOISE.STB", ProgramReading{}, unit);
        testing::internal::GetCapturedStderr();
        for (const ProgramCall& call : unit.calls)
            EXPECT_TRUE(is_routine_name(call.symbol.name));
        for (const std::string& entry : unit.entries)
            EXPECT_TRUE(is_routine_name(entry));
    }
}
