#pragma once
// Every file that a pass creates, writes, closes, renames or removes goes
// through these functions, so that a failure is seen in one place.
// Opening existing files to read them is the platform layer's job.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>

enum FileMode { FILE_BINARY = 0, FILE_TEXT = 1 };

// Creates `path` afresh for writing: never through a symbolic link, never
// into a file that is there already. A file or link left under that name
// (by a run that was killed, say) is removed first, a directory is not.
// The name is meant for a work file, which then takes its final name by
// rename_file. Null with errno set on failure.
FILE* create_file(const char* path, FileMode mode);

// Writes `length` bytes; 1 when all were written, else 0.
int write_bytes(FILE* file, const void* bytes, std::size_t length);

// Writes formatted text; 1 on success, else 0.
int write_text(FILE* file, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Closes a file that was written; 1 when every write and the close
// succeeded, else 0. The file is closed either way.
int close_file(FILE* file);

// Renames or removes a file; 1 on success, else 0.
int rename_file(const char* from, const char* to);
int remove_file(const char* path);

// A file written whole and given its name only when complete, so that a
// failure or a kill leaves the earlier file as it was. Where the file
// system makes files without a name, it is written as one and linked
// under its name at the end (over an earlier file: under its work name,
// common/file_names.h, then renamed); elsewhere it is written under its
// work name in the same directory and renamed into place.
struct OutputFile {
    std::FILE* file = nullptr;  // null for open_unnamed_output's files
    std::string name;       // the final name
    std::string work_name;  // where it is written (or named) until then
    // Written without a name (and linked at the end): its descriptor, for
    // the link; -1 for a work file.
    int descriptor = -1;
    // A text file's stream buffer, so that the C library asks the file
    // system nothing about its block size: text goes out in 64 KiB blocks.
    // A binary file's writer makes its stream unbuffered and writes once.
    // Left uninitialised: the stream writes before it reads.
    std::unique_ptr<char[]> buffer;
};

// What the writer knows of the file's work name: a leftover (of a killed
// run, or a planted link) may stand there and is removed first, or a
// listing of the directory showed that none does and the removal, which
// would fail, is spared.
enum WorkNameState { WORK_NAME_MAY_BE_TAKEN = 0, WORK_NAME_FREE = 1 };

// Creates the file that will be `name` (unnamed, or its work file); 1 on
// success, else 0 with errno set (EEXIST when `name` is its own work name).
int open_output(OutputFile& output, const std::string& name, FileMode mode,
                int work_name = WORK_NAME_MAY_BE_TAKEN);

// open_output for a binary file written without a name only, through its
// descriptor (no stream: write it with write_output): where the file
// system makes no such file, nothing is created (0, errno set). Its work
// name is not touched until the file is named over an earlier one, so
// that threads may make such files side by side.
int open_unnamed_output(OutputFile& output, const std::string& name);

// Writes `length` bytes to the output, through its stream or, without
// one, straight to its descriptor; 1 when all were written, else 0.
int write_output(OutputFile& output, const void* bytes, std::size_t length);

// Closes the file and gives it its final name. `written` is 0 when a
// write failed. 1 on success; else no work file is left and the final
// file is as it was.
int commit_output(OutputFile& output, int written);

// commit_output in two halves, which may run on two threads, one after
// the other: finish_output sends every byte to the file (a work file is
// closed), 1 when all went out; name_finished_output, given that result,
// gives the file its name (or removes the work file) and closes it, with
// commit_output's result. Until then the file stands under no name but
// its work name.
int finish_output(OutputFile& output, int written);
int name_finished_output(OutputFile& output, int finished);

enum WholeFileResult {
    WHOLE_FILE_WRITTEN = 0,
    WHOLE_FILE_NOT_OPENED = 1,   // open_output failed
    WHOLE_FILE_NOT_WRITTEN = 2,  // the write or commit_output failed
};

// Writes `length` bytes as the whole of the new file `name`: open_output,
// one write (a binary file unbuffered, so that it goes out in one call),
// commit_output. `output` keeps the work name for a message; errno tells
// why on failure, and the earlier file is as it was.
int write_whole_file(OutputFile& output, const std::string& name, FileMode mode,
                     const void* bytes, std::size_t length,
                     int work_name = WORK_NAME_MAY_BE_TAKEN);

// The work names (".$$$") that a listing of the current directory showed,
// taken before the pass wrote anything: only there can a leftover stand.
// Not `listed`: the directory could not be read, and any work name may
// be taken; so may any of a file in another directory.
struct WorkLeftovers {
    bool listed = false;
    std::unordered_set<std::string> names;
};

// Notes one name of the listing (kept when it is a work name).
void note_work_leftover(WorkLeftovers& leftovers, const std::string& entry_name);

// The WorkNameState of the work name of `file_name`.
int work_name_state(const WorkLeftovers& leftovers, const std::string& file_name);


// Which file a name reached when it was read, how long it was then and
// when it had last been changed.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    unsigned long long size = 0;
    long long modified_seconds = 0;
    long modified_nanoseconds = 0;
};

enum AppendResult {
    APPEND_DONE = 0,
    // The name leads to the file read, but not so that it can be appended
    // to in place (a symbolic link, a second name, no permission to
    // write): nothing was changed, the caller writes it another way.
    APPEND_NOT_POSSIBLE = 1,
    // The write or the close failed: the file was cut back to its earlier
    // length, errno tells why.
    APPEND_FAILED = 2,
    // The name leads to another file than the one read, or the file has
    // been changed since (its size or its time): nothing was changed, and
    // nothing may be written from what was read.
    APPEND_CHANGED = 3,
};

// Adds `length` bytes to the end of the existing file `path` in one write,
// provided that it is still the regular file `read` describes, unchanged,
// with one name only, reached through no symbolic link: a file whose
// contents stay and only grow needs no work file, and no link is ever
// written through.
int append_in_place(const char* path, const FileIdentity& read, const void* bytes,
                    std::size_t length);

// Whether `path` (links followed) still leads to the file `read`
// describes, unchanged: 1 when it does, 0 when it leads elsewhere, to a
// file changed since, or nowhere.
int is_unchanged_file(const char* path, const FileIdentity& read);

// Fault injection for tests: every create, write, close and rename is
// counted (an append's write and close too; an unnamed file's naming is
// its rename), and the call numbered `call` (1 is the next one) fails as
// on a full device (ENOSPC); 0 injects nothing. A failing close still
// closes.
void inject_file_fault(long call);

// The calls counted since the last inject_file_fault.
long counted_file_calls();

// A program run by its user counts no calls and injects no fault (its
// start-up says so; tests that run a pass in their own process count).
void stop_counting_file_calls();

// Whether a write or read fault is injected: a pass then does its work
// on one thread, so that the calls are numbered as a test expects.
bool file_faults_injected();

// The same for the read side: every open of an existing file (for reading
// or update), every read of one and every reading of a directory is
// counted, and the one numbered `call` fails as on a failing device
// (EIO); 0 injects nothing.
void inject_read_fault(long call);
long counted_read_calls();

// Counts one read-side call; true when it must fail (errno is then EIO).
// The readers ask before each open, read and directory reading.
bool injected_read_failure();
