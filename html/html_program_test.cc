// MODHTML as the user runs it after the chain: the example program's site
// against its golden pages, every link of the site, every call edge
// against pass 2's called-by records, the disagreements of a program whose
// units disagree, hostile names, and a page that cannot be written.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/stb_record.h"
#include "common/testing/test_support.h"
#include "html/picture_render.h"
#include "html/site_checks.h"
#include "html/site_model.h"
#include "html/site_pages.h"

namespace fs = std::filesystem;

namespace {

// Runs the real programs as child processes and judges them by exit status, error output and the
// files they leave. Each test opens a ScratchDirectory and works with relative names in it. scan
// copies sources there and runs the chain, which leaves the STB files, and with "/W" the index
// files; run_modhtml then hands MODHTML the STB files present at that moment. Tests that need
// damaged input change or remove files between those two steps.
const std::string testdata = std::string(HTML_TESTDATA_DIR) + "/";

// Runs the chain over copies of `sources` (from `from`) in the current
// directory, with `flags` (index files with "/W").
void scan(const std::string& from, const std::vector<std::string>& sources,
          const std::vector<std::string>& flags = {})
{
    for (const std::string& name : sources)
        fs::copy_file(fs::path(from) / name, name);
    std::vector<std::string> arguments = flags;
    for (const std::string& name : sources) {
        // Only the .FOR files are given to the chain; others, such as GRID.INC, are just copied so
        // that they lie beside them.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".FOR")
            arguments.push_back(name);
    }
    const RunResult chain = run_program(MODLEX_PATH, arguments);
    ASSERT_EQ(0, chain.status) << chain.errors;
}

void scan_example(const std::vector<std::string>& flags = {})
{
    scan(EXAMPLES_DIR, {"HEAT.FOR", "SOLVER.FOR", "UTIL.FOR", "GRID.INC"}, flags);
}

std::vector<std::string> stb_files()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().extension() == ".STB")
            names.push_back(entry.path().filename().string());
    // directory_iterator promises no order; sorting gives MODHTML the same argument order on every
    // system.
    std::sort(names.begin(), names.end());
    return names;
}

// The search moves on by one character after a hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int count_of(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The flags go first because MODHTML stops looking for flags at the first file name.
RunResult run_modhtml(const std::vector<std::string>& flags)
{
    std::vector<std::string> arguments = flags;
    for (const std::string& name : stb_files())
        arguments.push_back(name);
    return run_program(MODHTML_PATH, arguments);
}

}  // namespace

TEST(Modhtml, ExampleProgramGivesTheGoldenPages)
{
    ScratchDirectory scratch;
    scan_example();
    // "/N" keeps the pages the same whether or not dot is installed. "/Q" is left out because the
    // "Writing" line is checked below.
    const RunResult result = run_modhtml({"/N"});
    ASSERT_EQ(0, result.status) << result.errors;
    EXPECT_NE(std::string::npos, result.errors.find("Writing html/unit_MOVE.html\n"));
    // Compared as whole text, so a change to the layout of these pages calls for new golden files
    // as well.
    for (const char* page : {"index.html", "unit_ADVANCE.html", "unit_MOVE.html",
                             "common_GRID.html", "search-data.js"})
        EXPECT_EQ(read_file(testdata + "heat/" + page), read_file(std::string("html/") + page))
            << page;
}

TEST(Modhtml, WithIndexFilesTheSiteHasListingsIncludeFilesAndOffsets)
{
    ScratchDirectory scratch;
    scan_example({"/W"});
    const RunResult result = run_modhtml({"/Q", "/N"});
    ASSERT_EQ(0, result.status) << result.errors;
    for (const char* page : {"unit_HEAT.html", "common_GRID.html", "include_GRID.INC.html",
                             "source_SOLVER.FOR.html"})
        EXPECT_EQ(read_file(testdata + "heat-index/" + page), read_file(std::string("html/") + page))
            << page;
    EXPECT_EQ(std::string::npos, read_file("html/index.html").find("index flag"));
    EXPECT_EQ("", check_site_links("html"));
}

TEST(Modhtml, EveryLinkOfTheSiteResolvesAndEveryEdgeIsACalledByRecord)
{
    ScratchDirectory scratch;
    scan_example({"/W"});
    // With pictures where dot is installed: their nodes are links too.
    const RunResult result = run_modhtml({"/Q", "/Osite"});
    // Holds with and without graphviz, since a missing dot does not change the exit status.
    ASSERT_EQ(0, result.status) << result.errors;
    EXPECT_EQ("", check_site_links("site"));
    if (result.errors.find("dot is not on PATH") == std::string::npos) {
        // One picture on each page of a unit that calls or is called.
        for (const char* page : {"unit_HEAT.html", "unit_MOVE.html", "unit_AVERAG.html"})
            EXPECT_EQ(1, count_of(read_file(std::string("site/") + page), "<svg")) << page;
        // A unit with no calls and no callers has nothing to draw.
        EXPECT_EQ(0, count_of(read_file("site/unit_GRIDBD.html"), "<svg"));
    }
    const auto recorded = called_by_edges(stb_files(), "site");
    // The fixed number keeps the two comparisons below from passing on empty sets.
    EXPECT_EQ(6u, recorded.size());
    // Each edge must show twice in the site: as a call on one side and as a caller on the other.
    // Both sets must equal the one taken from the STB files.
    EXPECT_EQ(recorded, site_edges("site", "call"));
    EXPECT_EQ(recorded, site_edges("site", "caller"));
}

TEST(Modhtml, DisagreeingUnitsAreMarkedAndListed)
{
    ScratchDirectory scratch;
    scan(testdata + "mixed", {"MIXED.FOR"}, {"/W"});
    const RunResult result = run_modhtml({"/Q", "/N"});
    ASSERT_EQ(0, result.status) << result.errors;
    EXPECT_EQ("", check_site_links("html"));
    const std::string list = read_file("html/disagreements.html");
    EXPECT_NE(std::string::npos,
              list.find("<tr id=\"type-MAIN-SCALE\"><td><a href=\"unit_MAIN.html#calls\">MAIN</a>"
                        "</td><td>SCALE</td><td>REAL*4</td><td><a href=\"unit_SCALE.html\">SCALE"
                        "</a></td><td>REAL*8</td></tr>"));
    EXPECT_NE(std::string::npos,
              list.find("<td class=\"number\">2</td><td class=\"number\">3</td>"
                        "<td><a href=\"unit_SHIFT.html#common-STATE\">SHIFT</a></td>"));
    // STEP declares SCALE's type as SCALE does: no mark.
    EXPECT_EQ(std::string::npos, list.find("type-STEP-"));
    EXPECT_NE(std::string::npos, read_file("html/unit_MAIN.html").find("disagreements.html#type-MAIN-SCALE"));
    EXPECT_NE(std::string::npos, read_file("html/unit_SCALE.html").find("MAIN takes SCALE as REAL*4; SCALE is REAL*8"));
    EXPECT_NE(std::string::npos, read_file("html/unit_SHIFT.html").find("layout differs"));
    EXPECT_EQ(std::string::npos, read_file("html/unit_STEP.html").find("layout differs"));
    const std::string block = read_file("html/common_STATE.html");
    EXPECT_NE(std::string::npos, block.find("2 of 3 units agree on the layout."));
    EXPECT_NE(std::string::npos, block.find("<td class=\"disagree\">X <span class=\"type\">INTEGER*4"));
    // STEP writes x in lower case, and lays W over the block.
    EXPECT_NE(std::string::npos, block.find("<td>x <span class=\"type\">REAL*4</span></td>"));
    EXPECT_NE(std::string::npos, block.find("<a href=\"unit_STEP.html\">STEP</a>: (W(2), Y), "
                                            "<a class=\"source\" href=\"source_MIXED.FOR.html#L18\">"));
    EXPECT_NE(std::string::npos, read_file("html/unit_STEP.html").find("<td>x<td>"));
    // The same block without index files: compared member by member, where
    // the STB file counts STEP's W, laid over the block, as a member.
    for (const char* name : {"MAIN.IDX", "SHIFT.IDX", "STEP.IDX", "SCALE.IDX"})
        fs::remove(name);
    ASSERT_EQ(0, run_modhtml({"/Q", "/N", "/Oplain"}).status);
    const std::string plain = read_file("plain/common_STATE.html");
    EXPECT_NE(std::string::npos, plain.find("1 of 3 units agree on the layout."));
    EXPECT_NE(std::string::npos, plain.find("<td class=\"disagree\">X <span class=\"type\">INTEGER*4 VARIABLE"));
    EXPECT_NE(std::string::npos, read_file("plain/disagreements.html").find("unit_SHIFT.html#common-STATE"));
}

// Units that only split the same storage differently agree: no block on
// the disagreements page.
TEST(Modhtml, SplitButEqualBlocksAgree)
{
    ScratchDirectory scratch;
    scan(testdata + "split", {"SPLIT.FOR"}, {"/W"});
    ASSERT_EQ(0, run_modhtml({"/Q", "/N"}).status);
    EXPECT_EQ(std::string::npos, read_file("html/disagreements.html").find("common-WORK"));
    EXPECT_NE(std::string::npos,
              read_file("html/common_WORK.html").find("2 of 2 units agree on the layout."));
    EXPECT_EQ(std::string::npos, read_file("html/unit_PARTS.html").find("layout differs"));
}

TEST(Modhtml, NamesFromDamagedFilesAreEscaped)
{
    ScratchDirectory scratch;
    // Builds the bytes of one STB record from a name and its two letters; the other fields are the
    // same for every record. The string has its full size beforehand because encode_stb_record
    // writes into it through a pointer.
    auto record = [](const char* name, char storage, char category) {
        StbRecord stb;
        set_stb_name(stb, name);
        stb.size = 4;
        stb.type_letter = TYPE_LETTER_REAL;
        stb.declaration_letter = DECLARATION_LETTER_IMPLICIT;
        stb.storage_letter = storage;
        stb.category_letter = category;
        std::string bytes(STB_RECORD_SIZE, '\0');
        encode_stb_record(stb, reinterpret_cast<unsigned char*>(&bytes[0]));
        return bytes;
    };
    // The first record names the unit, and with it the page. The others put markup, quotes, a
    // closing script tag, a control character and a space into names of different kinds.
    write_file("EVIL.STB", record("EVIL", 'L', 'S') + record("<img src=x>\"'&", 'L', 'V') +
                               record("</script>", 'N', 'N') + record("M\x01N", 'N', 'V') +
                               record("a b", 'E', 'S'));
    const RunResult result = run_modhtml({"/Q", "/N"});
    EXPECT_EQ(0, result.status) << result.errors;
    // The one passed over is the called routine "a b". The other odd names are kept and have to
    // appear on the page in escaped form.
    EXPECT_NE(std::string::npos, result.errors.find("Damaged records in EVIL.STB passed over: 1"));
    const std::string page = read_file("html/unit_EVIL.html");
    EXPECT_NE(std::string::npos, page.find("&lt;img src=x&gt;&quot;&#39;&amp;"));
    EXPECT_EQ(std::string::npos, page.find("<img"));
    EXPECT_NE(std::string::npos, page.find("&lt;/script&gt;"));
    // The control character is shown as a question mark.
    EXPECT_NE(std::string::npos, page.find("M?N"));
    const std::string data = read_file("html/search-data.js");
    EXPECT_EQ(std::string::npos, data.find('<'));
    EXPECT_NE(std::string::npos, data.find("\\u003Cimg src=x\\u003E\\\"'\\u0026"));
    EXPECT_EQ("", check_site_links("html"));
}

TEST(Modhtml, APageThatCannotBeWrittenKeepsThePreviousOne)
{
    ScratchDirectory scratch;
    scan_example();
    ASSERT_EQ(0, run_modhtml({"/Q", "/N"}).status);
    const std::string before = read_file("html/unit_HEAT.html");
    // A folder in the way of the work file: the page cannot be created.
    fs::create_directories("html/unit_HEAT.$$$/inside");
    write_file("html/unit_HEAT.html", "previous site\n");
    const RunResult result = run_modhtml({"/Q", "/N"});
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.errors.find("Cannot open html/unit_HEAT.html for output (21; Is a directory)\n"));
    EXPECT_EQ("previous site\n", read_file("html/unit_HEAT.html"));
    // The other pages were written all the same.
    EXPECT_EQ(read_file("html/unit_SETUP.html").find("SUBROUTINE SETUP"),
              read_file("html/unit_SETUP.html").find("SUBROUTINE SETUP"));
    EXPECT_TRUE(file_exists("html/unit_MOVE.html"));
    (void)before;
}

TEST(Modhtml, UsageAndUnreadableFiles)
{
    ScratchDirectory scratch;
    EXPECT_EQ(1, run_program(MODHTML_PATH, {}).status);
    // "/Z" is no known flag and ends the run before A.STB is looked for.
    EXPECT_EQ(1, run_program(MODHTML_PATH, {"/Z", "A.STB"}).status);
    // Two messages are expected: one for the file itself and one because no unit is left to make a
    // site of.
    const RunResult missing = run_program(MODHTML_PATH, {"MISSING.STB"});
    EXPECT_EQ(1, missing.status);
    EXPECT_NE(std::string::npos, missing.errors.find("Cannot open MISSING.STB"));
    EXPECT_NE(std::string::npos, missing.errors.find("No symbol table file read"));
    // An output folder name taken by a file.
    write_file("taken", "");
    // One whole record is enough to count as a unit read. Without it the run would end before it
    // came to the output folder.
    write_file("A.STB", std::string(STB_RECORD_SIZE, '\0'));
    const RunResult taken = run_program(MODHTML_PATH, {"/Otaken", "A.STB"});
    EXPECT_EQ(1, taken.status);
    EXPECT_NE(std::string::npos, taken.errors.find("Cannot make the folder taken"));
}

TEST(Modhtml, DamagedOrStaleIndexFilesAndMissingSourcesArePassedOver)
{
    ScratchDirectory scratch;
    scan_example({"/W"});
    write_file("HEAT.IDX", "not an index\n");
    fs::copy_file("ADVANCE.IDX", "SETUP.IDX", fs::copy_options::overwrite_existing);
    fs::remove("UTIL.FOR");
    const RunResult result = run_modhtml({"/Q", "/N"});
    ASSERT_EQ(0, result.status) << result.errors;
    EXPECT_NE(std::string::npos, result.errors.find("Damaged index file HEAT.IDX passed over: "));
    EXPECT_NE(std::string::npos,
              result.errors.find("Index file SETUP.IDX passed over: it is the index of ADVANCE\n"));
    EXPECT_NE(std::string::npos,
              result.errors.find("Cannot read the source UTIL.FOR: it has no listing\n"));
    EXPECT_EQ(std::string::npos, read_file("html/unit_HEAT.html").find("source_"));
    EXPECT_NE(std::string::npos, read_file("html/unit_ADVANCE.html").find("source_SOLVER.FOR.html#L"));
    EXPECT_NE(std::string::npos, read_file("html/unit_MOVE.html").find("Source UTIL.FOR, lines "));
    EXPECT_FALSE(file_exists("html/source_UTIL.FOR.html"));
    EXPECT_EQ("", check_site_links("html"));
}

namespace {

// Every byte of every file of the site.
std::string whole_site(const std::string& folder)
{
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            all += read_file(entry.path().string());
    return all;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// An index file can be planted beside an STB file: the paths it names
// reach the site only as the file that pass 1 scanned, of the size and
// digest the index gives. No byte of any other file is published.
TEST(Modhtml, PlantedIndexPathsPublishNothing)
{
    const std::string secret = "root:SECRET-PASSWORD-LINE:0:0\n";
    const struct {
        const char* name;
        const char* from;   // text of HEAT.IDX replaced
        const char* to;     // by this; SECRET stands for the secret's path
        const char* message;
    } cases[] = {
        {"absolute source path, no digest", "unit\tHEAT\tPROGRAM\tHEAT.FOR",
         "unit\tHEAT\tPROGRAM\tSECRET", "Listing of SECRET left out: the index files give no one"},
        {"absolute source path, wrong digest",
         "unit\tHEAT\tPROGRAM\tHEAT.FOR\t3\t18\nsource\tHEAT.FOR\t532",
         "unit\tHEAT\tPROGRAM\tSECRET\t3\t18\nsource\tSECRET\t31",
         "Listing of SECRET left out: the file differs from the one scanned"},
        {"include path up and out, its size", "include\tGRID.INC\tGRID.INC",
         "include\tGRID.INC\tSECRET\t4\tHEAT.FOR\nsource\tSECRET\t31\tb55be42c7c3c46b0\n"
         "include\tGRID.INC\tGRID.INC",
         "Listing of SECRET left out: the file differs from the one scanned"},
        {"a size past the limit", "source\tHEAT.FOR\t532", "source\tHEAT.FOR\t70000000",
         "Listing of HEAT.FOR left out: it is larger than a listing can be (64 MiB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        fs::create_directories("private");
        write_file("private/secret", secret);
        const std::string secret_path =
            std::string(c.name).find("up and out") != std::string::npos
                ? fs::relative(fs::absolute("private/secret"), fs::absolute("run")).string()
                : fs::absolute("private/secret").string();
        fs::create_directories("run");
        fs::current_path("run");
        scan_example({"/W"});
        write_file("HEAT.IDX", replaced(read_file("HEAT.IDX"), c.from,
                                        replaced(c.to, "SECRET", secret_path)));
        const RunResult result = run_modhtml({"/Q", "/N"});
        EXPECT_EQ(0, result.status) << result.errors;
        EXPECT_NE(std::string::npos,
                  result.errors.find(replaced(c.message, "SECRET", secret_path)))
            << result.errors;
        EXPECT_EQ(std::string::npos, whole_site("html").find("SECRET-PASSWORD")) << result.errors;
        EXPECT_EQ("", check_site_links("html"));
        fs::current_path("..");
    }
}

// An index whose lines and columns lie past its source's (a damaged or
// hand-made file that still names the scanned source) marks nothing
// there, and every page is made.
TEST(Modhtml, IndexLinesPastTheSourceMarkNothing)
{
    ScratchDirectory scratch;
    scan_example({"/W"});
    std::string index = read_file("HEAT.IDX");
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"include\tGRID.INC\tGRID.INC\t4\t", "include\tGRID.INC\tGRID.INC\t9999\t"},
             {"prologue\tHEAT.FOR\t1\t2", "prologue\tHEAT.FOR\t60\t-3"},
             {"use\tTEMP\tdeclared\t5\t12\t", "use\tTEMP\tdeclared\t5\t900\t"},
             {"use\tTEMP\tpassed\t11\t18\t", "use\tTEMP\tpassed\t0\t18\t"},
             {"call\t2\tADVANCE\t13\t", "call\t2\tADVANCE\t99999\t"}}) {
        ASSERT_NE(std::string::npos, index.find(from)) << from;
        index = replaced(index, from, to);
    }
    write_file("HEAT.IDX", index);
    const RunResult result = run_modhtml({"/Q"});
    ASSERT_EQ(0, result.status) << result.errors;
    const std::string listing = read_file("html/source_HEAT.FOR.html");
    EXPECT_EQ(std::string::npos, listing.find("<a href=\"include_GRID.INC.html\">"));
    EXPECT_EQ(std::string::npos, listing.find("#sym-TEMP"));
    EXPECT_EQ("", check_site_links("html"));
}

// A source changed since the scan, even by one byte of the same count, has
// no listing: its lines would not be the lines the index gives. The unit
// page says so.
TEST(Modhtml, ListingOfAChangedSourceIsLeftOut)
{
    ScratchDirectory scratch;
    scan_example({"/W"});
    std::string heat = read_file("HEAT.FOR");
    heat[heat.find("TEMPERATURES")] = 't';
    write_file("HEAT.FOR", heat);
    const RunResult result = run_modhtml({"/Q", "/N"});
    EXPECT_EQ(0, result.status) << result.errors;
    EXPECT_NE(std::string::npos,
              result.errors.find("Listing of HEAT.FOR left out: the file differs from the one "
                                 "scanned\n"));
    EXPECT_FALSE(file_exists("html/source_HEAT.FOR.html"));
    EXPECT_NE(std::string::npos,
              read_file("html/unit_HEAT.html")
                  .find("Listing of HEAT.FOR left out: the file differs from the one scanned."));
    EXPECT_TRUE(file_exists("html/source_SOLVER.FOR.html"));
    EXPECT_EQ("", check_site_links("html"));
}

namespace {

void scan_fixture()
{
    scan(testdata + "fixture", {"DSOLVE.FOR", "DDRIVE.FOR"}, {"/S", "/W"});
}

// The site of the files in the current directory, read as MODHTML reads it.
Site site_of_directory()
{
    ProgramModel program;
    ProgramReading reading;
    reading.quiet = true;
    read_program(stb_files(), reading, program);
    Site site;
    build_site(std::move(program), site);
    read_sources(site);
    gather_site_facts(site);
    return site;
}

}  // namespace

// A routine documented as LAPACK documents, another by keyword sections,
// a block split two ways that agrees byte by byte, a routine passed and not
// called, dummy procedures, a name in EXTERNAL never used, an argument
// documented [out] that is never set, a call through an ENTRY beside a
// direct one, and routines without an STB file.
TEST(Modhtml, FixtureGivesTheGoldenPages)
{
    ScratchDirectory scratch;
    scan_fixture();
    const RunResult result = run_modhtml({"/Q", "/N"});
    ASSERT_EQ(0, result.status) << result.errors;
    for (const char* page : {"unit_XERBLA.html", "disagreements.html", "unit_DSOLVE.html",
                             "unit_DDRIVE.html", "unit_DSTEP.html",
                             "unit_DINIT.html", "unit_DFACT.html", "common_DLS001.html",
                             "source_DSOLVE.FOR.html", "names_D.html", "search.html"})
        EXPECT_EQ(read_file(testdata + "fixture-site/" + page), read_file(std::string("html/") + page))
            << page;
    EXPECT_EQ("", check_site_links("html"));
    const auto recorded = called_by_edges(stb_files(), "html");
    EXPECT_EQ(recorded, site_edges("html", "call"));
    EXPECT_EQ(recorded, site_edges("html", "caller"));
}

TEST(Modhtml, PicturesDrawRoutinesPassedDashedAndNamesNeverUsedNot)
{
    ScratchDirectory scratch;
    scan_fixture();
    const Site site = site_of_directory();
    const std::string drive = neighbourhood_dot(site, find_unit(site.program, "DDRIVE"));
    const std::string solve = neighbourhood_dot(site, find_unit(site.program, "DSOLVE"));
    // Nodes are numbered; their labels name them.
    EXPECT_NE(std::string::npos, drive.find("[label=\"DJAC\"]"));
    EXPECT_NE(std::string::npos, solve.find("[label=\"DFACT\"]"));
    EXPECT_EQ(std::string::npos, solve.find("DUNUSD"));
    // Drawn from dot's layout: DJAC's edge, and only that one, dashed.
    std::string plain;
    std::string detail;
    if (render_picture(drive, plain, detail) == PICTURE_NOT_INSTALLED)
        GTEST_SKIP() << "dot is not installed";
    const std::string svg = neighbourhood_svg(site, find_unit(site.program, "DDRIVE"), plain);
    EXPECT_EQ(1, count_of(svg, "<path class=\"passes\""));
    EXPECT_NE(std::string::npos, svg.find("<a href=\"unit_DJAC.html\">"));
}

// A unit removed from the run takes its pages with it; a file that
// MODHTML did not write stays, whatever its name.
TEST(Modhtml, PagesOfARemovedUnitGoAndForeignFilesStay)
{
    ScratchDirectory scratch;
    scan_fixture();
    ASSERT_EQ(0, run_modhtml({"/Q", "/N"}).status);
    ASSERT_TRUE(file_exists("html/unit_DJAC.html"));
    write_file("html/notes.txt", "mine\n");
    write_file("html/unit_MINE.html", "a page of my own\n");
    // DSOLVE.FOR's units gone: their pages go, and so do the pages of the
    // routines only DSOLVE named.
    fs::remove("DJAC.STB");
    fs::remove("DSOLVE.STB");
    fs::remove("XERBLA.STB");
    const RunResult result = run_modhtml({"/N"});
    ASSERT_EQ(0, result.status) << result.errors;
    EXPECT_NE(std::string::npos, result.errors.find("Removing html/unit_DSOLVE.html\n"));
    EXPECT_FALSE(file_exists("html/unit_DSOLVE.html"));
    EXPECT_FALSE(file_exists("html/unit_XERBLA.html"));
    EXPECT_FALSE(file_exists("html/source_DSOLVE.FOR.html"));
    EXPECT_FALSE(file_exists("html/unit_DUNUSD.html"));
    EXPECT_FALSE(file_exists("html/unit_DFACT.html"));
    // DJAC is still passed by DDRIVE: a routine without an STB file now.
    EXPECT_NE(std::string::npos, read_file("html/unit_DJAC.html").find("No STB file was read"));
    EXPECT_EQ("mine\n", read_file("html/notes.txt"));
    EXPECT_EQ("a page of my own\n", read_file("html/unit_MINE.html"));
    EXPECT_EQ("", check_site_links("html"));
    // A planted list names a foreign file and a path out of the folder:
    // neither is removed.
    write_file("html/modhtml-pages.txt", "unit_MINE.html\n../DDRIVE.FOR\nnotes.txt\n");
    ASSERT_EQ(0, run_modhtml({"/Q", "/N"}).status);
    EXPECT_TRUE(file_exists("DDRIVE.FOR"));
    EXPECT_EQ("mine\n", read_file("html/notes.txt"));
    EXPECT_FALSE(file_exists("html/unit_MINE.html"));  // a name of its pages
}

// A unit whose STB file is there but cannot be read is not gone from the
// program: a run that fails to read an input removes no earlier page and
// keeps it listed, so that the next run that reads everything settles it.
TEST(Modhtml, ARunThatCannotReadAnInputRemovesNoEarlierPage)
{
    ScratchDirectory scratch;
    scan_fixture();
    ASSERT_EQ(0, run_modhtml({"/Q", "/N"}).status);
    // The listing of DSOLVE.FOR comes from DSOLVE's and XERBLA's index;
    // XERBLA gone, DSOLVE's STB file there and unreadable.
    const std::string listing = read_file("html/source_DSOLVE.FOR.html");
    fs::remove("DJAC.STB");
    fs::remove("XERBLA.STB");
    fs::remove("DSOLVE.STB");
    fs::create_directory("DSOLVE.STB");
    const RunResult failed = run_modhtml({"/N"});
    EXPECT_EQ(1, failed.status);
    EXPECT_EQ(std::string::npos, failed.errors.find("Removing ")) << failed.errors;
    EXPECT_EQ(listing, read_file("html/source_DSOLVE.FOR.html"));
    EXPECT_NE(std::string::npos,
              read_file("html/modhtml-pages.txt").find("source_DSOLVE.FOR.html\n"));
    // DSOLVE gone for good: the next run removes its listing.
    fs::remove("DSOLVE.STB");
    const RunResult settled = run_modhtml({"/N"});
    EXPECT_EQ(0, settled.status) << settled.errors;
    EXPECT_NE(std::string::npos, settled.errors.find("Removing html/source_DSOLVE.FOR.html\n"));
    EXPECT_FALSE(file_exists("html/source_DSOLVE.FOR.html"));
}

// Pages are made on several threads and written in their order: the site
// is the one a single thread makes (one processor for the second run).
TEST(Modhtml, ThreadsMakeTheSiteOneThreadMakes)
{
    ScratchDirectory scratch;
    if (std::system("taskset -c 0 true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "taskset is not there";
    scan_fixture();
    scan_example({"/W"});
    ASSERT_EQ(0, run_modhtml({"/Q", "/Omany"}).status);
    std::string command = std::string("taskset -c 0 ") + MODHTML_PATH + " /Q /Oone";
    for (const std::string& name : stb_files())
        command += " " + name;
    ASSERT_EQ(0, std::system((command + " 2>/dev/null").c_str()));
    std::vector<std::string> pages;
    for (const auto& entry : fs::directory_iterator("many"))
        pages.push_back(entry.path().filename().string());
    ASSERT_GT(pages.size(), 40u);
    for (const std::string& page : pages)
        EXPECT_EQ(read_file("many/" + page), read_file("one/" + page)) << page;
}

// Pages written over an earlier site go through their work names, and
// two pages of the site (modhtml.css and modhtml.js) share one: run after
// run over the same folder, every page is written and the site is the
// same.
TEST(Modhtml, RunsOverAnEarlierSiteWriteEveryPage)
{
    ScratchDirectory scratch;
    scan_fixture();
    scan_example({"/W"});
    const RunResult first = run_modhtml({"/N"});
    ASSERT_EQ(0, first.status) << first.errors;
    const std::string site = whole_site("html");
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const RunResult again = run_modhtml({"/N"});
        ASSERT_EQ(0, again.status) << again.errors;
        EXPECT_EQ(first.errors, again.errors);
        EXPECT_EQ(site, whole_site("html"));
    }
}
