// The write side of the file system, in one place.

#include "common/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/file_names.h"


namespace {

// Atomic: a pass may read and write files from several threads (it does
// so only while no fault is injected, so the numbering stays a sequence).
std::atomic<long> calls_counted{0};
std::atomic<long> failing_call{0};
// Off in a program that its user runs: counting there would only make the
// threads of a pass wait on one another for the counter.
std::atomic<bool> counting{true};

// Counts one call; true when it is the one that must fail.
bool injected_failure()
{
    if (!counting.load(std::memory_order_relaxed))
        return false;
    const long call = ++calls_counted;
    if (call != failing_call)
        return false;
    errno = ENOSPC;
    return true;
}

std::atomic<long> reads_counted{0};
std::atomic<long> failing_read{0};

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
    if (!counting.load(std::memory_order_relaxed))
        return false;
    const long call = ++reads_counted;
    if (call != failing_read)
        return false;
    errno = EIO;
    return true;
}

void stop_counting_file_calls()
{
    counting = false;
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

bool file_faults_injected()
{
    return failing_call != 0 || failing_read != 0;
}

namespace {

// create_file without the count.
FILE* create_exclusive(const char* path, FileMode mode)
{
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

}  // namespace

FILE* create_file(const char* path, FileMode mode)
{
    if (injected_failure())
        return nullptr;
    return create_exclusive(path, mode);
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

// The directory that `name` is in.
std::string directory_of(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// An unnamed file is named through its descriptor's link under /proc.
bool unnamed_files_can_be_named()
{
    static const bool possible = access("/proc/self/fd", X_OK) == 0;
    return possible;
}

// The stream of an unnamed file writes to its descriptor, held as the
// stream's cookie (fdopen would ask the descriptor's flags first).
ssize_t write_to_descriptor(void* cookie, const char* bytes, std::size_t length)
{
    const int descriptor = static_cast<int>(reinterpret_cast<std::intptr_t>(cookie));
    return write_all(descriptor, bytes, length) ? static_cast<ssize_t>(length) : -1;
}

int close_descriptor(void* cookie)
{
    return close(static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)));
}

// A new regular file without a name in `name`'s directory, its descriptor
// in `descriptor`; null (and -1) where the file system makes none (the
// caller then writes through a work file).
FILE* create_unnamed_file(const std::string& name, int& descriptor)
{
    if (!unnamed_files_can_be_named())
        return nullptr;
    descriptor = open(directory_of(name).c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return nullptr;
    cookie_io_functions_t functions = {};
    functions.write = write_to_descriptor;
    functions.close = close_descriptor;
    FILE* file = fopencookie(reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor)),
                             "w", functions);
    if (file == nullptr) {
        close(descriptor);
        descriptor = -1;
    }
    return file;
}

// Gives the open unnamed file the name `path`; fails with EEXIST when
// anything stands under that name (a link is not followed).
bool link_unnamed_file(int descriptor, const std::string& path)
{
    // Through the descriptor itself where the kernel lets a process link
    // a file that it opened (newer kernels, or with the capability to
    // search any directory), which spares the walk through /proc; where
    // that is refused (as ENOENT), through the link under /proc.
    if (linkat(descriptor, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    char link[48];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    return linkat(AT_FDCWD, link, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

enum NamingResult { NAMING_FAILED = 0, NAMED_AFRESH = 1, NAMED_OVER_EARLIER = 2 };

// As rename_file for a work file, when an unnamed file takes its name:
// under the final name when that is free, else under the work name and
// renamed over the earlier file. One call of the fault count.
int name_output(OutputFile& output)
{
    if (injected_failure())
        return NAMING_FAILED;
    if (link_unnamed_file(output.descriptor, output.name))
        return NAMED_AFRESH;
    if (errno != EEXIST)
        return NAMING_FAILED;
    if (!link_unnamed_file(output.descriptor, output.work_name) &&
        (errno != EEXIST || unlink(output.work_name.c_str()) != 0 ||
         !link_unnamed_file(output.descriptor, output.work_name)))
        return NAMING_FAILED;
    if (std::rename(output.work_name.c_str(), output.name.c_str()) == 0)
        return NAMED_OVER_EARLIER;
    const int number = errno;
    unlink(output.work_name.c_str());
    errno = number;
    return NAMING_FAILED;
}

// The first half of commit_output for an unnamed file: every byte goes
// to the file (the close's place in the count). 1 when all went out.
int flush_unnamed(OutputFile& output, int written)
{
    const bool injected = injected_failure();
    const bool flushed = output.file == nullptr ||
                         (std::fflush(output.file) == 0 && std::ferror(output.file) == 0);
    if (injected)
        errno = ENOSPC;
    return written != 0 && !injected && flushed ? 1 : 0;
}

// The second half: named, then closed. Until it is named, a failure or a
// kill leaves nothing behind.
int name_unnamed(OutputFile& output, int flushed)
{
    int number = errno;
    int naming = NAMING_FAILED;
    if (flushed != 0) {
        naming = name_output(output);
        number = errno;
    }
    const bool closed =
        output.file != nullptr ? std::fclose(output.file) == 0 : close(output.descriptor) == 0;
    output.file = nullptr;
    output.descriptor = -1;
    if (naming != NAMING_FAILED && closed)
        return 1;
    if (naming != NAMING_FAILED) {
        // The close failed after the file took its name: a name that was
        // free before is freed again.
        number = errno;
        if (naming == NAMED_AFRESH)
            unlink(output.name.c_str());
    }
    errno = number;
    return 0;
}

}  // namespace

int open_output(OutputFile& output, const std::string& name, FileMode mode, int work_name)
{
    output.name = name;
    output.work_name = work_file_name(name);
    output.file = nullptr;
    output.descriptor = -1;
    // A file already named like its work file cannot be written through
    // one: creating the work file would remove it.
    if (output.work_name == name) {
        errno = EEXIST;
        return 0;
    }
    if (injected_failure())
        return 0;
    // What stands under the work name is a leftover of a killed run (or a
    // planted link) and goes, as create_file would remove it. Anything
    // that cannot be removed (a directory) is met by the work file's
    // creation, whose failure tells of it.
    const bool work_name_free = work_name == WORK_NAME_FREE ||
                                unlink(output.work_name.c_str()) == 0 || errno == ENOENT;
    if (work_name_free)
        output.file = create_unnamed_file(name, output.descriptor);
    if (output.file == nullptr)
        output.file = create_exclusive(output.work_name.c_str(), mode);
    if (output.file == nullptr)
        return 0;
    // Binary files are written in one piece by their writers, unbuffered.
    if (mode == FILE_TEXT) {
        output.buffer.reset(new char[OUTPUT_BUFFER_SIZE]);
        std::setvbuf(output.file, output.buffer.get(), _IOFBF, OUTPUT_BUFFER_SIZE);
    }
    return 1;
}

int open_unnamed_output(OutputFile& output, const std::string& name)
{
    output.name = name;
    output.work_name = work_file_name(name);
    output.file = nullptr;
    output.descriptor = -1;
    if (output.work_name == name) {
        errno = EEXIST;
        return 0;
    }
    if (injected_failure())
        return 0;
    // A descriptor without a stream: the file is written in one piece, and
    // a stream would cost its making here and, where another thread names
    // the file, its closing there under the lock of the C library's list
    // of streams, which every thread takes.
    if (unnamed_files_can_be_named()) {
        errno = 0;
        output.descriptor = open(directory_of(name).c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    }
    if (output.descriptor < 0) {
        if (errno == 0)
            errno = EOPNOTSUPP;
        return 0;
    }
    return 1;
}

int write_output(OutputFile& output, const void* bytes, std::size_t length)
{
    if (output.file != nullptr)
        return write_bytes(output.file, bytes, length);
    if (injected_failure())
        return 0;
    return write_all(output.descriptor, static_cast<const char*>(bytes), length) ? 1 : 0;
}

int finish_output(OutputFile& output, int written)
{
    if (output.descriptor >= 0)
        return flush_unnamed(output, written);
    const int closed = close_file(output.file);
    output.file = nullptr;
    return written != 0 && closed != 0 ? 1 : 0;
}

int name_finished_output(OutputFile& output, int finished)
{
    if (output.descriptor >= 0)
        return name_unnamed(output, finished);
    if (finished != 0 && rename_file(output.work_name.c_str(), output.name.c_str()) != 0)
        return 1;
    const int number = errno;
    remove_file(output.work_name.c_str());
    errno = number;
    return 0;
}

int commit_output(OutputFile& output, int written)
{
    return name_finished_output(output, finish_output(output, written));
}

int write_whole_file(OutputFile& output, const std::string& name, FileMode mode,
                     const void* bytes, std::size_t length, int work_name)
{
    if (open_output(output, name, mode, work_name) == 0)
        return WHOLE_FILE_NOT_OPENED;
    if (mode == FILE_BINARY)
        std::setvbuf(output.file, nullptr, _IONBF, 0);
    const int written = write_bytes(output.file, bytes, length);
    return commit_output(output, written) != 0 ? WHOLE_FILE_WRITTEN : WHOLE_FILE_NOT_WRITTEN;
}

void note_work_leftover(WorkLeftovers& leftovers, const std::string& entry_name)
{
    if (entry_name.size() > 4 && entry_name.compare(entry_name.size() - 4, 4, ".$$$") == 0)
        leftovers.names.insert(entry_name);
}

int work_name_state(const WorkLeftovers& leftovers, const std::string& file_name)
{
    // The listing is of the current directory: a name with a directory
    // part is in another.
    return leftovers.listed && file_name.find('/') == std::string::npos &&
                   leftovers.names.count(work_file_name(file_name)) == 0
               ? WORK_NAME_FREE
               : WORK_NAME_MAY_BE_TAKEN;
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

// Opens `path` with `flags` (for writing, O_NOFOLLOW: a symbolic link is
// refused; O_NONBLOCK: a FIFO without a reader would block the open) if
// it is still the file that was read, its status in `status`; -1
// otherwise.
int open_file_read(const char* path, int flags, const FileIdentity& read, struct stat& status)
{
    const int descriptor = open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    if (fstat(descriptor, &status) == 0 && is_file_read(status, read))
        return descriptor;
    close(descriptor);
    return -1;
}

// Whether the file of `status` has the length and time it had when read.
bool is_unchanged_since(const struct stat& status, const FileIdentity& read)
{
    return static_cast<unsigned long long>(status.st_size) == read.size &&
           static_cast<long long>(status.st_mtim.tv_sec) == read.modified_seconds &&
           static_cast<long>(status.st_mtim.tv_nsec) == read.modified_nanoseconds;
}

// Opens `path` for appending if it is still the file that was read,
// unchanged and with one name: the descriptor, else -1 with `result`
// telling whether another way of writing it is open (APPEND_NOT_POSSIBLE)
// or none is (APPEND_CHANGED).
int open_same_file(const char* path, const FileIdentity& read, int& result)
{
    result = APPEND_NOT_POSSIBLE;
    const int descriptor = open(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        // A symbolic link, or no permission: the file may still be the one
        // read, which the rewrite checks again.
        if (errno == ENOENT)
            result = APPEND_CHANGED;
        return -1;
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !is_file_read(status, read) ||
        !is_unchanged_since(status, read))
        result = APPEND_CHANGED;
    else if (status.st_nlink == 1)
        return descriptor;
    close(descriptor);
    return -1;
}

// Cuts the file back to the length it had when it was read, after a
// failed append: through the same checks, so that no other file is cut.
// True when it has that length again.
bool cut_back(const char* path, const FileIdentity& read)
{
    struct stat status;
    const int descriptor = open_file_read(path, O_WRONLY, read, status);
    if (descriptor < 0)
        return false;
    const bool cut = ftruncate(descriptor, static_cast<off_t>(read.size)) == 0;
    close(descriptor);
    return cut;
}

}  // namespace

int append_in_place(const char* path, const FileIdentity& read, const void* bytes,
                    std::size_t length)
{
    int refused = APPEND_NOT_POSSIBLE;
    const int descriptor = open_same_file(path, read, refused);
    if (descriptor < 0)
        return refused;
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

int is_unchanged_file(const char* path, const FileIdentity& read)
{
    struct stat status;
    return stat(path, &status) == 0 && is_file_read(status, read) &&
                   is_unchanged_since(status, read)
               ? 1
               : 0;
}
