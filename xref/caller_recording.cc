// Caller recording: callee lookup by short name and entry file, the
// duplicate check over the trailing called-by run, and appending.

#include "xref/caller_recording.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

#include "common/file_io.h"
#include "common/file_names.h"
#include "common/platform.h"

namespace {

// True when `name` holds "/" or "\": such a name would lead out of the
// current directory, where callee and entry files must lie.
bool names_outside_directory(const std::string& name)
{
    return name.find_first_of("/\\") != std::string::npos;
}

void report_missing_symbol_table(const char* callee_name)
{
    std::fprintf(stderr, "Cannot open %s symbol table file\n", callee_name);
}

// The name with its small letters made capitals, as the platform layer
// compares names that differ in case.
std::string folded(const std::string& name)
{
    std::string result = name;
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Lists the current directory into `memory` once, folded to capitals.
void list_directory(CallerMemory& memory)
{
    memory.directory_listed = true;
    if (DIR* stream = opendir(".")) {
        while (const dirent* entry = readdir(stream))
            memory.directory_names.insert(folded(entry->d_name));
        closedir(stream);
    }
}

// Opens an existing file of the current directory like open_existing, but
// without its search of the whole directory for a name that matches in no
// case: library routines are referenced often, and the directory holds a
// file per unit. After the first name that opened no file, the directory
// is listed once; a name missing from that list opens nothing.
std::FILE* open_remembered(CallerMemory& memory, const std::string& name, const char* mode)
{
    if (memory.missing_files.count(name) != 0 ||
        (memory.directory_listed && memory.directory_names.count(folded(name)) == 0)) {
        errno = ENOENT;
        return nullptr;
    }
    std::FILE* file = open_existing(name, mode);
    if (file == nullptr && errno == ENOENT) {
        memory.missing_files.insert(name);
        if (!memory.directory_listed)
            list_directory(memory);
    }
    return file;
}

// The unit name held by an entry file: its text up to the first NUL, at
// most 255 characters. Empty when the file cannot be opened or is empty.
// Each entry file is read once: this pass never writes one.
std::string read_entry_unit(CallerMemory& memory, const std::string& entry_file)
{
    const auto known = memory.entry_units.find(entry_file);
    if (known != memory.entry_units.end())
        return known->second;
    std::string unit;
    if (std::FILE* file = open_remembered(memory, entry_file, "rb")) {
        char text[TEXT_BUFFER_SIZE] = {};
        const std::size_t length = std::fread(text, 1, TEXT_LIMIT, file);
        std::fclose(file);
        unit.assign(text, strnlen(text, length));
    }
    memory.entry_units.emplace(entry_file, unit);
    return unit;
}

// Opens the STB file of `unit_name` for update, never creating it; null
// when the name would leave the current directory or no such file opens.
// An empty name (from an empty entry file) names no unit.
std::FILE* open_unit_file(CallerMemory& memory, const std::string& unit_name,
                          std::string& file_name)
{
    if (unit_name.empty() || names_outside_directory(unit_name))
        return nullptr;
    file_name = short_file_name(unit_name, ".STB");
    std::FILE* file = open_remembered(memory, file_name, "r+b");
    // Unbuffered: the stream would read a whole block at every seek, and
    // all that goes through it is one block read of the called-by run and
    // one record.
    if (file != nullptr)
        std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// The callee's STB file, opened for update: the file of its own short
// name first, else the file of the unit that its entry file names.
std::FILE* open_callee_file(CallerMemory& memory, const std::string& callee_name,
                            std::string& file_name)
{
    if (names_outside_directory(callee_name))
        return nullptr;
    // The STB file wins when an entry file shares its 8 characters.
    if (std::FILE* file = open_unit_file(memory, callee_name, file_name))
        return file;
    const std::string unit_name =
        read_entry_unit(memory, short_file_name(callee_name, ".ENT"));
    return open_unit_file(memory, unit_name, file_name);
}

// The length of `file` in bytes; -1 when it cannot be told. Leaves the
// file position at the end.
long file_length(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(file);
}

// Records read at a time while walking back over a called-by run.
constexpr long RUN_BLOCK_RECORDS = 128;

// Fills `run` from `file`: its length, its whole records, and the names
// of the called-by records that end it, walked backwards from the last
// whole record while the storage letter is "C", a block of records per
// read. A record that cannot be read ends the walk, as a pass-1 record
// does. 0 when the file's length cannot be told.
int read_called_by_run(std::FILE* file, CalledByRun& run)
{
    run.callers.clear();
    run.length = file_length(file);
    run.record_count = run.length < 0 ? -1 : run.length / static_cast<long>(STB_RECORD_SIZE);
    if (run.length < 0)
        return 0;
    unsigned char block[RUN_BLOCK_RECORDS * STB_RECORD_SIZE];
    for (long end = run.record_count; end > 0;) {
        const long count = std::min(end, RUN_BLOCK_RECORDS);
        const long start = end - count;
        // A short read misses the records nearest the end, where the walk
        // begins: it ends at once.
        if (std::fseek(file, start * static_cast<long>(STB_RECORD_SIZE), SEEK_SET) != 0 ||
            std::fread(block, STB_RECORD_SIZE, static_cast<std::size_t>(count), file) !=
                static_cast<std::size_t>(count))
            return 1;
        for (long index = count - 1; index >= 0; --index) {
            StbRecord record;
            decode_stb_record(block + index * STB_RECORD_SIZE, record);
            if (record.storage_letter != STORAGE_LETTER_CALLED_BY)
                return 1;
            run.callers.insert(record.name);
        }
        end = start;
    }
    return 1;
}

// The called-by run of the open callee `file`: the remembered one while
// the file has the length this pass left it with, else read afresh and
// remembered. A file that is no regular one (a device) is read afresh
// into `scratch` each time. Null when the file's length cannot be told.
CalledByRun* current_run(CallerMemory& memory, std::FILE* file, CalledByRun& scratch)
{
    struct stat status;
    CalledByRun* run = &scratch;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) {
        run = &memory.runs[{static_cast<unsigned long long>(status.st_dev),
                            static_cast<unsigned long long>(status.st_ino)}];
        if (run->length >= 0 && run->length == static_cast<long>(status.st_size))
            return run;
    }
    return read_called_by_run(file, *run) != 0 ? run : nullptr;
}

// Writes `called_by` right after the last whole record, so that a short
// damaged tail is overwritten and every record stays aligned.
int append_record(std::FILE* file, long record_count, const StbRecord& called_by)
{
    unsigned char bytes[STB_RECORD_SIZE];
    encode_stb_record(called_by, bytes);
    const long end = record_count * static_cast<long>(STB_RECORD_SIZE);
    return std::fseek(file, end, SEEK_SET) == 0 &&
           write_bytes(file, bytes, STB_RECORD_SIZE);
}

}  // namespace

long whole_record_count(std::FILE* file)
{
    const long length = file_length(file);
    return length < 0 ? -1 : length / static_cast<long>(STB_RECORD_SIZE);
}

void record_caller(CallerMemory& memory, const StbRecord& called_by, const char* callee_name)
{
    std::string file_name;
    std::FILE* file = open_callee_file(memory, callee_name, file_name);
    if (file == nullptr) {
        memory.calls_without_file += 1;
        if (!memory.quiet)
            report_missing_symbol_table(callee_name);
        return;
    }
    CalledByRun scratch;
    CalledByRun* run = current_run(memory, file, scratch);
    if (run != nullptr && run->callers.count(called_by.name) != 0) {
        std::fclose(file);
        return;
    }
    const int appended = run != nullptr && append_record(file, run->record_count, called_by);
    const int closed = close_file(file);
    if (appended != 0 && closed != 0) {
        run->callers.insert(called_by.name);
        run->record_count += 1;
        run->length = run->record_count * static_cast<long>(STB_RECORD_SIZE);
        memory.records_added += 1;
        return;
    }
    // What the file holds now is not known: the next reference reads it.
    if (run != nullptr)
        run->length = -1;
    report_write_failure(file_name);
}

void record_caller(const StbRecord& called_by, const char* callee_name)
{
    CallerMemory memory;
    record_caller(memory, called_by, callee_name);
}

namespace {

long write_failures = 0;

}  // namespace

void report_write_failure(const std::string& file_name)
{
    std::fprintf(stderr, "Cannot write %s\n", file_name.c_str());
    count_write_failure();
}

void count_write_failure()
{
    ++write_failures;
}

long write_failure_count()
{
    return write_failures;
}

void reset_write_failures()
{
    write_failures = 0;
}
