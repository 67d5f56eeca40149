#pragma once
// The words that the report and the site print for the letters of STB
// records: the kind of a unit, how a name was declared, its category and
// its storage.

// A letter and the word that stands for it. A table ends with a NUL letter.
struct LetterWord {
    char letter;
    const char* word;
};

// The word of `letter` in `table`; empty for a letter that the table lacks.
const char* letter_word(const LetterWord* table, char letter);

// PROGRAM, SUBROUTINE, FUNCTION, BLOCK DATA.
extern const LetterWord unit_kind_words[];
// DECLARED, IMPLICIT.
extern const LetterWord declaration_words[];
// ARRAY, VARIABLE, PARAMETER, STMNT FUNC, FUNCTION, SUBROUTINE.
extern const LetterWord category_words[];
// ARG, LOCAL, PARAM.
extern const LetterWord storage_words[];
