#pragma once
// The pass-1 driver: command-line flags and size defaults, the include
// stack, the loop over the source files, and the start of pass 2.

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/stb_record.h"
#include "scan/scan_state.h"

struct ScanFlags {
    SizeDefaults sizes;
    int comment_option = 1;
    bool standard_form = false;  // /S: read standard fixed form
    bool quiet = false;          // /Q: summary in place of progress lines
    bool write_index = false;    // /W: an index file beside each STB file
    std::size_t first_source = 0;  // index of the first source argument
    std::vector<std::string> warnings;  // size flags that were ignored
};

// The largest size an STB record holds (its 16-bit size field).
constexpr long SIZE_LIMIT = 32767;

// Reads the flags that precede the first argument not beginning with "/".
ScanFlags read_flags(const std::vector<std::string>& arguments);

// Scans one command-line source file and writes the STB files of its units.
void scan_source_file(ScanState& scan, const std::string& argument);

// The whole pass: banner, usage, flags, the source files, then pass 2 in
// place of this process. Returns the exit status when it ends by itself.
int run_scan_pass(const StartUp& start, const ScanHooks& hooks = {});

// The kind word of a unit kind: "INCLUDE", "FUNCTION" and so on.
const char* unit_kind_word(int kind);

