#pragma once
// What MODHTML knows of a program: the program's model as read
// (program/program_model.h), and what the site adds to it: the COMMON
// blocks' layouts compared, the external functions whose type a caller
// sees otherwise than the function itself, and the listings of the
// sources that the index files name.

#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "check/findings.h"
#include "common/index_reader.h"
#include "html/site_facts.h"
#include "program/program_model.h"
#include "program/source_text.h"

// An external function that a caller takes with another type or size
// than the function's own record gives.
struct TypeDisagreement {
    int caller = 0;
    int callee = 0;
    std::string name;    // the name called: the function's or an entry's
    ProgramSymbol as_called;
};

// How the units that declare a COMMON block lay it out: by position, the
// type and size of each member. Units whose layout differs from the one
// most units share are the block's disagreeing units.
struct CommonLayout {
    bool by_offset = false;        // compared by byte offset, from the index files
    std::vector<int> users;        // units declaring the block, by name
    std::vector<int> disagreeing;  // of them, those off the common layout
    int model = -1;                // a unit with the layout most share
};

struct Site {
    ProgramModel program;
    std::map<std::string, CommonLayout> common_layouts;
    // Every source file an index file names as the unit's own or as an
    // INCLUDE file -> its text and line starts, as read (read_sources);
    // files that cannot be read, or that are not the files scanned, have
    // no listing; those left out with why.
    ProgramSources sources;
    // Every source file that has a listing -> the listing's page name,
    // named once for the thousands of links to it.
    std::unordered_map<std::string, std::string> listing_pages;
    std::vector<TypeDisagreement> type_disagreements;
    // Each unit's facts from its index (gather_site_facts), by unit.
    std::vector<UnitFacts> facts;
    // Every file a line of the facts names, by number, and the numbers.
    std::vector<std::string> source_paths;
    std::unordered_map<std::string, int> source_numbers;
    // Each listed source -> the units whose index names it, by number.
    std::unordered_map<std::string, std::vector<int>> source_units;
    // Every name of the search and of the pages of names (gather_search_entries).
    std::vector<SearchEntry> search_entries;
    // MODCHECK's findings over the program (find_site_problems), and the
    // unit each belongs to (-1 for none), in the same order.
    std::vector<Finding> findings;
    std::vector<int> finding_units;
    // How many calls deep the call pictures reach each way.
    int picture_depth = 2;
};

// Reads the source files that the index files name, for the listings:
// only a file of the size and digest that every index naming it gives,
// so that no other file's text ever reaches the site. Files left out are
// said and kept in `sources.left_out`; a missing file only has no
// listing. The number of files that are there but could not be read
// (each reported).
long read_sources(Site& site);

// Gathers each unit's facts from its index and, where its source has a
// listing, its documentation from the prologue lines; after read_sources.
void gather_site_facts(Site& site);

// MODCHECK's findings over the program, through its own checks, with the
// sources already read for the listings; after gather_site_facts.
void find_site_problems(Site& site);

// Lines `first` to `last` of a listed source, without their line ends;
// empty when the source has no listing.
std::vector<std::string> source_lines(const Site& site, const std::string& path, long first,
                                      long last);

// Takes the program read and adds the site's own facts: the layouts,
// the disagreements and the sources that the index files name.
void build_site(ProgramModel program, Site& site);

// Empties the site, each unit's part on a few threads: a big program's
// records are millions of small blocks, and freeing them is much of a
// run's end.
void release_site(Site& site);

// True when two members take the same storage: same type and size.
bool same_storage(const ProgramSymbol& a, const ProgramSymbol& b);

// "PROGRAM", "SUBROUTINE", "FUNCTION" or "BLOCK DATA".
const char* unit_kind_word(char kind);

// The type as the report words it: "INTEGER*4", "CHARACTER*(*)"; empty
// for a record without a type (a subroutine).
std::string type_text(const ProgramSymbol& symbol);

// "DECLARED" or "IMPLICIT"; empty for any other letter.
const char* declaration_text(char declaration_letter);

// "VARIABLE", "ARRAY", "PARAMETER", "STMNT FUNC", "FUNCTION", "SUBROUTINE".
const char* category_text(char category_letter);

// "LOCAL", "ARG" or "PARAM".
const char* storage_text(char storage_letter);
