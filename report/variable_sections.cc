// LOCAL VARIABLES, BLANK COMMON VARIABLES and LABELED COMMON VARIABLES:
// a row per name with its declaration, type, category and (for locals)
// storage.

#include "report/variable_sections.h"

#include <iterator>
#include <string>

#include "common/file_io.h"
#include "common/stb_record.h"
#include "report/line_elements.h"

namespace {

// The category words of LOCAL VARIABLES but for FUNCTION and SUBROUTINE.
const LetterWord local_category_words[] = {
    {CATEGORY_LETTER_ARRAY, "ARRAY"},
    {CATEGORY_LETTER_VARIABLE, "VARIABLE"},
    {CATEGORY_LETTER_PARAMETER, "PARAMETER"},
    {CATEGORY_LETTER_STATEMENT_FUNCTION, "STMNT FUNC"},
    {'\0', ""},
};

// Named constants and statement functions are never in common.
const LetterWord common_category_words[] = {
    {CATEGORY_LETTER_ARRAY, "ARRAY"},
    {CATEGORY_LETTER_VARIABLE, "VARIABLE"},
    {'\0', ""},
};

// "Storage" stands on a line of its own above "Category".
const HeaderWord local_storage_header[] = {{"Storage", CATEGORY_COLUMN}};
const HeaderWord local_header[] = {
    {"Symbol", 0}, {"Type", TYPE_COLUMN}, {"Category", CATEGORY_COLUMN}};
// The rows below this header also print a category word, although the header line has no title for
// it.
const HeaderWord common_header[] = {{"Symbol", 0}, {"Type", TYPE_COLUMN}};

// The heading, "NONE" or the header lines and the dash rule.
int begin_table(std::FILE* report, const char* prefix, const char* heading,
                bool empty, const HeaderWord* first_line, std::size_t first_count,
                const HeaderWord* second_line, std::size_t second_count)
{
    int ok = write_heading(report, prefix, heading);
    ok &= end_heading(report, empty);
    // Returns to the caller, not out of the section: the caller still runs its row loop, which
    // finds nothing, and writes the closing star rule.
    if (empty)
        return ok;
    ok &= write_header_line(report, prefix, first_line, first_count);
    // The common tables have a single header line and pass nullptr and 0 here. The local table
    // uses both lines, with the storage title as the first.
    if (second_line != nullptr)
        ok &= write_header_line(report, prefix, second_line, second_count);
    ok &= write_dash_rule(report, prefix);
    return ok;
}

// Builds the same cells as a local row without the storage word, and takes the category from the
// shorter table of words for common.
int write_common_row(std::FILE* report, const char* prefix, const ReportEntry& entry)
{
    char type[TYPE_DESCRIPTION_SIZE];
    type_description(entry.type_letter, entry.size, false, type);
    return write_row(report, prefix, entry.name,
                     {{declaration_word(entry.declaration_letter), DECLARATION_WIDTH},
                      {type, TYPE_WIDTH},
                      {letter_word(common_category_words, entry.category_letter),
                       CATEGORY_WIDTH}});
}

// The rows of a common table; with `block_lines`, entries that name a
// block get the block line instead.
int write_common_rows(ReportEntry*& list, std::FILE* report, const char* prefix,
                      bool block_lines)
{
    // Stays 1 for an empty list, so the section's result then rests on its heading and star rule
    // alone.
    int ok = 1;
    while (list != nullptr) {
        // `list` refers to the caller's head, so the section's own list is empty when this loop
        // ends.
        ReportEntry* entry = take_first_entry(list);
        // The loader puts a block's entry in front of its members, so its line heads their rows.
        // The list W, ZED, P, Q, with ZED as the block, prints the row of W, the line for ZED,
        // then the rows of P and Q.
        if (block_lines && entry->category_letter == CATEGORY_LETTER_COMMON_BLOCK)
            ok &= write_pieces(report, {prefix, "            COMMON NAME:  ", entry->name});
        else
            ok &= write_common_row(report, prefix, *entry);
        release_report_entry(entry);
    }
    return ok;
}

}  // namespace

int write_local_variables_section(ReportEntry*& list, std::FILE* report, const char* prefix,
                                  bool procedure_words)
{
    const LetterWord* words = procedure_words ? category_words : local_category_words;
    int ok = begin_table(report, prefix, "LOCAL VARIABLES:  ", list == nullptr,
                         local_storage_header, std::size(local_storage_header),
                         local_header, std::size(local_header));
    while (list != nullptr) {
        ReportEntry* entry = take_first_entry(list);
        char type[TYPE_DESCRIPTION_SIZE];
        type_description(entry->type_letter, entry->size, true, type);
        // FUNCTION and SUBROUTINE: dummy procedures, which stay arguments.
        ok &= write_row(report, prefix, entry->name,
                        {{declaration_word(entry->declaration_letter), DECLARATION_WIDTH},
                         {type, TYPE_WIDTH},
                         {letter_word(words, entry->category_letter), CATEGORY_WIDTH},
                         {letter_word(storage_words, entry->storage_letter), STORAGE_WIDTH}});
        release_report_entry(entry);
    }
    ok &= write_star_rule(report, prefix);
    return ok;
}

int write_blank_common_section(ReportEntry*& list, std::FILE* report, const char* prefix)
{
    int ok = begin_table(report, prefix, "BLANK COMMON VARIABLES:  ", list == nullptr,
                         common_header, std::size(common_header), nullptr, 0);
    // With false, every entry gets an ordinary row, whatever its category letter; blank common has
    // no block name to print.
    ok &= write_common_rows(list, report, prefix, false);
    ok &= write_star_rule(report, prefix);
    return ok;
}

int write_labeled_common_section(ReportEntry*& list, std::FILE* report, const char* prefix)
{
    int ok = begin_table(report, prefix, "LABELED COMMON VARIABLES:  ", list == nullptr,
                         common_header, std::size(common_header), nullptr, 0);
    // With true, the entries that name a block print as lines between the rows. Members read
    // before the first block come out above the first such line.
    ok &= write_common_rows(list, report, prefix, true);
    ok &= write_star_rule(report, prefix);
    return ok;
}
