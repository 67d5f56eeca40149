// Name references and unit heads: how a name that no handler claims is
// recorded (variable, array element, function reference or statement
// function definition), and the handlers of CALL, FUNCTION, SUBROUTINE,
// PROGRAM and BLOCK DATA.

#include <cstring>

#include "scan/statements.h"
#include "scan/symbol_table.h"

namespace {

// The first word of a statement followed by "(" and not yet known defines
// a statement function; nothing else of the statement is recorded.
int define_statement_function(Source& source, char* name)
{
    attribute_mask.set_storage = true;
    attribute_values.storage = STORAGE_OWN;
    attribute_mask.set_category = true;
    attribute_values.category = CATEGORY_STATEMENT_FUNCTION;
    const int result = insert_symbol(name);
    skip_statement(source);
    clear_attribute_mask();
    return result;
}

// A later word followed by "(": an array element, a substring or a
// statement function call keep the name's record as it is (`ordinary`
// is set); otherwise the name is referenced as a function. Intrinsic
// functions are not recorded at all.
int reference_function(char* name, bool* ordinary)
{
    int result = 0;
    *ordinary = false;
    const long slot = find_symbol(name);
    if (slot < 0) {
        if (is_intrinsic(name) == 0) {
            attribute_mask.set_category = true;
            attribute_values.category = CATEGORY_FUNCTION;
            result = insert_symbol_at(name, slot);
        }
    } else {
        const SymbolRecord& record = symbol_at(slot);
        if (record.category == CATEGORY_ARRAY ||
            record.category == CATEGORY_STATEMENT_FUNCTION || record.type == TYPE_CHARACTER) {
            *ordinary = true;
            return 0;
        }
        if (is_intrinsic(name) == 0) {
            attribute_mask.set_storage = true;
            attribute_values.storage = STORAGE_EXTERNAL;
            attribute_mask.set_category = true;
            attribute_values.category = CATEGORY_FUNCTION;
            result = insert_symbol_at(name, slot);
        }
    }
    clear_attribute_mask();
    return result;
}

// Records the name under the mask as it stands; a length "*n" after the
// name (or after its parenthesised list) counts for this name alone.
int record_ordinary(Source& source, char* name, int16_t kept_size)
{
    if (attribute_mask.length_spec) {
        if (peek_char(source, '(') != 0)
            skip_to_char(source, ')');
        peek_length(source);
    }
    const int result = insert_symbol(name);
    attribute_values.size = kept_size;
    // An array category belongs to one name; PARAMETER and EXTERNAL give
    // theirs to every name of the statement.
    if (attribute_mask.set_category && attribute_values.category != CATEGORY_PARAMETER &&
        attribute_values.category != CATEGORY_FUNCTION)
        attribute_mask.set_category = false;
    return result;
}

// Standard reading: the statement reads NAME ( names ) = ..., with the
// names separated by commas. Consumes nothing.
bool statement_function_shape(Source& source)
{
    const TokenizerState kept_state = tokenizer;
    const long kept_position = source_tell(source);
    NameBuffer item;
    char c = 0;
    int step = 0;  // 0: "(", 1: a name or ")", 2: "," or ")", 3: "="
    bool shaped = false;
    for (;;) {
        const int kind = read_statement_token(source, item, c);
        if (kind == TOKEN_CHAR && (c == ' ' || c == '\t' || c == '\r'))
            continue;
        if (step == 0 && kind == TOKEN_CHAR && c == '(') {
            step = 1;
        } else if (step == 1 && kind == TOKEN_WORD) {
            step = 2;
        } else if ((step == 1 || step == 2) && kind == TOKEN_CHAR && c == ')') {
            step = 3;
        } else if (step == 2 && kind == TOKEN_CHAR && c == ',') {
            step = 1;
        } else {
            shaped = step == 3 && kind == TOKEN_CHAR && c == '=';
            break;
        }
    }
    tokenizer = kept_state;
    source_seek(source, kept_position);
    return shaped;
}

// Whether the first word of a statement, followed by "(", defines a
// statement function. By default only a name without a record does. The
// standard reading also takes a name that only a type statement has
// recorded (as DOUBLE PRECISION F before F(X) = ...), when the statement
// has the shape of a definition, which an element or substring
// assignment does not.
bool defines_statement_function(Source& source, const char* name)
{
    if (!scan_mode.standard_form)
        return symbol_exists(name) == 0;
    if (symbol_exists(name) != 0) {
        const int16_t category = symbol_category(name);
        if (symbol_storage(name) != STORAGE_NONE ||
            (category != CATEGORY_NONE && category != CATEGORY_VARIABLE))
            return false;
    }
    return statement_function_shape(source);
}

}  // namespace

int scan_name_reference(Source& source, char* name)
{
    const int16_t kept_size = attribute_values.size;
    if (attribute_mask.declaration) {
        attribute_mask.set_category = peek_char(source, '(') != 0;
        if (attribute_mask.set_category)
            attribute_values.category = CATEGORY_ARRAY;
    } else if (tokenizer.token_count == 1) {
        if (peek_char(source, '(') != 0 && defines_statement_function(source, name))
            return define_statement_function(source, name);
    } else if (peek_char(source, '(') != 0) {
        bool ordinary = false;
        const int result = reference_function(name, &ordinary);
        if (!ordinary)
            return result;
    }
    return record_ordinary(source, name, kept_size);
}

// The CALL target is recorded as an external subroutine whatever its
// name; the argument list is scanned like any other expression.
int call_statement(Source& source, NameBuffer& word)
{
    if (read_to_word(source, word) == 0)
        return RESULT_STATEMENT_DONE;
    attribute_mask.set_storage = true;
    attribute_values.storage = STORAGE_EXTERNAL;
    attribute_mask.set_category = true;
    attribute_values.category = CATEGORY_SUBROUTINE;
    insert_symbol(word.data());
    clear_attribute_mask();
    return RESULT_CONTINUE;
}

// A type word in front of FUNCTION has set type, size and explicit; they
// stay for the function's own record, the declaration context does not.
int function_head(Source& source, NameBuffer& word)
{
    attribute_mask.declaration = false;
    attribute_mask.length_spec = false;
    return read_to_word(source, word) != 0 ? RESULT_FUNCTION : RESULT_STATEMENT_DONE;
}

int subroutine_head(Source& source, NameBuffer& word)
{
    return read_to_word(source, word) != 0 ? RESULT_SUBROUTINE : RESULT_STATEMENT_DONE;
}

int program_head(Source& source, NameBuffer& word)
{
    return read_to_word(source, word) != 0 ? RESULT_PROGRAM : RESULT_STATEMENT_DONE;
}

// BLOCK DATA [name]; the word after BLOCK is taken without looking at it.
// An unnamed block data unit is called BLOCKDAT.
int block_data_head(Source& source, NameBuffer& word)
{
    if (read_to_word(source, word) == 0)
        return RESULT_STATEMENT_DONE;
    if (read_to_word(source, word) == 0)
        std::strcpy(word.data(), "BLOCKDAT");
    return RESULT_BLOCK_DATA;
}
