// The write side of the file system, in one place.

#include "common/file_io.h"

#include <cerrno>
#include <cstdarg>

#include <unistd.h>

#include "common/file_names.h"


namespace {

long calls_counted = 0;
long failing_call = 0;

// Counts one call; true when it is the one that must fail.
bool injected_failure()
{
    ++calls_counted;
    if (calls_counted != failing_call)
        return false;
    errno = ENOSPC;
    return true;
}

long reads_counted = 0;
long failing_read = 0;

}  // namespace

void inject_read_fault(long call)
{
    reads_counted = 0;
    failing_read = call;
}

long counted_read_calls()
{
    return reads_counted;
}

bool injected_read_failure()
{
    ++reads_counted;
    if (reads_counted != failing_read)
        return false;
    errno = EIO;
    return true;
}

void inject_file_fault(long call)
{
    calls_counted = 0;
    failing_call = call;
}

long counted_file_calls()
{
    return calls_counted;
}

FILE* create_file(const char* path, FileMode mode)
{
    if (injected_failure())
        return nullptr;
    // "x": O_CREAT with O_EXCL, which fails on any name that exists, a
    // symbolic link included, whatever it points to; "e": close on exec.
    const char* create_mode = mode == FILE_BINARY ? "wbxe" : "wxe";
    FILE* file = std::fopen(path, create_mode);
    // What stands under a work name is a leftover (or a planted link):
    // removing it leaves whatever a link points to untouched.
    if (file == nullptr && errno == EEXIST && unlink(path) == 0)
        file = std::fopen(path, create_mode);
    return file;
}

int write_bytes(FILE* file, const void* bytes, std::size_t length)
{
    if (injected_failure())
        return 0;
    return std::fwrite(bytes, 1, length, file) == length ? 1 : 0;
}

int write_text(FILE* file, const char* format, ...)
{
    if (injected_failure())
        return 0;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vfprintf(file, format, arguments);
    va_end(arguments);
    return written < 0 ? 0 : 1;
}

int close_file(FILE* file)
{
    // A failed buffered write may show only here, as the error flag or as
    // the failure of the final flush.
    const bool injected = injected_failure();
    const bool had_error = std::ferror(file) != 0;
    const bool closed = std::fclose(file) == 0;
    if (injected)
        errno = ENOSPC;
    return injected || had_error || !closed ? 0 : 1;
}

int rename_file(const char* from, const char* to)
{
    if (injected_failure())
        return 0;
    return std::rename(from, to) == 0 ? 1 : 0;
}

namespace {

constexpr std::size_t OUTPUT_BUFFER_SIZE = 1 << 16;

}  // namespace

int open_output(OutputFile& output, const std::string& name, FileMode mode)
{
    output.name = name;
    output.work_name = work_file_name(name);
    output.file = nullptr;
    // A file already named like its work file cannot be written through
    // one: creating the work file would remove it.
    if (output.work_name == name) {
        errno = EEXIST;
        return 0;
    }
    output.file = create_file(output.work_name.c_str(), mode);
    if (output.file == nullptr)
        return 0;
    // Binary files are written in one piece by their writers, unbuffered.
    if (mode == FILE_TEXT) {
        output.buffer.resize(OUTPUT_BUFFER_SIZE);
        std::setvbuf(output.file, output.buffer.data(), _IOFBF, output.buffer.size());
    }
    return 1;
}

int commit_output(OutputFile& output, int written)
{
    const int closed = close_file(output.file);
    output.file = nullptr;
    if (written != 0 && closed != 0 &&
        rename_file(output.work_name.c_str(), output.name.c_str()) != 0)
        return 1;
    const int number = errno;
    remove_file(output.work_name.c_str());
    errno = number;
    return 0;
}

int remove_file(const char* path)
{
    return std::remove(path) == 0 ? 1 : 0;
}
