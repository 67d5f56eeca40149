// Name references and unit heads: how a name that no handler claims is
// recorded (variable, array element, function reference or statement
// function definition), and the handlers of CALL, FUNCTION, SUBROUTINE,
// PROGRAM and BLOCK DATA.

#include <cstring>

#include "scan/scan_state.h"
#include "scan/statements.h"
#include "scan/symbol_lookup.h"
#include "scan/symbol_table.h"

namespace {

// The name of every function here is keyed once, and `slot` is its
// record from find_keyed_symbol (-1: none): nothing between the lookup
// and the insert changes the table.

// Standard reading: the dummy arguments of a statement function, up to
// the "=" that begins its body, which the scanner then reads on: the
// functions and variables it names are the unit's, the dummies are not.
void read_statement_dummies(ScanState& scan)
{
    NameBuffer item;
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(scan, item, c);
        if (kind == STATEMENT_END) {
            scan.statement_dummies.clear();
            return;
        }
        if (kind == TOKEN_CHAR && c == '=')
            return;
        if (kind == TOKEN_WORD)
            scan.statement_dummies.push_back(name_key(item.data()));
    }
}

bool statement_dummy(const ScanState& scan, const NameKey& key)
{
    for (const NameKey& dummy : scan.statement_dummies) {
        if (same_key(dummy, key))
            return true;
    }
    return false;
}

// The first word of a statement followed by "(" and not yet known defines
// a statement function; by default nothing else of the statement is
// recorded.
int define_statement_function(ScanState& scan, const NameKey& key, long slot)
{
    scan.mask.set_storage = true;
    scan.values.storage = STORAGE_OWN;
    scan.mask.set_category = true;
    scan.values.category = CATEGORY_STATEMENT_FUNCTION;
    const int result = insert_keyed_symbol(scan, key, slot);
    clear_attribute_mask(scan);
    if (scan.mode.standard_form)
        read_statement_dummies(scan);
    else
        skip_statement(scan);
    return result;
}

// Standard reading: a name that only a type statement has recorded and
// that names an intrinsic function is that function when referenced.
bool typed_intrinsic(const ScanState& scan, const SymbolRecord& record, const char* name)
{
    return record.storage == STORAGE_NONE && record.explicit_type == 1 &&
           (record.category == CATEGORY_NONE || record.category == CATEGORY_VARIABLE) &&
           (is_intrinsic(name) != 0 || standard_intrinsic(scan, name));
}

// Standard reading: GO TO K (10, 20) names the variable K, not a function;
// the letter before the name (of TO) tells most names apart at once.
bool after_go_to(ScanState& scan)
{
    long before = scan.tokenizer.item_start - 1;
    while (before >= 0 && scan.source->bytes[before] == ' ')
        --before;
    return before >= 0 && upper_cased[scan.source->bytes[before]] == 'O' &&
           assigned_go_to(scan);
}

// Standard reading: NAME = inside an argument list, as in CMPLX(A, B,
// KIND=8), names an argument, nothing of the unit. The word stands after
// "(" or "," and before a lone "="; PARAMETER statements, input and
// output lists and DATA statements (whose implied DO reads the same) are
// not argument lists.
inline bool lone_equals_follows(const ScanState& scan)
{
    const unsigned char* next = scan.source->bytes + scan.source->position;
    while (*next == ' ')
        ++next;
    return next[0] == '=' && next[1] != '=';
}

__attribute__((noinline)) bool keyword_argument(ScanState& scan)
{
    const Source& source = *scan.source;
    long before = scan.tokenizer.item_start - 1;
    while (before >= 0 && source.bytes[before] == ' ')
        --before;
    if (before < 0 || (source.bytes[before] != '(' && source.bytes[before] != ','))
        return false;
    if (scan.mask.set_storage && scan.values.storage == STORAGE_PARAMETER)
        return false;
    return !input_output_list(scan);
}

// A later word followed by "(": an array element, a substring or a
// statement function call keep the name's record as it is (`ordinary`
// is set); otherwise the name is referenced as a function. Intrinsic
// functions are not recorded at all.
int reference_function(ScanState& scan, const char* name, const NameKey& key, long slot,
                       bool* ordinary)
{
    const AttributeMask kept_mask = scan.mask;
    const AttributeValues kept_values = scan.values;
    if (scan.mode.standard_form)
        clear_attribute_mask(scan);  // the reference takes nothing of the statement's
    int result = 0;
    *ordinary = false;
    if (slot < 0 && scan.mode.standard_form && after_go_to(scan)) {
        *ordinary = true;
        scan.mask = kept_mask;
        return 0;
    }
    if (slot < 0) {
        if (is_intrinsic(name) == 0 &&
            !(scan.mode.standard_form && standard_intrinsic(scan, name))) {
            scan.mask.set_category = true;
            scan.values.category = CATEGORY_FUNCTION;
            result = insert_keyed_symbol(scan, key, slot);
        }
    } else {
        const SymbolRecord& record = symbol_at(scan, slot);
        if (record.category == CATEGORY_ARRAY ||
            record.category == CATEGORY_STATEMENT_FUNCTION ||
            (scan.mode.standard_form && after_go_to(scan)) ||
            (record.type == TYPE_CHARACTER &&
             (!scan.mode.standard_form || substring_follows(scan, std::strlen(name))))) {
            *ordinary = true;
            scan.mask = kept_mask;  // recorded as an ordinary name under it
            return 0;
        }
        if (scan.mode.standard_form && typed_intrinsic(scan, record, name)) {
            // INTEGER IAND, then IAND(I, J): the intrinsic, given a type.
            remove_symbol_at(scan, slot);
            note_standard_intrinsic(scan, name);
        } else if (is_intrinsic(name) == 0) {
            scan.mask.set_storage = true;
            scan.values.storage = STORAGE_EXTERNAL;
            scan.mask.set_category = true;
            scan.values.category = CATEGORY_FUNCTION;
            result = insert_keyed_reference(scan, key, slot);
        }
    }
    // The standard reading keeps what the statement had set: in
    // PARAMETER (D = DBLE(1), E = 2) the names after the reference are
    // named constants still.
    if (scan.mode.standard_form) {
        scan.mask = kept_mask;
        scan.values = kept_values;
    } else {
        clear_attribute_mask(scan);
    }
    return result;
}

// Records the name under the mask as it stands; a length "*n" after the
// name (or after its parenthesised list) counts for this name alone.
int record_ordinary(ScanState& scan, const NameKey& key, long slot, int16_t kept_size)
{
    if (scan.mask.length_spec) {
        if (peek_char(scan, '(') != 0)
            skip_parenthesised(scan);
        if (!(scan.mode.standard_form && scan.mask.set_type &&
              scan.values.type == TYPE_CHARACTER && standard_item_length(scan)))
            peek_length(scan);
    }
    const int result =
        insert_changes_nothing(scan, slot) ? 0 : insert_keyed_symbol(scan, key, slot);
    scan.values.size = kept_size;
    // An array category belongs to one name; PARAMETER and EXTERNAL give
    // theirs to every name of the statement.
    if (scan.mask.set_category && scan.values.category != CATEGORY_PARAMETER &&
        scan.values.category != CATEGORY_FUNCTION)
        scan.mask.set_category = false;
    return result;
}

// Standard reading: the statement reads NAME ( names ) = ..., with the
// names separated by commas. Consumes nothing.
bool statement_function_shape(ScanState& scan)
{
    const TokenizerState kept_state = scan.tokenizer;
    const long kept_position = source_tell(*scan.source);
    NameBuffer item;
    char c = 0;
    int step = 0;  // 0: "(", 1: a name or ")", 2: "," or ")", 3: "="
    bool shaped = false;
    for (;;) {
        const int kind = read_statement_token(scan, item, c);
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
    scan.tokenizer = kept_state;
    source_seek(*scan.source, kept_position);
    return shaped;
}

// Whether the first word of a statement, followed by "(", defines a
// statement function. By default only a name without a record does. The
// standard reading also takes a name that only a type statement has
// recorded (as DOUBLE PRECISION F before F(X) = ...), when the statement
// has the shape of a definition, which an element or substring
// assignment does not.
bool defines_statement_function(ScanState& scan, long slot)
{
    if (!scan.mode.standard_form)
        return slot < 0;
    if (slot >= 0) {
        const SymbolRecord& record = symbol_at(scan, slot);
        if (record.storage != STORAGE_NONE ||
            (record.category != CATEGORY_NONE && record.category != CATEGORY_VARIABLE))
            return false;
    }
    return statement_function_shape(scan);
}

}  // namespace

int scan_name_reference(ScanState& scan, NameBuffer& word)
{
    char* name = word.data();
    const NameKey key = word_key(word, scan.tokenizer.word_length);
    // An intrinsic procedure of the unit is never recorded; their filter
    // turns most names away at once.
    if (scan.mode.standard_form &&
        ((filter_may_hold(scan.intrinsic_filter, key) && declared_intrinsic(scan, key)) ||
         (!scan.statement_dummies.empty() && statement_dummy(scan, key))))
        return 0;
    const int16_t kept_size = scan.values.size;
    const long slot = find_keyed_symbol(scan, key);
    if (scan.mask.declaration) {
        scan.mask.set_category = scan.mask.all_arrays || peek_char(scan, '(') != 0;
        if (scan.mask.set_category)
            scan.values.category = CATEGORY_ARRAY;
    } else if (scan.tokenizer.token_count == 1) {
        if (peek_char(scan, '(') != 0 && defines_statement_function(scan, slot))
            return define_statement_function(scan, key, slot);
    } else if (peek_char(scan, '(') != 0) {
        bool ordinary = false;
        const int result = reference_function(scan, name, key, slot, &ordinary);
        if (!ordinary)
            return result;
    } else if (scan.mode.standard_form && lone_equals_follows(scan) && keyword_argument(scan)) {
        return 0;
    }
    return record_ordinary(scan, key, slot, kept_size);
}

// The CALL target is recorded as an external subroutine whatever its
// name; the argument list is scanned like any other expression.
int call_statement(ScanState& scan, NameBuffer& word)
{
    if (read_to_name(scan, word) == 0)
        return RESULT_STATEMENT_DONE;
    const NameKey key = word_key(word, scan.tokenizer.word_length);
    const long slot = find_keyed_symbol(scan, key);
    // CALL CPU_TIME(T): an intrinsic subroutine is no external one.
    if (scan.mode.standard_form && slot < 0 && standard_intrinsic_subroutine(scan, word.data()))
        return RESULT_CONTINUE;
    word[key.length] = '\0';
    scan.mask.set_storage = true;
    scan.values.storage = STORAGE_EXTERNAL;
    scan.mask.set_category = true;
    scan.values.category = CATEGORY_SUBROUTINE;
    insert_keyed_reference(scan, key, slot);
    clear_attribute_mask(scan);
    return RESULT_CONTINUE;
}

// A type word in front of FUNCTION has set type, size and explicit; they
// stay for the function's own record, the declaration context does not.
int function_head(ScanState& scan, NameBuffer& word)
{
    scan.mask.declaration = false;
    scan.mask.length_spec = false;
    return read_to_name(scan, word) != 0 ? RESULT_FUNCTION : RESULT_STATEMENT_DONE;
}

int subroutine_head(ScanState& scan, NameBuffer& word)
{
    return read_to_name(scan, word) != 0 ? RESULT_SUBROUTINE : RESULT_STATEMENT_DONE;
}

int program_head(ScanState& scan, NameBuffer& word)
{
    return read_to_name(scan, word) != 0 ? RESULT_PROGRAM : RESULT_STATEMENT_DONE;
}

// BLOCK DATA [name]; the word after BLOCK is taken without looking at it.
// An unnamed block data unit is called BLOCKDAT.
int block_data_head(ScanState& scan, NameBuffer& word)
{
    if (read_to_word(scan, word) == 0)
        return RESULT_STATEMENT_DONE;
    if (read_to_name(scan, word) == 0)
        std::strcpy(word.data(), "BLOCKDAT");
    return RESULT_BLOCK_DATA;
}
