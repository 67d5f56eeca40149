// The HTML of the site. Pages are built as strings; every name and path
// read from a file passes through escape_html, every link target through
// name_key, so that no byte of a damaged file can end an element or leave
// the site.

#include "html/site_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <set>
#include <utility>

#include "common/source_digest.h"
#include "common/stb_record.h"

namespace {

const char hex_digits[] = "0123456789ABCDEF";

std::string page_head(const std::string& title)
{
    std::string text = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    text += "<title>" + escape_html(title) + "</title>\n";
    text += std::string("<link rel=\"stylesheet\" href=\"") + STYLE_FILE + "\">\n";
    text += std::string("<script src=\"") + SCRIPT_FILE + "\" defer></script>\n";
    text += "</head>\n<body>\n<header><a href=\"index.html\">Units</a> ";
    text += "<a href=\"disagreements.html\">Disagreements</a> ";
    text += "<input id=\"search\" type=\"search\" placeholder=\"Search names\" "
            "aria-label=\"Search names\" autocomplete=\"off\">";
    text += "<ol id=\"results\"></ol></header>\n<main>\n";
    return text;
}

std::string page_end()
{
    return "</main>\n</body>\n</html>\n";
}

std::string link(const std::string& href, const std::string& text, const char* css_class = "")
{
    std::string a = "<a";
    if (*css_class != '\0')
        a += std::string(" class=\"") + css_class + "\"";
    return a + " href=\"" + href + "\">" + escape_html(text) + "</a>";
}

std::string unit_link(const Site& site, int unit)
{
    return link(unit_page_name(site.program.units[unit].name), site.program.units[unit].name);
}

std::string block_title(const std::string& block)
{
    return block.empty() ? "blank COMMON" : "COMMON /" + block + "/";
}

std::string block_label(const std::string& block)
{
    return block.empty() ? "(blank)" : block;
}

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

void append_line_cell(std::string& out, const Site& site, const ProgramUnit& unit,
                      const std::string& name)
{
    const IndexName* found = index_name(unit, name);
    out += "<td>";
    if (found != nullptr) {
        append_line_link(out, site, found->source, found->line);
        if (found->how == "used")
            out += " <span class=\"type\">used</span>";
    }
    out += "</td>";
}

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
    if (site.sources.count(index.source) == 0)
        return escape_html(index.source + ", lines " + lines);
    return link(listing_page_name(index.source) + "#L" + std::to_string(index.first_line),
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
    std::set<std::string> said;
    std::string text;
    for (const std::string& path : paths) {
        const auto found = site.left_out.find(path);
        if (found != site.left_out.end() && said.insert(path).second)
            text += "<p class=\"note\">Listing of " + escape_html(path) +
                    " left out: " + escape_html(found->second) + ".</p>\n";
    }
    return text;
}

// The link to the page of the routine a call reaches: the unit's page, or
// the entry's anchor on its holding unit's page.
std::string call_target(const Site& site, const std::string& name, int callee)
{
    const ProgramUnit& unit = site.program.units[callee];
    std::string href = unit_page_name(unit.name);
    if (unit.name != name)
        href += "#entry-" + name_key(name);
    return href;
}

std::string type_disagreement_text(const Site& site, const TypeDisagreement& found)
{
    const ProgramUnit& callee = site.program.units[found.callee];
    return escape_html(site.program.units[found.caller].name) + " takes " +
           escape_html(found.name) + " as " + escape_html(type_text(found.as_called)) +
           "; " + escape_html(callee.name) + " is " + escape_html(type_text(callee.own));
}

std::string caller_list(const Site& site, const ProgramUnit& unit)
{
    std::string text;
    for (const ProgramCaller& caller : unit.callers) {
        if (!text.empty())
            text += ", ";
        if (caller.unit < 0) {
            text += escape_html(caller.name) + " <span class=\"mark\">no STB file</span>";
            continue;
        }
        text += link(unit_page_name(caller.name), caller.name, "caller");
        // The ENTRY names through which the caller reaches this unit.
        std::string via;
        for (const ProgramCall& call : site.program.units[caller.unit].calls) {
            if (call.callee >= 0 && site.program.units[call.callee].name == unit.name &&
                call.symbol.name != unit.name)
                via += (via.empty() ? "" : ", ") +
                       link(unit_page_name(unit.name) + "#entry-" + name_key(call.symbol.name),
                            call.symbol.name);
        }
        if (!via.empty())
            text += " (via " + via + ")";
    }
    return text;
}

std::size_t callee_count(const ProgramUnit& unit)
{
    std::set<std::string> names;
    for (const ProgramCall& call : unit.calls)
        names.insert(call.symbol.name);
    return names.size();
}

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

// A cell of `text`, escaped, at the end of `out`.
void append_plain_cell(std::string& out, const std::string& text)
{
    out += "<td>";
    append_escaped(out, text);
    out += "</td>";
}

// One row of a table of names, at the end of `out`: thousands of units
// of hundreds of names make these rows most of a site.
void append_symbol_row(std::string& out, const Site& site, const ProgramUnit& unit,
                       const ProgramSymbol& symbol, bool with_storage)
{
    out += "<tr id=\"sym-";
    out += name_key(symbol.name);
    out += "\">";
    append_plain_cell(out, spelling_of(unit, symbol.name));
    append_plain_cell(out, declaration_text(symbol.declaration_letter));
    append_plain_cell(out, type_text(symbol));
    append_plain_cell(out, category_text(symbol.category_letter));
    if (with_storage)
        append_plain_cell(out, storage_text(symbol.storage_letter));
    if (unit.has_index) {
        if (with_storage)
            append_plain_cell(out, parameter_value(unit, symbol.name));
        append_line_cell(out, site, unit, symbol.name);
    }
    out += "</tr>\n";
}

std::string locals_section(const Site& site, const ProgramUnit& unit)
{
    std::string text = "<h2 id=\"locals\">Local variables</h2>\n";
    if (unit.locals.empty())
        return std::move(text) + "<p>None.</p>\n";
    text += "<table>\n<thead><tr><th>Symbol</th><th>Declaration</th><th>Type</th>"
            "<th>Category</th><th>Storage</th>";
    text += unit.has_index ? "<th>Value</th><th>First line</th>" : "";
    text += "</tr></thead>\n<tbody>\n";
    for (const ProgramSymbol& symbol : unit.locals)
        append_symbol_row(text, site, unit, symbol, true);
    return std::move(text) + "</tbody>\n</table>\n";
}

std::vector<ProgramSymbol> sorted_members(const ProgramBlock& block)
{
    std::vector<ProgramSymbol> members = block.members;
    std::stable_sort(members.begin(), members.end(),
                     [](const ProgramSymbol& a, const ProgramSymbol& b) { return a.name < b.name; });
    return members;
}

bool layout_differs(const Site& site, int unit, const std::string& block)
{
    const auto found = site.common_layouts.find(block);
    if (found == site.common_layouts.end())
        return false;
    const std::vector<int>& units = found->second.disagreeing;
    return std::find(units.begin(), units.end(), unit) != units.end();
}

std::string commons_section(const Site& site, int unit_number)
{
    const ProgramUnit& unit = site.program.units[unit_number];
    std::string text = "<h2 id=\"commons\">COMMON blocks</h2>\n";
    if (unit.commons.empty())
        return std::move(text) + "<p>None.</p>\n";
    for (const ProgramBlock& block : unit.commons) {
        text += "<h3 id=\"common-" + name_key(block.name) + "\">" +
                link(common_page_name(block.name), block_title(block.name));
        if (layout_differs(site, unit_number, block.name))
            text += " <a class=\"mark disagree\" href=\"disagreements.html#common-" +
                    name_key(block.name) + "\">layout differs</a>";
        text += "</h3>\n";
        if (block.members.empty()) {
            text += "<p>No members.</p>\n";
            continue;
        }
        text += "<table>\n<thead><tr><th>Symbol</th><th>Declaration</th><th>Type</th>"
                "<th>Category</th>";
        text += unit.has_index ? "<th>First line</th>" : "";
        text += "</tr></thead>\n<tbody>\n";
        for (const ProgramSymbol& member : sorted_members(block))
            append_symbol_row(text, site, unit, member, false);
        text += "</tbody>\n</table>\n";
    }
    return text;
}

bool disagrees(const Site& site, int caller, const std::string& name)
{
    for (const TypeDisagreement& found : site.type_disagreements) {
        if (found.caller == caller && found.name == name)
            return true;
    }
    return false;
}

std::string calls_section(const Site& site, int unit_number)
{
    const ProgramUnit& unit = site.program.units[unit_number];
    std::string text = "<h2 id=\"calls\">External references</h2>\n";
    if (unit.calls.empty())
        return std::move(text) + "<p>None.</p>\n";
    text += "<table>\n<thead><tr><th>Symbol</th><th>Kind</th><th>Type</th><th>Reaches</th>"
            "</tr></thead>\n<tbody>\n";
    for (const ProgramCall& call : unit.calls) {
        const ProgramSymbol& symbol = call.symbol;
        std::string reaches;
        std::string name_cell;
        if (call.callee >= 0) {
            name_cell = link(call_target(site, symbol.name, call.callee), symbol.name, "call");
            reaches = unit_link(site, call.callee);
        } else {
            name_cell = escape_html(symbol.name);
            reaches = "<span class=\"mark\">no STB file</span>";
        }
        std::string type = symbol.category_letter == CATEGORY_LETTER_FUNCTION
                               ? escape_html(type_text(symbol))
                               : "";
        if (disagrees(site, unit_number, symbol.name))
            type += " <a class=\"mark disagree\" href=\"disagreements.html#type-" +
                    name_key(unit.name) + "-" + name_key(symbol.name) + "\">disagrees</a>";
        text += "<tr>" + cell(name_cell) + plain_cell(category_text(symbol.category_letter)) +
                cell(type) + cell(reaches) + "</tr>\n";
    }
    return std::move(text) + "</tbody>\n</table>\n";
}

std::string called_by_section(const Site& site, const ProgramUnit& unit)
{
    std::string text = "<h2 id=\"called-by\">Called by</h2>\n";
    if (unit.callers.empty())
        return std::move(text) + "<p>None.</p>\n";
    return std::move(text) + "<p>" + caller_list(site, unit) + "</p>\n";
}

std::string entries_section(const Site& site, const ProgramUnit& unit)
{
    if (unit.entries.empty())
        return "";
    std::string text = "<h2 id=\"entries\">ENTRY points</h2>\n<ul>\n";
    for (const std::string& entry : unit.entries) {
        text += "<li id=\"entry-" + name_key(entry) + "\">" + escape_html(entry);
        for (const IndexEntry& found : unit.index.entries) {
            if (found.name == entry)
                text += ", " + line_link(site, found.source, found.line);
        }
        text += "</li>\n";
    }
    return std::move(text) + "</ul>\n";
}

std::string includes_section(const Site& site, const ProgramUnit& unit)
{
    if (unit.index.includes.empty())
        return "";
    std::string text = "<h2 id=\"includes\">INCLUDE files</h2>\n<ul>\n";
    for (const IndexInclude& include : unit.index.includes)
        text += "<li>" + link(include_page_name(include.opened), include.opened) + " (as '" +
                escape_html(include.as_written) + "'), " +
                line_link(site, include.source, include.line) + "</li>\n";
    return std::move(text) + "</ul>\n";
}

std::string disagreements_of_unit(const Site& site, int unit)
{
    std::string text;
    for (const TypeDisagreement& found : site.type_disagreements) {
        if (found.caller == unit || found.callee == unit)
            text += "<li>" + type_disagreement_text(site, found) + "</li>\n";
    }
    if (text.empty())
        return "";
    return "<h2 id=\"disagreements\">Disagreements</h2>\n<ul class=\"disagree\">\n" + text +
           "</ul>\n<p>" + link(DISAGREEMENTS_PAGE, "All disagreements") + "</p>\n";
}

std::string neighbourhood_section(const Site& site, int unit_number, const std::string& picture)
{
    const ProgramUnit& unit = site.program.units[unit_number];
    if (unit.calls.empty() && unit.callers.empty())
        return "";
    std::string text = "<h2 id=\"neighbourhood\">Call neighbourhood</h2>\n";
    if (!picture.empty())
        return std::move(text) + "<div class=\"picture\">\n" + picture + "</div>\n";
    text += "<p>Calls: ";
    std::set<std::string> seen;
    bool first = true;
    for (const ProgramCall& call : unit.calls) {
        if (!seen.insert(call.symbol.name).second)
            continue;
        text += first ? "" : ", ";
        first = false;
        text += call.callee >= 0 ? link(call_target(site, call.symbol.name, call.callee),
                                        call.symbol.name)
                                 : escape_html(call.symbol.name);
    }
    text += first ? "none" : "";
    text += ".</p>\n<p>Called by: ";
    text += unit.callers.empty() ? "none" : caller_list(site, unit);
    return std::move(text) + ".</p>\n";
}

// The SVG that dot writes begins with an XML declaration and a doctype;
// inline in a page only the svg element itself belongs.
std::string inline_svg(const std::string& svg)
{
    const std::size_t start = svg.find("<svg");
    return start == std::string::npos ? "" : svg.substr(start);
}

std::string dot_quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

void append_escaped(std::string& out, const std::string& text)
{
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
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
    std::string key = name_key(name);
    if (key.size() <= PAGE_KEY_LIMIT)
        return key;
    // Cut at a whole byte's key, never inside a "-XX"; the hash of the
    // whole name keeps two names apart that share the kept part. Such a
    // key is longer than any uncut one, so the two kinds never meet.
    std::size_t cut = PAGE_KEY_LIMIT;
    for (std::size_t back = 1; back <= 2 && cut >= back; ++back) {
        if (key[cut - back] == '-') {
            cut -= back;
            break;
        }
    }
    key.resize(cut);
    return key + "-" + digest_text(source_digest(name.data(), name.size()));
}

std::string unit_page_name(const std::string& unit_name)
{
    return "unit_" + page_key(unit_name) + ".html";
}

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
    std::size_t layouts = 0;
    for (const auto& [block, layout] : site.common_layouts)
        layouts += layout.disagreeing.empty() ? 0 : 1;
    text += "<p>" + link(DISAGREEMENTS_PAGE, "Disagreements") + ": " +
            std::to_string(site.type_disagreements.size()) + " function types, " +
            std::to_string(layouts) + " COMMON layouts.</p>\n";
    return std::move(text) + page_end();
}

std::string unit_page(const Site& site, int unit_number, const std::string& picture)
{
    const ProgramUnit& unit = site.program.units[unit_number];
    const std::string title = std::string(unit_kind_word(unit.kind)) + " " + unit.name;
    std::string text = page_head(title);
    text += "<h1>" + escape_html(title) + "</h1>\n";
    text += "<p>STB file " + escape_html(unit.path);
    if (unit.has_index)
        text += "; source " + unit_source(site, unit);
    if (unit.kind == CATEGORY_LETTER_FUNCTION)
        text += "; type " + escape_html(type_text(unit.own));
    text += ".</p>\n";
    text += left_out_notes(site, unit);
    text += disagreements_of_unit(site, unit_number);
    text += entries_section(site, unit);
    text += includes_section(site, unit);
    text += locals_section(site, unit);
    text += commons_section(site, unit_number);
    text += calls_section(site, unit_number);
    text += called_by_section(site, unit);
    text += neighbourhood_section(site, unit_number, inline_svg(picture));
    return std::move(text) + page_end();
}

namespace {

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
        char* end = nullptr;
        const long offset = std::strtol(member->offset.c_str(), &end, 10);
        if (end != member->offset.c_str() && *end == '\0')
            by_offset.emplace_back(offset, member);
    }
    std::stable_sort(by_offset.begin(), by_offset.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return by_offset;
}

const IndexMember* member_at(const MembersByOffset& members, long offset)
{
    const auto found = std::lower_bound(members.begin(), members.end(), offset,
                                        [](const auto& a, long b) { return a.first < b; });
    return found == members.end() || found->first != offset ? nullptr : found->second;
}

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
    std::set<long> offsets;
    for (const int unit : layout.users) {
        members.push_back(members_by_offset(index_members(site.program.units[unit], block)));
        for (const auto& [offset, member] : members.back())
            offsets.insert(offset);
    }
    const MembersByOffset model =
        members_by_offset(index_members(site.program.units[layout.model], block));
    std::string text = layout_heads(site, layout, "Offset");
    for (const long offset : offsets) {
        const std::string key = std::to_string(offset);
        const IndexMember* expected = member_at(model, offset);
        text += "<tr id=\"offset-" + key + "\"><td class=\"number\">" + key + "</td>";
        for (std::size_t column = 0; column < members.size(); ++column) {
            const IndexMember* member = member_at(members[column], offset);
            const ProgramUnit& unit = site.program.units[layout.users[column]];
            if (member == nullptr) {
                text += expected == nullptr ? "<td></td>" : "<td class=\"disagree\">(none)</td>";
                continue;
            }
            const bool agrees = expected != nullptr && same_member(*member, *expected);
            text += std::string(agrees ? "<td>" : "<td class=\"disagree\">") +
                    escape_html(spelling_of(unit, member->name)) + " <span class=\"type\">" +
                    escape_html(member->type + "*" + member->size + member->dimensions) +
                    "</span></td>";
        }
        text += "</tr>\n";
    }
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
        std::set<std::string> names;
        for (const IndexMember* member : index_members(unit, block))
            names.insert(member->name);
        std::map<long, std::vector<const IndexEquivalence*>> sets;
        for (const IndexEquivalence& element : unit.index.equivalences)
            sets[element.set].push_back(&element);
        for (const auto& [number, elements] : sets) {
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
    text += "<p class=\"agreement\">" + std::to_string(users - layout.disagreeing.size()) + " of " +
            std::to_string(users) + (users == 1 ? " unit agrees" : " units agree") +
            " on the layout.</p>\n";
    text += block_data_list(site, layout);
    if (layout.by_offset)
        return std::move(text) + offset_table(site, layout, block_name) +
               equivalences_into(site, layout, block_name) + page_end();
    text += "<p class=\"note\">Members by their position in each unit's STB file, names that "
            "EQUIVALENCE places in the block among them; byte offsets come with pass 1's index "
            "flag /W.</p>\n";
    const ProgramBlock& model = *find_block(site.program.units[layout.model], block_name);
    std::vector<const ProgramBlock*> blocks;
    std::size_t rows = 0;
    for (const int unit : layout.users) {
        blocks.push_back(find_block(site.program.units[unit], block_name));
        rows = std::max(rows, blocks.back()->members.size());
    }
    text += layout_heads(site, layout, "Position");
    for (std::size_t row = 0; row < rows; ++row) {
        text += "<tr><td class=\"number\">" + std::to_string(row + 1) + "</td>";
        for (const ProgramBlock* block : blocks) {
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

std::string disagreements_page(const Site& site)
{
    std::string text = page_head("Disagreements");
    text += "<h1>Disagreements</h1>\n<h2 id=\"types\">External function types</h2>\n";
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
    std::string rows;
    for (const auto& [block, layout] : site.common_layouts) {
        if (layout.disagreeing.empty())
            continue;
        std::string units;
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

std::string search_page()
{
    std::string text = page_head("Search");
    text += "<h1>Search</h1>\n<p>Type a name into the search box above: units, ENTRY points, "
            "COMMON blocks and their members, local variables, arguments, named constants "
            "and INCLUDE files.</p>\n";
    return std::move(text) + page_end();
}

std::string neighbourhood_dot(const Site& site, int unit_number)
{
    const ProgramUnit& unit = site.program.units[unit_number];
    std::map<std::string, std::string> nodes;  // name -> page, empty for none
    std::set<std::pair<std::string, std::string>> edges;
    nodes[unit.name] = unit_page_name(unit.name);
    for (const ProgramCall& call : unit.calls) {
        const std::string callee = call.callee >= 0 ? site.program.units[call.callee].name : call.symbol.name;
        nodes[callee] = call.callee >= 0 ? unit_page_name(callee) : "";
        edges.insert({unit.name, callee});
    }
    for (const ProgramCaller& caller : unit.callers) {
        nodes[caller.name] = caller.unit >= 0 ? unit_page_name(caller.name) : "";
        edges.insert({caller.name, unit.name});
    }
    if (edges.empty() || nodes.size() > PICTURE_NODE_LIMIT)
        return "";
    std::string dot = "digraph calls {\n  rankdir=LR;\n  node [shape=box, fontname=\"Helvetica\", "
                      "fontsize=10];\n";
    for (const auto& [name, page] : nodes) {
        dot += "  " + dot_quoted(name);
        if (!page.empty())
            dot += " [URL=" + dot_quoted(page) + "]";
        else
            dot += " [style=dashed]";
        if (name == unit.name)
            dot += " [style=bold]";
        dot += ";\n";
    }
    for (const auto& [from, to] : edges)
        dot += "  " + dot_quoted(from) + " -> " + dot_quoted(to) + ";\n";
    return dot + "}\n";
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
    unsigned long least = 0;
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
    if (at + count >= text.size())
        return 0xFFFD;  // cut short by the end of the text
    for (std::size_t i = 1; i <= count; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0u) != 0x80u)
            return 0xFFFD;
        point = (point << 6) | (next & 0x3Fu);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0xFFFD;
    length = count + 1;
    return point;
}

void append_unicode_escape(std::string& quoted, unsigned long unit)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04lX", unit);
    quoted += escape;
}

}  // namespace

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

// The search data in three tables, so that a program of thousands of units
// loads quickly: the kinds of names, the pages with their labels, and a
// row per name with its kind, its page and its anchor there.
struct SearchTables {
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
            found = kind_numbers.emplace(kind, kinds.size()).first;
            kinds.push_back(kind);
        }
        rows += "[" + script_string(name) + "," + std::to_string(found->second) + "," +
                std::to_string(page) + "," + script_string(anchor) + "],\n";
    }
};

std::string users_label(std::size_t users)
{
    return std::to_string(users) + (users == 1 ? " unit" : " units");
}

}  // namespace

std::string search_data(const Site& site)
{
    SearchTables tables;
    for (const ProgramUnit& unit : site.program.units) {
        const std::size_t page = tables.add_page(unit_page_name(unit.name), unit.name);
        tables.add_row(unit.name, unit_kind_word(unit.kind), page, "");
        for (const std::string& entry : unit.entries)
            tables.add_row(entry, "ENTRY", page, "entry-" + name_key(entry));
        for (const ProgramSymbol& symbol : unit.locals) {
            const char* kind = symbol.storage_letter == STORAGE_LETTER_ARGUMENT ? "argument"
                               : symbol.storage_letter == STORAGE_LETTER_PARAMETER ? "constant"
                                                                                    : "local";
            tables.add_row(spelling_of(unit, symbol.name), kind, page, "sym-" + name_key(symbol.name));
        }
        for (const ProgramBlock& block : unit.commons) {
            const std::string kind = "member of " + block_title(block.name);
            for (const ProgramSymbol& member : block.members)
                tables.add_row(spelling_of(unit, member.name), kind, page,
                               "sym-" + name_key(member.name));
        }
    }
    for (const auto& [path, users] : site.program.include_users) {
        const std::size_t page = tables.add_page(include_page_name(path), users_label(users.size()));
        tables.add_row(path, "INCLUDE file", page, "");
    }
    for (const auto& [block, users] : site.program.common_users) {
        const std::size_t page = tables.add_page(common_page_name(block), users_label(users.size()));
        tables.add_row(block_label(block), "COMMON block", page, "");
    }
    std::string kinds;
    for (const std::string& kind : tables.kinds)
        kinds += (kinds.empty() ? "" : ",") + script_string(kind);
    return "var MODHTML_SEARCH = {\nkinds: [" + kinds + "],\npages: [\n" + tables.pages +
           "],\nrows: [\n" + tables.rows + "]};\n";
}

std::string include_page_name(const std::string& opened_path)
{
    return "include_" + page_key(opened_path) + ".html";
}

std::string listing_page_name(const std::string& source_path)
{
    return "source_" + page_key(source_path) + ".html";
}

std::string include_page(const Site& site, const std::string& opened_path)
{
    const std::string title = "INCLUDE " + opened_path;
    std::string text = page_head(title);
    text += "<h1>" + escape_html(title) + "</h1>\n";
    if (site.sources.count(opened_path) != 0)
        text += "<p>" + link(listing_page_name(opened_path), "Listing", "source") + "</p>\n";
    text += "<h2 id=\"units\">Included by</h2>\n<ul>\n";
    std::map<std::string, const IndexName*> declared;
    const auto users = site.program.include_users.find(opened_path);
    if (users != site.program.include_users.end()) {
        for (const int user : users->second) {
            const ProgramUnit& unit = site.program.units[user];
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
    for (const auto& [name, record] : declared)
        text += "<tr id=\"sym-" + name_key(name) + "\">" + plain_cell(record->spelling) +
                cell(line_link(site, record->source, record->line)) + "</tr>\n";
    return std::move(text) + "</tbody>\n</table>\n" + page_end();
}

namespace {

bool is_comment_line(const std::string& line)
{
    return !line.empty() && (line[0] == 'C' || line[0] == 'c' || line[0] == '*' || line[0] == '!');
}

bool is_name_start(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_name_part(char c)
{
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Listing text: escaped like any other, but tabs stay tabs.
std::string escape_listing(const std::string& text)
{
    std::string escaped;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\t') {
            escaped += escape_html(text.substr(start, i - start));
            if (i < text.size())
                escaped += '\t';
            start = i + 1;
        }
    }
    return escaped;
}

// One line of code with every name of a unit or ENTRY linked to its page;
// character constants are left as they are.
std::string linked_line(const Site& site, const std::string& line)
{
    if (is_comment_line(line))
        return escape_listing(line);
    std::string text;
    std::size_t i = 0;
    std::size_t plain = 0;
    bool in_string = false;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\'') {
            in_string = !in_string;
            ++i;
            continue;
        }
        if (in_string || !is_name_start(c) || (i > 0 && is_name_part(line[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && is_name_part(line[end]))
            ++end;
        std::string name = line.substr(i, end - i);
        for (char& letter : name)
            letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        const int unit = find_unit(site.program, name.substr(0, NAME_LIMIT));
        if (unit >= 0) {
            text += escape_listing(line.substr(plain, i - plain));
            text += link(call_target(site, name.substr(0, NAME_LIMIT), unit), line.substr(i, end - i));
            plain = end;
        }
        i = end;
    }
    return std::move(text) + escape_listing(line.substr(plain));
}

}  // namespace

std::string listing_page(const Site& site, const std::string& source_path)
{
    std::string text = page_head(source_path);
    text += "<h1>" + escape_html(source_path) + "</h1>\n<pre class=\"listing\">";
    const auto source = site.sources.find(source_path);
    if (source != site.sources.end()) {
        const std::string& bytes = source->second;
        std::size_t start = 0;
        long number = 0;
        while (start < bytes.size()) {
            std::size_t end = bytes.find('\n', start);
            if (end == std::string::npos)
                end = bytes.size();
            std::string line = bytes.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            ++number;
            const std::string key = "L" + std::to_string(number);
            text += "<span id=\"" + key + "\"><a class=\"number\" href=\"#" + key + "\">" +
                    std::to_string(number) + "</a> " + linked_line(site, line) + "</span>\n";
            start = end + 1;
        }
    }
    return std::move(text) + "</pre>\n" + page_end();
}
