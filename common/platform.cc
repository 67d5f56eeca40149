// The host side of start-up, file opening, program replacement and memory.

#include "common/platform.h"

#include "common/fatal_error.h"
#include "common/file_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <deque>
#include <mutex>
#include <unordered_map>

#include <dirent.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

long long memory_override = -1;

[[noreturn]] void abnormal_termination()
{
    static const char text[] = "Abnormal program termination\n";
    std::fflush(stderr);
    const ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
    (void)ignored;
    _exit(3);
}

bool is_regular_file(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Directory to search, the text to put in front of each name found in
// it, and the name itself.
struct PathParts {
    std::string directory;
    std::string prefix;
    std::string name;
};

PathParts split_directory(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return PathParts{".", "", path};
    return PathParts{slash == 0 ? std::string("/") : path.substr(0, slash),
                     path.substr(0, slash + 1), path.substr(slash + 1)};
}

// True when the entry names an ordinary file; links are followed.
bool is_regular_entry(const DirectoryEntry& entry, const std::string& path)
{
    if (entry.type == DT_REG)
        return true;
    if (entry.type != DT_UNKNOWN && entry.type != DT_LNK)
        return false;
    return is_regular_file(path);
}

void report_unreadable_directory(const std::string& directory)
{
    const int number = errno;
    std::fprintf(stderr, "Cannot read directory %s (%d", directory.c_str(), number);
    const char* description = system_error_text(number);
    if (description != nullptr)
        std::fprintf(stderr, "; %s)\n", description);
    else
        std::fprintf(stderr, ")\n");
}

void expand_one(const std::string& argument, std::vector<std::string>& out, bool& failed)
{
    const PathParts parts = split_directory(argument);
    const std::size_t before = out.size();
    std::vector<DirectoryEntry> entries;
    if (list_directory(parts.directory, entries) == 0) {
        report_unreadable_directory(parts.directory);
        failed = true;
    } else {
        for (const DirectoryEntry& entry : entries) {
            if (entry.name[0] == '.' || !wildcard_match(parts.name.c_str(), entry.name.c_str()))
                continue;
            std::string path = parts.prefix + entry.name;
            if (is_regular_entry(entry, path))
                out.push_back(std::move(path));
        }
    }
    // In name order (bytes), so that the same files come in the same
    // order in any directory: which of two units of one name survives, and
    // the order of the called-by records, then do not depend on it.
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
    if (out.size() == before)
        out.push_back(argument);
}

// Opens `path` without waiting on a FIFO or device and refuses what is not
// a regular file (EISDIR for a directory, EINVAL for the rest); `status`
// gets the file's status. -1 with errno set on failure.
int open_regular(const std::string& path, int flags, struct stat& status)
{
    if (injected_read_failure())
        return -1;
    const int descriptor = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    int number = 0;
    if (fstat(descriptor, &status) != 0)
        number = errno;
    else if (!S_ISREG(status.st_mode))
        number = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    if (number == 0)
        return descriptor;  // O_NONBLOCK means nothing for a regular file
    close(descriptor);
    errno = number;
    return -1;
}

bool ends_with_exe(const std::string& name)
{
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".EXE") == 0;
}

// Executes `path` when it is an ordinary file; returns 1 when it was
// found (and the start failed, errno telling why), 0 when there is no
// such file.
int try_execute(const std::string& path, char* const* argv)
{
    if (!is_regular_file(path))
        return 0;
    execv(path.c_str(), argv);
    return 1;
}

long long read_meminfo_available()
{
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr)
        return -1;
    char line[256];
    long long kilobytes = -1;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::sscanf(line, "MemAvailable: %lld kB", &kilobytes) == 1)
            break;
    }
    std::fclose(file);
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

long long address_space_headroom()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    long long used = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        long long pages = 0;
        if (std::fscanf(file, "%lld", &pages) == 1)
            used = pages * sysconf(_SC_PAGESIZE);
        std::fclose(file);
    }
    const auto cap = static_cast<long long>(limit.rlim_cur);
    return cap > used ? cap - used : 0;
}

}  // namespace

void buffer_standard_error()
{
    // A terminal shows each message as it comes; a pipe or a file gets
    // them in blocks.
    if (isatty(STDERR_FILENO))
        std::setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);
    else
        std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16);
}

StartUp start_up(int argc, char** argv)
{
    std::set_new_handler(abnormal_termination);
    stop_counting_file_calls();
    open_standard_descriptors();
    buffer_standard_error();
    StartUp result;
    const std::string own = own_program_path();
    if (!own.empty())
        result.argument0 = own + ".EXE";
    std::vector<std::string> typed;
    for (int i = 1; i < argc; ++i)
        typed.emplace_back(argv[i]);
    if (hold_directory_lock() == 0) {
        result.failed = true;
        return result;
    }
    result.arguments = expand_wildcards(typed, result.failed);
    return result;
}

void open_standard_descriptors()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor: this one, as the lower ones are open.
        const int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != descriptor) {
            dup2(opened, descriptor);
            close(opened);
        }
    }
}

std::string own_program_path()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::string();
    return std::string(buffer, static_cast<std::size_t>(length));
}

bool wildcard_match(const char* pattern, const char* name)
{
    // Iterative match with one backtrack point for the last "*".
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' ||
                   (*pattern != '\0' &&
                    std::toupper(static_cast<unsigned char>(*pattern)) ==
                        std::toupper(static_cast<unsigned char>(*name)))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

std::vector<std::string> expand_wildcards(const std::vector<std::string>& arguments,
                                          bool& failed)
{
    failed = false;
    std::vector<std::string> out;
    for (const std::string& argument : arguments) {
        if (argument.find_first_of("*?") == std::string::npos)
            out.push_back(argument);
        else
            expand_one(argument, out, failed);
    }
    return out;
}

std::vector<std::string> expand_wildcards(const std::vector<std::string>& arguments)
{
    bool failed = false;
    return expand_wildcards(arguments, failed);
}

namespace {

const char LOCK_VARIABLE[] = "MODLEX_DIRECTORY_LOCK";

enum InheritedLock { LOCK_NOT_INHERITED = 0, LOCK_INHERITED = 1, LOCK_UNCHECKED = 2 };

// The descriptor of the current directory that an earlier pass of this
// process handed on: it must still be open on this very directory. A
// descriptor that is not open, or open on anything else, was handed on
// by no pass of this process; a check that fails otherwise leaves it
// unknown whether this run holds the lock, and no wait may follow.
int inherited_lock(int& descriptor)
{
    descriptor = -1;
    const char* text = std::getenv(LOCK_VARIABLE);
    if (text == nullptr)
        return LOCK_NOT_INHERITED;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < 0 || number > 1 << 20)
        return LOCK_NOT_INHERITED;
    struct stat held;
    struct stat here;
    if (fstat(static_cast<int>(number), &held) != 0)
        return errno == EBADF ? LOCK_NOT_INHERITED : LOCK_UNCHECKED;
    if (stat(".", &here) != 0)
        return LOCK_UNCHECKED;
    if (!S_ISDIR(held.st_mode) || held.st_dev != here.st_dev || held.st_ino != here.st_ino)
        return LOCK_NOT_INHERITED;
    descriptor = static_cast<int>(number);
    return LOCK_INHERITED;
}

// `descriptor` moved to 3 or above, so that the lock never takes the place
// of a standard stream; -1 with errno set when it cannot be moved.
int above_standard_descriptors(int descriptor)
{
    if (descriptor > STDERR_FILENO)
        return descriptor;
    const int moved = fcntl(descriptor, F_DUPFD, STDERR_FILENO + 1);
    const int number = errno;
    close(descriptor);
    open_standard_descriptors();
    errno = number;
    return moved;
}

// The process that holds a whole-file lock on the file `device`, `inode`,
// as /proc/locks tells it; 0 when it does not tell.
long lock_holder(dev_t device, ino_t inode)
{
    FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr)
        return 0;
    char line[512];
    long holder = 0;
    while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
        char kind[16], mode[16], access[16];
        long pid = 0;
        unsigned int major_number = 0, minor_number = 0;
        unsigned long long file = 0;
        if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &pid,
                        &major_number, &minor_number, &file) == 7 &&
            std::strcmp(kind, "FLOCK") == 0 && file == static_cast<unsigned long long>(inode) &&
            major_number == major(device) && minor_number == minor(device))
            holder = pid;
    }
    std::fclose(locks);
    return holder;
}

// A descriptor of this process other than `except`, open on the directory
// `status` describes, whose lock this process holds already; -1 for none.
int own_locked_descriptor(const struct stat& status, int except)
{
    DIR* descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr)
        return -1;
    int found = -1;
    while (const dirent* entry = readdir(descriptors)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        struct stat open_on;
        if (end == entry->d_name || *end != '\0' || number == except ||
            number == dirfd(descriptors) || fstat(static_cast<int>(number), &open_on) != 0 ||
            !S_ISDIR(open_on.st_mode) || open_on.st_dev != status.st_dev ||
            open_on.st_ino != status.st_ino)
            continue;
        // Taking a lock this process holds through the same open directory
        // succeeds at once.
        if (flock(static_cast<int>(number), LOCK_EX | LOCK_NB) == 0) {
            found = static_cast<int>(number);
            break;
        }
    }
    closedir(descriptors);
    return found;
}

void run_without_lock(int descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
    unsetenv(LOCK_VARIABLE);
}

}  // namespace

int hold_directory_lock()
{
    int descriptor = -1;
    const int inherited = inherited_lock(descriptor);
    if (inherited == LOCK_UNCHECKED) {
        const int number = errno;
        std::fprintf(stderr, "Cannot check the lock of this directory (%d", number);
        const char* description = system_error_text(number);
        std::fprintf(stderr, description != nullptr ? "; %s)\n" : ")\n", description);
        return 0;
    }
    if (descriptor < 0) {
        // Without close-on-exec: the next pass keeps the lock.
        descriptor = open(".", O_RDONLY | O_DIRECTORY);
        if (descriptor < 0)
            return 1;
    }
    descriptor = above_standard_descriptors(descriptor);
    if (descriptor < 0) {
        run_without_lock(-1);
        return 1;
    }
    // The lock of an inherited descriptor is this run's own: taking it
    // again succeeds at once.
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        struct stat status;
        if (errno != EWOULDBLOCK || fstat(descriptor, &status) != 0) {
            run_without_lock(descriptor);
            return 1;
        }
        const long holder = lock_holder(status.st_dev, status.st_ino);
        const int own = holder == static_cast<long>(getpid())
                            ? own_locked_descriptor(status, descriptor)
                            : -1;
        if (own >= 0) {
            close(descriptor);
            descriptor = own;
        } else if (holder == static_cast<long>(getpid())) {
            // Held by this process through a descriptor not found: waiting
            // would never end.
            run_without_lock(descriptor);
            return 1;
        } else {
            if (holder > 0)
                std::fprintf(stderr,
                             "Waiting for another run in this directory (process %ld holds it)\n",
                             holder);
            else
                std::fprintf(stderr, "Waiting for another run in this directory\n");
            std::fflush(stderr);
            while (flock(descriptor, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    run_without_lock(descriptor);
                    return 1;
                }
            }
        }
    }
    setenv(LOCK_VARIABLE, std::to_string(descriptor).c_str(), 1);
    return 1;
}

namespace {

// The names of one directory by their capitals, so that a name that
// differs in case is found without reading the directory again for every
// name: pass 1 looks for INCLUDE files in a current directory that fills
// with one STB file per unit. An index is first read without a watch (a
// directory listed once needs none); consulted again, it is read again
// under one, and from then on the kernel tells of every name added to or
// removed from the directory (inotify), by this program or any other, and
// the index takes those changes in before each use, so it never answers
// from a stale list. Where no watch can be had (the user's limit of
// watches), the index is read again whenever the directory's
// modification time is not the one it was read at, or that time is too
// recent to tell a later change apart.
struct DirectoryIndex {
    std::string path;  // the directory as the program names it
    int watch = -1;    // the inotify watch, or -1: compare modification times
    bool valid = false;
    bool read_before = false;    // read (or tried) at least once
    bool watched_again = false;  // read again, under a watch where one could be had
    timespec modified = {};
    timespec read_at = {};
    std::unordered_map<std::string, std::vector<std::string>> names;
    // The entries in directory order as last read; dropped at the first
    // change, read again when asked for.
    bool listing_current = false;
    std::vector<DirectoryEntry> listing;
};

// Every index of the process and the one inotify descriptor that watches
// their directories (-2 before the first use, -1 when none can be had).
struct DirectoryIndexes {
    int notify = -2;
    std::deque<DirectoryIndex> indexes;
};

DirectoryIndexes directory_indexes;
// Held by whoever reads or changes an index: a pass may open files from
// several threads.
std::mutex directory_indexes_lock;

// A change of the directory within this many nanoseconds of the time it
// was read at may carry the same modification time as the change before:
// file times advance in clock ticks.
constexpr long long SETTLED_NANOSECONDS = 50 * 1000 * 1000;

std::string folded(const std::string& name)
{
    std::string capitals = name;
    for (char& c : capitals)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return capitals;
}

bool same_time(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

long long nanoseconds_between(const timespec& from, const timespec& to)
{
    return (static_cast<long long>(to.tv_sec) - from.tv_sec) * 1000000000LL +
           (to.tv_nsec - from.tv_nsec);
}

int notify_descriptor()
{
    if (directory_indexes.notify == -2)
        directory_indexes.notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return directory_indexes.notify;
}

void add_spelling(DirectoryIndex& index, const std::string& name)
{
    std::vector<std::string>& spellings = index.names[folded(name)];
    if (std::find(spellings.begin(), spellings.end(), name) == spellings.end())
        spellings.push_back(name);
}

void remove_spelling(DirectoryIndex& index, const std::string& name)
{
    const auto found = index.names.find(folded(name));
    if (found == index.names.end())
        return;
    std::vector<std::string>& spellings = found->second;
    const auto known = std::find(spellings.begin(), spellings.end(), name);
    if (known != spellings.end())
        spellings.erase(known);
}

// Reads the directory of `index` afresh, under the kernel's watch when
// `watched`; 0 with errno set when it cannot be read.
int read_index(DirectoryIndex& index, bool watched)
{
    index.valid = false;
    index.names.clear();
    index.listing.clear();
    index.listing_current = false;
    // The watch comes first, so that no change made while the directory is
    // read goes unseen; the time is taken before the status for the same
    // reason.
    const int notify = watched ? notify_descriptor() : -1;
    if (index.watch < 0 && notify >= 0)
        index.watch = inotify_add_watch(notify, index.path.c_str(),
                                        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                            IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    clock_gettime(CLOCK_REALTIME, &index.read_at);
    struct stat status;
    DIR* stream = injected_read_failure() ? nullptr : opendir(index.path.c_str());
    if (stream == nullptr || fstat(dirfd(stream), &status) != 0) {
        const int number = errno;
        if (stream != nullptr)
            closedir(stream);
        errno = number;
        return 0;
    }
    index.modified = status.st_mtim;
    errno = 0;
    while (const dirent* entry = readdir(stream)) {
        index.names[folded(entry->d_name)].push_back(entry->d_name);
        index.listing.push_back(DirectoryEntry{entry->d_name, entry->d_type});
    }
    const int number = errno;
    closedir(stream);
    if (number != 0) {
        index.names.clear();
        index.listing.clear();
        errno = number;
        return 0;
    }
    index.valid = true;
    index.listing_current = true;
    return 1;
}

DirectoryIndex* index_of_watch(int watch)
{
    for (DirectoryIndex& index : directory_indexes.indexes) {
        if (index.watch == watch)
            return &index;
    }
    return nullptr;
}

// Takes in every change that the kernel has told of since the last call.
void apply_changes()
{
    const int notify = directory_indexes.notify;
    if (notify < 0)
        return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = read(notify, buffer, sizeof buffer);
        if (length <= 0)
            return;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                // Changes were lost: every index is read again when used.
                for (DirectoryIndex& index : directory_indexes.indexes)
                    index.valid = false;
                continue;
            }
            DirectoryIndex* index = index_of_watch(event->wd);
            if (index == nullptr)
                continue;
            index->listing_current = false;
            if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
                index->valid = false;
                if ((event->mask & IN_IGNORED) != 0)
                    index->watch = -1;
                continue;
            }
            if (event->len == 0)
                continue;
            const std::string name(event->name);
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0)
                add_spelling(*index, name);
            else
                remove_spelling(*index, name);
        }
    }
}

// True when an index without a watch may still be used: the directory's
// modification time is the one read, and far enough from the reading
// that a later change would show as a new time.
bool unwatched_index_current(const DirectoryIndex& index)
{
    struct stat status;
    return stat(index.path.c_str(), &status) == 0 && same_time(index.modified, status.st_mtim) &&
           nanoseconds_between(index.modified, index.read_at) > SETTLED_NANOSECONDS;
}

// The index of `directory`, made (empty, not yet read) when it is new.
DirectoryIndex& index_of(const std::string& directory)
{
    for (DirectoryIndex& known : directory_indexes.indexes) {
        if (known.path == directory)
            return known;
    }
    directory_indexes.indexes.emplace_back();
    DirectoryIndex& index = directory_indexes.indexes.back();
    index.path = directory;
    return index;
}

// The index of `directory` as it is now, read when it is new or may be
// stale; null with errno set when the directory cannot be read. A first
// reading is made without a watch: most directories are listed once (a
// wildcard, the STB files of a pass), and a watch costs the kernel more
// to set up and tear down at the exec or the exit than the listing
// itself. A directory consulted again is read again under the watch, so
// that a directory consulted often (INCLUDE files looked for in other
// cases in a directory that fills with STB files) is read twice at most.
DirectoryIndex* current_index(const std::string& directory)
{
    DirectoryIndex& index = index_of(directory);
    apply_changes();
    // A first reading is not trusted a second time, whatever the times
    // say, so that what the index reads does not depend on how soon it
    // is consulted again; without watches the times decide.
    const bool first_unwatched = index.read_before && !index.watched_again;
    if (index.valid && (index.watch >= 0 ||
                        (!first_unwatched && unwatched_index_current(index))))
        return &index;
    const bool consulted_again = index.read_before;
    index.read_before = true;
    index.watched_again = consulted_again;
    return read_index(index, consulted_again) != 0 ? &index : nullptr;
}

// The index of `directory` as its last reading found it, read now when it
// has not been read; null with errno set when it cannot be read.
DirectoryIndex* index_as_read(const std::string& directory)
{
    DirectoryIndex& index = index_of(directory);
    apply_changes();
    return index.valid ? &index : current_index(directory);
}

}  // namespace

int list_directory(const std::string& directory, std::vector<DirectoryEntry>& entries)
{
    const std::lock_guard<std::mutex> held(directory_indexes_lock);
    DirectoryIndex* index = current_index(directory);
    if (index == nullptr)
        return 0;
    if (!index->listing_current && read_index(*index, true) == 0)
        return 0;
    entries = index->listing;
    return 1;
}

int list_directory_as_read(const std::string& directory, std::vector<DirectoryEntry>& entries)
{
    const std::lock_guard<std::mutex> held(directory_indexes_lock);
    DirectoryIndex* index = index_as_read(directory);
    if (index == nullptr)
        return 0;
    if (!index->listing_current && read_index(*index, true) == 0)
        return 0;
    entries = index->listing;
    return 1;
}

int last_listing(const std::string& directory, std::vector<DirectoryEntry>& entries)
{
    const std::lock_guard<std::mutex> held(directory_indexes_lock);
    for (const DirectoryIndex& index : directory_indexes.indexes) {
        if (index.path == directory && index.valid && index.listing_current) {
            entries = index.listing;
            return 1;
        }
    }
    return 0;
}

int directory_names_as_read(const std::string& directory, FoldedNames& names)
{
    const std::lock_guard<std::mutex> held(directory_indexes_lock);
    const DirectoryIndex* index = index_as_read(directory);
    if (index == nullptr)
        return 0;
    names = index->names;
    return 1;
}

int directory_names(const std::string& directory, FoldedNames& names)
{
    const std::lock_guard<std::mutex> held(directory_indexes_lock);
    const DirectoryIndex* index = current_index(directory);
    if (index == nullptr)
        return 0;
    names = index->names;
    return 1;
}

namespace {

// The name of `path`'s directory that equals its name ignoring case, with
// the directory part; empty when there is none.
std::string spelling_in_other_case(const std::string& path)
{
    const PathParts parts = split_directory(path);
    const std::lock_guard<std::mutex> held(directory_indexes_lock);
    const DirectoryIndex* index = current_index(parts.directory);
    if (index == nullptr)
        return std::string();
    const auto found = index->names.find(folded(parts.name));
    if (found == index->names.end() || found->second.empty())
        return std::string();
    return parts.prefix + found->second.front();
}

// Reads the open file whole, `size` bytes as its status told; 1 on
// success, 0 with errno set. What the file holds at that size is what is
// read: a file that grows meanwhile is taken as it was.
int read_whole(int descriptor, std::size_t size, std::string& bytes)
{
    bytes.resize(size);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got =
            injected_read_failure() ? -1 : read(descriptor, &bytes[filled], size - filled);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return 1;
}

}  // namespace

std::string existing_spelling(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) == 0)
        return path;
    const std::string other = spelling_in_other_case(path);
    return other.empty() ? path : other;
}

namespace {

// open_regular for `path`, or, when no file of exactly that name exists,
// for the file of its directory whose name matches ignoring case; the
// name the open was last tried under in `spelling`.
int open_in_any_case(const std::string& path, int flags, struct stat& status,
                     std::string& spelling)
{
    spelling = path;
    const int descriptor = open_regular(path, flags, status);
    if (descriptor >= 0 || errno != ENOENT)
        return descriptor;
    const std::string found = spelling_in_other_case(path);
    if (found.empty() || found == path) {
        errno = ENOENT;
        return -1;
    }
    spelling = found;
    return open_regular(found, flags, status);
}

}  // namespace

FILE* open_existing(const std::string& path, const char* mode)
{
    const bool update = std::strchr(mode, '+') != nullptr;
    struct stat status;
    std::string spelling;
    const int descriptor = open_in_any_case(path, update ? O_RDWR : O_RDONLY, status, spelling);
    if (descriptor < 0)
        return nullptr;
    FILE* file = fdopen(descriptor, mode);
    if (file == nullptr) {
        const int number = errno;
        close(descriptor);
        errno = number;
    }
    return file;
}

int open_existing_for_reading(const std::string& path, struct stat& status)
{
    std::string spelling;
    return open_in_any_case(path, O_RDONLY, status, spelling);
}

int read_existing_file(const std::string& path, ExistingFile& file, std::size_t limit)
{
    file.bytes.clear();
    struct stat status;
    const int descriptor = open_in_any_case(path, O_RDONLY, status, file.spelling);
    if (descriptor < 0)
        return errno == ENOENT ? EXISTING_MISSING
               : errno == EISDIR || errno == EINVAL ? EXISTING_NOT_REGULAR
                                                    : EXISTING_FAILED;
    const bool whole =
        read_whole(descriptor, std::min(limit, static_cast<std::size_t>(status.st_size)),
                   file.bytes) != 0;
    const int number = errno;
    close(descriptor);
    if (!whole) {
        file.bytes.clear();
        errno = number;
        return EXISTING_FAILED;
    }
    file.device = static_cast<unsigned long long>(status.st_dev);
    file.inode = static_cast<unsigned long long>(status.st_ino);
    file.modified_seconds = static_cast<long long>(status.st_mtim.tv_sec);
    file.modified_nanoseconds = static_cast<long>(status.st_mtim.tv_nsec);
    return EXISTING_READ;
}

int replace_process(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);

    std::vector<std::string> places;
    if (program.find('/') != std::string::npos) {
        places.push_back(program);
    } else {
        places.push_back("./" + program);
        const char* path = std::getenv("PATH");
        std::string list = path == nullptr ? std::string() : path;
        std::size_t start = 0;
        while (start <= list.size() && !list.empty()) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            const std::string directory = list.substr(start, end - start);
            places.push_back((directory.empty() ? "." : directory) + "/" + program);
            start = end + 1;
        }
    }
    for (const std::string& place : places) {
        if (try_execute(place, argv.data()) != 0)
            return errno;
        if (ends_with_exe(place) &&
            try_execute(place.substr(0, place.size() - 4), argv.data()) != 0)
            return errno;
    }
    return ENOENT;
}

void report_failed_start(const std::string& program, int error)
{
    // The name as looked for on this system: without the ".EXE" that
    // names of the next pass carry, unless such a file is there.
    const std::string name = ends_with_exe(program) && !is_regular_file(program)
                                 ? program.substr(0, program.size() - 4)
                                 : program;
    std::fprintf(stderr, "Cannot start %s (%d", name.c_str(), error);
    const char* description = system_error_text(error);
    std::fprintf(stderr, description != nullptr ? "; %s)\n" : ")\n", description);
}

long long obtainable_memory()
{
    if (memory_override >= 0)
        return memory_override;
    long long available = read_meminfo_available();
    if (available < 0)
        available = static_cast<long long>(sysconf(_SC_AVPHYS_PAGES)) *
                    sysconf(_SC_PAGESIZE);
    const long long headroom = address_space_headroom();
    if (headroom >= 0 && headroom < available)
        available = headroom;
    return available;
}

long open_file_limit()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > (1u << 20))
        return 1L << 20;
    return static_cast<long>(limit.rlim_cur);
}

void override_obtainable_memory(long long bytes)
{
    memory_override = bytes;
}

namespace {

// The environment without the directory lock's variable.
std::vector<char*> environment_without_lock()
{
    std::vector<char*> kept;
    const std::size_t length = sizeof LOCK_VARIABLE - 1;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, LOCK_VARIABLE, length) != 0 || (*variable)[length] != '=')
            kept.push_back(*variable);
    }
    kept.push_back(nullptr);
    return kept;
}

// The directory lock's descriptor as handed on, or -1.
int lock_descriptor()
{
    const char* text = std::getenv(LOCK_VARIABLE);
    if (text == nullptr)
        return -1;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && number > STDERR_FILENO && number <= 1 << 20
               ? static_cast<int>(number)
               : -1;
}

}  // namespace

int spawn_with_streams(const char* program, const char* argument, int input, int output,
                       pid_t& child)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return ENOMEM;
    int error = posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    const int lock = lock_descriptor();
    if (error == 0 && lock >= 0)
        error = posix_spawn_file_actions_addclose(&actions, lock);
    if (error == 0) {
        std::vector<char*> environment = environment_without_lock();
        char* const argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
        error = posix_spawnp(&child, program, &actions, nullptr, argv, environment.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    return error;
}
