#pragma once
// For the tests of pass 1's reading: a scan state started on a text, as
// the pass starts it on a source file.

#include <string>

#include "common/platform.h"
#include "common/testing/test_support.h"
#include "scan/scan_state.h"

// Writes `text` as T.FOR in the current directory and starts `scan` on it
// in the reading `flags` asks for.
inline void start_scan_on_text(ScanState& scan, const std::string& text, const ScanFlags& flags)
{
    write_file("T.FOR", text);
    start_scan_state(scan, flags);
    struct stat status;
    const int descriptor = open_existing_for_reading("T.FOR", status);
    source_load(scan.includes.levels[0].source, descriptor, static_cast<long>(status.st_size));
    scan.includes.depth = 1;
    scan.source = &scan.includes.levels[0].source;
}
