#pragma once
// What MODGRAPH takes from one STB file: the unit's name and kind, its
// entry names, the routines it calls and the callers recorded for it.
// Resolving names across files is call_graph.h's job.

#include <string>
#include <vector>

#include "common/stb_record.h"

// A routine named in an STB record with the kind letter beside it:
// "F" or "S" for a call, "F", "S" or "X" for a caller.
struct NamedRoutine {
    std::string name;
    char kind = 0;
};

struct UnitFile {
    std::string path;  // as named on the command line
    std::string name;
    char kind = 0;  // "F", "S", "X" or "B"
    std::vector<std::string> entries;
    std::vector<NamedRoutine> calls;
    std::vector<NamedRoutine> callers;
};

enum ReadUnitResult { READ_UNIT_OK = 0, READ_UNIT_SKIPPED = 1, READ_UNIT_FAILED = 2 };

// Reads the STB file `path` into `unit`. A missing file or one that holds
// no usable record is reported and skipped; one that is there but cannot
// be opened or read is reported with the system's reason
// (READ_UNIT_FAILED); damaged records and a partial last record are
// reported and passed over. `quiet` leaves out
// the "Reading calls" line.
ReadUnitResult read_unit_file(const std::string& path, UnitFile& unit, bool quiet = false);

// The name of a main program without PROGRAM statement, as pass 2 gives
// it in called-by records: the file name after its directory part, cut
// at its last "." and at NAME_LIMIT characters.
std::string unit_base_name(const std::string& path);

// True when `name` can stand for a routine: not empty, and printable
// characters other than the blank only. Anything else is damage.
bool is_routine_name(const char* name);
