// The words of the STB record letters, as data.

#include "common/letter_words.h"

#include "common/stb_record.h"

// Maps record letters to printed words through tables that letter_word scans from the top. The
// tables carry no length, so each must keep its NUL entry last; a new row goes above it.
const LetterWord unit_kind_words[] = {
    {CATEGORY_LETTER_PROGRAM, "PROGRAM"},
    {CATEGORY_LETTER_SUBROUTINE, "SUBROUTINE"},
    {CATEGORY_LETTER_FUNCTION, "FUNCTION"},
    {CATEGORY_LETTER_BLOCK_DATA, "BLOCK DATA"},
    {'\0', ""},
};

const LetterWord declaration_words[] = {
    {DECLARATION_LETTER_DECLARED, "DECLARED"},
    {DECLARATION_LETTER_IMPLICIT, "IMPLICIT"},
    {'\0', ""},
};

const LetterWord category_words[] = {
    {CATEGORY_LETTER_ARRAY, "ARRAY"},
    {CATEGORY_LETTER_VARIABLE, "VARIABLE"},
    {CATEGORY_LETTER_PARAMETER, "PARAMETER"},
    {CATEGORY_LETTER_STATEMENT_FUNCTION, "STMNT FUNC"},
    {CATEGORY_LETTER_FUNCTION, "FUNCTION"},
    {CATEGORY_LETTER_SUBROUTINE, "SUBROUTINE"},
    {'\0', ""},
};

const LetterWord storage_words[] = {
    {STORAGE_LETTER_ARGUMENT, "ARG"},
    {STORAGE_LETTER_LOCAL, "LOCAL"},
    {STORAGE_LETTER_PARAMETER, "PARAM"},
    {'\0', ""},
};

// The first match wins. An unknown letter, or NUL itself, gives an empty string rather than null,
// so the result can be printed without a test.
const char* letter_word(const LetterWord* table, char letter)
{
    for (; table->letter != '\0'; ++table) {
        if (table->letter == letter)
            return table->word;
    }
    return "";
}
