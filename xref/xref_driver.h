#pragma once
// The pass-2 driver: option and usage, the stripping of an earlier run's
// called-by records, the scan for each file's caller and its external
// references, and the start of the report pass. Callee files: caller_recording.h.

#include <string>
#include <vector>

#include "common/stb_record.h"
#include "xref/caller_recording.h"

// Starts the next pass in place of this one; returns only when the next
// pass did not take this process over: 0 when a test's recorder took the
// start, else the error number of the failed start. replace_process in
// the program, a recorder in tests.
using NextPassStarter = int (*)(const std::string& program,
                                const std::vector<std::string>& arguments);

// Runs the whole pass over `arguments` (argument 0 excluded), then starts
// the report pass named after `argument0` through `start_next_pass`.
// Returns the exit status: 1 after the usage message, after a failure, or
// when the report pass could not be started ("Cannot start NAME ...").
int run_xref_pass(const std::string& argument0,
                  const std::vector<std::string>& arguments,
                  NextPassStarter start_next_pass);
int run_xref_pass(const std::string& argument0,
                  const std::vector<std::string>& arguments);

// Where the scan of a file starts, after the caller is decided from its
// first record.
enum CallerStart {
    CALLER_SKIP = 0,            // block data: the file calls nothing
    CALLER_FROM_OWN_RECORD = 1, // the first record names the unit: scan from the second
    CALLER_FROM_FILE_NAME = 2,  // a main program without PROGRAM: scan from the first
};

// Decides the caller of the file `argument` from its `first` record and
// fills `called_by` with the called-by record to append for it.
CallerStart decide_caller(const StbRecord& first, const std::string& argument,
                          StbRecord& called_by);

// The caller name of a main program without unit record: `argument` from
// after its last "\" or "/", cut at its last ".".
std::string caller_base_name(const std::string& argument);

// Writes "Processing external references in %s" for `argument` and
// records a caller for every external function and subroutine reference
// of its held file `file`; -1: it could not be read, and `failure`, the
// line that told why, is told again.
void scan_external_references(CallerMemory& memory, const std::string& argument, long file,
                              const std::string& failure);
