#pragma once
// The pieces that every report section is made of: rules, headings,
// column header lines, the row format built at run time, and the words
// that stand for the letters of an entry.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/letter_words.h"

// Rule lines are 79 characters long, the comment prefix included.
constexpr std::size_t RULE_WIDTH = 79;
// Width and precision of the name column of every table.
constexpr int NAME_COLUMN_WIDTH = 31;
// Room for the type description before its column cuts it to 13.
constexpr std::size_t TYPE_DESCRIPTION_SIZE = 32;

// Column of "Type" in every table and of "Storage" and "Category" in
// the LOCAL VARIABLES table, counted after the prefix.
constexpr std::size_t TYPE_COLUMN = 32;
constexpr std::size_t CATEGORY_COLUMN = 66;

// Row format tails: declaration word, type description and category (or
// kind) word, with the storage word in the LOCAL VARIABLES table; the
// subroutine rows of EXTERNAL REFERENCES hold only their kind word.
constexpr char LOCAL_ROW_TAIL[] = " %-8.8s %-13.13s %-10.10s %-5.5s\n";
constexpr char TYPED_ROW_TAIL[] = " %-8.8s %-13.13s %-10.10s\n";
constexpr char SUBROUTINE_ROW_TAIL[] = " %-10.10s\n";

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

// The heading of a section from its format ("%sCALLED BY:  ") and the
// prefix, without a line end.
int write_heading(std::FILE* report, const char* heading_format, const char* prefix);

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

// The row format of a table: a conversion for the prefix, the name
// left-aligned and cut to NAME_COLUMN_WIDTH, then `tail`.
std::string row_format(const char* tail);

// "DECLARED", "IMPLICIT" or empty.
const char* declaration_word(char declaration_letter);

// "REAL*4", "CHARACTER*80" and the like into `text`; empty for an unknown
// type letter. A CHARACTER size of 0 gives "CHARACTER*(*)" only when
// `assumed_length_form` is set (the LOCAL VARIABLES table).
void type_description(char type_letter, int16_t size, bool assumed_length_form,
                      char (&text)[TYPE_DESCRIPTION_SIZE]);
