// ENTRY statements: the entry name's record in the unit being scanned and
// the entry file that tells pass 2 which unit holds the entry.

#include <cstring>
#include <string>

#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "scan/scan_state.h"
#include "scan/driver.h"
#include "scan/statements.h"
#include "scan/symbol_file.h"
#include "scan/symbol_table.h"

namespace {

// The innermost level that is not an INCLUDE file: an ENTRY read from an
// included file belongs to the unit that included it.
const IncludeLevel& containing_level(ScanState& scan)
{
    for (int level = scan.includes.depth - 1; level > 0; --level) {
        if (scan.includes.levels[level].kind != UNIT_INCLUDE)
            return scan.includes.levels[level];
    }
    return scan.includes.levels[0];
}

// The entry file holds the containing unit's name and its NUL, nothing else.
void write_entry_file(ScanState& scan, const char* entry_name, const char* unit_name)
{
    const std::string file_name = scan.mode.standard_form
                                      ? long_file_name(entry_name, ".ENT")
                                      : short_file_name(entry_name, ".ENT");
    std::string bytes(unit_name, std::strlen(unit_name) + 1);
    if (scan.kept != nullptr) {
        const std::size_t first = scan.kept->files.size();
        keep_file(scan, KEPT_ENTRY_FILE, file_name, std::move(bytes));
        write_unnamed_ahead(scan, first);
        return;
    }
    std::string failure;
    if (store_entry_file(scan, file_name, bytes, failure) == 0)
        fatal_error(failure.c_str());
}

}  // namespace

int store_entry_file(ScanState& scan, const std::string& file_name, const std::string& bytes,
                     std::string& failure)
{
    OutputFile output;
    const int result = write_whole_file(output, file_name, FILE_BINARY, bytes.data(),
                                        bytes.size(), work_name_in_run(scan, file_name));
    if (result == WHOLE_FILE_NOT_OPENED) {
        failure = "Error opening " + file_name;
        return 0;
    }
    if (result == WHOLE_FILE_NOT_WRITTEN) {
        failure = "Cannot write entry file " + file_name;
        return 0;
    }
    scan.summary.entry_points += 1;
    return 1;
}

int name_entry_file(ScanState& scan, const std::string& file_name, OutputFile& output,
                    std::string& failure)
{
    if (name_finished_output(output, 1) == 0) {
        failure = "Cannot write entry file " + file_name;
        return 0;
    }
    scan.summary.entry_points += 1;
    return 1;
}

int entry_statement(ScanState& scan, NameBuffer& word)
{
    index_statement(scan, STATEMENT_ENTRY);
    if (read_to_name(scan, word) == 0)
        return RESULT_STATEMENT_DONE;
    const IncludeLevel& unit = containing_level(scan);
    scan.mask.set_storage = true;
    scan.values.storage = STORAGE_OWN;
    scan.mask.set_category = true;
    scan.values.category =
        unit.kind == UNIT_SUBROUTINE ? CATEGORY_SUBROUTINE : CATEGORY_FUNCTION;
    insert_symbol(scan, word.data());
    clear_attribute_mask(scan);
    write_entry_file(scan, word.data(), unit.unit_name);
    // The names after the entry's are its dummy arguments.
    scan.mask.set_storage = true;
    scan.values.storage = STORAGE_ARGUMENT;
    return RESULT_CONTINUE;
}
