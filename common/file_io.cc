// The write side of the file system, in one place.

#include "common/file_io.h"

#include <cerrno>
#include <cstdarg>

#include <fcntl.h>
#include <sys/stat.h>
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
        output.buffer.reset(new char[OUTPUT_BUFFER_SIZE]);
        std::setvbuf(output.file, output.buffer.get(), _IOFBF, OUTPUT_BUFFER_SIZE);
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

namespace {

// Whether `status` is that of the regular file `read` describes.
bool is_file_read(const struct stat& status, const FileIdentity& read)
{
    return S_ISREG(status.st_mode) &&
           static_cast<unsigned long long>(status.st_dev) == read.device &&
           static_cast<unsigned long long>(status.st_ino) == read.inode;
}

// Opens `path` for appending if it is still the file that was read; -1
// otherwise. O_NOFOLLOW refuses a symbolic link, O_NONBLOCK a FIFO without
// a reader (which would block the open).
int open_same_file(const char* path, const FileIdentity& read)
{
    const int descriptor = open(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct stat status;
    const bool same = fstat(descriptor, &status) == 0 && is_file_read(status, read) &&
                      status.st_nlink == 1 &&
                      static_cast<unsigned long long>(status.st_size) == read.size;
    if (same)
        return descriptor;
    close(descriptor);
    return -1;
}

// Writes all `length` bytes; false (errno set) when the device takes fewer.
bool write_all(int descriptor, const char* bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = write(descriptor, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// Cuts the file back to the length it had when it was read, after a
// failed append: through the same checks, so that no other file is cut.
// True when it has that length again.
bool cut_back(const char* path, const FileIdentity& read)
{
    const int descriptor = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status;
    const bool cut = fstat(descriptor, &status) == 0 && is_file_read(status, read) &&
                     ftruncate(descriptor, static_cast<off_t>(read.size)) == 0;
    close(descriptor);
    return cut;
}

}  // namespace

int append_in_place(const char* path, const FileIdentity& read, const void* bytes,
                    std::size_t length)
{
    const int descriptor = open_same_file(path, read);
    if (descriptor < 0)
        return APPEND_NOT_POSSIBLE;
    const bool written =
        !injected_failure() && write_all(descriptor, static_cast<const char*>(bytes), length);
    int number = errno;
    const bool injected_close = injected_failure();
    const bool closed = close(descriptor) == 0;
    if (written && closed && !injected_close)
        return APPEND_DONE;
    if (written)
        number = injected_close ? ENOSPC : errno;
    // Whether or not the cut succeeds, the append failed.
    static_cast<void>(cut_back(path, read));
    errno = number;
    return APPEND_FAILED;
}
