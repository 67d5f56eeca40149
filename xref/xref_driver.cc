// The pass-2 driver: option and usage, the stripping phase, the scanning
// phase with its caller decision table, and the start of the report pass.

#include "xref/xref_driver.h"

#include <cstdio>
#include <cstring>

#include "common/command_help.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "common/platform.h"

namespace {

// Caller decision for a first record with storage "L", by its category.
// Any other first record belongs to a main program without PROGRAM
// statement, which is named after its file and scanned from that record.
const struct {
    char category_letter;
    CallerStart start;
    char caller_kind;
} own_record_table[] = {
    {CATEGORY_LETTER_BLOCK_DATA, CALLER_SKIP, 0},
    {CATEGORY_LETTER_FUNCTION, CALLER_FROM_OWN_RECORD, CATEGORY_LETTER_FUNCTION},
    {CATEGORY_LETTER_SUBROUTINE, CALLER_FROM_OWN_RECORD, CATEGORY_LETTER_SUBROUTINE},
    {CATEGORY_LETTER_PROGRAM, CALLER_FROM_OWN_RECORD, CATEGORY_LETTER_PROGRAM},
};

void report_usage()
{
    std::fprintf(stderr, "\n\nUsage:  modlex2 [/C] *.STB\n\n");
}

void report_cannot_open(const std::string& name)
{
    std::fprintf(stderr, "Cannot open %s\n", name.c_str());
}

// True when the last whole record of `stb` is a called-by record. Only
// the last one is tested: called-by records always end a file.
bool ends_with_called_by_record(std::FILE* stb)
{
    const long record_count = whole_record_count(stb);
    unsigned char bytes[STB_RECORD_SIZE];
    return record_count > 0 &&
           std::fseek(stb, (record_count - 1) * static_cast<long>(STB_RECORD_SIZE),
                      SEEK_SET) == 0 &&
           read_stb_bytes(stb, bytes) != 0 &&
           bytes[STB_STORAGE_OFFSET] == STORAGE_LETTER_CALLED_BY;
}

// The number of whole records before the run of called-by records that
// ends `stb`; -1 when the file cannot be read.
long records_before_called_by_run(std::FILE* stb)
{
    long kept = whole_record_count(stb);
    unsigned char bytes[STB_RECORD_SIZE];
    while (kept > 0) {
        if (std::fseek(stb, (kept - 1) * static_cast<long>(STB_RECORD_SIZE), SEEK_SET) != 0 ||
            read_stb_bytes(stb, bytes) == 0)
            return -1;
        if (bytes[STB_STORAGE_OFFSET] != STORAGE_LETTER_CALLED_BY)
            break;
        --kept;
    }
    return kept;
}

// Copies the whole records of `stb` that stand before its trailing run of
// called-by records to `work`, byte for byte. Only that run is an earlier
// run's work: a "C" record among the others (a damaged file) stays, so a
// second run finds the file as the first left it. 1 when all was read and
// every write succeeded.
int copy_pass1_records(std::FILE* stb, std::FILE* work)
{
    const long kept = records_before_called_by_run(stb);
    if (kept < 0 || std::fseek(stb, 0, SEEK_SET) != 0)
        return 0;
    unsigned char bytes[STB_RECORD_SIZE];
    for (long index = 0; index < kept; ++index) {
        if (read_stb_bytes(stb, bytes) == 0 || write_bytes(work, bytes, STB_RECORD_SIZE) == 0)
            return 0;
    }
    return 1;
}

// The records that pass 2 follows: external functions and subroutines.
bool is_external_call(const StbRecord& record)
{
    return record.storage_letter == STORAGE_LETTER_EXTERNAL &&
           (record.category_letter == CATEGORY_LETTER_FUNCTION ||
            record.category_letter == CATEGORY_LETTER_SUBROUTINE);
}

// "/Q" or "/q": the quiet flag, alone or after the first option.
bool is_quiet_flag(const std::string& argument)
{
    return argument == "/Q" || argument == "/q";
}

void write_xref_summary(const CallerMemory& memory)
{
    std::fprintf(stderr, "MODLEX2: %s, %s added, %s of routines without an STB file\n",
                 counted(memory.files_scanned, "STB file", "STB files").c_str(),
                 counted(memory.records_added, "called-by record", "called-by records").c_str(),
                 counted(memory.calls_without_file, "call", "calls").c_str());
}

void start_report_pass(const std::string& argument0, bool comment_option, bool quiet,
                       NextPassStarter start_next_pass)
{
    const std::string program = pass3_program_name(argument0);
    std::vector<std::string> arguments{program};
    if (comment_option)
        arguments.push_back("/C");
    if (quiet)
        arguments.push_back("/Q");
    arguments.push_back("*.STB");
    start_next_pass(program, arguments);
}

}  // namespace

std::string caller_base_name(const std::string& argument)
{
    const std::size_t slash = argument.find_last_of("\\/");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return cut_at_last_period(argument.substr(start));
}

CallerStart decide_caller(const StbRecord& first, const std::string& argument,
                          StbRecord& called_by)
{
    if (first.storage_letter == STORAGE_LETTER_LOCAL) {
        for (const auto& entry : own_record_table) {
            if (entry.category_letter != first.category_letter)
                continue;
            if (entry.start == CALLER_FROM_OWN_RECORD)
                called_by = make_called_by_record(first.name, entry.caller_kind);
            return entry.start;
        }
    }
    called_by = make_called_by_record(caller_base_name(argument).c_str(),
                                      CATEGORY_LETTER_PROGRAM);
    return CALLER_FROM_FILE_NAME;
}

void strip_called_by_records(const std::string& argument)
{
    // The work file and the rename use the name that exists, so that a
    // rewritten file replaces the old one instead of landing beside it.
    const std::string stb_name = existing_spelling(argument);
    std::FILE* stb = open_existing(stb_name, "rb");
    if (stb == nullptr) {
        report_cannot_open(argument);
        return;
    }
    if (!ends_with_called_by_record(stb)) {
        std::fclose(stb);
        return;
    }
    // A file already named like its work file cannot be rewritten through
    // one: creating the work file would empty it.
    const std::string work_name = work_file_name(stb_name);
    std::FILE* work =
        work_name == stb_name ? nullptr : create_file(work_name.c_str(), FILE_BINARY);
    if (work == nullptr) {
        report_cannot_open(work_name);
        count_write_failure();
        std::fclose(stb);
        return;
    }
    const int copied = copy_pass1_records(stb, work);
    std::fclose(stb);
    const int written = close_file(work);
    // The rename replaces the STB file in one step; until then it stays
    // whole, and it stays as it was when the work file is not complete.
    if (copied != 0 && written != 0 && rename_file(work_name.c_str(), stb_name.c_str()) != 0)
        return;
    remove_file(work_name.c_str());
    report_write_failure(work_name);
}

void scan_external_references(const std::string& argument, CallerMemory& memory)
{
    if (!memory.quiet)
        std::fprintf(stderr, "Processing external references in %s\n", argument.c_str());
    std::FILE* stb = open_existing(argument, "rb");
    if (stb == nullptr) {
        report_cannot_open(argument);
        return;
    }
    memory.files_scanned += 1;
    // Only the whole records present now are read. A self-call appends to
    // this very file meanwhile; its called-by records would be passed over.
    const long record_count = whole_record_count(stb);
    StbRecord record;
    if (record_count > 0 && std::fseek(stb, 0, SEEK_SET) == 0 &&
        read_stb_record(stb, record) != 0) {
        StbRecord called_by;
        const CallerStart start = decide_caller(record, argument, called_by);
        if (start == CALLER_FROM_FILE_NAME && is_external_call(record))
            record_caller(memory, called_by, record.name);
        for (long index = 1; start != CALLER_SKIP && index < record_count; ++index) {
            if (read_stb_record(stb, record) == 0)
                break;
            if (is_external_call(record))
                record_caller(memory, called_by, record.name);
        }
    }
    std::fclose(stb);
}

int run_xref_pass(const std::string& argument0,
                  const std::vector<std::string>& arguments,
                  NextPassStarter start_next_pass)
{
    if (arguments.empty()) {
        report_usage();
        return 1;
    }
    // A first argument beginning with "/" is an option, whatever follows;
    // only a capital "/C" sets the comment option.
    // "/Q" may follow it.
    std::size_t first_file = 0;
    bool comment_option = false;
    bool quiet = false;
    if (arguments[0].compare(0, 1, "/") == 0) {
        comment_option = arguments[0].compare(1, 1, "C") == 0;
        quiet = is_quiet_flag(arguments[0]);
        first_file = 1;
        if (first_file < arguments.size() && is_quiet_flag(arguments[first_file])) {
            quiet = true;
            first_file += 1;
        }
    }
    // Every file is stripped before the first is scanned: the scan appends
    // to files earlier and later in the list, and stripping must not see it.
    reset_write_failures();
    for (std::size_t i = first_file; i < arguments.size(); ++i)
        strip_called_by_records(arguments[i]);
    CallerMemory memory;
    memory.quiet = quiet;
    for (std::size_t i = first_file; i < arguments.size(); ++i)
        scan_external_references(arguments[i], memory);
    if (quiet)
        write_xref_summary(memory);
    // Reports made from files that could not all be written would pass
    // for complete ones: the chain stops here.
    if (write_failure_count() != 0)
        return 1;
    start_report_pass(argument0, comment_option, quiet, start_next_pass);
    return 0;
}

int run_xref_pass(const std::string& argument0,
                  const std::vector<std::string>& arguments)
{
    return run_xref_pass(argument0, arguments, replace_process);
}
