// Caller recording: STB files held from their reading to their writing,
// callee lookup by short name and entry file, the duplicate check over the
// trailing called-by run, and the rewrite of every file that changed.

#include "xref/caller_recording.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/file_names.h"

namespace {

// Marks a callee file name that reaches no readable file.
constexpr long NO_FILE = -1;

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

std::string folded(const std::string& name)
{
    std::string result = name;
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

bool is_called_by_record(const std::string& bytes, std::size_t record)
{
    return bytes[record * STB_RECORD_SIZE + STB_STORAGE_OFFSET] == STORAGE_LETTER_CALLED_BY;
}

// Makes a held file of what was read: its whole records, and where its
// trailing run of called-by records begins. A short damaged tail is no
// record: a rewrite drops it, as an appended record overwrites it.
HeldStbFile held_file(const ExistingFile& read, bool strip)
{
    HeldStbFile file;
    file.name = read.spelling;
    file.read = FileIdentity{read.device, read.inode, read.bytes.size(), read.modified_seconds,
                             read.modified_nanoseconds};
    const std::size_t whole = read.bytes.size() / STB_RECORD_SIZE;
    std::size_t run_start = whole;
    while (run_start > 0 && is_called_by_record(read.bytes, run_start - 1))
        --run_start;
    if (strip) {
        file.kept = read.bytes.substr(0, run_start * STB_RECORD_SIZE);
        file.rewrite = run_start < whole;
        return file;
    }
    file.kept = read.bytes.substr(0, whole * STB_RECORD_SIZE);
    for (std::size_t record = run_start; record < whole; ++record) {
        StbRecord called_by;
        decode_stb_record(reinterpret_cast<const unsigned char*>(read.bytes.data()) +
                              record * STB_RECORD_SIZE,
                          called_by);
        file.callers.insert(called_by.name);
    }
    return file;
}

// Tells of a file that is there but could not be read, and counts it.
void report_unreadable(CallerMemory& memory, const std::string& name, int result)
{
    const std::string message = unreadable_file_message(name, result, errno);
    std::fputs(message.c_str(), stderr);
    ++memory.failures;
}

// Reads `path` into memory unless its file is held already. The index of
// the held file, or NO_FILE with `result` telling why.
long read_held_file(CallerMemory& memory, const std::string& path, bool strip, int& result)
{
    const auto held = memory.by_spelling.find(path);
    if (held != memory.by_spelling.end())
        return static_cast<long>(held->second);
    ExistingFile read;
    result = read_existing_file(path, read);
    if (result != EXISTING_READ)
        return NO_FILE;
    const std::pair<unsigned long long, unsigned long long> identity{read.device, read.inode};
    const auto known = memory.by_identity.find(identity);
    std::size_t index = memory.files.size();
    if (known != memory.by_identity.end()) {
        index = known->second;
    } else {
        memory.files.push_back(held_file(read, strip));
        memory.by_identity.emplace(identity, index);
    }
    if (path.find('/') == std::string::npos)
        memory.by_spelling.emplace(path, index);
    return static_cast<long>(index);
}

// The name under which `file_name` exists in the current directory: the
// name itself, else the first of the directory's names that equals it
// ignoring case; empty when the directory holds no such name. The
// directory is read once; when that fails, every name is tried as it is.
std::string spelling_in_directory(CallerMemory& memory, const std::string& file_name)
{
    if (!memory.directory_read) {
        memory.directory_read = true;
        // As start-up's listing of the STB files found them: nothing is
        // written before the last look-up.
        memory.directory_failed = directory_names_as_read(".", memory.directory) == 0;
        if (memory.directory_failed) {
            const std::string reason = file_failure_reason(errno, false);
            std::fprintf(stderr, "Cannot read directory .%s\n", reason.c_str());
            ++memory.failures;
        }
    }
    if (memory.directory_failed)
        return file_name;
    const auto found = memory.directory.find(folded(file_name));
    if (found == memory.directory.end() || found->second.empty())
        return std::string();
    for (const std::string& spelling : found->second) {
        if (spelling == file_name)
            return spelling;
    }
    return found->second.front();
}

// The held file of the STB file `file_name` of the current directory,
// read at its first use; NO_FILE when there is none that can be read.
long callee_file(CallerMemory& memory, const std::string& file_name)
{
    const auto known = memory.by_name.find(file_name);
    if (known != memory.by_name.end())
        return known->second;
    long index = NO_FILE;
    const std::string spelling = spelling_in_directory(memory, file_name);
    if (!spelling.empty()) {
        int result = EXISTING_READ;
        index = read_held_file(memory, spelling, false, result);
        if (index == NO_FILE && result != EXISTING_MISSING)
            report_unreadable(memory, spelling, result);
    }
    memory.by_name.emplace(file_name, index);
    return index;
}

// The unit name held by an entry file: its text up to the first NUL, at
// most 255 characters. Empty when the file cannot be read or is empty.
// Each entry file is read once: this pass never writes one.
std::string entry_unit(CallerMemory& memory, const std::string& entry_file)
{
    const auto known = memory.entry_units.find(entry_file);
    if (known != memory.entry_units.end())
        return known->second;
    std::string unit;
    const std::string spelling = spelling_in_directory(memory, entry_file);
    ExistingFile read;
    const int result =
        spelling.empty() ? EXISTING_MISSING : read_existing_file(spelling, read, TEXT_LIMIT);
    if (result == EXISTING_READ) {
        const std::size_t length = std::min<std::size_t>(read.bytes.size(), TEXT_LIMIT);
        unit.assign(read.bytes.data(), strnlen(read.bytes.data(), length));
    } else if (result != EXISTING_MISSING) {
        report_unreadable(memory, spelling, result);
    }
    memory.entry_units.emplace(entry_file, unit);
    return unit;
}

// The STB file of `unit_name`; NO_FILE when the name would leave the
// current directory or no such file can be read. An empty name (from an
// empty entry file) names no unit.
long unit_file(CallerMemory& memory, const std::string& unit_name, bool whole_name)
{
    if (unit_name.empty() || names_outside_directory(unit_name))
        return NO_FILE;
    if (whole_name)
        return callee_file(memory, long_stb_file_name(unit_name));
    return callee_file(memory, short_file_name(unit_name, ".STB"));
}

// The callee's STB file: the files that the standard reading names after
// the whole name first (its STB file, else the unit its entry file
// names), then those named after 8 characters, so that the files of runs
// of either reading link. The STB file wins over an entry file of the
// same name.
long callee_stb_file(CallerMemory& memory, const std::string& callee_name)
{
    if (names_outside_directory(callee_name))
        return NO_FILE;
    for (const bool whole_name : {true, false}) {
        if (!whole_name && callee_name.size() <= SHORT_NAME_LIMIT)
            break;  // the same files again
        const long own = unit_file(memory, callee_name, whole_name);
        if (own != NO_FILE)
            return own;
        const std::string entry_file = whole_name ? long_file_name(callee_name, ".ENT")
                                                  : short_file_name(callee_name, ".ENT");
        const std::string unit = entry_unit(memory, entry_file);
        long held = unit_file(memory, unit, true);
        if (held == NO_FILE)
            held = unit_file(memory, unit, false);
        if (held != NO_FILE)
            return held;
    }
    return NO_FILE;
}

void report_cannot_open(const std::string& name)
{
    std::fprintf(stderr, "Cannot open %s\n", name.c_str());
}

// Another writer replaced or changed the file since it was read: what
// was read is stale, and writing it would undo that writer's work.
void report_changed(const HeldStbFile& file)
{
    std::fprintf(stderr, "%s changed during the run\n", file.name.c_str());
}

// Writes `file` to its work file and renames that over it, provided that
// its name still leads to the file read, unchanged; 1 on success. On
// failure the work file is removed and the file stays as it was.
int rewrite_file(const HeldStbFile& file, const WorkLeftovers& leftovers)
{
    OutputFile output;
    if (open_output(output, file.name, FILE_BINARY, work_name_state(leftovers, file.name)) == 0) {
        report_cannot_open(output.work_name);
        return 0;
    }
    // Unbuffered, so that the records go out in one write.
    std::setvbuf(output.file, nullptr, _IONBF, 0);
    const std::string bytes = file.kept + file.called_by;
    const int written = bytes.empty() || write_bytes(output.file, bytes.data(), bytes.size()) != 0;
    // Checked as late as can be: just before the new file takes the name.
    const int unchanged = is_unchanged_file(file.name.c_str(), file.read);
    if (commit_output(output, written != 0 && unchanged != 0) != 0)
        return 1;
    if (unchanged == 0)
        report_changed(file);
    else
        std::fprintf(stderr, "Cannot write %s\n", output.work_name.c_str());
    return 0;
}

// Writes a changed file: its new records appended where the file was read
// whole and only gains records, else the whole file rewritten. 1 on
// success.
int write_changed_file(const HeldStbFile& file, const WorkLeftovers& leftovers)
{
    const bool only_grows = !file.rewrite && file.kept.size() == file.read.size;
    if (only_grows) {
        const int appended = append_in_place(file.name.c_str(), file.read, file.called_by.data(),
                                             file.called_by.size());
        if (appended == APPEND_DONE)
            return 1;
        if (appended == APPEND_CHANGED) {
            report_changed(file);
            return 0;
        }
        if (appended == APPEND_FAILED) {
            std::fprintf(stderr, "Cannot write %s\n", file.name.c_str());
            return 0;
        }
    }
    return rewrite_file(file, leftovers);
}

// The work names among the directory's names where the look-ups read
// them; none known (every one may be taken) where they did not.
WorkLeftovers listed_leftovers(const CallerMemory& memory)
{
    WorkLeftovers leftovers;
    if (!memory.directory_read || memory.directory_failed)
        return leftovers;
    leftovers.listed = true;
    for (const auto& folded_name : memory.directory) {
        for (const std::string& spelling : folded_name.second)
            note_work_leftover(leftovers, spelling);
    }
    return leftovers;
}

}  // namespace

std::string unreadable_file_message(const std::string& name, int result, int number)
{
    return "Cannot open " + name + file_failure_reason(number, result == EXISTING_NOT_REGULAR) +
           "\n";
}

long hold_stb_file(CallerMemory& memory, const std::string& path, bool strip,
                   std::string& message)
{
    int result = EXISTING_READ;
    const long index = read_held_file(memory, path, strip, result);
    if (index != NO_FILE)
        return index;
    if (result == EXISTING_MISSING) {
        message = "Cannot open " + path + "\n";
    } else {
        message = unreadable_file_message(path, result, errno);
        ++memory.failures;
    }
    std::fputs(message.c_str(), stderr);
    return index;
}

void record_caller(CallerMemory& memory, const StbRecord& called_by, const char* callee_name)
{
    const long index = callee_stb_file(memory, callee_name);
    if (index == NO_FILE) {
        memory.calls_without_file += 1;
        if (!memory.quiet)
            report_missing_symbol_table(callee_name);
        return;
    }
    HeldStbFile& file = memory.files[static_cast<std::size_t>(index)];
    if (!file.callers.insert(called_by.name).second)
        return;
    memory.records_added += 1;
    unsigned char bytes[STB_RECORD_SIZE];
    encode_stb_record(called_by, bytes);
    file.called_by.append(reinterpret_cast<const char*>(bytes), STB_RECORD_SIZE);
}

void write_held_files(CallerMemory& memory)
{
    const WorkLeftovers leftovers = listed_leftovers(memory);
    for (const HeldStbFile& file : memory.files) {
        if ((file.rewrite || !file.called_by.empty()) && write_changed_file(file, leftovers) == 0)
            ++memory.failures;
    }
}

void record_caller(const StbRecord& called_by, const char* callee_name)
{
    CallerMemory memory;
    record_caller(memory, called_by, callee_name);
    write_held_files(memory);
}
