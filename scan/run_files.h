#pragma once
// The files of one run of pass 1 in the current directory: what the
// directory held before the run wrote anything, and which file of the run
// holds each name it has given. Pass 1's worker threads write a file
// themselves only under a name that nothing held before and no other file
// of the run has taken, so that writing it early changes nothing that the
// files before it in argument order decide: every other file is written
// by the calling thread in its turn, as one thread writes it. Shared by
// the calling thread and the workers; the claims are under `lock`.

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/file_io.h"
#include "common/platform.h"

// Which file of the run holds a name: the command-line file (item) and,
// for a file a worker wrote, its place among that item's kept files.
struct NameClaim {
    long item = -1;
    int file = -1;  // -1: written by the calling thread
};

struct RunFiles {
    // The listing of the current directory before the run wrote anything;
    // not `listed`: it could not be read, and every name may be taken.
    bool listed = false;
    std::vector<DirectoryEntry> entries;
    std::unordered_set<std::string> existing;  // every name, in capitals
    WorkLeftovers leftovers;
    std::mutex lock;
    // By the name in capitals: on a file system that ignores case, names
    // that differ in it are one.
    std::unordered_map<std::string, NameClaim> claims;
};

// Lists the current directory into `files` (as start-up read it, when it
// did), before the run writes anything.
void list_run_directory(RunFiles& files);

// Whether a worker may write the files `names` of `item` now (the first
// at place `file` among its kept files, the others after it): none of
// them was there before the run, none stands under its work name (or, for
// an STB file, beside it as an index or an index set aside), and no other
// file of the run has claimed one. Then they are claimed for it.
bool claim_for_worker(RunFiles& files, const std::vector<std::string>& names, long item,
                      int file);

// A claim given back: the worker could not write the file after all.
void release_claim(RunFiles& files, const std::string& name);

// Whether the kept file at place `file` of `item` still holds `name`, or
// the calling thread has since written another file of the run over it.
bool still_claimed(RunFiles& files, const std::string& name, long item, int file);

// The calling thread writes `name` for `item` in its turn.
void claim_for_caller(RunFiles& files, const std::string& name, long item);

// Whether any file of the run was written under `name`.
bool claimed_in_run(RunFiles& files, const std::string& name);
