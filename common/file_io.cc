// The write side of the file system, in one place.

#include "common/file_io.h"

#include <cstdarg>

FILE* create_file(const char* path, FileMode mode)
{
    return std::fopen(path, mode == FILE_BINARY ? "wb" : "w");
}

int write_bytes(FILE* file, const void* bytes, std::size_t length)
{
    return std::fwrite(bytes, 1, length, file) == length ? 1 : 0;
}

int write_text(FILE* file, const char* format, ...)
{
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
    const bool had_error = std::ferror(file) != 0;
    const bool closed = std::fclose(file) == 0;
    return had_error || !closed ? 0 : 1;
}

int rename_file(const char* from, const char* to)
{
    return std::rename(from, to) == 0 ? 1 : 0;
}

int remove_file(const char* path)
{
    return std::remove(path) == 0 ? 1 : 0;
}
