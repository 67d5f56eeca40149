// Directions that documentation comments give dummy arguments:
// `\param[in,out] A` in the comment blocks before and after a unit's head.

#include <algorithm>
#include <cctype>
#include <set>

#include "program/source_text.h"

namespace {

// Letters, digits, `_` and `$` belong to a name, so a name ends at the first blank, comma or other
// sign. The cast keeps isalnum defined for bytes above 127 where char is signed.
bool is_name_character(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

// The direction between the brackets, blanks left out and in lower case:
// "in", "out", "in,out" (also written "inout" or "out,in"); empty for
// anything else.
std::string direction_of(std::string_view text)
{
    std::string plain;
    for (const char c : text) {
        if (c != ' ' && c != '\t')
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (plain == "in" || plain == "out")
        return plain;
    if (plain == "in,out" || plain == "inout" || plain == "out,in")
        return "in,out";
    return std::string();
}

// Gives line.size() when only blanks are left, so the callers compare with the size before they
// index.
std::size_t skip_blanks(std::string_view line, std::size_t at)
{
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    return at;
}

// The tagged names of one comment line, appended to `found`.
void tags_of_line(std::string_view line, const std::string& source, long number,
                  std::vector<DocumentedArgument>& found)
{
    for (std::size_t at = 0; at + 6 < line.size(); ++at) {
        // A longer word such as `\params` gets past this test but fails at the bracket below, its
        // next character being `s`.
        if ((line[at] != '\\' && line[at] != '@') || line.substr(at + 1, 5) != "param")
            continue;
        std::size_t next = skip_blanks(line, at + 6);
        if (next >= line.size() || line[next] != '[')
            continue;
        // With no `]` in the rest of the line, no later tag on it can be whole either, so the line
        // is given up.
        const std::size_t close = line.find(']', next);
        if (close == std::string_view::npos)
            return;
        const std::string tag = direction_of(line.substr(next + 1, close - next - 1));
        if (tag.empty())
            continue;
        next = skip_blanks(line, close + 1);
        // One tag may cover several names: `\param[in] N, LDA` adds N and LDA, both as "in". The
        // list ends where no name starts or no comma follows.
        for (;;) {
            const std::size_t start = next;
            while (next < line.size() && is_name_character(line[next]))
                ++next;
            if (next == start)
                break;
            std::string name(line.substr(start, next - start));
            for (char& c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            found.push_back({name, tag, source, number, static_cast<long>(start + 1)});
            next = skip_blanks(line, next);
            if (next >= line.size() || line[next] != ',')
                break;
            next = skip_blanks(line, next + 1);
        }
        at = next;
    }
}

}  // namespace

std::vector<DocumentedArgument> documented_arguments(const ProgramUnit& unit,
                                                     const ProgramSources& sources)
{
    std::vector<DocumentedArgument> found;
    if (!unit.has_index)
        return found;
    for (const IndexPrologue& prologue : unit.index.prologues) {
        // A damaged index may name any range: only the file's own lines.
        for (long line = prologue.first_line; line <= prologue.last_line; ++line) {
            std::string_view text;
            if (!source_line(sources, prologue.source, line, text))
                break;
            tags_of_line(text, prologue.source, line, found);
        }
    }
    // The look-up is exact; tags_of_line gives names in capitals, so `\param[in] n` matches an
    // argument N.
    std::set<std::string> arguments;
    for (const IndexArgument& argument : unit.index.arguments)
        arguments.insert(argument.name);
    // The first tag of a name wins: with N tagged "in" and further on "out", only "in" is kept.
    std::set<std::string> seen;
    std::vector<DocumentedArgument> kept;
    for (DocumentedArgument& argument : found) {
        if (arguments.count(argument.name) != 0 && seen.insert(argument.name).second)
            kept.push_back(std::move(argument));
    }
    return kept;
}

// Only "in" and "out" are told apart; "in,out" reaches the last line and sets both bits.
unsigned documented_bits(const std::string& tag)
{
    if (tag == "in")
        return INTENT_READ;
    if (tag == "out")
        return INTENT_WRITTEN;
    return INTENT_READ | INTENT_WRITTEN;
}
