// Handlers of the specification statements: the type statements,
// DIMENSION, COMMON, EQUIVALENCE, EXTERNAL, PARAMETER, IMPLICIT, DATA and
// SAVE. They set the attribute mask and values; the names reach the
// symbol table through insert_symbol or scan_name_reference.

#include <cstring>

#include "scan/scan_state.h"
#include "scan/driver.h"
#include "scan/statements.h"
#include "scan/symbol_table.h"

namespace {

// An integer constant expression of the standard reading: literals, the
// unit's integer named constants, + - * / and parentheses, over upper-case
// text without blanks. Anything else (a real constant, a function, "**")
// makes it unknown. The depth of parentheses is bounded.
struct IntegerExpression {
    const ScanState& scan;
    const std::string& text;
    std::size_t at = 0;
    int depth = 0;
    bool known = true;
};

constexpr long long INTEGER_VALUE_LIMIT = 1LL << 40;
constexpr int EXPRESSION_DEPTH_LIMIT = 32;

long long clamped(IntegerExpression& e, long long value)
{
    if (value > INTEGER_VALUE_LIMIT || value < -INTEGER_VALUE_LIMIT)
        e.known = false;
    return value;
}

long long integer_sum(IntegerExpression& e);

long long integer_factor(IntegerExpression& e)
{
    const std::string& text = e.text;
    if (!e.known || e.at >= text.size())
        return e.known = false, 0;
    const char c = text[e.at];
    if (c == '+' || c == '-') {
        if (++e.depth > EXPRESSION_DEPTH_LIMIT)
            return e.known = false, 0;
        ++e.at;
        const long long value = integer_factor(e);
        --e.depth;
        return c == '-' ? -value : value;
    }
    if (c == '(') {
        if (++e.depth > EXPRESSION_DEPTH_LIMIT)
            return e.known = false, 0;
        ++e.at;
        const long long value = integer_sum(e);
        --e.depth;
        if (e.at >= text.size() || text[e.at] != ')')
            return e.known = false, 0;
        ++e.at;
        return value;
    }
    if (c >= '0' && c <= '9') {
        long long value = 0;
        while (e.at < text.size() && text[e.at] >= '0' && text[e.at] <= '9' && e.known)
            value = clamped(e, value * 10 + (text[e.at++] - '0'));
        return value;
    }
    if (c >= 'A' && c <= 'Z') {
        const std::size_t start = e.at;
        while (e.at < text.size() && (char_classes[static_cast<unsigned char>(text[e.at])] &
                                      CLASS_WORD_PART) != 0)
            ++e.at;
        const NameKey key = name_key(text.substr(start, e.at - start).c_str());
        for (const auto& constant : e.scan.integer_constants) {
            if (same_key(constant.first, key))
                return constant.second;
        }
    }
    return e.known = false, 0;
}

long long integer_product(IntegerExpression& e)
{
    long long value = integer_factor(e);
    while (e.known && e.at < e.text.size() && (e.text[e.at] == '*' || e.text[e.at] == '/')) {
        const char op = e.text[e.at++];
        if (e.at < e.text.size() && e.text[e.at] == '*')
            return e.known = false, 0;  // "**"
        const long long right = integer_factor(e);
        if (op == '/' && right == 0)
            return e.known = false, 0;
        value = clamped(e, op == '*' ? value * right : value / right);
    }
    return value;
}

long long integer_sum(IntegerExpression& e)
{
    long long value = integer_product(e);
    while (e.known && e.at < e.text.size() && (e.text[e.at] == '+' || e.text[e.at] == '-')) {
        const char op = e.text[e.at++];
        const long long right = integer_product(e);
        value = clamped(e, op == '+' ? value + right : value - right);
    }
    return value;
}

// The value of the whole of `text`, when it is known.
bool integer_value_of(const ScanState& scan, const std::string& text, long long& value)
{
    IntegerExpression e{scan, text};
    value = integer_sum(e);
    return e.known && e.at == text.size();
}

// A length as the size field holds it: an unknown one, as an assumed
// length, is 0.
int16_t length_of(const ScanState& scan, const std::string& text)
{
    long long value = 0;
    if (!integer_value_of(scan, text, value) || value < 0)
        return 0;
    return static_cast<int16_t>(value > SIZE_LIMIT ? SIZE_LIMIT : value);
}

// Standard reading: a length "*(...)" next, as CHARACTER*(LN) or
// S*(2*LN) has it: consumed, its names no names of the statement, and its
// value (0 for "*" or an expression not known) the size. False, with
// nothing consumed, for any other next item.
bool parenthesised_length(ScanState& scan)
{
    const Source& source = *scan.source;
    long at = source.position;
    while (at < source.size && source.bytes[at] == ' ')
        ++at;
    if (at >= source.size || source.bytes[at] != '*')
        return false;
    ++at;
    while (at < source.size && source.bytes[at] == ' ')
        ++at;
    if (at >= source.size || source.bytes[at] != '(')
        return false;
    skip_to_char(scan, '*');
    NameBuffer item;
    char c = 0;
    std::string text;
    long depth = 0;
    for (;;) {
        const int kind = read_statement_token(scan, item, c);
        if (kind == STATEMENT_END)
            break;
        if (kind != TOKEN_CHAR) {
            text += item.data();
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r')
            continue;
        if (c == '(' && depth++ == 0)
            continue;
        if (c == ')' && --depth == 0)
            break;
        text += c;
    }
    scan.values.size = text == "*" ? 0 : length_of(scan, text);
    return true;
}

// Standard reading: PARAMETER (N = 90, M = 2*N) makes the values of its
// integer constants known to the lengths that follow.
void note_integer_constants(ScanState& scan)
{
    const std::string& text = scan.statement_text.text;
    const std::size_t open = text.find('(');
    if (open == std::string::npos)
        return;
    std::size_t at = open + 1;
    while (at < text.size()) {
        long depth = 0;
        std::size_t end = at;
        while (end < text.size() && !(depth == 0 && (text[end] == ',' || text[end] == ')'))) {
            if (text[end] == '(')
                ++depth;
            else if (text[end] == ')')
                --depth;
            ++end;
        }
        const std::string item = text.substr(at, end - at);
        const std::size_t equals = item.find('=');
        long long value = 0;
        if (equals != std::string::npos && equals > 0 &&
            integer_value_of(scan, item.substr(equals + 1), value)) {
            const NameKey key = name_key(item.substr(0, equals).c_str());
            scan.integer_constants.emplace_back(key, value);
        }
        if (end >= text.size() || text[end] == ')')
            return;
        at = end + 1;
    }
}

// Whether the common block `name` has a record with another block's
// record after it.
bool block_followed_by_another(ScanState& scan, const char* name)
{
    const long slot = common_block_slot(scan, name);
    if (slot < 0)
        return false;
    for (long i = slot + 1; i < scan.table.count; ++i) {
        if (symbol_at(scan, i).category == CATEGORY_COMMON_BLOCK)
            return true;
    }
    return false;
}

// DOUBLE PRECISION and DOUBLE COMPLEX: twice the size, held to what the
// size field can hold rather than wrapped.
int16_t doubled(int16_t size)
{
    const long twice = 2L * size;
    return static_cast<int16_t>(twice > SIZE_LIMIT ? SIZE_LIMIT : twice);
}

void cut_name(NameBuffer& word)
{
    word[NAME_LIMIT] = '\0';
}

// What every type statement sets: a declaration of names of `type` and
// `size`, each of which may carry its own list and length.
void declare_type(ScanState& scan, int16_t type, int16_t size)
{
    index_statement(scan, STATEMENT_TYPE);
    scan.mask.declaration = true;
    scan.mask.length_spec = true;
    scan.mask.set_type = true;
    scan.mask.set_explicit = true;
    scan.values.explicit_type = 1;
    scan.values.type = type;
    scan.values.size = size;
}

// A "*n" right after the keyword changes the size for the whole statement.
int type_statement(ScanState& scan, int16_t type, int16_t size)
{
    declare_type(scan, type, size);
    peek_length(scan);
    return RESULT_CONTINUE;
}

void set_implicit_range(ScanState& scan, char first, char last)
{
    for (int letter = static_cast<unsigned char>(first);
         letter <= static_cast<unsigned char>(last); ++letter) {
        if (letter >= 'A' && letter <= 'Z')
            scan.implicit_types[letter - 'A'] =
                ImplicitEntry{scan.values.type, scan.values.size};
    }
}

// The letter list of one IMPLICIT type, after its "(": letters and ranges
// up to ")". Returns 1 at the ")", 0 at the end of the statement.
int implicit_letters(ScanState& scan)
{
    NameBuffer item;
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(scan, item, c);
        if (kind == STATEMENT_END)
            return 0;
        if (kind == TOKEN_CHAR) {
            if (c == ')')
                return 1;
            continue;
        }
        const char first = item[0];
        char last = first;
        if (peek_char(scan, '-') != 0) {
            if (read_to_word(scan, item) == 0)
                return 0;
            last = item[0];
        }
        set_implicit_range(scan, first, last);
    }
}

}  // namespace

int integer_statement(ScanState& scan, NameBuffer&)
{
    return type_statement(scan, TYPE_INTEGER, scan.sizes.integer_size);
}

// REAL followed by "(" is the intrinsic function, not a declaration.
int real_statement(ScanState& scan, NameBuffer&)
{
    if (!scan.inside_implicit && peek_char(scan, '(') != 0)
        return RESULT_CONTINUE;
    return type_statement(scan, TYPE_REAL, scan.sizes.real_size);
}

int complex_statement(ScanState& scan, NameBuffer&)
{
    return type_statement(scan, TYPE_COMPLEX, scan.sizes.complex_size);
}

int logical_statement(ScanState& scan, NameBuffer&)
{
    return type_statement(scan, TYPE_LOGICAL, scan.sizes.logical_size);
}

// Standard reading: CHARACTER(LEN=n) or CHARACTER(n) gives the length in
// parentheses; (*) or (LEN=*) an assumed length.
void length_selector(ScanState& scan)
{
    NameBuffer item;
    char c = 0;
    bool found = false;
    long depth = 0;
    for (;;) {
        const int kind = read_statement_token(scan, item, c);
        if (kind == STATEMENT_END)
            return;
        if (kind == TOKEN_CHAR) {
            if (c == '(')
                ++depth;
            else if (c == ')' && --depth <= 0)
                return;
            else if (c == '*' && !found) {
                scan.values.size = 0;
                found = true;
            }
        } else if (kind == TOKEN_NUMBER && !found) {
            scan.values.size = leading_number(item.data());
            found = true;
        }
    }
}

int character_statement(ScanState& scan, NameBuffer&)
{
    const int result = type_statement(scan, TYPE_CHARACTER, scan.sizes.character_size);
    if (scan.mode.standard_form && peek_char(scan, '(') != 0)
        length_selector(scan);
    else if (scan.mode.standard_form)
        parenthesised_length(scan);
    return result;
}

bool standard_item_length(ScanState& scan)
{
    return parenthesised_length(scan);
}

// DOUBLE PRECISION: twice the REAL size, no statement-level length. The
// next word, normally PRECISION, is consumed.
int double_precision_statement(ScanState& scan, NameBuffer& word)
{
    declare_type(scan, TYPE_REAL, doubled(scan.sizes.real_size));
    if (read_to_word(scan, word) == 0)
        return RESULT_STATEMENT_DONE;
    // Standard reading: DOUBLE COMPLEX is COMPLEX of twice the size.
    if (scan.mode.standard_form && std::strcmp(word.data(), "COMPLEX") == 0) {
        scan.values.type = TYPE_COMPLEX;
        scan.values.size = doubled(scan.sizes.complex_size);
    }
    return RESULT_CONTINUE;
}

int dimension_statement(ScanState& scan, NameBuffer&)
{
    index_statement(scan, STATEMENT_DIMENSION);
    // Standard reading: as an attribute of a type statement (REAL,
    // DIMENSION(:) :: A, B) its bounds count for every name.
    if (scan.mode.standard_form && scan.mask.set_type && peek_char(scan, '(') != 0) {
        skip_parenthesised(scan);
        scan.mask.all_arrays = true;
    }
    scan.mask.declaration = true;
    return RESULT_CONTINUE;
}

int common_statement(ScanState& scan, NameBuffer& word)
{
    index_statement(scan, STATEMENT_COMMON);
    scan.mask.declaration = true;
    scan.mask.length_spec = true;
    scan.mask.set_storage = true;
    scan.values.storage = STORAGE_BLANK_COMMON;
    bool slash_pending = false;
    char block_name[NAME_LIMIT + 1] = {};
    // Standard reading: a block named by an earlier COMMON statement takes
    // its new members behind its record too when another block's record
    // has come after it (pass 3 gives a member to the block record before
    // it).
    bool block_reopened = false;
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(scan, word, c);
        if (kind == STATEMENT_END)
            return RESULT_STATEMENT_DONE;
        if (kind == TOKEN_CHAR) {
            if (c != '/')
                continue;
            if (slash_pending)  // "//" opens blank common again
                scan.values.storage = STORAGE_BLANK_COMMON;
            slash_pending = !slash_pending;
            continue;
        }
        if (kind != TOKEN_WORD)
            continue;
        if (scan.mode.standard_form)
            fit_word_to_statement(scan, word);
        cut_name(word);
        if (slash_pending) {
            scan.values.storage = STORAGE_NAMED_COMMON;
            scan.mask.set_category = true;
            scan.values.category = CATEGORY_COMMON_BLOCK;
            if (scan.mode.standard_form) {
                block_reopened = block_followed_by_another(scan, word.data());
                insert_common_block(scan, word.data());
            } else {
                insert_symbol(scan, word.data());
            }
            scan.mask.set_category = false;
            std::memcpy(block_name, word.data(), std::strlen(word.data()) + 1);
            skip_to_char(scan, '/');
            slash_pending = false;
            continue;
        }
        const bool named = scan.values.storage == STORAGE_NAMED_COMMON;
        const bool existed = named && symbol_exists(scan, word.data()) != 0;
        scan_name_reference(scan, word);
        // A member recorded earlier must stand behind its block's record;
        // a new one was appended there already.
        if (named && scan.mode.standard_form && (existed || block_reopened))
            move_symbol_behind_slot(scan, word.data(), common_block_slot(scan, block_name));
        else if (named && existed)
            move_symbol_after(scan, word.data(), block_name);
    }
}

namespace {

// Two consecutive markers tie the names of one pair: the first's ordinary
// record is made before its marker, the second's after.
void insert_equivalence_marker(ScanState& scan, char* name)
{
    scan.mask.set_storage = true;
    scan.values.storage = STORAGE_EQUIVALENCE;
    insert_symbol(scan, name);
    scan.mask.set_storage = false;
}

void pair_equivalent_names(ScanState& scan, char* first, char* second)
{
    insert_symbol(scan, first);
    insert_equivalence_marker(scan, first);
    insert_equivalence_marker(scan, second);
    insert_symbol(scan, second);
}

// Standard reading: each parenthesised set ties its first name to every
// other name of the set, (A, B(2), C) as A with B and A with C; the names
// inside subscripts are no elements of the set.
int equivalence_sets(ScanState& scan, NameBuffer& word)
{
    char first[NAME_LIMIT + 1] = {};
    long depth = 0;
    bool element_expected = false;
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(scan, word, c);
        if (kind == STATEMENT_END)
            return RESULT_STATEMENT_DONE;
        if (kind == TOKEN_CHAR) {
            if (c == '(' && ++depth == 1) {
                first[0] = '\0';
                element_expected = true;
            } else if (c == ')') {
                --depth;
            } else if (c == ',' && depth == 1) {
                element_expected = true;
            }
            continue;
        }
        if (kind != TOKEN_WORD || depth != 1 || !element_expected)
            continue;
        element_expected = false;
        fit_word_to_statement(scan, word);
        cut_name(word);
        if (first[0] == '\0') {
            std::memcpy(first, word.data(), std::strlen(word.data()) + 1);
            insert_symbol(scan, word.data());
            continue;
        }
        char kept_first[NAME_LIMIT + 1];
        std::memcpy(kept_first, first, sizeof kept_first);
        pair_equivalent_names(scan, kept_first, word.data());
    }
}

}  // namespace

// The names pair up in order across the whole statement, first with
// second, third with fourth. Each pair leaves two consecutive markers.
int equivalence_statement(ScanState& scan, NameBuffer& word)
{
    index_statement(scan, STATEMENT_EQUIVALENCE);
    if (scan.mode.standard_form)
        return equivalence_sets(scan, word);
    bool first_of_pair = true;
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(scan, word, c);
        if (kind == STATEMENT_END)
            return RESULT_STATEMENT_DONE;
        if (kind != TOKEN_WORD)
            continue;
        cut_name(word);
        if (first_of_pair)
            insert_symbol(scan, word.data());
        scan.mask.set_storage = true;
        scan.values.storage = STORAGE_EQUIVALENCE;
        insert_symbol(scan, word.data());
        scan.mask.set_storage = false;
        if (!first_of_pair)
            insert_symbol(scan, word.data());
        first_of_pair = !first_of_pair;
    }
}

int external_statement(ScanState& scan, NameBuffer&)
{
    index_statement(scan, STATEMENT_EXTERNAL);
    scan.mask.set_storage = true;
    scan.values.storage = STORAGE_EXTERNAL;
    scan.mask.set_category = true;
    scan.values.category = CATEGORY_FUNCTION;
    return RESULT_CONTINUE;
}

int parameter_statement(ScanState& scan, NameBuffer&)
{
    index_statement(scan, STATEMENT_PARAMETER);
    if (scan.mode.standard_form) {
        current_statement_text(scan);
        note_integer_constants(scan);
    }
    scan.mask.set_storage = true;
    scan.values.storage = STORAGE_PARAMETER;
    scan.mask.set_category = true;
    scan.values.category = CATEGORY_PARAMETER;
    return RESULT_CONTINUE;
}

int implicit_statement(ScanState& scan, NameBuffer& word)
{
    for (;;) {
        if (read_to_word(scan, word) == 0)
            return RESULT_STATEMENT_DONE;
        if (std::strcmp(word.data(), "NONE") == 0) {
            skip_statement(scan);
            return RESULT_STATEMENT_DONE;
        }
        // Only a type word may set the mask here: a record written by any
        // other handler must not claim the type of the one before it.
        clear_attribute_mask(scan);
        scan.inside_implicit = true;
        const int result = lookup_keyword(scan, word);
        scan.inside_implicit = false;
        if (!scan.mask.set_type) {
            // No type word. A handler that read to the statement's end
            // leaves nothing to pass over.
            if (result != RESULT_STATEMENT_DONE && scan.tokenizer.token_count != 0)
                skip_statement(scan);
            return RESULT_STATEMENT_DONE;
        }
        skip_to_char(scan, '(');
        if (implicit_letters(scan) == 0)
            return RESULT_STATEMENT_DONE;
    }
}

namespace {

// Reads a statement to its end, passing over its "/.../" parts, and hands
// every other word to `record`.
int words_outside_slashes(ScanState& scan, NameBuffer& word,
                          void (*record)(ScanState& scan, NameBuffer& word))
{
    // Met inside another statement (SUBROUTINE S(SAVE, B), INTEGER N,
    // DATA(3), M) the word leaves that statement's settings in force.
    if (scan.tokenizer.word_count <= 1)
        clear_attribute_mask(scan);
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(scan, word, c);
        if (kind == STATEMENT_END)
            return RESULT_STATEMENT_DONE;
        if (kind == TOKEN_CHAR && c == '/' && scan.mode.standard_form) {
            // A comment line between the lines of a value list is no part of it.
            if (skip_to_statement_char(scan, '/') == 0)
                return RESULT_STATEMENT_DONE;
        } else if (kind == TOKEN_CHAR && c == '/') {
            skip_to_char(scan, '/');
        } else if (kind == TOKEN_WORD) {
            if (scan.mode.standard_form)
                fit_word_to_statement(scan, word);
            record(scan, word);
        }
    }
}

void record_data_name(ScanState& scan, NameBuffer& word)
{
    cut_name(word);
    scan_name_reference(scan, word);
}

void record_saved_name(ScanState& scan, NameBuffer& word)
{
    insert_symbol(scan, word.data());
}

}  // namespace

// Names outside the "/.../" value lists are recorded as plain references;
// the values themselves, strings and names alike, are passed over.
int data_statement(ScanState& scan, NameBuffer& word)
{
    return words_outside_slashes(scan, word, record_data_name);
}

// SAVE gives its names a record and nothing else; "/block/" is passed over.
int save_statement(ScanState& scan, NameBuffer& word)
{
    return words_outside_slashes(scan, word, record_saved_name);
}
