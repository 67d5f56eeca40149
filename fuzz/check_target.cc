// Fuzz target of MODCHECK's reading and checks through the whole-program
// reader: the input, after an option byte, becomes the files of a run
// directory (A.STB, B.STB, their index files A.IDX and B.IDX, the entry
// file E.ENT and the source S.f that an index may name), the program is
// read, its sources read where size and digest agree, every check made and
// every finding written as text and as SARIF. Oracles: every call site,
// dummy and actual that the model ties leads into its unit's records,
// every argument has its intent, every finding names a kind and a file
// and its text ends in a line feed, a source line is shown only from a
// file that was read, and no file changes.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "check/diagnostics.h"
#include "check/findings.h"
#include "fuzz/harness.h"
#include "program/program_model.h"
#include "program/source_text.h"

namespace {

const char TARGET[] = "check";

const char* const file_names[] = {"A.STB", "B.STB", "A.IDX", "B.IDX", "E.ENT", "S.f"};
constexpr std::size_t STB_FILES = 2;

void check(bool holds, const std::string& what)
{
    if (!holds)
        oracle_failed(TARGET, what);
}

bool within(long place, std::size_t size)
{
    return place >= 0 && static_cast<std::size_t>(place) < size;
}

void check_sites(const ProgramModel& model, const ProgramUnit& unit)
{
    check(unit.sites.size() == unit.index.calls.size(), "a call without its site in " + unit.name);
    check(unit.intents.size() == unit.index.arguments.size(),
          "an argument without its intent in " + unit.name);
    for (const ProgramSite& site : unit.sites) {
        check(site.call < unit.index.calls.size(), "a site's call out of range");
        check(site.actuals.size() <= static_cast<std::size_t>(unit.index.calls[site.call].arguments),
              "more actual places than the call counts");
        for (const long actual : site.actuals)
            check(actual == -1 || within(actual, unit.index.actuals.size()),
                  "an actual out of range");
        check(site.callee == -1 || within(site.callee, model.units.size()), "a callee out of range");
        if (site.callee < 0) {
            check(site.dummies.empty(), "dummies without a callee");
            continue;
        }
        const ProgramUnit& callee = model.units[static_cast<std::size_t>(site.callee)];
        for (const long dummy : site.dummies)
            check(within(dummy, callee.index.arguments.size()) &&
                      callee.index.arguments[static_cast<std::size_t>(dummy)].entry == site.entry,
                  "a dummy out of range or of another list");
    }
}

std::map<std::string, std::string> directory_files()
{
    std::map<std::string, std::string> files;
    for (const char* name : file_names) {
        std::string bytes;
        if (read_output_file(name, bytes))
            files[name] = bytes;
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    begin_input();
    if (size == 0)
        return 0;
    CheckSelection selection = all_checks();
    // The option byte leaves kinds out, so that each check also runs alone.
    if ((data[0] & 0x80u) != 0) {
        for (int kind = 0; kind < FINDING_KINDS; ++kind)
            selection.wanted[kind] = (data[0] % FINDING_KINDS) == static_cast<unsigned>(kind);
    }
    const auto parts =
        split_input(input_bytes(data + 1, size - 1), sizeof file_names / sizeof file_names[0]);
    for (std::size_t i = 0; i < parts.size(); ++i)
        write_input_file(file_names[i], parts[i]);
    const std::map<std::string, std::string> before = directory_files();

    ProgramReading reading;
    reading.quiet = true;
    ProgramModel model;
    read_program({file_names, file_names + STB_FILES}, reading, model);
    for (const ProgramUnit& unit : model.units) {
        if (unit.has_index)
            check_sites(model, unit);
    }
    ProgramSources sources;
    read_program_sources(model, sources);
    for (const auto& [path, text] : sources.texts)
        check(path == "S.f" || before.count(path) != 0, "the source " + path + " is no input");
    const std::vector<Finding> findings = find_problems(model, sources, selection);
    for (const Finding& finding : findings) {
        check(finding.kind >= 0 && finding.kind < FINDING_KINDS && selection.wanted[finding.kind],
              "a finding of a kind not asked for");
        check(!finding.place.file.empty() && !finding.text.empty(), "a finding without place or text");
        const std::string text = diagnostic_text(finding, sources);
        check(!text.empty() && text.back() == '\n', "a diagnostic without its line feed");
    }
    const std::string log = sarif_log(findings, "/fuzz");
    check(log.compare(0, 2, "{\n") == 0 && log.size() > 2 && log[log.size() - 2] == '}',
          "a SARIF log cut short");
    check(directory_files() == before, "a file changed");
    return 0;
}
