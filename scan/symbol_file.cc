// The symbol table file writer and the letter encoding of the codes.

#include "scan/scan_state.h"
#include "scan/symbol_file.h"

#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/file_names.h"

namespace {

// Indexed by type code; code 0 (no type) has no letter.
const char type_letters[] = {
    ' ',                    // TYPE_NONE
    TYPE_LETTER_REAL,       // TYPE_REAL
    TYPE_LETTER_INTEGER,    // TYPE_INTEGER
    TYPE_LETTER_CHARACTER,  // TYPE_CHARACTER
    TYPE_LETTER_COMPLEX,    // TYPE_COMPLEX
    TYPE_LETTER_LOGICAL,    // TYPE_LOGICAL
};

// Indexed by storage code; 0 means "decided by the category".
const char storage_letters[] = {
    0,                            // STORAGE_NONE
    STORAGE_LETTER_LOCAL,         // STORAGE_OWN
    STORAGE_LETTER_BLANK_COMMON,  // STORAGE_BLANK_COMMON
    STORAGE_LETTER_NAMED_COMMON,  // STORAGE_NAMED_COMMON
    STORAGE_LETTER_ARGUMENT,      // STORAGE_ARGUMENT
    STORAGE_LETTER_PARAMETER,     // STORAGE_PARAMETER
    STORAGE_LETTER_EXTERNAL,      // STORAGE_EXTERNAL
};

// Indexed by category code.
const char category_letters[] = {
    CATEGORY_LETTER_VARIABLE,            // CATEGORY_NONE
    CATEGORY_LETTER_FUNCTION,            // CATEGORY_FUNCTION
    CATEGORY_LETTER_ARRAY,               // CATEGORY_ARRAY
    CATEGORY_LETTER_VARIABLE,            // CATEGORY_VARIABLE
    CATEGORY_LETTER_SUBROUTINE,          // CATEGORY_SUBROUTINE
    CATEGORY_LETTER_PARAMETER,           // CATEGORY_PARAMETER
    CATEGORY_LETTER_BLOCK_DATA,          // CATEGORY_BLOCK_DATA
    CATEGORY_LETTER_PROGRAM,             // CATEGORY_PROGRAM
    CATEGORY_LETTER_COMMON_BLOCK,        // CATEGORY_COMMON_BLOCK
    CATEGORY_LETTER_STATEMENT_FUNCTION,  // CATEGORY_STATEMENT_FUNCTION
};

template <typename Table>
char letter_from(const Table& table, int16_t code, char otherwise)
{
    const int count = static_cast<int>(sizeof table / sizeof table[0]);
    if (code < 0 || code >= count || table[code] == 0)
        return otherwise;
    return table[code];
}

}  // namespace

char type_letter(int16_t type)
{
    return letter_from(type_letters, type, ' ');
}

// A function referenced without other storage is external; any other
// name without storage is local.
char storage_letter(int16_t storage, int16_t category)
{
    const char otherwise =
        category == CATEGORY_FUNCTION ? STORAGE_LETTER_EXTERNAL : STORAGE_LETTER_LOCAL;
    return letter_from(storage_letters, storage, otherwise);
}

char category_letter(int16_t category)
{
    return letter_from(category_letters, category, CATEGORY_LETTER_VARIABLE);
}

StbRecord stb_record_of(ScanState& scan, const SymbolRecord& symbol)
{
    StbRecord record;
    int16_t type = symbol.type;
    record.size = symbol.size;
    record.declaration_letter = DECLARATION_LETTER_DECLARED;
    if (symbol.explicit_type != 1) {
        const ImplicitEntry entry = implicit_entry(scan, symbol.name);
        type = entry.type;
        record.size = entry.size;
        record.declaration_letter = DECLARATION_LETTER_IMPLICIT;
    }
    set_stb_name(record, symbol.name);
    record.type_letter = type_letter(type);
    record.storage_letter = storage_letter(symbol.storage, symbol.category);
    record.category_letter = category_letter(symbol.category);
    return record;
}

void write_symbol_file(ScanState& scan, const char* unit_name)
{
    scan.intrinsics.clear();  // they belong to the unit that ends here
    scan.integer_constants.clear();
    scan.intrinsic_filter = NameFilter{};
    scan.interfaces.clear();
    if (scan.table.empty)
        return;
    propagate_equivalence(scan);
    type_self_references(scan);
    const std::string file_name =
        scan.mode.standard_form ? long_stb_file_name(unit_name) : stb_file_name(unit_name);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(scan.table.count) * STB_RECORD_SIZE);
    for (long i = 0; i < scan.table.count; ++i) {
        const SymbolRecord& symbol = symbol_at(scan, i);
        if (symbol.storage == STORAGE_EQUIVALENCE)
            continue;
        unsigned char record[STB_RECORD_SIZE];
        encode_stb_record(stb_record_of(scan, symbol), record);
        bytes.append(reinterpret_cast<const char*>(record), STB_RECORD_SIZE);
    }
    scan.table.empty = true;
    if (scan.kept != nullptr) {
        // The index is made now, while the unit's records are at hand,
        // and written after the STB file.
        const std::size_t first = scan.kept->files.size();
        keep_file(scan, KEPT_SYMBOL_FILE, file_name, std::move(bytes));
        if (scan.index.enabled)
            keep_file(scan, KEPT_INDEX_FILE, file_name, take_index_text(scan));
        write_unnamed_ahead(scan, first);
        return;
    }
    std::string failure;
    if (store_symbol_file(scan, file_name, bytes, failure) == 0)
        fatal_error(failure.c_str());
    write_index_file(scan, file_name);
}

int store_symbol_file(ScanState& scan, const std::string& file_name, const std::string& bytes,
                      std::string& failure)
{
    // A failed write leaves the file as it was: the new one is written
    // under a work name and takes the file's name only when it is complete.
    OutputFile output;
    if (open_output(output, file_name, FILE_BINARY, work_name_in_run(scan, file_name)) == 0) {
        failure = "Cannot open output file for symbol table " + output.work_name;
        return 0;
    }
    // Unbuffered, so that the records go out in one write.
    std::setvbuf(output.file, nullptr, _IONBF, 0);
    const int written = write_bytes(output.file, bytes.data(), bytes.size());
    // The earlier file's index steps aside only once the new file is
    // written, just before it takes the name.
    IndexAside aside;
    if (written != 0 && set_old_index_aside(scan, file_name, aside, failure) == 0) {
        const int number = errno;
        commit_output(output, 0);
        errno = number;
        return 0;
    }
    if (commit_output(output, written) == 0) {
        const int number = errno;
        restore_old_index(file_name, aside);
        errno = number;
        failure = "Cannot write symbol table file " + file_name;
        return 0;
    }
    drop_old_index(aside);
    return 1;
}

int work_name_in_run(const ScanState& scan, const std::string& file_name)
{
    return scan.files != nullptr ? work_name_state(scan.files->leftovers, file_name)
                                 : WORK_NAME_MAY_BE_TAKEN;
}

std::string kept_file_name(const KeptFile& file)
{
    return file.kind == KEPT_INDEX_FILE ? index_file_name(file.name) : file.name;
}

void write_unnamed_ahead(ScanState& scan, std::size_t first)
{
    if (scan.files == nullptr)
        return;
    RunFiles& files = *scan.files;
    for (std::size_t i = first; i < scan.kept->files.size(); ++i) {
        KeptFile& file = scan.kept->files[i];
        const std::string name = kept_file_name(file);
        // A leftover under the work name goes when the calling thread
        // writes the file, as one thread removes it.
        if (work_name_state(files.leftovers, name) != WORK_NAME_FREE || !take_unnamed_file(files))
            continue;
        OutputFile& output = file.output;
        if (open_unnamed_output(output, name) == 0) {
            give_back_unnamed_file(files);
            continue;
        }
        const int written = write_output(output, file.bytes.data(), file.bytes.size());
        if (finish_output(output, written) == 0) {
            // The calling thread meets the failure again in its turn and
            // tells of it as one thread would.
            name_finished_output(output, 0);
            give_back_unnamed_file(files);
            continue;
        }
        file.unnamed = true;
        std::string().swap(file.bytes);
    }
}

int name_symbol_file(ScanState& scan, const std::string& file_name, OutputFile& output,
                     std::string& failure)
{
    // As store_symbol_file from the write on.
    IndexAside aside;
    if (set_old_index_aside(scan, file_name, aside, failure) == 0) {
        const int number = errno;
        name_finished_output(output, 0);
        errno = number;
        return 0;
    }
    if (name_finished_output(output, 1) == 0) {
        const int number = errno;
        restore_old_index(file_name, aside);
        errno = number;
        failure = "Cannot write symbol table file " + file_name;
        return 0;
    }
    drop_old_index(aside);
    return 1;
}

int store_kept_file(ScanState& scan, KeptFile& file, std::string& failure)
{
    if (file.unnamed) {
        file.unnamed = false;
        give_back_unnamed_file(*scan.files);
        return file.kind == KEPT_SYMBOL_FILE
                   ? name_symbol_file(scan, file.name, file.output, failure)
               : file.kind == KEPT_INDEX_FILE
                   ? name_index_file(scan, file.name, file.output, failure)
                   : name_entry_file(scan, file.name, file.output, failure);
    }
    return file.kind == KEPT_SYMBOL_FILE
               ? store_symbol_file(scan, file.name, file.bytes, failure)
           : file.kind == KEPT_INDEX_FILE
               ? store_index_file(scan, file.name, file.bytes, failure)
               : store_entry_file(scan, file.name, file.bytes, failure);
}

void drop_kept_file(RunFiles& files, KeptFile& file)
{
    if (!file.unnamed)
        return;
    file.unnamed = false;
    name_finished_output(file.output, 0);
    give_back_unnamed_file(files);
}

void keep_file(ScanState& scan, int kind, const std::string& name, std::string bytes)
{
    KeptScan& kept = *scan.kept;
    kept.files.emplace_back();
    KeptFile& file = kept.files.back();
    file.messages_before = std::move(kept.messages);
    file.kind = kind;
    file.name = name;
    file.bytes = std::move(bytes);
    kept.messages.clear();
}
