// The roles of a statement's names: see statement_roles.h. Each kind of
// statement has a reader below that hands the parts of its text to a few
// common readers: an expression (every name used), an item (a name that
// a statement sets, declares or initialises, with its subscripts used), a
// list of items with implied DO loops, a declared entity, an argument.
// Nested lists recurse up to DEPTH_LIMIT; below that the names are taken
// one by one, every one used, so that any text is read in linear time.

#include "scan/statement_roles.h"

#include <cstring>

#include "scan/symbol_table.h"

namespace {

// Shared by two separate counters: Walk::depth, raised by argument lists, bounds and implied DO
// loops, and Typer::depth, raised by type_of. At the limit a reader stops descending: reference
// returns just past the name, so the expression loop that called it steps over the "(" and takes
// the inner names one by one, while the typing functions answer unknown.
constexpr int DEPTH_LIMIT = 48;
// Keeps the count of a Hollerith constant from overflowing. hollerith_end stops multiplying once
// the count is above this value, so the largest it can reach is 100000 * 10 + 9 = 1000009, however
// many digits the text has.
constexpr long HOLLERITH_LIMIT = 100000;

bool is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Letters, digits, "_" and "$" may continue a name, but the readers test is_letter before they
// start one, so a name begins with a letter.
bool is_name_part(char c)
{
    return is_letter(c) || is_digit(c) || c == '_' || c == '$';
}

// The state that the readers pass along. Positions are offsets into the whole statement's text,
// not into a piece of it, because keyword_at and `offsets` are indexed that way; a reader narrows
// its work with from and to, not by moving `text`. `offsets` gives the source position of each
// character of the text and may be null. `out` is null in a walk made by plain_walk, where no
// reader that records names may run.
struct Walk {
    const char* text;
    const long* offsets;
    long size;
    const StatementClass* statement;
    bool double_quotes;
    StatementRoles* out;
    int depth;
};

bool is_quote(const Walk& w, char c)
{
    return c == '\'' || (c == '"' && w.double_quotes);
}

// The end (one past) of the string whose quote is at `at`; a doubled
// quote stays in it.
long string_end(const char* text, long at, long to)
{
    // In 'IT''S' (7 characters) the quote at 3 is followed by another at 4, so both are passed
    // over, and the quote at 6 ends the string: the result is 7. A string with no closing quote
    // ends at `to`, so callers still move forward.
    const char quote = text[at];
    for (long k = at + 1; k < to; ++k) {
        if (text[k] != quote)
            continue;
        if (k + 1 < to && text[k + 1] == quote) {
            ++k;
            continue;
        }
        return k + 1;
    }
    return to;
}

// The end (one past) of the group whose "(" is at `at`, or `to`.
long group_end(const Walk& w, long at, long to)
{
    // The "(" at `at` brings the depth to 1, and the ")" that brings it back to 0 closes the
    // group. Strings are jumped whole, or the parenthesis in F(')') would close the group too
    // early.
    int depth = 0;
    for (long k = at; k < to;) {
        const char c = w.text[k];
        if (is_quote(w, c)) {
            k = string_end(w.text, k, to);
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return k + 1;
        }
        ++k;
    }
    return to;
}

// The inside of the group [open, close): without its parentheses.
long inner_end(const Walk& w, long open, long close)
{
    // For "(A,B)" at 0 with close 5 this gives 4, so the inside is [1, 4). An unclosed group ends
    // at the limit without a ")", and nothing is then cut off its end. The first test keeps a lone
    // "(" from being read as its own close.
    return close > open + 1 && w.text[close - 1] == ')' ? close - 1 : close;
}

// The first `wanted` in [from, to) outside parentheses and strings, or -1.
long top_level(const Walk& w, long from, long to, char wanted)
{
    // The quote and "(" tests come before the test for `wanted`, so this can't be used to look for
    // either of those characters. A ")" without its "(" is passed over like any other character.
    for (long k = from; k < to;) {
        const char c = w.text[k];
        if (is_quote(w, c)) {
            k = string_end(w.text, k, to);
        } else if (c == '(') {
            k = group_end(w, k, to);
        } else if (c == wanted) {
            return k;
        } else {
            ++k;
        }
    }
    return -1;
}

// The end of the piece that begins at `at`: the next "," outside
// parentheses and strings, or `to`.
long piece_end(const Walk& w, long at, long to)
{
    // Callers go on at the returned end + 1, which steps over the comma. When the end is `to`,
    // that step leaves `at` past `to`, which is what finishes their loops.
    const long comma = top_level(w, at, to, ',');
    return comma < 0 ? to : comma;
}

long name_end(const char* text, long at, long to)
{
    while (at < to && is_name_part(text[at]))
        ++at;
    return at;
}

long keyword_at(const Walk& w, long at)
{
    return keyword_length_at(*w.statement, at);
}

// Past the keywords that begin at `at`, one after another.
long after_keywords(const Walk& w, long at)
{
    // Takes adjoining keywords as a run: ENDSUBROUTINES has END at 0 and SUBROUTINE at 3, so the
    // walk goes 0, 3, 13 and stops at the name S. When no keyword begins at `at`, it returns `at`
    // itself. The result is capped at the size, so it can serve as the start of a range.
    for (long length = keyword_at(w, at); length > 0 && at < w.size; length = keyword_at(w, at))
        at += length;
    return at < w.size ? at : w.size;
}

// Whether [at, to) begins with a word and "=" (not "=="): a specifier or
// a keyword argument; `equals` gets the "=".
bool word_equals(const Walk& w, long at, long to, long& equals)
{
    // `equals` is written on success alone, so a caller must not read it after false. The "=="
    // test keeps the comparison A==B in an argument from being taken for a keyword argument named
    // A; A=>B does pass, since one "=" is enough.
    if (at >= to || !is_letter(w.text[at]))
        return false;
    const long end = name_end(w.text, at, to);
    if (end >= to || w.text[end] != '=' || (end + 1 < to && w.text[end + 1] == '='))
        return false;
    equals = end;
    return true;
}

bool same_word(const Walk& w, long at, long end, const char* word)
{
    const std::size_t length = std::strlen(word);
    return static_cast<std::size_t>(end - at) == length &&
           std::memcmp(w.text + at, word, length) == 0;
}

// These stand in upper case, which dotted_end relies on when it folds the text's letters. The
// longest has five letters, and dotted_end reads no more than five between the dots, so a longer
// word added here would go unmatched until that bound is raised too.
const char* const dotted_words[] = {"EQ",  "NE",  "LT",   "LE",   "GT",    "GE",  "AND",
                                    "OR",  "NOT", "EQV",  "NEQV", "TRUE",  "FALSE", "XOR"};

}  // namespace

namespace {

// Tells an operator's dot from a decimal point. In 1.EQ.2 the dot at 1 is followed by EQ and a
// second dot, so the result is 5, one past that dot. In 1.E5 the letters stop at the digit and not
// at a dot, so the result is -1 and the dot belongs to the number.
long dotted_end(const char* text, long at, long to)
{
    if (at >= to || text[at] != '.')
        return -1;
    long end = at + 1;
    while (end < to && end - at <= 5 && is_letter(text[end]))
        ++end;
    if (end >= to || text[end] != '.' || end == at + 1)
        return -1;
    for (const char* word : dotted_words) {
        const std::size_t length = std::strlen(word);
        if (static_cast<std::size_t>(end - at - 1) != length)
            continue;
        bool same = true;
        // Clearing bit 0x20 turns an ASCII lower-case letter into its upper-case form. The loop
        // above has let letters alone through, so no other character can be folded into a match.
        for (std::size_t i = 0; i < length; ++i)
            same = same && (text[at + 1 + static_cast<long>(i)] & ~0x20) == word[i];
        if (same)
            return end + 1;
    }
    return -1;
}

// The end of the number at `at` (a digit, or "." before a digit): digits,
// a decimal point that begins no dotted operator, an exponent, a kind.
long number_end(const char* text, long at, long to, bool& real, bool& double_precision,
                bool& kind)
{
    // The three flags are reset here, so callers needn't clear them. 1.5D0 sets `real` and
    // `double_precision`; 1.EQ.2 stops after the 1 with `real` still false, since its dot begins
    // an operator; 3.0_8 sets `real` and `kind`, and its suffix may be a name as well as digits.
    real = double_precision = kind = false;
    while (at < to && is_digit(text[at]))
        ++at;
    if (at < to && text[at] == '.' && dotted_end(text, at, to) < 0) {
        real = true;
        ++at;
        while (at < to && is_digit(text[at]))
            ++at;
    }
    if (at < to && (text[at] == 'E' || text[at] == 'D' || text[at] == 'Q')) {
        long k = at + 1;
        if (k < to && (text[k] == '+' || text[k] == '-'))
            ++k;
        // The exponent letter is taken only when a digit follows it, after an optional sign.
        // Otherwise `at` stays on the letter, and the caller reads what begins there as something
        // else. D and Q both count as double precision.
        if (k < to && is_digit(text[k])) {
            real = true;
            double_precision = text[at] != 'E';
            at = k;
            while (at < to && is_digit(text[at]))
                ++at;
        }
    }
    if (at + 1 < to && text[at] == '_' && is_name_part(text[at + 1])) {
        kind = true;
        at = name_end(text, at + 1, to);
    }
    return at;
}

// A Hollerith constant nH... whose digits begin at `at`, where one may
// stand (after "(", ",", "/", "=", "*" or at the start of `from`): its
// end, or -1. Its n characters are counted in the source, whose blanks
// the compact text has lost.
long hollerith_end(const char* text, const long* offsets, long from, long at, long to,
                   long& characters)
{
    // At `from` itself the character before isn't looked at, so the caller vouches for that place.
    // Further on, digits after another character, such as "+", are left to number_end as an
    // ordinary number.
    if (at > from) {
        const char before = text[at - 1];
        if (before != '(' && before != ',' && before != '/' && before != '=' && before != '*')
            return -1;
    }
    long count = 0;
    // Reads the count in front of the H. Once it is above HOLLERITH_LIMIT it stays as it is while
    // the remaining digits are still passed over, so the H is found after a long run of digits
    // too. A count of 0 is refused.
    long k = at;
    for (; k < to && is_digit(text[k]); ++k)
        count = count > HOLLERITH_LIMIT ? count : count * 10 + (text[k] - '0');
    if (k >= to || (text[k] != 'H' && text[k] != 'h') || count == 0 || k == at)
        return -1;
    characters = count;
    const long h = k;
    long end = h + 1;
    // With source "4HA BC" the compact text is "4HABC" and the offsets are 0, 1, 2, 4, 5. The H is
    // at source position 1, so characters up to position 1 + 4 = 5 belong to the constant: A, B
    // and C, although the count says 4. Counting 4 characters in the compact text would swallow
    // one that comes after the constant. The offsets must ascend for this loop to stop in the
    // right place.
    if (offsets != nullptr) {
        while (end < to && offsets[end] <= offsets[h] + count)
            ++end;
    } else {
        // Without source offsets the count is applied to the compact text, capped at `to`.
        end = h + 1 + count < to ? h + 1 + count : to;
    }
    return end;
}

}  // namespace

namespace {

// Returns an index and not a reference, because a later push_back may move the vector's storage.
// Callers that read more names before they finish with this one look it up again by its index.
int add_name(Walk& w, long at, long end, int role)
{
    RoleName name;
    name.at = at;
    name.length = end - at;
    name.role = role;
    w.out->names.push_back(name);
    return static_cast<int>(w.out->names.size()) - 1;
}

long reference(Walk& w, long at, long to, int role, bool declaration);

// Every name of [from, to) takes `role` (most often: used).
void expression(Walk& w, long from, long to, int role)
{
    // Steps through the range a token at a time, and each branch moves at least one character, so
    // the loop ends on any bytes. Strings, Hollerith constants, numbers and dotted operators are
    // consumed whole; otherwise the E5 of 1E5 or the AND of .AND. would be recorded as a name.
    // `role` goes to the names at this level, while those inside their lists are recorded as used
    // by reference.
    for (long at = from; at < to;) {
        const char c = w.text[at];
        if (is_quote(w, c)) {
            at = string_end(w.text, at, to);
        } else if (is_digit(c)) {
            long characters = 0;
            const long hollerith = hollerith_end(w.text, w.offsets, from, at, to, characters);
            bool real = false, double_precision = false, kind = false;
            at = hollerith >= 0 ? hollerith
                                : number_end(w.text, at, to, real, double_precision, kind);
        } else if (c == '.') {
            const long dotted = dotted_end(w.text, at, to);
            bool real = false, double_precision = false, kind = false;
            at = dotted >= 0 ? dotted
                 : at + 1 < to && is_digit(w.text[at + 1])
                     ? number_end(w.text, at, to, real, double_precision, kind)
                     : at + 1;
        } else if (is_letter(c)) {
            // The keyword test comes first and moves by the keyword's own length, so in a word
            // that runs on past its keyword the rest is then read as a name.
            const long keyword = keyword_at(w, at);
            at = keyword > 0 ? at + keyword : reference(w, at, to, role, false);
        } else {
            ++at;
        }
    }
}

void argument(Walk& w, int owner, int position, long from, long to);

// The arguments of the list [open, close) of the name `owner`: first all
// of them, so that they stand together, then the names of each.
void argument_list(Walk& w, int owner, long open, long close)
{
    // Two passes are needed. Reading an argument can append the arguments of lists nested in it,
    // so the pieces of this list are pushed first and stay adjacent, from first_argument on for
    // argument_count entries. For F() first_argument is set, but the count isn't touched.
    const long from = open + 1, to = inner_end(w, open, close);
    std::vector<RoleArgument>& arguments = w.out->arguments;
    const int first = static_cast<int>(arguments.size());
    w.out->names[static_cast<std::size_t>(owner)].first_argument = first;
    if (from >= to)
        return;
    // Empty pieces are kept so that positions stay right: F(A,,B) gives three arguments with B in
    // position 3, and F(A,) gives a second, empty one. This is why the loop leaves on reaching
    // `to` after the push and doesn't test `at < to`.
    for (long at = from;;) {
        const long end = piece_end(w, at, to);
        arguments.push_back(RoleArgument{at, end});
        if (end >= to)
            break;
        at = end + 1;
    }
    const int count = static_cast<int>(arguments.size()) - first;
    w.out->names[static_cast<std::size_t>(owner)].argument_count = count;
    for (int i = 0; i < count; ++i) {
        // A copy and not a reference: the call below may push nested arguments and move the
        // vector's storage.
        const RoleArgument piece = arguments[static_cast<std::size_t>(first + i)];
        argument(w, owner, i + 1, piece.from, piece.to);
    }
}

// A name at `at` and the lists after it. A declaration's list holds
// bounds; any other is an argument list until the unit tells otherwise.
// A second list is a substring. Returns the end.
long reference(Walk& w, long at, long to, int role, bool declaration)
{
    long end = name_end(w.text, at, to);
    const int index = add_name(w, at, end, role);
    w.out->names[static_cast<std::size_t>(index)].declaration = declaration;
    // At the depth limit the name is recorded without has_list and the "(" is left to the caller,
    // whose expression loop reads the contents flat.
    if (end >= to || w.text[end] != '(' || w.depth >= DEPTH_LIMIT)
        return end;
    ++w.depth;
    const long close = group_end(w, end, to);
    w.out->names[static_cast<std::size_t>(index)].has_list = true;
    if (declaration)
        expression(w, end + 1, inner_end(w, end, close), USE_USED);
    else
        argument_list(w, index, end, close);
    end = close;
    if (end < to && w.text[end] == '(') {
        const long substring = group_end(w, end, to);
        expression(w, end + 1, inner_end(w, end, substring), USE_USED);
        end = substring;
    }
    --w.depth;
    return end;
}

// One argument: a keyword argument's word is passed over; a name alone,
// or with its lists, is the argument itself (`owner` and `position`).
void argument(Walk& w, int owner, int position, long from, long to)
{
    long equals = 0;
    if (word_equals(w, from, to, equals))
        from = equals + 1;
    if (from < to && is_letter(w.text[from]) && keyword_at(w, from) == 0) {
        const int index = static_cast<int>(w.out->names.size());
        const long end = reference(w, from, to, USE_USED, false);
        if (end == to) {
            RoleName& name = w.out->names[static_cast<std::size_t>(index)];
            name.owner = owner;
            name.position = position;
        }
        expression(w, end, to, USE_USED);
        return;
    }
    expression(w, from, to, USE_USED);
}

// A name the statement sets, declares or initialises, with what follows
// it in [from, to) used. Returns the name's index, or -1.
int item(Walk& w, long from, long to, int role, bool declaration)
{
    // The index is read before reference adds the name. Only that name takes `role`; its
    // subscripts, and what stands after it in the range, are used. The result is -1 when the range
    // is empty or begins with a keyword or a non-letter, and the names in it, if there are some,
    // are then all used.
    if (from < to && is_letter(w.text[from]) && keyword_at(w, from) == 0) {
        const int index = static_cast<int>(w.out->names.size());
        const long end = reference(w, from, to, role, declaration);
        expression(w, end, to, USE_USED);
        return index;
    }
    expression(w, from, to, USE_USED);
    return -1;
}

bool implied_do(Walk& w, long from, long to, int role);

// A list of I/O or DATA items, with implied DO loops; `role` for each
// item (USE_USED: each is an expression).
void item_list(Walk& w, long from, long to, int role)
{
    for (long at = from; at < to;) {
        const long end = piece_end(w, at, to);
        // An implied DO must fill its piece: the group has to end where the piece ends, so (A+B)*C
        // is no candidate. implied_do adds nothing to the output before it has found the loop
        // control, so when it returns false the piece can be read here without recording a name
        // twice.
        const bool group = w.text[at] == '(' && group_end(w, at, end) == end;
        if (!(group && w.depth < DEPTH_LIMIT && implied_do(w, at + 1, inner_end(w, at, end), role))) {
            if (role == USE_USED)
                expression(w, at, end, USE_USED);
            else
                item(w, at, end, role, false);
        }
        at = end + 1;
    }
}

// (items, I = first, last[, step]): false when [from, to) has no "I =".
bool implied_do(Walk& w, long from, long to, int role)
{
    long control = -1, equals = 0;
    for (long at = from; at < to;) {
        const long end = piece_end(w, at, to);
        if (at > from && word_equals(w, at, end, equals)) {
            control = at;
            break;
        }
        at = end + 1;
    }
    if (control < 0)
        return false;
    ++w.depth;
    item_list(w, from, control - 1, role);
    item(w, control, equals, USE_SET, false);
    expression(w, equals + 1, to, USE_USED);
    --w.depth;
    return true;
}

// A declared entity: name, bounds, length, initial value.
void entity(Walk& w, long from, long to, int role)
{
    // In A(N)*8 the name is declared, N in its bounds is used, and the rest after the lists is
    // read as an expression. Because the list is marked as a declaration's, it gives no arguments.
    if (from >= to || !is_letter(w.text[from]) || keyword_at(w, from) != 0) {
        expression(w, from, to, USE_USED);
        return;
    }
    const long end = reference(w, from, to, role, true);
    expression(w, end, to, USE_USED);
}

void entity_list(Walk& w, long from, long to, int role)
{
    for (long at = from; at < to;) {
        const long end = piece_end(w, at, to);
        entity(w, at, end, role);
        at = end + 1;
    }
}

// Past "::" when [from, size) has one at its top level; else `from`.
long past_colons(const Walk& w, long from)
{
    // A single ":" is stepped over and the search goes on. Colons of array bounds stand in
    // parentheses, so top_level doesn't see them. A "::" found gives a position at least two past
    // `from`, so a caller can take a result equal to `from` to mean there was none.
    for (long at = top_level(w, from, w.size, ':'); at >= 0;
         at = top_level(w, at + 1, w.size, ':')) {
        if (at + 1 < w.size && w.text[at + 1] == ':')
            return at + 2;
    }
    return from;
}

}  // namespace

namespace {

// --- The statements ---------------------------------------------------

void assignment(Walk& w, long from)
{
    // The first "=" outside parentheses splits the statement. Its left side is one item that is
    // set; without such an "=" the names are merely used.
    const long equals = top_level(w, from, w.size, '=');
    if (equals < 0) {
        expression(w, from, w.size, USE_USED);
        return;
    }
    const int target = item(w, from, equals, USE_SET, false);
    if (target >= 0) {
        RoleName& name = w.out->names[static_cast<std::size_t>(target)];
        // F(X)=... may set an array element or define a statement function, and the text alone
        // can't tell which. A target with a list is therefore marked, and the names after the "="
        // are marked below.
        name.defines = name.has_list;
    }
    // Names from this index on come from the right side, including those in nested lists, so the
    // loop at the end can mark them without passing a flag through the readers. The value begins
    // after "=>" in a pointer assignment.
    const std::size_t right = w.out->names.size();
    const long value = equals + 1 < w.size && w.text[equals + 1] == '>' ? equals + 2 : equals + 1;
    expression(w, value, w.size, USE_USED);
    for (std::size_t i = right; i < w.out->names.size(); ++i)
        w.out->names[i].after_equals = true;
}

long skip_digits(const Walk& w, long at)
{
    while (at < w.size && is_digit(w.text[at]))
        ++at;
    return at;
}

// DO [label[,]] var = first, last[, step]
void do_loop(Walk& w, long from)
{
    long at = skip_digits(w, after_keywords(w, from));
    if (at < w.size && w.text[at] == ',')
        ++at;
    const long equals = top_level(w, at, w.size, '=');
    if (equals < 0) {
        expression(w, at, w.size, USE_USED);
        return;
    }
    item(w, at, equals, USE_SET, false);
    expression(w, equals + 1, w.size, USE_USED);
}

// ASSIGN label TO var
void assign_statement(Walk& w, long from)
{
    // ASSIGN100TOK is passed in three steps: the keyword to 6, the label to 9, and TO to 11, where
    // the variable K begins. The outer after_keywords moves over TO only when it is among the
    // statement's keywords.
    const long at = after_keywords(w, skip_digits(w, after_keywords(w, from)));
    item(w, at, w.size, USE_SET, false);
}

void call_statement(Walk& w, long from)
{
    // Doesn't go through reference, because the callee gets its own role and mark and its list is
    // an argument list in any case. CALL S and CALL S(X) differ in has_list. Text after the
    // closing parenthesis isn't read.
    const long at = after_keywords(w, from);
    if (at >= w.size || !is_letter(w.text[at]))
        return;
    const long end = name_end(w.text, at, w.size);
    const int callee = add_name(w, at, end, USE_CALLED);
    w.out->names[static_cast<std::size_t>(callee)].call_target = true;
    if (end < w.size && w.text[end] == '(') {
        w.out->names[static_cast<std::size_t>(callee)].has_list = true;
        ++w.depth;
        argument_list(w, callee, end, group_end(w, end, w.size));
        --w.depth;
    }
}

// The specifiers that return a value, by statement.
struct OutputSpecifier {
    int kind;  // STATEMENT_*, or STATEMENT_EMPTY for every statement
    const char* word;
};

// A name given to one of these is recorded as set; a specifier that isn't listed has its value
// recorded as used. The statement matters: SIZE= returns a value in READ but not in the other
// kinds, while IOSTAT= and IOMSG= do so in each kind that reaches control_list.
const OutputSpecifier output_specifiers[] = {
    {STATEMENT_EMPTY, "IOSTAT"},        {STATEMENT_EMPTY, "IOMSG"},
    {STATEMENT_READ, "SIZE"},           {STATEMENT_OPEN, "NEWUNIT"},
    {STATEMENT_INQUIRE, "EXIST"},       {STATEMENT_INQUIRE, "OPENED"},
    {STATEMENT_INQUIRE, "NUMBER"},      {STATEMENT_INQUIRE, "NAMED"},
    {STATEMENT_INQUIRE, "NAME"},        {STATEMENT_INQUIRE, "ACCESS"},
    {STATEMENT_INQUIRE, "SEQUENTIAL"},  {STATEMENT_INQUIRE, "DIRECT"},
    {STATEMENT_INQUIRE, "FORM"},        {STATEMENT_INQUIRE, "FORMATTED"},
    {STATEMENT_INQUIRE, "UNFORMATTED"}, {STATEMENT_INQUIRE, "RECL"},
    {STATEMENT_INQUIRE, "NEXTREC"},     {STATEMENT_INQUIRE, "BLANK"},
    {STATEMENT_INQUIRE, "POSITION"},    {STATEMENT_INQUIRE, "ACTION"},
    {STATEMENT_INQUIRE, "READ"},        {STATEMENT_INQUIRE, "WRITE"},
    {STATEMENT_INQUIRE, "READWRITE"},   {STATEMENT_INQUIRE, "DELIM"},
    {STATEMENT_INQUIRE, "PAD"},         {STATEMENT_INQUIRE, "IOLENGTH"},
};

bool returns_value(const Walk& w, int kind, long at, long end)
{
    for (const OutputSpecifier& specifier : output_specifiers) {
        if ((specifier.kind == STATEMENT_EMPTY || specifier.kind == kind) &&
            same_word(w, at, end, specifier.word))
            return true;
    }
    return false;
}

// A WRITE's unit: a name alone may be an internal file.
void write_unit(Walk& w, long from, long to)
{
    if (from < to && is_letter(w.text[from]) && name_end(w.text, from, to) == to &&
        keyword_at(w, from) == 0) {
        const int index = add_name(w, from, to, USE_USED);
        w.out->names[static_cast<std::size_t>(index)].write_unit = true;
        return;
    }
    expression(w, from, to, USE_USED);
}

// (unit, format, SPECIFIER = value, ...)
void control_list(Walk& w, long from, long to, int kind)
{
    // Counts the pieces without a "word=" in front, so the first of them is the unit. In
    // WRITE(LINE,10,IOSTAT=K), LINE is position 1 and goes to write_unit, 10 is read as an
    // expression, and K is set. UNIT= leads to write_unit as well.
    int position = 0;
    for (long at = from; at < to;) {
        const long end = piece_end(w, at, to);
        long equals = 0;
        if (word_equals(w, at, end, equals)) {
            if (returns_value(w, kind, at, equals))
                item(w, equals + 1, end, USE_SET, false);
            else if (kind == STATEMENT_WRITE && same_word(w, at, equals, "UNIT"))
                write_unit(w, equals + 1, end);
            else
                expression(w, equals + 1, end, USE_USED);
        } else if (++position == 1 && kind == STATEMENT_WRITE) {
            write_unit(w, at, end);
        } else {
            expression(w, at, end, USE_USED);
        }
        at = end + 1;
    }
}

// READ (control) items, READ format, items; WRITE (control) items; PRINT
// format, items; the file statements with a control list or a unit.
void transfer_statement(Walk& w, long from, int kind, int item_role)
{
    const long at = after_keywords(w, from);
    if (at < w.size && w.text[at] == '(' && kind != STATEMENT_PRINT) {
        const long close = group_end(w, at, w.size);
        // READ and WRITE take a leading group as their control list whatever follows. For the
        // other kinds a "," right after the group means the parentheses are part of an expression,
        // and the whole is then read as used.
        if (kind == STATEMENT_READ || kind == STATEMENT_WRITE || close >= w.size ||
            w.text[close] != ',') {
            control_list(w, at + 1, inner_end(w, at, close), kind);
            // The list begins at `close`, just past the ")". In WRITE(6,*),X that is a comma,
            // which makes an empty first piece that records nothing, and X is then read as usual.
            item_list(w, close, w.size, item_role);
            return;
        }
    }
    if (kind != STATEMENT_READ && kind != STATEMENT_PRINT) {
        expression(w, at, w.size, USE_USED);
        return;
    }
    // The forms without a control list: in READ 10,A the piece before the first comma is the
    // format, and the rest are items, set for READ and used for PRINT.
    const long format = piece_end(w, at, w.size);
    expression(w, at, format, USE_USED);
    if (format < w.size)
        item_list(w, format + 1, w.size, item_role);
}

// DATA objects /values/ [,] objects /values/ ...
void data_statement(Walk& w, long from)
{
    // In DATA A,B/1,2/,C/3/ the first round gives the objects A,B and the values 1,2, passes the
    // comma, and the second takes C and 3. A slash inside parentheses doesn't split, so a division
    // in a subscript is left alone. If a slash is absent, what remains is read in the current part
    // and the loop ends.
    for (long at = after_keywords(w, from); at < w.size;) {
        const long slash = top_level(w, at, w.size, '/');
        item_list(w, at, slash < 0 ? w.size : slash, USE_DATA);
        if (slash < 0)
            return;
        const long close = top_level(w, slash + 1, w.size, '/');
        expression(w, slash + 1, close < 0 ? w.size : close, USE_USED);
        if (close < 0)
            return;
        at = close + 1;
        if (at < w.size && w.text[at] == ',')
            ++at;
    }
}

// PARAMETER (NAME = value, ...), with or without the parentheses.
void parameter_statement(Walk& w, long from)
{
    // With PARAMETER(N=10,M=N*2) the range narrows to the inside of the group; without parentheses
    // it runs to the end of the statement. N and M are declared, and the N after the second "=" is
    // a use. The name is added directly, since a constant has no list to read.
    long at = after_keywords(w, from), to = w.size;
    if (at < w.size && w.text[at] == '(') {
        const long close = group_end(w, at, w.size);
        to = inner_end(w, at, close);
        ++at;
    }
    while (at < to) {
        const long end = piece_end(w, at, to);
        long equals = 0;
        if (word_equals(w, at, end, equals)) {
            const int index = add_name(w, at, equals, USE_DECLARED);
            w.out->names[static_cast<std::size_t>(index)].declaration = true;
            expression(w, equals + 1, end, USE_USED);
        } else {
            expression(w, at, end, USE_USED);
        }
        at = end + 1;
    }
}

// The attributes before "::": their bounds used, INTENT's words passed
// over.
void attributes(Walk& w, long from, long to)
{
    // Keywords are passed before the bounds are read, so DIMENSION(N) leaves (N) and records N as
    // used. The text handed over may begin with the comma after the type; that gives an empty
    // piece, which adds nothing. Without the INTENT test, words in its list that aren't among the
    // statement's keywords would be recorded as names.
    for (long at = from; at < to;) {
        const long end = piece_end(w, at, to);
        const long word = after_keywords(w, at);
        if (!same_word(w, at, name_end(w.text, at, end), "INTENT"))
            expression(w, word, end, USE_USED);
        at = end + 1;
    }
}

// type[(kind)][*length][,] entities, or type[, attributes] :: entities
void type_statement(Walk& w, long from)
{
    // The order follows the text: a kind in parentheses, a "*" length, then attributes or
    // entities. In REAL*8X,Y(N) the keyword ends at 4 and the digits after "*" at 6, so X begins
    // there; X and Y are declared and N is used. The digits must be passed first, because an
    // entity has to begin with a letter.
    long at = after_keywords(w, from);
    if (at < w.size && w.text[at] == '(') {
        const long close = group_end(w, at, w.size);
        expression(w, at + 1, inner_end(w, at, close), USE_USED);
        at = close;
    }
    if (at < w.size && w.text[at] == '*') {
        ++at;
        if (at < w.size && w.text[at] == '(') {
            const long close = group_end(w, at, w.size);
            expression(w, at + 1, inner_end(w, at, close), USE_USED);
            at = close;
        } else {
            at = skip_digits(w, at);
        }
    }
    const long colons = past_colons(w, at);
    // past_colons returns two past the start of "::", so colons - 2 is where the attributes end.
    if (colons != at) {
        attributes(w, at, colons - 2);
        at = colons;
    } else if (at < w.size && w.text[at] == ',') {
        ++at;
    }
    entity_list(w, at, w.size, USE_DECLARED);
}

// DIMENSION, EXTERNAL, INTRINSIC, OPTIONAL, ALLOCATABLE, INTENT(...),
// PROCEDURE(...): names declared, after "::" where there is one.
void declared_names(Walk& w, long from)
{
    // A group right after the keyword, as in INTENT(IN) or PROCEDURE(P), is passed over unread, so
    // nothing in it is recorded. It has to go before the search for "::" and the entity list.
    long at = after_keywords(w, from);
    if (at < w.size && w.text[at] == '(')
        at = group_end(w, at, w.size);
    at = past_colons(w, at);
    entity_list(w, at, w.size, USE_DECLARED);
}

// COMMON and SAVE: names and /blocks/.
void block_list(Walk& w, long from)
{
    for (long at = after_keywords(w, from); at < w.size;) {
        const char c = w.text[at];
        if (c == '/') {
            // The search is a plain one, since a block name holds no strings or parentheses. Its
            // length is 0 when the "/" is the last character, and the block then runs to the end
            // of the text. Blank common, "//", has nothing between the slashes and records no
            // name.
            const char* close = static_cast<const char*>(
                std::memchr(w.text + at + 1, '/', static_cast<std::size_t>(w.size - at - 1)));
            const long end = close == nullptr ? w.size : close - w.text;
            if (end > at + 1 && is_letter(w.text[at + 1]))
                add_name(w, at + 1, name_end(w.text, at + 1, end), USE_DECLARED);
            at = end + 1;
        } else if (c == ',') {
            ++at;
        } else {
            // A piece here ends at "/" as well as ",", which piece_end doesn't do: in
            // COMMON/X/A(5),B/Y/C the entity B must stop before the next block. Groups are jumped
            // so that commas between bounds don't split A(5,5).
            long end = at;
            while (end < w.size && w.text[end] != ',' && w.text[end] != '/')
                end = w.text[end] == '(' ? group_end(w, end, w.size) : end + 1;
            entity(w, at, end, USE_DECLARED);
            at = end;
        }
    }
}

void equivalence_statement(Walk& w, long from)
{
    // Anything outside the groups, such as the comma in (A(1),B),(C,D), is stepped over. Names in
    // a group are read as declarations, so the subscript of A(1) is an expression and not an
    // argument list.
    for (long at = after_keywords(w, from); at < w.size;) {
        if (w.text[at] != '(') {
            ++at;
            continue;
        }
        const long close = group_end(w, at, w.size), to = inner_end(w, at, close);
        for (long piece = at + 1; piece < to;) {
            const long end = piece_end(w, piece, to);
            item(w, piece, end, USE_DECLARED, true);
            piece = end + 1;
        }
        at = close;
    }
}

// ENTRY name (arguments): the name and its dummy arguments declared.
void entry_statement(Walk& w, long from)
{
    // Dummy arguments are added by name alone, with no owner or position. One that doesn't begin
    // with a letter, such as the "*" of an alternate return, is left out.
    const long at = after_keywords(w, from);
    if (at >= w.size || !is_letter(w.text[at]))
        return;
    const long end = name_end(w.text, at, w.size);
    add_name(w, at, end, USE_DECLARED);
    if (end >= w.size || w.text[end] != '(')
        return;
    const long close = group_end(w, end, w.size), to = inner_end(w, end, close);
    for (long piece = end + 1; piece < to;) {
        const long piece_to = piece_end(w, piece, to);
        if (is_letter(w.text[piece]))
            add_name(w, piece, name_end(w.text, piece, piece_to), USE_DECLARED);
        piece = piece_to + 1;
    }
}

// ALLOCATE (objects with bounds, STAT = var), DEALLOCATE (objects)
void allocate_statement(Walk& w, long from)
{
    // In ALLOCATE(A(N),STAT=K) both A and K are set and N is used. Passing `true` for A makes its
    // list bounds instead of arguments. DEALLOCATE comes here too, so the names it frees also
    // count as set.
    const long at = after_keywords(w, from);
    if (at >= w.size || w.text[at] != '(') {
        expression(w, at, w.size, USE_USED);
        return;
    }
    const long close = group_end(w, at, w.size), to = inner_end(w, at, close);
    for (long piece = at + 1; piece < to;) {
        const long end = piece_end(w, piece, to);
        long equals = 0;
        if (word_equals(w, piece, end, equals))
            item(w, equals + 1, end, USE_SET, false);
        else
            item(w, piece, end, USE_SET, true);
        piece = end + 1;
    }
}

void statement_at(Walk& w, long from, int kind);

// IF (condition) statement
void logical_if(Walk& w, long from)
{
    const StatementClass& statement = *w.statement;
    const long nested = statement.nested_start;
    // nested_start comes from the classification and must lie after `from` and within the text. A
    // nested logical IF is refused, which keeps statement_at and this function from calling each
    // other more than once. In these cases the names of the whole statement are read as used.
    if (nested <= from || nested > w.size || statement.nested_kind == STATEMENT_LOGICAL_IF) {
        expression(w, from, w.size, USE_USED);
        return;
    }
    expression(w, from, nested, USE_USED);
    statement_at(w, nested, statement.nested_kind);
}

// A construct name "NAME:" before a statement is passed over.
long past_construct_name(const Walk& w, long from)
{
    // For OUTER:DOI=1,5 the name ends at 5 and the statement begins at 6. A "::" and a word that
    // is a keyword are left alone, so REAL::X keeps its start.
    const long end = name_end(w.text, from, w.size);
    if (end > from && end + 1 < w.size && w.text[end] == ':' && w.text[end + 1] != ':' &&
        keyword_at(w, from) == 0)
        return end + 1;
    return from;
}

void statement_at(Walk& w, long from, int kind)
{
    // Has to come before the dispatch: the readers call after_keywords at `from`, which would stop
    // at once on a construct name.
    from = past_construct_name(w, from);
    switch (kind) {
    case STATEMENT_ASSIGNMENT: assignment(w, from); break;
    case STATEMENT_LOGICAL_IF: logical_if(w, from); break;
    case STATEMENT_DO: do_loop(w, from); break;
    case STATEMENT_ASSIGN: assign_statement(w, from); break;
    case STATEMENT_CALL: call_statement(w, from); break;
    case STATEMENT_READ: transfer_statement(w, from, kind, USE_SET); break;
    case STATEMENT_WRITE:
    case STATEMENT_PRINT:
    case STATEMENT_OPEN:
    case STATEMENT_CLOSE:
    case STATEMENT_INQUIRE:
    case STATEMENT_BACKSPACE:
    case STATEMENT_END_FILE:
    case STATEMENT_REWIND: transfer_statement(w, from, kind, USE_USED); break;
    case STATEMENT_DATA: data_statement(w, from); break;
    case STATEMENT_PARAMETER: parameter_statement(w, from); break;
    case STATEMENT_TYPE: type_statement(w, from); break;
    case STATEMENT_INTRINSIC:
        w.out->intrinsic_statement = true;
        declared_names(w, from);
        break;
    case STATEMENT_DIMENSION:
    case STATEMENT_EXTERNAL:
    case STATEMENT_ALLOCATABLE:
    case STATEMENT_INTENT:
    case STATEMENT_OPTIONAL:
    case STATEMENT_PROCEDURE: declared_names(w, from); break;
    case STATEMENT_COMMON:
    case STATEMENT_SAVE: block_list(w, from); break;
    case STATEMENT_EQUIVALENCE: equivalence_statement(w, from); break;
    case STATEMENT_ENTRY: entry_statement(w, from); break;
    case STATEMENT_ALLOCATE:
    case STATEMENT_DEALLOCATE: allocate_statement(w, from); break;
    // These kinds record nothing here, not even the unit's name or its dummy arguments; the offset
    // and length of the name are in the StatementClass.
    case STATEMENT_EMPTY:
    case STATEMENT_PROGRAM:
    case STATEMENT_SUBROUTINE:
    case STATEMENT_FUNCTION:
    case STATEMENT_BLOCK_DATA:
    case STATEMENT_END_OF_UNIT:
    case STATEMENT_FORMAT:
    case STATEMENT_IMPLICIT:
    case STATEMENT_INCLUDE:
    case STATEMENT_USE:
    case STATEMENT_INTERFACE:
    case STATEMENT_END_INTERFACE:
    case STATEMENT_CONTAINS: break;
    // Whatever has no reader of its own, such as a block or arithmetic IF, DO WHILE or GO TO, gets
    // its names recorded as used, with keywords skipped by expression.
    default: expression(w, from, w.size, USE_USED); break;
    }
}

}  // namespace

const char* use_role_word(int role)
{
    // Indexed by role, so the order of these words must follow the values of the USE_ constants.
    static const char* const words[USE_ROLE_COUNT] = {"declared", "set",    "data",
                                                      "used",     "passed", "called"};
    return role >= 0 && role < USE_ROLE_COUNT ? words[role] : "?";
}

void read_statement_roles(const char* text, const long* offsets, long length,
                          const StatementClass& statement, bool double_quotes,
                          StatementRoles& out)
{
    // The output is emptied before the checks, so a null or empty text leaves no results from the
    // statement before. `statement` must be the classification of this same text, since its
    // keyword offsets are looked up at positions in it.
    out.names.clear();
    out.arguments.clear();
    out.intrinsic_statement = false;
    if (text == nullptr || length <= 0)
        return;
    Walk w{text, offsets, length, &statement, double_quotes, &out, 0};
    statement_at(w, 0, statement.kind);
}

// --- Actual arguments and their types ------------------------------------

namespace {

// A Walk over text alone, for the readers above that need one.
Walk plain_walk(const char* text, const long* offsets, long to, bool double_quotes)
{
    // Walk holds a pointer to a classification, so the empty one is static and outlives the call.
    // `out` is null: the scanners such as group_end, piece_end and top_level may be used with this
    // walk, but expression, reference and item would write through the null pointer. The size is
    // `to`, so skip_digits stops at the end of the range and not of the text.
    static const StatementClass no_keywords;
    return Walk{text, offsets, to, &no_keywords, double_quotes, nullptr, 0};
}

// The characters of the string [at, end): its doubled quotes count once.
long string_length(const char* text, long at, long end)
{
    // For 'IT''S' from 0 to 7 the loop visits I, T, one quote and S and gives 4: on the quote at 3
    // it moves on to 4, and the loop's own step goes on to 5.
    long length = 0;
    for (long k = at + 1; k + 1 < end; ++k, ++length) {
        if (text[k] == text[at])
            ++k;
    }
    return length;
}

// A literal that fills [from, to): a signed number, a dotted constant, a
// string or a complex constant.
bool literal(const Walk& w, long from, long to, ActualLiteral& out)
{
    // A sign is accepted before numbers alone; the other branches require at == from, so -'A' and
    // +.TRUE. are refused. `out` is written before the outcome is known, so after false its
    // contents mean nothing, and actual_shape resets it.
    long at = from;
    if (at < to && (w.text[at] == '+' || w.text[at] == '-'))
        ++at;
    if (at >= to)
        return false;
    const char c = w.text[at];
    out.shape = ACTUAL_CONSTANT;
    if (is_digit(c) || (c == '.' && at + 1 < to && is_digit(w.text[at + 1]))) {
        bool real = false, double_precision = false, kind = false;
        // The number must reach `to`, so 1+2 is no literal although it begins with one.
        if (number_end(w.text, at, to, real, double_precision, kind) != to)
            return false;
        out.type = real ? TYPE_REAL : TYPE_INTEGER;
        out.double_precision = double_precision;
        out.kind_given = kind;
        return true;
    }
    if (c == '.' && at == from && dotted_end(w.text, at, to) == to &&
        (same_word(w, at, to, ".TRUE.") || same_word(w, at, to, ".FALSE."))) {
        out.type = TYPE_LOGICAL;
        return true;
    }
    if (is_quote(w, c) && at == from && string_end(w.text, at, to) == to) {
        out.type = TYPE_CHARACTER;
        out.length = string_length(w.text, at, to);
        return true;
    }
    // For (1.0,-2D0) each part is read as a literal with its own sign. The second is double
    // precision, and one such part is enough to make the whole constant so; the same goes for a
    // kind suffix. Logical and string parts are refused.
    if (c == '(' && at == from && group_end(w, at, to) == to) {
        const long inside = inner_end(w, at, to);
        const long comma = top_level(w, at + 1, inside, ',');
        ActualLiteral real_part, imaginary_part;
        if (comma < 0 || !literal(w, at + 1, comma, real_part) ||
            !literal(w, comma + 1, inside, imaginary_part) ||
            real_part.type == TYPE_CHARACTER || real_part.type == TYPE_LOGICAL ||
            imaginary_part.type == TYPE_CHARACTER || imaginary_part.type == TYPE_LOGICAL)
            return false;
        out.type = TYPE_COMPLEX;
        out.double_precision = real_part.double_precision || imaginary_part.double_precision;
        out.kind_given = real_part.kind_given || imaginary_part.kind_given;
        return true;
    }
    return false;
}

}  // namespace

ActualLiteral actual_shape(const char* text, const long* offsets, long from, long to,
                           bool double_quotes)
{
    ActualLiteral out;
    if (text == nullptr || from >= to)
        return out;
    const Walk w = plain_walk(text, offsets, to, double_quotes);
    const char c = text[from];
    // At least one digit must follow and the digits must fill the argument: *10 is a label, while
    // a lone "*" or *10+1 isn't.
    if ((c == '*' || c == '&') && from + 1 < to && skip_digits(w, from + 1) == to) {
        out.shape = ACTUAL_LABEL;
        return out;
    }
    if (is_digit(c)) {
        long characters = 0;
        if (hollerith_end(text, offsets, from, from, to, characters) == to) {
            out.shape = ACTUAL_HOLLERITH;
            out.length = characters;
            return out;
        }
    }
    if (literal(w, from, to, out))
        return out;
    // literal may have left a shape and a type behind before it failed; without this reset X+1
    // would come back as a constant.
    out = ActualLiteral{};
    if (is_letter(c)) {
        long end = name_end(text, from, to);
        if (end == to) {
            out.shape = ACTUAL_NAME;
            return out;
        }
        // Up to two lists may follow the name, subscripts or arguments and then a substring.
        // A(I)(1:2) ends at `to` and is a reference; A(I)+1 doesn't, so the default result stands.
        for (int lists = 0; lists < 2 && end < to && text[end] == '('; ++lists)
            end = group_end(w, end, to);
        if (end == to)
            out.shape = ACTUAL_REFERENCE;
    }
    return out;
}

namespace {

// How an intrinsic function's result is typed.
enum ResultRule {
    RESULT_FIXED,     // `type` of `size` (a LiteralSizes kind, below)
    RESULT_ARGUMENT,  // the first argument's
    RESULT_WIDEST,    // the widest of its arguments' (MAX, MIN)
    RESULT_PART,      // the real part's of a complex argument, else the argument's (ABS)
};

// Sizes relative to the caller's LiteralSizes, worked out by fixed_size: SIZE_DOUBLE is twice the
// default size of the row's type.
enum SizeKind { SIZE_DEFAULT, SIZE_DOUBLE, SIZE_ONE, SIZE_UNKNOWN };

// One row of the table below. `type` and `size` are read for RESULT_FIXED alone; the rows with
// other rules hold placeholders there and get their answer from the arguments.
struct IntrinsicResult {
    const char* name;
    int rule;
    int type;
    int size;
};

// The intrinsic functions of Fortran 77 and the common later ones.
const IntrinsicResult intrinsic_results[] = {
    {"INT", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"IFIX", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"IDINT", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"NINT", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"IDNINT", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"LEN", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"LEN_TRIM", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"INDEX", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"ICHAR", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"IACHAR", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"MAX0", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"MIN0", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"MAX1", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"MIN1", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"IABS", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"ISIGN", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"IDIM", RESULT_FIXED, TYPE_INTEGER, SIZE_DEFAULT},
    {"MOD", RESULT_WIDEST, 0, SIZE_UNKNOWN},
    {"REAL", RESULT_FIXED, TYPE_REAL, SIZE_DEFAULT},
    {"FLOAT", RESULT_FIXED, TYPE_REAL, SIZE_DEFAULT},
    {"SNGL", RESULT_FIXED, TYPE_REAL, SIZE_DEFAULT},
    {"AIMAG", RESULT_FIXED, TYPE_REAL, SIZE_DEFAULT},
    {"CABS", RESULT_FIXED, TYPE_REAL, SIZE_DEFAULT},
    {"AMAX0", RESULT_FIXED, TYPE_REAL, SIZE_DEFAULT},
    {"AMIN0", RESULT_FIXED, TYPE_REAL, SIZE_DEFAULT},
    {"AMAX1", RESULT_FIXED, TYPE_REAL, SIZE_DEFAULT},
    {"AMIN1", RESULT_FIXED, TYPE_REAL, SIZE_DEFAULT},
    {"ALOG", RESULT_FIXED, TYPE_REAL, SIZE_DEFAULT},
    {"ALOG10", RESULT_FIXED, TYPE_REAL, SIZE_DEFAULT},
    {"AMOD", RESULT_FIXED, TYPE_REAL, SIZE_DEFAULT},
    {"DBLE", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DFLOAT", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DREAL", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DIMAG", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DABS", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DSQRT", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DEXP", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DLOG", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DLOG10", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DSIN", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DCOS", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DTAN", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DASIN", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DACOS", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DATAN", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DATAN2", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DSINH", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DCOSH", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DTANH", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DMAX1", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DMIN1", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DSIGN", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DMOD", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DINT", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DNINT", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DDIM", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"DPROD", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"CDABS", RESULT_FIXED, TYPE_REAL, SIZE_DOUBLE},
    {"CMPLX", RESULT_FIXED, TYPE_COMPLEX, SIZE_DEFAULT},
    {"DCMPLX", RESULT_FIXED, TYPE_COMPLEX, SIZE_DOUBLE},
    {"DCONJG", RESULT_FIXED, TYPE_COMPLEX, SIZE_DOUBLE},
    {"CSQRT", RESULT_FIXED, TYPE_COMPLEX, SIZE_DEFAULT},
    {"CEXP", RESULT_FIXED, TYPE_COMPLEX, SIZE_DEFAULT},
    {"CLOG", RESULT_FIXED, TYPE_COMPLEX, SIZE_DEFAULT},
    {"CSIN", RESULT_FIXED, TYPE_COMPLEX, SIZE_DEFAULT},
    {"CCOS", RESULT_FIXED, TYPE_COMPLEX, SIZE_DEFAULT},
    {"CDSQRT", RESULT_FIXED, TYPE_COMPLEX, SIZE_DOUBLE},
    {"CDEXP", RESULT_FIXED, TYPE_COMPLEX, SIZE_DOUBLE},
    {"CDLOG", RESULT_FIXED, TYPE_COMPLEX, SIZE_DOUBLE},
    {"LGE", RESULT_FIXED, TYPE_LOGICAL, SIZE_DEFAULT},
    {"LGT", RESULT_FIXED, TYPE_LOGICAL, SIZE_DEFAULT},
    {"LLE", RESULT_FIXED, TYPE_LOGICAL, SIZE_DEFAULT},
    {"LLT", RESULT_FIXED, TYPE_LOGICAL, SIZE_DEFAULT},
    {"CHAR", RESULT_FIXED, TYPE_CHARACTER, SIZE_ONE},
    {"ACHAR", RESULT_FIXED, TYPE_CHARACTER, SIZE_ONE},
    {"ABS", RESULT_PART, 0, SIZE_UNKNOWN},
    {"SQRT", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"EXP", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"LOG", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"LOG10", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"SIN", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"COS", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"TAN", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"ASIN", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"ACOS", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"ATAN", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"ATAN2", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"SINH", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"COSH", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"TANH", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"SIGN", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"DIM", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"AINT", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"ANINT", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"CONJG", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"EPSILON", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"HUGE", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"TINY", RESULT_ARGUMENT, 0, SIZE_UNKNOWN},
    {"MAX", RESULT_WIDEST, 0, SIZE_UNKNOWN},
    {"MIN", RESULT_WIDEST, 0, SIZE_UNKNOWN},
};

// Matches length and bytes exactly, so the name needs no terminating NUL but must be in upper
// case. The result points into the static table; null means the name isn't listed.
const IntrinsicResult* intrinsic_result(const char* name, long length)
{
    for (const IntrinsicResult& result : intrinsic_results) {
        if (std::strlen(result.name) == static_cast<std::size_t>(length) &&
            std::memcmp(result.name, name, static_cast<std::size_t>(length)) == 0)
            return &result;
    }
    return nullptr;
}

// The state for typing an expression: a walk that records nothing, the default sizes, and the
// callback that tells what the unit knows about a name. `depth` here counts nested type_of calls,
// and w.depth isn't used for that.
struct Typer {
    Walk w;
    const LiteralSizes* sizes;
    NameFactsOf facts;
    void* context;
    int depth;
};

OperandType unknown_type()
{
    return OperandType{};
}

bool numeric(int type)
{
    return type == TYPE_INTEGER || type == TYPE_REAL || type == TYPE_COMPLEX;
}

// Anything that is neither integer nor real ranks 3, so the types must have passed numeric()
// first, as wider makes sure.
int numeric_rank(int type)
{
    return type == TYPE_INTEGER ? 1 : type == TYPE_REAL ? 2 : 3;
}

// The type of an arithmetic operation on `a` and `b`.
OperandType wider(OperandType a, OperandType b)
{
    // The higher-ranked type wins, and size is counted among operands that matter to it. INTEGER
    // of 4 with REAL of 8 gives REAL of 8, the integer counting as 0. REAL of 8 with COMPLEX of 8
    // gives COMPLEX of 16, as the real one is doubled. An unknown size on either side makes the
    // size unknown but keeps the type.
    if (!numeric(a.type) || !numeric(b.type))
        return unknown_type();
    OperandType result;
    result.type = numeric_rank(a.type) >= numeric_rank(b.type) ? a.type : b.type;
    // A complex operand of a real one's precision: twice its size.
    const auto as_result = [&result](OperandType t) -> long {
        if (t.size < 0)
            return -1;
        if (result.type == TYPE_COMPLEX && t.type == TYPE_REAL)
            return 2 * t.size;
        return t.type == result.type ? t.size : 0;
    };
    const long sa = as_result(a), sb = as_result(b);
    result.size = sa < 0 || sb < 0 ? -1 : sa > sb ? sa : sb;
    if (result.size == 0)
        result.size = -1;
    return result;
}

long literal_size(const Typer& t, const ActualLiteral& literal)
{
    // A kind suffix isn't interpreted, so its size is unknown (-1). Otherwise a double-precision
    // real or complex takes twice the default size, and a string its length in characters.
    if (literal.kind_given)
        return -1;
    switch (literal.type) {
    case TYPE_INTEGER: return t.sizes->integer;
    case TYPE_REAL: return literal.double_precision ? 2 * t.sizes->real : t.sizes->real;
    case TYPE_COMPLEX: return literal.double_precision ? 2 * t.sizes->complex : t.sizes->complex;
    case TYPE_LOGICAL: return t.sizes->logical;
    case TYPE_CHARACTER: return literal.length;
    default: return -1;
    }
}

OperandType typed(int type, long size)
{
    OperandType result;
    result.type = type;
    result.size = size;
    return result;
}

// Declared ahead because the typing functions are mutually recursive: type_of calls operand_type,
// which calls name_type, then intrinsic_type, which calls type_of for the arguments.
OperandType type_of(Typer& t, long from, long to);

long fixed_size(const Typer& t, const IntrinsicResult& result)
{
    const LiteralSizes& s = *t.sizes;
    // CHARACTER has no branch and falls through to the real size; the CHARACTER rows use SIZE_ONE,
    // which doesn't read the base. A new CHARACTER row with SIZE_DEFAULT would get the size of a
    // real.
    const long base = result.type == TYPE_INTEGER   ? s.integer
                      : result.type == TYPE_COMPLEX ? s.complex
                      : result.type == TYPE_LOGICAL ? s.logical
                                                    : s.real;
    switch (result.size) {
    case SIZE_DEFAULT: return base;
    case SIZE_DOUBLE: return 2 * base;
    case SIZE_ONE: return 1;
    default: return -1;
    }
}

// An intrinsic function's result on the list [open, close).
OperandType intrinsic_type(Typer& t, const IntrinsicResult& result, long open, long close)
{
    // A fixed result doesn't look at the arguments; the other rules need at least one. ABS of a
    // COMPLEX of 16 gives REAL of 8, since the size covers both parts. For MAX and MIN the
    // arguments are folded with wider, and the loop stops as soon as the type becomes unknown.
    if (result.rule == RESULT_FIXED)
        return typed(result.type, fixed_size(t, result));
    const long to = inner_end(t.w, open, close);
    if (open + 1 >= to)
        return unknown_type();
    const long first_end = piece_end(t.w, open + 1, to);
    OperandType first = type_of(t, open + 1, first_end);
    if (result.rule == RESULT_PART && first.type == TYPE_COMPLEX)
        return typed(TYPE_REAL, first.size < 0 ? -1 : first.size / 2);
    if (result.rule != RESULT_WIDEST)
        return first;
    for (long at = first_end + 1; at < to && first.type != 0;) {
        const long end = piece_end(t.w, at, to);
        first = wider(first, type_of(t, at, end));
        at = end + 1;
    }
    return first;
}

// The length of a substring (a:b) of integer literals, else -1.
long substring_length(const Typer& t, long open, long close)
{
    // S(2:5) gives 5 - 2 + 1 = 4 and S(:3) gives 3, a missing first bound being 1. An open end as
    // in S(2:), or a bound that isn't plain digits, gives -1. Bounds of more than 9 digits are
    // refused, which keeps the value within a long.
    const long to = inner_end(t.w, open, close);
    const long colon = top_level(t.w, open + 1, to, ':');
    if (colon < 0)
        return -1;
    const auto value = [&t](long from, long end) -> long {
        long v = 0;
        if (from >= end || end - from > 9)
            return -1;
        for (long k = from; k < end; ++k) {
            if (!is_digit(t.w.text[k]))
                return -1;
            v = v * 10 + (t.w.text[k] - '0');
        }
        return v;
    };
    const long first = colon == open + 1 ? 1 : value(open + 1, colon);
    const long last = value(colon + 1, to);
    return first < 1 || last < first ? -1 : last - first + 1;
}

// The name at `at` with its lists: its type, and its end.
OperandType name_type(Typer& t, long at, long to, long& end)
{
    const long length = name_end(t.w.text, at, to) - at;
    // `end` is set here before the first return, since type_of continues from it whatever the type
    // turns out to be.
    end = at + length;
    const NameFacts facts = t.facts(t.context, t.w.text + at, length);
    if (end >= to || t.w.text[end] != '(')
        return facts.recorded ? facts.type : unknown_type();
    const long open = end;
    end = group_end(t.w, open, to);
    long substring = -1;
    if (end < to && t.w.text[end] == '(') {
        substring = end;
        end = group_end(t.w, end, to);
    }
    // What the unit records comes before the intrinsic table, so an array named MAX isn't taken
    // for the function. The group's end is worked out again below, because `end` may have moved
    // past a second list.
    if (!facts.recorded) {
        const IntrinsicResult* result = intrinsic_result(t.w.text + at, length);
        if (result == nullptr || t.depth >= DEPTH_LIMIT)
            return unknown_type();
        return intrinsic_type(t, *result, open, group_end(t.w, open, to));
    }
    OperandType type = facts.type;
    // For a plain CHARACTER variable S(2:5) the first list is the range and the size becomes 4.
    // For an array element A(I) there is no range and the declared length stays; A(I)(1:3) takes 3
    // from the second list. A function's list holds arguments, so its type is left as recorded.
    if (type.type == TYPE_CHARACTER && !facts.function) {
        // An element of a CHARACTER array keeps its length; a substring
        // has the length of its range.
        const long range = substring >= 0 ? substring : facts.element ? -1 : open;
        if (range >= 0)
            type.size = substring_length(t, range, group_end(t.w, range, to));
    }
    return type;
}

// One operand at `at`: its type and end.
OperandType operand_type(Typer& t, long at, long to, long& end)
{
    // `end` is set past `at` on every path, an unknown character counting as one, so type_of moves
    // forward on any text.
    ActualLiteral literal_found;
    const char c = t.w.text[at];
    if (is_letter(c))
        return name_type(t, at, to, end);
    if (c == '(') {
        end = group_end(t.w, at, to);
        // A complex constant is tried before the group is read as an expression, since type_of has
        // no notion of the comma between its parts. (5) has no comma, so it falls through and its
        // inside is typed.
        if (literal(t.w, at, end, literal_found))
            return typed(literal_found.type, literal_size(t, literal_found));
        if (t.depth >= DEPTH_LIMIT)
            return unknown_type();
        return type_of(t, at + 1, inner_end(t.w, at, end));
    }
    if (is_quote(t.w, c)) {
        end = string_end(t.w.text, at, to);
        return typed(TYPE_CHARACTER, string_length(t.w.text, at, end));
    }
    if (c == '.') {
        const long dotted = dotted_end(t.w.text, at, to);
        if (dotted >= 0) {
            end = dotted;
            if (same_word(t.w, at, end, ".TRUE.") || same_word(t.w, at, end, ".FALSE."))
                return typed(TYPE_LOGICAL, t.sizes->logical);
            return unknown_type();
        }
    }
    if (is_digit(c) || c == '.') {
        bool real = false, double_precision = false, kind = false;
        end = number_end(t.w.text, at, to, real, double_precision, kind);
        if (end == at)
            end = at + 1;
        ActualLiteral number;
        number.type = real ? TYPE_REAL : TYPE_INTEGER;
        number.double_precision = double_precision;
        number.kind_given = kind;
        return typed(number.type, literal_size(t, number));
    }
    end = at + 1;
    return unknown_type();
}

// Operators between operands: what they make of the expression.
enum OperatorClass { OPERATOR_ARITHMETIC, OPERATOR_CONCATENATION, OPERATOR_LOGICAL };

// The operator at `at`, and its end.
int operator_at(const Typer& t, long at, long to, long& end)
{
    // Two-character operators must be taken whole: if ** ended after one star, type_of would read
    // the second as an operand and the type would be lost. "//" is tested before the comparisons,
    // so /= and // are kept apart and a single "/" remains a division.
    const char c = t.w.text[at];
    end = at + 1;
    if (c == '.') {
        const long dotted = dotted_end(t.w.text, at, to);
        if (dotted >= 0)
            end = dotted;
        return OPERATOR_LOGICAL;  // .EQ. .AND. and the like
    }
    if (c == '/' && at + 1 < to && t.w.text[at + 1] == '/') {
        end = at + 2;
        return OPERATOR_CONCATENATION;
    }
    if (c == '<' || c == '>' || c == '=' || (c == '/' && at + 1 < to && t.w.text[at + 1] == '=')) {
        while (end < to && (t.w.text[end] == '=' || t.w.text[end] == '>'))
            ++end;
        return OPERATOR_LOGICAL;
    }
    if (c == '*' && at + 1 < to && t.w.text[at + 1] == '*')
        end = at + 2;
    return OPERATOR_ARITHMETIC;
}

OperandType type_of(Typer& t, long from, long to)
{
    if (from >= to)
        return unknown_type();
    // Raised once per nested expression and lowered before the returns below; operand_type and
    // name_type test it before they descend.
    ++t.depth;
    OperandType arithmetic;  // of the run of arithmetic operands so far
    bool run_starts = true, logical = false, concatenated = false, unknown = false;
    long length = 0;
    for (long at = from; at < to;) {
        const char c = t.w.text[at];
        long end = at;
        // A sign counts as such only where a run begins: at the start, or after a comparison,
        // logical operator or concatenation, as in A.LT.-B.
        if (run_starts && (c == '+' || c == '-')) {
            ++at;  // a sign
            continue;
        }
        const long dotted = c == '.' ? dotted_end(t.w.text, at, to) : -1;
        if (dotted >= 0 && !same_word(t.w, at, dotted, ".TRUE.") &&
            !same_word(t.w, at, dotted, ".FALSE.")) {
            logical = true;  // .NOT. before an operand
            at = dotted;
            continue;
        }
        const OperandType operand = operand_type(t, at, to, end);
        unknown = unknown || operand.type == 0;
        arithmetic = run_starts ? operand : wider(arithmetic, operand);
        run_starts = false;
        // Adds up the pieces of a concatenation: 'AB'//'CDE' gives 2 + 3 = 5. Once a length is
        // unknown the sum stays at -1.
        if (operand.type == TYPE_CHARACTER)
            length = length < 0 || operand.size < 0 ? -1 : length + operand.size;
        at = end;
        if (at >= to)
            break;
        const int kind = operator_at(t, at, to, end);
        logical = logical || kind == OPERATOR_LOGICAL;
        concatenated = concatenated || kind == OPERATOR_CONCATENATION;
        // A comparison, logical operator or concatenation closes the arithmetic run, so the next
        // operand starts afresh and isn't combined with the one before it.
        run_starts = kind != OPERATOR_ARITHMETIC;
        at = end;
    }
    --t.depth;
    // The order of these tests matters. A comparison or logical operator makes the result LOGICAL
    // even when an operand is unknown, as in X.LT.G(Y) with G unrecorded; for the other operators
    // one unknown operand makes the whole unknown.
    if (logical)
        return typed(TYPE_LOGICAL, t.sizes->logical);
    if (unknown)
        return unknown_type();
    if (concatenated)
        return typed(TYPE_CHARACTER, length);
    return arithmetic;
}

}  // namespace

OperandType expression_type(const char* text, const long* offsets, long from, long to,
                            bool double_quotes, const LiteralSizes& sizes, NameFactsOf facts,
                            void* context)
{
    // `facts` is called with a pointer into `text` and a length, so the name it gets isn't
    // NUL-terminated; `context` is handed to it as given. The sizes are held by address for this
    // call alone.
    if (text == nullptr || from >= to || facts == nullptr)
        return OperandType{};
    Typer t{plain_walk(text, offsets, to, double_quotes), &sizes, facts, context, 0};
    return type_of(t, from, to);
}
