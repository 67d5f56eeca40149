#pragma once
// Caller recording: finds a called unit's STB file, by its short name or
// through an entry file, and appends a called-by record unless the file's
// trailing called-by run names the caller already. Deciding the caller is not here.

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/stb_record.h"

// The trailing called-by run of one STB file, as this pass last read or
// wrote it.
struct CalledByRun {
    long length = -1;        // the file's length in bytes just after that
    long record_count = -1;  // its whole records
    std::unordered_set<std::string> callers;  // the names in the run
};

// What one scanning phase has learnt of the callee files, so that each
// reference costs one open, one write and one close, however many
// callers a file has. Pass 2 is the only writer of these files while it
// runs, and it creates none of them, so nothing here goes stale within
// one phase; a file whose length is not the one remembered is read again.
struct CallerMemory {
    std::unordered_set<std::string> missing_files;             // names that open no file
    // The current directory's names folded to capitals, listed after the
    // first name that opened no file.
    bool directory_listed = false;
    std::unordered_set<std::string> directory_names;
    std::unordered_map<std::string, std::string> entry_units;  // entry file name -> unit
    std::map<std::pair<unsigned long long, unsigned long long>, CalledByRun>
        runs;  // by device and inode, since two names may reach one file
    // A quiet run (/Q) leaves out the progress lines and the note of each
    // call of a routine without an STB file, and ends with these figures.
    bool quiet = false;
    long files_scanned = 0;       // STB files opened in the scanning phase
    long records_added = 0;       // called-by records appended
    long calls_without_file = 0;  // calls of routines without an STB file
};

// Appends `called_by` (made by make_called_by_record, so its name is
// already cut to 31 characters) to the STB file of `callee_name`, unless
// that file already lists the caller. Every failure is a message; the
// driver goes on either way. `memory` spans one scanning phase.
void record_caller(CallerMemory& memory, const StbRecord& called_by, const char* callee_name);

// The same with nothing remembered from earlier calls.
void record_caller(const StbRecord& called_by, const char* callee_name);

// The number of whole 38-byte records in `file`, counted from its start
// (a damaged short tail is not one); -1 when the length cannot be told.
// Leaves the file position undefined.
long whole_record_count(std::FILE* file);

// Writes "Cannot write %s" for a file that could not be written whole,
// and counts it.
void report_write_failure(const std::string& file_name);

// Files of this run that could not be created or written whole: the pass
// then ends with status 1 and starts no report pass, so that a failure
// never passes for success. Counted from the last reset.
void count_write_failure();
long write_failure_count();
void reset_write_failures();
