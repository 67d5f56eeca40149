// A whole program read from small fixtures of STB, entry and index files:
// calls resolved through entries and 8-character names as pass 2 finds
// them, routines without an STB file, units met twice, COMMON blocks and
// INCLUDE files, and entry files that cannot be read.

#include "program/program_model.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/testing/test_support.h"
#include "program/testing/program_fixtures.h"

namespace fs = std::filesystem;

namespace {

// Joins the names with commas in the list's own order, so a wrong order or a unit listed twice
// shows in the text. The numbers must be unit numbers of this same `model`.
std::string names_of(const ProgramModel& model, const std::vector<int>& units)
{
    std::string text;
    for (const int unit : units)
        text += (text.empty() ? "" : ",") + model.units[unit].name;
    return text;
}

// "MAIN: SWAP>MOVE LIB>- | MOVE[MAIN]: <MAIN || entries SWAP>MOVE ||
// outside LIB:S[MAIN]": each unit with the units calling it, its calls
// and where they lead ("-": a routine without STB file), its called-by
// records ("-" for a caller without one); then the entries and the
// routines without STB file, with their callers and callees.
std::string dump(const ProgramModel& model)
{
    std::string text;
    for (const ProgramUnit& unit : model.units) {
        text += (text.empty() ? "" : " | ") + unit.name;
        if (!unit.calling_units.empty())
            text += "[" + names_of(model, unit.calling_units) + "]";
        text += ":";
        for (const ProgramCall& call : unit.calls)
            text += " " + call.symbol.name + ">" +
                    (call.callee >= 0 ? model.units[call.callee].name : "-");
        for (const ProgramCaller& caller : unit.callers)
            text += " <" + caller.name + (caller.unit < 0 ? "-" : "");
    }
    text += " || entries";
    for (const auto& [entry, unit] : model.unit_of_entry)
        text += " " + entry + ">" + model.units[unit].name;
    text += " || outside";
    for (const OutsideRoutine& routine : model.outside) {
        text += " " + routine.name + ":" + routine.kind + "[" + names_of(model, routine.callers) +
                "]";
        // Callees come from called-by records alone, so they are shown only for a routine that
        // some unit's records name: `OTHER:X[ZETA]<SOLVE` is called by ZETA and recorded as a
        // caller by SOLVE.
        if (!routine.callees.empty())
            text += "<" + names_of(model, routine.callees);
    }
    return text;
}

using Files = std::vector<std::pair<std::string, std::string>>;

// Writes `files` (STB files from their compact text, the others as they
// are) and returns the STB files' paths in name order.
std::vector<std::string> write_fixture(const Files& files)
{
    std::vector<std::string> stb_paths;
    for (const auto& [path, text] : files) {
        // Paths such as `run/MAIN.STB` need their directory made first; a bare name has no parent
        // path and goes straight into the current directory.
        if (fs::path(path).has_parent_path())
            fs::create_directories(fs::path(path).parent_path());
        const std::string extension = fs::path(path).extension().string();
        // Both spellings count as STB files, so that `shortnam.stb` is written from its compact
        // text and read as a unit, not written as plain text.
        if (extension == ".STB" || extension == ".stb") {
            write_stb(path, text);
            stb_paths.push_back(path);
        } else {
            write_file(path, text);
        }
    }
    std::sort(stb_paths.begin(), stb_paths.end());
    return stb_paths;
}

// What one reading gives: its result code, the linked model, and all it wrote to stderr.
struct ProgramRead {
    int result = PROGRAM_READ;
    ProgramModel model;
    std::string errors;
};

// Stderr is captured around read_program alone, so the tests can compare the messages as whole
// strings. Messages about units passed over and files that cannot be opened still arrive with
// `quiet` set.
ProgramRead read_quietly(const std::vector<std::string>& paths)
{
    ProgramRead read;
    ProgramReading reading;
    reading.quiet = true;
    testing::internal::CaptureStderr();
    read.result = read_program(paths, reading, read.model);
    read.errors = testing::internal::GetCapturedStderr();
    return read;
}

// Builds the content of an entry file: the unit's name and a closing NUL, at which entry_file cuts
// the name. The NUL is added as a character, since a string made from a plain literal would end
// before it.
std::string ent(const char* unit)
{
    return std::string(unit) + '\0';
}

}  // namespace

// Each case is a small program whose links are compared as one dump text, so a wrong callee,
// caller list, entry or outside routine fails it. In the compact text a name is followed by two
// letters; the second letter of an external reference or called-by record returns as the kind in
// the dump, so `LIB EF` in MAIN, the first unit met, gives `LIB:F` although later units have `LIB
// ES`.
TEST(ReadProgram, ResolvesEveryCallOnceAsPass2FindsItsCallee)
{
    // For the 8-character names, take DSYTRF_RK with only DSYTRF_R.STB there: no unit or entry has
    // the name and no DSYTRF_RK.ENT exists, but its 9 characters exceed 8, so resolve_call looks
    // up DSYTRF_R.STB and reaches the unit read from it, DSYTRF_ROOK.
    const struct {
        const char* title;
        Files files;
        const char* expected;
    } cases[] = {
        {"an entry call goes to the unit whose records hold the entry",
         {{"MAIN.STB", "MAIN LX SWAP ES"}, {"MOVE.STB", "MOVE LS SWAP LS"}},
         "MAIN: SWAP>MOVE | MOVE[MAIN]: || entries SWAP>MOVE || outside"},
        {"a unit of the called name comes before an entry of that name",
         {{"MAIN.STB", "MAIN LX SWAP ES"}, {"MOVE.STB", "MOVE LS SWAP LS"},
          {"SWAP.STB", "SWAP LS"}},
         "MAIN: SWAP>SWAP | MOVE: | SWAP[MAIN]: || entries SWAP>MOVE || outside"},
        {"two units claim an entry: the entry file beside the first settles it",
         {{"MAIN.STB", "MAIN LX SWAP ES"}, {"ONE.STB", "ONE LS SWAP LS"},
          {"TWO.STB", "TWO LS SWAP LS"}, {"SWAP.ENT", ent("TWO")}},
         "MAIN: SWAP>TWO | ONE: | TWO[MAIN]: || entries SWAP>TWO || outside"},
        {"without an entry file the first by name keeps the entry",
         {{"MAIN.STB", "MAIN LX SWAP ES"}, {"ONE.STB", "ONE LS SWAP LS"},
          {"TWO.STB", "TWO LS SWAP LS"}},
         "MAIN: SWAP>ONE | ONE[MAIN]: | TWO: || entries SWAP>ONE || outside"},
        {"an entry lost from its unit's records: the entry file beside the caller",
         {{"run/MAIN.STB", "MAIN LX LOST ES GONE ES"}, {"run/ONE.STB", "ONE LS"},
          {"run/LOST.ENT", ent("ONE")}, {"run/GONE.ENT", ent("NOWHERE")},
          {"LOST.ENT", ent("MAIN")}},
         "MAIN: GONE>- LOST>ONE | ONE[MAIN]: || entries || outside GONE:S[MAIN]"},
        {"the default reading's 8-character STB file: the unit written last there",
         {{"MAIN.STB", "MAIN LX DSYTRF_RK ES DSYTRF_ROOK ES"}, {"DSYTRF_R.STB", "DSYTRF_ROOK LS"}},
         "DSYTRF_ROOK[MAIN]: | MAIN: DSYTRF_RK>DSYTRF_ROOK DSYTRF_ROOK>DSYTRF_ROOK || entries "
         "|| outside"},
        {"the standard reading's whole names keep such units apart",
         {{"MAIN.STB", "MAIN LX DSYTRF_RK ES DSYTRF_ROOK ES"},
          {"DSYTRF_RK.STB", "DSYTRF_RK LS"}, {"DSYTRF_ROOK.STB", "DSYTRF_ROOK LS"}},
         "DSYTRF_RK[MAIN]: | DSYTRF_ROOK[MAIN]: | MAIN: DSYTRF_RK>DSYTRF_RK "
         "DSYTRF_ROOK>DSYTRF_ROOK || entries || outside"},
        {"the whole name's entry file comes before the 8-character STB file",
         {{"MAIN.STB", "MAIN LX LONGNAME_X ES LONGNAME_Y ES"}, {"LONGNAME.STB", "LONGNAME LS"},
          {"ONE.STB", "ONE LS"}, {"LONGNAME_X.ENT", ent("ONE")}},
         "LONGNAME[MAIN]: | MAIN: LONGNAME_X>ONE LONGNAME_Y>LONGNAME | ONE[MAIN]: || entries "
         "|| outside"},
        {"then the 8-character entry file; an STB file is found in any case",
         {{"MAIN.STB", "MAIN LX LONGENTRY1 ES SHORTNAME_A ES"}, {"SOLVE.STB", "SOLVE LS"},
          {"LONGENTR.ENT", ent("SOLVE")}, {"shortnam.stb", "SHORTNAME_B LS"}},
         "MAIN: LONGENTRY1>SOLVE SHORTNAME_A>SHORTNAME_B | SHORTNAME_B[MAIN]: | SOLVE[MAIN]: "
         "|| entries || outside"},
        {"an entry file names a unit by its 8-character STB file too",
         {{"MAIN.STB", "MAIN LX SWAP ES"}, {"SWAP.ENT", ent("LONGNAME_B")},
          {"LONGNAME.STB", "LONGNAME_A LS"}},
         "LONGNAME_A[MAIN]: | MAIN: SWAP>LONGNAME_A || entries || outside"},
        {"a name holding a path never leads to a file",
         {{"sub/MAIN.STB", "MAIN LX ../X ES"}, {"sub/ONE.STB", "ONE LS"}, {"X.ENT", ent("ONE")},
          {"sub/TWO.STB", "TWO LS ../Y ES"}},
         "MAIN: ../X>- | ONE: | TWO: ../Y>- || entries || outside ../X:S[MAIN] ../Y:S[TWO]"},
        {"routines without STB file: the kind of the first call, every caller, and the "
         "units whose called-by records name them",
         {{"MAIN.STB", "MAIN LX LIB EF SOLVE ES"},
          {"SOLVE.STB", "SOLVE LS LIB ES OTHER CX MAIN CX"},
          {"ZETA.STB", "ZETA LS LIB ES OTHER ES"}},
         "MAIN: LIB>- SOLVE>SOLVE | SOLVE[MAIN]: LIB>- <MAIN <OTHER- | ZETA: LIB>- OTHER>- "
         "|| entries || outside LIB:F[MAIN,SOLVE,ZETA] OTHER:X[ZETA]<SOLVE"},
        {"a unit calls itself; block data calls nothing",
         {{"REC.STB", "REC LS REC ES"}, {"GRIDBD.STB", "GRIDBD LB REC ES"}},
         "GRIDBD: | REC[REC]: REC>REC || entries || outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A new directory for each case keeps the files of one from reaching the next: the
        // SWAP.ENT that sends SWAP to TWO in the third case would change the fourth, which expects
        // ONE for lack of that file.
        ScratchDirectory scratch;
        const ProgramRead read = read_quietly(write_fixture(c.files));
        EXPECT_EQ(PROGRAM_READ, read.result);
        EXPECT_EQ("", read.errors);
        // Looking for an entry file that does not exist is normal in most of these cases and must
        // not count as a failure.
        EXPECT_EQ(0, read.model.read_failures);
        EXPECT_EQ(c.expected, dump(read.model));
        // Every call and record points where its name says.
        for (const ProgramUnit& unit : read.model.units) {
            for (const ProgramCall& call : unit.calls) {
                // Comparing the two tests for unequal demands that exactly one of the numbers is
                // set: a call leads either to a unit or to an outside routine, never to both or
                // neither.
                EXPECT_NE(call.callee < 0, call.outside < 0);
                if (call.outside >= 0) {
                    EXPECT_EQ(call.symbol.name, read.model.outside[call.outside].name);
                }
            }
        }
    }
}

// Units of one name in two files: the first by path is kept, whatever the
// order of the arguments, and the other is told; a file named twice is
// read once.
TEST(ReadProgram, KeepsTheFirstOfUnitsThatShareAName)
{
    ScratchDirectory scratch;
    write_fixture({{"a/SOLVE.STB", "SOLVE LS A ES"}, {"b/SOLVE.STB", "SOLVE LS B ES"}});
    // The kept file comes second here, so the result rests on the sorting by path in unique_units
    // and not on the order given. Reading b/SOLVE.STB twice would bring a second message and a
    // count of 3.
    const ProgramRead read = read_quietly({"b/SOLVE.STB", "a/SOLVE.STB", "b/SOLVE.STB"});
    EXPECT_EQ("Unit SOLVE in b/SOLVE.STB passed over: already read from a/SOLVE.STB\n",
              read.errors);
    // The call of A, not B, shows that the records kept are those of a/SOLVE.STB, not just its
    // name.
    EXPECT_EQ("SOLVE: A>- || entries || outside A:S[SOLVE]", dump(read.model));
    EXPECT_EQ(2, read.model.files_read);

    // An STB file that is missing is told on stderr and leaves the program empty, but is not
    // counted in read_failures.
    const ProgramRead none = read_quietly({"MISSING.STB"});
    EXPECT_EQ(PROGRAM_EMPTY, none.result);
    EXPECT_EQ("Cannot open MISSING.STB\n", none.errors);
    EXPECT_EQ(0, none.model.read_failures);
}

TEST(ReadProgram, GathersBlocksAndIncludeFilesOfEveryUnit)
{
    ScratchDirectory scratch;
    // SETUP has a member in CTL and one in blank common, CHECK has one in CTL, and LONE has none
    // in any block, so LONE must not turn up among the users.
    write_fixture({{"SETUP.STB", "SETUP LS CTL LN IFLAG NV N BV"},
                   {"CHECK.STB", "CHECK LS CTL LN EPS NV"},
                   {"LONE.STB", "LONE LS X LV"}});
    write_file("SETUP.IDX", "MODLEX-INDEX\t1\nunit\tSETUP\tSUBROUTINE\ts.f\t1\t6\n"
                            "include\tctl.inc\tinc/ctl.inc\t2\ts.f\n"
                            "include\tctl.inc\tinc/ctl.inc\t4\ts.f\n"
                            "name\tCTL\t2\tdeclared\tctl\tinc/ctl.inc\n"
                            "name\tIFLAG\t2\tdeclared\tiflag\tinc/ctl.inc\n"
                            "name\tN\t3\tdeclared\tn\ts.f\n");
    const ProgramRead read = read_quietly({"CHECK.STB", "LONE.STB", "SETUP.STB"});
    EXPECT_EQ("", read.errors);
    std::string users;
    for (const auto& [block, units] : read.model.common_users)
        users += "/" + block + "/" + names_of(read.model, units) + " ";
    // Blank common has the empty name, which sorts first and shows as `//`.
    EXPECT_EQ("//SETUP /CTL/CHECK,SETUP ", users);
    ASSERT_EQ(1u, read.model.include_users.size());
    EXPECT_EQ("SETUP", names_of(read.model, read.model.include_users.at("inc/ctl.inc")));
    EXPECT_TRUE(read.model.any_index);
    const ProgramUnit& setup = read.model.units[read.model.unit_of_name.at("SETUP")];
    EXPECT_EQ("iflag", spelling_of(setup, "IFLAG"));
    // Units are sorted by name, so number 0 is CHECK. It has no index, and spelling_of then
    // returns the name as given.
    EXPECT_EQ("EPS", spelling_of(read.model.units[0], "EPS"));
    ASSERT_NE(nullptr, find_block(setup, "CTL"));
    EXPECT_EQ(nullptr, find_block(setup, "GRID"));
}

// An entry file that is there but cannot be read is told once with the
// system's reason and counted, however many calls lead to it; the calls
// then reach no unit. A fault anywhere else in the linking changes nothing.
TEST(ReadProgram, AnUnreadableEntryFileIsToldOnceAndCounted)
{
    ScratchDirectory scratch;
    // MAIN and MOVE both call SWAP, which only SWAP.ENT leads to a unit, so two calls depend on
    // one file.
    const std::vector<std::string> paths = write_fixture(
        {{"MAIN.STB", "MAIN LX SWAP ES"}, {"MOVE.STB", "MOVE LS SWAP ES"}, {"ONE.STB", "ONE LS"},
         {"SWAP.ENT", ent("ONE")}});
    // The units are read once, before any fault is set, so that the faults below meet only the
    // reads made by linking. link_program takes its vector by value, and each run therefore works
    // on a fresh copy of `units`.
    std::vector<ProgramUnit> units;
    ProgramReading reading;
    reading.quiet = true;
    for (const std::string& path : paths) {
        units.emplace_back();
        ASSERT_EQ(UNIT_READ, read_program_unit(path, reading, units.back()));
    }
    ProgramModel model;
    // This first run without a fault gives both the text to compare with and the number of read
    // calls, which bounds the loop below.
    inject_read_fault(0);
    link_program(units, model);
    const long calls = counted_read_calls();
    const std::string clean = dump(model);
    ASSERT_EQ("MAIN: SWAP>ONE | MOVE: SWAP>ONE | ONE[MAIN,MOVE]: || entries || outside", clean);
    ASSERT_GE(calls, 2);
    long failed_runs = 0;
    for (long call = 1; call <= calls; ++call) {
        SCOPED_TRACE(call);
        inject_read_fault(call);
        testing::internal::CaptureStderr();
        // The model can be used again for each run because link_program resets it first,
        // read_failures included.
        link_program(units, model);
        const std::string errors = testing::internal::GetCapturedStderr();
        inject_read_fault(0);
        // A fault that causes no counted failure must leave no trace: the same links as the clean
        // run and no message.
        if (model.read_failures == 0) {
            EXPECT_EQ(clean, dump(model));
            EXPECT_EQ("", errors);
            continue;
        }
        ++failed_runs;
        // One failure and one message for two calls: entry_file keeps the failed result under its
        // path, so MOVE's call finds it there and does not read again.
        EXPECT_EQ(1, model.read_failures);
        EXPECT_EQ("Cannot read SWAP.ENT (5; Input/output error)\n", errors);
        // The failed entry names no unit, and SWAP is too short for an 8-character look-up, so
        // both calls end at an outside routine SWAP and ONE loses its callers.
        EXPECT_EQ("MAIN: SWAP>- | MOVE: SWAP>- | ONE: || entries || outside SWAP:S[MAIN,MOVE]",
                  dump(model));
    }
    EXPECT_GE(failed_runs, 2);  // the open and the read
}
