// MODULE, EXTERNAL REFERENCES and CALLED BY: one line per unit, with the
// kind word of its category letter.

#include "report/unit_sections.h"

#include <iterator>
#include <string>

#include "common/file_io.h"
#include "common/file_names.h"
#include "common/stb_record.h"
#include "report/line_elements.h"

namespace {

// A block data unit never calls; its letter gets no word here.
const LetterWord caller_kind_words[] = {
    {CATEGORY_LETTER_FUNCTION, "FUNCTION"},
    {CATEGORY_LETTER_SUBROUTINE, "SUBROUTINE"},
    {CATEGORY_LETTER_PROGRAM, "PROGRAM"},
    {'\0', ""},
};

const HeaderWord external_header[] = {{"Symbol", 0}, {"Type", TYPE_COLUMN}};

// The category letter decides the cells: a function gets its declaration, type and kind, a
// subroutine only its kind. An entry with another letter prints no line and still returns 1, so it
// does not count as a failed write.
int write_external_row(std::FILE* report, const char* prefix, const ReportEntry& entry)
{
    const char* kind = letter_word(unit_kind_words, entry.category_letter);
    if (entry.category_letter == CATEGORY_LETTER_FUNCTION) {
        char type[TYPE_DESCRIPTION_SIZE];
        type_description(entry.type_letter, entry.size, false, type);
        return write_row(report, prefix, entry.name,
                         {{declaration_word(entry.declaration_letter), DECLARATION_WIDTH},
                          {type, TYPE_WIDTH},
                          {kind, CATEGORY_WIDTH}});
    }
    if (entry.category_letter == CATEGORY_LETTER_SUBROUTINE)
        return write_row(report, prefix, entry.name, {{kind, CATEGORY_WIDTH}});
    return 1;
}

}  // namespace

int write_module_section(ReportEntry*& list, std::FILE* report, const char* prefix,
                         const char* stb_argument)
{
    int ok = write_star_rule(report, prefix);
    // The & keeps an earlier 0 but does not skip the call on its right, so after a failed write
    // the remaining entries are still taken and released.
    ok &= write_star_rule(report, prefix);
    if (list == nullptr) {
        // Masking changes the text in place, so it works on this local copy and leaves
        // stb_argument as it was. An argument "SOLVE.STB" is reported as PROGRAM SOLVE.
        std::string name = cut_at_last_period(stb_argument);
        mask_control_characters(name.data());
        ok &= write_pieces(report, {prefix, "MODULE:  PROGRAM ", name.c_str()});
    }
    // The loop has no step that advances the list, because take_first_entry moves the caller's
    // head itself. With an empty list it does not run, so the line written above stays the only
    // one.
    for (bool first = true; list != nullptr; first = false) {
        ReportEntry* entry = take_first_entry(list);
        const char* kind = letter_word(unit_kind_words, entry->category_letter);
        // The nine spaces line the kind words up under the first one.
        ok &= write_pieces(report, {prefix, first ? "MODULE:  " : "         ", kind, " ",
                                    entry->name});
        // The release has to follow the write, which still reads the name inside the entry.
        release_report_entry(entry);
    }
    ok &= write_star_rule(report, prefix);
    return ok;
}

int write_external_references_section(ReportEntry*& list, std::FILE* report,
                                      const char* prefix)
{
    int ok = write_heading(report, prefix, "EXTERNAL REFERENCES:  ");
    // An empty list gets neither header nor dash rule, and the loop below does nothing, so only
    // the heading line and the closing star rule are printed.
    ok &= end_heading(report, list == nullptr);
    if (list != nullptr) {
        ok &= write_header_line(report, prefix, external_header, std::size(external_header));
        ok &= write_dash_rule(report, prefix);
    }
    while (list != nullptr) {
        ReportEntry* entry = take_first_entry(list);
        ok &= write_external_row(report, prefix, *entry);
        // Every entry taken is released here, including one for which no row was written.
        release_report_entry(entry);
    }
    ok &= write_star_rule(report, prefix);
    return ok;
}

int write_called_by_section(ReportEntry*& list, std::FILE* report, const char* prefix)
{
    int ok = write_heading(report, prefix, "CALLED BY:  ");
    if (list == nullptr)
        ok &= end_heading(report, true);
    // The first caller completes the heading line; the twelve spaces of
    // the others match the width of the heading.
    for (bool first = true; list != nullptr; first = false) {
        ReportEntry* entry = take_first_entry(list);
        const char* kind = letter_word(caller_kind_words, entry->category_letter);
        // The first caller is written without the prefix, since it continues the line that the
        // heading began. Later callers start lines of their own and need it.
        ok &= first ? write_pieces(report, {kind, " ", entry->name})
                    : write_pieces(report, {prefix, "            ", kind, " ", entry->name});
        release_report_entry(entry);
    }
    ok &= write_star_rule(report, prefix);
    ok &= write_star_rule(report, prefix);
    return ok;
}
