#pragma once
// The source index of pass 1 (flag /W): while a unit is read, the places
// of its head, its ENTRY and INCLUDE statements and its names, and the
// text of its COMMON, EQUIVALENCE, PARAMETER, type and DIMENSION
// statements; when the unit's STB file is written, the COMMON layout and
// the EQUIVALENCE offsets are worked out from the unit's declarations and
// NAME.IDX is written beside the STB file.
//
// The hooks cost a test of `enabled` when the flag is off.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/index_reader.h"
#include "common/stb_record.h"
#include "scan/statement_assembler.h"
#include "scan/statement_classes.h"
#include "scan/statement_roles.h"

constexpr int INDEX_LEVELS = 32;  // as many as the include stack holds

// Where one file of the include stack is: the path it was opened under
// (by number),
// which opening of that level it is, and a line count kept up to an
// offset, so that lines are counted once however many places are asked.
struct IndexLevel {
    int path = -1;  // in ScanIndex::paths
    long generation = 0;
    long counted_to = 0;  // offset up to which line feeds are counted
    long line = 1;        // the line holding that offset
};

// What a type or DIMENSION statement says of a name: its dimensions and
// its "*length", as written.
struct IndexDeclaration {
    std::array<char, NAME_LIMIT + 1> name{};
    std::string dimensions;
    std::string length;
};

// The first appearance of a name, and its first declaration.
struct IndexNameNote {
    std::array<char, NAME_LIMIT + 1> name{};
    long line = 0, declared_line = 0;
    int source = -1, declared_source = -1;  // in ScanIndex::paths
    std::string spelling, declared_spelling;
};

// The unit's notes by name: an open-addressed table of note numbers,
// a power of two in size, kept at most half full.
struct IndexNotes {
    std::vector<IndexNameNote> notes;
    std::vector<int32_t> slots;  // -1: empty
};

// The unit's declarations by name, kept as its notes are.
struct IndexDeclarations {
    std::vector<IndexDeclaration> notes;
    std::vector<int32_t> slots;  // -1: empty
};

// A statement by its place: the include level, its opening and its offset.
struct IndexStatement {
    int depth = -1;
    long generation = -1;
    long offset = -1;
};

// A name of a statement after the head, kept until the unit ends, when
// its records tell what its list is and so what part it plays.
struct IndexUseNote {
    std::array<char, NAME_LIMIT + 1> name{};
    int role = USE_USED;  // as the statement alone tells it
    int path = -1;        // in ScanIndex::paths
    long line = 0, column = 0;
    int statement = 0;  // the statement's number in the unit
    int owner = -1;     // the note whose argument list holds it as an argument
    int position = 0;
    bool has_list = false, declaration = false, call_target = false, write_unit = false,
         defines = false, after_equals = false;
    int argument_count = 0;
    int first_actual = -1;  // its arguments in ScanIndex::actuals, when they were kept
};

// An argument of a list that may be a call's, as its statement had it.
struct IndexActualNote {
    std::string compact, written;  // the statement's text of it; as written
    ActualLiteral shape;
};

// What the statements after the head give the unit's index: the names
// with their roles and the arguments of the lists that may be calls.
struct IndexUses {
    IndexStatement walked;  // the last statement read for its names
    int statements = 0;
    StatementRoles roles;
    std::vector<IndexUseNote> notes;
    std::vector<IndexActualNote> actuals;
    std::vector<IndexArgument> dummies;    // of the head and each ENTRY, in order
    std::vector<IndexPrologue> prologues;  // path fields escaped
    std::vector<std::string> intrinsics;   // the names INTRINSIC statements list
};

struct ScanIndex {
    bool enabled = false;
    // The index files the current directory held before this run wrote
    // any, with their types (all names, when it could not be read), and
    // the index files this run has written.
    bool earlier_checked = false, earlier_unknown = false;
    std::unordered_map<std::string, unsigned char> earlier;
    std::unordered_set<std::string> earlier_aside;  // left aside by a killed run
    std::unordered_set<std::string> written;
    IndexLevel levels[INDEX_LEVELS];
    std::vector<std::string> paths;  // every file opened, in order
    std::vector<std::string> path_fields;  // each path as an index field holds it
    // Each opened file's size and digest as it was read.
    std::vector<unsigned long long> path_sizes;
    std::vector<std::string> path_digests;
    std::vector<int> unit_paths;  // the files the current unit is read from
    UnitIndex unit;
    bool unit_open = false;  // a unit is being gathered
    bool first_known = false;
    IndexStatement head;                     // the level of the unit's head
    long last_line = 0;  // settled when the unit ends
    long last_offset = -1, offset_before_last = -1;  // statements of the head's level
    IndexNotes names;
    IndexDeclarations declarations;
    std::vector<std::pair<long, long>> pieces;  // a statement's list, its room kept
    IndexStatement declaring;  // the statement whose names are declared
    IndexStatement parsed;     // the last statement read for the index
    StatementText text;  // a statement assembled for the index
    StatementClass statement_class;
    const StatementText* statement = nullptr;  // this one, or the scanner's
    const StatementClass* classified = nullptr;
    IndexUses uses;
};

struct ScanState;

// The driver's hooks: a file of the include stack is open (at the level
// just pushed); an INCLUDE statement opens `opened`; the file named on
// the command line begins (its main program, if it has no head); a unit
// head has been read (before the unit before it is written), and its
// unit begins.
// A file's size and digest as it was read, before any rewriting of its
// bytes (the standard reading's untaken preprocessor branches); taken
// only with /W.
struct SourceDigest {
    unsigned long long size = 0;
    std::string digest;
};
struct Source;
SourceDigest index_source_digest(const ScanState& scan, const Source& source);

void index_file_opened(ScanState& scan, const std::string& path, const SourceDigest& digest);
void index_include(ScanState& scan, const std::string& opened);
void index_begin_file(ScanState& scan);
void index_head_seen(ScanState& scan);
void index_begin_unit(ScanState& scan);
// The file of the current include level ends (it is still open).
void index_level_ends(ScanState& scan);

// The statement scanner's hooks: a statement begins at
// scan.statement_start; a handler of `kind` (a StatementKind) reads it;
// insert_symbol records `name` (`created`: a new record).
void index_note_statement(ScanState& scan);
void index_statement(ScanState& scan, int kind);
void index_note_name(ScanState& scan, const char* name, bool created);

// The index file of `stb_name` (".IDX" for ".STB") that an earlier run,
// or an earlier unit of this run's name, left describes the earlier STB
// file: it steps aside (".I$$") just before the new STB file takes its
// name, and then goes (drop_old_index), or comes back when the new STB
// file could not be named (restore_old_index). So no index ever describes
// another STB file than its own, even after a kill, and a failed write
// loses none. An index that a killed run left aside goes too. 1 on
// success; else 0 with the fatal error's text in `failure` and errno set.
struct IndexAside {
    std::string name;    // the file to remove once the STB file is in place
    bool moved = false;  // set aside now: to come back on a failure
};
int set_old_index_aside(ScanState& scan, const std::string& stb_name, IndexAside& aside,
                        std::string& failure);
void restore_old_index(const std::string& stb_name, const IndexAside& aside);
void drop_old_index(const IndexAside& aside);

// The index file of `stb_name`, and where it waits while its STB file is
// replaced.
std::string index_file_name(const std::string& stb_name);
std::string index_aside_name(const std::string& stb_name);

// The text of the unit's index file, which ends the unit's index. Called
// when the unit's STB file has been made; the unit's records are still in
// the table.
std::string take_index_text(ScanState& scan);

// Writes `text` as the index file of `stb_name` (".IDX" for ".STB"); 1 on
// success, else 0 with the fatal error's text in `failure` and errno set,
// an earlier index file left as it was.
int store_index_file(ScanState& scan, const std::string& stb_name, const std::string& text,
                     std::string& failure);

// Writes the unit's index file beside `stb_name` (with /W), as
// take_index_text and store_index_file do; a failure is fatal.
void write_index_file(ScanState& scan, const std::string& stb_name);

// The index text of `unit`, as the file holds it.
std::string index_text(const UnitIndex& unit);

// The value of an integer expression of literals and the named constants
// in `constants` (+ - * / and parentheses); false when it has none.
bool integer_value(const std::string& text,
                   const std::unordered_map<std::string, long long>& constants, long long& value);
