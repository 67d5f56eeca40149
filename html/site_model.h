#pragma once
// What MODHTML knows of a program: every unit read from its STB file,
// with its symbols sorted into the report's sections, the calls resolved
// to the units they reach, the COMMON blocks and the ENTRY points of the
// whole program, and the external functions whose type a caller sees
// otherwise than the function itself.

#include <map>
#include <string>
#include <vector>

#include "common/index_reader.h"
#include "common/stb_record.h"

// One symbol record of a unit, as the pages show it.
struct SiteSymbol {
    std::string name;
    int size = 0;
    char type_letter = 0;
    char declaration_letter = 0;
    char storage_letter = 0;
    char category_letter = 0;
};

struct SiteCommonBlock {
    std::string name;  // empty for blank common
    std::vector<SiteSymbol> members;
};

// A call of an external routine: the name used, and the unit it reaches
// (-1 for a routine without STB file).
struct SiteCall {
    SiteSymbol symbol;
    int callee = -1;
};

struct SiteCaller {
    std::string name;
    char kind = 0;  // "F", "S" or "X"
    int unit = -1;  // the caller's unit, -1 when its STB file was not read
};

struct SiteUnit {
    std::string path;  // the STB file as named on the command line
    std::string name;
    char kind = 0;  // "F", "S", "X" or "B"
    SiteSymbol own;   // the unit's own record (type and size of a function)
    std::vector<SiteSymbol> locals;      // locals, arguments, named constants, statement functions
    std::vector<SiteCommonBlock> commons;  // blank common first when declared, then by name
    std::vector<SiteCall> calls;         // by name
    std::vector<SiteCaller> callers;     // by name, as pass 2 recorded them
    std::vector<std::string> entries;    // by name
    // The names of its records that its index names too: all but its
    // own, its entries and its callers, damaged ones included.
    std::vector<std::string> indexed_names;
    long damaged_records = 0;
    // The unit's index file NAME.IDX beside its STB file, when pass 1 ran
    // with /W; `index_names` finds a name's record in it.
    bool has_index = false;
    UnitIndex index;
    std::map<std::string, std::size_t> index_names;
};

// An external function that a caller takes with another type or size
// than the function's own record gives.
struct TypeDisagreement {
    int caller = 0;
    int callee = 0;
    std::string name;    // the name called: the function's or an entry's
    SiteSymbol as_called;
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
    std::vector<SiteUnit> units;                // sorted by name
    std::map<std::string, int> unit_of_name;
    std::map<std::string, int> unit_of_entry;   // entry name -> holding unit
    // COMMON block name ("" for blank) -> the units that declare it.
    std::map<std::string, std::vector<int>> common_users;
    std::map<std::string, CommonLayout> common_layouts;
    // INCLUDE file as opened -> the units that include it.
    std::map<std::string, std::vector<int>> include_users;
    // Every source file an index file names -> its text, as read; files
    // that cannot be read, or that are not the files scanned, have no
    // listing.
    std::map<std::string, std::string> sources;
    // Source files whose listing was left out -> why.
    std::map<std::string, std::string> left_out;
    // Files that are there but could not be read (entry files here).
    long read_failures = 0;
    bool any_index = false;
    std::vector<TypeDisagreement> type_disagreements;
};

enum SiteReadResult { SITE_UNIT_READ = 0, SITE_UNIT_SKIPPED = 1, SITE_UNIT_FAILED = 2 };

// Reads one STB file into `unit`, and its index file; a missing file or
// one that holds no record is reported and skipped (SITE_UNIT_SKIPPED),
// damaged records are reported and passed over. A file that is there but
// cannot be opened or read, or whose index file cannot be read, is
// reported with the system's reason: SITE_UNIT_FAILED. `quiet` leaves out
// the "Reading" line.
SiteReadResult read_site_unit(const std::string& path, SiteUnit& unit, bool quiet);

// The index file of the STB file `stb_path`: beside it, its name cut at
// the last period of its last part, with ".IDX".
std::string index_path_of(const std::string& stb_path);

// Reads the index file beside `unit`'s STB file into it, when there is
// one; a damaged one, or one that describes another unit or other names
// than the STB file's, is reported and left out. 0 when it is there but
// cannot be read (reported), else 1.
int read_unit_index(SiteUnit& unit);

// The largest source file that gets a listing, as for index files.
constexpr long LISTING_LIMIT = INDEX_FILE_LIMIT;

// Reads the source files that the index files name, for the listings:
// only a file of the size and digest that every index naming it gives,
// so that no other file's text ever reaches the site. Files left out are
// said and kept in `left_out`; a missing file only has no listing. The
// number of files that are there but could not be read (each reported).
long read_sources(Site& site);

// The index record of `name` in `unit`, or null.
const IndexName* index_name(const SiteUnit& unit, const std::string& name);

// `name` as the source spells it where the index has it.
std::string spelling_of(const SiteUnit& unit, const std::string& name);

// The index members of block `name` in `unit`, in storage order.
std::vector<const IndexMember*> index_members(const SiteUnit& unit, const std::string& name);

// Sorts the units, keeps the first of each name (the others are reported),
// resolves every call and gathers the blocks, entries and disagreements.
void build_site(std::vector<SiteUnit> units, Site& site);

// The block `name` of `unit`, or null when the unit does not declare it.
const SiteCommonBlock* find_block(const SiteUnit& unit, const std::string& name);

// True when two members take the same storage: same type and size.
bool same_storage(const SiteSymbol& a, const SiteSymbol& b);

// The unit that a call of `name` reaches, -1 for none.
int find_callee(const Site& site, const std::string& name);

// "PROGRAM", "SUBROUTINE", "FUNCTION" or "BLOCK DATA".
const char* unit_kind_word(char kind);

// The type as the report words it: "INTEGER*4", "CHARACTER*(*)"; empty
// for a record without a type (a subroutine).
std::string type_text(const SiteSymbol& symbol);

// "DECLARED" or "IMPLICIT"; empty for any other letter.
const char* declaration_text(char declaration_letter);

// "VARIABLE", "ARRAY", "PARAMETER", "STMNT FUNC", "FUNCTION", "SUBROUTINE".
const char* category_text(char category_letter);

// "LOCAL", "ARG" or "PARAM".
const char* storage_text(char storage_letter);
