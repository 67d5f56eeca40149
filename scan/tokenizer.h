#pragma once
// Fixed-form source tokenizer: words, numbers and single characters read
// straight from the stream, with the column count, continuation lines,
// the sequence field and look-ahead by saving and restoring the position.

#include <array>

#include "common/stb_record.h"
#include "scan/source.h"

// Item kinds of read_token; read_statement_token returns STATEMENT_END in
// place of TOKEN_END.
enum TokenKind {
    TOKEN_END = -1,
    TOKEN_CHAR = 0,
    TOKEN_WORD = 1,
    TOKEN_NUMBER = 2,
    TOKEN_EXP_NUMBER = 3,
    STATEMENT_END = 4,
};

// What a byte can be to the tokenizer, as bits of its class; letters of
// either case have the same class.
enum CharClass : unsigned char {
    CLASS_WORD_START = 1,   // a letter: begins a word
    CLASS_WORD_PART = 2,    // letters, digits and "_" go on with a word
    CLASS_NUMBER_START = 4, // a digit or ".": begins a number
    CLASS_NUMBER_PART = 8,  // digits, ".", E and D go on with a number
    CLASS_EXPONENT = 16,    // E and D: the number has an exponent letter
};

// The class of every byte value, and its upper-case form.
extern const std::array<unsigned char, 256> char_classes;
extern const std::array<unsigned char, 256> upper_cased;
// The upper-case form of a byte that goes on with a word, 0 for any other.
extern const std::array<unsigned char, 256> word_letters;

// Columns 73 on are the sequence field.
constexpr long SEQUENCE_FIELD_COLUMN = 73;
constexpr long TAB_ADVANCE = 7;

// A word or number keeps 255 characters and a NUL.
using NameBuffer = std::array<char, TEXT_BUFFER_SIZE>;

// One set for the whole pass, shared by every file of the include stack.
struct TokenizerState {
    long column = 0;          // column of the first character of the last item
    long column_advance = 0;  // columns to add before the next item
    long token_count = 0;     // words and numbers so far in this statement
    long word_count = 0;      // words of this statement the scanner has looked up
    long item_start = 0;      // source offset of the first byte of the last item
    std::size_t word_length = 0;  // characters of the last word read, as kept
    // Used only by the standard reading (flag /S):
    bool inside_quotes = false;    // an apostrophe of this line is open
    bool inside_double_quotes = false;  // ... a double quote, not carried over
    bool quote_open_at_line_end = false;  // ... at the last line feed
    long closing_period = -1;      // offset of the "." that ends a dotted operator
};

// How pass 1 reads fixed form. The default is the tool's own long-standing
// reading; the standard reading (flag /S) also takes "*", "!" and blank
// lines as comments, ends a line's text at an inline "!", and reads
// dotted operators whole.
struct ScanMode {
    bool standard_form = false;
};

struct ScanState;

// Standard reading: a word that runs on past column 72 ends there, the
// sequence field being another item. The word just read, begun before
// column 73, goes into `word`.
void cut_word_at_column_72(ScanState& scan, NameBuffer& word);

// Reads one item. Words and numbers go to `buffer`; every byte read is
// stored upper-cased in `character` (left alone at the end of input).
int read_token(ScanState& scan, NameBuffer& buffer, char& character);

// The next item of the statement: continuation lines are followed, items
// in the sequence field are dropped, and the statement's end is reported.
int read_statement_token(ScanState& scan, NameBuffer& buffer, char& character);

// Called right after a line feed: 1 when the next line, past empty and
// comment lines, continues the statement. With `restore`, a 0 answer
// leaves position and state as they were (not at the end of input).
int check_continuation(ScanState& scan, int restore);

// check_continuation's answer from reading the next lines item by item,
// which the line classifier spares for most lines; the same answer and
// state.
int check_continuation_by_items(ScanState& scan, int restore);

// The statement scanner's check_continuation with restore: when no
// continuation line follows, the comment and empty lines before the next
// line are passed over (with the state reading them would leave) rather
// than left to be read again, and so are the blanks that indent an
// initial line.
int continue_statement(ScanState& scan);

// Consumes items up to and including the first `target` character outside
// apostrophes, across line ends, or up to the end of input.
int skip_to_char(ScanState& scan, char target);

// Standard reading: skip_to_char within the statement, whose comment
// lines it passes over; quotes of either kind are respected. 0 when the
// statement ends first (its end consumed).
int skip_to_statement_char(ScanState& scan, char target);

// Consumes items up to and including the ")" that closes the next "(",
// nested parentheses included; apostrophes are respected as by
// skip_to_char, and the end of input ends it too.
int skip_parenthesised(ScanState& scan);

// Consumes items up to and including the next line feed.
int skip_line(ScanState& scan);

// skip_line, and again for each next line that begins with "*" or "#":
// the standard reading's comment lines, passed over in one walk.
int skip_comment_block(ScanState& scan);

// 1 when the next significant character of the statement is `target`
// (or begins the next word or number). Consumes nothing.
int peek_char(ScanState& scan, char target);

// Looks ahead for a length "*n" and sets the attribute size to n, or to 0
// when a word or the statement's end comes before any number. Consumes
// nothing.
int peek_length(ScanState& scan);

// Standard reading: whether a count of digits followed by H begins a
// Hollerith constant (4HABCD) after `before`, the significant character
// before the digits, and `before_that`, the one before it: after "(",
// ",", "/", "=", "*", "+", "-" or the period that closes an operator, not
// inside a name or after a keyword (REAL*8 H is a declaration all the
// same where a blank stands before H; REAL*8H is read as Hollerith).
inline bool hollerith_may_follow(unsigned char before, unsigned char before_that)
{
    switch (before) {
    case '(': case ',': case '/': case '=': case '*': case '+': case '-': return true;
    case '.': return (before_that >= 'A' && before_that <= 'Z') ||
                     (before_that >= 'a' && before_that <= 'z');
    default: return false;
    }
}

// The decimal value of the leading digits of `text`, kept in 16 bits as
// the size field of the symbol table file is.
int16_t leading_number(const char* text);

// The bytes that the statement scanner passes over without looking at
// them: everything but what begins a word or number, a line feed, a tab,
// the quotes, and "!", "*" and "#" (which can begin comments).
extern const std::array<bool, 256> inert_bytes;

// Passes over blanks and punctuation, up to the next byte that begins a
// word or number or that the statement scanner acts on, with the state
// that reading them one by one would leave, but for the byte last read,
// which the next item read gives anew. Inline: the statement loop calls
// it before every item, and most calls pass a byte or none.
inline void pass_inert_bytes(Source& source, TokenizerState& state)
{
    // The line feed past the end of the file is not inert.
    const unsigned char* const bytes = source.bytes;
    const long start = source.position;
    long at = start;
    while (inert_bytes[bytes[at]])
        ++at;
    if (at == start)
        return;
    // Read one by one, each would leave an advance of 0 behind it.
    state.column += state.column_advance + (at - start);
    state.column_advance = 0;
    source.position = at;
}

// Passes over the blanks that follow a blank just read, in one step, with
// the state that reading them one by one would leave.
void skip_blanks(ScanState& scan);

// Standard reading: 1 when the rest of the line, from the current
// position, holds nothing but blanks, tabs and carriage returns.
int rest_of_line_blank(ScanState& scan);

// Reads statement items up to the next word, left in `word`; 0 when the
// statement ends first.
int read_to_word(ScanState& scan, NameBuffer& word);

// read_to_word for a name: in the standard reading the pieces that make
// it (SUBROUTINE CM TIM U) are joined.
int read_to_name(ScanState& scan, NameBuffer& word);

// Reads the statement to its end.
void skip_statement(ScanState& scan);
