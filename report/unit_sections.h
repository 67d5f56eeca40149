#pragma once
// The sections that report on program units: MODULE (the unit itself),
// EXTERNAL REFERENCES (what it calls) and CALLED BY (who calls it).
// Each prints its list, releases every entry and leaves the list empty.

#include <cstdio>

#include "report/section_lists.h"

// Each returns 1 when every write succeeded, else 0.

// Opens the report with two star rules. An empty list reports a main
// program named after `stb_argument` cut at its last ".".
int write_module_section(ReportEntry*& list, std::FILE* report, const char* prefix,
                         const char* stb_argument);

int write_external_references_section(ReportEntry*& list, std::FILE* report,
                                      const char* prefix);

// Closes the report with two star rules.
int write_called_by_section(ReportEntry*& list, std::FILE* report, const char* prefix);
