// Fuzz target of the report pass: the input, after an option byte,
// becomes the STB file X.STB, and the pass reports on it in-process.
// Oracles: the report exists and ends with a line end, every line begins
// with the prefix in force, and every rule line is 79 characters long.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "report/report_driver.h"

namespace {

const char TARGET[] = "report";

constexpr std::size_t RULE_LENGTH = 79;

struct ReportRun {
    std::vector<std::string> arguments;
    int status = 0;
};

void report_on_file(void* context)
{
    auto& run = *static_cast<ReportRun*>(context);
    run.status = run_report_pass(run.arguments);
}

// A line made of the prefix and then only stars or only dashes.
bool is_rule_line(const std::string& line, const std::string& prefix)
{
    if (line.size() <= prefix.size() || line.compare(0, prefix.size(), prefix) != 0)
        return false;
    const char fill = line[prefix.size()];
    return (fill == '*' || fill == '-') &&
           line.find_first_not_of(fill, prefix.size()) == std::string::npos;
}

void check_report(const std::string& prefix)
{
    std::string report;
    if (!read_output_file("X.RPT", report))
        oracle_failed(TARGET, "no report X.RPT");
    if (report.empty() || report.back() != '\n')
        oracle_failed(TARGET, "the report does not end with a line end");
    std::size_t start = 0;
    for (std::size_t number = 1; start < report.size(); ++number) {
        const std::size_t end = report.find('\n', start);
        const std::string line = report.substr(start, end - start);
        const std::string where = "line " + std::to_string(number) + " \"" + line + "\"";
        if (line.compare(0, prefix.size(), prefix) != 0)
            oracle_failed(TARGET, where + " lacks the prefix");
        if (is_rule_line(line, prefix) && line.size() != RULE_LENGTH)
            oracle_failed(TARGET, where + " is a rule of " + std::to_string(line.size()) +
                                      " characters");
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    begin_input();
    if (size == 0)
        return 0;
    const bool comment_prefix = (data[0] & 1u) != 0;
    write_input_file("X.STB", input_bytes(data + 1, size - 1));
    ReportRun run;
    if (comment_prefix)
        run.arguments.push_back("/C");
    run.arguments.push_back("X.STB");
    if (ends_in_fatal_error(report_on_file, &run))
        oracle_failed(TARGET, "fatal error");
    if (run.status != 0)
        oracle_failed(TARGET, "exit status " + std::to_string(run.status));
    check_report(comment_prefix ? "C " : "");
    return 0;
}
