// The pass-1 driver: flags, the include stack and its messages, the unit
// heads' bookkeeping, and the hand-over to pass 2.

#include "scan/driver.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/command_help.h"
#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "common/ordered_work.h"
#include "scan/index_writer.h"
#include "scan/preprocessor_lines.h"
#include "scan/statements.h"
#include "scan/symbol_file.h"
#include "scan/symbol_table.h"
#include "scan/tokenizer.h"

namespace {

// Indexed by UnitKind.
const char* const kind_words[] = {"INCLUDE", "FUNCTION", "PROGRAM", "SUBROUTINE",
                                  "BLOCK DATA"};

// The fatal message about an include name stays within a bounded buffer.
constexpr std::size_t MESSAGE_LIMIT = 300;

void copy_text(char* buffer, const std::string& text)
{
    const std::size_t length = text.size() < TEXT_LIMIT ? text.size() : TEXT_LIMIT;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// The number of a size flag: blanks, a sign, then digits, kept from
// growing past what any size can be.
long flag_number(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value > SIZE_LIMIT ? value : value * 10 + (*text - '0');
    return negative ? -value : value;
}

// A number of 0 (or none) changes nothing; one outside 1 to the largest
// size a record holds is ignored with a warning naming the flag.
void set_size(int16_t& size, const char* text, const std::string& flag,
              std::vector<std::string>& warnings)
{
    const long value = flag_number(text);
    if (value == 0)
        return;
    if (value < 1 || value > SIZE_LIMIT) {
        warnings.push_back("Warning: flag " + flag + " ignored: its size is not between 1 and " +
                           std::to_string(SIZE_LIMIT));
        return;
    }
    size = static_cast<int16_t>(value);
}

// The unit gathered so far goes to its STB file, if it holds anything.
void write_unit(ScanState& scan, const char* unit_name)
{
    if (!scan.table.empty)
        scan.summary.units += 1;
    write_symbol_file(scan, unit_name);
}

void write_scan_summary(const ScanSummary& s)
{
    std::fprintf(stderr, "MODLEX: %s, %s, %s, %s, %s not opened\n",
                 counted(s.files_read, "file", "files").c_str(),
                 counted(s.include_files, "INCLUDE file", "INCLUDE files").c_str(),
                 counted(s.units, "unit", "units").c_str(),
                 counted(s.entry_points, "entry point", "entry points").c_str(),
                 counted(s.files_not_opened, "file", "files").c_str());
}

// Whether a path names a file of a kind this pass writes (or its work
// file), by the extension of its last part, in any case.
bool names_a_written_kind(const std::string& path)
{
    const std::string base = path.substr(directory_end(path));
    const std::size_t period = base.rfind('.');
    if (period == std::string::npos)
        return false;
    std::string extension = base.substr(period + 1);
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension == "STB" || extension == "ENT" || extension == "IDX" || extension == "$$$" ||
           extension == "I$$";
}

// Each command-line file is read from the same start, whatever the file
// before it left open (an INTERFACE block without its end, say), so that
// no file's reading depends on which file came before it.
void begin_file_state(ScanState& scan)
{
    scan.tokenizer = TokenizerState{};
    scan.mask = AttributeMask{};
    scan.values = AttributeValues{};
    scan.inside_implicit = false;
    scan.inside_interface = false;
    scan.statement_start = -1;
    scan.statement_known = false;
    scan.short_class_state = 0;
    restore_default_implicit_types(scan);
}

IncludeLevel& current_level(ScanState& scan)
{
    return scan.includes.levels[scan.includes.depth - 1];
}

// Standard reading: where an INCLUDE's path is looked for, in order: the
// directory of the file that holds the INCLUDE, the current directory,
// then each directory of MODLEX_INCLUDE (separated by ":", as in PATH).
// An absolute path is looked for as it is.
std::vector<std::string> include_paths(const char* holder, const std::string& name)
{
    std::vector<std::string> paths;
    const auto add = [&paths](std::string path) {
        if (!path.empty() && path.size() <= TEXT_LIMIT)
            paths.push_back(std::move(path));
    };
    if (!name.empty() && name[0] == '/') {
        add(name);
        return paths;
    }
    const std::string holder_path = holder;
    const std::size_t directory = directory_end(holder_path);
    if (directory > 0)
        add(holder_path.substr(0, directory) + name);
    add(name);
    const char* list = std::getenv("MODLEX_INCLUDE");
    for (std::string rest = list != nullptr ? list : ""; !rest.empty();) {
        const std::size_t colon = rest.find(':');
        const std::string directory_name = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        if (!directory_name.empty())
            add(directory_name + (directory_name.back() == '/' ? "" : "/") + name);
    }
    return paths;
}

// True for an open that failed because no such file is there.
bool is_missing(int number)
{
    return number == ENOENT || number == ENOTDIR;
}

// On a worker thread the file is handed back, to meet this in its turn.
[[noreturn]] void include_failed(ScanState& scan, const char* prefix, const char* name)
{
    hand_back_if_worker(scan.messages);
    std::string text = std::string(prefix) + name;
    if (text.size() > MESSAGE_LIMIT)
        text.resize(MESSAGE_LIMIT);
    fatal_error(text.c_str());
}

void open_include(ScanState& scan, const char* name, const std::string& argument)
{
    // A file of the kinds this pass writes may be written by an earlier
    // file's scan: on a worker thread that has not happened yet.
    if (scan.kept != nullptr && names_a_written_kind(name))
        hand_back_if_worker(scan.messages);
    if (scan.includes.depth >= INCLUDE_LEVELS) {
        errno = 0;
        include_failed(scan, "INCLUDE files nested more than 32 deep at ", name);
    }
    std::string opened = name;
    int file = -1;
    struct stat status;
    // Only a file that is not there sends the search on: one that is there
    // but cannot be opened is a failure, never passed over for another.
    if (scan.mode.standard_form) {
        for (const std::string& path : include_paths(current_level(scan).path, name)) {
            file = open_existing_for_reading(path, status);
            if (file >= 0 || !is_missing(errno)) {
                opened = path;
                break;
            }
        }
    } else {
        file = open_existing_for_reading(name, status);
        if (file < 0 && is_missing(errno)) {
            // The directory of the file named on the command line, also for
            // INCLUDE files nested in other INCLUDE files.
            std::string fallback = argument.substr(0, directory_end(argument)) + name;
            if (fallback.size() > TEXT_LIMIT)
                fallback.resize(TEXT_LIMIT);
            file = open_existing_for_reading(fallback, status);
            opened = fallback;
        }
    }
    IncludeLevel& level = scan.includes.levels[scan.includes.depth];
    if (file < 0) {
        // A pipe or a device is refused before it is read.
        if (errno == EINVAL)
            include_failed(scan, "cannot open ",
                           (std::string(name) + " (not a regular file)").c_str());
        include_failed(scan, "cannot open ", name);
    }
    if (source_load(level.source, file, static_cast<long>(status.st_size)) == 0)
        include_failed(scan, "cannot read ", name);
    // The index's digest is of the file as it is, before the standard
    // reading turns branches the preprocessor would leave out into comments.
    const SourceDigest digest = index_source_digest(scan, level.source);
    if (scan.mode.standard_form)
        comment_out_untaken_branches(level.source);
    index_include(scan, opened);
    copy_text(level.file_name, name);
    // A path's directory is no part of the name that files are named after.
    const std::string unit = scan.mode.standard_form ? std::string(name).substr(
                                                           directory_end(name))
                                                     : std::string(name);
    copy_text(level.unit_name, unit);
    copy_text(level.path, opened);
    level.kind = UNIT_INCLUDE;
    scan.includes.depth += 1;
    scan.source = &level.source;
    index_file_opened(scan, opened, digest);
    scan.summary.include_files += 1;
    if (!scan.summary.quiet)
        write_message(scan.messages, "Extracting symbols from file %s:  INCLUDE %s\n", name,
                      name);
}

// A unit head: the unit gathered so far is written, then the new unit's
// own record opens the table. FUNCTION and SUBROUTINE go on with their
// dummy arguments.
void begin_unit(ScanState& scan, int kind, NameBuffer& name)
{
    IncludeLevel& level = current_level(scan);
    index_head_seen(scan);
    write_unit(scan, level.unit_name);
    scan.values.storage = STORAGE_OWN;
    switch (kind) {
    case UNIT_FUNCTION: scan.values.category = CATEGORY_FUNCTION; break;
    case UNIT_SUBROUTINE: scan.values.category = CATEGORY_SUBROUTINE; break;
    case UNIT_PROGRAM: scan.values.category = CATEGORY_PROGRAM; break;
    default: scan.values.category = CATEGORY_BLOCK_DATA; break;
    }
    scan.mask.set_storage = true;
    scan.mask.set_category = true;
    const bool has_arguments = kind == UNIT_FUNCTION || kind == UNIT_SUBROUTINE;
    // Without a "(" in the statement there is no argument list to reach,
    // and the advance must not run on into later statements.
    if (has_arguments && peek_char(scan, '(') != 0)
        skip_to_char(scan, '(');
    insert_symbol(scan, name.data());
    clear_attribute_mask(scan);
    if (has_arguments) {
        scan.mask.set_storage = true;
        scan.values.storage = STORAGE_ARGUMENT;
    }
    copy_text(level.unit_name, name.data());
    level.kind = static_cast<int16_t>(kind);
    restore_default_implicit_types(scan);
    index_begin_unit(scan);
    if (!scan.summary.quiet)
        write_message(scan.messages, "Extracting symbols from file %s:  %s %s\n",
                      level.file_name, unit_kind_word(kind), level.unit_name);
}

// The end of a file level; true when the command-line file has ended.
bool end_level(ScanState& scan)
{
    index_level_ends(scan);
    scan.includes.depth -= 1;
    source_close(scan.includes.levels[scan.includes.depth].source);
    if (scan.includes.depth == 0) {
        scan.source = nullptr;
        write_unit(scan, scan.includes.levels[0].unit_name);
        return true;
    }
    IncludeLevel& level = current_level(scan);
    scan.source = &level.source;
    if (!scan.summary.quiet)
        write_message(scan.messages, "Resumed extracting symbols from file %s:  %s %s\n",
                      level.file_name, unit_kind_word(level.kind), level.unit_name);
    return false;
}

}  // namespace

const char* unit_kind_word(int kind)
{
    if (kind < UNIT_INCLUDE || kind > UNIT_BLOCK_DATA)
        return "";
    return kind_words[kind];
}

ScanFlags read_flags(const std::vector<std::string>& arguments)
{
    ScanFlags flags;
    std::size_t index = 0;
    for (; index < arguments.size() && is_flag_argument(arguments[index]); ++index) {
        const char* flag = arguments[index].c_str();
        const char* number = flag[1] == '\0' ? flag + 1 : flag + 2;
        switch (std::toupper(static_cast<unsigned char>(flag[1]))) {
        case 'N': flags.comment_option = 0; break;
        case 'S': flags.standard_form = true; break;
        case 'Q': flags.quiet = true; break;
        case 'W': flags.write_index = true; break;
        case 'R': set_size(flags.sizes.real_size, number, arguments[index], flags.warnings); break;
        case 'I': set_size(flags.sizes.integer_size, number, arguments[index], flags.warnings); break;
        case 'C': set_size(flags.sizes.character_size, number, arguments[index], flags.warnings); break;
        case 'X': set_size(flags.sizes.complex_size, number, arguments[index], flags.warnings); break;
        case 'L': set_size(flags.sizes.logical_size, number, arguments[index], flags.warnings); break;
        default: break;  // other letters are ignored
        }
    }
    flags.first_source = index;
    return flags;
}

void start_scan_state(ScanState& scan, const ScanFlags& flags, const ScanHooks& hooks)
{
    finish_scan_state(scan);
    scan.mode = ScanMode{};
    scan.mode.standard_form = flags.standard_form;
    scan.tokenizer = TokenizerState{};
    scan.mask = AttributeMask{};
    scan.values = AttributeValues{};
    scan.sizes = flags.sizes;
    scan.inside_implicit = false;
    scan.hooks = hooks;
    scan.summary = ScanSummary{};
    scan.summary.quiet = flags.quiet;
    scan.index = ScanIndex{};
    scan.index.enabled = flags.write_index;
    build_default_implicit_types(scan, scan.sizes.real_size, scan.sizes.integer_size);
}

void finish_scan_state(ScanState& scan)
{
    for (IncludeLevel& level : scan.includes.levels)
        source_close(level.source);
    scan.includes.depth = 0;
    scan.source = nullptr;
    release_symbol_table(scan);
}

void scan_source_file(ScanState& scan, const std::string& argument_text)
{
    const std::string argument = argument_text.substr(0, TEXT_LIMIT);
    IncludeLevel& main_level = scan.includes.levels[0];
    copy_text(main_level.file_name, argument);
    copy_text(main_level.path, argument);
    copy_text(main_level.unit_name, scan.mode.standard_form ? source_program_name(argument)
                                                            : source_base_name(argument));
    main_level.kind = UNIT_PROGRAM;
    begin_file_state(scan);
    struct stat status;
    const int file = open_existing_for_reading(argument, status);
    if (file < 0) {
        scan.summary.files_not_opened += 1;
        // A pipe or a device is refused before it is read; a file that is
        // there but cannot be opened is told with the system's reason.
        const int number = errno;
        const std::string reason =
            number == ENOENT ? std::string() : file_failure_reason(number, number == EINVAL);
        write_message(scan.messages, "\n\nCannot open %s%s\n\n", argument.c_str(),
                      reason.c_str());
        return;
    }
    if (source_load(main_level.source, file, static_cast<long>(status.st_size)) == 0) {
        // Read whole before its first unit: no unit of it is written.
        scan.summary.files_not_opened += 1;
        write_message(scan.messages, "\n\nCannot read %s%s\n\n", argument.c_str(),
                      file_failure_reason(errno, false).c_str());
        return;
    }
    const SourceDigest digest = index_source_digest(scan, main_level.source);
    if (scan.mode.standard_form)
        comment_out_untaken_branches(main_level.source);
    scan.includes.depth = 1;
    scan.source = &main_level.source;
    index_file_opened(scan, argument, digest);
    index_begin_file(scan);
    scan.summary.files_read += 1;
    if (!scan.summary.quiet)
        write_message(scan.messages, "Extracting symbols from file %s\n", argument.c_str());
    NameBuffer name;
    for (;;) {
        const int kind = scan_to_next_unit(scan, name);
        if (kind == SCAN_END_OF_FILE) {
            if (end_level(scan))
                return;
        } else if (kind == UNIT_INCLUDE) {
            open_include(scan, name.data(), argument);
        } else {
            begin_unit(scan, kind, name);
        }
    }
}

namespace {

// The scan of a run's command-line files on worker threads, each file's
// files and messages taken in argument order by the calling thread.
struct ParallelScan {
    const std::vector<std::string>* arguments = nullptr;
    std::size_t first_source = 0;
    const ScanFlags* flags = nullptr;
    ScanHooks worker_hooks;
    ScanState* caller = nullptr;
    std::vector<std::unique_ptr<ScanState>> workers;  // made by each worker thread
    // Per worker: inside a scan, which a worker that gave up a file never
    // leaves.
    std::vector<unsigned char> scanning;
    std::vector<KeptScan> kept;                        // per file, until its turn
    RunFiles* files = nullptr;
    long resume_at = -1;   // the file from which the caller scans alone
    std::string failure;   // the fatal error met writing a kept file
    int failure_number = 0;
    long failed_item = -1;  // where: the file and the place of the kept file
    std::size_t failed_file = 0;
};

const std::string& source_argument(const ParallelScan& run, long item)
{
    return (*run.arguments)[run.first_source + static_cast<std::size_t>(item)];
}

void scan_kept(void* context, OrderedPool& pool, int worker, long item)
{
    ParallelScan& run = *static_cast<ParallelScan*>(context);
    std::unique_ptr<ScanState>& state = run.workers[static_cast<std::size_t>(worker)];
    if (state == nullptr) {
        state = std::make_unique<ScanState>();
        start_scan_state(*state, *run.flags, run.worker_hooks);
        state->files = run.files;
    }
    ScanState& scan = *state;
    KeptScan& kept = run.kept[static_cast<std::size_t>(item)];
    scan.kept = &kept;
    scan.messages = Messages{&kept.messages, &pool, item};
    scan.summary = ScanSummary{};
    scan.summary.quiet = run.flags->quiet;
    run.scanning[static_cast<std::size_t>(worker)] = 1;
    scan_source_file(scan, source_argument(run, item));
    run.scanning[static_cast<std::size_t>(worker)] = 0;
    kept.counts = scan.summary;
}

// Writes one file's kept files and messages; 0 stops the run: a file
// must be scanned by the caller from here, or a write failed.
int write_kept(void* context, long item, int worked)
{
    ParallelScan& run = *static_cast<ParallelScan*>(context);
    if (worked == 0) {
        run.resume_at = item;
        return 0;
    }
    KeptScan& kept = run.kept[static_cast<std::size_t>(item)];
    ScanState& caller = *run.caller;
    for (std::size_t at = 0; at < kept.files.size(); ++at) {
        KeptFile& file = kept.files[at];
        std::fwrite(file.messages_before.data(), 1, file.messages_before.size(), stderr);
        if (store_kept_file(caller, file, run.failure) == 0) {
            run.failure_number = errno;
            run.failed_item = item;
            run.failed_file = at;
            return 0;
        }
    }
    std::fwrite(kept.messages.data(), 1, kept.messages.size(), stderr);
    caller.summary.files_read += kept.counts.files_read;
    caller.summary.include_files += kept.counts.include_files;
    caller.summary.units += kept.counts.units;
    caller.summary.files_not_opened += kept.counts.files_not_opened;
    kept = KeptScan{};
    return 1;
}

// Where the run stops before its end (after place `at` of the kept files
// of `item`: a file that failed, or before the first of a file that this
// thread scans again), the files that the workers wrote for later places
// go unnamed: one thread would not have written them.
void drop_files_written_ahead(ParallelScan& run, long item, std::size_t at)
{
    for (long later = item; later < static_cast<long>(run.kept.size()); ++later) {
        KeptScan& kept = run.kept[static_cast<std::size_t>(later)];
        for (std::size_t place = later == item ? at : 0; place < kept.files.size(); ++place)
            drop_kept_file(*run.files, kept.files[place]);
    }
}

// Threads for the scan: none where a test counts file calls or sizes the
// table, for a handful of files, where a command-line file is of a kind
// the pass writes, or where the memory would not give every thread's
// table the size that one thread's table has.
int scan_threads(const StartUp& start, const ScanFlags& flags, const ScanHooks& hooks)
{
    const long count = static_cast<long>(start.arguments.size() - flags.first_source);
    if (file_faults_injected())
        return 0;
    for (std::size_t i = flags.first_source; i < start.arguments.size(); ++i) {
        if (names_a_written_kind(start.arguments[i]))
            return 0;
    }
    if (hooks.threads >= 0)
        return hooks.threads;
    if (count < 8 || hooks.memory_bytes >= 0)
        return 0;
    // With /W a file costs four times the computing (the index is made
    // from every statement's text), and more workers pay.
    const int threads = worker_threads_for(count, flags.write_index ? 8 : 4);
    // One worker beside this thread, which would only wait for it, is
    // slower than this thread alone.
    if (threads < 2)
        return 0;
    const long long stacks_and_more = 256LL * 1024 * 1024;
    if (obtainable_memory() < (threads + 2) * SYMBOL_BLOCK_BYTE_CAP + stacks_and_more)
        return 0;
    return threads;
}

// Scans the files of `start` on `threads` workers; the rest, if a file
// had to be scanned here, on this thread.
void scan_side_by_side(ScanState& caller, const StartUp& start, const ScanFlags& flags,
                       const ScanHooks& hooks, int threads)
{
    ParallelScan run;
    run.files = caller.files;
    run.arguments = &start.arguments;
    run.first_source = flags.first_source;
    run.flags = &flags;
    run.worker_hooks = hooks;
    // Every table, the caller's too, gets the size one thread's table gets
    // where scan_threads found memory enough for all of them: the cap.
    if (run.worker_hooks.memory_bytes < 0)
        run.worker_hooks.memory_bytes = SYMBOL_BLOCK_BYTE_CAP;
    caller.hooks.memory_bytes = run.worker_hooks.memory_bytes;
    run.caller = &caller;
    run.workers.resize(static_cast<std::size_t>(threads));
    run.scanning.assign(static_cast<std::size_t>(threads), 0);
    const long count = static_cast<long>(start.arguments.size() - flags.first_source);
    run.kept.resize(static_cast<std::size_t>(count));
    OrderedWork work;
    work.count = count;
    work.threads = threads;
    work.context = &run;
    work.work = scan_kept;
    work.deliver = write_kept;
    run_ordered_work(work);
    // A worker that gave up a file is still inside its scan state, which
    // is left to it.
    for (std::size_t worker = 0; worker < run.workers.size(); ++worker) {
        std::unique_ptr<ScanState>& state = run.workers[worker];
        if (state != nullptr && run.scanning[worker] != 0)
            static_cast<void>(state.release());
        else if (state != nullptr)
            finish_scan_state(*state);
    }
    if (!run.failure.empty()) {
        drop_files_written_ahead(run, run.failed_item, run.failed_file + 1);
        errno = run.failure_number;
        fatal_error(run.failure.c_str());
    }
    if (run.resume_at < 0)
        return;
    drop_files_written_ahead(run, run.resume_at, 0);
    for (long item = run.resume_at; item < count; ++item)
        scan_source_file(caller, source_argument(run, item));
}

}  // namespace

int run_scan_pass(const StartUp& start, const ScanHooks& hooks)
{
    const ScanFlags flags = read_flags(start.arguments);
    if (!flags.quiet)
        std::fprintf(stderr, "\nMODLEX  Release 1.1\n\n");
    for (const std::string& warning : flags.warnings)
        std::fprintf(stderr, "%s\n", warning.c_str());
    if (start.arguments.empty()) {
        std::fprintf(stderr, "Usage:  MODLEX [flags] source_filename(s)\n\n");
        return 1;
    }
    // Held on the heap: the include stack alone takes some 17 KiB.
    const std::unique_ptr<ScanState> scan = std::make_unique<ScanState>();
    start_scan_state(*scan, flags, hooks);
    const int threads = scan_threads(start, flags, hooks);
    // The current directory as it is before the run writes anything: where
    // workers write files, and, with /W, where an earlier index may be.
    RunFiles files;
    if (threads > 0 || flags.write_index) {
        list_run_directory(files);
        scan->files = &files;
    }
    // The files written ahead hold a quarter of the descriptors at most:
    // the rest stay for the sources and this thread's own files.
    files.most = static_cast<int>(std::min(256L, open_file_limit() / 4));
    if (threads > 0) {
        scan_side_by_side(*scan, start, flags, hooks, threads);
    } else {
        for (std::size_t i = flags.first_source; i < start.arguments.size(); ++i)
            scan_source_file(*scan, start.arguments[i]);
    }
    const ScanSummary summary = scan->summary;
    finish_scan_state(*scan);
    scan->files = nullptr;
    if (flags.quiet)
        write_scan_summary(summary);

    const std::string program = pass2_program_name(start.argument0);
    std::vector<std::string> arguments{program};
    if (flags.comment_option != 0)
        arguments.push_back("/C");
    if (flags.quiet)
        arguments.push_back("/Q");
    if (summary.files_not_opened != 0)
        arguments.push_back(EARLIER_FAILURE_FLAG);
    if (flags.standard_form)
        arguments.push_back(STANDARD_READING_FLAG);
    arguments.push_back("*.STB");
    const int error = hooks.start_next_pass(program, arguments);
    if (error == 0)
        return 0;
    report_failed_start(program, error);
    return 1;
}
