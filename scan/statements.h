#pragma once
// The statement scanner: the keyword table, its handlers, and the loop
// that reads one file level until the driver has something to act on.

#include "scan/source.h"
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

using KeywordHandler = int (*)(Source& source, NameBuffer& word);

struct KeywordEntry {
    char name[16];
    KeywordHandler handler;
};

constexpr int KEYWORD_COUNT = 83;
extern const KeywordEntry keyword_table[KEYWORD_COUNT];

// Reads statements until an INCLUDE statement, a unit head or the end of
// the file; returns a UnitKind and leaves the name in `name`.
int scan_to_next_unit(Source& source, NameBuffer& name);

// Runs the handler of `word` when it is a keyword and returns its result,
// else RESULT_NAME.
int lookup_keyword(Source& source, NameBuffer& word);

// Handlers of the words that need no symbol bookkeeping.
int ignore_keyword(Source& source, NameBuffer& word);
int operator_keyword(Source& source, NameBuffer& word);
int format_statement(Source& source, NameBuffer& word);
int include_statement(Source& source, NameBuffer& word);

// Specification statements.
int integer_statement(Source& source, NameBuffer& word);
int real_statement(Source& source, NameBuffer& word);
int double_precision_statement(Source& source, NameBuffer& word);
int complex_statement(Source& source, NameBuffer& word);
int logical_statement(Source& source, NameBuffer& word);
int character_statement(Source& source, NameBuffer& word);
int dimension_statement(Source& source, NameBuffer& word);
int common_statement(Source& source, NameBuffer& word);
int equivalence_statement(Source& source, NameBuffer& word);
int external_statement(Source& source, NameBuffer& word);
int parameter_statement(Source& source, NameBuffer& word);
int implicit_statement(Source& source, NameBuffer& word);
int data_statement(Source& source, NameBuffer& word);
int save_statement(Source& source, NameBuffer& word);

// Name references, CALL and the unit heads.
int scan_name_reference(Source& source, char* name);
int call_statement(Source& source, NameBuffer& word);
int function_head(Source& source, NameBuffer& word);
int subroutine_head(Source& source, NameBuffer& word);
int program_head(Source& source, NameBuffer& word);
int block_data_head(Source& source, NameBuffer& word);

// ENTRY: the entry's record and its entry file.
int entry_statement(Source& source, NameBuffer& word);
