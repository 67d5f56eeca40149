// ENTRY statements: the entry name's record in the unit being scanned and
// the entry file that tells pass 2 which unit holds the entry.

#include <cstring>
#include <string>

#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "scan/driver.h"
#include "scan/statements.h"
#include "scan/symbol_table.h"

namespace {

// The innermost level that is not an INCLUDE file: an ENTRY read from an
// included file belongs to the unit that included it.
const IncludeLevel& containing_level()
{
    for (int level = include_stack.depth - 1; level > 0; --level) {
        if (include_stack.levels[level].kind != UNIT_INCLUDE)
            return include_stack.levels[level];
    }
    return include_stack.levels[0];
}

// The entry file holds the containing unit's name and its NUL, nothing else.
void write_entry_file(const char* entry_name, const char* unit_name)
{
    const std::string file_name = short_file_name(entry_name, ".ENT");
    OutputFile output;
    if (open_output(output, file_name, FILE_BINARY) == 0) {
        const std::string text = "Error opening " + file_name;
        fatal_error(text.c_str());
    }
    const int written = write_bytes(output.file, unit_name, std::strlen(unit_name) + 1);
    if (commit_output(output, written) == 0) {
        const std::string text = "Cannot write entry file " + file_name;
        fatal_error(text.c_str());
    }
}

}  // namespace

int entry_statement(Source& source, NameBuffer& word)
{
    if (read_to_word(source, word) == 0)
        return RESULT_STATEMENT_DONE;
    const IncludeLevel& unit = containing_level();
    attribute_mask.set_storage = true;
    attribute_values.storage = STORAGE_OWN;
    attribute_mask.set_category = true;
    attribute_values.category =
        unit.kind == UNIT_SUBROUTINE ? CATEGORY_SUBROUTINE : CATEGORY_FUNCTION;
    insert_symbol(word.data());
    clear_attribute_mask();
    write_entry_file(word.data(), unit.unit_name);
    // The names after the entry's are its dummy arguments.
    attribute_mask.set_storage = true;
    attribute_values.storage = STORAGE_ARGUMENT;
    return RESULT_CONTINUE;
}
