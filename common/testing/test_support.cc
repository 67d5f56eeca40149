// File and process helpers for the tests.

#include "common/testing/test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory()
{
    // The old directory must be noted before the change below, as the destructor returns to it.
    previous = fs::current_path().string();
    std::string pattern = (fs::temp_directory_path() / "modlex-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer with a terminating NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        std::abort();
    path = buffer.data();
    fs::current_path(path);
}

ScratchDirectory::~ScratchDirectory()
{
    // Leaves the directory before removing it, so that the process does not stay in one that no
    // longer exists.
    fs::current_path(previous);
    std::error_code ignored;
    // The error_code form reports a failed removal without throwing, which matters in a
    // destructor.
    fs::remove_all(path, ignored);
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields an empty string, the same as an empty file.
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string& path)
{
    // stat follows links, so a dangling link counts as absent, while a directory counts as
    // existing.
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

std::vector<std::string> directory_listing(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::string read_all(int descriptor)
{
    std::string text;
    char buffer[4096];
    // The child writes through duplicates of this descriptor, which share its file offset, so
    // reading has to go back to the start.
    lseek(descriptor, 0, SEEK_SET);
    for (;;) {
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

int scratch_descriptor()
{
    char name[] = "/tmp/modlex-output-XXXXXX";
    const int descriptor = mkstemp(name);
    // With its name gone, the file lives until the last descriptor is closed and needs no other
    // clean-up.
    unlink(name);
    return descriptor;
}

}  // namespace

RunResult run_program(const std::string& program,
                      const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment)
{
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    // These pointers refer to the strings in argv_text, which must not change or go away before
    // execv.
    std::vector<char*> argv;
    for (std::string& text : argv_text)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // Files take output of any length without a reader. With pipes, a child that filled one would
    // block while the parent sits in waitpid.
    const int output = scratch_descriptor();
    const int errors = scratch_descriptor();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(output, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        // putenv keeps the pointer it is given, and the strings live until execv. The change is
        // made in the child, so the parent's environment stays as it was.
        for (const std::string& setting : environment)
            putenv(const_cast<char*>(setting.c_str()));
        execv(program.c_str(), argv.data());
        // Reached when execv fails. _exit skips the exit handlers and stdio buffers inherited from
        // the parent.
        _exit(127);
    }
    RunResult result;
    int status = 0;
    waitpid(child, &status, 0);
    // Death by signal 6, for example, gives 134.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = read_all(output);
    result.errors = read_all(errors);
    close(output);
    close(errors);
    return result;
}

void copy_files(const std::string& from, const std::string& to)
{
    for (const auto& entry : fs::directory_iterator(from)) {
        // copy_file has no overwrite option here, so a name already present in `to` raises an
        // exception.
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), fs::path(to) / entry.path().filename());
    }
}

void copy_program(const std::string& from, const std::string& to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
}
