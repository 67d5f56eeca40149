#pragma once
// The pieces that every report section is made of: rules, headings,
// column header lines, table rows, and the words that stand for the
// letters of an entry. Each line is put together in place and written in
// one piece.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "common/letter_words.h"

// Rule lines are 79 characters long, the comment prefix included.
constexpr std::size_t RULE_WIDTH = 79;
// Width of the name column of every table: a name is cut or padded to it.
constexpr std::size_t NAME_COLUMN_WIDTH = 31;
// Room for the type description before its column cuts it to 13.
constexpr std::size_t TYPE_DESCRIPTION_SIZE = 32;

// Column of "Type" in every table and of "Storage" and "Category" in
// the LOCAL VARIABLES table, counted after the prefix.
constexpr std::size_t TYPE_COLUMN = 32;
constexpr std::size_t CATEGORY_COLUMN = 66;

// The columns after the name in each table, by width: declaration word,
// type description and category (or kind) word, with the storage word in
// the LOCAL VARIABLES table; the subroutine rows of EXTERNAL REFERENCES
// hold only their kind word. Each follows one blank, cut or padded to its
// width.
constexpr std::size_t DECLARATION_WIDTH = 8;
constexpr std::size_t TYPE_WIDTH = 13;
constexpr std::size_t CATEGORY_WIDTH = 10;
constexpr std::size_t STORAGE_WIDTH = 5;

// One column of a table row: its text and width.
struct RowColumn {
    const char* text;
    std::size_t width;
};

// A column header word and its column, counted after the prefix.
struct HeaderWord {
    const char* word;
    std::size_t column;
};

// Each writer below returns 1 when every write succeeded, else 0.

// The prefix, then `fill` up to RULE_WIDTH characters.
int write_rule(std::FILE* report, const char* prefix, char fill);
int write_star_rule(std::FILE* report, const char* prefix);
int write_dash_rule(std::FILE* report, const char* prefix);

// The heading of a section ("CALLED BY:  ") after the prefix, without a
// line end.
int write_heading(std::FILE* report, const char* prefix, const char* heading);

// Ends a heading line: "NONE" for an empty section, else nothing.
int end_heading(std::FILE* report, bool empty);

// A header line: spaces with `words` at their columns after the prefix,
// ending right after the last word.
int write_header_line(std::FILE* report, const char* prefix,
                      const HeaderWord* words, std::size_t count);

// Shows every control character of the NUL-terminated `text` (a line
// end, a carriage return, a tab, any byte below a blank, DEL) as "?", in
// place. Names from a damaged STB file and file names may hold them, and
// printed as they are they would start report lines without the prefix.
void mask_control_characters(char* text);

// The texts one after another, ended by a line feed, written as one line.
int write_pieces(std::FILE* report, std::initializer_list<const char*> pieces);

// A table row: the prefix, the name left-aligned, cut or padded to
// NAME_COLUMN_WIDTH, then the columns.
int write_row(std::FILE* report, const char* prefix, const char* name,
              std::initializer_list<RowColumn> columns);

// "DECLARED", "IMPLICIT" or empty.
const char* declaration_word(char declaration_letter);

// "REAL*4", "CHARACTER*80" and the like into `text`; empty for an unknown
// type letter. A CHARACTER size of 0 gives "CHARACTER*(*)" only when
// `assumed_length_form` is set (the LOCAL VARIABLES table).
void type_description(char type_letter, int16_t size, bool assumed_length_form,
                      char (&text)[TYPE_DESCRIPTION_SIZE]);
