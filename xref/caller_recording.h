#pragma once
// Caller recording: the STB files of one pass held in memory from their
// one reading to their one writing, the callee lookup by short name and
// entry file, and the called-by records that each callee file gains
// unless its trailing called-by run names the caller already. Deciding
// the caller is not here.

#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/file_io.h"
#include "common/platform.h"
#include "common/stb_record.h"

// One STB file as the pass holds it.
struct HeldStbFile {
    std::string name;          // the name it exists under, which its rewrite keeps
    FileIdentity read;         // the file as it was read
    std::string kept;          // the whole records that stay, as read
    bool rewrite = false;      // the file changes even when it gains no record
    std::string called_by;     // the called-by records it gains, in order
    std::unordered_set<std::string> callers;  // the names of its trailing run
};

// Everything pass 2 knows of the files of the current directory between
// reading them and writing them back. Pass 2 is the only writer of STB
// files while it runs; the directory's names are taken once, when the
// first callee is looked up.
struct CallerMemory {
    std::deque<HeldStbFile> files;  // in the order they were first read
    std::map<std::pair<unsigned long long, unsigned long long>, std::size_t>
        by_identity;  // device and inode, since two names may reach one file
    std::unordered_map<std::string, long> by_name;  // callee file name -> file, -1: none
    // The files read under a name of the current directory, by that name:
    // a callee found under it is not read again.
    std::unordered_map<std::string, std::size_t> by_spelling;
    bool directory_read = false;
    bool directory_failed = false;
    FoldedNames directory;
    std::unordered_map<std::string, std::string> entry_units;  // entry file name -> unit
    long failures = 0;  // files that could not be read or written
    // A quiet run (/Q) leaves out the progress lines and the note of each
    // call of a routine without an STB file, and ends with these figures.
    bool quiet = false;
    long files_scanned = 0;       // STB files opened in the scanning phase
    long records_added = 0;       // called-by records appended
    long calls_without_file = 0;  // calls of routines without an STB file
};

// Reads the STB file `path` into `memory` (once per file, however named)
// and returns its index; -1 when it cannot be read, with `message` (the
// line that tells why) written. A file that is there but cannot be read
// counts as a failure. `strip`: its trailing run of called-by records is
// dropped, as the stripping phase does with the files it is given.
long hold_stb_file(CallerMemory& memory, const std::string& path, bool strip,
                   std::string& message);

// The line for a file that exists but could not be read (a result of
// read_existing_file other than EXISTING_MISSING, with errno `number`).
std::string unreadable_file_message(const std::string& name, int result, int number);

// Notes in `memory` that the STB file of `callee_name` is called by
// `called_by` (made by make_called_by_record, so its name is already cut
// to 31 characters), unless that file already lists the caller. A callee
// without a file is a message; the driver goes on either way.
void record_caller(CallerMemory& memory, const StbRecord& called_by, const char* callee_name);

// Writes every held file that changed. A file that only gains records
// gets them appended in place (one open, one write, one close) when it is
// still the regular file that was read and has no other name; any other
// goes to a work file that then replaces it (one create, one write, one
// close, one rename), so that no link is written through. A file that
// cannot be written stays as it was, with a message.
void write_held_files(CallerMemory& memory);

// Records one caller and writes the file at once: record_caller and
// write_held_files with nothing remembered from earlier calls.
void record_caller(const StbRecord& called_by, const char* callee_name);
