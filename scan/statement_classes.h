#pragma once
// Statement classes for the standard reading: which words of one
// statement are keywords. The input is the statement's compact text
// (upper case, label and continuation marks gone, comments gone, blanks
// outside strings gone, continuation lines joined); the answer is the
// kind of statement and the offsets in that text where a keyword begins.
// A word that begins anywhere else is a name, whatever it is spelled
// like. Nothing here reads files or records symbols.
//
// Use: classify each statement once, into one record kept for the whole
// pass; then, for each word the tokenizer reads, take the offset of its
// first character in the compact text: keyword_length_at gives 0 for a
// name, else the keyword's length (a word that runs on past it, such as
// CALLFOO written without a blank, is the keyword and then a name).
// Keywords are matched in upper case only, as the compact text has them.

#include <vector>

// What a statement is. Fixed values: a caller may keep them in tables.
enum StatementKind {
    STATEMENT_EMPTY = 0,       // no text
    STATEMENT_UNKNOWN = 1,     // not read: at most its first keyword
    STATEMENT_ASSIGNMENT = 2,  // name[(...)][(...)] = ..., statement functions too
    STATEMENT_LOGICAL_IF = 3,  // IF (e) statement: see nested_start
    STATEMENT_ARITHMETIC_IF = 4,
    STATEMENT_BLOCK_IF = 5,    // IF (e) THEN
    STATEMENT_ELSE_IF = 6,
    STATEMENT_ELSE = 7,
    STATEMENT_END_IF = 8,
    STATEMENT_DO = 9,
    STATEMENT_DO_WHILE = 10,
    STATEMENT_END_DO = 11,
    STATEMENT_GO_TO = 12,      // plain, computed and assigned
    STATEMENT_ASSIGN = 13,
    STATEMENT_CALL = 14,
    STATEMENT_CONTINUE = 15,
    STATEMENT_RETURN = 16,
    STATEMENT_STOP = 17,
    STATEMENT_PAUSE = 18,
    STATEMENT_EXIT = 19,
    STATEMENT_CYCLE = 20,
    STATEMENT_READ = 21,
    STATEMENT_WRITE = 22,
    STATEMENT_PRINT = 23,
    STATEMENT_OPEN = 24,
    STATEMENT_CLOSE = 25,
    STATEMENT_INQUIRE = 26,
    STATEMENT_BACKSPACE = 27,
    STATEMENT_END_FILE = 28,
    STATEMENT_REWIND = 29,
    STATEMENT_FORMAT = 30,
    STATEMENT_ENTRY = 31,
    STATEMENT_INCLUDE = 32,
    STATEMENT_PROGRAM = 33,
    STATEMENT_SUBROUTINE = 34,
    STATEMENT_FUNCTION = 35,   // typed or not, with or without prefixes
    STATEMENT_BLOCK_DATA = 36,
    STATEMENT_END_OF_UNIT = 37,  // END, END SUBROUTINE [name] ...: see ended_unit
    STATEMENT_INTERFACE = 38,
    STATEMENT_END_INTERFACE = 39,
    STATEMENT_CONTAINS = 40,
    STATEMENT_TYPE = 41,       // INTEGER, REAL, DOUBLE PRECISION ... declarations
    STATEMENT_DIMENSION = 42,
    STATEMENT_COMMON = 43,
    STATEMENT_EQUIVALENCE = 44,
    STATEMENT_EXTERNAL = 45,
    STATEMENT_INTRINSIC = 46,
    STATEMENT_PARAMETER = 47,
    STATEMENT_IMPLICIT = 48,   // IMPLICIT NONE too
    STATEMENT_DATA = 49,
    STATEMENT_SAVE = 50,
    STATEMENT_ALLOCATABLE = 51,
    STATEMENT_INTENT = 52,
    STATEMENT_OPTIONAL = 53,
    STATEMENT_ALLOCATE = 54,
    STATEMENT_DEALLOCATE = 55,
    STATEMENT_PROCEDURE = 56,
    STATEMENT_USE = 57,
};

constexpr int STATEMENT_KIND_COUNT = 58;

// One statement's keyword positions in its compact text. A keyword is one
// word: END SUBROUTINE S gives END@0 and SUBROUTINE@3, so the source may
// spell it ENDSUBROUTINE or END SUBROUTINE alike; GOTO gives GO@0 TO@2.
struct StatementClass {
    int kind = STATEMENT_EMPTY;        // a StatementKind
    std::vector<long> keyword_starts;  // offsets where a keyword begins, ascending
    std::vector<long> keyword_lengths; // the length of each, in the same order
    // Logical IF: the offset where the nested statement begins and its
    // kind; its keywords are among keyword_starts. -1 and STATEMENT_EMPTY
    // otherwise.
    long nested_start = -1;
    int nested_kind = STATEMENT_EMPTY;
    // The name the statement is about, -1 and 0 when there is none: the
    // unit's name in PROGRAM, SUBROUTINE, FUNCTION, BLOCK DATA, ENTRY and
    // END <unit> name; the callee of CALL (also in a logical IF); the
    // module of USE; for INCLUDE the quoted file name, quotes included.
    long name_start = -1;
    long name_length = 0;
    // END: the kind of unit it names (STATEMENT_SUBROUTINE, _FUNCTION,
    // _PROGRAM, _BLOCK_DATA), or STATEMENT_EMPTY for a plain END, which
    // ends whatever unit is open.
    int ended_unit = STATEMENT_EMPTY;
};

// Classifies the `length` bytes at `text` (any bytes; a null text or a
// length of 0 or less is an empty statement) into `out`, whose earlier
// contents are replaced (its vectors keep their storage). Returns out.kind.
// Time linear in the length; nothing is read outside the text.
int classify_statement(const char* text, long length, StatementClass& out);

// The length of the keyword that begins at `offset`, or 0 when no keyword
// begins there: the scanner's test for each word it reads. A word longer
// than the keyword (REALFUNCTIONF written without blanks) holds the
// keyword as its first characters.
long keyword_length_at(const StatementClass& statement, long offset);

// Whether `word` (upper case, NUL-terminated) is a keyword of its own
// length at offset 0 of every statement text that begins with it and holds
// no "=" and no ":" (so is no assignment and has no construct name):
// CALL, CONTINUE, RETURN, STOP, FORMAT, the type words that are one
// word and the declarations that need no "=" or ":". The scanner takes
// such a statement's first word for a keyword without classifying the
// statement.
bool keyword_whenever_first(const char* word);

// The keywords of a statement whose text has one of a few common shapes,
// told without the whole classification: IF(e)THEN, ELSEIF(e)THEN, ELSE
// alone, IF(e) with a statement after it that is an assignment, a DO
// loop, CALL, GO TO, RETURN or another whose keywords are its first words
// alone, and DO [label] var = ..., the DO loop with a "," after its "="
// or else the assignment that DO10I=1 is. Starts and lengths are as
// classify_statement gives them, in its order; false (and `out` of no
// use) for a text of any other shape.
constexpr int SHORT_CLASS_KEYWORDS = 3;
struct ShortClass {
    int count = 0;
    long starts[SHORT_CLASS_KEYWORDS] = {};
    long lengths[SHORT_CLASS_KEYWORDS] = {};
};

// Adds a keyword of `length` bytes at `start` (there is room: no
// statement has more than SHORT_CLASS_KEYWORDS).
inline void add_short_keyword(ShortClass& out, long start, long length)
{
    out.starts[out.count] = start;
    out.lengths[out.count] = length;
    out.count += 1;
}
bool classify_short_statement(const char* text, long length, ShortClass& out);

// A short lower-case name of a StatementKind ("logical-if"), "?" for a
// code that is none.
const char* statement_kind_name(int kind);
