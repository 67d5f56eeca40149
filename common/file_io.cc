// The write side of the file system, in one place.

#include "common/file_io.h"

#include <cerrno>
#include <cstdarg>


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

}  // namespace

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
    return std::fopen(path, mode == FILE_BINARY ? "wb" : "w");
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

int remove_file(const char* path)
{
    return std::remove(path) == 0 ? 1 : 0;
}
