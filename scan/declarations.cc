// Handlers of the specification statements: the type statements,
// DIMENSION, COMMON, EQUIVALENCE, EXTERNAL, PARAMETER, IMPLICIT, DATA and
// SAVE. They set the attribute mask and values; the names reach the
// symbol table through insert_symbol or scan_name_reference.

#include <cstring>

#include "scan/driver.h"
#include "scan/statements.h"
#include "scan/symbol_table.h"

namespace {

// Set while IMPLICIT runs a type handler: REAL then names a type even
// when a "(" follows.
bool inside_implicit = false;

void cut_name(NameBuffer& word)
{
    word[NAME_LIMIT] = '\0';
}

// The settings every type statement makes; a "*n" right after the
// keyword changes the size for the whole statement.
int type_statement(Source& source, int16_t type, int16_t size)
{
    attribute_mask.declaration = true;
    attribute_mask.length_spec = true;
    attribute_mask.set_type = true;
    attribute_mask.set_explicit = true;
    attribute_values.explicit_type = 1;
    attribute_values.type = type;
    attribute_values.size = size;
    peek_length(source);
    return RESULT_CONTINUE;
}

void set_implicit_range(char first, char last)
{
    for (int letter = static_cast<unsigned char>(first);
         letter <= static_cast<unsigned char>(last); ++letter) {
        if (letter >= 'A' && letter <= 'Z')
            implicit_types[letter - 'A'] =
                ImplicitEntry{attribute_values.type, attribute_values.size};
    }
}

// The letter list of one IMPLICIT type, after its "(": letters and ranges
// up to ")". Returns 1 at the ")", 0 at the end of the statement.
int implicit_letters(Source& source)
{
    NameBuffer item;
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(source, item, c);
        if (kind == STATEMENT_END)
            return 0;
        if (kind == TOKEN_CHAR) {
            if (c == ')')
                return 1;
            continue;
        }
        const char first = item[0];
        char last = first;
        if (peek_char(source, '-') != 0) {
            if (read_to_word(source, item) == 0)
                return 0;
            last = item[0];
        }
        set_implicit_range(first, last);
    }
}

}  // namespace

int integer_statement(Source& source, NameBuffer&)
{
    return type_statement(source, TYPE_INTEGER, size_defaults.integer_size);
}

// REAL followed by "(" is the intrinsic function, not a declaration.
int real_statement(Source& source, NameBuffer&)
{
    if (!inside_implicit && peek_char(source, '(') != 0)
        return RESULT_CONTINUE;
    return type_statement(source, TYPE_REAL, size_defaults.real_size);
}

int complex_statement(Source& source, NameBuffer&)
{
    return type_statement(source, TYPE_COMPLEX, size_defaults.complex_size);
}

int logical_statement(Source& source, NameBuffer&)
{
    return type_statement(source, TYPE_LOGICAL, size_defaults.logical_size);
}

int character_statement(Source& source, NameBuffer&)
{
    return type_statement(source, TYPE_CHARACTER, size_defaults.character_size);
}

// DOUBLE PRECISION: twice the REAL size, no statement-level length. The
// next word, normally PRECISION, is consumed.
int double_precision_statement(Source& source, NameBuffer& word)
{
    attribute_mask.declaration = true;
    attribute_mask.length_spec = true;
    attribute_mask.set_type = true;
    attribute_mask.set_explicit = true;
    attribute_values.explicit_type = 1;
    attribute_values.type = TYPE_REAL;
    attribute_values.size = static_cast<int16_t>(
        static_cast<uint16_t>(size_defaults.real_size) * 2u);
    return read_to_word(source, word) != 0 ? RESULT_CONTINUE : RESULT_STATEMENT_DONE;
}

int dimension_statement(Source&, NameBuffer&)
{
    attribute_mask.declaration = true;
    return RESULT_CONTINUE;
}

int common_statement(Source& source, NameBuffer& word)
{
    attribute_mask.declaration = true;
    attribute_mask.length_spec = true;
    attribute_mask.set_storage = true;
    attribute_values.storage = STORAGE_BLANK_COMMON;
    bool slash_pending = false;
    char block_name[NAME_LIMIT + 1] = {};
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(source, word, c);
        if (kind == STATEMENT_END)
            return RESULT_STATEMENT_DONE;
        if (kind == TOKEN_CHAR) {
            if (c != '/')
                continue;
            if (slash_pending)  // "//" opens blank common again
                attribute_values.storage = STORAGE_BLANK_COMMON;
            slash_pending = !slash_pending;
            continue;
        }
        if (kind != TOKEN_WORD)
            continue;
        cut_name(word);
        if (slash_pending) {
            attribute_values.storage = STORAGE_NAMED_COMMON;
            attribute_mask.set_category = true;
            attribute_values.category = CATEGORY_COMMON_BLOCK;
            insert_symbol(word.data());
            attribute_mask.set_category = false;
            std::memcpy(block_name, word.data(), std::strlen(word.data()) + 1);
            skip_to_char(source, '/');
            slash_pending = false;
            continue;
        }
        const bool named = attribute_values.storage == STORAGE_NAMED_COMMON;
        const bool existed = named && symbol_exists(word.data()) != 0;
        scan_name_reference(source, word.data());
        // A member recorded earlier must stand behind its block's record;
        // a new one was appended there already.
        if (named && existed)
            move_symbol_after(word.data(), block_name);
    }
}

// The names pair up in order across the whole statement, first with
// second, third with fourth. Each pair leaves two consecutive markers.
int equivalence_statement(Source& source, NameBuffer& word)
{
    bool first_of_pair = true;
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(source, word, c);
        if (kind == STATEMENT_END)
            return RESULT_STATEMENT_DONE;
        if (kind != TOKEN_WORD)
            continue;
        cut_name(word);
        if (first_of_pair)
            insert_symbol(word.data());
        attribute_mask.set_storage = true;
        attribute_values.storage = STORAGE_EQUIVALENCE;
        insert_symbol(word.data());
        attribute_mask.set_storage = false;
        if (!first_of_pair)
            insert_symbol(word.data());
        first_of_pair = !first_of_pair;
    }
}

int external_statement(Source&, NameBuffer&)
{
    attribute_mask.set_storage = true;
    attribute_values.storage = STORAGE_EXTERNAL;
    attribute_mask.set_category = true;
    attribute_values.category = CATEGORY_FUNCTION;
    return RESULT_CONTINUE;
}

int parameter_statement(Source&, NameBuffer&)
{
    attribute_mask.set_storage = true;
    attribute_values.storage = STORAGE_PARAMETER;
    attribute_mask.set_category = true;
    attribute_values.category = CATEGORY_PARAMETER;
    return RESULT_CONTINUE;
}

int implicit_statement(Source& source, NameBuffer& word)
{
    for (;;) {
        if (read_to_word(source, word) == 0)
            return RESULT_STATEMENT_DONE;
        if (std::strcmp(word.data(), "NONE") == 0) {
            skip_statement(source);
            return RESULT_STATEMENT_DONE;
        }
        attribute_mask.set_type = false;
        inside_implicit = true;
        const int result = lookup_keyword(source, word);
        inside_implicit = false;
        if (!attribute_mask.set_type) {
            // No type word. A handler that read to the statement's end
            // leaves nothing to pass over.
            if (result != RESULT_STATEMENT_DONE && tokenizer.token_count != 0)
                skip_statement(source);
            return RESULT_STATEMENT_DONE;
        }
        skip_to_char(source, '(');
        if (implicit_letters(source) == 0)
            return RESULT_STATEMENT_DONE;
    }
}

namespace {

// Reads a statement to its end, passing over its "/.../" parts, and hands
// every other word to `record`.
int words_outside_slashes(Source& source, NameBuffer& word,
                          void (*record)(Source& source, NameBuffer& word))
{
    clear_attribute_mask();
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(source, word, c);
        if (kind == STATEMENT_END)
            return RESULT_STATEMENT_DONE;
        if (kind == TOKEN_CHAR && c == '/')
            skip_to_char(source, '/');
        else if (kind == TOKEN_WORD)
            record(source, word);
    }
}

void record_data_name(Source& source, NameBuffer& word)
{
    cut_name(word);
    scan_name_reference(source, word.data());
}

void record_saved_name(Source&, NameBuffer& word)
{
    insert_symbol(word.data());
}

}  // namespace

// Names outside the "/.../" value lists are recorded as plain references;
// the values themselves, strings and names alike, are passed over.
int data_statement(Source& source, NameBuffer& word)
{
    return words_outside_slashes(source, word, record_data_name);
}

// SAVE gives its names a record and nothing else; "/block/" is passed over.
int save_statement(Source& source, NameBuffer& word)
{
    return words_outside_slashes(source, word, record_saved_name);
}
