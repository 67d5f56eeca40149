#pragma once
// The pass-1 driver: command-line flags and size defaults, the include
// stack, the loop over the source files, and the start of pass 2.

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/stb_record.h"
#include "scan/source.h"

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
    Source source;
};

// Level 0 is the file named on the command line; each INCLUDE adds one.
struct IncludeStack {
    int depth = 0;  // open levels; the current one is depth - 1
    IncludeLevel levels[INCLUDE_LEVELS];
};

struct ScanFlags {
    SizeDefaults sizes;
    int comment_option = 1;
    bool standard_form = false;  // /S: read standard fixed form
    bool quiet = false;          // /Q: summary in place of progress lines
    std::size_t first_source = 0;  // index of the first source argument
};

// A quiet run (/Q) writes no banner and no progress lines, and ends with
// one line of these figures; errors are written either way.
struct ScanSummary {
    bool quiet = false;
    long files_read = 0;         // command-line files opened
    long include_files = 0;      // INCLUDE files opened
    long units = 0;              // STB files written
    long entry_points = 0;       // entry files written
    long files_not_opened = 0;   // command-line files that did not open
};

extern SizeDefaults size_defaults;
extern IncludeStack include_stack;
extern ScanSummary scan_summary;

// Reads the flags that precede the first argument not beginning with "/".
ScanFlags read_flags(const std::vector<std::string>& arguments);

// Makes `flags` the pass's settings: size defaults and implicit tables.
void apply_flags(const ScanFlags& flags);

// Scans one command-line source file and writes the STB files of its units.
void scan_source_file(const std::string& argument);

// The whole pass: banner, usage, flags, the source files, then pass 2 in
// place of this process. Returns the exit status when it ends by itself.
int run_scan_pass(const StartUp& start);

// Returns every piece of pass-wide state to its start.
void reset_scan_pass();

// The kind word of a unit kind: "INCLUDE", "FUNCTION" and so on.
const char* unit_kind_word(int kind);

// How the pass starts pass 2; tests replace it to see the arguments.
using PassStarter = void (*)(const std::string& program,
                             const std::vector<std::string>& arguments);
extern PassStarter start_next_pass;
