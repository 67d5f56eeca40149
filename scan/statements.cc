// Statement scanner: the keyword table, the handlers of the statements
// that need no symbol bookkeeping, and the loop that drives them.
// Declarations, name references, unit heads and ENTRY have files of their
// own.

#include "scan/statements.h"

#include <cstring>

#include "scan/symbol_table.h"

// Grouped by first letter, groups ascending, as lookup_keyword needs.
// EQV stands before EQUIVALENCE on purpose: only the grouping matters.
const KeywordEntry keyword_table[KEYWORD_COUNT] = {
    {"ACCESS", ignore_keyword},
    {"AND", operator_keyword},
    {"ASSIGN", ignore_keyword},
    {"BACKSPACE", ignore_keyword},
    {"BLANK", ignore_keyword},
    {"BLOCK", block_data_head},
    {"CALL", call_statement},
    {"CHARACTER", character_statement},
    {"CLOSE", ignore_keyword},
    {"COMMON", common_statement},
    {"COMPLEX", complex_statement},
    {"CONTINUE", ignore_keyword},
    {"DATA", data_statement},
    {"DIMENSION", dimension_statement},
    {"DIRECT", ignore_keyword},
    {"DO", ignore_keyword},
    {"DOUBLE", double_precision_statement},
    {"ELSE", ignore_keyword},
    {"ELSEIF", ignore_keyword},
    {"END", ignore_keyword},
    {"ENDDO", ignore_keyword},
    {"ENDFILE", ignore_keyword},
    {"ENDIF", ignore_keyword},
    {"ENTRY", entry_statement},
    {"EQ", operator_keyword},
    {"EQV", operator_keyword},
    {"EQUIVALENCE", equivalence_statement},
    {"ERR", ignore_keyword},
    {"EXIST", ignore_keyword},
    {"EXTERNAL", external_statement},
    {"FALSE", operator_keyword},
    {"FILE", ignore_keyword},
    {"FMT", ignore_keyword},
    {"FORM", ignore_keyword},
    {"FORMAT", format_statement},
    {"FORMATTED", ignore_keyword},
    {"FUNCTION", function_head},
    {"GE", operator_keyword},
    {"GO", ignore_keyword},
    {"GOTO", ignore_keyword},
    {"GT", operator_keyword},
    {"IF", ignore_keyword},
    {"IMPLICIT", implicit_statement},
    {"INCLUDE", include_statement},
    {"INQUIRE", ignore_keyword},
    {"INTEGER", integer_statement},
    {"IOSTAT", ignore_keyword},
    {"LE", operator_keyword},
    {"LOGICAL", logical_statement},
    {"LT", operator_keyword},
    {"NAME", ignore_keyword},
    {"NAMED", ignore_keyword},
    {"NE", operator_keyword},
    {"NEQV", operator_keyword},
    {"NEXTREC", ignore_keyword},
    {"NOT", operator_keyword},
    {"NUMBER", ignore_keyword},
    {"OPEN", ignore_keyword},
    {"OPENED", ignore_keyword},
    {"OR", operator_keyword},
    {"PARAMETER", parameter_statement},
    {"PAUSE", ignore_keyword},
    {"PRECISION", ignore_keyword},
    {"PRINT", ignore_keyword},
    {"PROGRAM", program_head},
    {"READ", ignore_keyword},
    {"REAL", real_statement},
    {"REC", ignore_keyword},
    {"RECL", ignore_keyword},
    {"RETURN", ignore_keyword},
    {"REWIND", ignore_keyword},
    {"SAVE", save_statement},
    {"SEQUENTIAL", ignore_keyword},
    {"STATUS", ignore_keyword},
    {"STOP", ignore_keyword},
    {"SUBROUTINE", subroutine_head},
    {"THEN", ignore_keyword},
    {"TO", ignore_keyword},
    {"TRUE", operator_keyword},
    {"UNFORMATTED", ignore_keyword},
    {"UNIT", ignore_keyword},
    {"WHILE", ignore_keyword},
    {"WRITE", ignore_keyword},
};

namespace {

// scan_word's answer when the driver has nothing to act on.
constexpr int KEEP_SCANNING = -2;

void end_statement()
{
    tokenizer.token_count = 0;
    clear_attribute_mask();
}

bool is_comment_initial(char c)
{
    return c == 'C' || c == 'D' || c == 'X';
}

int unit_kind_of(int result)
{
    switch (result) {
    case RESULT_INCLUDE: return UNIT_INCLUDE;
    case RESULT_FUNCTION: return UNIT_FUNCTION;
    case RESULT_PROGRAM: return UNIT_PROGRAM;
    case RESULT_SUBROUTINE: return UNIT_SUBROUTINE;
    case RESULT_BLOCK_DATA: return UNIT_BLOCK_DATA;
    default: return KEEP_SCANNING;
    }
}

// A word of a statement. Returns a UnitKind when the driver must act,
// KEEP_SCANNING otherwise.
int scan_word(Source& source, NameBuffer& word, NameBuffer& name)
{
    if (tokenizer.column == 1 && is_comment_initial(word[0])) {
        skip_line(source);
        return KEEP_SCANNING;
    }
    // Text from column 1 or 2 is no statement; INCLUDE alone is honoured
    // wherever it starts.
    if (tokenizer.column <= 2 && std::strcmp(word.data(), "INCLUDE") != 0) {
        skip_to_char(source, '\n');
        return KEEP_SCANNING;
    }
    tokenizer.token_count += 1;
    const int result = lookup_keyword(source, word);
    const int kind = unit_kind_of(result);
    if (kind != KEEP_SCANNING) {
        name = word;
        return kind;
    }
    if (result == RESULT_STATEMENT_DONE) {
        clear_attribute_mask();
    } else if (result == RESULT_NAME && tokenizer.column < SEQUENCE_FIELD_COLUMN) {
        word[NAME_LIMIT] = '\0';
        scan_name_reference(source, word.data());
    }
    return KEEP_SCANNING;
}

}  // namespace

int scan_to_next_unit(Source& source, NameBuffer& name)
{
    NameBuffer word;
    char c = 0;
    for (;;) {
        skip_inert_characters(source, c);
        const int kind = read_token(source, word, c);
        switch (kind) {
        case TOKEN_END:
            end_statement();
            return SCAN_END_OF_FILE;
        case TOKEN_CHAR:
            if (c == '\n') {
                if (continue_statement(source) == 0)
                    end_statement();
            } else if (c == '\'') {
                skip_to_char(source, '\'');
            } else if (c == '*' && tokenizer.column == 1 && scan_mode.standard_form) {
                skip_line(source);  // a comment line in the standard reading
            } else if (c == ' ') {
                skip_blanks(source);
            }
            break;
        case TOKEN_WORD: {
            const int unit = scan_word(source, word, name);
            if (unit != KEEP_SCANNING)
                return unit;
            break;
        }
        case TOKEN_NUMBER:
            tokenizer.token_count += 1;
            break;
        case TOKEN_EXP_NUMBER:
            // ".EQ" and ".EQV" arrive as the number ".E": step back so that
            // the E is read again as the start of the word EQ or EQV. The
            // standard reading has read such operators whole.
            if (word[0] == '.' && word[1] == 'E' && !scan_mode.standard_form) {
                source_seek(source, source_tell(source) - 1);
                tokenizer.column_advance -= 1;
            }
            tokenizer.token_count += 1;
            break;
        }
    }
}

namespace {

// No keyword is longer than this.
constexpr std::size_t KEYWORD_LIMIT = 15;

// The entries by initial and length, in table order: a word is compared
// only with the keywords of its own initial and length, which gives the
// walk over the table's group of that initial the same answer.
struct KeywordIndex {
    signed char first[26][KEYWORD_LIMIT + 1];  // -1: none
    signed char next[KEYWORD_COUNT];           // the next entry of the same key
    KeywordIndex()
    {
        std::memset(first, -1, sizeof first);
        std::memset(next, -1, sizeof next);
        for (int i = KEYWORD_COUNT - 1; i >= 0; --i) {
            const char* name = keyword_table[i].name;
            const std::size_t length = std::strlen(name);
            signed char& head = first[name[0] - 'A'][length];
            next[i] = head;
            head = static_cast<signed char>(i);
        }
    }
};

const KeywordIndex keyword_index;

}  // namespace

int lookup_keyword(Source& source, NameBuffer& word)
{
    const int initial = static_cast<unsigned char>(word[0]) - 'A';
    if (initial < 0 || initial >= 26)
        return RESULT_NAME;
    std::size_t length = 1;
    while (length <= KEYWORD_LIMIT && word[length] != '\0')
        ++length;
    if (length > KEYWORD_LIMIT)
        return RESULT_NAME;
    for (int i = keyword_index.first[initial][length]; i >= 0; i = keyword_index.next[i]) {
        if (std::memcmp(keyword_table[i].name, word.data(), length) == 0)
            return keyword_table[i].handler(source, word);
    }
    return RESULT_NAME;
}

int ignore_keyword(Source&, NameBuffer&)
{
    return RESULT_CONTINUE;
}

// AND, EQ, TRUE and the like are operators or constants only between
// periods; otherwise they are ordinary names.
int operator_keyword(Source& source, NameBuffer&)
{
    return peek_char(source, '.') != 0 ? RESULT_CONTINUE : RESULT_NAME;
}

int format_statement(Source& source, NameBuffer&)
{
    skip_statement(source);
    return RESULT_STATEMENT_DONE;
}

// The file name is the words and numbers of the statement run together:
// quotes, slashes and backslashes drop out, and the periods arrive as the
// starts of numbers, so 'common.inc' becomes COMMON.INC.
int include_statement(Source& source, NameBuffer& word)
{
    NameBuffer item;
    char c = 0;
    std::size_t length = 0;
    for (;;) {
        const int kind = read_statement_token(source, item, c);
        if (kind == STATEMENT_END)
            break;
        if (kind == TOKEN_CHAR)
            continue;
        const std::size_t item_length = std::strlen(item.data());
        const std::size_t room = TEXT_LIMIT - length;
        const std::size_t taken = item_length < room ? item_length : room;
        std::memcpy(word.data() + length, item.data(), taken);
        length += taken;
    }
    word[length] = '\0';
    return RESULT_INCLUDE;
}
