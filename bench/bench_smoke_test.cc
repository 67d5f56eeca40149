// Smoke run of the benchmark input: the generator writes a small program,
// the whole chain documents it, and the reports must agree with the
// generator's manifest of who calls whom.

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"

namespace {

// Checks the benchmark's input and the chain's reports against each other, working in scratch
// directories. One test runs the generator twice with the same arguments and compares each file,
// then once with another seed, which must give another manifest. The other turns the manifest's
// caller-to-callee lines round into callee-to-callers sets, runs the chain over the sources, and
// compares those sets with the names in the CALLED BY section of each unit's report.
struct Manifest {
    std::vector<std::string> units;
    std::map<std::string, std::set<std::string>> callers;  // by callee file's unit
    int outside_references = 0;
};

Manifest read_manifest(const std::string& path)
{
    Manifest manifest;
    std::istringstream lines(read_file(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string unit, names, target;
        fields >> unit >> names;
        manifest.units.push_back(unit);
        // Turns the line round: "A 12 B -" adds A to the callers of B and counts one outside
        // reference. The set drops repeated callers.
        while (fields >> target) {
            if (target == "-")
                ++manifest.outside_references;
            else
                manifest.callers[target].insert(unit);
        }
    }
    return manifest;
}

// The caller names of a report's CALLED BY section: the last word of each
// of its lines; none for "NONE".
std::set<std::string> called_by_section(const std::string& report)
{
    std::set<std::string> names;
    std::istringstream lines(report);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line.compare(0, 13, "C CALLED BY: ") == 0)
            inside = true;
        else if (line.compare(0, 7, "C *****") == 0)
            inside = false;
        // The heading line carries the first name itself, so it falls through to the extraction
        // below, while the closing line of stars is skipped.
        if (!inside)
            continue;
        // Without a blank, find_last_of gives npos, and npos + 1 wraps to 0: the whole line is the
        // name.
        const std::string last = line.substr(line.find_last_of(' ') + 1);
        if (last != "NONE")
            names.insert(last);
    }
    return names;
}

int count_of(const std::string& text, const std::string& part)
{
    int count = 0;
    // Matches do not overlap. `part` must not be empty, or the search would stay at one place.
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size()))
        ++count;
    return count;
}

}  // namespace

TEST(BenchSmoke, GeneratorRepeatsItselfExactly)
{
    ScratchDirectory scratch;
    ASSERT_EQ(0, run_program(GENERATOR_PATH, {"50", "one"}).status);
    ASSERT_EQ(0, run_program(GENERATOR_PATH, {"50", "two"}).status);
    ASSERT_EQ(0, run_program(GENERATOR_PATH, {"50", "seven", "7"}).status);
    const std::vector<std::string> names = directory_listing("one");
    EXPECT_EQ(names, directory_listing("two"));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file("one/" + name), read_file("two/" + name));
    }
    EXPECT_NE(read_file("one/units.lst"), read_file("seven/units.lst"));
}

TEST(BenchSmoke, ChainReportsWhatTheGeneratorPlanned)
{
    ScratchDirectory scratch;
    ASSERT_EQ(0, run_program(GENERATOR_PATH, {"50", "src"}).status);
    const Manifest manifest = read_manifest("src/units.lst");
    ASSERT_EQ(50u, manifest.units.size());
    mkdir("run", 0755);
    ASSERT_EQ(0, chdir("run"));

    const RunResult result = run_program(MODLEX_PATH, {"../src/*.FOR"});
    ASSERT_EQ(0, result.status) << result.errors;
    // Only the routines from outside the program have no symbol table.
    EXPECT_EQ(manifest.outside_references, count_of(result.errors, "symbol table file\n"));
    // Outside routines are the names that begin with X; no unit name does, so this count leaves
    // out units.
    EXPECT_EQ(manifest.outside_references, count_of(result.errors, "Cannot open X"));
    EXPECT_EQ(0, count_of(result.errors, "Error"));

    for (const std::string& unit : manifest.units) {
        SCOPED_TRACE(unit);
        const std::string report = unit + ".RPT";
        ASSERT_TRUE(file_exists(report));
        const auto planned = manifest.callers.find(unit);
        // A unit that nobody calls has no map entry and must show an empty set, which is what
        // "NONE" yields.
        EXPECT_EQ(planned == manifest.callers.end() ? std::set<std::string>() : planned->second,
                  called_by_section(read_file(report)));
    }
}
