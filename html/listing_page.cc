// The listing of a source file: its text as written, coloured lightly
// (comment lines, strings, labels, keywords) and with names linked, all
// from the scanner's own reading: its line classifier tells comment lines
// from code, and the index's use records tell names from keywords. Line
// numbers stand in a gutter beside the text; every line of code, and every
// line another page links to, has an anchor there, so that a listing costs
// little more than its source.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "common/stb_record.h"
#include "html/page_parts.h"
#include "html/site_pages.h"
#include "scan/line_classifier.h"

using namespace page_parts;

namespace {

// A name to link, at a column of a line.
struct ListingMark {
    long column = 0;  // from 1
    std::size_t length = 0;
    std::string href;
};

struct LineMarks {
    std::vector<ListingMark> links;
    std::vector<ListingMark> includes;  // an INCLUDE's file name, to its page
    std::vector<long> name_columns;  // every name's column: no keyword there
};

// Statement keywords coloured where no name of the unit stands.
const char* const keywords[] = {
    "ASSIGN", "BACKSPACE", "BLOCK", "CALL", "CHARACTER", "CLOSE", "COMMON", "COMPLEX",
    "CONTINUE", "CYCLE", "DATA", "DIMENSION", "DO", "DOUBLE", "ELSE", "ELSEIF", "END",
    "ENDDO", "ENDIF", "ENDFILE", "ENTRY", "EQUIVALENCE", "EXIT", "EXTERNAL", "FORMAT",
    "FUNCTION", "GO", "GOTO", "IF", "IMPLICIT", "INCLUDE", "INQUIRE", "INTEGER", "INTRINSIC",
    "LOGICAL", "NONE", "OPEN", "PARAMETER", "PAUSE", "PRECISION", "PRINT", "PROGRAM",
    "READ", "REAL", "RECURSIVE", "RETURN", "REWIND", "SAVE", "STOP", "SUBROUTINE", "THEN",
    "TO", "WHILE", "WRITE",
};

bool is_keyword(const std::string& word)
{
    for (const char* keyword : keywords) {
        if (word == keyword)
            return true;
    }
    return false;
}

bool is_word_start(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_word_part(char c)
{
    return is_word_start(c) || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Listing text escaped: "<" and "&" would begin markup, and a quote is
// never text in a page (the link checker reads quotes as markup's).
void append_text(std::string& out, const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '<')
            out += "&lt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if ((static_cast<unsigned char>(c) < ' ' && c != '\t') || c == 0x7F)
            out += '?';
        else
            out += c;
    }
}

std::string upper_text(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool same_name_at(const std::string& line, long column, const std::string& name)
{
    const std::size_t at = static_cast<std::size_t>(column - 1);
    if (column < 1 || at + name.size() > line.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(line[at + i])) != name[i])
            return false;
    }
    return true;
}

// What a listing knows of its source's lines, from every unit read from it.
struct ListingFacts {
    std::vector<LineMarks> lines;  // by line, from 0
    std::set<long> targets;        // lines some page links to without the script
    bool default_reading = false;
};

LineMarks* marks_of(ListingFacts& facts, long line)
{
    if (line < 1 || line > static_cast<long>(facts.lines.size()))
        return nullptr;
    return &facts.lines[static_cast<std::size_t>(line - 1)];
}

// The page a name of `unit` used at a place links to: its row on the
// unit's page for a declaration, the routine's page for a call.
// The names that have a row on the unit's page: its locals, arguments,
// constants and COMMON members, gathered once per unit of a listing.
std::unordered_set<std::string> row_names(const ProgramUnit& unit)
{
    std::unordered_set<std::string> names;
    for (const ProgramSymbol& symbol : unit.locals)
        names.insert(symbol.name);
    for (const ProgramBlock& block : unit.commons) {
        for (const ProgramSymbol& member : block.members)
            names.insert(member.name);
    }
    return names;
}

std::string declared_href(const ProgramUnit& unit, const std::unordered_set<std::string>& rows,
                          const std::string& name)
{
    const std::string page = unit_page_name(unit.name);
    if (rows.count(name) != 0)
        return page + "#sym-" + name_key(name);
    if (std::find(unit.entries.begin(), unit.entries.end(), name) != unit.entries.end())
        return page + "#entry-" + name_key(name);
    if (find_block(unit, name) != nullptr)
        return common_page_name(name);
    return "";
}

std::string mark_href(const Site& site, const ProgramUnit& unit,
                      const std::unordered_set<std::string>& rows, const IndexUse& use)
{
    if (use.role == "declared")
        return declared_href(unit, rows, use.name);
    if (use.role != "called")
        return "";
    const int callee = find_unit(site.program, use.name);
    if (callee >= 0)
        return call_target(site, use.name, callee);
    if (find_outside(site.program, use.name) >= 0)
        return unit_page_name(use.name);
    return "";
}

void gather_unit_marks(const Site& site, const ProgramUnit& unit, const std::string& path,
                       const std::vector<std::string>& text_lines, ListingFacts& facts)
{
    const UnitIndex& index = unit.index;
    const std::unordered_set<std::string> rows = row_names(unit);
    if (index.source == path)
        facts.targets.insert(index.first_line);
    for (const IndexPrologue& prologue : index.prologues) {
        if (prologue.source == path)
            facts.targets.insert(prologue.first_line);
    }
    // The include page links to where its file declares each name.
    for (const IndexName& name : index.names) {
        if (name.source == path && path != index.source)
            facts.targets.insert(name.line);
    }
    if (index.source == path) {
        LineMarks* marks = marks_of(facts, index.first_line);
        const std::string& line = marks == nullptr ? path : text_lines[static_cast<std::size_t>(index.first_line - 1)];
        const std::size_t at = marks == nullptr ? std::string::npos : upper_text(line).find(unit.name);
        if (at != std::string::npos)
            marks->links.push_back({static_cast<long>(at) + 1, unit.name.size(), unit_page_name(unit.name)});
    }
    for (const IndexUse& use : index.uses) {
        if (use.source != path)
            continue;
        LineMarks* marks = marks_of(facts, use.line);
        if (marks == nullptr)
            continue;
        marks->name_columns.push_back(use.column);
        const std::string href = mark_href(site, unit, rows, use);
        if (!href.empty() &&
            same_name_at(text_lines[static_cast<std::size_t>(use.line - 1)], use.column, use.name))
            marks->links.push_back({use.column, use.name.size(), href});
    }
    for (const IndexInclude& include : index.includes) {
        if (include.source != path)
            continue;
        facts.targets.insert(include.line);
        // A line the file does not have (a damaged index) marks nothing.
        LineMarks* marks = marks_of(facts, include.line);
        if (marks == nullptr)
            continue;
        const std::string& line = text_lines[static_cast<std::size_t>(include.line - 1)];
        const std::size_t quote = line.find_first_of("'\"");
        if (quote != std::string::npos && quote > 0)
            marks->includes.push_back({static_cast<long>(quote) + 1, line.size() - quote,
                                       include_page_name(include.opened)});
    }
    for (const IndexEntry& entry : index.entries) {
        if (entry.source == path)
            facts.targets.insert(entry.line);
    }
    for (const IndexCommon& common : index.commons) {
        if (common.source == path)
            facts.targets.insert(common.line);
    }
    for (const IndexMember& member : index.members) {
        if (member.source == path)
            facts.targets.insert(member.line);
    }
    for (const IndexEquivalence& element : index.equivalences) {
        if (element.source == path)
            facts.targets.insert(element.line);
    }
}

std::vector<std::string> split_lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::size_t cut = end;
        if (cut > start && bytes[cut - 1] == '\r')
            --cut;
        lines.push_back(bytes.substr(start, cut - start));
        start = end + 1;
    }
    return lines;
}

// The kind of each line as the scanner reads it (LineKind: a comment, the
// first line of a statement, a continuation line).
std::vector<int> line_kinds(const std::string& bytes, std::size_t count, bool standard)
{
    std::vector<int> kinds(count, LINE_INITIAL);
    const ReadingRules& rules = reading_rules(standard);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t start = 0;
    for (std::size_t line = 0; line < count && start <= bytes.size(); ++line) {
        kinds[line] = classify_line(rules, data + start, static_cast<long>(bytes.size() - start));
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return kinds;
}

std::vector<bool> comments_of(const std::vector<int>& kinds)
{
    std::vector<bool> comments(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i)
        comments[i] = kinds[i] == LINE_COMMENT;
    return comments;
}

// A source read in the default reading has names on lines that the
// standard reading takes for comments ("*" in column 1).
bool read_in_default_reading(const ListingFacts& facts, const std::vector<bool>& standard_comments)
{
    for (std::size_t i = 0; i < facts.lines.size(); ++i) {
        if (standard_comments[i] && !facts.lines[i].name_columns.empty())
            return true;
    }
    return false;
}

// Opens a keyword's element, or goes on with the one just closed when only
// blanks stand between ("END IF", "DOUBLE PRECISION").
void open_keyword(std::string& out)
{
    std::size_t end = out.size();
    while (end > 0 && out[end - 1] == ' ')
        --end;
    if (end >= 4 && out.compare(end - 4, 4, "</b>") == 0) {
        out.erase(end - 4, 4);
        return;
    }
    out += "<b>";
}

struct LineState {
    char open_quote = 0;  // a string that runs on to the next line
};

// One line of code: the label field, the statement text with its strings,
// keywords and linked names, and an inline comment.
void append_code_line(std::string& out, const std::string& line, LineMarks& marks,
                      LineState& state, bool standard)
{
    std::sort(marks.links.begin(), marks.links.end(),
              [](const ListingMark& a, const ListingMark& b) { return a.column < b.column; });
    std::sort(marks.name_columns.begin(), marks.name_columns.end());
    std::size_t statement = std::min<std::size_t>(6, line.size());
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos && tab < 6)
        statement = tab + 1;
    // A label: digits in the label field.
    const std::size_t label_end = std::min<std::size_t>(statement, 5);
    const std::size_t digit = line.find_first_of("0123456789");
    if (digit != std::string::npos && digit < label_end && !is_word_start(line[0])) {
        append_text(out, line.data(), digit);
        std::size_t end = digit;
        while (end < label_end && line[end] >= '0' && line[end] <= '9')
            ++end;
        out += "<u>";
        append_text(out, line.data() + digit, end - digit);
        out += "</u>";
        append_text(out, line.data() + end, statement - end);
    } else {
        append_text(out, line.data(), statement);
    }
    std::size_t next_link = 0;
    std::size_t i = statement;
    std::size_t plain = statement;
    auto flush = [&out, &line, &plain](std::size_t upto) {
        append_text(out, line.data() + plain, upto - plain);
        plain = upto;
    };
    // The sequence field, past column 72, stays plain.
    const std::size_t text_end = std::min<std::size_t>(line.size(), 72);
    while (i < text_end) {
        const char c = line[i];
        if (state.open_quote != 0) {
            const std::size_t close = line.find(state.open_quote, i);
            const std::size_t end = close == std::string::npos || close >= text_end ? text_end : close + 1;
            flush(i);
            out += "<q>";
            append_text(out, line.data() + i, end - i);
            out += "</q>";
            plain = end;
            i = end;
            if (close != std::string::npos && close < text_end)
                state.open_quote = 0;
            continue;
        }
        if (!marks.includes.empty() && static_cast<long>(i) + 1 == marks.includes.front().column) {
            // The INCLUDE's file name, to its page: the rest of the line.
            flush(i);
            out += "<a href=\"" + marks.includes.front().href + "\">";
            append_text(out, line.data() + i, text_end - i);
            out += "</a>";
            plain = text_end;
            i = text_end;
            break;
        }
        if (c == '\'' || (standard && c == '"')) {
            state.open_quote = c;
            flush(i);
            const std::size_t close = line.find(c, i + 1);
            const std::size_t end = close == std::string::npos || close >= text_end ? text_end : close + 1;
            out += "<q>";
            append_text(out, line.data() + i, end - i);
            out += "</q>";
            plain = end;
            i = end;
            if (close != std::string::npos && close < text_end)
                state.open_quote = 0;
            continue;
        }
        if (standard && c == '!') {
            flush(i);
            out += "<i>";
            append_text(out, line.data() + i, text_end - i);
            out += "</i>";
            plain = text_end;
            i = text_end;
            break;
        }
        if (!is_word_start(c) || (i > 0 && is_word_part(line[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text_end && is_word_part(line[end]))
            ++end;
        const long column = static_cast<long>(i) + 1;
        while (next_link < marks.links.size() && marks.links[next_link].column < column)
            ++next_link;
        if (next_link < marks.links.size() && marks.links[next_link].column == column) {
            const ListingMark& mark = marks.links[next_link];
            const std::size_t stop = std::min(i + mark.length, line.size());
            flush(i);
            out += "<a href=\"";
            out += mark.href;
            out += "\">";
            append_text(out, line.data() + i, stop - i);
            out += "</a>";
            plain = stop;
            i = std::max(stop, end);
            if (plain < i)
                flush(i);
            continue;
        }
        std::string word = line.substr(i, end - i);
        for (char& letter : word)
            letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        if (is_keyword(word) &&
            !std::binary_search(marks.name_columns.begin(), marks.name_columns.end(), column)) {
            flush(i);
            open_keyword(out);
            append_text(out, line.data() + i, end - i);
            out += "</b>";
            plain = end;
        }
        i = end;
    }
    flush(line.size());
}

// The units whose own file this is, with their lines, for the script,
// which links every name of a unit's statements to its row on the unit's
// page (the declarations' names are links without it): " data-units=
// "PAGE FIRST LAST ..."", or nothing.
std::string unit_ranges(const Site& site, const std::string& path)
{
    const auto units = site.source_units.find(path);
    if (units == site.source_units.end())
        return "";
    std::string ranges;
    for (const int number : units->second) {
        const ProgramUnit& unit = site.program.units[static_cast<std::size_t>(number)];
        if (unit.index.source != path)
            continue;
        ranges += (ranges.empty() ? "" : " ") + unit_page_name(unit.name) + " " +
                  std::to_string(unit.index.first_line) + " " + std::to_string(unit.index.last_line);
    }
    return ranges.empty() ? "" : " data-units=\"" + ranges + "\"";
}

}  // namespace

std::string listing_page(const Site& site, const std::string& source_path)
{
    std::string text = page_head(source_path);
    text += "<h1>" + escape_html(source_path) + "</h1>\n";
    const auto source = site.sources.texts.find(source_path);
    if (source == site.sources.texts.end())
        return std::move(text) + page_end();
    const std::string& bytes = source->second.bytes;
    const std::vector<std::string> lines = split_lines(bytes);
    ListingFacts facts;
    facts.lines.resize(lines.size());
    const auto units = site.source_units.find(source_path);
    if (units != site.source_units.end()) {
        for (const int unit : units->second)
            gather_unit_marks(site, site.program.units[unit], source_path, lines, facts);
    }
    // The findings' places are linked from the disagreements page.
    for (const Finding& finding : site.findings) {
        for (const Place* place : {&finding.place, &finding.note_place}) {
            if (place->file == source_path && place->line > 0)
                facts.targets.insert(place->line);
        }
    }
    std::vector<int> kinds = line_kinds(bytes, lines.size(), true);
    std::vector<bool> comments = comments_of(kinds);
    const bool standard = !read_in_default_reading(facts, comments);
    if (!standard) {
        kinds = line_kinds(bytes, lines.size(), false);
        comments = comments_of(kinds);
    }
    // Lines that pages link to have an anchor of their own; the script
    // numbers every line and finds any of them (data-lines).
    std::string code;
    code.reserve(bytes.size() + bytes.size() / 4);
    LineState state;
    bool in_comment = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const long number = static_cast<long>(i) + 1;
        if (comments[i] != in_comment) {
            code += comments[i] ? "<i>" : "</i>";
            in_comment = comments[i];
        }
        if (facts.targets.count(number) != 0) {
            code += "<a id=\"L";
            code += std::to_string(number);
            code += "\"></a>";
        }
        // A string runs on only into a continuation line.
        if (comments[i] || kinds[i] == LINE_INITIAL)
            state = LineState{};
        if (comments[i]) {
            append_text(code, lines[i].data(), lines[i].size());
        } else {
            append_code_line(code, lines[i], facts.lines[i], state, standard);
        }
        code += '\n';
    }
    if (in_comment)
        code += "</i>";
    text += "<div class=\"listing\" data-lines=\"" + std::to_string(lines.size()) + "\"" +
            unit_ranges(site, source_path) + "><pre class=\"code\">" + code + "</pre></div>\n";
    return std::move(text) + page_end();
}
