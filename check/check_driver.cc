// The MODCHECK driver.

#include "check/check_driver.h"

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "check/diagnostics.h"
#include "common/command_help.h"
#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/file_names.h"

namespace {

void report_usage()
{
    std::fprintf(stderr,
                 "\n\nUsage:  modcheck [/Wname] [/Wno-name] [/Oname.sarif] [/Q] *.STB\n\n");
}

// Works on the text after "/W", which parse_flag has already put in lower case. `selected` belongs
// to parse_check_flags and carries over from flag to flag: it tells whether an earlier "/Wname"
// has already cleared the default selection.
int parse_warning_flag(const std::string& value, CheckOptions& options, bool& selected)
{
    const bool leave_out = value.compare(0, 3, "no-") == 0;
    const std::string name = leave_out ? value.substr(3) : value;
    const FindingRule* rule = rule_named(name);
    if (rule == nullptr) {
        std::fprintf(stderr, "Unknown warning /W%s: the names are", value.c_str());
        for (const FindingRule& known : finding_rules)
            std::fprintf(stderr, " %s", known.name);
        std::fprintf(stderr, "\n");
        return CHECK_FLAGS_BAD;
    }
    if (leave_out) {
        // Only the one entry changes and `selected` stays as it was, so "/Wno-external-unused"
        // alone keeps all the other kinds.
        options.selection.wanted[rule->kind] = false;
        return CHECK_FLAGS_OK;
    }
    // The first /Wname keeps that kind alone; later ones add theirs.
    if (!selected) {
        for (bool& wanted : options.selection.wanted)
            wanted = false;
        selected = true;
    }
    options.selection.wanted[rule->kind] = true;
    return CHECK_FLAGS_OK;
}

std::string lower_case(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Takes one argument, and the letter may be in either case. An argument of a single character has
// no letter and ends in the default case, as an unknown flag does.
int parse_flag(const std::string& flag, CheckOptions& options, bool& selected,
               std::vector<std::string>& left_out)
{
    const char letter =
        flag.size() > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(flag[1]))) : '\0';
    const std::string value = flag.size() > 2 ? flag.substr(2) : "";
    switch (letter) {
    case 'W':
        // Leaving out waits for the selection, so that the order of the
        // flags does not matter.
        if (lower_case(value).compare(0, 3, "no-") == 0) {
            left_out.push_back(lower_case(value));
            // A known name is only queued for parse_check_flags. An unknown one goes to
            // parse_warning_flag at once, for its message and its CHECK_FLAGS_BAD; parsing then
            // stops, so the queued entry is never used.
            return rule_named(lower_case(value).substr(3)) != nullptr
                       ? CHECK_FLAGS_OK
                       : parse_warning_flag(lower_case(value), options, selected);
        }
        return parse_warning_flag(lower_case(value), options, selected);
    case 'O':
        // The name keeps its case, unlike the /W values. When "/O" is given twice the later name
        // wins, and a bare "/O" is refused.
        options.sarif_path = value;
        return value.empty() ? CHECK_FLAGS_BAD : CHECK_FLAGS_OK;
    case 'Q':
        options.quiet = true;
        // "/Q" takes no value, so "/Quiet" is refused.
        return value.empty() ? CHECK_FLAGS_OK : CHECK_FLAGS_BAD;
    default:
        return CHECK_FLAGS_BAD;
    }
}

// Says which checks cannot be made for the units without an index file.
void tell_missing_indexes(const ProgramModel& model, const CheckOptions& options)
{
    long missing = 0;
    const ProgramUnit* first = nullptr;
    for (const ProgramUnit& unit : model.units) {
        if (!unit.has_index) {
            ++missing;
            if (first == nullptr)
                first = &unit;
        }
    }
    if (missing == 0)
        return;
    std::string checks;
    for (const FindingRule& rule : finding_rules) {
        if (rule.needs_index && options.selection.wanted[rule.kind])
            checks += std::string(checks.empty() ? "" : ", ") + "-W" + rule.name;
    }
    // Empty when no selected kind needs an index: with "/Wfunction-type" alone nothing is lost, so
    // nothing is said.
    if (checks.empty())
        return;
    std::fprintf(stderr,
                 "%s of %s without an index file (the first: %s): %s cannot be checked for "
                 "them; run MODLEX with /W\n",
                 counted(missing, "unit", "units").c_str(),
                 std::to_string(model.units.size()).c_str(), first->path.c_str(), checks.c_str());
}

std::string current_directory()
{
    std::string directory(4096, '\0');
    // getcwd fails when the path and its terminating null do not fit in the buffer, or when the
    // directory cannot be determined. The root then serves as the base for relative paths in the
    // SARIF file.
    if (getcwd(&directory[0], directory.size()) == nullptr)
        return "/";
    // Cuts the string at the null that getcwd wrote; otherwise the rest of the 4096 bytes would
    // stay part of the path.
    directory.resize(std::strlen(directory.c_str()));
    return directory;
}

int write_sarif(const std::string& path, const std::string& text)
{
    OutputFile output;
    const int result = write_whole_file(output, path.c_str(), FILE_TEXT, text.data(), text.size());
    // errno is read before any message is printed, since a call of fprintf may change it.
    const std::string reason = result == WHOLE_FILE_WRITTEN ? "" : file_failure_reason(errno, false);
    if (result == WHOLE_FILE_NOT_OPENED)
        std::fprintf(stderr, "Cannot open %s for output%s\n", path.c_str(), reason.c_str());
    else if (result == WHOLE_FILE_NOT_WRITTEN)
        std::fprintf(stderr, "Cannot write %s%s\n", path.c_str(), reason.c_str());
    // 1 means success here, the opposite of CHECK_FLAGS_OK; run_check_program tests for a result
    // other than 0.
    return result == WHOLE_FILE_WRITTEN ? 1 : 0;
}

// "3 argument-type, 1 common-layout".
std::string kinds_found(const std::vector<Finding>& findings)
{
    // Counted by kind and then listed in the order of finding_rules, so the summary does not
    // depend on the order of the findings. Kinds with no finding are left out.
    long counts[FINDING_KINDS] = {};
    for (const Finding& finding : findings)
        ++counts[finding.kind];
    std::string text;
    for (const FindingRule& rule : finding_rules) {
        if (counts[rule.kind] > 0)
            text += std::string(text.empty() ? "" : ", ") + std::to_string(counts[rule.kind]) +
                    " " + rule.name;
    }
    return text;
}

}  // namespace

int parse_check_flags(const std::vector<std::string>& arguments, CheckOptions& options,
                      std::size_t& first_file)
{
    options = CheckOptions{};
    first_file = 0;
    bool selected = false;
    std::vector<std::string> left_out;
    // The first argument that is no flag ends the flags; a "/Q" after it is taken as a file name.
    while (first_file < arguments.size() && is_flag_argument(arguments[first_file])) {
        if (parse_flag(arguments[first_file], options, selected, left_out) != CHECK_FLAGS_OK)
            return CHECK_FLAGS_BAD;
        ++first_file;
    }
    // Applied after every "/Wname" has been seen. "/Wno-argument-type /Wargument-type" thus
    // selects nothing: the second flag keeps argument-type alone, and the queued
    // "no-argument-type" then takes it away.
    for (const std::string& value : left_out)
        parse_warning_flag(value, options, selected);
    return CHECK_FLAGS_OK;
}

int run_check_program(const std::vector<std::string>& arguments, bool start_failed)
{
    CheckOptions options;
    std::size_t first_file = 0;
    // Flags without a file name are a usage error too.
    if (parse_check_flags(arguments, options, first_file) != CHECK_FLAGS_OK ||
        first_file == arguments.size()) {
        report_usage();
        return CHECK_TROUBLE;
    }
    ProgramReading reading;
    reading.quiet = options.quiet;
    ProgramModel model;
    const std::vector<std::string> files(arguments.begin() + static_cast<std::ptrdiff_t>(first_file),
                                         arguments.end());
    if (read_program(files, reading, model) == PROGRAM_EMPTY) {
        std::fprintf(stderr, "No symbol table file read\n");
        return CHECK_TROUBLE;
    }
    tell_missing_indexes(model, options);
    ProgramSources sources;
    read_program_sources(model, sources);
    const std::vector<Finding> findings = find_problems(model, sources, options.selection);
    std::string text;
    for (const Finding& finding : findings)
        text += diagnostic_text(finding, sources);
    const bool written = write_standard_output(text) != 0;
    bool sarif_written = true;
    if (!options.sarif_path.empty())
        sarif_written = write_sarif(options.sarif_path, sarif_log(findings, current_directory())) != 0;
    // A failure does not end the run early: the findings that could be made are still written and
    // counted, and the failure shows in the exit status.
    const bool trouble = start_failed || model.read_failures > 0 || sources.failures > 0 ||
                         !written || !sarif_written;
    const std::string kinds = kinds_found(findings);
    // The summary goes to standard error, so that standard output holds diagnostics alone. It
    // reads model.units, so it must come before release_program.
    std::fprintf(stderr, "MODCHECK: %s, %s%s%s\n",
                 counted(static_cast<long>(model.units.size()), "unit", "units").c_str(),
                 counted(static_cast<long>(findings.size()), "finding", "findings").c_str(),
                 kinds.empty() ? "" : ": ", kinds.c_str());
    // The model is freed on the workers, the sources with it.
    // Freed on a few threads: millions of strings.
    release_program(model);
    // Trouble outranks findings: a run that found problems but could not read one file returns
    // CHECK_TROUBLE, not CHECK_FOUND.
    if (trouble)
        return CHECK_TROUBLE;
    return findings.empty() ? CHECK_NOTHING_FOUND : CHECK_FOUND;
}
