#pragma once
// The tables of data names: LOCAL VARIABLES (locals, dummy arguments,
// named constants, statement functions), BLANK COMMON VARIABLES and
// LABELED COMMON VARIABLES with a line for each block. Each prints its
// list, releases every entry and leaves the list empty.

#include <cstdio>

#include "report/section_lists.h"

// Each returns 1 when every write succeeded, else 0.
// With `procedure_words` (the standard reading), a dummy procedure's row
// names its category, FUNCTION or SUBROUTINE; otherwise that word is empty.
int write_local_variables_section(ReportEntry*& list, std::FILE* report, const char* prefix,
                                  bool procedure_words);
int write_blank_common_section(ReportEntry*& list, std::FILE* report, const char* prefix);
int write_labeled_common_section(ReportEntry*& list, std::FILE* report, const char* prefix);
