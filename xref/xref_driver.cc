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

// The records that pass 2 follows: external functions and subroutines.
bool is_external_call(const StbRecord& record)
{
    return record.storage_letter == STORAGE_LETTER_EXTERNAL &&
           (record.category_letter == CATEGORY_LETTER_FUNCTION ||
            record.category_letter == CATEGORY_LETTER_SUBROUTINE);
}

void write_xref_summary(const CallerMemory& memory)
{
    std::fprintf(stderr, "MODLEX2: %s, %s added, %s of routines without an STB file\n",
                 counted(memory.files_scanned, "STB file", "STB files").c_str(),
                 counted(memory.records_added, "called-by record", "called-by records").c_str(),
                 counted(memory.calls_without_file, "call", "calls").c_str());
}

// 0 when the recorder of a test took the start; else the start failed
// and the failure has been said: 1.
int start_report_pass(const std::string& argument0, bool comment_option,
                      const ChainFlags& flags, NextPassStarter start_next_pass)
{
    const std::string program = pass3_program_name(argument0);
    std::vector<std::string> arguments{program};
    if (comment_option)
        arguments.push_back("/C");
    if (flags.quiet)
        arguments.push_back("/Q");
    if (flags.earlier_failure)
        arguments.push_back(EARLIER_FAILURE_FLAG);
    if (flags.standard_reading)
        arguments.push_back(STANDARD_READING_FLAG);
    arguments.push_back("*.STB");
    const int error = start_next_pass(program, arguments);
    if (error == 0)
        return 0;
    report_failed_start(program, error);
    return 1;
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

void scan_external_references(CallerMemory& memory, const std::string& argument, long file,
                              const std::string& failure)
{
    if (!memory.quiet)
        std::fprintf(stderr, "Processing external references in %s\n", argument.c_str());
    if (file < 0) {
        std::fputs(failure.c_str(), stderr);
        return;
    }
    memory.files_scanned += 1;
    // The records that pass 1 wrote, as read before the first was scanned:
    // called-by records that this phase adds, to this very file too, are
    // passed over anyway. Callee files read meanwhile join the deque,
    // which leaves this one where it is.
    const std::string& records = memory.files[static_cast<std::size_t>(file)].kept;
    const std::size_t record_count = records.size() / STB_RECORD_SIZE;
    if (record_count == 0)
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(records.data());
    StbRecord record;
    decode_stb_record(bytes, record);
    StbRecord called_by;
    const CallerStart start = decide_caller(record, argument, called_by);
    if (start == CALLER_SKIP)
        return;
    if (start == CALLER_FROM_FILE_NAME && is_external_call(record))
        record_caller(memory, called_by, record.name);
    for (std::size_t index = 1; index < record_count; ++index) {
        decode_stb_record(bytes + index * STB_RECORD_SIZE, record);
        if (is_external_call(record))
            record_caller(memory, called_by, record.name);
    }
}

int run_xref_pass(const std::string& argument0,
                  const std::vector<std::string>& arguments,
                  NextPassStarter start_next_pass)
{
    if (arguments.empty()) {
        report_usage();
        return 1;
    }
    // A first argument that is a flag is an option, whatever follows; only
    // a capital "/C" sets the comment option. "/Q", "/E" and "/S" may
    // follow it.
    std::size_t first_file = 0;
    bool comment_option = false;
    ChainFlags flags;
    if (is_flag_argument(arguments[0])) {
        comment_option = arguments[0].compare(1, 1, "C") == 0;
        read_chain_flag(arguments[0], flags);
        first_file = 1;
        while (first_file < arguments.size() && read_chain_flag(arguments[first_file], flags))
            first_file += 1;
    }
    const bool quiet = flags.quiet;
    // Every file is read, and stripped in memory, before the first is
    // scanned: the scan adds called-by records to files earlier and later
    // in the list, and stripping must not see them. Each file that changed
    // is then written once.
    CallerMemory memory;
    memory.quiet = quiet;
    std::vector<long> files;
    std::vector<std::string> failures(arguments.size() - first_file);
    for (std::size_t i = first_file; i < arguments.size(); ++i)
        files.push_back(hold_stb_file(memory, arguments[i], true, failures[i - first_file]));
    for (std::size_t i = first_file; i < arguments.size(); ++i)
        scan_external_references(memory, arguments[i], files[i - first_file],
                                 failures[i - first_file]);
    // A file that could not be read leaves the callers it holds unknown:
    // every file then stays as it was rather than be written incomplete.
    if (memory.failures != 0)
        return 1;
    write_held_files(memory);
    if (quiet)
        write_xref_summary(memory);
    // Reports made from files that could not all be written would pass
    // for complete ones: the chain stops here.
    if (memory.failures != 0)
        return 1;
    return start_report_pass(argument0, comment_option, flags, start_next_pass);
}

int run_xref_pass(const std::string& argument0,
                  const std::vector<std::string>& arguments)
{
    return run_xref_pass(argument0, arguments, replace_process);
}
