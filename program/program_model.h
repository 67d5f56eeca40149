#pragma once
// One model of a whole program, read from the files that the passes leave
// behind: every STB file named, the index file beside each (NAME.IDX,
// written by pass 1 with /W) and the entry files that calls lead to.
// Units are kept one per name, with their records sorted into the
// report's sections and their index whole; every ENTRY name is tied to
// the unit that holds it, every external reference to the unit it reaches
// or to a routine without an STB file, and every COMMON block and INCLUDE
// file to the units that have them. MODGRAPH, MODHTML and the
// whole-program checks read a program through it.

#include <cstddef>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "common/index_reader.h"

// One STB record, decoded.
struct ProgramSymbol {
    std::string name;
    int size = 0;
    char type_letter = 0;
    char declaration_letter = 0;
    char storage_letter = 0;
    char category_letter = 0;
};

struct ProgramBlock {
    std::string name;  // empty for blank common
    std::vector<ProgramSymbol> members;  // in the STB file's order
};

// An external reference: the name used, and where it leads. `callee` is
// the unit it reaches, else `outside` the routine without an STB file of
// that name; the other is -1.
struct ProgramCall {
    ProgramSymbol symbol;
    int callee = -1;
    int outside = -1;
};

// A called-by record: the caller's name and kind ("F", "S" or "X"), and
// its unit, else the routine without an STB file of that name.
struct ProgramCaller {
    std::string name;
    char kind = 0;
    int unit = -1;
    int outside = -1;
};

// A call of the unit's index (a CALL statement or a function reference)
// tied to what it reaches and to the dummy arguments its actuals meet.
struct ProgramSite {
    std::size_t call = 0;  // the call record, in the unit's index.calls
    // The actual arguments' records in index.actuals, by position (the
    // first is position 1); -1 where the index gives none.
    std::vector<long> actuals;
    int callee = -1;    // the unit reached, else -1
    int outside = -1;   // else the routine without an STB file, or -1
    bool through_dummy = false;  // the callee is a dummy procedure of the caller
    // The callee's dummy arguments, those of its head or of the entry
    // called, as places in the callee's index.arguments in order; known
    // only when the callee has an index.
    bool dummies_known = false;
    std::string entry;  // the entry called, empty for the head
    std::vector<long> dummies;
};

// What a unit does with a dummy argument, over the whole call graph: it
// reads the value it was given (INTENT_READ: a use, or a pass to a dummy
// that reads, before any store), and it stores into it (INTENT_WRITTEN:
// directly, or by passing it to a dummy that is stored into). `certain`
// is false when it is passed where nothing is known (a routine without
// an STB file or index, a dummy procedure), which might do either.
enum IntentBits { INTENT_READ = 1, INTENT_WRITTEN = 2 };
struct ArgumentIntent {
    unsigned bits = 0;
    bool certain = true;
};

// "in", "out", "in-out" or "unused".
const char* intent_word(const ArgumentIntent& intent);

struct ProgramUnit {
    std::string path;  // the STB file as named
    std::string name;
    char kind = 0;     // "F", "S", "X" or "B"
    ProgramSymbol own;  // the unit's own record (type and size of a function)
    // Locals, arguments, named constants and statement functions, by name.
    std::vector<ProgramSymbol> locals;
    std::vector<ProgramBlock> commons;  // by name, blank common first
    std::vector<ProgramCall> calls;     // by name
    std::vector<ProgramCaller> callers;  // by name, as pass 2 recorded them
    std::vector<std::string> entries;   // by name, each once
    std::vector<ProgramSymbol> entry_records;  // the same entries' records
    long damaged_records = 0;
    // The units whose external references reach this one, each once, in
    // the model's order.
    std::vector<int> calling_units;
    // The index file beside the STB file, when there is one that names
    // this unit and exactly the names of its records; `index_names`
    // finds a name's record in it.
    bool has_index = false;
    UnitIndex index;
    std::unordered_map<std::string, std::size_t> index_names;
    // With an index: every call of it tied to its callee, in the order of
    // index.calls, and the intent of every dummy argument, in the order of
    // index.arguments (an argument named in several lists has one intent).
    std::vector<ProgramSite> sites;
    std::vector<ArgumentIntent> intents;
};

// A routine that is called, or named as a caller, but has no STB file
// among those read: a library routine, or a unit whose file was not named.
struct OutsideRoutine {
    std::string name;
    // "F" or "S" as the first call in the model's order gives it, else
    // "F", "S" or "X" from the first called-by record naming it.
    char kind = 0;
    std::vector<int> callers;  // units that call it, each once
    std::vector<int> callees;  // units whose called-by records name it, each once
};

struct ProgramModel {
    std::vector<ProgramUnit> units;  // by name, one per name
    std::map<std::string, int> unit_of_name;
    std::map<std::string, int> unit_of_entry;  // entry name -> holding unit
    std::vector<OutsideRoutine> outside;       // by name
    std::map<std::string, int> outside_of_name;
    // COMMON block name ("" for blank) -> the units that declare it.
    std::map<std::string, std::vector<int>> common_users;
    // INCLUDE file as opened -> the units whose index says they include it.
    std::map<std::string, std::vector<int>> include_users;
    bool any_index = false;
    // STB files that gave a unit, those passed over for a name already
    // read included.
    long files_read = 0;
    // Files that are there but could not be opened or read (STB, index and
    // entry files), each told with the system's reason.
    long read_failures = 0;
};

// How a program reads its files.
struct ProgramReading {
    // The progress line before each STB file: "<label> <path>".
    std::string progress_label = "Reading";
    bool quiet = false;         // no progress lines
    bool read_indexes = true;   // the index file beside each STB file too
};

enum ProgramReadResult { PROGRAM_READ = 0, PROGRAM_EMPTY = 1 };

// Reads every STB file of `paths` once (a path named twice is read once),
// with its index file, and links what was read into `model`. Messages go
// to standard error as each file is read: a missing file or one without a
// whole record is passed over, damaged records are counted and passed
// over, an index file that is damaged or is not the one of its STB file is
// passed over; a file that is there but cannot be opened or read is told
// with the system's reason and counted in `read_failures`. PROGRAM_EMPTY
// when no STB file gave a unit (nothing is said of it here).
int read_program(const std::vector<std::string>& paths, const ProgramReading& reading,
                 ProgramModel& model);

enum UnitReadResult {
    UNIT_READ = 0,
    UNIT_SKIPPED = 1,       // missing, or not one whole record: no unit
    UNIT_FAILED = 2,        // there, but it could not be opened or read: no unit
    UNIT_INDEX_FAILED = 3,  // the unit was read; its index is there but could not be read
};

// Reads one STB file, and its index file when `reading` asks for it, into
// `unit`, with the messages of read_program.
int read_program_unit(const std::string& path, const ProgramReading& reading,
                      ProgramUnit& unit);

// Links units read into `model`: sorts them by name and path, keeps the
// first of each name ("Unit NAME in PATH passed over: already read from
// PATH"), ties entries to units and resolves every external reference and
// called-by record, reading the entry files beside the STB files where
// the records leave a name open. Entry files that are there but cannot be
// read are told and counted in `model.read_failures`. `model` is made
// afresh; its `files_read` is left 0.
void link_program(std::vector<ProgramUnit> units, ProgramModel& model);

// The unit that the routine `name` is: a unit of that name, else the unit
// holding an entry of that name; -1 for none.
int find_unit(const ProgramModel& model, const std::string& name);

// The routine without an STB file of that name, or -1.
int find_outside(const ProgramModel& model, const std::string& name);

// The block `name` of `unit`, or null when the unit does not declare it.
const ProgramBlock* find_block(const ProgramUnit& unit, const std::string& name);

// The index record of `name` in `unit`, or null.
const IndexName* index_name(const ProgramUnit& unit, const std::string& name);

// `name` as the source spells it where the index has it.
std::string spelling_of(const ProgramUnit& unit, const std::string& name);

// The index members of block `name` in `unit`, in storage order.
std::vector<const IndexMember*> index_members(const ProgramUnit& unit, const std::string& name);

// The index file of the STB file `stb_path`: beside it, its name cut at
// the last period of its last part, with ".IDX".
std::string index_path_of(const std::string& stb_path);

// Empties `model`, its units' records freed on a few threads: the
// records of a large program are millions of strings, which one thread
// takes as long to free as the reading took.
void release_program(ProgramModel& model);

// Ties every call of every indexed unit to its callee and its dummy
// arguments (ProgramSite), then works out the intent of every dummy
// argument over the whole call graph; link_program does both.
void tie_call_sites(ProgramModel& model);
void compute_intents(ProgramModel& model);

// For each dummy argument of `unit`, in the order of index.arguments,
// the first use record that stores into it: one that sets it, or one
// that passes it to a dummy which its callee writes; null where none does.
std::vector<const IndexUse*> first_stores(const ProgramModel& model, const ProgramUnit& unit);

// The name that an actual argument's text passes: the name before its
// subscript or substring ("A" for "A(I,J)"), as the index writes it.
std::string passed_name(const std::string& text);

// The name of a main program without PROGRAM statement, as pass 2 gives
// it in called-by records: the file name after its directory part, cut
// at its last "." and at 31 characters.
std::string unit_base_name(const std::string& path);

// True when `name` can stand for a routine: not empty, and printable
// characters other than the blank only. Anything else is damage.
bool is_routine_name(const std::string& name);
