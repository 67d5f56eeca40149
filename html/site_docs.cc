// Reading prologue comment blocks into documentation: three styles, each a
// small state machine over the block's lines.

#include "html/site_docs.h"

#include <cctype>
#include <cstring>

namespace {

// Turns the comment lines of a prologue into a UnitDocs. read_documentation lets
// documentation_style choose one of three readers for the whole block, and that reader adds to the
// caller's docs, so several blocks add up in the order they are read. The tagged reader keeps a
// TaggedReading, whose parameter and section indexes say where the next words go. The keyword
// reader gathers a body and files it when the next keyword line or the end of the block comes. The
// plain reader makes one untitled section. Preformatted text of all three styles passes through
// dedented.
bool is_marker(char c)
{
    // strchr also finds the null that ends its string, so a null character has to be ruled out
    // separately.
    return std::strchr("Cc*!Dd", c) != nullptr && c != '\0';
}

// A line written "*>" and the like: LAPACK's documentation lines.
bool is_tagged(const std::string& line)
{
    return line.size() >= 2 && std::strchr("Cc*!", line[0]) != nullptr && line[1] == '>';
}

// "C***PURPOSE" and the like: the keyword prologue.
bool is_keyword_line(const std::string& line)
{
    return line.size() >= 5 && std::strchr("Cc*", line[0]) != nullptr &&
           line.compare(1, 3, "***") == 0 && std::isupper(static_cast<unsigned char>(line[4]));
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    // A text of blanks alone leaves first at npos, and substr would throw on that start.
    if (first == std::string::npos)
        return "";
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The names of the HTML elements that documentation comments use inline.
bool is_markup_name(const std::string& name)
{
    static const char* const names[] = {"a", "b", "i", "em", "strong", "tt", "code", "br", "p",
                                        "sub", "sup", "small", "big", "center", "font", "span",
                                        "u", "s", "hr", "pre", "ul", "ol", "li", "dl", "dt", "dd",
                                        "table", "tr", "td", "th", "div"};
    for (const char* known : names) {
        if (name == known)
            return true;
    }
    return false;
}

// Inline markup of tagged text taken out, HTML elements ("<b>", "</a>",
// "<a href=...>") and the documentation tool's word commands ("\b WORD"),
// so that the words stay and no link to the network does. A "<" that
// begins no element ("<Nowhere>", "N < 0") stays.
std::string without_tags(const std::string& text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            const std::size_t end = text.find('>', i);
            // The name starts after the slash of a closing tag: at i + 2 for "</b>", at i + 1 for
            // "<b>".
            std::size_t name_start = i + 1 < text.size() && text[i + 1] == '/' ? i + 2 : i + 1;
            std::size_t name_end = name_start;
            while (name_end < text.size() && std::isalpha(static_cast<unsigned char>(text[name_end])))
                ++name_end;
            std::string name = text.substr(name_start, name_end - name_start);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // When a '>' was found, the letters of the name stop at or before it, so
            // text[name_end] lies inside the text. The character there must end the name: "<a
            // href=...>" goes, while "<N>" stays because "n" is not in the list.
            if (end != std::string::npos && is_markup_name(name) &&
                (text[name_end] == '>' || text[name_end] == ' ' || text[name_end] == '/')) {
                i = end;
                continue;
            }
        }
        // The command letter must stand between blanks, or at the start of the text, so a
        // backslash inside a word stays. For "\b WORD" i moves on to the blank, the loop steps
        // over it, and "WORD" is left.
        if (text[i] == '\\' && i + 2 < text.size() && std::strchr("beacp", text[i + 1]) != nullptr &&
            text[i + 2] == ' ' && (i == 0 || text[i - 1] == ' ')) {
            i += 2;
            continue;
        }
        plain += text[i];
    }
    return plain;
}

// Preformatted lines with the indentation they share taken off, and no
// blank lines at either end.
std::string dedented(const std::vector<std::string>& lines)
{
    std::size_t first = 0;
    std::size_t last = lines.size();
    while (first < last && trimmed(lines[first]).empty())
        ++first;
    while (last > first && trimmed(lines[last - 1]).empty())
        --last;
    // The smallest indentation of the lines that hold text; blank lines do not count. Lines
    // indented by 3 and 5 give 3, so the second keeps 2 blanks. Only blanks are measured, and a
    // tab counts as text.
    std::size_t indent = std::string::npos;
    for (std::size_t i = first; i < last; ++i) {
        const std::size_t start = lines[i].find_first_not_of(' ');
        if (start != std::string::npos && start < indent)
            indent = start;
    }
    std::string text;
    for (std::size_t i = first; i < last; ++i) {
        const std::string& line = lines[i];
        // A line no longer than the indentation can only be blank, since text would start at or
        // after it; it becomes an empty line.
        text += line.size() > indent ? line.substr(indent) : trimmed(line);
        text += '\n';
    }
    return text;
}

// Where the lines of a tagged block go while it is read.
struct TaggedReading {
    // Held by reference: what is read goes straight into the caller's docs.
    UnitDocs& docs;
    // in_verbatim and in_html are not set together, because read_tagged_line looks for a new
    // command only while both are false.
    bool in_verbatim = false;
    bool in_html = false;
    std::vector<std::string> verbatim;
    // The parameter that text goes to, else the last section; -1: none yet.
    long parameter = -1;
    long section = -1;
};

// An open parameter takes the text before any section does. The reference points into a vector of
// docs, so it must not be used after another section or parameter is added.
std::vector<DocBlock>& current_blocks(TaggedReading& reading)
{
    UnitDocs& docs = reading.docs;
    if (reading.parameter >= 0)
        return docs.parameters[static_cast<std::size_t>(reading.parameter)].blocks;
    // Text before the first title of this block gets an untitled section of its own, even when an
    // earlier block left sections in docs.
    if (reading.section < 0) {
        docs.sections.emplace_back();
        reading.section = static_cast<long>(docs.sections.size()) - 1;
    }
    return docs.sections[static_cast<std::size_t>(reading.section)].blocks;
}

// Words of a paragraph; an empty line ends the paragraph.
void append_words(TaggedReading& reading, const std::string& words)
{
    std::vector<DocBlock>& blocks = current_blocks(reading);
    if (words.empty()) {
        // An empty block marks the paragraph break, and the next words fill it. Further empty
        // lines find it already there and add nothing.
        if (!blocks.empty() && !blocks.back().preformatted && !blocks.back().text.empty())
            blocks.push_back(DocBlock{});
        return;
    }
    if (blocks.empty() || blocks.back().preformatted)
        blocks.push_back(DocBlock{});
    std::string& text = blocks.back().text;
    if (!text.empty())
        text += ' ';
    text += words;
}

void end_verbatim(TaggedReading& reading)
{
    // An empty paragraph left open by a blank line is dropped first, so that it does not stand
    // before the preformatted text.
    std::vector<DocBlock>& blocks = current_blocks(reading);
    if (!blocks.empty() && !blocks.back().preformatted && blocks.back().text.empty())
        blocks.pop_back();
    const std::string text = dedented(reading.verbatim);
    if (!text.empty())
        blocks.push_back(DocBlock{text, true});
    reading.verbatim.clear();
    reading.in_verbatim = false;
}

// "\param[in,out] NAME rest": a new parameter.
void start_parameter(TaggedReading& reading, const std::string& command)
{
    DocParameter parameter;
    // Without a closing bracket, at stays here and the bracket's text is read as part of the name.
    std::size_t at = 6;  // past "\param"
    if (at < command.size() && command[at] == '[') {
        const std::size_t close = command.find(']', at);
        if (close != std::string::npos) {
            for (const char c : command.substr(at + 1, close - at - 1)) {
                if (c != ' ')
                    parameter.direction += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            at = close + 1;
        }
    }
    const std::string rest = trimmed(command.substr(std::min(at, command.size())));
    const std::size_t name_end = rest.find_first_of(" \t");
    parameter.name = upper(rest.substr(0, name_end));
    reading.docs.parameters.push_back(parameter);
    // Set before the rest of the line is added, so that append_words files those words under the
    // new parameter.
    reading.parameter = static_cast<long>(reading.docs.parameters.size()) - 1;
    if (name_end != std::string::npos)
        append_words(reading, without_tags(trimmed(rest.substr(name_end))));
}

void start_section(TaggedReading& reading, const std::string& title)
{
    DocSection section;
    section.title = trimmed(without_tags(title));
    if (!section.title.empty() && section.title.back() == ':')
        section.title.pop_back();
    reading.docs.sections.push_back(section);
    reading.section = static_cast<long>(reading.docs.sections.size()) - 1;
    // Closes the open parameter; otherwise current_blocks would go on giving it the section's
    // text.
    reading.parameter = -1;
}

bool starts_with(const std::string& text, const char* start)
{
    // compare takes no more characters than the text has, so a shorter text simply differs.
    return text.compare(0, std::strlen(start), start) == 0;
}

void read_tagged_line(TaggedReading& reading, const std::string& line)
{
    std::string text = line.substr(2);
    // Only the one blank after the tag goes. Verbatim lines keep the rest of their indentation for
    // dedented to measure, while commands are recognised in the trimmed copy.
    if (!text.empty() && text[0] == ' ')
        text.erase(0, 1);
    const std::string command = trimmed(text);
    // Tested before the commands, so that a line such as "\param" inside verbatim text stays text.
    if (reading.in_verbatim) {
        if (starts_with(command, "\\endverbatim"))
            end_verbatim(reading);
        else
            reading.verbatim.push_back(text);
        return;
    }
    if (reading.in_html) {
        reading.in_html = !starts_with(command, "\\endhtmlonly");
        return;
    }
    if (starts_with(command, "\\verbatim")) {
        reading.in_verbatim = true;
    } else if (starts_with(command, "\\htmlonly")) {
        reading.in_html = true;
    } else if (starts_with(command, "\\brief")) {
        // Only the words on the command's own line become the brief; lines after it go to the
        // current section.
        reading.docs.brief = trimmed(without_tags(command.substr(6)));
        // "\param" has to be tested before "\par", which is its beginning and would take every
        // parameter for a section title.
        reading.parameter = -1;
    } else if (starts_with(command, "\\param")) {
        start_parameter(reading, command);
    } else if (starts_with(command, "\\par")) {
        start_section(reading, command.substr(4));
    } else if (starts_with(command, "\\author")) {
        reading.docs.authors.push_back(trimmed(without_tags(command.substr(7))));
    } else if (starts_with(command, "\\retval") || starts_with(command, "\\return")) {
        start_section(reading, "Returns");
        // Everything after the first blank is text, so a name given after "\retval" stays at the
        // front of it.
        const std::size_t space = command.find(' ');
        if (space != std::string::npos)
            append_words(reading, without_tags(trimmed(command.substr(space))));
    } else if (starts_with(command, "\\ingroup") || starts_with(command, "\\addtogroup") ||
               starts_with(command, "\\defgroup") || starts_with(command, "\\date") ||
               command == "\\{" || command == "\\}") {
        // Grouping and dates of the documentation tool: nothing to show.
    } else if (!command.empty() && without_tags(command).empty()) {
        // A line of markup alone (a link's tags): nothing to show.
    } else {
        // An empty tagged line also comes here and ends the paragraph, unlike a line of markup
        // alone, which is skipped above.
        append_words(reading, trimmed(without_tags(command)));
    }
}

void read_tagged(const std::vector<std::string>& lines, UnitDocs& docs)
{
    TaggedReading reading{docs, false, false, {}, -1, -1};
    for (const std::string& line : lines) {
        if (is_tagged(line))
            read_tagged_line(reading, line);
    }
    // A verbatim part still open at the end of the block is kept as if it had been closed.
    if (reading.in_verbatim)
        end_verbatim(reading);
}

// "C***ROUTINES CALLED  DUMSUM": the title, and the text after two blanks.
void split_keyword_line(const std::string& line, std::string& title, std::string& text)
{
    const std::string rest = line.substr(4);
    // One blank belongs to the title, two end it: "ROUTINES CALLED  DUMSUM" gives "ROUTINES
    // CALLED" and "DUMSUM". Without a gap the whole rest is the title.
    const std::size_t gap = rest.find("  ");
    title = trimmed(rest.substr(0, gap));
    text = gap == std::string::npos ? "" : trimmed(rest.substr(gap));
}

void read_keywords(const std::vector<std::string>& lines, UnitDocs& docs)
{
    std::vector<std::string> body;
    // True while the last section of docs is the one that body belongs to.
    bool open = false;
    auto close_section = [&docs, &body, &open]() {
        const std::string text = dedented(body);
        if (open && !text.empty())
            docs.sections.back().blocks.push_back(DocBlock{text, true});
        body.clear();
    };
    for (const std::string& line : lines) {
        if (is_keyword_line(line)) {
            std::string title;
            std::string text;
            split_keyword_line(line, title, text);
            // Must run before open changes and before a new section is added, as it files the body
            // under the last section.
            close_section();
            open = false;
            if (title == "BEGIN PROLOGUE" || title == "FIRST EXECUTABLE STATEMENT")
                continue;
            if (title == "END PROLOGUE")
                break;
            // A brief from an earlier block is kept. The purpose still gets a section of its own
            // below.
            if (title == "PURPOSE" && docs.brief.empty())
                docs.brief = text;
            DocSection section;
            // "ROUTINES CALLED" becomes "Routines called". The title is not empty, since a keyword
            // line has a capital right after the stars.
            section.title = title.substr(0, 1) + [](std::string t) {
                for (char& c : t)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                return t;
            }(title.substr(1));
            docs.sections.push_back(section);
            open = true;
            // This text has no indentation, so dedented takes none off the lines that follow it.
            if (!text.empty())
                body.push_back(text);
            continue;
        }
        if (open)
            body.push_back(line.empty() ? "" : line.substr(1));
    }
    close_section();
}

void read_plain(const std::vector<std::string>& lines, UnitDocs& docs)
{
    std::vector<std::string> body;
    // A line that does not begin with a marker is kept whole.
    for (const std::string& line : lines)
        body.push_back(!line.empty() && is_marker(line[0]) ? line.substr(1) : line);
    const std::string text = dedented(body);
    if (!text.empty())
        docs.sections.push_back(DocSection{"", {DocBlock{text, true}}});
}

}  // namespace

int documentation_style(const std::vector<std::string>& lines)
{
    // The whole block is searched for a tag first, so one tagged line outranks keyword lines above
    // it.
    for (const std::string& line : lines) {
        if (is_tagged(line))
            return DOC_TAGGED;
    }
    for (const std::string& line : lines) {
        if (is_keyword_line(line))
            return DOC_KEYWORDS;
    }
    return DOC_PLAIN;
}

void read_documentation(const std::vector<std::string>& lines, UnitDocs& docs)
{
    switch (documentation_style(lines)) {
    case DOC_TAGGED: read_tagged(lines, docs); break;
    case DOC_KEYWORDS: read_keywords(lines, docs); break;
    default: read_plain(lines, docs); break;
    }
}

std::string documented_direction(const UnitDocs& docs, const std::string& name)
{
    for (const DocParameter& parameter : docs.parameters) {
        // The case must match: start_parameter stores names in capitals. An argument tagged
        // without a direction gives the same empty result as one not documented.
        if (parameter.name == name)
            return parameter.direction;
    }
    return "";
}
