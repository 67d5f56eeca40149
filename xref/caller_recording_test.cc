// Tests of caller recording: where a callee's file is found, when a
// caller counts as listed already, and where the record goes.

#include "xref/caller_recording.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/testing/test_support.h"
#include "xref/xref_test_files.h"

namespace {

// Records `caller` (kind "X") as a caller of `callee`; returns stderr.
std::string record(const char* caller, const char* callee)
{
    testing::internal::CaptureStderr();
    record_caller(make_called_by_record(caller, CATEGORY_LETTER_PROGRAM), callee);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(RecordCaller, AppendsAfterPass1RecordsAndOnlyOncePerCaller)
{
    ScratchDirectory scratch;
    // A pass-1 record named like a caller is no called-by record.
    write_file("SOLVE.STB", stb_bytes("SOLVE L S, MAIN L V"));

    EXPECT_EQ("", record("MAIN", "SOLVE"));
    EXPECT_EQ("", record("OTHER", "SOLVE"));
    EXPECT_EQ("", record("MAIN", "SOLVE"));   // found past the last record
    EXPECT_EQ("", record("OTHER", "SOLVE"));
    EXPECT_EQ("", record("main", "SOLVE"));   // capitals and small letters differ
    EXPECT_EQ("SOLVE L S, MAIN L V, MAIN C X, OTHER C X, main C X", dump_stb("SOLVE.STB"));
}

TEST(RecordCaller, FindsTheCalleeByShortNameAndThroughEntryFiles)
{
    ScratchDirectory scratch;
    write_file("LONGNAME.STB", stb_bytes("LONGNAME12 L S"));
    write_file("SOLVERUN.STB", stb_bytes("SOLVERUNIT L S"));
    write_file("ENTRYNAM.ENT", std::string("SOLVERUNIT\0", 11));
    write_file("BOTH.STB", stb_bytes("BOTH L F"));
    write_file("BOTH.ENT", std::string("SOLVERUNIT\0", 11));
    write_file("lower.stb", stb_bytes("LOWER L S"));

    EXPECT_EQ("", record("MAIN", "LONGNAME12"));
    EXPECT_EQ("", record("MAIN", "LONGNAME34"));    // same 8 characters, same file
    EXPECT_EQ("", record("MAIN", "ENTRYNAMELONG"));  // entry file of its first 8
    EXPECT_EQ("", record("CALLER2", "BOTH"));        // the STB file wins
    EXPECT_EQ("", record("MAIN", "LOWER"));          // name differing in case
    EXPECT_EQ("LONGNAME12 L S, MAIN C X", dump_stb("LONGNAME.STB"));
    EXPECT_EQ("SOLVERUNIT L S, MAIN C X", dump_stb("SOLVERUN.STB"));
    EXPECT_EQ("BOTH L F, CALLER2 C X", dump_stb("BOTH.STB"));
    EXPECT_EQ("LOWER L S, MAIN C X", dump_stb("lower.stb"));
}

TEST(RecordCaller, ReportsCalleesWithoutFileInTheCurrentDirectory)
{
    ScratchDirectory scratch;
    mkdir("SUB", 0755);
    write_file("SUB/X.STB", stb_bytes("X L S"));
    write_file("SUB\\X.STB", stb_bytes("X L S"));
    write_file("EMPTY.ENT", "");
    write_file("DANGLING.ENT", std::string("NOUNIT\0", 7));
    write_file("SLASH.ENT", std::string("SUB/X\0", 6));
    write_file("BACKSL.ENT", std::string("SUB\\X\0", 6));
    const char* callees[] = {
        "LIBRARY",        // neither STB nor entry file
        "EMPTY",          // entry file without unit name
        "DANGLINGENTRY",  // entry file names a unit without STB file
        "SUB/X",          // callee names leading elsewhere
        "SUB\\X",
        "SLASH",          // entry files naming units elsewhere
        "BACKSL",
    };
    for (const char* callee : callees) {
        SCOPED_TRACE(callee);
        EXPECT_EQ(std::string("Cannot open ") + callee + " symbol table file\n",
                  record("MAIN", callee));
    }
    EXPECT_EQ("X L S", dump_stb("SUB/X.STB"));
    EXPECT_EQ("X L S", dump_stb("SUB\\X.STB"));
}

TEST(RecordCaller, DamagedFileGetsItsRecordAfterTheLastWholeRecord)
{
    ScratchDirectory scratch;
    write_file("SOLVE.STB", stb_bytes("SOLVE L S, A A V") + "junk!");
    write_file("FN.STB", stb_bytes("FN L F, MAIN C X") + std::string(10, 'C'));

    EXPECT_EQ("", record("MAIN", "SOLVE"));
    EXPECT_EQ("", record("MAIN", "FN"));  // the tail hides no record
    EXPECT_EQ("SOLVE L S, A A V, MAIN C X", dump_stb("SOLVE.STB"));
    EXPECT_EQ("FN L F, MAIN C X +10", dump_stb("FN.STB"));
}

TEST(RecordCaller, FileThatCannotBeRewrittenStaysAsItWas)
{
    ScratchDirectory scratch;
    write_file("SOLVE.STB", stb_bytes("SOLVE L S"));
    // A file with a second name is not written in place: that would
    // change the other name's file too. It is rewritten, here in vain.
    ASSERT_EQ(0, link("SOLVE.STB", "OTHER.STB"));
    mkdir("SOLVE.$$$", 0755);
    EXPECT_EQ("Cannot open SOLVE.$$$\n", record("MAIN", "SOLVE"));
    EXPECT_EQ("SOLVE L S", dump_stb("SOLVE.STB"));
    EXPECT_EQ("SOLVE L S", dump_stb("OTHER.STB"));
    rmdir("SOLVE.$$$");
    EXPECT_EQ("", record("MAIN", "SOLVE"));
    EXPECT_EQ("SOLVE L S, MAIN C X", dump_stb("SOLVE.STB"));
    EXPECT_EQ("SOLVE L S", dump_stb("OTHER.STB"));
}

TEST(RecordCaller, FailedAppendLeavesTheFileAsItWas)
{
    const long failing_calls[] = {1, 2};  // the append's write, its close
    for (const long failing : failing_calls) {
        SCOPED_TRACE(failing);
        ScratchDirectory scratch;
        write_file("SOLVE.STB", stb_bytes("SOLVE L S"));
        inject_file_fault(failing);
        const std::string errors = record("MAIN", "SOLVE");
        inject_file_fault(0);
        EXPECT_EQ("Cannot write SOLVE.STB\n", errors);
        EXPECT_EQ("SOLVE L S", dump_stb("SOLVE.STB"));
    }
}

TEST(RecordCaller, ManyCallersThroughOnePhaseGiveTheSameBytes)
{
    ScratchDirectory scratch;
    const std::string pass1 = stb_bytes("HUB L S, A A V, N A V");
    // A trailing run left from an earlier run that was never stripped,
    // longer than one block of the backward walk.
    std::string old_run, callers, expected_run;
    for (int i = 0; i < 300; ++i) {
        old_run += "OLD" + std::to_string(i) + " C X, ";
        callers += "NEW" + std::to_string(i) + " C X, ";
    }
    write_file("HUB.STB", pass1 + stb_bytes(old_run));
    write_file("HUBENTRY.ENT", std::string("HUB\0", 4));
    write_file("lower.stb", stb_bytes("LOWER L S"));

    CallerMemory memory;
    auto record_through_memory = [&](const std::string& caller, const char* callee) {
        testing::internal::CaptureStderr();
        record_caller(memory, make_called_by_record(caller.c_str(), CATEGORY_LETTER_PROGRAM),
                      callee);
        return testing::internal::GetCapturedStderr();
    };
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        const std::string name = "NEW" + std::to_string(i);
        EXPECT_EQ("", record_through_memory(name, "HUB"));
        EXPECT_EQ("", record_through_memory(name, "HUBENTRY"));  // the same file
        EXPECT_EQ("", record_through_memory("OLD" + std::to_string(299 - i), "HUB"));
        EXPECT_EQ("Cannot open LIBRARY symbol table file\n",
                  record_through_memory(name, "LIBRARY"));  // told every time
    }
    // Names that open no file have had the directory listed; a file whose
    // name differs in case is still found.
    EXPECT_EQ("", record_through_memory("NEW0", "LOWER"));
    // Nothing is written before the phase ends, and then each file once.
    EXPECT_EQ("LOWER L S", dump_stb("lower.stb"));
    const long calls_before = counted_file_calls();
    write_held_files(memory);
    EXPECT_EQ(calls_before + 4, counted_file_calls());  // each appended: a write, a close
    EXPECT_EQ(pass1 + stb_bytes(old_run + callers), read_file("HUB.STB"));
    EXPECT_EQ("LOWER L S, NEW0 C X", dump_stb("lower.stb"));
}

// A file that another writer replaced or changed between its reading and
// its writing is left as that writer made it: writing the stale copy
// would undo its work. Both ways of writing (an append, and a rewrite
// that strips an earlier run's records) check.
TEST(RecordCaller, FileChangedSinceItWasReadIsLeftAlone)
{
    const struct {
        const char* name;
        const char* records;  // as read: with old called-by records, a rewrite
        const char* change;
    } cases[] = {
        {"append, replaced", "SOLVE L S", "replaced"},
        {"append, grown", "SOLVE L S", "grown"},
        {"append, removed", "SOLVE L S", "removed"},
        {"rewrite, replaced", "SOLVE L S, OLD C X", "replaced"},
        {"rewrite, grown", "SOLVE L S, OLD C X", "grown"},
        {"rewrite, removed", "SOLVE L S, OLD C X", "removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        write_file("SOLVE.STB", stb_bytes(c.records));
        CallerMemory memory;
        std::string message;
        ASSERT_EQ(0, hold_stb_file(memory, "SOLVE.STB", true, message));
        record_caller(memory, make_called_by_record("MAIN", CATEGORY_LETTER_PROGRAM), "SOLVE");
        const std::string change = c.change;
        std::string now;
        if (change == "replaced") {
            now = stb_bytes("SOLVE L S, X A V");
            write_file("NEW.STB", now);
            ASSERT_EQ(0, rename("NEW.STB", "SOLVE.STB"));
        } else if (change == "grown") {
            now = read_file("SOLVE.STB") + stb_bytes("OTHER C X");
            write_file("SOLVE.STB", now);
        } else {
            ASSERT_EQ(0, unlink("SOLVE.STB"));
        }
        testing::internal::CaptureStderr();
        write_held_files(memory);
        EXPECT_EQ("SOLVE.STB changed during the run\n", testing::internal::GetCapturedStderr());
        EXPECT_EQ(1, memory.failures);
        if (change == "removed")
            EXPECT_FALSE(file_exists("SOLVE.STB"));
        else
            EXPECT_EQ(now, read_file("SOLVE.STB"));
        EXPECT_FALSE(file_exists("SOLVE.$$$"));
    }
}
