// Pass 3 from its command line to one report file per STB file.

#include "report/report_driver.h"

#include <cstdio>

#include "common/command_help.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "report/section_lists.h"
#include "report/unit_sections.h"
#include "report/variable_sections.h"

namespace {

constexpr char COMMENT_PREFIX[] = "C ";

// What became of one STB file. A file that cannot be read is skipped; a
// report that cannot be created or failed while it was written makes the
// run fail, so that a missing report never passes for success.
enum ReportResult { REPORT_WRITTEN = 0, REPORT_SKIPPED = 1, REPORT_FAILED = 2 };

// The six sections in report order; 1 when every write succeeded.
int write_report(SectionLists& lists, std::FILE* report, const char* prefix,
                 const char* stb_argument)
{
    ReportEntry** heads = lists.heads;
    int ok = write_module_section(heads[SECTION_MODULE], report, prefix, stb_argument);
    ok &= write_local_variables_section(heads[SECTION_LOCAL_VARIABLES], report, prefix);
    ok &= write_blank_common_section(heads[SECTION_BLANK_COMMON], report, prefix);
    ok &= write_labeled_common_section(heads[SECTION_LABELED_COMMON], report, prefix);
    ok &= write_external_references_section(heads[SECTION_EXTERNAL_REFERENCES], report,
                                            prefix);
    ok &= write_called_by_section(heads[SECTION_CALLED_BY], report, prefix);
    return ok;
}

// One STB file to its report. A report that could not be written
// completely is removed, so that no cut-off report passes for a whole one.
int report_on(const std::string& stb_argument, const char* prefix, bool quiet,
              SectionLists& lists)
{
    const std::string report_name = report_file_name(stb_argument);
    if (!quiet)
        std::fprintf(stderr, "Creating symbol table report %s\n", report_name.c_str());
    const int loaded = load_stb_file(stb_argument.c_str(), lists);
    if (loaded != LOAD_OK)
        return loaded == LOAD_FAILED ? REPORT_FAILED : REPORT_SKIPPED;
    // The report is written under a work name and takes its own when
    // complete; a failure leaves the report of the earlier run.
    OutputFile output;
    if (open_output(output, report_name, FILE_TEXT) == 0) {
        std::fprintf(stderr, "Cannot open %s for output.\n", report_name.c_str());
        release_section_lists(lists);
        return REPORT_FAILED;
    }
    const int ok = write_report(lists, output.file, prefix, stb_argument.c_str());
    if (commit_output(output, ok) != 0)
        return REPORT_WRITTEN;
    std::fprintf(stderr, "Cannot write %s\n", report_name.c_str());
    return REPORT_FAILED;
}

}  // namespace

const char* comment_prefix_of(const std::vector<std::string>& arguments,
                              std::size_t& first_file)
{
    first_file = 0;
    if (arguments.empty() || !is_flag_argument(arguments[0]))
        return "";
    first_file = 1;
    // Only the second character counts: "/COMMENT" selects the prefix too.
    const char letter = arguments[0].size() > 1 ? arguments[0][1] : '\0';
    return letter == 'C' || letter == 'c' ? COMMENT_PREFIX : "";
}

std::string report_file_name(const std::string& stb_argument)
{
    return cut_at_last_period(stb_argument) + ".RPT";
}

int run_report_pass(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) {
        std::fprintf(stderr, "\n\nUsage:  modlex3 [flag] *.STB\n\n");
        return 1;
    }
    std::size_t first_file = 0;
    const char* prefix = comment_prefix_of(arguments, first_file);
    // "/Q" and "/E" as the option or after it.
    ChainFlags flags;
    if (first_file == 1) {
        read_chain_flag(arguments[0], flags);
        while (first_file < arguments.size() && read_chain_flag(arguments[first_file], flags))
            first_file += 1;
    }
    const bool quiet = flags.quiet;
    SectionLists lists;
    int status = 0;
    long written = 0;
    long failed = 0;
    for (std::size_t i = first_file; i < arguments.size(); ++i) {
        const int result = report_on(arguments[i], prefix, quiet, lists);
        written += result == REPORT_WRITTEN ? 1 : 0;
        failed += result == REPORT_FAILED ? 1 : 0;
    }
    // A source file that pass 1 could not read leaves the run incomplete.
    if (failed != 0 || flags.earlier_failure)
        status = 1;
    if (quiet)
        std::fprintf(stderr, "MODLEX3: %s written, %s\n",
                     counted(written, "report", "reports").c_str(),
                     counted(failed, "report failed", "reports failed").c_str());
    return status;
}
