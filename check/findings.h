#pragma once
// What MODCHECK finds in a whole program: the kinds of finding with their
// -W names, one record per finding, and the checks that make them.

#include <string>
#include <vector>

#include "program/program_model.h"
#include "program/source_text.h"

enum FindingKind {
    FINDING_ARGUMENT_COUNT,
    FINDING_ARGUMENT_TYPE,
    FINDING_ARGUMENT_RANK,
    FINDING_ARGUMENT_PROCEDURE,
    FINDING_FUNCTION_TYPE,
    FINDING_COMMON_LAYOUT,
    FINDING_COMMON_LENGTH,
    FINDING_EXTERNAL_UNUSED,
    FINDING_INTENT_DOCUMENTED,
    FINDING_KINDS
};

// A kind of finding: its -W name, what it means in one line (the SARIF
// rule's description and the manual's), and whether it needs the index
// files that MODLEX /W writes.
struct FindingRule {
    FindingKind kind;
    const char* name;
    const char* description;
    bool needs_index;
};

extern const FindingRule finding_rules[FINDING_KINDS];

// The rule of a -W name ("argument-type"), or null.
const FindingRule* rule_named(const std::string& name);

// A place in a source: a column of 0 is none, a line of 0 names the file
// alone (an STB file, for a unit without an index).
struct Place {
    std::string file;
    long line = 0;
    long column = 0;
};

struct Finding {
    FindingKind kind = FINDING_ARGUMENT_COUNT;
    Place place;
    std::string text;
    // The note after it, at `note_place`: "'DGEMM' is defined here".
    Place note_place;
    std::string note;
};

// Which kinds are looked for.
struct CheckSelection {
    bool wanted[FINDING_KINDS];
};

// Every kind.
CheckSelection all_checks();

// Every finding of the wanted kinds in `model`, ordered by file, line,
// column and kind. `sources` gives the columns of actual arguments and the
// documentation comments.
std::vector<Finding> find_problems(const ProgramModel& model, const ProgramSources& sources,
                                   const CheckSelection& selection);
