#pragma once
// The statement scanner: the keyword table, its handlers, and the loop
// that reads one file level until the driver has something to act on.

#include <cstdint>

#include "scan/scan_state.h"
#include "scan/source.h"
#include "scan/symbol_table.h"
#include "scan/tokenizer.h"

// What a keyword handler tells the scanner.
enum HandlerResult {
    RESULT_NAME = -1,  // the word is a name after all
    RESULT_INCLUDE = 0,
    RESULT_FUNCTION = 1,
    RESULT_PROGRAM = 2,
    RESULT_STATEMENT_DONE = 3,  // read to the statement's end
    RESULT_CONTINUE = 4,
    RESULT_SUBROUTINE = 6,
    RESULT_BLOCK_DATA = 7,
    RESULT_PASSED_OVER = 8,  // standard reading: the word records nothing
};

// What scan_to_next_unit tells the driver: the end of the file, or the
// kind of unit (or INCLUDE) whose name is in the caller's buffer. The same
// codes are the kinds of the include stack's levels.
enum UnitKind {
    SCAN_END_OF_FILE = -1,
    UNIT_INCLUDE = 0,
    UNIT_FUNCTION = 1,
    UNIT_PROGRAM = 2,
    UNIT_SUBROUTINE = 3,
    UNIT_BLOCK_DATA = 4,
};

using KeywordHandler = int (*)(ScanState& scan, NameBuffer& word);

struct KeywordEntry {
    char name[16];
    KeywordHandler handler;
};

constexpr int KEYWORD_COUNT = 83;
extern const KeywordEntry keyword_table[KEYWORD_COUNT];

// Reads statements until an INCLUDE statement, a unit head or the end of
// the file; returns a UnitKind and leaves the name in `name`.
int scan_to_next_unit(ScanState& scan, NameBuffer& name);

// Runs the handler of `word` when it is a keyword and returns its result,
// else RESULT_NAME.
int lookup_keyword(ScanState& scan, NameBuffer& word);

// The keyword table's entry of `word`, or null; the second form for a
// word whose length is known.
const KeywordEntry* find_keyword(const char* word);
const KeywordEntry* find_keyword_of_length(const char* word, std::size_t length);

// The standard reading's lookup: a word is a keyword only where the
// statement's class says one begins; elsewhere it is a name.
// RESULT_PASSED_OVER for a word that records nothing (a keyword without a
// handler, every word of an interface block or a USE statement).
// `length` is the word's, as the tokenizer left it. Most words are names
// that no table word shares an initial and a length with: those are told
// here, by the keys of the tables' words, before any call.
constexpr std::size_t STANDARD_WORD_LIMIT = 18;  // the keys' lengths go to this
using StandardWordKeys = signed char[26][STANDARD_WORD_LIMIT + 1];
extern const StandardWordKeys& standard_word_keys;  // a word's first entry, or -1
// Bit (c & 31) for the second letter c of each word of a key.
using StandardWordSeconds = uint32_t[26][STANDARD_WORD_LIMIT + 1];
extern const StandardWordSeconds& standard_word_seconds;
int lookup_listed_word(ScanState& scan, NameBuffer& word, std::size_t length, int first);

inline int lookup_standard_keyword(ScanState& scan, NameBuffer& word, std::size_t length)
{
    const unsigned initial = static_cast<unsigned char>(word[0]) - static_cast<unsigned>('A');
    int first = -1;
    if (initial < 26 && length <= STANDARD_WORD_LIMIT &&
        (standard_word_seconds[initial][length] >> (static_cast<unsigned char>(word[1]) & 31u) &
         1u) != 0)
        first = standard_word_keys[initial][length];
    if (first < 0)
        return scan.inside_interface ? RESULT_PASSED_OVER : RESULT_NAME;
    return lookup_listed_word(scan, word, length, first);
}

// Handlers of the words that need no symbol bookkeeping.
int ignore_keyword(ScanState& scan, NameBuffer& word);
int operator_keyword(ScanState& scan, NameBuffer& word);
int format_statement(ScanState& scan, NameBuffer& word);
int include_statement(ScanState& scan, NameBuffer& word);

// Specification statements.
int integer_statement(ScanState& scan, NameBuffer& word);
int real_statement(ScanState& scan, NameBuffer& word);
int double_precision_statement(ScanState& scan, NameBuffer& word);
int complex_statement(ScanState& scan, NameBuffer& word);
int logical_statement(ScanState& scan, NameBuffer& word);
int character_statement(ScanState& scan, NameBuffer& word);
int dimension_statement(ScanState& scan, NameBuffer& word);
int common_statement(ScanState& scan, NameBuffer& word);
int equivalence_statement(ScanState& scan, NameBuffer& word);
int external_statement(ScanState& scan, NameBuffer& word);
int parameter_statement(ScanState& scan, NameBuffer& word);
int implicit_statement(ScanState& scan, NameBuffer& word);
int data_statement(ScanState& scan, NameBuffer& word);
int save_statement(ScanState& scan, NameBuffer& word);

// Name references, CALL and the unit heads.
// The word is the last the tokenizer read, cut at 31 characters.
int scan_name_reference(ScanState& scan, NameBuffer& word);
int call_statement(ScanState& scan, NameBuffer& word);
int function_head(ScanState& scan, NameBuffer& word);
int subroutine_head(ScanState& scan, NameBuffer& word);
int program_head(ScanState& scan, NameBuffer& word);
int block_data_head(ScanState& scan, NameBuffer& word);

// ENTRY: the entry's record and its entry file.
int entry_statement(ScanState& scan, NameBuffer& word);

// Whether `name` is listed in an INTRINSIC statement of the unit, and
// whether it is that or an intrinsic procedure of the later standard (a
// meaning a name takes only where nothing declares it otherwise).
bool declared_intrinsic(const ScanState& scan, const char* name);
bool declared_intrinsic(const ScanState& scan, const NameKey& key);
bool standard_intrinsic(const ScanState& scan, const char* name);
// cut_word_at_column_72 where the word runs on past column 72 (not one
// that begins past it: it has nothing before column 73 to keep).
inline void end_word_at_column_72(ScanState& scan, NameBuffer& word)
{
    if (scan.mode.standard_form && scan.tokenizer.column < SEQUENCE_FIELD_COLUMN &&
        scan.tokenizer.column + static_cast<long>(scan.tokenizer.word_length) >
            SEQUENCE_FIELD_COLUMN &&
        scan.tokenizer.word_length <= TEXT_LIMIT)
        cut_word_at_column_72(scan, word);
}

// fit_word_to_statement past its first look at the word.
bool fit_word_in_statement(ScanState& scan, NameBuffer& word);

// Whether a word may begin with a keyword written on to what follows:
// CALL or GOTO and more, DO and a digit, TO and more.
inline bool word_may_begin_with_keyword(const NameBuffer& word, std::size_t length)
{
    switch (word[0]) {
    case 'C': return length > 4 && word[1] == 'A' && word[2] == 'L' && word[3] == 'L';
    case 'G': return length > 4 && word[1] == 'O' && word[2] == 'T' && word[3] == 'O';
    case 'D': return length > 2 && word[1] == 'O' && word[2] >= '0' && word[2] <= '9';
    case 'T': return length > 2 && word[1] == 'O';
    default: return false;
    }
}

// Whether the line that begins at `line` (six bytes at least) may be a
// continuation line: five blanks and a mark, or blanks and a tab (tab
// form).
inline bool may_continue(const unsigned char* line)
{
    for (int column = 0; column < 5; ++column) {
        if (line[column] == '\t')
            return true;
        if (line[column] != ' ')
            return false;
    }
    return line[5] != ' ' && line[5] != '0' && line[5] != '\n';
}

// Standard reading: blanks and line ends are nothing inside a word of
// fixed form, and a keyword may run on into the name after it. Makes the
// word just read the word that the statement's text has there: joins the
// pieces that follow it (SUBROUTINE CM TIM U names CMTIMU; CONTIN and UE
// on a continuation line make CONTINUE), or cuts it after the keywords it
// begins with (CALLSUB1 to CALL, GOTO30 to GOTO, DO10I to DO), the
// reading going on after them. True when the word changed. Looks at the
// statement's text only where a blank or line end follows the word or a
// keyword may begin it; most words are followed by neither and begin with
// no such keyword, and are told here without a call.
inline bool fit_word_to_statement(ScanState& scan, NameBuffer& word)
{
    end_word_at_column_72(scan, word);
    if (word_may_begin_with_keyword(word, scan.tokenizer.word_length))
        return fit_word_in_statement(scan, word);
    // Past the blanks (the line feed past the file's end stops them): a
    // letter or digit, or a line end before what may be a continuation
    // line, may go on with the word.
    const Source& source = *scan.source;
    const unsigned char* const start = source.bytes + source.position;
    const unsigned char* next = start;
    while (*next == ' ')
        ++next;
    if (next != start && (char_classes[*next] & CLASS_WORD_PART) != 0)
        return fit_word_in_statement(scan, word);
    if (*next == '\r')
        ++next;
    const long after = next - source.bytes + 1;
    if (*next == '\n' && after + 6 <= source.size && may_continue(next + 1))
        return fit_word_in_statement(scan, word);
    return false;
}

// Standard reading: makes `name` an intrinsic procedure of the unit, as
// an INTRINSIC statement does.
void note_standard_intrinsic(ScanState& scan, const char* name);

// Standard reading: whether the parentheses after the word just read, of
// `length` characters, hold a ":" of their own (a substring, not the
// arguments of a function), and whether that word stands in an input or
// output list or a DATA statement (where NAME = is an implied DO's).
bool substring_follows(ScanState& scan, std::size_t length);
bool input_output_list(ScanState& scan);
// Standard reading: the statement being read, assembled (and classified)
// once.
const StatementText& current_statement_text(ScanState& scan);

// Standard reading: a length "*(...)" after a name of a type statement,
// S*(2*N): read, its value the size (0 when not known). False, with
// nothing read, when no such length follows.
bool standard_item_length(ScanState& scan);

// Standard reading: whether the word just read stands in a GO TO
// statement, where GO TO K (10, 20) names the variable K.
bool assigned_go_to(ScanState& scan);

// The same for a CALL: an intrinsic subroutine.
bool standard_intrinsic_subroutine(const ScanState& scan, const char* name);
