// Statement scanner: the keyword table, the handlers of the statements
// that need no symbol bookkeeping, and the loop that drives them.
// Declarations, name references, unit heads and ENTRY have files of their
// own.

#include "scan/scan_state.h"
#include "scan/statements.h"

#include <algorithm>
#include <cstring>
#include <string>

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

void end_statement(ScanState& scan)
{
    scan.tokenizer.token_count = 0;
    scan.tokenizer.word_count = 0;
    clear_attribute_mask(scan);
    if (!scan.statement_dummies.empty())
        scan.statement_dummies.clear();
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
// The first item of a statement: what is known of the last one is old.
void note_statement_start(ScanState& scan)
{
    if (scan.tokenizer.token_count == 0) {
        scan.statement_start = scan.tokenizer.item_start;
        scan.statement_known = false;
        scan.short_class_state = 0;
        if (scan.index.enabled)
            index_note_statement(scan);
    }
}

int scan_word(ScanState& scan, NameBuffer& word, NameBuffer& name)
{
    if (scan.tokenizer.column <= 2) {
        if (scan.tokenizer.column == 1 && is_comment_initial(word[0])) {
            skip_line(scan);
            return KEEP_SCANNING;
        }
        // Text from column 1 or 2 is no statement; INCLUDE alone is
        // honoured wherever it starts.
        if (std::strcmp(word.data(), "INCLUDE") != 0) {
            skip_to_char(scan, '\n');
            return KEEP_SCANNING;
        }
    }
    end_word_at_column_72(scan, word);
    note_statement_start(scan);
    scan.tokenizer.token_count += 1;
    scan.tokenizer.word_count += 1;
    int result = scan.mode.standard_form
                     ? lookup_standard_keyword(scan, word, scan.tokenizer.word_length)
                     : lookup_keyword(scan, word);
    // A word that the statement's text spells otherwise is looked up again:
    // CONTIN and UE may make CONTINUE.
    if (result == RESULT_NAME && scan.mode.standard_form && fit_word_to_statement(scan, word))
        result = lookup_standard_keyword(scan, word, scan.tokenizer.word_length);
    if (result == RESULT_PASSED_OVER)
        return KEEP_SCANNING;
    const int kind = unit_kind_of(result);
    if (kind != KEEP_SCANNING) {
        name = word;
        return kind;
    }
    if (result == RESULT_STATEMENT_DONE) {
        clear_attribute_mask(scan);
    } else if (result == RESULT_NAME && scan.tokenizer.column < SEQUENCE_FIELD_COLUMN) {
        word[NAME_LIMIT] = '\0';
        scan_name_reference(scan, word);
    }
    return KEEP_SCANNING;
}

}  // namespace

int scan_to_next_unit(ScanState& scan, NameBuffer& name)
{
    NameBuffer word;
    char c = 0;
    for (;;) {
        pass_inert_bytes(*scan.source, scan.tokenizer);
        const int kind = read_token(scan, word, c);
        // Most items are words: they are asked for first.
        if (kind == TOKEN_WORD) {
            const int unit = scan_word(scan, word, name);
            if (unit != KEEP_SCANNING)
                return unit;
            continue;
        }
        switch (kind) {
        case TOKEN_END:
            end_statement(scan);
            return SCAN_END_OF_FILE;
        case TOKEN_CHAR:
            if (c == '\n') {
                if (continue_statement(scan) == 0)
                    end_statement(scan);
            } else if (c == '"' && scan.mode.standard_form) {
                skip_to_char(scan, '"');  // a string in double quotes
            } else if (c == '\'') {
                skip_to_char(scan, '\'');
            } else if ((c == '*' || c == '#') && scan.tokenizer.column == 1 &&
                       scan.mode.standard_form) {
                skip_comment_block(scan);  // comment lines in the standard reading
            } else if (c == ' ') {
                skip_blanks(scan);
            }
            break;
        case TOKEN_NUMBER:
            note_statement_start(scan);
            scan.tokenizer.token_count += 1;
            break;
        case TOKEN_EXP_NUMBER:
            // ".EQ" and ".EQV" arrive as the number ".E": step back so that
            // the E is read again as the start of the word EQ or EQV. The
            // standard reading has read such operators whole.
            note_statement_start(scan);
            if (word[0] == '.' && word[1] == 'E' && !scan.mode.standard_form) {
                source_seek(*scan.source, source_tell(*scan.source) - 1);
                scan.tokenizer.column_advance -= 1;
            }
            scan.tokenizer.token_count += 1;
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

// Keywords are short: a loop compares them sooner than a call would.
bool same_letters(const char* keyword, const char* word, std::size_t length)
{
    for (std::size_t i = 1; i < length; ++i) {
        if (keyword[i] != word[i])
            return false;
    }
    return true;
}

}  // namespace

const KeywordEntry* find_keyword(const char* word)
{
    const int initial = static_cast<unsigned char>(word[0]) - 'A';
    if (initial < 0 || initial >= 26)
        return nullptr;
    std::size_t length = 1;
    while (length <= KEYWORD_LIMIT && word[length] != '\0')
        ++length;
    return find_keyword_of_length(word, length);
}

const KeywordEntry* find_keyword_of_length(const char* word, std::size_t length)
{
    const int initial = static_cast<unsigned char>(word[0]) - 'A';
    if (initial < 0 || initial >= 26 || length > KEYWORD_LIMIT)
        return nullptr;
    for (int i = keyword_index.first[initial][length]; i >= 0; i = keyword_index.next[i]) {
        if (same_letters(keyword_table[i].name, word, length))
            return &keyword_table[i];
    }
    return nullptr;
}

int lookup_keyword(ScanState& scan, NameBuffer& word)
{
    const KeywordEntry* entry = find_keyword(word.data());
    return entry != nullptr ? entry->handler(scan, word) : RESULT_NAME;
}

int ignore_keyword(ScanState&, NameBuffer&)
{
    return RESULT_CONTINUE;
}

// AND, EQ, TRUE and the like are operators or constants only between
// periods; otherwise they are ordinary names.
int operator_keyword(ScanState& scan, NameBuffer&)
{
    return peek_char(scan, '.') != 0 ? RESULT_CONTINUE : RESULT_NAME;
}

int format_statement(ScanState& scan, NameBuffer&)
{
    skip_statement(scan);
    return RESULT_STATEMENT_DONE;
}

// The file name is the words and numbers of the statement run together:
// quotes, slashes and backslashes drop out, and the periods arrive as the
// starts of numbers, so 'common.inc' becomes COMMON.INC.
namespace {

// Standard reading: the quoted name of the statement's class, quotes
// dropped and doubled ones made single, case and "/" kept.
bool quoted_include_name(const ScanState& scan, NameBuffer& word)
{
    const StatementClass& statement = scan.statement_class;
    if (!scan.statement_known || statement.kind != STATEMENT_INCLUDE ||
        statement.name_start < 0 || statement.name_length < 2)
        return false;
    const std::string& text = scan.statement_text.text;
    const long end = std::min<long>(statement.name_start + statement.name_length,
                                    static_cast<long>(text.size()));
    const char quote = text[static_cast<std::size_t>(statement.name_start)];
    std::size_t length = 0;
    for (long at = statement.name_start + 1; at < end && length < TEXT_LIMIT; ++at) {
        const char c = text[static_cast<std::size_t>(at)];
        if (c == quote) {
            if (at + 1 >= end || text[static_cast<std::size_t>(at + 1)] != quote)
                break;
            ++at;
        }
        word[length++] = c;
    }
    word[length] = '\0';
    return true;
}

}  // namespace

int include_statement(ScanState& scan, NameBuffer& word)
{
    if (scan.mode.standard_form && quoted_include_name(scan, word)) {
        skip_statement(scan);
        return RESULT_INCLUDE;
    }
    NameBuffer item;
    char c = 0;
    std::size_t length = 0;
    for (;;) {
        const int kind = read_statement_token(scan, item, c);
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
