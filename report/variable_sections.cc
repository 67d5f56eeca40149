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
const HeaderWord common_header[] = {{"Symbol", 0}, {"Type", TYPE_COLUMN}};

// The heading, "NONE" or the header lines and the dash rule.
int begin_table(std::FILE* report, const char* prefix, const char* heading_format,
                bool empty, const HeaderWord* first_line, std::size_t first_count,
                const HeaderWord* second_line, std::size_t second_count)
{
    int ok = write_heading(report, heading_format, prefix);
    ok &= end_heading(report, empty);
    if (empty)
        return ok;
    ok &= write_header_line(report, prefix, first_line, first_count);
    if (second_line != nullptr)
        ok &= write_header_line(report, prefix, second_line, second_count);
    ok &= write_dash_rule(report, prefix);
    return ok;
}

int write_common_row(std::FILE* report, const char* prefix, const ReportEntry& entry,
                     const std::string& format)
{
    char type[TYPE_DESCRIPTION_SIZE];
    type_description(entry.type_letter, entry.size, false, type);
    return write_text(report, format.c_str(), prefix, entry.name,
                      declaration_word(entry.declaration_letter), type,
                      letter_word(common_category_words, entry.category_letter));
}

// The rows of a common table; with `block_lines`, entries that name a
// block get the block line instead.
int write_common_rows(ReportEntry*& list, std::FILE* report, const char* prefix,
                      bool block_lines)
{
    const std::string format = row_format(TYPED_ROW_TAIL);
    int ok = 1;
    while (list != nullptr) {
        ReportEntry* entry = take_first_entry(list);
        if (block_lines && entry->category_letter == CATEGORY_LETTER_COMMON_BLOCK)
            ok &= write_text(report, "%s            COMMON NAME:  %s\n", prefix, entry->name);
        else
            ok &= write_common_row(report, prefix, *entry, format);
        release_report_entry(entry);
    }
    return ok;
}

}  // namespace

int write_local_variables_section(ReportEntry*& list, std::FILE* report, const char* prefix)
{
    int ok = begin_table(report, prefix, "%sLOCAL VARIABLES:  ", list == nullptr,
                         local_storage_header, std::size(local_storage_header),
                         local_header, std::size(local_header));
    const std::string format = row_format(LOCAL_ROW_TAIL);
    while (list != nullptr) {
        ReportEntry* entry = take_first_entry(list);
        char type[TYPE_DESCRIPTION_SIZE];
        type_description(entry->type_letter, entry->size, true, type);
        // FUNCTION and SUBROUTINE: dummy procedures, which stay arguments.
        ok &= write_text(report, format.c_str(), prefix, entry->name,
                         declaration_word(entry->declaration_letter), type,
                         letter_word(category_words, entry->category_letter),
                         letter_word(storage_words, entry->storage_letter));
        release_report_entry(entry);
    }
    ok &= write_star_rule(report, prefix);
    return ok;
}

int write_blank_common_section(ReportEntry*& list, std::FILE* report, const char* prefix)
{
    int ok = begin_table(report, prefix, "%sBLANK COMMON VARIABLES:  ", list == nullptr,
                         common_header, std::size(common_header), nullptr, 0);
    ok &= write_common_rows(list, report, prefix, false);
    ok &= write_star_rule(report, prefix);
    return ok;
}

int write_labeled_common_section(ReportEntry*& list, std::FILE* report, const char* prefix)
{
    int ok = begin_table(report, prefix, "%sLABELED COMMON VARIABLES:  ", list == nullptr,
                         common_header, std::size(common_header), nullptr, 0);
    ok &= write_common_rows(list, report, prefix, true);
    ok &= write_star_rule(report, prefix);
    return ok;
}
