// Writing findings: the compilers' text, and SARIF 2.1.0.

#include "check/diagnostics.h"

#include <cctype>
#include <cstdio>

#include "common/command_help.h"

namespace {

std::string place_text(const Place& place)
{
    std::string text = place.file;
    if (place.line > 0) {
        text += ":" + std::to_string(place.line);
        if (place.column > 0)
            text += ":" + std::to_string(place.column);
    }
    return text;
}

// The line under the source line: blanks, tabs where the line has tabs
// so that the caret stands under its column in any tab setting, and "^".
std::string caret_line(std::string_view line, long column)
{
    std::string caret;
    // Columns count from 1, so column 7 puts six characters before the caret. The column must be
    // above 0, which diagnostic_text checks before it calls.
    const std::size_t before = static_cast<std::size_t>(column - 1);
    // A column beyond the end of the line leaves the caret just after its last character.
    for (std::size_t i = 0; i < before && i < line.size(); ++i)
        caret += line[i] == '\t' ? '\t' : ' ';
    return caret + "^";
}

// A source line as shown: control characters other than the tab become
// blanks, so that no byte of a file reaches the terminal as a command.
std::string shown_line(std::string_view line)
{
    // Bytes are replaced one for one, so the columns stay as they were and the caret, computed
    // from the unchanged line, still fits.
    std::string shown(line);
    for (char& c : shown) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, would
        // compare below the blank and be wiped out, and UTF-8 text with them.
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < ' ' && c != '\t') || byte == 0x7f)
            c = ' ';
    }
    return shown;
}

void append_json_string(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

std::string json_string(const std::string& text)
{
    std::string out;
    append_json_string(out, text);
    return out;
}

// A byte that a path keeps as it is in a URI.
bool keeps_in_uri(unsigned char c)
{
    // The parameter is an unsigned char because isalnum is undefined for negative values other
    // than EOF.
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

std::string physical_location(const Place& place)
{
    const bool absolute = !place.file.empty() && place.file[0] == '/';
    std::string text = "{\"artifactLocation\": {\"uri\": " +
                       json_string(absolute ? "file://" + uri_of_path(place.file)
                                            : uri_of_path(place.file));
    if (!absolute)
        text += ", \"uriBaseId\": \"SRCROOT\"";
    text += "}";
    if (place.line > 0) {
        text += ", \"region\": {\"startLine\": " + std::to_string(place.line);
        if (place.column > 0)
            text += ", \"startColumn\": " + std::to_string(place.column);
        text += "}";
    }
    return text + "}";
}

std::string sarif_rules()
{
    std::string text;
    // The rules are written in table order, because the ruleIndex of each result is a position in
    // this array.
    for (const FindingRule& rule : finding_rules) {
        if (!text.empty())
            text += ",\n";
        text += "        {\"id\": " + json_string(rule.name) +
                ", \"shortDescription\": {\"text\": " + json_string(rule.description) +
                "}, \"defaultConfiguration\": {\"level\": \"warning\"}}";
    }
    return text;
}

std::string sarif_result(const Finding& finding)
{
    const FindingRule& rule = finding_rules[finding.kind];
    std::string text = "    {\"ruleId\": " + json_string(rule.name) +
                       ", \"ruleIndex\": " + std::to_string(static_cast<int>(finding.kind)) +
                       ", \"level\": \"warning\", \"message\": {\"text\": " +
                       json_string(finding.text) + "},\n     \"locations\": [{\"physicalLocation\": " +
                       physical_location(finding.place) + "}]";
    // A finding without a note has no related location; note_place is not looked at then.
    if (!finding.note.empty())
        text += ",\n     \"relatedLocations\": [{\"id\": 1, \"physicalLocation\": " +
                physical_location(finding.note_place) + ", \"message\": {\"text\": " +
                json_string(finding.note) + "}}]";
    return text + "}";
}

}  // namespace

std::string uri_of_path(const std::string& path)
{
    std::string uri;
    for (const char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (keeps_in_uri(byte)) {
            uri += c;
        } else {
            // Room for "%", two hexadecimal digits and the terminating null. The byte is unsigned,
            // so it never needs more digits: a blank gives "%20".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            uri += escaped;
        }
    }
    return uri;
}

std::string diagnostic_text(const Finding& finding, const ProgramSources& sources)
{
    std::string text = place_text(finding.place) + ": warning: " + finding.text + " [-W" +
                       finding_rules[finding.kind].name + "]\n";
    std::string_view line;
    // When the source was not read or lacks the line, the message stands alone, without source
    // line and caret.
    if (finding.place.line > 0 &&
        source_line(sources, finding.place.file, finding.place.line, line)) {
        text += shown_line(line) + "\n";
        if (finding.place.column > 0)
            text += caret_line(line, finding.place.column) + "\n";
    }
    if (!finding.note.empty()) {
        Place note = finding.note_place;
        // The text form gives a note only its file and line, on a copy of the place; the SARIF log
        // keeps the column.
        note.column = 0;
        text += place_text(note) + ": note: " + finding.note + "\n";
    }
    return text;
}

std::string sarif_log(const std::vector<Finding>& findings, const std::string& directory)
{
    std::string base = directory;
    if (base.empty() || base.back() != '/')
        base += '/';
    std::string text =
        "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
        "  \"version\": \"2.1.0\",\n  \"runs\": [{\n"
        "   \"tool\": {\"driver\": {\"name\": \"MODCHECK\", \"version\": " +
        json_string(program_release()) + ", \"rules\": [\n" + sarif_rules() +
        "]}},\n   \"originalUriBaseIds\": {\"SRCROOT\": {\"uri\": " +
        json_string("file://" + uri_of_path(base)) + "}},\n   \"results\": [";
    // The separator goes before each result, so no comma trails the last one and a run without
    // findings gives an empty array.
    for (std::size_t i = 0; i < findings.size(); ++i)
        text += std::string(i == 0 ? "\n" : ",\n") + sarif_result(findings[i]);
    return text + "]\n  }]\n}\n";
}
