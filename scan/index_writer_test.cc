// Pass 1's index files (/W) on a fixture program, checked against index
// text written out by hand.

#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/index_reader.h"
#include "common/source_digest.h"
#include "common/testing/test_support.h"
#include "scan/driver.h"

namespace {

// Takes the place of the step that starts the next pass: both arguments are ignored, nothing is
// launched and 0 is returned, so what a test finds on disk afterwards comes from pass 1 alone.
int start_nothing(const std::string&, const std::vector<std::string>&) { return 0; }

// Runs pass 1 inside the test process, with `arguments` as its command line. Nothing is returned,
// so a caller judges the run by the files it leaves; a test that needs the exit status or the
// error text goes through run_program instead.
void run_pass(const std::vector<std::string>& arguments)
{
    ScanHooks hooks;
    hooks.start_next_pass = start_nothing;
    // Messages are captured and then dropped to keep the test output quiet. The capture has to be
    // ended by the matching get call, since googletest allows only one stderr capture at a time.
    testing::internal::CaptureStderr();
    run_scan_pass(StartUp{"MODLEX", arguments}, hooks);
    testing::internal::GetCapturedStderr();
}

// A block over two lines of an INCLUDE file, one continued in a second
// COMMON statement, blank common, bounds from named constants, CHARACTER
// members, DOUBLE PRECISION, EQUIVALENCE into COMMON, ENTRY, a unit that
// goes on after an INCLUDE file ends, and the same block laid out
// otherwise in a second unit.
void write_fixture()
{
    write_file("CTL.INC",
               "C     The control block, shared by SETUP and its callers.\n"
               "      INTEGER IFLAG\n"
               "      REAL TOL(3)\n"
               "      COMMON /CTL/ IFLAG,\n"
               "     &             TOL\n");
    // Included just before END, so the unit's last line must come from layout.for (17) again after
    // this one-line file has ended.
    write_file("TAIL.INC", "      SAVE /STATE/\n");
    write_file("layout.for",
               "      SUBROUTINE Setup(N)\n"
               "      INTEGER N\n"
               "      INCLUDE 'CTL.INC'\n"
               "      PARAMETER (MAXN = 10, MAX2 = MAXN*2 + 1)\n"
               "      CHARACTER*8 Label, NAMES(MAXN)\n"
               "      DOUBLE PRECISION Work(0:MAXN, 2)\n"
               "      COMMON /STATE/ LABEL, WORK\n"
               "      COMMON // SCRATCH(MAX2)\n"
               "      COMMON /STATE/ NAMES, LEVEL\n"
               "      REAL PAIR(2)\n"
               "      EQUIVALENCE (PAIR(2), TOL(1)), (Scratch, Other)\n"
               "      IFLAG = N\n"
               "      RETURN\n"
               "      ENTRY Reset\n"
               "      IFLAG = 0\n"
               "      INCLUDE 'TAIL.INC'\n"
               "      END\n"
               "      SUBROUTINE CHECK\n"
               "      REAL EPS\n"
               "      INTEGER JFLAG\n"
               "      COMMON /CTL/ EPS, JFLAG\n"
               "      CALL SETUP(1)\n"
               "      END\n");
}

// The layout worked by hand: in STATE, LABEL takes 8 bytes at 0; WORK has (10 - 0 + 1) * 2 = 22
// elements of 8 bytes, so 176 bytes at 8; NAMES has 10 elements of 8 bytes at 184; LEVEL takes 4
// bytes at 264, which gives 268. PAIR(2) lies 4 bytes into PAIR and shares its place with TOL(1),
// so PAIR starts at 0 and TOL at 4. The text is compared whole, so record order counts: use
// records follow the reading order through the INCLUDE files, while name records do not follow
// lines.
const char expected_setup[] =
    "MODLEX-INDEX\t2\n"
    "unit\tSETUP\tSUBROUTINE\tlayout.for\t1\t17\n"
    "source\tlayout.for\t575\t515dad09f2045598\n"
    "source\tCTL.INC\t145\t9aaf4bfaac6b4335\n"
    "source\tTAIL.INC\t19\ta41b1f91a2a37f4b\n"
    "entry\tRESET\t14\tlayout.for\n"
    "include\tCTL.INC\tCTL.INC\t3\tlayout.for\n"
    "include\tTAIL.INC\tTAIL.INC\t16\tlayout.for\n"
    "common\tCTL\t4\tCTL.INC\t16\n"
    "member\tCTL\t1\tIFLAG\tINTEGER\t4\t\t1\t0\t4\tCTL.INC\n"
    "member\tCTL\t2\tTOL\tREAL\t4\t(3)\t3\t4\t4\tCTL.INC\n"
    "common\tSTATE\t7\tlayout.for\t268\n"
    "member\tSTATE\t1\tLABEL\tCHARACTER\t8\t\t1\t0\t7\tlayout.for\n"
    "member\tSTATE\t2\tWORK\tREAL\t8\t(0:MAXN,2)\t22\t8\t7\tlayout.for\n"
    "member\tSTATE\t3\tNAMES\tCHARACTER\t8\t(MAXN)\t10\t184\t9\tlayout.for\n"
    "member\tSTATE\t4\tLEVEL\tINTEGER\t4\t\t1\t264\t9\tlayout.for\n"
    "common\t\t8\tlayout.for\t84\n"
    "member\t\t1\tSCRATCH\tREAL\t4\t(MAX2)\t21\t0\t8\tlayout.for\n"
    "equivalence\t1\tPAIR(2)\t0\t11\tlayout.for\n"
    "equivalence\t1\tTOL(1)\t4\t11\tlayout.for\n"
    "equivalence\t2\tScratch\t0\t11\tlayout.for\n"
    "equivalence\t2\tOther\t0\t11\tlayout.for\n"
    "name\tN\t1\tdeclared\tN\tlayout.for\n"
    "name\tCTL\t4\tdeclared\tCTL\tCTL.INC\n"
    "name\tTOL\t3\tdeclared\tTOL\tCTL.INC\n"
    "name\tPAIR\t10\tdeclared\tPAIR\tlayout.for\n"
    "name\tIFLAG\t2\tdeclared\tIFLAG\tCTL.INC\n"
    "name\tMAXN\t4\tdeclared\tMAXN\tlayout.for\n"
    "name\tMAX2\t4\tdeclared\tMAX2\tlayout.for\n"
    "name\tSTATE\t7\tdeclared\tSTATE\tlayout.for\n"
    "name\tNAMES\t5\tdeclared\tNAMES\tlayout.for\n"
    "name\tWORK\t6\tdeclared\tWork\tlayout.for\n"
    "name\tLABEL\t5\tdeclared\tLabel\tlayout.for\n"
    "name\tSCRATCH\t8\tdeclared\tSCRATCH\tlayout.for\n"
    "name\tLEVEL\t9\tdeclared\tLEVEL\tlayout.for\n"
    "name\tOTHER\t11\tused\tOther\tlayout.for\n"
    "parameter\tMAXN\t10\n"
    "parameter\tMAX2\tMAXN*2+1\n"
    "argument\t\t1\tN\t\n"
    "use\tN\tdeclared\t2\t15\tlayout.for\n"
    "use\tIFLAG\tdeclared\t2\t15\tCTL.INC\n"
    "use\tTOL\tdeclared\t3\t12\tCTL.INC\n"
    "use\tCTL\tdeclared\t4\t15\tCTL.INC\n"
    "use\tIFLAG\tdeclared\t4\t20\tCTL.INC\n"
    "use\tTOL\tdeclared\t5\t20\tCTL.INC\n"
    "use\tMAXN\tdeclared\t4\t18\tlayout.for\n"
    "use\tMAX2\tdeclared\t4\t29\tlayout.for\n"
    "use\tMAXN\tused\t4\t36\tlayout.for\n"
    "use\tLABEL\tdeclared\t5\t19\tlayout.for\n"
    "use\tNAMES\tdeclared\t5\t26\tlayout.for\n"
    "use\tMAXN\tused\t5\t32\tlayout.for\n"
    "use\tWORK\tdeclared\t6\t24\tlayout.for\n"
    "use\tMAXN\tused\t6\t31\tlayout.for\n"
    "use\tSTATE\tdeclared\t7\t15\tlayout.for\n"
    "use\tLABEL\tdeclared\t7\t22\tlayout.for\n"
    "use\tWORK\tdeclared\t7\t29\tlayout.for\n"
    "use\tSCRATCH\tdeclared\t8\t17\tlayout.for\n"
    "use\tMAX2\tused\t8\t25\tlayout.for\n"
    "use\tSTATE\tdeclared\t9\t15\tlayout.for\n"
    "use\tNAMES\tdeclared\t9\t22\tlayout.for\n"
    "use\tLEVEL\tdeclared\t9\t29\tlayout.for\n"
    "use\tPAIR\tdeclared\t10\t12\tlayout.for\n"
    "use\tPAIR\tdeclared\t11\t20\tlayout.for\n"
    "use\tTOL\tdeclared\t11\t29\tlayout.for\n"
    "use\tSCRATCH\tdeclared\t11\t39\tlayout.for\n"
    "use\tOTHER\tdeclared\t11\t48\tlayout.for\n"
    "use\tIFLAG\tset\t12\t7\tlayout.for\n"
    "use\tN\tused\t12\t15\tlayout.for\n"
    "use\tRESET\tdeclared\t14\t13\tlayout.for\n"
    "use\tIFLAG\tset\t15\t7\tlayout.for\n"
    "use\tSTATE\tdeclared\t1\t13\tTAIL.INC\n";

// The unit's lines are counted from the start of the file, not of the unit, and only layout.for is
// a source because this unit includes nothing. Its CTL is 4 + 4 = 8 bytes, against 16 in SETUP:
// each index describes the block as its own unit declares it. The constant 1 in the CALL gives an
// actual record tied to call 1.
const char expected_check[] =
    "MODLEX-INDEX\t2\n"
    "unit\tCHECK\tSUBROUTINE\tlayout.for\t18\t23\n"
    "source\tlayout.for\t575\t515dad09f2045598\n"
    "common\tCTL\t21\tlayout.for\t8\n"
    "member\tCTL\t1\tEPS\tREAL\t4\t\t1\t0\t21\tlayout.for\n"
    "member\tCTL\t2\tJFLAG\tINTEGER\t4\t\t1\t4\t21\tlayout.for\n"
    "name\tCTL\t21\tdeclared\tCTL\tlayout.for\n"
    "name\tJFLAG\t20\tdeclared\tJFLAG\tlayout.for\n"
    "name\tEPS\t19\tdeclared\tEPS\tlayout.for\n"
    "name\tSETUP\t22\tused\tSETUP\tlayout.for\n"
    "use\tEPS\tdeclared\t19\t12\tlayout.for\n"
    "use\tJFLAG\tdeclared\t20\t15\tlayout.for\n"
    "use\tCTL\tdeclared\t21\t15\tlayout.for\n"
    "use\tEPS\tdeclared\t21\t20\tlayout.for\n"
    "use\tJFLAG\tdeclared\t21\t25\tlayout.for\n"
    "use\tSETUP\tcalled\t22\t12\tlayout.for\n"
    "call\t1\tSETUP\t22\t12\tlayout.for\tcall\t1\n"
    "actual\t1\t1\tconstant\t1\tINTEGER\t4\t0\n";

}  // namespace

TEST(IndexWriter, FixtureGivesTheHandWrittenIndexInBothReadings)
{
    // Both readings must give the same bytes.
    for (const char* reading : {"/N", "/S"}) {
        // A new directory for each reading, so that index files left by the first cannot satisfy
        // the checks of the second.
        ScratchDirectory scratch;
        write_fixture();
        run_pass({reading, "/W", "layout.for"});
        EXPECT_EQ(expected_setup, read_file("SETUP.IDX")) << reading;
        EXPECT_EQ(expected_check, read_file("CHECK.IDX")) << reading;
        UnitIndex index;
        std::string error;
        // The reader must accept what the writer made: the members are 2 of CTL, 4 of STATE and 1
        // of blank common, 7 in all.
        EXPECT_EQ(INDEX_READ, read_index_file("SETUP.IDX", index, error)) << error;
        EXPECT_EQ(7u, index.members.size());
    }
}

TEST(IndexWriter, WithoutTheFlagFilesStayAsTheyWereAndAStaleIndexGoes)
{
    ScratchDirectory scratch;
    write_fixture();
    run_pass({"layout.for"});
    // The listing without the flag is the yardstick for the last run below; the two contents are
    // kept because the run with /W writes the same files again.
    const std::vector<std::string> plain = directory_listing();
    const std::string setup_stb = read_file("SETUP.STB");
    const std::string entry = read_file("RESET.ENT");
    run_pass({"/W", "layout.for"});
    // The flag may add index files but must not change a byte of the STB and ENT files.
    EXPECT_EQ(setup_stb, read_file("SETUP.STB"));
    EXPECT_EQ(entry, read_file("RESET.ENT"));
    EXPECT_TRUE(file_exists("SETUP.IDX"));
    EXPECT_TRUE(file_exists("CHECK.IDX"));
    // Without the flag no index is written, yet the earlier ones must go, since they would
    // describe STB files that have just been replaced. Comparing whole listings also catches an
    // index left behind under its set-aside name.
    run_pass({"layout.for"});
    EXPECT_EQ(plain, directory_listing());
}

TEST(IndexWriter, HeadlessMainProgramAndUnknownBounds)
{
    ScratchDirectory scratch;
    write_file("main.for",
               "C     No PROGRAM statement.\n"
               "      COMMON /B/ A(N), K, C*(*)\n"
               "      CHARACTER C*(*)\n"
               "      EQUIVALENCE (K, A(2))\n"
               "      K = 1\n"
               "      STOP\n"
               "      END\n");
    run_pass({"/S", "/W", "main.for"});
    const std::string index = read_file("main.IDX");  // named as its STB file
    // Only the text before the first name record is compared; the name and use records are left to
    // the fixture test.
    EXPECT_EQ("MODLEX-INDEX\t2\n"
              "unit\tmain\tPROGRAM\tmain.for\t2\t7\n"
              "source\tmain.for\t143\t99a95207d3db48eb\n"
              "common\tB\t2\tmain.for\t-\n"
              "member\tB\t1\tA\tREAL\t4\t(N)\t-\t0\t2\tmain.for\n"
              "member\tB\t2\tK\tINTEGER\t4\t\t1\t-\t2\tmain.for\n"
              "member\tB\t3\tC\tCHARACTER\t*\t\t1\t-\t2\tmain.for\n"
              "equivalence\t1\tK\t0\t4\tmain.for\n"
              "equivalence\t1\tA(2)\t-\t4\tmain.for\n",
              index.substr(0, index.find("name\t")));
}

namespace {

// `count` comment lines, their lengths cycling through the sizes around
// those in which line feeds are counted, so that every stretch between two
// places asked for is counted in whole and in part steps; with `length`
// -1, empty lines, line feeds only, as many as a count of them can hold.
std::string comment_lines(int count, int& line, int length = 0)
{
    // Twelve lengths, matching the `% 12` below; the two must change together. With the leading C
    // and the line feed, a line takes two bytes more than its entry, from 2 to 129.
    static const int lengths[] = {0, 1, 14, 15, 16, 17, 62, 63, 64, 65, 71, 127};
    std::string text;
    for (int i = 0; i < count; ++i, ++line) {
        if (length < 0)
            text += "\n";
        else
            text += "C" + std::string(static_cast<std::size_t>(lengths[i % 12]), '-') + "\n";
    }
    return text;
}

// The six blanks put the statement in column 7, where fixed-form statements begin. `line` is
// raised first, so after the call it is the number of this very line, and the test can copy it as
// the expected value.
std::string statement_line(const std::string& statement, int& line)
{
    ++line;
    return "      " + statement + "\n";
}

// Returns a pointer into `index.names`, valid only while `index` lives and is unchanged, or null
// when the unit has no such name.
const IndexName* name_record(const UnitIndex& index, const std::string& name)
{
    for (const IndexName& record : index.names)
        if (record.name == name)
            return &record;
    return nullptr;
}

}  // namespace

// Long runs of comments between the places that the index asks lines of,
// before the first unit, inside it and between two units of one file: the
// lines of both readings are those the statements were written on.
TEST(IndexWriter, LinesAcrossLongStretchesOfComments)
{
    int line = 0;
    std::string text = comment_lines(40, line);
    text += statement_line("SUBROUTINE FIRST(N)", line);
    const int first_head = line;
    text += comment_lines(5, line);
    text += statement_line("INTEGER N", line);
    text += comment_lines(20000, line, -1);
    text += statement_line("REAL Alpha(100)", line);
    const int alpha = line;
    text += comment_lines(130, line);
    text += statement_line("Beta = ALPHA(N)", line);
    const int beta = line;
    text += statement_line("END", line);
    const int first_end = line;
    text += comment_lines(200, line);
    text += statement_line("SUBROUTINE SECOND", line);
    const int second_head = line;
    text += comment_lines(1, line);
    text += statement_line("Gamma = 1.0", line);
    const int gamma = line;
    text += statement_line("END", line);
    const int second_end = line;
    text += comment_lines(10, line);

    struct Expected {
        const char* name;
        int line;
        const char* how;
        const char* spelling;
    };
    for (const char* reading : {"/N", "/S"}) {
        ScratchDirectory scratch;
        write_file("long.for", text);
        run_pass({reading, "/W", "long.for"});
        UnitIndex first, second;
        std::string error;
        // ASSERT rather than EXPECT, because the checks that follow mean nothing on an index that
        // was not read.
        ASSERT_EQ(INDEX_READ, read_index_file("FIRST.IDX", first, error)) << reading << error;
        ASSERT_EQ(INDEX_READ, read_index_file("SECOND.IDX", second, error)) << reading << error;
        EXPECT_EQ(first_head, first.first_line) << reading;
        EXPECT_EQ(first_end, first.last_line) << reading;
        EXPECT_EQ(second_head, second.first_line) << reading;
        EXPECT_EQ(second_end, second.last_line) << reading;
        // N is expected on the line of the head, where it first appears, though its INTEGER
        // statement comes later and is what makes it "declared". BETA and GAMMA are only assigned
        // to, so they stay "used".
        const Expected names[] = {{"N", first_head, "declared", "N"},
                                  {"ALPHA", alpha, "declared", "Alpha"},
                                  {"BETA", beta, "used", "Beta"},
                                  {"GAMMA", gamma, "used", "Gamma"}};
        for (const Expected& expected : names) {
            const IndexName* record = name_record(first, expected.name);
            // GAMMA occurs only in the second unit, so a name missing from the first index is
            // looked up there before the test gives up.
            if (record == nullptr)
                record = name_record(second, expected.name);
            ASSERT_NE(nullptr, record) << reading << expected.name;
            EXPECT_EQ(expected.line, record->line) << reading << expected.name;
            EXPECT_EQ(expected.how, record->how) << reading << expected.name;
            EXPECT_EQ(expected.spelling, record->spelling) << reading << expected.name;
        }
    }
}

// A source path with a TAB and a backslash: the name records carry it
// escaped, and it reads back as it was.
TEST(IndexWriter, SourcePathEscapedInEveryRecord)
{
    ScratchDirectory scratch;
    // In the file name itself there is one backslash and one real TAB. A TAB separates the fields
    // of a record, so written as it is it would split the path in two.
    const std::string path = "odd\\name\tx.for";
    write_file(path, "      SUBROUTINE ODD(A)\n      B = A\n      END\n");
    run_pass({"/W", path});
    const std::string text = read_file("ODD.IDX");
    EXPECT_NE(std::string::npos, text.find("name\tB\t2\tused\tB\todd\\\\name\\tx.for\n")) << text;
    UnitIndex index;
    std::string error;
    ASSERT_EQ(INDEX_READ, read_index_file("ODD.IDX", index, error)) << error;
    EXPECT_EQ(path, index.source);
    // The two names are A and B; the unit's own name gets no name record.
    ASSERT_EQ(2u, index.names.size());
    for (const IndexName& name : index.names)
        EXPECT_EQ(path, name.source) << name.name;
}

// The earlier index goes before the new STB file takes its name; one that
// cannot be removed stops the run there, and the STB file it describes
// stays with it.
TEST(IndexWriter, IndexThatCannotBeRemovedStopsTheRun)
{
    ScratchDirectory scratch;
    write_fixture();
    run_pass({"/W", "layout.for"});
    const std::string setup_stb = read_file("SETUP.STB");
    // A different unit body under the same name: had the run gone on, SETUP.STB would have been
    // rewritten, which the last check would show.
    write_file("layout.for", "      SUBROUTINE SETUP\n      X = 1\n      END\n");
    // A directory takes the index file's place, with a file inside because std::remove can delete
    // an empty directory.
    ASSERT_EQ(0, std::remove("SETUP.IDX"));
    ASSERT_EQ(0, mkdir("SETUP.IDX", 0755));
    write_file("SETUP.IDX/kept", "");
    // Run as a separate program, since the exit status and error text are what is checked. The
    // flag is absent on purpose: an old index has to go even when no new one is to be written.
    const RunResult result = run_program(MODLEX_PATH, {"layout.for"});
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos,
              result.errors.find("Error: Cannot remove index file SETUP.IDX (21; Is a directory)\n"))
        << result.errors;
    EXPECT_EQ(setup_stb, read_file("SETUP.STB"));
}

// The digest is of the file as it is on disk, though the standard reading
// turns a branch the preprocessor would leave out into comment lines.
TEST(IndexWriter, SourceDigestIsOfTheFileAsWritten)
{
    ScratchDirectory scratch;
    // _OPENMP is not defined for the standard reading, so the CALL line is blanked to a comment
    // before it is scanned. A digest taken after that step would differ from the one computed here
    // from `text`.
    const std::string text = "      SUBROUTINE OMP(N)\n"
                             "#if defined(_OPENMP)\n"
                             "      CALL OMPSET(N)\n"
                             "#endif\n"
                             "      END\n";
    write_file("omp.F", text);
    run_pass({"/S", "/W", "omp.F"});
    UnitIndex index;
    std::string error;
    ASSERT_EQ(INDEX_READ, read_index_file("OMP.IDX", index, error)) << error;
    ASSERT_EQ(1u, index.sources.size());
    EXPECT_EQ(text.size(), index.sources[0].size);
    EXPECT_EQ(digest_text(source_digest(text.data(), text.size())), index.sources[0].digest);
}
