#pragma once
// The roles of the names of one statement, as its text alone tells them,
// for the source index (/W). In: a statement's compact text with the
// source offset of each character (scan/statement_assembler.h) and its
// class (scan/statement_classes.h). Out: every word of the text that is no
// keyword, in the order of the text, with the part it plays there, and
// the argument lists of the names that have one.
//
// What the text alone cannot tell is left to the caller, which knows the
// unit's records: whether NAME(...) is an array element, a substring, a
// statement function or a function reference (and so whether the names
// of its list are passed or only used), and whether the unit of a WRITE
// is an internal file. Nothing here reads files or the symbol table.

#include <vector>

#include "scan/statement_classes.h"

// What a name is to its statement. Fixed values: the index writes their
// words (use_role_word).
enum UseRole {
    USE_DECLARED = 0,  // type, DIMENSION, COMMON, EXTERNAL, SAVE, PARAMETER, EQUIVALENCE, ENTRY
    USE_SET = 1,       // assignment target, DO variable, READ item, ASSIGN, IOSTAT= and the like
    USE_DATA = 2,      // an object of DATA
    USE_USED = 3,      // anywhere else
    USE_PASSED = 4,    // an actual argument, whole or an element of it
    USE_CALLED = 5,    // CALL's name, a function reference
};
constexpr int USE_ROLE_COUNT = 6;

// "declared", "set", ...; "?" for a code that is none.
const char* use_role_word(int role);

struct RoleName {
    long at = 0, length = 0;  // in the text
    int role = USE_USED;
    // The name whose argument list holds this one as an argument of its
    // own (the argument is this name alone, or it with its lists), and
    // that argument's position from 1; -1 and 0 otherwise.
    int owner = -1;
    int position = 0;
    // A "(" follows: its argument list is arguments[first_argument] on,
    // argument_count of them.
    bool has_list = false;
    int first_argument = 0;
    int argument_count = 0;
    bool declaration = false;  // in a declaration: its list holds bounds, never arguments
    bool call_target = false;  // the name of a CALL
    bool write_unit = false;   // the unit of a WRITE: set when it is an internal file
    bool defines = false;      // first of an assignment, with a list: a statement function's name?
    bool after_equals = false;  // right of an assignment's "="
};

// One argument of a name's list, or of a CALL: [from, to) of the text.
struct RoleArgument {
    long from = 0, to = 0;
};

struct StatementRoles {
    std::vector<RoleName> names;
    std::vector<RoleArgument> arguments;
    // INTRINSIC lists its names: they are procedures when passed.
    bool intrinsic_statement = false;
};

// Reads the roles of the statement of `length` bytes at `text`, whose
// characters come from the source offsets `offsets` (the same count;
// only Hollerith constants need them), classified as `statement`;
// `double_quotes`: strings may be in double quotes (the standard
// reading). `out` is replaced, its vectors keeping their storage. Unit
// heads, END, FORMAT, IMPLICIT, INCLUDE, USE and interface statements
// give no names. Time linear in the length for any bytes; nothing is read
// outside the text.
void read_statement_roles(const char* text, const long* offsets, long length,
                          const StatementClass& statement, bool double_quotes,
                          StatementRoles& out);

// What an actual argument's text is by its shape alone.
enum ActualShape {
    ACTUAL_EXPRESSION = 0,
    ACTUAL_NAME = 1,       // one name alone
    ACTUAL_REFERENCE = 2,  // one name with its lists: an element, a substring or a function
    ACTUAL_CONSTANT = 3,   // a literal, signed or not: see literal_type
    ACTUAL_HOLLERITH = 4,  // nH...: `size` its characters
    ACTUAL_LABEL = 5,      // *10 (or &10): an alternate return
};

// A literal's type as the index writes types: TYPE_* of
// scan/symbol_table.h (0: not known), with `kind_letter` 'D' for a
// double precision exponent and `length` for a string.
struct ActualLiteral {
    int shape = ACTUAL_EXPRESSION;
    int type = 0;
    bool double_precision = false;
    bool kind_given = false;  // 1.0_DP: its size is not told by the text
    long length = 0;          // CHARACTER and Hollerith: characters
};

// The shape of the argument text [from, to) of `text`.
ActualLiteral actual_shape(const char* text, const long* offsets, long from, long to,
                           bool double_quotes);

// An operand's type: TYPE_* of scan/symbol_table.h (0: not known) and
// its size in bytes (CHARACTER: its length; -1 not known).
struct OperandType {
    int type = 0;
    long size = -1;
};

// The sizes of the default kinds (flags /R /I /X /L), for literals.
struct LiteralSizes {
    long real = 4, integer = 4, complex = 8, logical = 4;
};

// What the caller knows of a name of the unit: its type and, for a name
// with a list, whether that is a reference to a function of the unit's
// records (an external, a dummy or a statement function: `function`) or
// an element (`element`); neither for a name the unit has no record of,
// which with a list is an intrinsic function.
struct NameFacts {
    OperandType type;
    bool recorded = false;
    bool function = false;
    bool element = false;
};
using NameFactsOf = NameFacts (*)(void* context, const char* name, long length);

// The type of the expression [from, to) of `text` by the Fortran 77
// rules (the wider of two numeric operands, LOGICAL of a relation, the
// lengths of a concatenation added), intrinsic functions by their
// result; type 0 when an operand's type is not known.
OperandType expression_type(const char* text, const long* offsets, long from, long to,
                            bool double_quotes, const LiteralSizes& sizes, NameFactsOf facts,
                            void* context);
