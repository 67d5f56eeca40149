// Reading the files of one unit: its STB file in blocks of whole records,
// each record filed into its section by a table of rules, and the index
// file beside it, used only when it is the index of that STB file.

#include "program/program_model.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "common/ordered_work.h"
#include "common/platform.h"
#include "program/parallel_units.h"
#include "common/stb_record.h"

namespace {

// Appends one message to what the reading of a file has to say: files are
// read on several threads, and what each says is written in their order.
__attribute__((format(printf, 2, 3))) void say(std::string& messages, const char* format, ...)
{
    char line[2 * TEXT_BUFFER_SIZE + 256];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof line) {
        messages.append(line, static_cast<std::size_t>(length));
        return;
    }
    // A longer message (a long path): measured, then written whole.
    if (length <= 0)
        return;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    va_start(arguments, format);
    std::vsnprintf(&text[0], text.size(), format, arguments);
    va_end(arguments);
    text.pop_back();
    messages += text;
}

// Where a record goes in its unit.
enum Section {
    SECTION_ENTRY,
    SECTION_LOCAL,
    SECTION_BLANK_COMMON,
    SECTION_NAMED_COMMON,
    SECTION_BLOCK,   // names a labeled block, whose members follow it
    SECTION_CALL,
    SECTION_CALLER,
    SECTION_NONE,    // no record that pass 1 or pass 2 writes: damage
};

// The storage and category letters of the records of a section; null
// stands for any letter.
struct SectionRule {
    const char* storage_letters;
    const char* category_letters;
    Section section;
};

// The report's sections; the first rule that matches decides (an argument
// may carry any category, a record of category "N" of any other storage
// names a block).
const SectionRule section_rules[] = {
    {"L", "FS", SECTION_ENTRY},
    {"L", "AVT", SECTION_LOCAL},
    {"P", "P", SECTION_LOCAL},
    {"A", nullptr, SECTION_LOCAL},
    {"B", "AV", SECTION_BLANK_COMMON},
    {"N", "AV", SECTION_NAMED_COMMON},
    {nullptr, "N", SECTION_BLOCK},
    {"E", "FS", SECTION_CALL},
    {"C", "FSX", SECTION_CALLER},
};

// The kinds of a unit's own record, the first of its file.
constexpr char OWN_KIND_LETTERS[] = "FSBX";

bool is_letter_of(const char* letters, char letter)
{
    return letters == nullptr || (letter != '\0' && std::strchr(letters, letter) != nullptr);
}

Section section_of(const StbRecord& record)
{
    for (const SectionRule& rule : section_rules) {
        if (is_letter_of(rule.storage_letters, record.storage_letter) &&
            is_letter_of(rule.category_letters, record.category_letter))
            return rule.section;
    }
    return SECTION_NONE;
}

ProgramSymbol symbol_of(const StbRecord& record)
{
    ProgramSymbol symbol;
    symbol.name = record.name;
    symbol.size = record.size;
    symbol.type_letter = record.type_letter;
    symbol.declaration_letter = record.declaration_letter;
    symbol.storage_letter = record.storage_letter;
    symbol.category_letter = record.category_letter;
    return symbol;
}

// What the reading of one STB file keeps besides the unit.
struct StbReading {
    std::string current_block;  // the labeled block that members go to
    // Each block's place in the unit's list, so that a file of many
    // blocks costs no search through all of them per record.
    std::map<std::string, std::size_t> block_places;
    // Whether the names below are kept: only for a check of the index.
    bool keep_indexed_names = false;
    // The names of the records that the index names too: all but the
    // unit's own, its entries and its called-by records, damaged ones
    // included.
    std::vector<std::string> indexed_names;
    long count = 0;
    long first_damaged = 0;
};

ProgramBlock& block_of(ProgramUnit& unit, StbReading& reading, const std::string& name)
{
    const auto place = reading.block_places.emplace(name, unit.commons.size());
    if (place.second)
        unit.commons.push_back({name, {}});
    return unit.commons[place.first->second];
}

// Files one record into its section. 0 for damage: a record of no
// section, or a routine's name that is empty or holds blanks or
// unprintable characters.
int take_record(const StbRecord& record, ProgramUnit& unit, StbReading& reading)
{
    const Section section = section_of(record);
    if (reading.keep_indexed_names && section != SECTION_ENTRY &&
        record.storage_letter != STORAGE_LETTER_CALLED_BY)
        reading.indexed_names.push_back(record.name);
    ProgramSymbol symbol = symbol_of(record);
    const bool routine = section == SECTION_ENTRY || section == SECTION_CALL ||
                         section == SECTION_CALLER;
    if (routine && !is_routine_name(symbol.name))
        return 0;
    switch (section) {
    case SECTION_ENTRY:
        unit.entries.push_back(symbol.name);
        unit.entry_records.push_back(std::move(symbol));
        break;
    case SECTION_LOCAL:
        unit.locals.push_back(std::move(symbol));
        break;
    case SECTION_BLANK_COMMON:
        block_of(unit, reading, "").members.push_back(std::move(symbol));
        break;
    case SECTION_NAMED_COMMON:
        block_of(unit, reading, reading.current_block).members.push_back(std::move(symbol));
        break;
    case SECTION_BLOCK:
        reading.current_block = symbol.name;
        block_of(unit, reading, reading.current_block);
        break;
    case SECTION_CALL:
        // A block data unit calls nothing, as pass 2 sees it.
        if (unit.kind != CATEGORY_LETTER_BLOCK_DATA)
            unit.calls.push_back({std::move(symbol), -1, -1});
        break;
    case SECTION_CALLER:
        unit.callers.push_back({symbol.name, symbol.category_letter, -1, -1});
        break;
    case SECTION_NONE:
        return 0;
    }
    return 1;
}

// The first record is the unit's own, or else the file holds a main
// program without PROGRAM statement, named after the file. A damaged own
// name gives way to the file's name. False when it is no own record.
bool take_own_record(const StbRecord& record, ProgramUnit& unit)
{
    const bool own = record.storage_letter == STORAGE_LETTER_LOCAL &&
                     is_letter_of(OWN_KIND_LETTERS, record.category_letter);
    if (!own) {
        unit.name = unit_base_name(unit.path);
        unit.kind = CATEGORY_LETTER_PROGRAM;
        return false;
    }
    unit.own = symbol_of(record);
    unit.kind = record.category_letter;
    unit.name = record.name;
    if (!is_routine_name(unit.name)) {
        unit.name = unit_base_name(unit.path);
        ++unit.damaged_records;
    }
    return true;
}

void take_bytes(const unsigned char* bytes, ProgramUnit& unit, StbReading& reading)
{
    StbRecord record;
    decode_stb_record(bytes, record);
    ++reading.count;
    const long damaged_before = unit.damaged_records;
    if ((reading.count != 1 || !take_own_record(record, unit)) &&
        take_record(record, unit, reading) == 0)
        ++unit.damaged_records;
    if (unit.damaged_records > damaged_before && reading.first_damaged == 0)
        reading.first_damaged = reading.count;
}

bool by_name(const ProgramSymbol& a, const ProgramSymbol& b)
{
    return a.name < b.name;
}

void sort_sections(ProgramUnit& unit)
{
    std::stable_sort(unit.locals.begin(), unit.locals.end(), by_name);
    std::stable_sort(unit.calls.begin(), unit.calls.end(),
                     [](const ProgramCall& a, const ProgramCall& b) {
                         return by_name(a.symbol, b.symbol);
                     });
    std::stable_sort(unit.callers.begin(), unit.callers.end(),
                     [](const ProgramCaller& a, const ProgramCaller& b) {
                         return a.name < b.name;
                     });
    std::stable_sort(unit.entry_records.begin(), unit.entry_records.end(), by_name);
    unit.entry_records.erase(std::unique(unit.entry_records.begin(), unit.entry_records.end(),
                                         [](const ProgramSymbol& a, const ProgramSymbol& b) {
                                             return a.name == b.name;
                                         }),
                             unit.entry_records.end());
    unit.entries.clear();
    for (const ProgramSymbol& entry : unit.entry_records)
        unit.entries.push_back(entry.name);
    std::stable_sort(unit.commons.begin(), unit.commons.end(),
                     [](const ProgramBlock& a, const ProgramBlock& b) { return a.name < b.name; });
}

// Opens and reads the STB file in blocks of whole records, so that a file
// of any size takes no more memory than its records' contents. Each open
// and read may fail by injection (common/file_io.h).
int read_stb_file(const std::string& path, ProgramUnit& unit, StbReading& reading,
                  std::string& messages)
{
    struct stat status;
    const int descriptor = open_existing_for_reading(path, status);
    if (descriptor < 0) {
        const int number = errno;
        say(messages, "Cannot open %s%s\n", path.c_str(),
                     number == ENOENT ? ""
                                      : file_failure_reason(number, number == EINVAL).c_str());
        return number == ENOENT ? UNIT_SKIPPED : UNIT_FAILED;
    }
    constexpr std::size_t BLOCK = 1024 * STB_RECORD_SIZE;
    // Left uninitialised: only bytes read are looked at.
    const std::unique_ptr<unsigned char[]> block(new unsigned char[BLOCK]);
    std::size_t held = 0;
    bool failed = false;
    for (;;) {
        const ssize_t got = injected_read_failure()
                                ? -1
                                : read(descriptor, block.get() + held, BLOCK - held);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        held += static_cast<std::size_t>(got);
        std::size_t at = 0;
        for (; at + STB_RECORD_SIZE <= held; at += STB_RECORD_SIZE)
            take_bytes(block.get() + at, unit, reading);
        std::memmove(block.get(), block.get() + at, held - at);
        held -= at;
    }
    const int number = errno;
    close(descriptor);
    if (failed) {
        say(messages, "Cannot read %s%s\n", path.c_str(),
                     file_failure_reason(number, false).c_str());
        return UNIT_FAILED;
    }
    if (held != 0)
        say(messages, "%s ends in a partial record\n", path.c_str());
    if (reading.count == 0) {
        say(messages, "No records in %s\n", path.c_str());
        return UNIT_SKIPPED;
    }
    if (unit.damaged_records > 0)
        say(messages, "Damaged records in %s passed over: %ld, the first is record %ld\n",
                     path.c_str(), unit.damaged_records, reading.first_damaged);
    return UNIT_READ;
}

// A name of the unit's index that its STB file does not record, or that
// the STB file records and the index lacks: the index then describes
// another STB file (an earlier run's). Empty when the two agree.
std::string name_unknown_to_unit(const UnitIndex& index, const std::vector<std::string>& names)
{
    // Sorted vectors: thousands of units of hundreds of names each.
    std::vector<std::string> recorded = names;
    std::sort(recorded.begin(), recorded.end());
    recorded.erase(std::unique(recorded.begin(), recorded.end()), recorded.end());
    std::vector<std::string> indexed;
    indexed.reserve(index.names.size());
    for (const IndexName& name : index.names) {
        if (!std::binary_search(recorded.begin(), recorded.end(), name.name))
            return name.name;
        indexed.push_back(name.name);
    }
    std::sort(indexed.begin(), indexed.end());
    for (const std::string& name : recorded) {
        if (!std::binary_search(indexed.begin(), indexed.end(), name))
            return name;
    }
    return std::string();
}

// Reads the index file beside the unit's STB file into it, when there is
// one; a damaged one, or one that describes another unit or other names
// than the STB file's, is told and left out. 0 when it is there but
// cannot be read (told), else 1.
int read_unit_index(ProgramUnit& unit, const std::vector<std::string>& indexed_names,
                    std::string& messages)
{
    const std::string path = index_path_of(unit.path);
    UnitIndex index;
    std::string error;
    const int result = read_index_file(path, index, error);
    if (result == INDEX_UNREADABLE) {
        say(messages, "Cannot read index file %s%s\n", path.c_str(), error.c_str());
        return 0;
    }
    if (result == INDEX_DAMAGED)
        say(messages, "Damaged index file %s passed over: %s\n", path.c_str(),
                     error.c_str());
    if (result != INDEX_READ)
        return 1;
    if (index.name != unit.name) {
        say(messages, "Index file %s passed over: it is the index of %s\n", path.c_str(),
                     index.name.c_str());
        return 1;
    }
    const std::string stranger = name_unknown_to_unit(index, indexed_names);
    if (!stranger.empty()) {
        say(messages, "Index file %s passed over: its names are not those of %s (%s)\n",
                     path.c_str(), unit.path.c_str(), stranger.c_str());
        return 1;
    }
    unit.has_index = true;
    unit.index = std::move(index);
    for (std::size_t i = 0; i < unit.index.names.size(); ++i)
        unit.index_names.emplace(unit.index.names[i].name, i);
    return 1;
}

}  // namespace

std::string index_path_of(const std::string& stb_path)
{
    const std::size_t directory = directory_end(stb_path);
    return stb_path.substr(0, directory) + cut_at_last_period(stb_path.substr(directory)) + ".IDX";
}

std::string unit_base_name(const std::string& path)
{
    return cut_at_last_period(path.substr(directory_end(path))).substr(0, NAME_LIMIT);
}

bool is_routine_name(const std::string& name)
{
    if (name.empty())
        return false;
    for (const char c : name) {
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

namespace {

// Reads one STB file and its index into `unit`, with what the reading has
// to say appended to `messages`.
int read_unit_files(const std::string& path, const ProgramReading& reading, ProgramUnit& unit,
                    std::string& messages)
{
    unit = ProgramUnit{};
    unit.path = path;
    if (!reading.quiet)
        say(messages, "%s %s\n", reading.progress_label.c_str(), path.c_str());
    StbReading stb;
    stb.keep_indexed_names = reading.read_indexes;
    const int result = read_stb_file(path, unit, stb, messages);
    if (result != UNIT_READ)
        return result;
    sort_sections(unit);
    if (reading.read_indexes && read_unit_index(unit, stb.indexed_names, messages) == 0)
        return UNIT_INDEX_FAILED;
    return UNIT_READ;
}

// One STB file of a program being read, and what reading it gave.
struct FileReading {
    std::string path;
    ProgramUnit unit;
    int result = UNIT_SKIPPED;
    std::string messages;
};

// The files of a program, read by a few threads and taken in their order.
struct ProgramFiles {
    const ProgramReading& reading;
    std::vector<FileReading> files;
    std::vector<ProgramUnit> units;
    long failures = 0;
};

void read_file_on_worker(void* context, OrderedPool&, int, long item)
{
    ProgramFiles& program = *static_cast<ProgramFiles*>(context);
    FileReading& file = program.files[static_cast<std::size_t>(item)];
    file.result = read_unit_files(file.path, program.reading, file.unit, file.messages);
}

int take_file_read(void* context, long item, int worked)
{
    ProgramFiles& program = *static_cast<ProgramFiles*>(context);
    FileReading& file = program.files[static_cast<std::size_t>(item)];
    if (!worked)
        file.result = read_unit_files(file.path, program.reading, file.unit, file.messages);
    std::fputs(file.messages.c_str(), stderr);
    if (file.result == UNIT_FAILED || file.result == UNIT_INDEX_FAILED)
        ++program.failures;
    if (file.result == UNIT_READ || file.result == UNIT_INDEX_FAILED)
        program.units.push_back(std::move(file.unit));
    file = FileReading{};
    return 1;
}

}  // namespace

int read_program_unit(const std::string& path, const ProgramReading& reading,
                      ProgramUnit& unit)
{
    std::string messages;
    const int result = read_unit_files(path, reading, unit, messages);
    std::fputs(messages.c_str(), stderr);
    return result;
}

int read_program(const std::vector<std::string>& paths, const ProgramReading& reading,
                 ProgramModel& model)
{
    ProgramFiles program{reading, {}, {}, 0};
    std::set<std::string> seen;
    for (const std::string& path : paths) {
        if (seen.insert(path).second)
            program.files.push_back(FileReading{path, {}, UNIT_SKIPPED, {}});
    }
    program.units.reserve(program.files.size());
    OrderedWork work;
    work.count = static_cast<long>(program.files.size());
    // With a fault injected the files are read in order on this thread,
    // so that the calls are numbered as the tests expect.
    work.threads = file_faults_injected() || work.count < FILES_FOR_THREADS
                       ? 0
                       : worker_threads_for(work.count, PROGRAM_THREADS);
    work.context = &program;
    work.work = read_file_on_worker;
    work.deliver = take_file_read;
    run_ordered_work(work);
    const long files_read = static_cast<long>(program.units.size());
    link_program(std::move(program.units), model);
    model.files_read = files_read;
    model.read_failures += program.failures;
    return files_read == 0 ? PROGRAM_EMPTY : PROGRAM_READ;
}
