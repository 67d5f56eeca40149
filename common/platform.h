#pragma once
// How the programs meet the host system: start-up (own path, wildcard
// expansion of arguments), opening existing files whose names may differ
// in case, replacing the process with the next pass, and the memory that
// the process can obtain.

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

// What a program sees at start-up: its own program file with the DOS
// extension ".EXE" appended (empty when the system does not tell), and the
// command-line arguments after wildcard expansion, argument 0 excluded.
struct StartUp {
    std::string argument0;
    std::vector<std::string> arguments;
    // A directory named in a wildcard could not be read, or the directory
    // lock handed on could not be checked; start_up has said so. The
    // program then ends with status 1 and starts no pass.
    bool failed = false;
};

// Fills StartUp from main's arguments, opens /dev/null on any standard
// descriptor that is closed (so that no file the program opens becomes
// its standard input, output or error), buffers standard error and takes
// the current directory's lock (hold_directory_lock). Allocation
// failure from here on writes "Abnormal program termination" and ends with
// status 3.
StartUp start_up(int argc, char** argv);

// Makes standard error buffered (by lines on a terminal, in blocks
// otherwise); it must come before the first message. Every way out of a
// program flushes it: the return from main and std::exit, replace_process
// before it starts the next pass, fatal_error and the abnormal
// termination, so that messages keep their order and bytes.
void buffer_standard_error();

// The program file's full path, from /proc/self/exe; empty when unknown.
std::string own_program_path();

// Replaces each argument that holds "*" or "?" by the ordinary files of
// its directory whose names match it ignoring case (no directories, no
// names beginning with "."), each preceded by the argument's directory
// part, sorted by name (byte order). An argument that matches nothing stays.
std::vector<std::string> expand_wildcards(const std::vector<std::string>& arguments);

// The same; a directory that cannot be read is told on standard error as
// "Cannot read directory %s (%d; %s)" and sets `failed`.
std::vector<std::string> expand_wildcards(const std::vector<std::string>& arguments,
                                          bool& failed);

// Runs in one directory do not disturb each other: every program holds an
// exclusive lock on the current directory (flock) from its start to its
// end, and hands it on to the pass that replaces it, whose start-up finds
// it through the environment variable MODLEX_DIRECTORY_LOCK; the lock's
// descriptor is never 0, 1 or 2. A second run in the same directory says
// "Waiting for another run in this directory", with the process holding
// the lock where the system tells it, and waits until the first has
// ended; a lock held by this very process (handed on without the
// variable) is taken over, never waited for. Where the directory cannot
// be opened or locked, the program runs without the lock. 0 when the
// lock handed on could not be checked (said on standard error), else 1.
int hold_directory_lock();

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed.
void open_standard_descriptors();

// True when `name` matches the DOS pattern (with "*" and "?"), ignoring case.
bool wildcard_match(const char* pattern, const char* name);

// The name under which `path` exists: itself, or else the name of its
// directory that equals it ignoring case, as on the DOS file system;
// `path` itself when there is neither.
std::string existing_spelling(const std::string& path);

// One name of a directory listing and its type as the listing tells it
// (DT_REG, DT_DIR, DT_LNK, DT_UNKNOWN...).
struct DirectoryEntry {
    std::string name;
    unsigned char type;
};

// The entries of `directory` in directory order. The platform layer keeps
// one index per directory that it lists, kept current as the directory
// changes (by this program or another), so that a second listing or a
// look-up of a name in another case costs no second reading. 1 on
// success; 0 with errno set when the directory cannot be read.
int list_directory(const std::string& directory, std::vector<DirectoryEntry>& entries);

// The names of `directory` by their capitals, each with its spellings in
// directory order, as they are now. 1 on success; 0 with errno set.
using FoldedNames = std::unordered_map<std::string, std::vector<std::string>>;
int directory_names(const std::string& directory, FoldedNames& names);

// The same as the directory's last reading by this process found it (read
// now when it has none), for a program that has changed nothing in the
// directory since: a pass that lists its STB files at start-up and looks
// names up in the same listing before it writes, so that the directory
// is neither read twice nor watched.
int list_directory_as_read(const std::string& directory, std::vector<DirectoryEntry>& entries);
int directory_names_as_read(const std::string& directory, FoldedNames& names);

// The entries of `directory` as this process's last reading of it found
// them, where it has read it (a wildcard at start-up) and seen no change
// since; 0, and nothing read, otherwise.
int last_listing(const std::string& directory, std::vector<DirectoryEntry>& entries);

// Opens an existing file with `mode` ("rb" or "r+b"). When no file of
// exactly that name exists, a file of the same directory whose name
// matches ignoring case is opened. Only regular files are opened, and a
// FIFO or device is never waited on: a directory is refused with EISDIR,
// anything else that is no regular file with EINVAL. Links are followed.
FILE* open_existing(const std::string& path, const char* mode);

// The same for reading from a descriptor: the open descriptor and the
// file's status in `status`, or -1 with errno set as open_existing sets it.
int open_existing_for_reading(const std::string& path, struct stat& status);

// What read_existing_file found.
enum ExistingFileResult {
    EXISTING_READ = 0,         // the whole file is in `bytes`
    EXISTING_MISSING = 1,      // no file of that name, in any case
    EXISTING_NOT_REGULAR = 2,  // a directory, device, FIFO or socket, left unread
    EXISTING_FAILED = 3,       // it could not be opened or read; errno tells why
};

struct ExistingFile {
    std::string spelling;  // the name it was found under
    std::string bytes;
    unsigned long long device = 0;  // with `inode`, which file it is
    unsigned long long inode = 0;
    long long modified_seconds = 0;  // its modification time when it was read
    long modified_nanoseconds = 0;
};

// Reads an existing regular file whole, found as open_existing finds it:
// one open, the reads and one close. With `limit`, only that many bytes
// at most are read: the start of the file.
int read_existing_file(const std::string& path, ExistingFile& file,
                       std::size_t limit = static_cast<std::size_t>(-1));

// Starts `program` in place of this process with `arguments` (argument 0
// first). A name with a directory part is tried alone; a bare name in the
// current directory first, then in each PATH directory. Where the name
// ends in ".EXE" and no such file exists, the file without it is started.
// Returns only when nothing could be started: the error number of the
// last start tried, ENOENT when no such program file was found.
int replace_process(const std::string& program, const std::vector<std::string>& arguments);

// Says "Cannot start NAME (errno; text)" on standard error for a next pass
// that replace_process could not start.
void report_failed_start(const std::string& program, int error);

// Starts `program`, looked for on PATH, with the one argument `argument`
// and the descriptors `input` and `output` as its standard input and
// output; no shell is involved. The child gets neither the directory
// lock's descriptor nor its variable, so that a child left running holds
// no later run in this directory up. 0 with `child` set, else the error
// number (ENOENT when there is no such program).
int spawn_with_streams(const char* program, const char* argument, int input, int output,
                       pid_t& child);

// Bytes the process can still obtain: the smaller of the memory available
// on the host and the headroom under an address-space limit.
long long obtainable_memory();

// The descriptors the process may hold open at once (its soft limit);
// a large figure where there is no limit.
long open_file_limit();

// Tests set the figure that obtainable_memory returns; a negative value
// goes back to measuring.
void override_obtainable_memory(long long bytes);
