#pragma once
// What pass 1 knows of the current directory, where it writes its files,
// before it writes anything: one listing, which tells whether an earlier
// index or a leftover work file stands there. And, for a run on worker
// threads, how many files the workers hold written but not yet named.

#include <atomic>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/platform.h"

struct RunFiles {
    // The listing of the current directory before the run wrote anything;
    // not `listed`: it could not be read, and every name may be taken.
    bool listed = false;
    std::vector<DirectoryEntry> entries;
    WorkLeftovers leftovers;
    // The workers' files written without a name, each holding a
    // descriptor until the calling thread names it: at most `most`
    // (scan/driver.cc sets it from the process's limit of descriptors).
    std::atomic<int> unnamed{0};
    int most = 256;
};

// Lists the current directory into `files` (as start-up read it, when it
// did), before the run writes anything.
void list_run_directory(RunFiles& files);

// One more file written ahead without a name, if the run holds fewer than
// its most; false (and nothing taken) otherwise.
bool take_unnamed_file(RunFiles& files);
void give_back_unnamed_file(RunFiles& files);
