// The HTML of the site. Pages are built as strings; every name and path
// read from a file passes through escape_html, every link target through
// name_key, so that no byte of a damaged file can end an element or leave
// the site.

#include "html/site_pages.h"

#include "html/page_parts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <set>
#include <utility>

#include "common/source_digest.h"
#include "common/stb_record.h"
#include "program/parallel_units.h"

namespace page_parts {

// Indexed by a value from 0 to 15; name_key takes the high and then the low half of a byte from
// it. Page names and anchors hold these digits, so a change of case here would change every key
// with an encoded byte.
const char hex_digits[] = "0123456789ABCDEF";

// Opens the html, body and main elements, which page_end closes, so a page is this text, the
// content and page_end in that order. The title comes in as plain text and is escaped here;
// callers that repeat it in a heading escape it again for themselves.
std::string page_head(const std::string& title)
{
    std::string text = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    text += "<title>" + escape_html(title) + "</title>\n";
    text += std::string("<link rel=\"stylesheet\" href=\"") + STYLE_FILE + "\">\n";
    text += std::string("<script src=\"") + SCRIPT_FILE + "\" defer></script>\n";
    // Without the script the search box is a form: it leads to the page
    // of every name by initial.
    text += "</head>\n<body>\n<header><nav><a href=\"index.html\">Units</a> "
            "<a href=\"disagreements.html\">Disagreements</a> "
            "<a href=\"search.html\">Names</a></nav>";
    text += "<form action=\"search.html\" role=\"search\"><input id=\"search\" name=\"q\" "
            "type=\"search\" placeholder=\"Search names\" aria-label=\"Search names\" "
            "autocomplete=\"off\"></form></header>\n<main>\n";
    return text;
}

// Compacts the page in place: `at` reads, `kept` writes, and `kept` never passes `at`, so only
// characters already read are overwritten. HTML lets a parser supply these end tags, so
// "<dt>A</dt><dd>" can become "<dt>A<dd>". Names in the text are not affected, since escaping has
// turned their "<" into "&lt;".
void leave_out_optional_end_tags(std::string& page)
{
    // Each tag here is five characters long, and the comparison and the step below count on that;
    // a tag of another length, such as "</p>", would need its own length in both places.
    static const char* const tags[] = {"</td>", "</th>", "</tr>", "</li>", "</dt>", "</dd>"};
    std::size_t kept = 0;
    for (std::size_t at = 0; at < page.size();) {
        bool dropped = false;
        // The bound asks for five characters from `at` on, the length of a whole tag, and the test
        // for "</" spares the six comparisons at nearly every character.
        if (page[at] == '<' && at + 4 < page.size() && page[at + 1] == '/') {
            for (const char* tag : tags) {
                if (page.compare(at, 5, tag) == 0) {
                    at += 5;
                    dropped = true;
                    break;
                }
            }
        }
        // After a dropped tag nothing is copied and the loop looks again at the new position, so
        // both tags of "</td></tr>" go.
        if (!dropped)
            page[kept++] = page[at++];
    }
    page.resize(kept);
}

std::string page_end()
{
    return "</main>\n</body>\n</html>\n";
}

// Only the text is escaped. The target and the class go into the markup as they come, so callers
// must make `href` from the page name functions, name_key or constants. An empty class leaves the
// attribute out; the pointer is read at once and must not be null.
std::string link(const std::string& href, const std::string& text, const char* css_class)
{
    std::string a = "<a";
    if (*css_class != '\0')
        a += std::string(" class=\"") + css_class + "\"";
    return a + " href=\"" + href + "\">" + escape_html(text) + "</a>";
}

// `unit` indexes the program's units without a check, so a caller that may hold -1, as
// findings_sections does, has to test it first.
std::string unit_link(const Site& site, int unit)
{
    return link(unit_page_name(site.program.units[unit].name), site.program.units[unit].name);
}

// An empty name is the blank COMMON block. The result is plain text, still to be escaped by
// whoever puts it into a page; the search uses it unescaped within the kind of a member.
std::string block_title(const std::string& block)
{
    return block.empty() ? "blank COMMON" : "COMMON /" + block + "/";
}

std::string block_label(const std::string& block)
{
    return block.empty() ? "(blank)" : block;
}

// Takes finished HTML and does not escape it. Text read from a file goes through plain_cell
// instead; a link passed to plain_cell would show its markup as text.
std::string cell(const std::string& html)
{
    return "<td>" + html + "</td>";
}

std::string plain_cell(const std::string& text)
{
    return cell(escape_html(text));
}

std::string count_cell(std::size_t count)
{
    return "<td class=\"number\">" + std::to_string(count) + "</td>";
}

// A link to `line` of the listing of `source`, at the end of `out`; the
// plain text where the source has no listing.
void append_line_link(std::string& out, const Site& site, const std::string& source, long line)
{
    const std::string number = std::to_string(line);
    // The one lookup decides both the opening and the closing of the element, so the two always
    // match; between them the path and line are written alike with or without a listing.
    const auto page = site.listing_pages.find(source);
    if (page != site.listing_pages.end()) {
        out += "<a class=\"source\" href=\"";
        out += page->second;
        out += "#L";
        out += number;
        out += "\">";
    }
    append_escaped(out, source);
    out += ':';
    out += number;
    if (page != site.listing_pages.end())
        out += "</a>";
}

std::string line_link(const Site& site, const std::string& source, long line)
{
    std::string text;
    append_line_link(text, site, source, line);
    return text;
}


// The first parameter of exactly this name wins, compared with case; a name that is not there
// gives the empty string, the same as a parameter whose value is empty.
std::string parameter_value(const ProgramUnit& unit, const std::string& name)
{
    for (const IndexParameter& parameter : unit.index.parameters) {
        if (parameter.name == name)
            return parameter.value;
    }
    return "";
}

// The unit's source file and lines, linked to the listing.
std::string unit_source(const Site& site, const ProgramUnit& unit)
{
    if (!unit.has_index)
        return "";
    const UnitIndex& index = unit.index;
    const std::string lines = std::to_string(index.first_line) + "-" + std::to_string(index.last_line);
    // read_sources names a listing page for each text it keeps, which is why the `at` below finds
    // a page once this test has passed. Whatever fills one of the two maps must fill the other as
    // well.
    if (site.sources.texts.count(index.source) == 0)
        return escape_html(index.source + ", lines " + lines);
    return link(site.listing_pages.at(index.source) + "#L" + std::to_string(index.first_line),
                index.source, "source") + ", lines " + lines;
}

// A note for each file of the unit whose listing was left out, and why.
std::string left_out_notes(const Site& site, const ProgramUnit& unit)
{
    if (!unit.has_index)
        return "";
    std::vector<std::string> paths{unit.index.source};
    for (const IndexInclude& include : unit.index.includes)
        paths.push_back(include.opened);
    // Inserting into the set fails for a path already there, so a file that the unit includes at
    // several places gets one note. The unit's own source comes first, then its INCLUDE files in
    // the order of the index.
    std::set<std::string> said;
    std::string text;
    for (const std::string& path : paths) {
        const auto found = site.sources.left_out.find(path);
        if (found != site.sources.left_out.end() && said.insert(path).second)
            text += "<p class=\"note\">Listing of " + escape_html(path) +
                    " left out: " + escape_html(found->second) + ".</p>\n";
    }
    return text;
}

// The link to the page of the routine a call reaches: the unit's page, or
// the entry's anchor on its holding unit's page.
std::string call_target(const Site& site, const std::string& name, int callee)
{
    // A name other than the unit's own is taken as one of its entries: entry B held by unit A
    // gives "unit_A.html#entry-B". The anchor has to be spelled as add_unit_entries spells it.
    // `callee` must be a valid unit number.
    const ProgramUnit& unit = site.program.units[callee];
    std::string href = unit_page_name(unit.name);
    if (unit.name != name)
        href += "#entry-" + name_key(name);
    return href;
}

// Returns HTML with each name and type already escaped, so it must not go through escape_html or
// plain_cell again.
std::string type_disagreement_text(const Site& site, const TypeDisagreement& found)
{
    const ProgramUnit& callee = site.program.units[found.callee];
    return escape_html(site.program.units[found.caller].name) + " takes " +
           escape_html(found.name) + " as " + escape_html(type_text(found.as_called)) +
           "; " + escape_html(callee.name) + " is " + escape_html(type_text(callee.own));
}


// Counts distinct names, not calls: a routine listed twice counts once, while a function and one
// of its entries count as two.
std::size_t callee_count(const ProgramUnit& unit)
{
    std::set<std::string> names;
    for (const ProgramCall& call : unit.calls)
        names.insert(call.symbol.name);
    return names.size();
}

// The Source column depends on `any_index` in the head and again in each row; both tests have to
// stay the same or the cells shift against their headings. With an index for only some units, the
// others get an empty cell.
std::string units_table(const Site& site)
{
    std::string text =
        "<table class=\"sortable\" id=\"units\">\n<thead><tr><th>Unit</th><th>Kind</th>"
        "<th>STB file</th>";
    text += site.program.any_index ? "<th>Source</th>" : "";
    text += "<th>Callers</th><th>Callees</th><th>COMMON blocks</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < site.program.units.size(); ++i) {
        const ProgramUnit& unit = site.program.units[i];
        text += "<tr>" + cell(unit_link(site, static_cast<int>(i))) +
                plain_cell(unit_kind_word(unit.kind)) + plain_cell(unit.path) +
                (site.program.any_index ? cell(unit_source(site, unit)) : "") + count_cell(unit.callers.size()) + count_cell(callee_count(unit)) +
                count_cell(unit.commons.size()) + "</tr>\n";
    }
    // Moving `text` lets the end be appended to the buffer it already has, where a plain `text +`
    // would copy the whole table first. The other builders of long strings end the same way.
    return std::move(text) + "</tbody>\n</table>\n";
}

std::string commons_list(const Site& site)
{
    if (site.program.common_users.empty())
        return "<p>None.</p>\n";
    std::string text = "<ul class=\"columns\">\n";
    for (const auto& [block, users] : site.program.common_users)
        text += "<li>" + link(common_page_name(block), block_label(block)) + " (" +
                std::to_string(users.size()) + ")</li>\n";
    return std::move(text) + "</ul>\n";
}

std::string includes_list(const Site& site)
{
    if (site.program.include_users.empty())
        return "<p>None.</p>\n";
    std::string text = "<ul class=\"columns\">\n";
    for (const auto& [path, users] : site.program.include_users)
        text += "<li>" + link(include_page_name(path), path) + " (" + std::to_string(users.size()) +
                ")</li>\n";
    return std::move(text) + "</ul>\n";
}

// The count in parentheses is that of the routine's callers. The link uses unit_page_name, so
// these routines share one space of page names with the program's units.
std::string outside_list(const Site& site)
{
    if (site.program.outside.empty())
        return "<p>None.</p>\n";
    std::string text = "<ul class=\"columns\">\n";
    for (const OutsideRoutine& routine : site.program.outside)
        text += "<li>" + link(unit_page_name(routine.name), routine.name) + " (" +
                std::to_string(routine.callers.size()) + ")</li>\n";
    return std::move(text) + "</ul>\n";
}

std::string entries_list(const Site& site)
{
    if (site.program.unit_of_entry.empty())
        return "<p>None.</p>\n";
    std::string text = "<ul class=\"columns\">\n";
    for (const auto& [entry, unit] : site.program.unit_of_entry)
        text += "<li>" + link(call_target(site, entry, unit), entry) + " in " +
                unit_link(site, unit) + "</li>\n";
    return std::move(text) + "</ul>\n";
}





// A block without a compared layout counts as not differing. The search runs through the block's
// disagreeing units, so its cost grows with their number.
bool layout_differs(const Site& site, int unit, const std::string& block)
{
    const auto found = site.common_layouts.find(block);
    if (found == site.common_layouts.end())
        return false;
    const std::vector<int>& units = found->second.disagreeing;
    return std::find(units.begin(), units.end(), unit) != units.end();
}


// Matches the name as called, so for a call through an entry the entry's name must be given, not
// that of the unit holding it.
bool disagrees(const Site& site, int caller, const std::string& name)
{
    for (const TypeDisagreement& found : site.type_disagreements) {
        if (found.caller == caller && found.name == name)
            return true;
    }
    return false;
}









}  // namespace page_parts

using namespace page_parts;

// Adds to `out` without clearing it, so long pages can be built without a temporary string for
// each name. Both kinds of quotes are replaced, which makes the result fit for attribute values as
// well as for text.
void append_escaped(std::string& out, const std::string& text)
{
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        // The cast keeps bytes from 0x80 up out of the control range: where char is signed they
        // are negative and would all compare below a space, turning UTF-8 text into question
        // marks. Tabs and line ends do count as controls here.
        default:
            // Control characters of a damaged file are shown as "?".
            out += static_cast<unsigned char>(c) < ' ' || c == 0x7F ? '?' : c;
        }
    }
}

std::string escape_html(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    append_escaped(escaped, text);
    return escaped;
}

// Letters, digits and "_" stand for themselves and any other byte becomes "-" and two hex digits,
// so "A.B" gives "A-2EB". The "-" itself is encoded too, as "-2D", so different names get
// different keys and a "-" in a key always begins an encoded byte. page_key relies on the latter
// when it cuts. An empty name gives an empty key.
std::string name_key(const std::string& name)
{
    std::string key;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
            key += c;
        } else {
            key += '-';
            key += hex_digits[byte >> 4];
            key += hex_digits[byte & 15];
        }
    }
    return key;
}

std::string page_key(const std::string& name)
{
    // As name_key, but a period stays (a second one in a row does not, so
    // that no page name holds ".."), so that "dgesv.f" reads as itself.
    std::string key;
    // A period is kept only after a character that is not a period: "a..b" becomes "a.-2Eb", and a
    // leading period becomes "-2E". The test looks at the name, not at the key built so far, so in
    // a row of periods only the first can stay.
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '.' && i > 0 && name[i - 1] != '.')
            key += '.';
        else
            key += name_key(name.substr(i, 1));
    }
    if (key.size() <= PAGE_KEY_LIMIT)
        return key;
    // Cut at a whole byte's key, never inside a "-XX"; the hash of the
    // whole name keeps two names apart that share the kept part. Such a
    // key is longer than any uncut one, so the two kinds never meet.
    std::size_t cut = PAGE_KEY_LIMIT;
    // A "-" just before the cut means the cut fell after the first character of a "-XX", one two
    // places before it means it fell after the second; the cut moves back onto that "-". So a kept
    // part ending in "-2" loses both characters. The test of `cut` against `back` keeps the index
    // from going below zero.
    for (std::size_t back = 1; back <= 2 && cut >= back; ++back) {
        if (key[cut - back] == '-') {
            cut -= back;
            break;
        }
    }
    key.resize(cut);
    return key + "-" + digest_text(source_digest(name.data(), name.size()));
}

// Each sort of page has its own prefix, so a unit, a COMMON block and an INCLUDE file of the same
// name get three different files.
std::string unit_page_name(const std::string& unit_name)
{
    return "unit_" + page_key(unit_name) + ".html";
}

// The page of blank COMMON does not begin with "common_", so no named block, not even one called
// BLANK, can take its file name.
std::string common_page_name(const std::string& block_name)
{
    return block_name.empty() ? "blank_common.html" : "common_" + page_key(block_name) + ".html";
}

std::string index_page(const Site& site)
{
    std::string text = page_head("Program units");
    text += "<h1>Program units</h1>\n";
    if (!site.program.any_index)
        text += "<p class=\"note\">Source links, COMMON layouts by byte offset and INCLUDE files "
                "come with pass 1's index flag /W.</p>\n";
    text += units_table(site);
    text += "<h2 id=\"commons\">COMMON blocks</h2>\n" + commons_list(site);
    if (site.program.any_index)
        text += "<h2 id=\"includes\">INCLUDE files</h2>\n" + includes_list(site);
    text += "<h2 id=\"entries\">ENTRY points</h2>\n" + entries_list(site);
    text += "<h2 id=\"outside\">Routines without an STB file</h2>\n" + outside_list(site);
    // Counts blocks with at least one disagreeing unit, not the disagreeing units themselves: a
    // block where five units differ adds 1.
    std::size_t layouts = 0;
    for (const auto& [block, layout] : site.common_layouts)
        layouts += layout.disagreeing.empty() ? 0 : 1;
    text += "<p>" + link(DISAGREEMENTS_PAGE, "Disagreements") + ": " +
            std::to_string(site.findings.size()) + " findings; " +
            std::to_string(site.type_disagreements.size()) + " function types, " +
            std::to_string(layouts) + " COMMON layouts.</p>\n";
    return std::move(text) + page_end();
}


namespace {

// Leaves the table body open; the caller adds the rows and closes it. The columns follow
// `layout.users`, and the code that writes the rows must go through the users in that same order.
// `first` goes in unescaped, so it has to be a constant heading.
std::string layout_heads(const Site& site, const CommonLayout& layout, const char* first)
{
    std::string text = std::string("<table class=\"layout\">\n<thead><tr><th>") + first + "</th>";
    for (const int unit : layout.users) {
        std::string head = unit_link(site, unit);
        if (site.program.units[unit].kind == CATEGORY_LETTER_BLOCK_DATA)
            head += " <span class=\"mark\">BLOCK DATA</span>";
        if (std::find(layout.disagreeing.begin(), layout.disagreeing.end(), unit) !=
            layout.disagreeing.end())
            head += " <span class=\"mark\">differs</span>";
        text += "<th>" + head + "</th>";
    }
    return std::move(text) + "</tr></thead>\n<tbody>\n";
}

// A block's members by their offset: the first member at each.
using MembersByOffset = std::vector<std::pair<long, const IndexMember*>>;

// A block's members by their byte offset, the first member at each;
// members of no computable offset are left out.
MembersByOffset members_by_offset(const std::vector<const IndexMember*>& members)
{
    MembersByOffset by_offset;
    by_offset.reserve(members.size());
    for (const IndexMember* member : members) {
        // An offset is taken only when the whole text is a decimal number: "12" is kept, while an
        // empty text, where strtol moves nowhere, and "12+N", where it stops early, are left out.
        // The result points to the index's records and copies none of them.
        char* end = nullptr;
        const long offset = std::strtol(member->offset.c_str(), &end, 10);
        if (end != member->offset.c_str() && *end == '\0')
            by_offset.emplace_back(offset, member);
    }
    // Members at the same offset keep the order they came in, so the search in member_place, which
    // stops at the first of equals, finds the one that came first.
    std::stable_sort(by_offset.begin(), by_offset.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return by_offset;
}

// Where in `members` the member at `offset` is; -1 for none.
long member_place(const MembersByOffset& members, long offset)
{
    // Needs the order that members_by_offset gives. With offsets 0, 4, 4 and 8, a search for 4
    // gives place 1; a search for 6 stops at 8, which is not equal, and gives -1.
    const auto found = std::lower_bound(members.begin(), members.end(), offset,
                                        [](const auto& a, long b) { return a.first < b; });
    return found == members.end() || found->first != offset ? -1 : found - members.begin();
}

const IndexMember* member_at(const MembersByOffset& members, long offset)
{
    const long at = member_place(members, offset);
    return at < 0 ? nullptr : members[static_cast<std::size_t>(at)].second;
}

// The inside of each member's cell of a layout table: its name as the
// unit spells it and its type.
std::vector<std::string> member_cells(const ProgramUnit& unit, const MembersByOffset& members)
{
    // Holds one text for each entry of `members`, those at a shared offset included, so a place
    // found by member_place indexes both vectors.
    std::vector<std::string> cells;
    cells.reserve(members.size());
    for (const auto& [offset, member] : members) {
        std::string cell;
        append_escaped(cell, spelling_of(unit, member->name));
        cell += " <span class=\"type\">";
        append_escaped(cell, member->type);
        cell += '*';
        append_escaped(cell, member->size);
        append_escaped(cell, member->dimensions);
        cell += "</span>";
        cells.push_back(std::move(cell));
    }
    return cells;
}

// The name and the text of the dimensions are not compared, so a member that is only called
// otherwise, or is written with other bounds but the same `elements`, still matches.
bool same_member(const IndexMember& a, const IndexMember& b)
{
    return a.type == b.type && a.size == b.size && a.elements == b.elements;
}

std::string block_length(const ProgramUnit& unit, const std::string& block)
{
    for (const IndexCommon& common : unit.index.commons) {
        if (common.block == block)
            return common.length;
    }
    return "";
}

// One row per byte offset that any unit's member starts at.
std::string offset_table(const Site& site, const CommonLayout& layout, const std::string& block)
{
    // Each column's members by offset, made once: a block shared by
    // thousands of units is thousands of columns.
    std::vector<MembersByOffset> members;
    // and the text of each member's cell, made a column at a time: going
    // across thousands of units' names once a row is slow.
    std::vector<std::vector<std::string>> cells;
    // The union of the offsets of all columns, sorted and each once: these are the rows of the
    // table. An offset that only one unit uses still gets a row, where the other columns have
    // gaps.
    std::set<long> offsets;
    for (const int unit : layout.users) {
        members.push_back(members_by_offset(index_members(site.program.units[unit], block)));
        cells.push_back(member_cells(site.program.units[unit], members.back()));
        for (const auto& [offset, member] : members.back())
            offsets.insert(offset);
    }
    // `layout.model` indexes the units directly. It is -1 only for a layout without users, so this
    // function must be called for a block that some unit declares.
    const MembersByOffset model =
        members_by_offset(index_members(site.program.units[layout.model], block));
    // A unit that agrees by the byte rule, however it splits the storage,
    // has no cell marked.
    std::vector<bool> column_agrees(layout.users.size(), true);
    // Worked out once for each column, because the search through the disagreeing units would
    // otherwise be repeated for every cell.
    for (std::size_t column = 0; column < layout.users.size(); ++column)
        column_agrees[column] = std::find(layout.disagreeing.begin(), layout.disagreeing.end(),
                                          layout.users[column]) == layout.disagreeing.end();
    std::string text = layout_heads(site, layout, "Offset");
    // Grown once: the table of a block of thousands of users is megabytes.
    std::size_t cell_bytes = 0;
    for (const std::vector<std::string>& column : cells) {
        for (const std::string& cell : column)
            cell_bytes += cell.size() + 32;
    }
    // An estimate, not a limit. A filled cell needs at most 26 characters of markup, 21 for the
    // marked opening tag and 5 for the closing one, within the 32 allowed; an empty one takes 9 of
    // its 12, and 64 go to each row's head. The string still grows if the cells marked "(none)"
    // need more.
    text.reserve(text.size() + cell_bytes + offsets.size() * (members.size() * 12 + 64));
    for (const long offset : offsets) {
        const std::string key = std::to_string(offset);
        const IndexMember* expected = member_at(model, offset);
        text += "<tr id=\"offset-" + key + "\"><td class=\"number\">" + key + "</td>";
        for (std::size_t column = 0; column < members.size(); ++column) {
            const long at = member_place(members[column], offset);
            const bool unit_agrees = column_agrees[column];
            // A gap is marked only when the model has a member at this offset and the unit is off
            // the layout. A unit that agrees may well have a gap here, as when it declares one
            // REAL*8 where the model has two REAL*4.
            if (at < 0) {
                text += expected == nullptr || unit_agrees ? "<td></td>" : "<td class=\"disagree\">(none)</td>";
                continue;
            }
            const IndexMember* member = members[column][static_cast<std::size_t>(at)].second;
            // In a unit off the layout each cell is judged alone. If the model has a REAL*8 at 0
            // and this unit two REAL*4 at 0 and 4, the first is marked for its size and the second
            // because the model has nothing at 4. The null test must come before `expected` is
            // used.
            const bool agrees = unit_agrees || (expected != nullptr && same_member(*member, *expected));
            // Appended in place: thousands of columns make a million cells.
            text += agrees ? "<td>" : "<td class=\"disagree\">";
            text += cells[column][static_cast<std::size_t>(at)];
            text += "</td>";
        }
        text += "</tr>\n";
    }
    // Lengths are compared as the text of the index, apart from the rule for the members: a unit
    // whose column counts as agreeing still has its length marked when it differs from the
    // model's.
    const std::string model_length = block_length(site.program.units[layout.model], block);
    text += "<tr><th>Length</th>";
    for (const int unit : layout.users) {
        const std::string length = block_length(site.program.units[unit], block);
        text += std::string(length == model_length ? "<td class=\"number\">"
                                                   : "<td class=\"number disagree\">") +
                escape_html(length) + "</td>";
    }
    return std::move(text) + "</tr>\n</tbody>\n</table>\n";
}

// Turns an element into the name of its variable, so "a(3)" gives "A"; without a parenthesis the
// whole text is taken. The cast is needed because toupper is undefined for negative values other
// than EOF.
std::string base_of(const std::string& element)
{
    std::string base = element.substr(0, element.find('('));
    for (char& c : base)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return base;
}

// The EQUIVALENCE sets of the users that reach into the block.
std::string equivalences_into(const Site& site, const CommonLayout& layout, const std::string& block)
{
    std::string text;
    for (const int user : layout.users) {
        const ProgramUnit& unit = site.program.units[user];
        if (unit.index.equivalences.empty())
            continue;
        std::set<std::string> names;
        for (const IndexMember* member : index_members(unit, block))
            names.insert(member->name);
        // The elements are grouped by their set number within one unit, so the numbers of
        // different units do not mix. A set enters the map only together with an element, which is
        // why `elements[0]` below is there.
        std::map<long, std::vector<const IndexEquivalence*>> sets;
        for (const IndexEquivalence& element : unit.index.equivalences)
            sets[element.set].push_back(&element);
        for (const auto& [number, elements] : sets) {
            // One element naming a member of the block is enough, and then the whole set is
            // listed, with its variables outside the block, since those are the names that share
            // the block's storage.
            bool reaches = false;
            for (const IndexEquivalence* element : elements)
                reaches = reaches || names.count(base_of(element->element)) != 0;
            if (!reaches)
                continue;
            std::string list;
            for (const IndexEquivalence* element : elements)
                list += (list.empty() ? "" : ", ") + escape_html(element->element);
            text += "<li>" + unit_link(site, user) + ": (" + list + "), " +
                    line_link(site, elements[0]->source, elements[0]->line) + "</li>\n";
        }
    }
    return text.empty() ? "" : "<h2 id=\"equivalence\">EQUIVALENCE into the block</h2>\n<ul>\n" +
                                   text + "</ul>\n";
}

std::string block_data_list(const Site& site, const CommonLayout& layout)
{
    std::string text;
    for (const int user : layout.users) {
        if (site.program.units[user].kind == CATEGORY_LETTER_BLOCK_DATA)
            text += (text.empty() ? "" : ", ") + unit_link(site, user);
    }
    return text.empty() ? "" : "<p>Initialised by BLOCK DATA " + text + ".</p>\n";
}

}  // namespace

// Ends in one of three ways: a short page for a block without a layout, the table by byte offset,
// or the table by position when the layout was compared member by member. Each way closes the page
// itself.
std::string common_page(const Site& site, const std::string& block_name)
{
    const std::string title = block_title(block_name);
    std::string text = page_head(title);
    text += "<h1>" + escape_html(title) + "</h1>\n";
    const auto found = site.common_layouts.find(block_name);
    if (found == site.common_layouts.end())
        return std::move(text) + "<p>Declared by no unit.</p>\n" + page_end();
    const CommonLayout& layout = found->second;
    const std::size_t users = layout.users.size();
    // The disagreeing units are part of the users, so this cannot go below zero. With 6 users and
    // 3 disagreeing, 3 agree, and 3 * 2 <= 6 brings in the sentence on the missing majority; with
    // 4 agreeing, 8 > 6 leaves it out.
    const std::size_t agreeing = users - layout.disagreeing.size();
    text += "<p class=\"agreement\">" + std::to_string(agreeing) + " of " +
            std::to_string(users) + (users == 1 ? " unit agrees" : " units agree") +
            " on the layout.";
    // "2 of 6 agree" names no layout most units share: the page says so.
    if (agreeing * 2 <= users && users > 1)
        text += " No layout is shared by most of them; the columns are compared with the "
                "first of the layout most share, " + unit_link(site, layout.model) + ".";
    text += "</p>\n";
    text += block_data_list(site, layout);
    if (layout.by_offset)
        return std::move(text) + "<div class=\"scroll\">" + offset_table(site, layout, block_name) +
               "</div>\n" + equivalences_into(site, layout, block_name) +
               member_uses_section(site, block_name) + page_end();
    text += "<p class=\"note\">Members by their position in each unit's STB file, names that "
            "EQUIVALENCE places in the block among them; byte offsets come with pass 1's index "
            "flag /W.</p>\n";
    // Neither this result nor those in the loop below are tested for null: the layout's users must
    // be exactly the units that have the block.
    const ProgramBlock& model = *find_block(site.program.units[layout.model], block_name);
    std::vector<const ProgramBlock*> blocks;
    // The longest member list sets the number of rows, so members beyond the end of the model are
    // shown too.
    std::size_t rows = 0;
    for (const int unit : layout.users) {
        blocks.push_back(find_block(site.program.units[unit], block_name));
        rows = std::max(rows, blocks.back()->members.size());
    }
    text += layout_heads(site, layout, "Position");
    for (std::size_t row = 0; row < rows; ++row) {
        text += "<tr><td class=\"number\">" + std::to_string(row + 1) + "</td>";
        for (const ProgramBlock* block : blocks) {
            // Tells whether the model reaches this row, and guards the index into its members
            // below. With a model of 3 members, a unit with 2 gets a marked "(none)" in row 3, and
            // a unit with 4 has its fourth marked while the model's own cell stays empty.
            const bool in_model = row < model.members.size();
            if (row >= block->members.size()) {
                text += in_model ? "<td class=\"disagree\">(none)</td>" : "<td></td>";
                continue;
            }
            const ProgramSymbol& member = block->members[row];
            const bool agrees = in_model && same_storage(member, model.members[row]);
            text += std::string(agrees ? "<td>" : "<td class=\"disagree\">") +
                    escape_html(member.name) + " <span class=\"type\">" +
                    escape_html(type_text(member)) + " " +
                    escape_html(category_text(member.category_letter)) + "</span></td>";
        }
        text += "</tr>\n";
    }
    return std::move(text) + "</tbody>\n</table>\n" + page_end();
}

namespace {

// A place of a finding, as FILE:LINE linked into its listing, or the
// file alone.
std::string place_link(const Site& site, const Place& place)
{
    if (place.file.empty())
        return "";
    if (place.line == 0)
        return escape_html(place.file);
    return line_link(site, place.file, place.line);
}

// MODCHECK's findings by kind, each with its place and its note's linked
// into the listings and its unit linked to its page.
std::string findings_sections(const Site& site)
{
    // Holds positions in `site.findings`, not copies, so the order within a kind is that of the
    // findings. The kind is used as an index and must lie from 0 to FINDING_KINDS - 1.
    std::vector<std::vector<std::size_t>> by_kind(FINDING_KINDS);
    for (std::size_t i = 0; i < site.findings.size(); ++i)
        by_kind[site.findings[i].kind].push_back(i);
    std::string text = "<h2 id=\"findings\">Findings</h2>\n<p>What MODCHECK finds in the "
                       "program, by its own checks: every call against its callee, the COMMON "
                       "blocks by the byte rule (units that only split the same storage "
                       "differently agree), EXTERNAL names never used, and documented "
                       "directions against the code.</p>\n<ul>\n";
    // Each rule is listed with its count, zero included, but only a rule with findings is linked:
    // the loop below writes no section, and so no anchor, for an empty one.
    for (const FindingRule& rule : finding_rules) {
        const bool any = !by_kind[rule.kind].empty();
        text += "<li>" + (any ? link("#" + std::string(rule.name), rule.name) : escape_html(rule.name)) + ": " +
                std::to_string(by_kind[rule.kind].size()) + " (" + escape_html(rule.description) +
                ")</li>\n";
    }
    text += "</ul>\n";
    for (const FindingRule& rule : finding_rules) {
        const std::vector<std::size_t>& found = by_kind[rule.kind];
        if (found.empty())
            continue;
        text += "<h3 id=\"" + std::string(rule.name) + "\">" + escape_html(rule.name) + "</h3>\n"
                "<div class=\"scroll\"><table>\n<thead><tr><th>Where</th><th>Unit</th><th>Finding</th>"
                "<th>Note</th></tr></thead>\n<tbody>\n";
        for (const std::size_t i : found) {
            const Finding& finding = site.findings[i];
            // `finding_units` runs parallel to `findings`, so the two must be filled and ordered
            // together. The row's id counts from 1 over all findings, not within the kind, and so
            // is unique on the page.
            const int unit = site.finding_units[i];
            text += "<tr id=\"finding-" + std::to_string(i + 1) + "\">" +
                    cell(place_link(site, finding.place)) +
                    cell(unit >= 0 ? unit_link(site, unit) : "") + plain_cell(finding.text) +
                    cell(place_link(site, finding.note_place) +
                         (finding.note.empty() ? "" : " " + escape_html(finding.note))) +
                    "</tr>\n";
        }
        text += "</tbody>\n</table></div>\n";
    }
    return text;
}

}  // namespace

std::string disagreements_page(const Site& site)
{
    std::string text = page_head("Disagreements");
    text += "<h1>Disagreements</h1>\n" + findings_sections(site) +
            "<h2 id=\"types\">External function types</h2>\n";
    text += "<p>Functions that a calling unit takes with another type or size than the "
            "function's own.</p>\n";
    if (site.type_disagreements.empty())
        text += "<p>None.</p>\n";
    else
        text += "<table>\n<thead><tr><th>Caller</th><th>Name called</th><th>As called</th>"
                "<th>Function</th><th>Its type</th></tr></thead>\n<tbody>\n";
    for (const TypeDisagreement& found : site.type_disagreements) {
        const ProgramUnit& caller = site.program.units[found.caller];
        text += "<tr id=\"type-" + name_key(caller.name) + "-" + name_key(found.name) + "\">" +
                cell(link(unit_page_name(caller.name) + "#calls", caller.name)) +
                plain_cell(found.name) + plain_cell(type_text(found.as_called)) +
                cell(unit_link(site, found.callee)) +
                plain_cell(type_text(site.program.units[found.callee].own)) + "</tr>\n";
    }
    if (!site.type_disagreements.empty())
        text += "</tbody>\n</table>\n";
    text += "<h2 id=\"commons\">COMMON layouts</h2>\n<p>COMMON blocks that units lay out "
            "differently, member by member.</p>\n";
    // The rows are gathered before the table is opened, so that a program whose blocks all agree
    // gets "None." and not an empty table.
    std::string rows;
    for (const auto& [block, layout] : site.common_layouts) {
        if (layout.disagreeing.empty())
            continue;
        std::string units;
        // The links lead to the block's anchor on the page of the differing unit, not to the page
        // of the block, which the first cell links.
        for (const int unit : layout.disagreeing)
            units += (units.empty() ? "" : ", ") +
                     link(unit_page_name(site.program.units[unit].name) + "#common-" + name_key(block),
                          site.program.units[unit].name);
        rows += "<tr id=\"common-" + name_key(block) + "\">" +
                cell(link(common_page_name(block), block_label(block))) +
                count_cell(layout.users.size() - layout.disagreeing.size()) +
                count_cell(layout.users.size()) + cell(units) + "</tr>\n";
    }
    if (rows.empty())
        return std::move(text) + "<p>None.</p>\n" + page_end();
    text += "<table>\n<thead><tr><th>Block</th><th>Units agreeing</th><th>Units declaring</th>"
            "<th>Units that differ</th></tr></thead>\n<tbody>\n" + rows + "</tbody>\n</table>\n";
    return std::move(text) + page_end();
}



namespace {

// Text inside a JavaScript string in double quotes, with nothing that
// could end the script element or the string.
// The code point of the UTF-8 sequence at `text[at]`, its length in
// `length`; U+FFFD with length 1 for a byte that begins no valid
// sequence (overlong forms, surrogates and values past U+10FFFF
// included).
unsigned long utf8_code_point(const std::string& text, std::size_t at, std::size_t& length)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    length = 1;
    std::size_t count = 0;
    unsigned long point = 0;
    // The smallest value that needs this many bytes. Anything below it was written longer than
    // necessary and is refused at the end: E0 80 80 passes the tests of the single bytes but gives
    // 0, under 0x800.
    unsigned long least = 0;
    // The range begins at C2 because C0 and C1 could only begin overlong forms. Continuation
    // bytes, 80 to BF, and bytes above F4 fall through to the last branch.
    if (first >= 0xC2 && first <= 0xDF) {
        count = 1;
        point = first & 0x1Fu;
        least = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        count = 2;
        point = first & 0x0Fu;
        least = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        count = 3;
        point = first & 0x07u;
        least = 0x10000;
    } else {
        return 0xFFFD;
    }
    // `at + count` is the place of the sequence's last byte, so this test covers all the reads in
    // the loop below.
    if (at + count >= text.size())
        return 0xFFFD;  // cut short by the end of the text
    for (std::size_t i = 1; i <= count; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0u) != 0x80u)
            return 0xFFFD;
        // Each continuation byte adds six bits: E2 82 AC starts with 2, goes to 0x82 and ends as
        // 0x20AC.
        point = (point << 6) | (next & 0x3Fu);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0xFFFD;
    // Set only when the whole sequence has passed. The failures above leave it at 1, so the caller
    // replaces a single byte and tries again from the next, which may begin a valid character.
    length = count + 1;
    return point;
}

void append_unicode_escape(std::string& quoted, unsigned long unit)
{
    // Room for the backslash, the "u", four digits and the closing null, seven in all. `unit` must
    // not exceed 0xFFFF, or it would need a fifth digit; script_string splits larger code points
    // beforehand.
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04lX", unit);
    quoted += escape;
}

}  // namespace

// The result brings its own quotes and is plain ASCII, so it reads the same whatever encoding the
// script is loaded with. Writing "<", ">" and "&" as escapes keeps markup out of the text.
std::string script_string(const std::string& text)
{
    std::string quoted;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
            ++at;
        } else if (byte < ' ' || byte == 0x7F || c == '<' || c == '>' || c == '&') {
            append_unicode_escape(quoted, byte);
            ++at;
        } else if (byte >= 0x80) {
            // By code point, as the page's script sees the text: a point
            // past the first plane as its two surrogates.
            std::size_t length = 1;
            const unsigned long point = utf8_code_point(text, at, length);
            if (point >= 0x10000) {
                // The value less 0x10000 has 20 bits, ten for each surrogate. For U+1F600 that is
                // 0xF600: the upper ten bits are 0x3D and give D83D, the lower ten are 0x200 and
                // give DE00.
                append_unicode_escape(quoted, 0xD800 + ((point - 0x10000) >> 10));
                append_unicode_escape(quoted, 0xDC00 + ((point - 0x10000) & 0x3FF));
            } else {
                append_unicode_escape(quoted, point);
            }
            at += length;
        } else {
            quoted += c;
            ++at;
        }
    }
    return "\"" + quoted + "\"";
}

namespace {

// The anchor of a name's row, "sym-" and the name in capitals, is written
// 1 in the search data, where it stands for most of the names: the script
// makes it again. Only for names of letters, digits and "_".
bool is_row_anchor(const std::string& name, const std::string& anchor)
{
    // Name "Abc" with anchor "sym-ABC" gives true. An anchor that keeps small letters, "sym-Abc",
    // does not match and is written out, as is an empty one, because the script could not make
    // either again from the name.
    std::string upper;
    for (const char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return anchor == "sym-" + upper;
}

// The search data in three tables, so that a program of thousands of units
// loads quickly: the kinds of names, the pages with their labels, and a
// row per name with its kind, its page and its anchor there.
struct SearchTables {
    // The place of a kind in this vector is its number in the rows; `kind_numbers` is the way back
    // from the text. Pages are numbered likewise by their order in `pages`, with `page_count` as
    // the next number, so nothing may be added to these tables except through the two functions.
    std::vector<std::string> kinds;
    std::map<std::string, std::size_t> kind_numbers;
    std::string pages;
    std::size_t page_count = 0;
    std::string rows;

    std::size_t add_page(const std::string& href, const std::string& label)
    {
        pages += "[" + script_string(href) + "," + script_string(label) + "],\n";
        return page_count++;
    }

    void add_row(const std::string& name, const std::string& kind, std::size_t page,
                 const std::string& anchor)
    {
        auto found = kind_numbers.find(kind);
        if (found == kind_numbers.end()) {
            // The size is taken before the kind is appended, so the number stored is the place the
            // kind is about to get: the first kind is 0.
            found = kind_numbers.emplace(kind, kinds.size()).first;
            kinds.push_back(kind);
        }
        // The short form is a bare number and a full anchor a quoted string, so the two differ in
        // type and an anchor that reads "1" could not be mistaken for it.
        rows += "[" + script_string(name) + "," + std::to_string(found->second) + "," +
                std::to_string(page) + "," + (is_row_anchor(name, anchor) ? "1" : script_string(anchor)) +
                "],\n";
    }
};

std::string users_label(std::size_t users)
{
    return std::to_string(users) + (users == 1 ? " unit" : " units");
}

}  // namespace

namespace {

}  // namespace

namespace {

// How many names of a unit the search has: the unit, its entries, its
// names.
std::size_t unit_entry_count(const ProgramUnit& unit)
{
    // Must count exactly what add_unit_entries writes. That function has no bound of its own, so
    // one entry more than counted here would land in the next unit's place, or past the end for
    // the last unit.
    std::size_t count = 1 + unit.entries.size() + unit.locals.size();
    for (const ProgramBlock& block : unit.commons)
        count += block.members.size();
    return count;
}

// A unit's own names for the search, from `entry` on.
void add_unit_entries(const ProgramUnit& unit, SearchEntry* entry)
{
    // Writes through `entry` in the order unit, entries, locals, members of COMMON; the space must
    // already hold constructed entries, since they are assigned to. The unit's own entry has an
    // empty anchor, by which names_page tells it from the rest.
    const std::string page = unit_page_name(unit.name);
    *entry++ = {unit.name, unit_kind_word(unit.kind), page, unit.name, ""};
    for (const std::string& name : unit.entries)
        *entry++ = {name, "ENTRY", page, unit.name, "entry-" + name_key(name)};
    for (const ProgramSymbol& symbol : unit.locals) {
        // The locals also hold arguments and named constants, told apart by their storage letter;
        // whatever else is there counts as "local".
        const char* kind = symbol.storage_letter == STORAGE_LETTER_ARGUMENT ? "argument"
                           : symbol.storage_letter == STORAGE_LETTER_PARAMETER ? "constant"
                                                                                : "local";
        *entry++ = {spelling_of(unit, symbol.name), kind, page, unit.name,
                    "sym-" + name_key(symbol.name)};
    }
    for (const ProgramBlock& block : unit.commons) {
        // The block's title is part of the kind, so in the search data each block has a kind of
        // its own, and on the pages of names the members of different blocks are listed
        // separately.
        const std::string kind = "member of " + block_title(block.name);
        for (const ProgramSymbol& member : block.members)
            *entry++ = {spelling_of(unit, member.name), kind, page, unit.name,
                        "sym-" + name_key(member.name)};
    }
}

// What the threads share: a pointer to the program and one to the entries, neither owned. The
// vector behind `entries` must not grow while they write, or the pointer would go stale.
struct UnitEntries {
    const ProgramModel* program = nullptr;
    std::vector<std::size_t> first;  // each unit's first entry
    SearchEntry* entries = nullptr;
};

}  // namespace

std::vector<SearchEntry> gather_search_entries(const Site& site)
{
    // Each unit's entries made in place on a few threads: hundreds of
    // thousands of names in a big program, in the units' order.
    UnitEntries gathered;
    gathered.program = &site.program;
    // A running sum: units with 3 and 5 entries start at 0 and 3, and the total is 8. Each unit's
    // range ends where the next begins, so the threads write side by side without a lock.
    std::size_t count = 0;
    for (const ProgramUnit& unit : site.program.units) {
        gathered.first.push_back(count);
        count += unit_entry_count(unit);
    }
    std::vector<SearchEntry> entries;
    // Room for the later kinds as well, so that the push_back calls further down need not move
    // hundreds of thousands of strings. The resize then makes the empty entries that the threads
    // fill.
    entries.reserve(count + site.program.outside.size() + site.program.include_users.size() +
                    site.program.common_users.size());
    entries.resize(count);
    gathered.entries = entries.data();
    for_each_item(static_cast<long>(site.program.units.size()), &gathered, [](void* context, long item) {
        UnitEntries& own = *static_cast<UnitEntries*>(context);
        const std::size_t number = static_cast<std::size_t>(item);
        add_unit_entries(own.program->units[number], own.entries + own.first[number]);
    });
    // These come after the threads' part because push_back changes the vector itself, which is
    // only right once no thread writes into it any more.
    for (const OutsideRoutine& routine : site.program.outside)
        entries.push_back({routine.name, "routine without STB file", unit_page_name(routine.name),
                           routine.name, ""});
    for (const auto& [path, users] : site.program.include_users)
        entries.push_back({path, "INCLUDE file", include_page_name(path), users_label(users.size()), ""});
    for (const auto& [block, users] : site.program.common_users)
        entries.push_back({block_label(block), "COMMON block", common_page_name(block),
                           users_label(users.size()), ""});
    return entries;
}

namespace {

// The initial a name is filed under on the pages of names: a letter, or
// "other".
std::string initial_of(const std::string& name)
{
    // Only the first byte counts, whatever its case. Digits, "_", bytes of accented letters, a
    // path that begins with "/" and the label "(blank)" all go to "other", as does an empty name.
    const char c = name.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return c >= 'A' && c <= 'Z' ? std::string(1, c) : "other";
}

}  // namespace

std::string search_data(const Site& site)
{
    SearchTables tables;
    // Keyed by page and label together, because the label is stored with the page: all the names
    // of one unit share one row of `pages`, which keeps long page names out of the rows.
    std::map<std::pair<std::string, std::string>, std::size_t> pages;
    for (const SearchEntry& entry : site.search_entries) {
        auto page = pages.find({entry.page, entry.label});
        if (page == pages.end())
            page = pages.emplace(std::make_pair(entry.page, entry.label),
                                 tables.add_page(entry.page, entry.label)).first;
        tables.add_row(entry.name, entry.kind, page->second, entry.anchor);
    }
    // Written in the order of their numbers, since the rows refer to kinds and pages by position
    // from 0. Sorting either list here would break every row.
    std::string kinds;
    for (const std::string& kind : tables.kinds)
        kinds += (kinds.empty() ? "" : ",") + script_string(kind);
    return "var MODHTML_SEARCH = {\nkinds: [" + kinds + "],\npages: [\n" + tables.pages +
           "],\nrows: [\n" + tables.rows + "]};\n";
}

std::vector<std::string> name_initials(const Site& site)
{
    std::set<std::string> initials;
    for (const SearchEntry& entry : site.search_entries)
        initials.insert(initial_of(entry.name));
    // Capitals sort before small letters, so "other" comes last. Only initials that some name has
    // are given, so the links of search_page lead to no empty page.
    return {initials.begin(), initials.end()};
}

std::string names_page_name(const std::string& initial)
{
    return "names_" + initial + ".html";
}

std::string search_page(const Site& site)
{
    std::string text = page_head("Names");
    text += "<h1>Names</h1>\n<p>Every name of the program by its initial: units, ENTRY points, "
            "routines without an STB file, COMMON blocks and their members, local variables, "
            "arguments, named constants and INCLUDE files. The search box above finds them as "
            "you type.</p>\n<nav class=\"initials\" aria-label=\"Initials\">";
    for (const std::string& initial : name_initials(site))
        text += link(names_page_name(initial), initial) + " ";
    return std::move(text) + "</nav>\n" + page_end();
}

std::string names_page(const Site& site, const std::string& initial)
{
    // Points into `site.search_entries`, which stays unchanged here; the map puts the names in
    // byte order, capitals before small letters, and brings equal names together.
    std::map<std::string, std::vector<const SearchEntry*>> by_name;
    for (const SearchEntry& entry : site.search_entries) {
        if (initial_of(entry.name) == initial)
            by_name[entry.name].push_back(&entry);
    }
    for (auto& [name, found] : by_name)
        std::stable_sort(found.begin(), found.end(), [](const SearchEntry* a, const SearchEntry* b) {
            // Entries of one kind must stand side by side for the lists below. The sort being
            // stable, units within a kind keep the order of the search entries.
            return a->kind < b->kind;
        });
    std::string text = page_head("Names: " + initial);
    text += "<h1>Names: " + escape_html(initial) + "</h1>\n<p>" + link(SEARCH_PAGE, "All initials") +
            "</p>\n<dl class=\"names\">\n";
    for (const auto& [name, found] : by_name) {
        text += "<dt>" + escape_html(name) + "</dt><dd>";
        // By kind: "local in A, B; argument in C".
        std::string last_kind;
        // An "argument" in C followed by a "local" in A and in B gives "argument in C; local in A,
        // B": a new kind begins a new part after a semicolon, the same kind adds only a comma and
        // the next link.
        for (std::size_t i = 0; i < found.size(); ++i) {
            const SearchEntry& entry = *found[i];
            // A name of a unit leads to the unit's page, where the filter
            // box finds its row: a link to each row would make these pages
            // a third larger.
            const std::string href =
                entry.anchor.empty() || entry.anchor.compare(0, 4, "sym-") == 0
                    ? entry.page
                    : entry.page + "#" + entry.anchor;
            // A unit's own entry is its page.
            if (entry.anchor.empty() && entry.label == entry.name) {
                // Here the kind itself is the link. Clearing `last_kind` makes the next entry
                // write out its kind again, since no "in" was opened that it could continue. A
                // COMMON block does not come here: its label is a count of units, and it reads
                // "COMMON block in 3 units".
                text += (i > 0 ? "; " : "") + link(href, entry.kind);
                last_kind.clear();
                continue;
            }
            if (entry.kind != last_kind)
                text += (i > 0 ? "; " : "") + escape_html(entry.kind) + " in ";
            else
                text += ", ";
            last_kind = entry.kind;
            text += link(href, entry.label);
        }
        text += "</dd>\n";
    }
    text += "</dl>\n" + page_end();
    // Done once the page is whole. With a "</dt>" and a "</dd>" for each name, the saving grows
    // with the number of names on the page.
    leave_out_optional_end_tags(text);
    return text;
}

std::string include_page_name(const std::string& opened_path)
{
    return "include_" + page_key(opened_path) + ".html";
}

// A "/" in the path is encoded, so all listings lie in one directory: "sub/a.f" gives
// "source_sub-2Fa.f.html". name_listings passes the path without the directory shared by all
// sources.
std::string listing_page_name(const std::string& source_path)
{
    return "source_" + page_key(source_path) + ".html";
}

std::string include_page(const Site& site, const std::string& opened_path)
{
    const std::string title = "INCLUDE " + opened_path;
    std::string text = page_head(title);
    text += "<h1>" + escape_html(title) + "</h1>\n";
    if (site.sources.texts.count(opened_path) != 0)
        text += "<p>" + link(site.listing_pages.at(opened_path), "Listing", "source") + "</p>\n";
    text += "<h2 id=\"units\">Included by</h2>\n<ul>\n";
    // Several units that include the file each bring their own record of the same declaration;
    // emplace keeps the first and ignores the rest, so each name has one row. The records are
    // pointed to, not copied.
    std::map<std::string, const IndexName*> declared;
    const auto users = site.program.include_users.find(opened_path);
    if (users != site.program.include_users.end()) {
        for (const int user : users->second) {
            const ProgramUnit& unit = site.program.units[user];
            // A unit that includes the file at two places gets two items, each with the line of
            // its own INCLUDE statement, which may itself stand in another included file.
            for (const IndexInclude& include : unit.index.includes) {
                if (include.opened == opened_path)
                    text += "<li>" + unit_link(site, user) + ", " +
                            line_link(site, include.source, include.line) + "</li>\n";
            }
            for (const IndexName& name : unit.index.names) {
                if (name.source == opened_path && name.how == "declared")
                    declared.emplace(name.name, &name);
            }
        }
    }
    text += "</ul>\n<h2 id=\"declares\">Declares</h2>\n";
    if (declared.empty())
        return std::move(text) + "<p>None.</p>\n" + page_end();
    text += "<table>\n<thead><tr><th>Name</th><th>Line</th></tr></thead>\n<tbody>\n";
    // The anchor comes from the name as the index keys it, while the cell shows the spelling of
    // the record that was kept, the one from the first unit that declared it.
    for (const auto& [name, record] : declared)
        text += "<tr id=\"sym-" + name_key(name) + "\">" + plain_cell(record->spelling) +
                cell(line_link(site, record->source, record->line)) + "</tr>\n";
    return std::move(text) + "</tbody>\n</table>\n" + page_end();
}


