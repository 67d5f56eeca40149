// Conditional preprocessor lines of the standard reading: which branches
// the preprocessor would take, with only the file's own definitions.

#include "scan/preprocessor_lines.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Walks a source once, line by line, and turns each non-empty line of an untaken branch into a
// comment line by writing "*" over its first byte, so sizes and offsets stay as they were. Lines
// with "#" in column 1 are directives: they change a stack of open branches and a list of
// definitions, which both live for one walk. The top of the stack decides whether the lines that
// follow are kept. Conditions go through a small recursive descent reader, from either() down to
// operand(), and one it cannot read counts as true, so that its lines are kept.
struct Definition {
    std::string name;
    long long value;
};

// A condition's text and the definitions in force, read by recursive
// descent; `known` turns false at anything it cannot read.
struct Condition {
    // Both members are references: the text and the list must outlive the Condition.
    const std::string& text;
    const std::vector<Definition>& definitions;
    // Never passes text.size(), which compare() in take() relies on: it throws for a start beyond
    // the end.
    std::size_t at = 0;
    int depth = 0;
    bool known = true;
};

constexpr int CONDITION_DEPTH_LIMIT = 32;
constexpr int NESTING_LIMIT = 64;

bool is_name_start(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool is_name_part(char c)
{
    return is_name_start(c) || (c >= '0' && c <= '9');
}

void pass_blanks(Condition& c)
{
    while (c.at < c.text.size() && (c.text[c.at] == ' ' || c.text[c.at] == '\t'))
        ++c.at;
}

// Matches a bare prefix after blanks and moves on only if it matches, so callers must try a longer
// symbol before a shorter one that begins it.
bool take(Condition& c, const char* symbol)
{
    pass_blanks(c);
    const std::size_t length = std::strlen(symbol);
    if (c.text.compare(c.at, length, symbol) != 0)
        return false;
    c.at += length;
    return true;
}

// Returns an empty string, with only blanks passed, when no name begins here.
std::string read_name(Condition& c)
{
    pass_blanks(c);
    const std::size_t start = c.at;
    if (c.at < c.text.size() && is_name_start(c.text[c.at])) {
        while (c.at < c.text.size() && is_name_part(c.text[c.at]))
            ++c.at;
    }
    return c.text.substr(start, c.at - start);
}

const Definition* find_definition(const std::vector<Definition>& definitions,
                                  const std::string& name)
{
    for (const Definition& definition : definitions) {
        if (definition.name == name)
            return &definition;
    }
    return nullptr;
}

long long either(Condition& c);

long long operand(Condition& c)
{
    pass_blanks(c);
    if (!c.known || c.at >= c.text.size())
        return c.known = false, 0;
    if (take(c, "!")) {
        // "!" and "(" share one count, so mixed nesting such as "!(!(" is bounded too, and with it
        // the recursion. The early return leaves the count raised, which does no harm as `known`
        // stays false.
        if (++c.depth > CONDITION_DEPTH_LIMIT)
            return c.known = false, 0;
        const long long value = operand(c) == 0 ? 1 : 0;
        --c.depth;
        return value;
    }
    if (take(c, "(")) {
        if (++c.depth > CONDITION_DEPTH_LIMIT)
            return c.known = false, 0;
        const long long value = either(c);
        --c.depth;
        if (!take(c, ")"))
            c.known = false;
        return value;
    }
    const char first = c.text[c.at];
    if (first >= '0' && first <= '9') {
        long long value = 0;
        // The bound is tested before each digit, so the value stays below ten times 2^40 and
        // cannot overflow. Digits left over are passed by the next loop, since a digit is a name
        // part.
        while (c.at < c.text.size() && c.text[c.at] >= '0' && c.text[c.at] <= '9' &&
               value < (1LL << 40))
            value = value * 10 + (c.text[c.at++] - '0');
        while (c.at < c.text.size() && is_name_part(c.text[c.at]))
            ++c.at;  // a suffix such as L
        return value;
    }
    const std::string name = read_name(c);
    if (name.empty())
        return c.known = false, 0;
    if (name == "defined") {
        // Both "defined NAME" and "defined(NAME)" are read; the closing parenthesis is required
        // only after an opening one.
        const bool parenthesised = take(c, "(");
        const std::string defined = read_name(c);
        if (defined.empty() || (parenthesised && !take(c, ")")))
            return c.known = false, 0;
        return find_definition(c.definitions, defined) != nullptr ? 1 : 0;
    }
    const Definition* definition = find_definition(c.definitions, name);
    // A name without a definition counts as 0, as in the C preprocessor.
    return definition != nullptr ? definition->value : 0;
}

// Reads at most one comparison. In "1 < 2 < 3" the second "<" is left over, and holds() then takes
// the condition as unreadable. The two-character symbols come first, or ">=" would be read as ">"
// with a stray "=".
long long comparison(Condition& c)
{
    const long long left = operand(c);
    if (take(c, "=="))
        return left == operand(c) ? 1 : 0;
    if (take(c, "!="))
        return left != operand(c) ? 1 : 0;
    if (take(c, ">="))
        return left >= operand(c) ? 1 : 0;
    if (take(c, "<="))
        return left <= operand(c) ? 1 : 0;
    if (take(c, ">"))
        return left > operand(c) ? 1 : 0;
    if (take(c, "<"))
        return left < operand(c) ? 1 : 0;
    return left;
}

long long both(Condition& c)
{
    long long value = comparison(c);
    while (c.known && take(c, "&&")) {
        // The right side is read even when the left is already 0, because the reader must move
        // past it.
        const long long right = comparison(c);
        value = value != 0 && right != 0 ? 1 : 0;
    }
    return value;
}

// Joins whole both() results, so "&&" binds tighter: "1 || 0 && 0" is 1 || (0 && 0), which gives
// 1.
long long either(Condition& c)
{
    long long value = both(c);
    while (c.known && take(c, "||")) {
        const long long right = both(c);
        value = value != 0 || right != 0 ? 1 : 0;
    }
    return value;
}

// Whether a condition holds; one that cannot be read holds.
bool holds(const std::string& text, const std::vector<Definition>& definitions)
{
    Condition c{text, definitions};
    const long long value = either(c);
    pass_blanks(c);
    // Only a comment may follow the expression. Anything else left, such as the "+ 1" of "N + 1",
    // makes it unreadable.
    if (c.at < text.size() && text.compare(c.at, 2, "//") != 0 &&
        text.compare(c.at, 2, "/*") != 0)
        c.known = false;
    return !c.known || value != 0;
}

// One open #if: whether the lines around it are read, whether a branch
// of it has been taken, whether the current one is.
struct Branch {
    bool outer_active;
    bool taken;
    bool active;
};

bool active_now(const std::vector<Branch>& branches)
{
    // The top entry is enough: a branch is active only if the lines around it were.
    return branches.empty() || branches.back().active;
}

// Acts on the directive `line` (after its "#"): opens, switches or closes a
// branch, or notes a definition.
void read_directive(const std::string& line, std::vector<Branch>& branches,
                    std::vector<Definition>& definitions, int& unread_depth)
{
    Condition words{line, definitions};
    const std::string directive = read_name(words);
    const std::string rest = line.substr(words.at);
    const bool active = active_now(branches);
    if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
        if (branches.size() >= NESTING_LIMIT) {
            ++unread_depth;  // read as if always taken
            return;
        }
        bool condition = true;
        if (directive == "if") {
            condition = holds(rest, definitions);
        } else {
            Condition name_of{rest, definitions};
            const std::string name = read_name(name_of);
            const bool defined = find_definition(definitions, name) != nullptr;
            condition = name.empty() || (directive == "ifdef" ? defined : !defined);
        }
        // Inside an untaken branch the entry is still pushed, so that its #endif closes the right
        // #if; outer_active then keeps its #elif and #else inactive.
        const bool taken = active && condition;
        branches.push_back(Branch{active, taken, taken});
    } else if (directive == "elif" || directive == "else") {
        if (branches.empty() || unread_depth > 0)
            return;
        Branch& branch = branches.back();
        const bool condition = directive == "else" || holds(rest, definitions);
        // Uses `taken` before the next line updates it. For "#if 0", "#elif 1", "#else" the active
        // states are false, true, false: the #elif sets `taken`, which shuts out the #else.
        branch.active = branch.outer_active && !branch.taken && condition;
        branch.taken = branch.taken || branch.active;
    } else if (directive == "endif") {
        // The #ifs beyond the limit are the innermost, so they are closed before any entry of the
        // stack.
        if (unread_depth > 0)
            --unread_depth;
        else if (!branches.empty())
            branches.pop_back();
    } else if (active && directive == "define") {
        Condition name_of{rest, definitions};
        const std::string name = read_name(name_of);
        if (name.empty())
            return;
        // The value when none follows the name or it cannot be read: "#define DEBUG" gives 1,
        // "#define LEVEL 3" gives 3.
        long long value = 1;
        // The member reference binds straight to the temporary string in these braces, which keeps
        // it alive as long as value_of.
        Condition value_of{rest.substr(name_of.at), definitions};
        pass_blanks(value_of);
        if (value_of.at < value_of.text.size()) {
            const long long read = operand(value_of);
            if (value_of.known)
                value = read;
        }
        definitions.push_back(Definition{name, value});
    } else if (active && directive == "undef") {
        Condition name_of{rest, definitions};
        const std::string name = read_name(name_of);
        // #define appends without looking for an earlier entry, so a name may stand more than
        // once. Going backwards, an erase shifts only entries already looked at.
        for (std::size_t i = definitions.size(); i-- > 0;) {
            if (definitions[i].name == name)
                definitions.erase(definitions.begin() + static_cast<long>(i));
        }
    }
}

}  // namespace

// Changes source.bytes in place, and must run before the lines are classified. The "*" makes a
// comment line only under the standard reading.
void comment_out_untaken_branches(Source& source)
{
    unsigned char* const bytes = source.bytes;
    const long size = source.size;
    if (size <= 0)
        return;
    // Most files have no preprocessor line at all.
    if (bytes[0] != '#' && std::memchr(bytes, '#', static_cast<std::size_t>(size)) == nullptr)
        return;
    std::vector<Branch> branches;
    std::vector<Definition> definitions;
    int unread_depth = 0;
    for (long line = 0; line < size;) {
        const void* feed = std::memchr(bytes + line, '\n', static_cast<std::size_t>(size - line));
        // A last line without a line feed ends at `size`; `line` then becomes size + 1, which ends
        // the loop.
        const long end = feed == nullptr ? size : static_cast<const unsigned char*>(feed) - bytes;
        // Directive lines are left as they are, since the standard reading already takes "#" in
        // column 1 as a comment.
        if (bytes[line] == '#') {
            const std::string text(reinterpret_cast<const char*>(bytes + line + 1),
                                   static_cast<std::size_t>(end - line - 1));
            read_directive(text, branches, definitions, unread_depth);
        } else if (!active_now(branches) && end > line) {
            // An empty line is left alone: its first byte is the line feed, and writing over it
            // would join the line to the next.
            bytes[line] = '*';
        }
        line = end + 1;
    }
}
