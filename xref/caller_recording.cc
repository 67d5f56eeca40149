// Caller recording: callee lookup by short name and entry file, the
// duplicate check over the trailing called-by run, and appending.

#include "xref/caller_recording.h"

#include <cstring>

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

// True when one of the called-by records that end `file` (the records
// before `record_count`, walked backwards while their storage letter is
// "C") carries `caller_name`. Pass-1 records are never compared. One seek
// and one read per record.
bool lists_caller(std::FILE* file, long record_count, const char* caller_name)
{
    for (long index = record_count - 1; index >= 0; --index) {
        StbRecord record;
        if (std::fseek(file, index * static_cast<long>(STB_RECORD_SIZE), SEEK_SET) != 0 ||
            read_stb_record(file, record) == 0 ||
            record.storage_letter != STORAGE_LETTER_CALLED_BY)
            return false;
        if (std::strcmp(record.name, caller_name) == 0)
            return true;
    }
    return false;
}

void report_missing_symbol_table(const char* callee_name)
{
    std::fprintf(stderr, "Cannot open %s symbol table file\n", callee_name);
}

// The unit name held by an entry file: its text up to the first NUL, at
// most 255 characters. Empty when the file cannot be opened or is empty.
std::string read_entry_unit(const std::string& entry_file)
{
    std::FILE* file = open_existing(entry_file, "rb");
    if (file == nullptr)
        return std::string();
    char text[TEXT_BUFFER_SIZE] = {};
    const std::size_t length = std::fread(text, 1, TEXT_LIMIT, file);
    close_file(file);
    return std::string(text, strnlen(text, length));
}

// Opens the STB file of `unit_name` for update, never creating it; null
// when the name would leave the current directory or no such file opens.
// An empty name (from an empty entry file) names no unit.
std::FILE* open_unit_file(const std::string& unit_name, std::string& file_name)
{
    if (unit_name.empty() || names_outside_directory(unit_name))
        return nullptr;
    file_name = short_file_name(unit_name, ".STB");
    return open_existing(file_name, "r+b");
}

// The callee's STB file, opened for update: the file of its own short
// name first, else the file of the unit that its entry file names.
std::FILE* open_callee_file(const std::string& callee_name, std::string& file_name)
{
    if (names_outside_directory(callee_name))
        return nullptr;
    // The STB file wins when an entry file shares its 8 characters.
    if (std::FILE* file = open_unit_file(callee_name, file_name))
        return file;
    const std::string unit_name =
        read_entry_unit(short_file_name(callee_name, ".ENT"));
    return open_unit_file(unit_name, file_name);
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
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long length = std::ftell(file);
    return length < 0 ? -1 : length / static_cast<long>(STB_RECORD_SIZE);
}

void record_caller(const StbRecord& called_by, const char* callee_name)
{
    std::string file_name;
    std::FILE* file = open_callee_file(callee_name, file_name);
    if (file == nullptr) {
        report_missing_symbol_table(callee_name);
        return;
    }
    const long record_count = whole_record_count(file);
    if (record_count >= 0 && lists_caller(file, record_count, called_by.name)) {
        close_file(file);
        return;
    }
    const int appended =
        record_count >= 0 && append_record(file, record_count, called_by);
    if (close_file(file) == 0 || appended == 0)
        report_write_failure(file_name);
}

void report_write_failure(const std::string& file_name)
{
    std::fprintf(stderr, "Cannot write %s\n", file_name.c_str());
}
