#pragma once
// What the index files tell of each unit for its page, gathered once:
// where each name is declared, set, used and passed, how the unit reaches
// each routine it names (called, only passed, or named in EXTERNAL and
// never used), the lines of its calls, and its documentation.

#include <string>
#include <unordered_map>
#include <vector>

#include "html/site_docs.h"

// A line of a source file: the file by its number in the site's list of
// sources (Site::source_paths), and the line from 1.
struct LineRef {
    int source = 0;
    long line = 0;
};

// The lines of one name, each once, in the order of the file.
struct NameUses {
    std::vector<LineRef> declared;
    std::vector<LineRef> set;     // assignments, DO variables, READ items, DATA
    std::vector<LineRef> used;    // read in an expression
    std::vector<LineRef> passed;  // as an actual argument
    std::vector<LineRef> called;  // CALLed or referenced as a function
};

// How a unit reaches a routine it names.
enum CallHow {
    CALL_HOW_CALLED = 0,   // CALL or a function reference
    CALL_HOW_PASSED = 1,   // only passed as an actual argument
    CALL_HOW_UNUSED = 2,   // named (EXTERNAL) and never used
    CALL_HOW_UNKNOWN = 3,  // no index: taken as a call
};

// One external reference of the unit (ProgramUnit::calls, same order).
struct CallFacts {
    int how = CALL_HOW_UNKNOWN;
    std::vector<LineRef> lines;  // the calls' lines; for a routine passed, where
};

struct UnitFacts {
    std::vector<CallFacts> calls;
    std::unordered_map<std::string, NameUses> uses;  // by name, as the STB file has it
    // Dummy procedures: argument name -> "subroutine" or "function" when
    // the unit calls it, "procedure" when it only passes it on.
    std::unordered_map<std::string, std::string> procedures;
    UnitDocs docs;
    bool has_docs = false;
};

// A name the search finds, and where: a unit, one of its entries or
// names, a routine without an STB file, an INCLUDE file or a COMMON block.
struct SearchEntry {
    std::string name, kind, page, label, anchor;
};

// The word a call's kind takes in lists: "calls", "passes", "names".
const char* call_how_word(int how);
