#pragma once
// The scan state: everything pass 1 knows while it reads, in one record
// that is passed first to every function that reads or changes it. Its
// parts are the reading mode, the tokenizer's position state, the include
// stack with the file being read, the symbol table with the attribute
// mask and values through which statements describe names, the implicit
// type tables, the size defaults and the test hooks.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/messages.h"
#include "common/platform.h"
#include "common/stb_record.h"
#include "scan/index_writer.h"
#include "scan/run_files.h"
#include "scan/source.h"
#include "scan/statement_assembler.h"
#include "scan/statement_classes.h"
#include "scan/symbol_table.h"
#include "scan/tokenizer.h"

constexpr int INCLUDE_LEVELS = 32;

// Default byte sizes (CHARACTER: length) of the types, set by the flags.
struct SizeDefaults {
    int16_t real_size = 4;
    int16_t integer_size = 4;
    int16_t character_size = 1;
    int16_t complex_size = 8;
    int16_t logical_size = 4;
};

struct IncludeLevel {
    int16_t kind = 0;  // UnitKind of the unit being gathered
    char file_name[TEXT_BUFFER_SIZE] = {};
    char unit_name[TEXT_BUFFER_SIZE] = {};
    char path[TEXT_BUFFER_SIZE] = {};  // the path the file was opened under
    Source source;
};

// Level 0 is the file named on the command line; each INCLUDE adds one.
struct IncludeStack {
    int depth = 0;  // open levels; the current one is depth - 1
    IncludeLevel levels[INCLUDE_LEVELS];
};

// How the pass starts pass 2; tests replace it to see the arguments. It
// returns only when pass 2 did not take this process over: 0 when a test
// took the start, else the error number of the failed start.
using PassStarter = int (*)(const std::string& program,
                            const std::vector<std::string>& arguments);

// What tests replace: the start of pass 2, and the memory figure from
// which the symbol table is sized (negative: measured).
struct ScanHooks {
    PassStarter start_next_pass = replace_process;
    long long memory_bytes = -1;
    // Threads that scan files side by side: -1 as the run allows, 0 none.
    int threads = -1;
};

// A quiet run (/Q) writes no banner and no progress lines, and ends with
// one line of these figures; errors are written either way.
struct ScanSummary {
    bool quiet = false;
    long files_read = 0;        // command-line files opened
    long include_files = 0;     // INCLUDE files opened
    long units = 0;             // STB files written
    long entry_points = 0;      // entry files written
    long files_not_opened = 0;  // command-line files that did not open
};

// An index file is kept under the name of its STB file, which it follows.
enum KeptFileKind { KEPT_SYMBOL_FILE = 0, KEPT_ENTRY_FILE = 1, KEPT_INDEX_FILE = 2 };

// A file of a scan on a worker thread, which the calling thread names in
// its turn, after the messages before it: written by the worker without a
// name (`unnamed`), or, where it could not be (no such files here, a
// leftover under its work name, the run's most of them held), kept as its
// bytes for the calling thread to write whole.
struct KeptFile {
    std::string messages_before;
    int kind = KEPT_SYMBOL_FILE;
    std::string name;
    std::string bytes;
    bool unnamed = false;
    OutputFile output;  // the file written without a name
};

// What the scan of one command-line file on a worker thread left for the
// calling thread: its files, its last messages and its counts (entry
// points are counted as their files are written).
struct KeptScan {
    std::vector<KeptFile> files;
    std::string messages;  // since the last file
    ScanSummary counts;
};

// A procedure that an interface block of the unit declares: a
// PROCEDURE(name) statement gives its kind and type to the names it lists.
struct InterfaceProcedure {
    std::array<char, NAME_LIMIT + 1> name{};
    int16_t category = CATEGORY_FUNCTION;  // or CATEGORY_SUBROUTINE
    int16_t type = TYPE_NONE;              // a function's declared type, if any
    int16_t size = 0;
};


struct ScanState {
    ScanMode mode;
    TokenizerState tokenizer;
    IncludeStack includes;
    Source* source = nullptr;  // the file of the current include level
    SymbolTable table;
    AttributeMask mask{};    // cleared at the end of every statement
    AttributeValues values{};  // never cleared; count where the mask says
    ImplicitTable implicit_types{};
    ImplicitTable default_implicit_types{};
    SizeDefaults sizes;
    bool inside_implicit = false;  // IMPLICIT runs a type handler
    // Standard reading only:
    bool inside_interface = false;  // between INTERFACE and END INTERFACE
    // The statement being read, assembled and classified when one of its
    // words may be a keyword; `statement_start` is the offset of its first
    // item in the current file.
    long statement_start = -1;
    bool statement_known = false;
    StatementText statement_text;
    StatementClass statement_class;
    // The keywords of a one-line statement of a common shape, told from
    // its line without assembling it: 0 not looked for yet, 1 found (in
    // `short_class`, by source offset), -1 not of such a shape.
    int short_class_state = 0;
    ShortClass short_class;
    std::vector<NameKey> intrinsics;    // this unit's INTRINSIC names
    // Standard reading: the dummy arguments of the statement function
    // whose body is being read; its names but these are recorded.
    std::vector<NameKey> statement_dummies;
    // Standard reading: the unit's integer named constants whose values
    // are known, for the lengths that CHARACTER*(N) gives.
    std::vector<std::pair<NameKey, long long>> integer_constants;
    NameFilter intrinsic_filter{};      // and a filter of them
    std::vector<InterfaceProcedure> interfaces;  // the procedures its interface blocks declare
    ScanHooks hooks;
    ScanSummary summary;
    ScanIndex index;  // what /W gathers for the unit's index file
    // Progress and error lines; on a worker thread, kept with the files
    // in `kept`, which is null where files are written at once.
    Messages messages;
    KeptScan* kept = nullptr;
    // The current directory before the run wrote anything; null where it
    // was not listed.
    RunFiles* files = nullptr;
};

// Gives the state its start: the reading and sizes of `flags`, the
// implicit tables built from them, no file, an empty table.
struct ScanFlags;
void start_scan_state(ScanState& scan, const ScanFlags& flags, const ScanHooks& hooks = {});

// Closes every file and gives back the symbol table's block.
void finish_scan_state(ScanState& scan);
