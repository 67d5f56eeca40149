#pragma once
// The standard reading of a file that the compiler would run through the C
// preprocessor (LAPACK's .F files): the lines of a branch of #if, #ifdef,
// #ifndef, #elif and #else that is not taken become comment lines, as if
// the preprocessor had left them out. No name is defined but those of
// the file's own #define lines, as when no option defines any.

#include "scan/source.h"

// Puts a "*" in column 1 of every line of a branch not taken (empty
// lines stay as they are: both are comment lines in the standard
// reading). A condition it cannot read counts as true, so that its code
// is read as before. Files without a line that begins with "#" are left
// as they are after one search.
void comment_out_untaken_branches(Source& source);
