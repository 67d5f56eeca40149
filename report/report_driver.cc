// Pass 3 from its command line to one report file per STB file.

#include "report/report_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_set>

#include "common/command_help.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "common/messages.h"
#include "common/ordered_work.h"
#include "common/platform.h"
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
                 bool procedure_words, const char* stb_argument)
{
    ReportEntry** heads = lists.heads;
    int ok = write_module_section(heads[SECTION_MODULE], report, prefix, stb_argument);
    ok &= write_local_variables_section(heads[SECTION_LOCAL_VARIABLES], report, prefix,
                                        procedure_words);
    ok &= write_blank_common_section(heads[SECTION_BLANK_COMMON], report, prefix);
    ok &= write_labeled_common_section(heads[SECTION_LABELED_COMMON], report, prefix);
    ok &= write_external_references_section(heads[SECTION_EXTERNAL_REFERENCES], report,
                                            prefix);
    ok &= write_called_by_section(heads[SECTION_CALLED_BY], report, prefix);
    return ok;
}

// Where report_on leaves the report: named at once, or, on a worker
// thread, written out and left to the calling thread to name in its turn.
struct ReportOutput {
    bool name_later = false;
    bool waiting = false;  // written out, its naming still to come
    OutputFile file;
    int finished = 0;  // finish_output's result
};

// A worker's room for the text of its reports, which are put together in
// memory and written in one write: the room, the stream and its buffer
// serve every report of the thread (a buffer or a stream made and given
// back per report costs the allocator and the C library's list of
// streams, shared by the threads, more than the formatting).
struct ReportText {
    std::string bytes;
    std::unique_ptr<char[]> buffer;
    std::FILE* stream = nullptr;
};

constexpr std::size_t REPORT_BUFFER_SIZE = 1 << 16;

ssize_t append_to_text(void* cookie, const char* bytes, std::size_t length)
{
    static_cast<std::string*>(cookie)->append(bytes, length);
    return static_cast<ssize_t>(length);
}

// The stream that appends to `text`, made at its first use; null when it
// cannot be made.
std::FILE* text_stream(ReportText& text)
{
    if (text.stream != nullptr)
        return text.stream;
    text.buffer.reset(new char[REPORT_BUFFER_SIZE]);
    cookie_io_functions_t functions = {};
    functions.write = append_to_text;
    text.stream = fopencookie(&text.bytes, "w", functions);
    if (text.stream != nullptr)
        std::setvbuf(text.stream, text.buffer.get(), _IOFBF, REPORT_BUFFER_SIZE);
    return text.stream;
}

void close_text_stream(ReportText& text)
{
    if (text.stream != nullptr)
        std::fclose(text.stream);
    text.stream = nullptr;
}

// write_report into memory; 1 when every write succeeded.
int write_report_text(SectionLists& lists, ReportText& text, const char* prefix,
                      bool procedure_words, const char* stb_argument)
{
    text.bytes.clear();
    std::FILE* stream = text_stream(text);
    if (stream == nullptr) {
        release_section_lists(lists);
        return 0;
    }
    const int ok = write_report(lists, stream, prefix, procedure_words, stb_argument);
    return std::fflush(stream) == 0 ? ok : 0;
}

int name_report(ReportOutput& report, Messages messages);

// One STB file to its report. A report that could not be written
// completely is removed, so that no cut-off report passes for a whole one.
int report_on(const std::string& stb_argument, const char* prefix, bool procedure_words,
              bool quiet, const WorkLeftovers& leftovers,
              SectionLists& lists, Messages messages, ReportOutput& report, ReportText* text)
{
    const std::string report_name = report_file_name(stb_argument);
    if (!quiet)
        write_message(messages, "Creating symbol table report %s\n", report_name.c_str());
    const int loaded = load_stb_file(stb_argument.c_str(), lists, messages);
    if (loaded != LOAD_OK)
        return loaded == LOAD_FAILED ? REPORT_FAILED : REPORT_SKIPPED;
    const int made = text != nullptr ? write_report_text(lists, *text, prefix, procedure_words,
                                                         stb_argument.c_str())
                                     : 1;
    // The report is written under a work name and takes its own when
    // complete; a failure leaves the report of the earlier run.
    OutputFile& output = report.file;
    if (open_output(output, report_name, text != nullptr ? FILE_BINARY : FILE_TEXT,
                    work_name_state(leftovers, report_name)) == 0) {
        write_message(messages, "Cannot open %s for output.\n", report_name.c_str());
        if (text == nullptr)
            release_section_lists(lists);
        return REPORT_FAILED;
    }
    int ok = 0;
    if (text != nullptr) {
        // Unbuffered: the text goes out in one write.
        std::setvbuf(output.file, nullptr, _IONBF, 0);
        // Each piece was counted as a file call when it was put together,
        // as on one thread, where each goes to the file: the one write of
        // them all is not counted again.
        ok = made != 0 && std::fwrite(text->bytes.data(), 1, text->bytes.size(), output.file) ==
                              text->bytes.size();
    } else {
        ok = write_report(lists, output.file, prefix, procedure_words, stb_argument.c_str());
    }
    report.finished = finish_output(output, ok);
    report.waiting = report.name_later;
    if (report.waiting)
        return REPORT_WRITTEN;
    return name_report(report, messages);
}

// The second half of report_on: the report takes its name.
int name_report(ReportOutput& report, Messages messages)
{
    if (name_finished_output(report.file, report.finished) != 0)
        return REPORT_WRITTEN;
    write_message(messages, "Cannot write %s\n", report.file.name.c_str());
    return REPORT_FAILED;
}

// The reports of one run, made on a few threads and told in order.
struct ReportRun {
    const std::vector<std::string>* arguments = nullptr;
    std::size_t first_file = 0;
    const char* prefix = "";
    bool quiet = false;
    bool procedure_words = false;  // "/S": dummy procedures' category words
    WorkLeftovers leftovers;  // as start-up's listing of the STB files found them
    std::vector<SectionLists> worker_lists;  // one per worker thread
    std::vector<ReportText> worker_texts;
    SectionLists caller_lists;
    std::vector<std::string> messages;  // per report, until its turn
    std::vector<int> results;           // per report, a ReportResult
    // Per report made on a worker: written out there without a name, named
    // here in its turn. The directory's names are changed by this thread
    // alone: threads naming files in one directory wait on the
    // directory's lock, which costs the processor more than it saves of
    // the wall time (pass 3 on LAPACK SRC with four workers: 1.17 to 1.19
    // times the one-thread processor time with one namer, 1.35 with two,
    // 1.5 with three to five, for 34, 31 to 35 and 28 to 37 ms).
    std::vector<ReportOutput> outputs;
    long written = 0;
    long failed = 0;
};

const std::string& stb_argument_of(const ReportRun& run, long item)
{
    return (*run.arguments)[run.first_file + static_cast<std::size_t>(item)];
}

void make_report(void* context, OrderedPool& pool, int worker, long item)
{
    ReportRun& run = *static_cast<ReportRun*>(context);
    const auto at = static_cast<std::size_t>(item);
    Messages messages{&run.messages[at], &pool, item};
    ReportOutput& output = run.outputs[at];
    output.name_later = true;
    run.results[at] =
        report_on(stb_argument_of(run, item), run.prefix, run.procedure_words, run.quiet,
                  run.leftovers, run.worker_lists[static_cast<std::size_t>(worker)], messages,
                  output, &run.worker_texts[static_cast<std::size_t>(worker)]);
}

int tell_report(void* context, long item, int worked)
{
    ReportRun& run = *static_cast<ReportRun*>(context);
    const auto at = static_cast<std::size_t>(item);
    int result = 0;
    if (worked != 0) {
        result = run.results[at];
        ReportOutput& output = run.outputs[at];
        if (output.waiting)
            result = name_report(output, Messages{&run.messages[at], nullptr, item});
        std::fwrite(run.messages[at].data(), 1, run.messages[at].size(), stderr);
        output = ReportOutput{};
    } else {
        ReportOutput output;
        result = report_on(stb_argument_of(run, item), run.prefix, run.procedure_words,
                           run.quiet, run.leftovers, run.caller_lists, Messages{}, output,
                           nullptr);
    }
    std::string().swap(run.messages[at]);
    run.written += result == REPORT_WRITTEN ? 1 : 0;
    run.failed += result == REPORT_FAILED ? 1 : 0;
    return 1;
}

// The name a path ends in, after its last "/".
std::string base_name(const std::string& path)
{
    return path.substr(directory_end(path));
}

// Reports may be made side by side only when no two reports can be one
// file and no report is a file that another one reads: names are
// compared by their last part, so "./A.RPT" and "A.RPT" count as one.
bool reports_independent(const std::vector<std::string>& arguments, std::size_t first_file)
{
    std::unordered_set<std::string> names;
    for (std::size_t i = first_file; i < arguments.size(); ++i) {
        if (!names.insert(base_name(arguments[i])).second ||
            !names.insert(base_name(report_file_name(arguments[i]))).second)
            return false;
    }
    return true;
}

// Threads for the reports: none where a test counts file calls or makes
// an allocation fail, for a handful of files, or where memory is short
// (the threads' stacks would take from what one thread's run could use).
int report_threads(const std::vector<std::string>& arguments, std::size_t first_file)
{
    const long count = static_cast<long>(arguments.size() - first_file);
    if (count < 8 || file_faults_injected() || report_entry_allocator != std::calloc ||
        !reports_independent(arguments, first_file))
        return 0;
    const int threads = worker_threads_for(count);
    constexpr long long memory_wanted = 256LL << 20;
    // One worker would only hand each report over to this thread, which
    // costs more than it saves (a third more processor time for a sixth
    // less of the wall time).
    if (threads < 2 || obtainable_memory() < memory_wanted)
        return 0;
    return threads;
}

// The work names of the current directory where start-up listed it (the
// STB files of a wildcard): a leftover can stand only there.
WorkLeftovers listed_leftovers()
{
    WorkLeftovers leftovers;
    std::vector<DirectoryEntry> entries;
    if (last_listing(".", entries) == 0)
        return leftovers;
    leftovers.listed = true;
    for (const DirectoryEntry& entry : entries)
        note_work_leftover(leftovers, entry.name);
    return leftovers;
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
    // "/Q", "/E" and "/S" as the option or after it.
    ChainFlags flags;
    if (first_file == 1) {
        read_chain_flag(arguments[0], flags);
        while (first_file < arguments.size() && read_chain_flag(arguments[first_file], flags))
            first_file += 1;
    }
    ReportRun run;
    run.arguments = &arguments;
    run.first_file = first_file;
    run.prefix = prefix;
    run.quiet = flags.quiet;
    run.procedure_words = flags.standard_reading;
    run.leftovers = listed_leftovers();
    const long count = static_cast<long>(arguments.size() - first_file);
    run.messages.resize(static_cast<std::size_t>(count));
    run.results.resize(static_cast<std::size_t>(count));
    run.outputs.resize(static_cast<std::size_t>(count));
    OrderedWork work;
    work.count = count;
    work.threads = report_threads(arguments, first_file);
    // Each report ahead of its turn holds a descriptor until it is named:
    // a quarter of the process's descriptors at most.
    work.ahead = std::min(work.ahead, std::max(1L, open_file_limit() / 4));
    work.context = &run;
    work.work = make_report;
    work.deliver = tell_report;
    run.worker_lists.resize(static_cast<std::size_t>(work.threads));
    run.worker_texts.resize(static_cast<std::size_t>(work.threads));
    run_ordered_work(work);
    for (SectionLists& lists : run.worker_lists)
        release_section_lists(lists);
    for (ReportText& text : run.worker_texts)
        close_text_stream(text);
    release_section_lists(run.caller_lists);
    // A source file that pass 1 could not read leaves the run incomplete.
    const int status = run.failed != 0 || flags.earlier_failure ? 1 : 0;
    if (run.quiet)
        std::fprintf(stderr, "MODLEX3: %s written, %s\n",
                     counted(run.written, "report", "reports").c_str(),
                     counted(run.failed, "report failed", "reports failed").c_str());
    return status;
}
