// The page of a unit, in the order a maintainer reads it: kind, name and
// signature, the documentation, the calls and callers with the lines of
// each call, the names with the lines that declare, set, use and pass
// them, COMMON, ENTRY and INCLUDE, and the call picture. And the page of
// a routine without an STB file: who calls it, from which lines.

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>

#include "common/stb_record.h"
#include "html/page_parts.h"
#include "html/site_pages.h"

using namespace page_parts;

namespace {

// The listing page of a source by its number, or empty.
const std::string* listing_of(const Site& site, int source)
{
    // The number indexes source_paths unchecked, so -1 from main_source must not get here: callers
    // test home >= 0 first. The pointer returned points into site.listing_pages and holds only as
    // long as that map is left unchanged.
    const auto page = site.listing_pages.find(site.source_paths[static_cast<std::size_t>(source)]);
    return page == site.listing_pages.end() ? nullptr : &page->second;
}

// The source number of the unit's own file, or -1.
int main_source(const Site& site, const ProgramUnit& unit)
{
    // The index is what records a unit's source path, so a unit without one has no home file. The
    // same -1 comes back when the path has no number in source_numbers. With home at -1, no line
    // counts as being in the unit's own file, and each is shown with its path.
    if (!unit.has_index)
        return -1;
    const auto found = site.source_numbers.find(unit.index.source);
    return found == site.source_numbers.end() ? -1 : found->second;
}

// One line as a link into its listing, shown as its number alone in the
// unit's own file and as FILE:LINE in another.
void append_line(std::string& out, const Site& site, const LineRef& line, int home)
{
    const std::string& path = site.source_paths[static_cast<std::size_t>(line.source)];
    const std::string* page = listing_of(site, line.source);
    const std::string number = std::to_string(line.line);
    if (page != nullptr) {
        out += "<a href=\"";
        out += *page;
        out += "#L";
        out += number;
        out += "\">";
    }
    // This runs inside the link when there is one, so the path and the number together form the
    // link text.
    if (line.source != home) {
        append_escaped(out, path);
        out += ':';
    }
    out += number;
    if (page != nullptr)
        out += "</a>";
}

// Lines as numbers: those of the unit's own file (or of the row's, for a
// caller) bare, which the script makes links into the listing that the
// table or row names (data-l), so that thousands of lines cost a few bytes
// each; lines of other files as links.
void append_line_numbers(std::string& out, const Site& site, const std::vector<LineRef>& lines,
                         int home)
{
    bool first = true;
    for (const LineRef& line : lines) {
        if (!first)
            out += ' ';
        first = false;
        if (line.source == home)
            out += std::to_string(line.line);
        else
            append_line(out, site, line, home);
    }
}

// The cell is written even for an empty list, so the columns after it stay under their heads.
void append_lines_cell(std::string& out, const Site& site, const std::vector<LineRef>& lines,
                       int home)
{
    out += "<td>";
    append_line_numbers(out, site, lines, home);
    out += "</td>";
}

// Null means the facts hold no record under exactly this name, which callers must treat as no
// uses. The pointer leads into site.facts, so it stays good for as long as the site's facts do.
const NameUses* uses_of(const Site& site, int unit, const std::string& name)
{
    const auto& uses = site.facts[static_cast<std::size_t>(unit)].uses;
    const auto found = uses.find(name);
    return found == uses.end() ? nullptr : &found->second;
}

// A table of the unit page: the listing its line numbers link into is
// the page's (data-l on the unit's body), and every table scrolls inside
// its own box.
std::string table_start(const Site&, const ProgramUnit&, const char* css_class,
                        const std::string& heads)
{
    // The first piece is made a std::string so that + joins text instead of adding to a char
    // pointer. The heads go in as markup, unescaped, so they must be fixed text and not a name
    // from a file. Each row must then supply one cell per head.
    return std::string("<table class=\"") + css_class + "\">\n<thead><tr>" + heads +
           "</tr></thead>\n<tbody>\n";
}

// Closes the body and table opened by table_start, and also those that callers_table writes with
// heads of its own.
const char* table_end = "</tbody>\n</table>\n";

// The body of a unit page names the listing of the unit's own file.
std::string body_start(const Site& site, const ProgramUnit& unit)
{
    // The home number is tested before listing_of, which cannot take -1. A unit with no index or
    // no listing gets a body without data-l, and its line numbers then name no page to link into.
    const int home = main_source(site, unit);
    const std::string* page = home >= 0 ? listing_of(site, home) : nullptr;
    return page == nullptr ? "<div class=\"unit\">\n" : "<div class=\"unit\" data-l=\"" + *page + "\">\n";
}

// The heads of the where-used columns, whose numbers the script links;
// none without an index.
std::string line_heads(const ProgramUnit& unit)
{
    // These four heads match the four cells that append_use_cells writes when with_set is true,
    // and both give nothing for a unit without an index. A column added or dropped in one place
    // has to change in the other too.
    return unit.has_index ? "<th class=\"l\">Declared</th><th class=\"l\">Set</th>"
                            "<th class=\"l\">Used</th><th class=\"l\">Passed</th>"
                          : "";
}

// An empty word, never null, stands for a variable or any other letter, so type_html can test the
// first character directly.
const char* kind_word(const ProgramSymbol& symbol)
{
    switch (symbol.category_letter) {
    case CATEGORY_LETTER_ARRAY: return "array";
    case CATEGORY_LETTER_PARAMETER: return "constant";
    case CATEGORY_LETTER_STATEMENT_FUNCTION: return "statement function";
    case CATEGORY_LETTER_FUNCTION: return "function";
    case CATEGORY_LETTER_SUBROUTINE: return "subroutine";
    default: return "";  // a variable: the type says it all
    }
}

// The type as the page shows it, with the kind of name where it is not a
// variable ("REAL*8 array"), "implicit" where no statement gave the type.
std::string type_html(const ProgramSymbol& symbol)
{
    // The type is escaped before the markup is added, because escaping the finished text would
    // spoil the span. An array of type REAL*8 becomes REAL*8 array; a subroutine with no type text
    // becomes just subroutine, without a leading space. A PARAMETER gets no kind word, since its
    // table already says that it is a constant.
    std::string text = escape_html(type_text(symbol));
    const char* kind = kind_word(symbol);
    if (*kind != '\0' && symbol.category_letter != CATEGORY_LETTER_PARAMETER)
        text += std::string(text.empty() ? "" : " ") + kind;
    if (symbol.declaration_letter == DECLARATION_LETTER_IMPLICIT && !text.empty())
        text += " <span class=\"type\">implicit</span>";
    return text;
}

// Declared, set, used and passed cells of a name.
void append_use_cells(std::string& out, const Site& site, int unit, const std::string& name,
                      bool with_set)
{
    // Writes four cells with with_set, or two, declared and used, without it; the named constants
    // take the short form because their table has no Set or Passed head. The caller's heads must
    // follow the same choice, or the cells shift under the wrong ones.
    const ProgramUnit& program_unit = site.program.units[static_cast<std::size_t>(unit)];
    if (!program_unit.has_index)
        return;  // where a name is, only the index tells
    const int home = main_source(site, program_unit);
    const NameUses* uses = uses_of(site, unit, name);
    // A name without recorded uses is read through this shared empty record, so the code below
    // needs no null test and still writes its cells, only empty.
    static const NameUses none;
    const NameUses& found = uses == nullptr ? none : *uses;
    std::vector<LineRef> declared;
    // Of several declaring lines just the first is shown.
    if (!found.declared.empty()) {
        declared.push_back(found.declared.front());
    } else {
        // A name declared only in the head: the line its name record gives.
        const IndexName* first = index_name(program_unit, name);
        // Both ways to fail, no name record and a source without a number, end as the end
        // iterator, so the one test below covers them and the Declared cell is left empty. Past
        // that test first cannot be null, which makes reading its line valid.
        const auto number = first == nullptr ? site.source_numbers.end()
                                             : site.source_numbers.find(first->source);
        if (number != site.source_numbers.end())
            declared.push_back(LineRef{number->second, first->line});
    }
    append_lines_cell(out, site, declared, home);
    if (with_set)
        append_lines_cell(out, site, found.set, home);
    append_lines_cell(out, site, found.used, home);
    if (with_set)
        append_lines_cell(out, site, found.passed, home);
}

// ---- The signature and the arguments ----

std::vector<const IndexArgument*> head_arguments(const ProgramUnit& unit, const std::string& entry)
{
    // Arguments of the unit's own head carry an empty entry name and those of an ENTRY carry the
    // ENTRY's name, so callers pass an empty string for the head. The pointers lead into
    // unit.index.arguments and must not outlive the unit.
    std::vector<const IndexArgument*> arguments;
    for (const IndexArgument& argument : unit.index.arguments) {
        if (argument.entry == entry)
            arguments.push_back(&argument);
    }
    // The index's order is not relied on: the position decides, and arguments with equal positions
    // keep the order they had in the index.
    std::stable_sort(arguments.begin(), arguments.end(),
                     [](const IndexArgument* a, const IndexArgument* b) {
                         return a->position < b->position;
                     });
    return arguments;
}

const ProgramSymbol* local_symbol(const ProgramUnit& unit, const std::string& name)
{
    // A binary search, so unit.locals has to be sorted by name in plain byte order; in another
    // order, names that are present would be missed. lower_bound gives the first name not less
    // than the key, hence the test for equality. Null means that the unit has no such local.
    const auto found = std::lower_bound(
        unit.locals.begin(), unit.locals.end(), name,
        [](const ProgramSymbol& symbol, const std::string& key) { return symbol.name < key; });
    return found != unit.locals.end() && found->name == name ? &*found : nullptr;
}

// "SUBROUTINE DGESV(N, NRHS, A(LDA,*), ...)"; the table of the arguments
// follows it.
std::string signature_of(const ProgramUnit& unit, const std::string& head_word,
                         const std::string& name, const std::string& entry)
{
    // An ENTRY passes its own name twice, as the name shown and as the key of its arguments; the
    // unit's head passes an empty key. The arguments come from the index alone, so callers use
    // this only for a unit that has one.
    std::string text = "<p class=\"signature\"><code>" + escape_html(head_word) + " " +
                       escape_html(name);
    const std::vector<const IndexArgument*> arguments = head_arguments(unit, entry);
    // A FUNCTION keeps its parentheses even without arguments, as in FUNCTION F(), while a
    // SUBROUTINE without arguments shows its name alone. The test looks at the unit's kind, so an
    // ENTRY of a function gets them too.
    if (!arguments.empty() || unit.kind == CATEGORY_LETTER_FUNCTION) {
        text += "(";
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const IndexArgument& argument = *arguments[i];
            text += i > 0 ? ", " : "";
            // An alternate return has no name to look up, so the star is written as it is, without
            // spelling_of or dimensions.
            if (argument.name == "*") {
                text += "*";
                continue;
            }
            // The dimensions carry their own parentheses, so A with (LDA,*) reads A(LDA,*). Name
            // and dimensions are joined before the escaping, which covers both.
            text += escape_html(spelling_of(unit, argument.name) + argument.dimensions);
        }
        text += ")";
    }
    return std::move(text) + "</code></p>\n";
}

std::string head_word_of(const ProgramUnit& unit)
{
    // A function's result type goes before the word, and a function without type text keeps the
    // word alone. The result is plain text, so callers escape it before it goes into a page.
    std::string word = unit_kind_word(unit.kind);
    if (unit.kind == CATEGORY_LETTER_FUNCTION && !type_text(unit.own).empty())
        word = type_text(unit.own) + " " + word;
    return word;
}

// The type cell of an argument: a dummy procedure is a procedure, with a
// type only where the unit declares one.
std::string argument_type(const Site& site, int unit, const ProgramSymbol& symbol)
{
    // A name missing from the procedures is an ordinary argument. One recorded as procedure and
    // declared REAL*8 reads procedure, REAL*8; one recorded as function reads procedure
    // (function), REAL*8; one recorded as subroutine reads procedure (subroutine) and drops the
    // type, since a subroutine returns no value. An implicit type is left out as well.
    const auto& procedures = site.facts[static_cast<std::size_t>(unit)].procedures;
    const auto procedure = procedures.find(symbol.name);
    if (procedure == procedures.end())
        return type_html(symbol);
    std::string text = "procedure";
    if (procedure->second != "procedure")
        text += " (" + procedure->second + ")";
    if (symbol.declaration_letter == DECLARATION_LETTER_DECLARED && !type_text(symbol).empty() &&
        procedure->second != "subroutine")
        text += ", " + escape_html(type_text(symbol));
    return text;
}

// The finding of MODCHECK that an argument's documented direction is not
// the code's, or -1.
long intent_finding(const Site& site, int unit, const std::string& name)
{
    // The argument is recognised by how the finding's text begins, so this must keep step with the
    // wording of the message. The closing quote is part of the match: a search for N does not stop
    // at a finding about NRHS.
    const std::string quoted = "'" + name + "' is documented";
    for (std::size_t i = 0; i < site.findings.size(); ++i) {
        // finding_units runs parallel to findings, entry by entry. The first match wins, and its
        // zero-based index is returned, to which the anchors add one.
        if (site.finding_units[i] == unit && site.findings[i].kind == FINDING_INTENT_DOCUMENTED &&
            site.findings[i].text.compare(0, quoted.size(), quoted) == 0)
            return static_cast<long>(i);
    }
    return -1;
}

// The intent cells: the direction the documentation tags, and the one
// the code has over the whole call graph (MODCHECK's; "?" where it passes
// the argument where nothing is known), marked where MODCHECK finds that
// they differ.
std::string intent_cells(const Site& site, int unit_number, const std::string& name)
{
    const ProgramUnit& unit = site.program.units[static_cast<std::size_t>(unit_number)];
    const UnitFacts& facts = site.facts[static_cast<std::size_t>(unit_number)];
    std::string text = "<td>" + escape_html(documented_direction(facts.docs, name)) + "</td><td>";
    // The intents stand in the same order as the index's arguments, so one subscript serves both,
    // and the double bound covers an intents list that is shorter. The search stops at the first
    // argument of this name; with no match the Code cell stays empty, apart from a possible mark.
    for (std::size_t i = 0; i < unit.index.arguments.size() && i < unit.intents.size(); ++i) {
        if (unit.index.arguments[i].name != name)
            continue;
        text += std::string(intent_word(unit.intents[i])) + (unit.intents[i].certain ? "" : "?");
        break;
    }
    // Anchors on the disagreements page count from 1, so finding 0 links to #finding-1.
    // findings_of_unit numbers them in the same way, and the two have to stay alike.
    const long finding = intent_finding(site, unit_number, name);
    if (finding >= 0)
        text += " <a class=\"mark disagree\" href=\"disagreements.html#finding-" +
                std::to_string(finding + 1) + "\">differs</a>";
    return text + "</td>";
}

std::string arguments_section(const Site& site, int unit_number)
{
    const ProgramUnit& unit = site.program.units[static_cast<std::size_t>(unit_number)];
    const UnitFacts& facts = site.facts[static_cast<std::size_t>(unit_number)];
    // Two parallel lists, one entry per argument, let the table below be written once for both
    // origins. With an index they hold the head's arguments in position order; without one, the
    // locals whose storage is ARGUMENT, with empty dimensions that are not shown.
    std::vector<std::string> names;
    std::vector<std::string> dimensions;
    if (unit.has_index) {
        // The empty key limits the table to the unit's own head. Arguments of an ENTRY appear in
        // its signature under ENTRY points.
        for (const IndexArgument* argument : head_arguments(unit, "")) {
            names.push_back(argument->name);
            dimensions.push_back(argument->dimensions);
        }
    } else {
        for (const ProgramSymbol& symbol : unit.locals) {
            if (symbol.storage_letter == STORAGE_LETTER_ARGUMENT) {
                names.push_back(symbol.name);
                dimensions.push_back("");
            }
        }
    }
    if (names.empty())
        return "";
    std::string text = "<h2 id=\"arguments\">Arguments</h2>\n";
    text += table_start(site, unit, "names",
                        unit.has_index ? "<th>#</th><th>Argument</th><th>Type</th><th>Dimensions</th>"
                                         "<th>Documented</th><th>Code</th>" + line_heads(unit)
                                       : std::string("<th>Argument</th><th>Type</th>"));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // Without an index the STB file gives the arguments by name, not
        // in their order.
        text += "<tr id=\"sym-" + name_key(name) + "\">";
        // The number is the argument's place in the head and appears only with an index, because
        // the order of the other list says nothing about the call.
        if (unit.has_index)
            text += "<td>" + std::to_string(i + 1) + "</td>";
        // These nine cells and the number before them fill the ten columns of the table with an
        // index: six heads here and four from line_heads. A change of the columns has to be
        // repeated in this row, which passes by all the code below.
        if (name == "*") {
            text += "<td>*</td><td>alternate return</td><td></td><td></td><td></td><td></td>"
                    "<td></td><td></td><td></td></tr>\n";
            continue;
        }
        const std::string shown = spelling_of(unit, name);
        // A direction alone counts as documented, and so does a parameter entry without a
        // direction. The link aims at the doc- anchor that documentation_section puts on the first
        // entry of that name.
        const bool documented = !documented_direction(facts.docs, name).empty() ||
                                std::any_of(facts.docs.parameters.begin(), facts.docs.parameters.end(),
                                            [&name](const DocParameter& p) { return p.name == name; });
        text += cell(documented ? link("#doc-" + name_key(name), shown) : escape_html(shown));
        // The index can name an argument for which the STB file has no local; its Type cell is
        // then empty, but the row is kept.
        const ProgramSymbol* symbol = local_symbol(unit, name);
        text += cell(symbol == nullptr ? "" : argument_type(site, unit_number, *symbol));
        if (unit.has_index)
            text += plain_cell(dimensions[i]) + intent_cells(site, unit_number, name);
        append_use_cells(text, site, unit_number, name, true);
        text += "</tr>\n";
    }
    // Moving text into the + lets the append reuse its buffer instead of copying the whole
    // section; text is not read again afterwards.
    return std::move(text) + table_end;
}

// ---- The documentation ----

// Text escaped line by line, its line feeds kept.
void append_escaped_lines(std::string& out, const std::string& text)
{
    // The bound is inclusive so that a text ending in a line feed gets its last, empty line: for a
    // and a feed, start becomes 2, equal to the size, where substr still allows the call and gives
    // an empty string. The loop then leaves through the break.
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        append_escaped(out, text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        out += '\n';
        start = end + 1;
    }
}

void append_blocks(std::string& out, const std::vector<DocBlock>& blocks)
{
    // A block without text is passed over, so it leaves no empty paragraph. Feeds matter in a
    // preformatted block, where they are shown as line breaks; in a paragraph the browser takes
    // them as spaces.
    for (const DocBlock& block : blocks) {
        if (block.text.empty())
            continue;
        out += block.preformatted ? "<pre>" : "<p>";
        append_escaped_lines(out, block.text);
        out += block.preformatted ? "</pre>\n" : "</p>\n";
    }
}

std::string documentation_section(const Site& site, int unit_number)
{
    const UnitFacts& facts = site.facts[static_cast<std::size_t>(unit_number)];
    const UnitDocs& docs = facts.docs;
    // A unit whose documentation holds only the brief gets no section here, because unit_page
    // prints the brief under the signature.
    if (!facts.has_docs || (docs.sections.empty() && docs.parameters.empty() && docs.authors.empty()))
        return "";
    std::string text = "<h2 id=\"documentation\">Documentation</h2>\n<div class=\"doc\">\n";
    for (const DocSection& section : docs.sections) {
        // The title goes with its blocks: a section that has none leaves no bare heading.
        if (section.blocks.empty())
            continue;
        if (!section.title.empty())
            text += "<h3>" + escape_html(section.title) + "</h3>\n";
        append_blocks(text, section.blocks);
    }
    if (!docs.parameters.empty()) {
        text += "<h3>Parameters</h3>\n<dl class=\"params\">\n";
        // A parameter may be documented more than once. Each entry is printed, but only the first
        // gets the doc- anchor, since an id may occur once in a page.
        std::set<std::string> anchored;
        for (const DocParameter& parameter : docs.parameters) {
            text += "<dt";
            if (anchored.insert(parameter.name).second)
                text += " id=\"doc-" + name_key(parameter.name) + "\"";
            // The direction stands in the arguments' table.
            text += ">" + escape_html(parameter.name);
            text += "</dt>\n<dd>";
            append_blocks(text, parameter.blocks);
            text += "</dd>\n";
        }
        text += "</dl>\n";
    }
    if (!docs.authors.empty()) {
        text += "<h3>Authors</h3>\n<ul>\n";
        for (const std::string& author : docs.authors)
            text += "<li>" + escape_html(author) + "</li>\n";
        text += "</ul>\n";
    }
    return std::move(text) + "</div>\n";
}

// ---- Calls and callers ----

const char* call_class(int how)
{
    // The classes describe the link from the caller's side. An unknown way falls to the default
    // and is shown like a call, as it is in caller_class and how_mark.
    switch (how) {
    case CALL_HOW_PASSED: return "passes";
    case CALL_HOW_UNUSED: return "names";
    default: return "call";
    }
}

// The same three cases seen from the routine that is reached, for the links in the Called by
// table.
const char* caller_class(int how)
{
    switch (how) {
    case CALL_HOW_PASSED: return "passer";
    case CALL_HOW_UNUSED: return "namer";
    default: return "caller";
    }
}

// What the page says of a routine reached otherwise than by a call.
std::string how_mark(int how)
{
    // Returns markup with a leading space, ready to stand after a link. An ordinary or unknown
    // call gets no mark.
    switch (how) {
    case CALL_HOW_PASSED: return " <span class=\"mark\">passed, not called</span>";
    case CALL_HOW_UNUSED: return " <span class=\"mark\">EXTERNAL, never used</span>";
    default: return "";
    }
}

std::string calls_section(const Site& site, int unit_number)
{
    const ProgramUnit& unit = site.program.units[static_cast<std::size_t>(unit_number)];
    const UnitFacts& facts = site.facts[static_cast<std::size_t>(unit_number)];
    std::string text = "<h2 id=\"calls\">Calls</h2>\n";
    // The heading stays even when nothing is called, so the reader sees None instead of wondering
    // whether the section was left out.
    if (unit.calls.empty())
        return std::move(text) + "<p>None.</p>\n";
    const int home = main_source(site, unit);
    text += table_start(site, unit, "calls",
                        "<th>Routine</th><th>Type</th><th class=\"l\">Lines</th>");
    // facts.calls runs parallel to unit.calls: entry i tells how, and from which lines, call i is
    // made. Sorting or filtering one of them alone would give calls the lines of others.
    for (std::size_t i = 0; i < unit.calls.size(); ++i) {
        const ProgramCall& call = unit.calls[i];
        const ProgramSymbol& symbol = call.symbol;
        const int how = facts.calls[i].how;
        // A callee below zero means that no unit was read for the name. Its link then goes to the
        // page name that outside_page also uses for such a routine.
        const std::string href = call.callee >= 0 ? call_target(site, symbol.name, call.callee)
                                                  : unit_page_name(symbol.name);
        std::string name = link(href, symbol.name, call_class(how)) + how_mark(how);
        // A known callee under another name was reached through an ENTRY: a call of SOLVE2 that
        // leads to unit SOLVE is shown as SOLVE2 (ENTRY of SOLVE). The callee is tested first
        // because it is used as a subscript.
        if (call.callee >= 0 && site.program.units[static_cast<std::size_t>(call.callee)].name != symbol.name)
            name += " (ENTRY of " + unit_link(site, call.callee) + ")";
        else if (call.callee < 0)
            name += " <span class=\"mark\">no STB file</span>";
        // A routine only passed or named has the type its implicit rule
        // gives the name, which says nothing: its own kind, where it is a
        // unit, says what it is.
        std::string type;
        // An unknown way is treated as a call, so the type the caller gives the name is shown. A
        // routine only passed or named, and without a unit, matches neither branch and has an
        // empty type.
        if (how == CALL_HOW_CALLED || how == CALL_HOW_UNKNOWN)
            type = symbol.category_letter == CATEGORY_LETTER_FUNCTION
                       ? "FUNCTION " + escape_html(type_text(symbol))
                       : escape_html(category_text(symbol.category_letter));
        else if (call.callee >= 0)
            type = escape_html(head_word_of(site.program.units[static_cast<std::size_t>(call.callee)]));
        // The anchor is made of the caller's key and the called name's key, in that order, and
        // leads to this pair only if the disagreements page builds its ids alike.
        if (disagrees(site, unit_number, symbol.name))
            type += " <a class=\"mark disagree\" href=\"disagreements.html#type-" +
                    name_key(unit.name) + "-" + name_key(symbol.name) + "\">disagrees</a>";
        text += "<tr>" + cell(name) + cell(type) + "<td>";
        append_line_numbers(text, site, facts.calls[i].lines, home);
        text += "</td></tr>\n";
    }
    return std::move(text) + table_end;
}

// How a caller reaches a routine: each name it uses for it (the routine's
// own, or an ENTRY's), how and from which lines.
struct CallerRow {
    std::string name;  // the name called
    int how = CALL_HOW_UNKNOWN;
    std::vector<LineRef> lines;
};

// Collects the calls in one unit that lead to one routine. The routine is given by its unit
// number, or, when callee is negative, by the name in outside, which is ignored otherwise.
std::vector<CallerRow> caller_rows(const Site& site, int caller, int callee, const std::string& outside)
{
    std::vector<CallerRow> rows;
    const ProgramUnit& unit = site.program.units[static_cast<std::size_t>(caller)];
    const UnitFacts& facts = site.facts[static_cast<std::size_t>(caller)];
    for (std::size_t i = 0; i < unit.calls.size(); ++i) {
        const ProgramCall& call = unit.calls[i];
        // Comparing unit numbers also catches calls through an ENTRY, whose names differ from the
        // unit's. For a routine without a unit just the name is left to compare, and requiring a
        // negative callee keeps out calls that were resolved to a unit.
        const bool reaches = callee >= 0 ? call.callee == callee
                                         : call.callee < 0 && call.symbol.name == outside;
        if (reaches)
            rows.push_back({call.symbol.name, facts.calls[i].how, facts.calls[i].lines});
    }
    return rows;
}

// The best of several ways a caller reaches one routine: a call beats a
// routine passed, which beats a name never used.
int strongest_how(const std::vector<CallerRow>& rows)
{
    // Starts from the weakest way, so an empty list would come out as never used; caller_row
    // therefore handles that case before it calls this.
    int how = CALL_HOW_UNUSED;
    for (const CallerRow& row : rows) {
        if (row.how == CALL_HOW_CALLED || row.how == CALL_HOW_UNKNOWN)
            return row.how;
        // Taking the smaller value lets passed win over unused only while CALL_HOW_PASSED is the
        // lower of the two constants. Renumbering them would turn the choice round without a
        // compile error.
        how = std::min(how, row.how);
    }
    return how;
}

// One caller's row: linked by how it reaches the routine, with the lines
// of direct calls first and "via" only for calls through an ENTRY.
std::string caller_row(const Site& site, const std::string& name, int caller, int callee,
                       const std::string& routine, const std::string& own_page)
{
    // A caller known only by name has no calls to search and no listing, so the row ends here with
    // an empty Lines cell. It also keeps the negative number from being used as a subscript below.
    if (caller < 0)
        return "<tr>" + cell(escape_html(name) + " <span class=\"mark\">no STB file</span>") +
               "<td></td></tr>\n";
    const std::vector<CallerRow> rows = caller_rows(site, caller, callee, routine);
    // A caller may be on record although none of its own calls matches. The way is then unknown,
    // which shows it as a plain caller with no lines.
    const int how = rows.empty() ? CALL_HOW_UNKNOWN : strongest_how(rows);
    // Home is the caller's file, not that of the page's routine, because the lines listed are
    // those where the caller makes the call.
    const int home = main_source(site, site.program.units[static_cast<std::size_t>(caller)]);
    std::string lines;
    for (const CallerRow& row : rows) {
        // For a direct call at 12 and 15, an ENTRY called at 30 and the routine passed at 41, the
        // cell reads 12 15; via SOLVE2: 30; passed 41. The word passed is added only among several
        // rows, since with a single row how_mark beside the name already says it.
        if (!lines.empty())
            lines += "; ";
        // The link aims at the entry- anchor that entries_section gives the ENTRY on the routine's
        // own page. The colon is left out when no lines follow.
        if (row.name != routine)
            lines += "via " + link(own_page + "#entry-" + name_key(row.name), row.name) +
                     (row.lines.empty() ? "" : ": ");
        if (rows.size() > 1 && row.how == CALL_HOW_PASSED)
            lines += "passed ";
        append_line_numbers(lines, site, row.lines, home);
    }
    // The row names the caller's listing, which its line numbers link into.
    std::string row = "<tr";
    // This data-l stands on the row, so the bare numbers link into the caller's listing and not
    // into the one named on the page's body.
    const std::string* page = home >= 0 ? listing_of(site, home) : nullptr;
    if (page != nullptr)
        row += " data-l=\"" + *page + "\"";
    return row + ">" + cell(link(unit_page_name(name), name, caller_class(how)) + how_mark(how)) +
           cell(lines) + "</tr>\n";
}

// Serves both kinds of page. unit_page passes the unit's number, so calls through its ENTRY points
// count too; outside_page passes -1, and the calls are then found by the routine's name. own_page
// is the page on which links to an ENTRY land.
std::string callers_table(const Site& site, const std::vector<ProgramCaller>& callers, int callee,
                          const std::string& routine, const std::string& own_page)
{
    std::string text = "<h2 id=\"called-by\">Called by</h2>\n";
    if (callers.empty())
        return std::move(text) + "<p>None.</p>\n";
    text += "<table class=\"callers\">\n<thead><tr><th>Caller</th>"
            "<th class=\"l\">Lines</th></tr></thead>\n<tbody>\n";
    for (const ProgramCaller& caller : callers)
        text += caller_row(site, caller.name, caller.unit, callee, routine, own_page);
    return std::move(text) + table_end;
}

// ---- Names ----

std::string locals_section(const Site& site, int unit_number)
{
    const ProgramUnit& unit = site.program.units[static_cast<std::size_t>(unit_number)];
    // One pass over the locals fills two tables: arguments are left to their own section,
    // PARAMETER names go to constants, and the rest go to rows. Building the rows first shows
    // which headings are needed.
    std::string rows;
    std::string constants;
    for (const ProgramSymbol& symbol : unit.locals) {
        if (symbol.storage_letter == STORAGE_LETTER_ARGUMENT)
            continue;
        const std::string row_start = "<tr id=\"sym-" + name_key(symbol.name) + "\">" +
                                      plain_cell(spelling_of(unit, symbol.name)) +
                                      cell(type_html(symbol));
        if (symbol.storage_letter == STORAGE_LETTER_PARAMETER) {
            // A constant's row has Name, Type, Value, Declared and Used with an index, and only
            // Name and Type without one. The value and the use cells hang on the same has_index
            // test as the heads below.
            constants += row_start + (unit.has_index ? plain_cell(parameter_value(unit, symbol.name)) : "");
            append_use_cells(constants, site, unit_number, symbol.name, false);
            constants += "</tr>\n";
            continue;
        }
        rows += row_start;
        append_use_cells(rows, site, unit_number, symbol.name, true);
        rows += "</tr>\n";
    }
    std::string text = "<h2 id=\"locals\">Local variables</h2>\n";
    // Local variables keep their heading with None under it, while Named constants have no heading
    // unless there is at least one.
    if (rows.empty())
        text += "<p>None.</p>\n";
    else
        text += table_start(site, unit, "names",
                            "<th>Name</th><th>Type</th>" + line_heads(unit)) +
                rows + table_end;
    if (!constants.empty())
        text += "<h2 id=\"constants\">Named constants</h2>\n" +
                table_start(site, unit, "names",
                            unit.has_index ? "<th>Name</th><th>Type</th><th>Value</th>"
                                             "<th class=\"l\">Declared</th><th class=\"l\">Used</th>"
                                           : "<th>Name</th><th>Type</th>") +
                constants + table_end;
    return text;
}

// A block's members in storage order, as the index gives it; without an
// index, in the STB file's order.
std::vector<ProgramSymbol> members_in_storage_order(const ProgramUnit& unit, const ProgramBlock& block)
{
    if (!unit.has_index)
        return block.members;
    // The pointers lead into block.members, which must not change while the map is in use. A
    // pointer set to null marks a member already placed.
    std::unordered_map<std::string, const ProgramSymbol*> by_name;
    for (const ProgramSymbol& member : block.members)
        by_name.emplace(member.name, &member);
    std::vector<ProgramSymbol> members;
    members.reserve(block.members.size());
    for (const IndexMember* member : index_members(unit, block.name)) {
        // The index gives the order and the STB file gives the symbols, so an index name that the
        // block does not know is passed over. Clearing the pointer makes a second mention of the
        // same name add nothing.
        const auto found = by_name.find(member->name);
        if (found != by_name.end() && found->second != nullptr) {
            members.push_back(*found->second);
            found->second = nullptr;
        }
    }
    // Members the index lacks (names EQUIVALENCE places in the block) last.
    for (const ProgramSymbol& member : block.members) {
        // at() cannot throw here, because each of these names was put into the map above. A
        // pointer still set means that the index did not place the member, and leaving it out
        // would lose it from the page.
        if (by_name.at(member.name) != nullptr)
            members.push_back(member);
    }
    return members;
}

std::string commons_section(const Site& site, int unit_number)
{
    const ProgramUnit& unit = site.program.units[static_cast<std::size_t>(unit_number)];
    // A unit without COMMON gets neither heading nor text, and so no entry in the contents.
    if (unit.commons.empty())
        return "";
    std::string text = "<h2 id=\"commons\">COMMON blocks</h2>\n";
    for (const ProgramBlock& block : unit.commons) {
        // block_title supplies the text shown, because the name of blank common is empty and would
        // leave a link with nothing to click.
        text += "<h3 id=\"common-" + name_key(block.name) + "\">" +
                link(common_page_name(block.name), block_title(block.name));
        if (layout_differs(site, unit_number, block.name))
            text += " <a class=\"mark disagree\" href=\"disagreements.html#common-" +
                    name_key(block.name) + "\">layout differs</a>";
        text += "</h3>\n";
        // A block without members keeps its heading and link but gets a sentence in place of a
        // table with no rows.
        if (block.members.empty()) {
            text += "<p>No members.</p>\n";
            continue;
        }
        text += table_start(site, unit, "names",
                            "<th>Member</th><th>Type</th>" + line_heads(unit));
        for (const ProgramSymbol& member : members_in_storage_order(unit, block)) {
            text += "<tr id=\"sym-" + name_key(member.name) + "\">" +
                    plain_cell(spelling_of(unit, member.name)) + cell(type_html(member));
            // The row id above is the target of the member links in member_uses_section. The four
            // cells here answer the heads from line_heads.
            append_use_cells(text, site, unit_number, member.name, true);
            text += "</tr>\n";
        }
        text += table_end;
    }
    return text;
}

std::string entries_section(const Site& site, int unit_number)
{
    const ProgramUnit& unit = site.program.units[static_cast<std::size_t>(unit_number)];
    if (unit.entries.empty())
        return "";
    std::string text = "<h2 id=\"entries\">ENTRY points</h2>\n<ul>\n";
    for (const std::string& entry : unit.entries) {
        // The via links in a Called by table lead to this id, so its form must stay the same as in
        // caller_row.
        text += "<li id=\"entry-" + name_key(entry) + "\">";
        // The arguments of an ENTRY are known from the index alone; without it the bare name is
        // shown.
        if (unit.has_index)
            text += signature_of(unit, "ENTRY", entry, entry);
        else
            text += escape_html(entry);
        // The index is searched by name for the line of the ENTRY statement. With no match the
        // item simply ends without a link.
        for (const IndexEntry& found : unit.index.entries) {
            if (found.name == entry)
                text += line_link(site, found.source, found.line);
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
    // Each item shows the file that was opened, the name as the INCLUDE statement wrote it, and
    // the line of that statement. The opened path picks the page, so two spellings of one file
    // lead to the same page.
    for (const IndexInclude& include : unit.index.includes)
        text += "<li>" + link(include_page_name(include.opened), include.opened) + " (as '" +
                escape_html(include.as_written) + "'), " +
                line_link(site, include.source, include.line) + "</li>\n";
    return std::move(text) + "</ul>\n";
}

// MODCHECK's findings in the unit, each linked to its line and to its row
// on the disagreements page.
std::string findings_of_unit(const Site& site, int unit)
{
    // The items are gathered first, so a unit without findings returns empty and no heading is
    // written.
    std::string text;
    for (std::size_t i = 0; i < site.findings.size(); ++i) {
        if (site.finding_units[i] != unit)
            continue;
        const Finding& finding = site.findings[i];
        text += "<li>";
        if (finding.place.line > 0)
            text += line_link(site, finding.place.file, finding.place.line) + ": ";
        // The index counts over all findings of the site, not over those of this unit, because the
        // anchors on the disagreements page do so: the unit's first finding may well be
        // #finding-8. The rule's name is looked up by the finding's kind.
        text += escape_html(finding.text) + " " +
                link("disagreements.html#finding-" + std::to_string(i + 1),
                     "[-W" + std::string(finding_rules[finding.kind].name) + "]") +
                "</li>\n";
    }
    if (text.empty())
        return "";
    return "<h2 id=\"findings\">Findings</h2>\n<ul class=\"disagree\">\n" + text + "</ul>\n";
}

std::string disagreements_of_unit(const Site& site, int unit)
{
    std::string text;
    for (const TypeDisagreement& found : site.type_disagreements) {
        // A disagreement appears on the pages of both routines, so it is seen from either side.
        // The single test lists it once even where caller and callee are the same unit.
        if (found.caller == unit || found.callee == unit)
            text += "<li>" + type_disagreement_text(site, found) + "</li>\n";
    }
    if (text.empty())
        return "";
    return "<h2 id=\"disagreements\">Disagreements</h2>\n<ul class=\"disagree\">\n" + text +
           "</ul>\n<p>" + link(DISAGREEMENTS_PAGE, "All disagreements") + "</p>\n";
}

std::string picture_section(const Site& site, int unit_number, const std::string& picture)
{
    const ProgramUnit& unit = site.program.units[static_cast<std::size_t>(unit_number)];
    // Without calls or callers there is nothing to draw or to list, and the section is left out.
    if (unit.calls.empty() && unit.callers.empty())
        return "";
    std::string text = "<h2 id=\"picture\">Call picture</h2>\n";
    // The picture is SVG markup and goes in unescaped. When it is empty the heading stays, and
    // neighbourhood_rest is told that nothing was drawn, so that it lists the whole neighbourhood.
    if (!picture.empty())
        text += "<div class=\"picture\">\n" + picture + "</div>\n";
    return std::move(text) + neighbourhood_rest(site, unit_number, !picture.empty());
}

// A page past this many bytes gets contents at its top.
constexpr std::size_t CONTENTS_SIZE = 12000;

// The contents of a page: its sections that are there.
std::string contents(const std::string& page)
{
    // The ids must equal those that the section functions write in their headings; a new section
    // needs a row here to be listed. The links follow the order of this table, which puts
    // disagreements and findings near the end although the page shows them first.
    static const struct {
        const char* id;
        const char* title;
    } sections[] = {
        {"arguments", "Arguments"},   {"documentation", "Documentation"},
        {"calls", "Calls"},           {"called-by", "Called by"},
        {"locals", "Locals"},         {"constants", "Constants"},
        {"commons", "COMMON"},        {"entries", "ENTRY"},
        {"includes", "INCLUDE"},      {"disagreements", "Disagreements"},
        {"findings", "Findings"},
        {"picture", "Picture"},
    };
    std::string items;
    for (const auto& section : sections) {
        // The closing quote belongs to the search, so an id is not found inside a longer one. Text
        // from the files cannot pass for a heading, because its angle brackets are escaped.
        if (page.find(std::string("<h2 id=\"") + section.id + "\"") != std::string::npos)
            items += std::string("<a href=\"#") + section.id + "\">" + section.title + "</a> ";
    }
    if (items.empty())
        return "";
    // Drops the space after the last link. The test for an empty text has to come before, since
    // pop_back on an empty string is undefined.
    items.pop_back();
    return "<nav class=\"toc\" aria-label=\"Contents\">" + items + "</nav>\n";
}

}  // namespace

// The page is built in two strings: text holds the head, the signature and the source line, and
// body holds the sections. The body must be complete before it is joined, because its size decides
// whether contents are shown and its headings decide which. The picture is drawn by the caller and
// passed in ready made.
std::string unit_page(const Site& site, int unit_number, const std::string& picture)
{
    const ProgramUnit& unit = site.program.units[static_cast<std::size_t>(unit_number)];
    const UnitFacts& facts = site.facts[static_cast<std::size_t>(unit_number)];
    const std::string title = std::string(unit_kind_word(unit.kind)) + " " + unit.name;
    std::string text = page_head(title);
    text += "<h1><span class=\"kind\">" + escape_html(unit_kind_word(unit.kind)) + "</span> " +
            escape_html(unit.name) + "</h1>\n";
    // The signature needs the arguments of the index. Without one, a function still shows the type
    // of its result, and other units show nothing here.
    if (unit.has_index)
        text += signature_of(unit, head_word_of(unit), unit.name, "");
    else if (unit.kind == CATEGORY_LETTER_FUNCTION)
        text += "<p>Type " + escape_html(type_text(unit.own)) + ".</p>\n";
    if (!facts.docs.brief.empty())
        text += "<p class=\"brief\">" + escape_html(facts.docs.brief) + "</p>\n";
    text += "<p class=\"where\">";
    if (unit.has_index)
        text += "Source " + unit_source(site, unit) + "; ";
    text += "STB file " + escape_html(unit.path) + ".</p>\n";
    std::string body = left_out_notes(site, unit);
    body += disagreements_of_unit(site, unit_number);
    body += findings_of_unit(site, unit_number);
    body += arguments_section(site, unit_number);
    body += documentation_section(site, unit_number);
    body += calls_section(site, unit_number);
    // The unit's own number and name go in together: the number finds the calls, and the name
    // tells direct calls from those through an ENTRY.
    body += callers_table(site, unit.callers, unit_number, unit.name, unit_page_name(unit.name));
    body += locals_section(site, unit_number);
    body += commons_section(site, unit_number);
    body += entries_section(site, unit_number);
    body += includes_section(site, unit);
    body += picture_section(site, unit_number, picture);
    // Contents only for a page long enough to need them.
    text += (body.size() > CONTENTS_SIZE ? contents(body) : "") + body_start(site, unit) + body +
            "</div>\n" + page_end();
    // Comes last, when all parts have been joined, so the sections above can write complete
    // elements and need not care which end tags may go.
    leave_out_optional_end_tags(text);
    return text;
}

std::string outside_page(const Site& site, int routine)
{
    const OutsideRoutine& outside = site.program.outside[static_cast<std::size_t>(routine)];
    const std::string kind = unit_kind_word(outside.kind);
    std::string text = page_head(kind + " " + outside.name);
    text += "<h1><span class=\"kind\">" + escape_html(kind) + "</span> " +
            escape_html(outside.name) + "</h1>\n";
    text += "<p class=\"where\">No STB file was read for this routine: a library routine, or a "
            "unit whose file was not named.</p>\n";
    std::vector<ProgramCaller> callers;
    // The callers are recorded as unit numbers, and the table wants ProgramCaller records.
    // caller_row uses just the name and the unit number, from which it finds the calling lines
    // again.
    for (const int caller : outside.callers)
        callers.push_back({site.program.units[static_cast<std::size_t>(caller)].name, 0, caller, -1});
    // The -1 says that the routine has no unit, so caller_rows compares names and accepts only
    // calls that were not resolved to a unit.
    text += callers_table(site, callers, -1, outside.name, unit_page_name(outside.name));
    // With no STB file the routine's own calls are not known at first hand, so these come from the
    // called-by records of the units it calls. There are no line numbers to give, hence a sentence
    // and not a table.
    if (!outside.callees.empty()) {
        text += "<h2 id=\"calls\">Calls</h2>\n<p>Called-by records name it as the caller of ";
        for (std::size_t i = 0; i < outside.callees.size(); ++i)
            text += (i > 0 ? ", " : "") + unit_link(site, outside.callees[i]);
        text += ".</p>\n";
    }
    text += page_end();
    leave_out_optional_end_tags(text);
    return text;
}

std::string member_uses_section(const Site& site, const std::string& block)
{
    const auto users = site.program.common_users.find(block);
    if (users == site.program.common_users.end())
        return "";
    // Rows by offset, then unit: each member a unit gives the block, with
    // the lines of that unit that set, use and pass it.
    struct Row {
        long offset = 0;
        int unit = 0;
        const IndexMember* member = nullptr;
        const NameUses* uses = nullptr;
    };
    std::vector<Row> rows;
    for (const int unit : users->second) {
        const ProgramUnit& program_unit = site.program.units[static_cast<std::size_t>(unit)];
        // Offsets and use lines come from the index, so a unit without one adds no rows even
        // though it is a user of the block.
        if (!program_unit.has_index)
            continue;
        // The rows keep these pointers after the vector that index_members returned is gone, so
        // they must lead into the site's own data and not into that vector.
        for (const IndexMember* member : index_members(program_unit, block)) {
            const NameUses* uses = uses_of(site, unit, member->name);
            // A member that the unit only declares is left out. After this test row.uses is not
            // null, and the loop that writes the rows relies on that.
            if (uses == nullptr || (uses->set.empty() && uses->used.empty() && uses->passed.empty()))
                continue;
            char* end = nullptr;
            const long offset = std::strtol(member->offset.c_str(), &end, 10);
            // An offset counts only if strtol read at least one digit and stopped at the end of
            // the text: 16 gives 16, while an empty text or 16X gives -1. Such rows sort before
            // offset 0 and show a dash.
            rows.push_back({end != member->offset.c_str() && *end == '\0' ? offset : -1, unit, member, uses});
        }
    }
    if (rows.empty())
        return "";
    // The sort compares offsets alone. Being stable, it keeps rows of equal offset in the order of
    // the block's users, so the units that share one place in storage stand together in a steady
    // order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.offset < b.offset; });
    std::string text = "<h2 id=\"uses\">Where the members are set and used</h2>\n<div class=\"scroll\">"
                       "<table class=\"names\">\n<thead><tr><th>Offset</th><th>Unit</th><th>Member</th>"
                       "<th class=\"l\">Set</th><th class=\"l\">Used</th><th class=\"l\">Passed</th>"
                       "</tr></thead>\n<tbody>\n";
    for (const Row& row : rows) {
        const ProgramUnit& unit = site.program.units[static_cast<std::size_t>(row.unit)];
        // Rows of this table come from different units and so from different files, which is why
        // each row names its own listing in data-l.
        const int home = main_source(site, unit);
        const std::string* page = home >= 0 ? listing_of(site, home) : nullptr;
        text += "<tr";
        if (page != nullptr)
            text += " data-l=\"" + *page + "\"";
        // The member's name links to its row on the unit's page, through the sym- anchor that
        // commons_section writes. Different units may give one offset different names, so each row
        // uses its own unit's spelling.
        text += "><td class=\"number\">" + (row.offset < 0 ? std::string("-") : std::to_string(row.offset)) +
                "</td>" + cell(unit_link(site, row.unit)) +
                cell(link(unit_page_name(unit.name) + "#sym-" + name_key(row.member->name),
                          spelling_of(unit, row.member->name)));
        append_lines_cell(text, site, row.uses->set, home);
        append_lines_cell(text, site, row.uses->used, home);
        append_lines_cell(text, site, row.uses->passed, home);
        text += "</tr>\n";
    }
    return std::move(text) + table_end;
}
