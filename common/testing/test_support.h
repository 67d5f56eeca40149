#pragma once
// Helpers for tests that work with files and programs: a scratch
// directory that becomes the current one, whole-file reads and writes,
// and running a program with its standard error captured.

#include <string>
#include <vector>

// Creates a fresh directory under the temporary directory, makes it the
// current directory, and on destruction goes back and removes it.
struct ScratchDirectory {
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string path;
    std::string previous;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Names in the current directory, sorted.
std::vector<std::string> directory_listing(const std::string& directory = ".");

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs `program` with `arguments` (argument 0 is added) in the current
// directory and waits for it. `environment` entries ("PATH=...") replace
// or extend the inherited ones.
RunResult run_program(const std::string& program,
                      const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {});

// Copies the ordinary files of `from` (not its subdirectories) into the
// existing directory `to`.
void copy_files(const std::string& from, const std::string& to);

// Copies a file and keeps it executable.
void copy_program(const std::string& from, const std::string& to);
