// Statement classes for the standard reading: the table of statement
// keywords with what may follow each, the small readers of those
// followers, and the classification of one compact statement text.
// Blanks are gone from the text, so a keyword is found by its letters at
// the start of the statement or at a place its statement gives it.

#include "scan/statement_classes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// What may follow a statement keyword; each has a reader below.
enum Follow {
    FOLLOW_NAMES,           // names and expressions only: no keyword after it
    FOLLOW_END_OF_TEXT,     // nothing at all
    FOLLOW_CONSTRUCT_NAME,  // at most a construct name, not a keyword
    FOLLOW_UNIT_NAME,       // a name, then whatever (arguments)
    FOLLOW_OPTIONAL_NAME,   // an optional name, then nothing (END SUBROUTINE S)
    FOLLOW_CALL,
    FOLLOW_CONTROL_LIST,    // an optional (...) whose "word=" items are specifiers
    FOLLOW_IF,
    FOLLOW_ELSE_IF,
    FOLLOW_DO,
    FOLLOW_ASSIGN,
    FOLLOW_TYPE,            // a type keyword: a declaration or a function head
    FOLLOW_PREFIX,          // RECURSIVE, PURE, ELEMENTAL: a unit head
    FOLLOW_IMPLICIT,
    FOLLOW_USE,
    FOLLOW_PROCEDURE,
    FOLLOW_INTENT,
    FOLLOW_INCLUDE,
};

struct StatementKeyword {
    const char* words;  // the keyword's words, one blank between two
    int kind;           // a StatementKind
    int follows;        // a Follow
    int ends;           // END <unit>: the unit kind; else STATEMENT_EMPTY
};

// Looked up in order and the first entry that matches is taken, so an
// entry stands before every entry whose words begin it: "DOUBLE PRECISION"
// before "DO", "ELSE IF" before "ELSE", every "END ..." before "END".
const StatementKeyword statement_keywords[] = {
    {"ALLOCATABLE", STATEMENT_ALLOCATABLE, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"ALLOCATE", STATEMENT_ALLOCATE, FOLLOW_CONTROL_LIST, STATEMENT_EMPTY},
    {"ASSIGN", STATEMENT_ASSIGN, FOLLOW_ASSIGN, STATEMENT_EMPTY},
    {"BACKSPACE", STATEMENT_BACKSPACE, FOLLOW_CONTROL_LIST, STATEMENT_EMPTY},
    {"BLOCK DATA", STATEMENT_BLOCK_DATA, FOLLOW_OPTIONAL_NAME, STATEMENT_EMPTY},
    {"CALL", STATEMENT_CALL, FOLLOW_CALL, STATEMENT_EMPTY},
    {"CHARACTER", STATEMENT_TYPE, FOLLOW_TYPE, STATEMENT_EMPTY},
    {"CLOSE", STATEMENT_CLOSE, FOLLOW_CONTROL_LIST, STATEMENT_EMPTY},
    {"COMMON", STATEMENT_COMMON, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"COMPLEX", STATEMENT_TYPE, FOLLOW_TYPE, STATEMENT_EMPTY},
    {"CONTAINS", STATEMENT_CONTAINS, FOLLOW_END_OF_TEXT, STATEMENT_EMPTY},
    {"CONTINUE", STATEMENT_CONTINUE, FOLLOW_END_OF_TEXT, STATEMENT_EMPTY},
    {"CYCLE", STATEMENT_CYCLE, FOLLOW_CONSTRUCT_NAME, STATEMENT_EMPTY},
    {"DATA", STATEMENT_DATA, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"DEALLOCATE", STATEMENT_DEALLOCATE, FOLLOW_CONTROL_LIST, STATEMENT_EMPTY},
    {"DIMENSION", STATEMENT_DIMENSION, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"DOUBLE PRECISION", STATEMENT_TYPE, FOLLOW_TYPE, STATEMENT_EMPTY},
    {"DOUBLE COMPLEX", STATEMENT_TYPE, FOLLOW_TYPE, STATEMENT_EMPTY},
    {"DO", STATEMENT_DO, FOLLOW_DO, STATEMENT_EMPTY},
    {"ELEMENTAL", STATEMENT_UNKNOWN, FOLLOW_PREFIX, STATEMENT_EMPTY},
    {"ELSE IF", STATEMENT_ELSE_IF, FOLLOW_ELSE_IF, STATEMENT_EMPTY},
    {"ELSE", STATEMENT_ELSE, FOLLOW_CONSTRUCT_NAME, STATEMENT_EMPTY},
    {"END IF", STATEMENT_END_IF, FOLLOW_CONSTRUCT_NAME, STATEMENT_EMPTY},
    {"END DO", STATEMENT_END_DO, FOLLOW_CONSTRUCT_NAME, STATEMENT_EMPTY},
    {"END FILE", STATEMENT_END_FILE, FOLLOW_CONTROL_LIST, STATEMENT_EMPTY},
    {"END SUBROUTINE", STATEMENT_END_OF_UNIT, FOLLOW_OPTIONAL_NAME, STATEMENT_SUBROUTINE},
    {"END FUNCTION", STATEMENT_END_OF_UNIT, FOLLOW_OPTIONAL_NAME, STATEMENT_FUNCTION},
    {"END PROGRAM", STATEMENT_END_OF_UNIT, FOLLOW_OPTIONAL_NAME, STATEMENT_PROGRAM},
    {"END BLOCK DATA", STATEMENT_END_OF_UNIT, FOLLOW_OPTIONAL_NAME, STATEMENT_BLOCK_DATA},
    {"END INTERFACE", STATEMENT_END_INTERFACE, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"END", STATEMENT_END_OF_UNIT, FOLLOW_END_OF_TEXT, STATEMENT_EMPTY},
    {"ENTRY", STATEMENT_ENTRY, FOLLOW_UNIT_NAME, STATEMENT_EMPTY},
    {"EQUIVALENCE", STATEMENT_EQUIVALENCE, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"EXIT", STATEMENT_EXIT, FOLLOW_CONSTRUCT_NAME, STATEMENT_EMPTY},
    {"EXTERNAL", STATEMENT_EXTERNAL, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"FORMAT", STATEMENT_FORMAT, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"FUNCTION", STATEMENT_FUNCTION, FOLLOW_UNIT_NAME, STATEMENT_EMPTY},
    {"GO TO", STATEMENT_GO_TO, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"IF", STATEMENT_LOGICAL_IF, FOLLOW_IF, STATEMENT_EMPTY},
    {"IMPLICIT NONE", STATEMENT_IMPLICIT, FOLLOW_END_OF_TEXT, STATEMENT_EMPTY},
    {"IMPLICIT", STATEMENT_IMPLICIT, FOLLOW_IMPLICIT, STATEMENT_EMPTY},
    {"INCLUDE", STATEMENT_INCLUDE, FOLLOW_INCLUDE, STATEMENT_EMPTY},
    {"INQUIRE", STATEMENT_INQUIRE, FOLLOW_CONTROL_LIST, STATEMENT_EMPTY},
    {"INTEGER", STATEMENT_TYPE, FOLLOW_TYPE, STATEMENT_EMPTY},
    {"INTENT", STATEMENT_INTENT, FOLLOW_INTENT, STATEMENT_EMPTY},
    {"INTERFACE", STATEMENT_INTERFACE, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"INTRINSIC", STATEMENT_INTRINSIC, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"LOGICAL", STATEMENT_TYPE, FOLLOW_TYPE, STATEMENT_EMPTY},
    {"OPEN", STATEMENT_OPEN, FOLLOW_CONTROL_LIST, STATEMENT_EMPTY},
    {"OPTIONAL", STATEMENT_OPTIONAL, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"PARAMETER", STATEMENT_PARAMETER, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"PAUSE", STATEMENT_PAUSE, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"PRINT", STATEMENT_PRINT, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"PROCEDURE", STATEMENT_PROCEDURE, FOLLOW_PROCEDURE, STATEMENT_EMPTY},
    {"PROGRAM", STATEMENT_PROGRAM, FOLLOW_UNIT_NAME, STATEMENT_EMPTY},
    {"PURE", STATEMENT_UNKNOWN, FOLLOW_PREFIX, STATEMENT_EMPTY},
    {"READ", STATEMENT_READ, FOLLOW_CONTROL_LIST, STATEMENT_EMPTY},
    {"REAL", STATEMENT_TYPE, FOLLOW_TYPE, STATEMENT_EMPTY},
    {"RECURSIVE", STATEMENT_UNKNOWN, FOLLOW_PREFIX, STATEMENT_EMPTY},
    {"RETURN", STATEMENT_RETURN, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"REWIND", STATEMENT_REWIND, FOLLOW_CONTROL_LIST, STATEMENT_EMPTY},
    {"SAVE", STATEMENT_SAVE, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"STOP", STATEMENT_STOP, FOLLOW_NAMES, STATEMENT_EMPTY},
    {"SUBROUTINE", STATEMENT_SUBROUTINE, FOLLOW_UNIT_NAME, STATEMENT_EMPTY},
    {"USE", STATEMENT_USE, FOLLOW_USE, STATEMENT_EMPTY},
    {"WRITE", STATEMENT_WRITE, FOLLOW_CONTROL_LIST, STATEMENT_EMPTY},
};

// What an attribute of a declaration (before "::") holds in parentheses.
enum AttributeArgument {
    ARGUMENT_NONE,       // names and expressions, if anything
    ARGUMENT_KEYWORD,    // one keyword: INTENT(IN), INTENT(INOUT)
    ARGUMENT_SPECIFIERS, // "word=" specifiers: BIND(C, NAME='f')
};

struct Attribute {
    const char* word;
    int argument;  // an AttributeArgument
};

const Attribute attributes[] = {
    {"ALLOCATABLE", ARGUMENT_NONE}, {"ASYNCHRONOUS", ARGUMENT_NONE},
    {"BIND", ARGUMENT_SPECIFIERS},  {"CONTIGUOUS", ARGUMENT_NONE},
    {"DIMENSION", ARGUMENT_NONE},   {"EXTERNAL", ARGUMENT_NONE},
    {"INTENT", ARGUMENT_KEYWORD},   {"INTRINSIC", ARGUMENT_NONE},
    {"OPTIONAL", ARGUMENT_NONE},    {"PARAMETER", ARGUMENT_NONE},
    {"POINTER", ARGUMENT_NONE},     {"PRIVATE", ARGUMENT_NONE},
    {"PROTECTED", ARGUMENT_NONE},   {"PUBLIC", ARGUMENT_NONE},
    {"SAVE", ARGUMENT_NONE},        {"TARGET", ARGUMENT_NONE},
    {"VALUE", ARGUMENT_NONE},       {"VOLATILE", ARGUMENT_NONE},
};

const char* const kind_names[] = {
    "empty", "unknown", "assignment", "logical-if", "arithmetic-if", "block-if",
    "else-if", "else", "end-if", "do", "do-while", "end-do", "goto", "assign",
    "call", "continue", "return", "stop", "pause", "exit", "cycle", "read",
    "write", "print", "open", "close", "inquire", "backspace", "endfile",
    "rewind", "format", "entry", "include", "program", "subroutine", "function",
    "block-data", "end", "interface", "end-interface", "contains", "type",
    "dimension", "common", "equivalence", "external", "intrinsic", "parameter",
    "implicit", "data", "save", "allocatable", "intent", "optional", "allocate",
    "deallocate", "procedure", "use",
};
static_assert(sizeof kind_names / sizeof kind_names[0] == STATEMENT_KIND_COUNT,
              "a name for every StatementKind");

// The statement being read and the record that receives the answer.
struct Reading {
    const char* text;
    long end;
    StatementClass* out;
};

// What a byte of the text can be to the readers below, as bits.
enum TextClass : unsigned char {
    TEXT_LETTER = 1,
    TEXT_DIGIT = 2,
    TEXT_NAME_PART = 4,  // letters, digits, "_" and "$"
    TEXT_QUOTE = 8,
    TEXT_GROUP = 16,     // what skip_group looks at: quotes and parentheses
};

constexpr unsigned char text_class_of(int c)
{
    unsigned char bits = 0;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        bits |= TEXT_LETTER | TEXT_NAME_PART;
    if (c >= '0' && c <= '9')
        bits |= TEXT_DIGIT | TEXT_NAME_PART;
    if (c == '_' || c == '$')
        bits |= TEXT_NAME_PART;
    if (c == '\'' || c == '"')
        bits |= TEXT_QUOTE | TEXT_GROUP;
    if (c == '(' || c == ')')
        bits |= TEXT_GROUP;
    return bits;
}

constexpr std::array<unsigned char, 256> make_text_classes()
{
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c)
        classes[static_cast<std::size_t>(c)] = text_class_of(c);
    return classes;
}

constexpr std::array<unsigned char, 256> text_classes = make_text_classes();

bool has_class(char c, unsigned char bits)
{
    return (text_classes[static_cast<unsigned char>(c)] & bits) != 0;
}

bool is_letter(char c)
{
    return has_class(c, TEXT_LETTER);
}

bool is_digit(char c)
{
    return has_class(c, TEXT_DIGIT);
}

bool is_name_part(char c)
{
    return has_class(c, TEXT_NAME_PART);
}

bool is_quote(char c)
{
    return has_class(c, TEXT_QUOTE);
}

bool char_at(const Reading& r, long at, char c)
{
    return at < r.end && r.text[at] == c;
}

// The end of the name that begins at `at`, or `at` when none begins there.
long skip_name(const Reading& r, long at)
{
    if (at >= r.end || !is_letter(r.text[at]))
        return at;
    while (at < r.end && is_name_part(r.text[at]))
        ++at;
    return at;
}

long skip_digits(const Reading& r, long at)
{
    while (at < r.end && is_digit(r.text[at]))
        ++at;
    return at;
}

// `at` is on a quote: the offset after the string, a doubled quote being
// part of it; an open string runs to the end of the text.
long skip_string(const Reading& r, long at)
{
    const char quote = r.text[at];
    ++at;
    while (at < r.end) {
        if (r.text[at] == quote) {
            if (!char_at(r, at + 1, quote))
                return at + 1;
            ++at;
        }
        ++at;
    }
    return r.end;
}

// `at` is on "(": the offset after its matching ")", or the end of the
// text when it has none. Parentheses inside strings do not count.
long skip_group(const Reading& r, long at)
{
    long depth = 0;
    while (at < r.end) {
        const char c = r.text[at];
        if (!has_class(c, TEXT_GROUP)) {
            ++at;
            continue;
        }
        if (is_quote(c)) {
            at = skip_string(r, at);
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return at + 1;
        }
        ++at;
    }
    return r.end;
}

// The first `target` from `at` up to `stop` outside strings and
// parentheses, or -1.
long find_at_level_zero(const Reading& r, long at, long stop, char target)
{
    long depth = 0;
    while (at < stop) {
        const char c = r.text[at];
        if (is_quote(c)) {
            at = skip_string(r, at);
            continue;
        }
        if (c == target && depth == 0)
            return at;
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        ++at;
    }
    return -1;
}

// The first "::" from `at` outside strings and parentheses, or -1.
long find_double_colon(const Reading& r, long at)
{
    for (;;) {
        const long colon = find_at_level_zero(r, at, r.end, ':');
        if (colon < 0 || char_at(r, colon + 1, ':'))
            return colon;
        at = colon + 1;
    }
}

bool text_is(const Reading& r, long at, const char* word)
{
    const long length = static_cast<long>(std::strlen(word));
    return r.end - at >= length && std::memcmp(r.text + at, word, length) == 0;
}

void add_keyword(Reading& r, long start, long length)
{
    r.out->keyword_starts.push_back(start);
    r.out->keyword_lengths.push_back(length);
}

void drop_keywords_from(Reading& r, std::size_t count)
{
    r.out->keyword_starts.resize(count);
    r.out->keyword_lengths.resize(count);
}

void set_name(Reading& r, long start, long length)
{
    r.out->name_start = start;
    r.out->name_length = length;
}

// The offset after the words of `words` when the text at `at` spells
// them without blanks, else -1.
long match_words(const Reading& r, long at, const char* words)
{
    for (const char* w = words; *w != '\0'; ++w) {
        if (*w == ' ')
            continue;
        if (at >= r.end || r.text[at] != *w)
            return -1;
        ++at;
    }
    return at;
}

// Adds each word of `words`, spelled from `at`, as a keyword.
void add_words(Reading& r, long at, const char* words)
{
    long length = 0;
    for (const char* w = words;; ++w) {
        if (*w != ' ' && *w != '\0') {
            ++length;
            continue;
        }
        add_keyword(r, at, length);
        at += length;
        length = 0;
        if (*w == '\0')
            return;
    }
}

constexpr int KEYWORD_ENTRIES = sizeof statement_keywords / sizeof statement_keywords[0];

// The table's entries by their first letter, in table order: only those
// can match, and the first of them that matches is the table's answer.
struct KeywordsByInitial {
    signed char first[26];                // -1: none
    signed char next[KEYWORD_ENTRIES];    // the next entry of the same initial
    KeywordsByInitial()
    {
        static_assert(KEYWORD_ENTRIES <= 127, "an entry's place is a signed char");
        std::memset(first, -1, sizeof first);
        std::memset(next, -1, sizeof next);
        for (int i = KEYWORD_ENTRIES - 1; i >= 0; --i) {
            signed char& head = first[statement_keywords[i].words[0] - 'A'];
            next[i] = head;
            head = static_cast<signed char>(i);
        }
    }
};

const KeywordsByInitial keywords_by_initial;

// The first table entry whose words begin the text at `at`; `after` is
// then the offset after them.
const StatementKeyword* find_statement_keyword(const Reading& r, long at, long& after)
{
    if (at >= r.end)
        return nullptr;
    const int initial = static_cast<unsigned char>(r.text[at]) - 'A';
    if (initial < 0 || initial >= 26)
        return nullptr;
    for (int i = keywords_by_initial.first[initial]; i >= 0; i = keywords_by_initial.next[i]) {
        after = match_words(r, at, statement_keywords[i].words);
        if (after >= 0)
            return &statement_keywords[i];
    }
    return nullptr;
}

const Attribute* find_attribute(const Reading& r, long start, long end)
{
    for (const Attribute& attribute : attributes) {
        if (static_cast<long>(std::strlen(attribute.word)) == end - start &&
            text_is(r, start, attribute.word))
            return &attribute;
    }
    return nullptr;
}

// `at` is on "(": every item of the list that is "word=" (not "word==")
// has its word added as a specifier keyword. Returns the offset after
// the list.
long read_specifier_list(Reading& r, long at)
{
    long depth = 0;
    bool item_start = false;
    while (at < r.end) {
        if (item_start && depth == 1) {
            item_start = false;
            const long word_end = skip_name(r, at);
            if (word_end > at && char_at(r, word_end, '=') && !char_at(r, word_end + 1, '=')) {
                add_keyword(r, at, word_end - at);
                at = word_end + 1;
                continue;
            }
        }
        item_start = false;
        const char c = r.text[at];
        if (is_quote(c)) {
            at = skip_string(r, at);
            continue;
        }
        if (c == '(') {
            item_start = ++depth == 1;
        } else if (c == ')') {
            if (--depth == 0)
                return at + 1;
        } else if (c == ',' && depth == 1) {
            item_start = true;
        }
        ++at;
    }
    return r.end;
}

// After "*" of a length: a number or a parenthesised expression.
long skip_length(const Reading& r, long at)
{
    if (char_at(r, at, '('))
        return skip_group(r, at);
    return skip_digits(r, at);
}

// After a type keyword: "*len" or "(KIND=...)" / "(LEN=...)" / "(8)".
long read_type_selector(Reading& r, long at)
{
    if (char_at(r, at, '*'))
        return skip_length(r, at + 1);
    if (char_at(r, at, '('))
        return read_specifier_list(r, at);
    return at;
}

// `at` is on "(" of a dummy-argument list: names and "*" separated by
// commas. Returns the offset after ")", or -1 when it is no such list.
long skip_dummy_list(const Reading& r, long at)
{
    ++at;
    if (char_at(r, at, ')'))
        return at + 1;
    for (;;) {
        const long item_end = char_at(r, at, '*') ? at + 1 : skip_name(r, at);
        if (item_end == at)
            return -1;
        if (char_at(r, item_end, ')'))
            return item_end + 1;
        if (!char_at(r, item_end, ','))
            return -1;
        at = item_end + 1;
    }
}

// After a unit head's arguments: RESULT(name) and BIND(...) may follow,
// then nothing. False when something else follows.
bool read_head_suffixes(Reading& r, long at)
{
    if (text_is(r, at, "RESULT(")) {
        add_keyword(r, at, 6);
        const long name_end = skip_name(r, at + 7);
        if (name_end == at + 7 || !char_at(r, name_end, ')'))
            return false;
        at = name_end + 1;
    }
    if (text_is(r, at, "BIND(")) {
        add_keyword(r, at, 4);
        at = read_specifier_list(r, at + 4);
    }
    return at == r.end;
}

// FUNCTION name [*len] (dummies) [RESULT(name)] [BIND(...)], the whole
// rest of the statement, as after a type or prefix: REAL FUNCTIONS(10)
// declares an array, it is no head. Adds nothing when false.
bool read_function_head(Reading& r, long at)
{
    const std::size_t kept = r.out->keyword_starts.size();
    const long name = match_words(r, at, "FUNCTION");
    const long name_end = name < 0 ? name : skip_name(r, name);
    if (name_end <= name)
        return false;
    long list = name_end;
    if (char_at(r, list, '*'))
        list = skip_length(r, list + 1);
    const long list_end = char_at(r, list, '(') ? skip_dummy_list(r, list) : -1;
    if (list_end < 0)
        return false;
    add_keyword(r, at, 8);
    if (!read_head_suffixes(r, list_end)) {
        drop_keywords_from(r, kept);
        return false;
    }
    set_name(r, name, name_end - name);
    return true;
}

// SUBROUTINE name [(dummies)] [BIND(...)], as after a prefix.
bool read_subroutine_head(Reading& r, long at)
{
    const std::size_t kept = r.out->keyword_starts.size();
    const long name = match_words(r, at, "SUBROUTINE");
    const long name_end = name < 0 ? name : skip_name(r, name);
    if (name_end <= name)
        return false;
    long list_end = name_end;
    if (char_at(r, name_end, '(')) {
        list_end = skip_dummy_list(r, name_end);
        if (list_end < 0)
            return false;
    }
    add_keyword(r, at, 10);
    if (!read_head_suffixes(r, list_end)) {
        drop_keywords_from(r, kept);
        return false;
    }
    set_name(r, name, name_end - name);
    return true;
}

// Prefixes (RECURSIVE, PURE, ELEMENTAL) and at most one type, in any
// order, then FUNCTION or (untyped) SUBROUTINE. Returns the head's kind,
// or -1 with nothing added.
int read_prefixed_head(Reading& r, long at, bool typed)
{
    const std::size_t kept = r.out->keyword_starts.size();
    for (;;) {
        long after = 0;
        const StatementKeyword* entry = find_statement_keyword(r, at, after);
        if (entry == nullptr)
            break;
        if (entry->follows == FOLLOW_PREFIX) {
            add_words(r, at, entry->words);
            at = after;
        } else if (entry->follows == FOLLOW_TYPE && !typed) {
            add_words(r, at, entry->words);
            at = read_type_selector(r, after);
            typed = true;
        } else if (entry->kind == STATEMENT_FUNCTION && read_function_head(r, at)) {
            return STATEMENT_FUNCTION;
        } else if (entry->kind == STATEMENT_SUBROUTINE && !typed &&
                   read_subroutine_head(r, at)) {
            return STATEMENT_SUBROUTINE;
        } else {
            break;
        }
    }
    drop_keywords_from(r, kept);
    return -1;
}

// The attributes between "," and "::" of a declaration: each item's
// first word, and INTENT's or BIND's keywords.
void read_attributes(Reading& r, long at, long stop)
{
    while (at < stop) {
        const long word_end = skip_name(r, at);
        const Attribute* attribute = find_attribute(r, at, word_end);
        if (attribute != nullptr) {
            add_keyword(r, at, word_end - at);
            if (char_at(r, word_end, '(') && attribute->argument == ARGUMENT_KEYWORD) {
                const long inner_end = skip_name(r, word_end + 1);
                if (inner_end > word_end + 1)
                    add_keyword(r, word_end + 1, inner_end - word_end - 1);
            } else if (char_at(r, word_end, '(') && attribute->argument == ARGUMENT_SPECIFIERS) {
                read_specifier_list(r, word_end);
            }
        }
        const long comma = find_at_level_zero(r, word_end, stop, ',');
        if (comma < 0)
            return;
        at = comma + 1;
    }
}

// After a type (and its selector) or PROCEDURE(...): with "::" the items
// between a "," and it are attributes; the entities are names.
void read_declaration_rest(Reading& r, long at)
{
    if (!char_at(r, at, ','))
        return;
    const long colons = find_double_colon(r, at);
    if (colons > at)
        read_attributes(r, at + 1, colons);
}

int read_type_statement(Reading& r, long at)
{
    at = read_type_selector(r, at);
    const int head = read_prefixed_head(r, at, true);
    if (head >= 0)
        return head;
    read_declaration_rest(r, at);
    return STATEMENT_TYPE;
}

// IF (e) THEN, IF (e) l1,l2,l3 or IF (e) statement; the nested statement
// is read by `classify_from`, once: a logical IF holds no logical IF.
int classify_from(Reading& r, long at, int depth);

int read_if(Reading& r, long at, int depth)
{
    if (!char_at(r, at, '('))
        return -1;
    const long rest = skip_group(r, at);
    if (rest >= r.end)
        return -1;
    if (r.end - rest == 4 && text_is(r, rest, "THEN")) {
        add_keyword(r, rest, 4);
        return STATEMENT_BLOCK_IF;
    }
    if (is_digit(r.text[rest]))
        return STATEMENT_ARITHMETIC_IF;
    if (depth > 0)
        return -1;
    r.out->nested_start = rest;
    r.out->nested_kind = classify_from(r, rest, depth + 1);
    return STATEMENT_LOGICAL_IF;
}

int read_else_if(Reading& r, long at)
{
    if (!char_at(r, at, '('))
        return -1;
    const long rest = skip_group(r, at);
    if (text_is(r, rest, "THEN"))
        add_keyword(r, rest, 4);
    return STATEMENT_ELSE_IF;
}

// After DO: [label [,]] then nothing, WHILE (e) or var = e1, e2; the
// form without comma after the label was taken as "DO10I=..." before.
int read_do(Reading& r, long at)
{
    const long label_end = skip_digits(r, at);
    if (label_end > at && char_at(r, label_end, ','))
        at = label_end + 1;
    else
        at = label_end;
    if (at == r.end)
        return STATEMENT_DO;
    if (text_is(r, at, "WHILE(")) {
        add_keyword(r, at, 5);
        return STATEMENT_DO_WHILE;
    }
    const long variable_end = skip_name(r, at);
    if (variable_end > at && char_at(r, variable_end, '='))
        return STATEMENT_DO;
    return -1;
}

// ASSIGN label TO variable.
int read_assign(Reading& r, long at)
{
    const long label_end = skip_digits(r, at);
    if (label_end == at || !text_is(r, label_end, "TO"))
        return -1;
    if (skip_name(r, label_end + 2) == label_end + 2)
        return -1;
    add_keyword(r, label_end, 2);
    return STATEMENT_ASSIGN;
}

// IMPLICIT type [selector] (letters) {, type [selector] (letters)}; what
// cannot be read so leaves the rest without keywords.
int read_implicit(Reading& r, long at)
{
    for (;;) {
        long after = 0;
        const StatementKeyword* entry = find_statement_keyword(r, at, after);
        if (entry == nullptr || entry->follows != FOLLOW_TYPE)
            break;
        add_words(r, at, entry->words);
        at = after;
        if (char_at(r, at, '*')) {
            at = skip_length(r, at + 1);
        } else if (char_at(r, at, '(') && char_at(r, skip_group(r, at), '(')) {
            at = read_specifier_list(r, at);  // REAL(KIND=8)(A-H)
        }
        if (!char_at(r, at, '('))
            break;
        at = skip_group(r, at);
        if (!char_at(r, at, ','))
            break;
        ++at;
    }
    return STATEMENT_IMPLICIT;
}

// USE [, INTRINSIC ::] module [, ONLY: ...]
int read_use(Reading& r, long at)
{
    if (char_at(r, at, ',')) {
        const long word_end = skip_name(r, at + 1);
        if (word_end > at + 1 && (text_is(r, at + 1, "INTRINSIC::") ||
                                  text_is(r, at + 1, "NON_INTRINSIC::")))
            add_keyword(r, at + 1, word_end - at - 1);
        else
            return -1;
        at = word_end;
    }
    if (text_is(r, at, "::"))
        at += 2;
    const long module_end = skip_name(r, at);
    if (module_end == at)
        return -1;
    set_name(r, at, module_end - at);
    if (text_is(r, module_end, ",ONLY:"))
        add_keyword(r, module_end + 1, 4);
    return STATEMENT_USE;
}

int read_follower(Reading& r, const StatementKeyword& entry, long at, int depth)
{
    switch (entry.follows) {
    case FOLLOW_NAMES:
        return entry.kind;
    case FOLLOW_END_OF_TEXT:
        return at == r.end ? entry.kind : -1;
    case FOLLOW_CONSTRUCT_NAME:
        return skip_name(r, at) == r.end ? entry.kind : -1;
    case FOLLOW_UNIT_NAME:
    case FOLLOW_CALL: {
        const long name_end = skip_name(r, at);
        if (name_end == at)
            return -1;
        set_name(r, at, name_end - at);
        return entry.kind;
    }
    case FOLLOW_OPTIONAL_NAME: {
        const long name_end = skip_name(r, at);
        if (name_end != r.end)
            return -1;
        if (name_end > at)
            set_name(r, at, name_end - at);
        r.out->ended_unit = entry.ends;
        return entry.kind;
    }
    case FOLLOW_CONTROL_LIST:
        if (char_at(r, at, '('))
            read_specifier_list(r, at);
        return entry.kind;
    case FOLLOW_IF:
        return read_if(r, at, depth);
    case FOLLOW_ELSE_IF:
        return read_else_if(r, at);
    case FOLLOW_DO:
        return read_do(r, at);
    case FOLLOW_ASSIGN:
        return read_assign(r, at);
    case FOLLOW_TYPE:
        return read_type_statement(r, at);
    case FOLLOW_PREFIX:
        return read_prefixed_head(r, at, false);
    case FOLLOW_IMPLICIT:
        return read_implicit(r, at);
    case FOLLOW_USE:
        return read_use(r, at);
    case FOLLOW_PROCEDURE:
        read_declaration_rest(r, char_at(r, at, '(') ? skip_group(r, at) : at);
        return entry.kind;
    case FOLLOW_INTENT: {
        const long inner_end = char_at(r, at, '(') ? skip_name(r, at + 1) : at;
        if (inner_end > at + 1)
            add_keyword(r, at + 1, inner_end - at - 1);
        return entry.kind;
    }
    case FOLLOW_INCLUDE:
        if (at < r.end && is_quote(r.text[at]))
            set_name(r, at, skip_string(r, at) - at);
        return entry.kind;
    default:
        return -1;
    }
}

// The offset of "=" when the text from `at` is name [(...)] [(...)] =,
// an assignment or a statement function; else -1.
long assignment_equals(const Reading& r, long at)
{
    long end = skip_name(r, at);
    if (end == at)
        return -1;
    for (int lists = 0; lists < 2 && char_at(r, end, '('); ++lists)
        end = skip_group(r, end);
    if (char_at(r, end, '=') && !char_at(r, end + 1, '='))
        return end;
    return -1;
}

// DO label var = e1, e2 looks like an assignment to DO10I until its
// comma outside parentheses.
bool is_do_loop(const Reading& r, long at, long equals)
{
    if (!text_is(r, at, "DO"))
        return false;
    const long variable = skip_digits(r, at + 2);
    return variable < equals && is_letter(r.text[variable]) &&
           find_at_level_zero(r, equals + 1, r.end, ',') >= 0;
}

// A construct name, "OUTER:" before DO or IF, is no keyword.
long skip_construct_name(const Reading& r, long at)
{
    const long name_end = skip_name(r, at);
    if (name_end > at && char_at(r, name_end, ':') && !char_at(r, name_end + 1, ':'))
        return name_end + 1;
    return at;
}

int classify_from(Reading& r, long at, int depth)
{
    if (depth == 0)
        at = skip_construct_name(r, at);
    const long equals = assignment_equals(r, at);
    if (equals >= 0) {
        if (!is_do_loop(r, at, equals))
            return STATEMENT_ASSIGNMENT;
        add_keyword(r, at, 2);
        return STATEMENT_DO;
    }
    long after = 0;
    const StatementKeyword* entry = find_statement_keyword(r, at, after);
    if (entry == nullptr)
        return STATEMENT_UNKNOWN;
    const std::size_t first = r.out->keyword_starts.size();
    add_words(r, at, entry->words);
    const int kind = read_follower(r, *entry, after, depth);
    if (kind >= 0)
        return kind;
    // Not read: only the first word counts, and nothing else it set.
    drop_keywords_from(r, first + 1);
    r.out->name_start = -1;
    r.out->name_length = 0;
    r.out->ended_unit = STATEMENT_EMPTY;
    return STATEMENT_UNKNOWN;
}

}  // namespace

int classify_statement(const char* text, long length, StatementClass& out)
{
    out.kind = STATEMENT_EMPTY;
    out.keyword_starts.clear();
    out.keyword_lengths.clear();
    out.nested_start = -1;
    out.nested_kind = STATEMENT_EMPTY;
    out.name_start = -1;
    out.name_length = 0;
    out.ended_unit = STATEMENT_EMPTY;
    if (text == nullptr || length <= 0)
        return out.kind;
    Reading reading{text, length, &out};
    out.kind = classify_from(reading, 0, 0);
    return out.kind;
}

long keyword_length_at(const StatementClass& statement, long offset)
{
    const auto& starts = statement.keyword_starts;
    const auto found = std::lower_bound(starts.begin(), starts.end(), offset);
    if (found == starts.end() || *found != offset)
        return 0;
    return statement.keyword_lengths[found - starts.begin()];
}

// The first entry of statement_keywords that a text beginning with one of
// these can match has it as its first word, and that first keyword is
// kept whether or not the follower reads the rest. (ELSE would be one too,
// but ELSE IF ( ) THEN has words after it that need the statement's class
// all the same.)
const char* const whenever_first[] = {
    "CALL",      "CHARACTER", "COMMON",      "COMPLEX",  "CONTINUE", "DATA",
    "DIMENSION", "EQUIVALENCE", "EXTERNAL",  "FORMAT",   "INTEGER",  "INTRINSIC",
    "LOGICAL",   "REAL",      "RETURN",      "SAVE",     "STOP",
};

// Bit n of an initial's entry: one of the words above has that initial
// and n letters; most words are told from all of them by it.
struct WheneverFirstLengths {
    uint32_t of_initial[26] = {};
    WheneverFirstLengths()
    {
        for (const char* keyword : whenever_first)
            of_initial[keyword[0] - 'A'] |= 1u << std::strlen(keyword);
    }
};

const WheneverFirstLengths whenever_first_lengths;

bool keyword_whenever_first(const char* word)
{
    const int initial = static_cast<unsigned char>(word[0]) - 'A';
    if (initial < 0 || initial >= 26)
        return false;
    std::size_t length = 1;
    while (length < 32 && word[length] != '\0')
        ++length;
    if (length >= 32 || (whenever_first_lengths.of_initial[initial] & (1u << length)) == 0)
        return false;
    for (const char* keyword : whenever_first) {
        if (keyword[0] == word[0] && std::strcmp(keyword, word) == 0)
            return true;
    }
    return false;
}

namespace {

// `word` (an IF, or ELSEIF) then a parenthesised group and THEN as the
// text's last four bytes: no assignment (a THEN follows the group, not
// "=" or another group) and the keywords read_if and read_else_if find.
bool group_then_at(const Reading& r, const char* word, long& then)
{
    const long open = match_words(r, 0, word);
    if (open < 0 || !char_at(r, open, '('))
        return false;
    then = skip_group(r, open);
    return then < r.end && r.end - then == 4 && text_is(r, then, "THEN");
}

// The keywords that the entry found at `at` gives when its follower adds
// none: names only after it, CALL, a unit's name (the first word kept
// whether or not the name is there), or nothing at all (all its words, or
// the first alone when something follows them). False for every other
// entry.
bool plain_entry_keywords(const Reading& r, long at, ShortClass& out)
{
    long after = 0;
    const StatementKeyword* entry = find_statement_keyword(r, at, after);
    if (entry == nullptr)
        return false;
    if (entry->follows != FOLLOW_NAMES && entry->follows != FOLLOW_CALL &&
        entry->follows != FOLLOW_UNIT_NAME && entry->follows != FOLLOW_END_OF_TEXT)
        return false;
    // A follower that does not read the rest leaves the first word alone.
    const bool all_words = entry->follows != FOLLOW_END_OF_TEXT || after == r.end;
    long length = 0;
    for (const char* w = entry->words;; ++w) {
        if (*w != ' ' && *w != '\0') {
            ++length;
            continue;
        }
        if (out.count == SHORT_CLASS_KEYWORDS)
            return false;
        add_short_keyword(out, at, length);
        at += length;
        length = 0;
        if (*w == '\0' || !all_words)
            return true;
    }
}

// IF(e) and a statement, as classify_from reads it at the text's start,
// `rest` being the offset after the group that follows IF: no assignment
// to an array IF, text after the group that is neither THEN alone nor a
// label; then the statement after the group, read as classify_from reads
// it at depth 1: an assignment (or the DO loop that DO10I=1,2 is), an
// entry whose follower adds no keyword, or no keyword at all.
bool logical_if_keywords(const Reading& r, long rest, ShortClass& out)
{
    // assignment_equals at 0: the name IF, this group and perhaps another.
    const long lists_end = char_at(r, rest, '(') ? skip_group(r, rest) : rest;
    if (char_at(r, lists_end, '=') && !char_at(r, lists_end + 1, '='))
        return false;
    if (rest >= r.end || (r.end - rest == 4 && text_is(r, rest, "THEN")))
        return false;
    add_short_keyword(out, 0, 2);
    if (is_digit(r.text[rest]))
        return true;  // an arithmetic IF
    const long equals = assignment_equals(r, rest);
    if (equals >= 0) {
        if (is_do_loop(r, rest, equals))
            add_short_keyword(out, rest, 2);
        return true;
    }
    long after = 0;
    if (find_statement_keyword(r, rest, after) == nullptr)
        return true;
    if (plain_entry_keywords(r, rest, out))
        return true;
    out.count = 0;
    return false;
}

// An assignment, which has no keyword (a text beginning with DO is read
// before), or a statement whose first entry's follower adds no keyword,
// as classify_from reads them at depth 0: no construct name first.
bool plain_statement_keywords(const Reading& r, ShortClass& out)
{
    if (skip_construct_name(r, 0) != 0)
        return false;
    if (assignment_equals(r, 0) >= 0)
        return !text_is(r, 0, "DO");
    if (plain_entry_keywords(r, 0, out))
        return true;
    out.count = 0;
    return false;
}

// A text beginning with DO whose name runs to no "=", as classify_from
// reads it at depth 0: no construct name, no assignment, the DO entry
// (not DOUBLE PRECISION), then read_do's keywords: DO, and WHILE after
// a label and its comma. A DO that read_do cannot read keeps its DO.
bool do_statement_keywords(const Reading& r, ShortClass& out)
{
    if (skip_construct_name(r, 0) != 0 || assignment_equals(r, 0) >= 0)
        return false;
    long after = 0;
    const StatementKeyword* entry = find_statement_keyword(r, 0, after);
    if (entry == nullptr || entry->kind != STATEMENT_DO)
        return false;
    add_short_keyword(out, 0, 2);
    const long label_end = skip_digits(r, after);
    const long at = label_end > after && char_at(r, label_end, ',') ? label_end + 1 : label_end;
    if (text_is(r, at, "WHILE("))
        add_short_keyword(out, at, 5);
    return true;
}

}  // namespace

bool classify_short_statement(const char* text, long length, ShortClass& out)
{
    out.count = 0;
    if (text == nullptr || length <= 0)
        return false;
    const Reading r{text, length, nullptr};
    // IF(e)THEN or a logical IF, their group skipped once.
    const long open = match_words(r, 0, "IF");
    if (open >= 0 && char_at(r, open, '(')) {
        const long rest = skip_group(r, open);
        if (rest < r.end && r.end - rest == 4 && text_is(r, rest, "THEN")) {
            add_short_keyword(out, 0, 2);
            add_short_keyword(out, rest, 4);
            return true;
        }
        if (logical_if_keywords(r, rest, out))
            return true;
    }
    long then = 0;
    if (group_then_at(r, "ELSEIF", then)) {
        add_short_keyword(out, 0, 4);
        add_short_keyword(out, 4, 2);
        add_short_keyword(out, then, 4);
        return true;
    }
    if (length == 4 && text_is(r, 0, "ELSE")) {
        add_short_keyword(out, 0, 4);
        return true;
    }
    // DO10I=1,N reads as the name DO10I and "=" (with no group between):
    // a DO loop when a letter follows the label and a "," the "=" at
    // parenthesis level zero, else an assignment, as classify_from says.
    if (!text_is(r, 0, "DO"))
        return plain_statement_keywords(r, out);
    const long equals = skip_name(r, 0);
    if (!char_at(r, equals, '='))
        return do_statement_keywords(r, out);
    if (char_at(r, equals + 1, '='))
        return false;
    const long variable = skip_digits(r, 2);
    if (variable < equals && is_letter(r.text[variable]) &&
        find_at_level_zero(r, equals + 1, r.end, ',') >= 0)
        add_short_keyword(out, 0, 2);
    return true;
}

const char* statement_kind_name(int kind)
{
    if (kind < 0 || kind >= STATEMENT_KIND_COUNT)
        return "?";
    return kind_names[kind];
}
