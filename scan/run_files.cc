// The current directory's names before the run, and the files written
// ahead.

#include "scan/run_files.h"

void list_run_directory(RunFiles& files)
{
    files.listed = list_directory_as_read(".", files.entries) != 0;
    files.leftovers.listed = files.listed;
    for (const DirectoryEntry& entry : files.entries)
        note_work_leftover(files.leftovers, entry.name);
}

bool take_unnamed_file(RunFiles& files)
{
    if (files.unnamed.fetch_add(1) < files.most)
        return true;
    files.unnamed.fetch_sub(1);
    return false;
}

void give_back_unnamed_file(RunFiles& files)
{
    files.unnamed.fetch_sub(1);
}
