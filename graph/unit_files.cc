// Reading one STB file for the call graph: the unit's own record, its
// entries, calls and callers, and the damage that a file may show.

#include "graph/unit_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/file_io.h"
#include "common/file_names.h"
#include "common/fatal_error.h"
#include "common/platform.h"

namespace {

// Storage letters that pass 1 and pass 2 write; any other marks damage.
constexpr char known_storage_letters[] = {
    STORAGE_LETTER_LOCAL,     STORAGE_LETTER_BLANK_COMMON, STORAGE_LETTER_NAMED_COMMON,
    STORAGE_LETTER_ARGUMENT,  STORAGE_LETTER_PARAMETER,    STORAGE_LETTER_EXTERNAL,
    STORAGE_LETTER_CALLED_BY,
};

// Unit kinds of an own record, as the category of a storage-"L" record.
constexpr char unit_kind_letters[] = {
    CATEGORY_LETTER_FUNCTION, CATEGORY_LETTER_SUBROUTINE, CATEGORY_LETTER_PROGRAM,
    CATEGORY_LETTER_BLOCK_DATA,
};

// Caller kinds of a called-by record.
constexpr char caller_kind_letters[] = {
    CATEGORY_LETTER_FUNCTION, CATEGORY_LETTER_SUBROUTINE, CATEGORY_LETTER_PROGRAM,
};

template <std::size_t N>
bool is_one_of(char letter, const char (&letters)[N])
{
    return std::memchr(letters, letter, N) != nullptr;
}

bool is_procedure_category(char letter)
{
    return letter == CATEGORY_LETTER_FUNCTION || letter == CATEGORY_LETTER_SUBROUTINE;
}

bool is_own_record(const StbRecord& record)
{
    return record.storage_letter == STORAGE_LETTER_LOCAL &&
           is_one_of(record.category_letter, unit_kind_letters);
}

// What one record adds to the unit. Returns 0 for a damaged record, one
// whose storage letter is unknown or whose name or kind is unusable where
// the call graph needs it; other records pass without a look at their name.
int take_record(const StbRecord& record, UnitFile& unit)
{
    const char storage = record.storage_letter;
    const char category = record.category_letter;
    if (!is_one_of(storage, known_storage_letters))
        return 0;
    if (storage == STORAGE_LETTER_CALLED_BY) {
        if (!is_routine_name(record.name) || !is_one_of(category, caller_kind_letters))
            return 0;
        unit.callers.push_back({record.name, category});
    } else if (storage == STORAGE_LETTER_EXTERNAL && is_procedure_category(category)) {
        if (!is_routine_name(record.name))
            return 0;
        // A block data unit calls nothing, as pass 2 sees it.
        if (unit.kind != CATEGORY_LETTER_BLOCK_DATA)
            unit.calls.push_back({record.name, category});
    } else if (storage == STORAGE_LETTER_LOCAL && is_procedure_category(category)) {
        if (!is_routine_name(record.name))
            return 0;
        unit.entries.push_back(record.name);
    }
    return 1;
}

// What became of a file's first record.
enum FirstRecord {
    FIRST_IS_SYMBOL = 0,      // no own record: it is taken like the others
    FIRST_IS_OWN = 1,         // the unit's own record
    FIRST_IS_DAMAGED_OWN = 2, // an own record whose name is unusable
};

// The first record decides the unit: its own record, or else a main
// program named after the file whose first record is an ordinary one.
// A damaged own name gives way to the file name, as for a main program.
FirstRecord take_first_record(const StbRecord& record, UnitFile& unit)
{
    if (!is_own_record(record)) {
        unit.name = unit_base_name(unit.path);
        unit.kind = CATEGORY_LETTER_PROGRAM;
        return FIRST_IS_SYMBOL;
    }
    unit.kind = record.category_letter;
    if (!is_routine_name(record.name)) {
        unit.name = unit_base_name(unit.path);
        return FIRST_IS_DAMAGED_OWN;
    }
    unit.name = record.name;
    return FIRST_IS_OWN;
}

void report_damage(const UnitFile& unit, long damaged, long first_damaged)
{
    if (damaged > 0)
        std::fprintf(stderr, "Damaged records in %s passed over: %ld, the first is record %ld\n",
                     unit.path.c_str(), damaged, first_damaged);
}

}  // namespace

bool is_routine_name(const char* name)
{
    if (name[0] == '\0')
        return false;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c <= ' ' || *c > '~')
            return false;
    }
    return true;
}

std::string unit_base_name(const std::string& path)
{
    return cut_at_last_period(path.substr(directory_end(path))).substr(0, NAME_LIMIT);
}

ReadUnitResult read_unit_file(const std::string& path, UnitFile& unit, bool quiet)
{
    unit = UnitFile{};
    unit.path = path;
    if (!quiet)
        std::fprintf(stderr, "Reading calls from %s\n", path.c_str());
    std::FILE* file = open_existing(path, "rb");
    if (file == nullptr) {
        const int number = errno;
        std::fprintf(stderr, "Cannot open %s%s\n", path.c_str(),
                     number == ENOENT ? "" : file_failure_reason(number, number == EINVAL).c_str());
        return number == ENOENT ? READ_UNIT_SKIPPED : READ_UNIT_FAILED;
    }
    StbRecord record;
    long count = 0;
    long damaged = 0;
    long first_damaged = 0;
    while (read_stb_record(file, record) != 0) {
        ++count;
        bool is_damaged = false;
        const FirstRecord first =
            count == 1 ? take_first_record(record, unit) : FIRST_IS_SYMBOL;
        if (first == FIRST_IS_DAMAGED_OWN)
            is_damaged = true;
        else if (first == FIRST_IS_SYMBOL)
            is_damaged = take_record(record, unit) == 0;
        if (is_damaged && damaged++ == 0)
            first_damaged = count;
    }
    const bool read_failed = std::ferror(file) != 0;
    const int number = errno;
    const long length = std::ftell(file);
    std::fclose(file);
    if (read_failed) {
        std::fprintf(stderr, "Cannot read %s%s\n", path.c_str(),
                     file_failure_reason(number, false).c_str());
        return READ_UNIT_FAILED;
    }
    if (length > 0 && length % static_cast<long>(STB_RECORD_SIZE) != 0)
        std::fprintf(stderr, "%s ends in a partial record\n", path.c_str());
    if (count == 0) {
        std::fprintf(stderr, "No records in %s\n", path.c_str());
        return READ_UNIT_SKIPPED;
    }
    report_damage(unit, damaged, first_damaged);
    return READ_UNIT_OK;
}
