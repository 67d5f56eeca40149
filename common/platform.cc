// The host side of start-up, file opening, program replacement and memory.

#include "common/platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long long memory_override = -1;

[[noreturn]] void abnormal_termination()
{
    static const char text[] = "Abnormal program termination\n";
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

void expand_one(const std::string& argument, std::vector<std::string>& out)
{
    const PathParts parts = split_directory(argument);
    const std::size_t before = out.size();
    if (DIR* stream = opendir(parts.directory.c_str())) {
        while (const dirent* entry = readdir(stream)) {
            if (entry->d_name[0] == '.' || !wildcard_match(parts.name.c_str(), entry->d_name))
                continue;
            std::string path = parts.prefix + entry->d_name;
            if (is_regular_file(path))
                out.push_back(std::move(path));
        }
        closedir(stream);
    }
    if (out.size() == before)
        out.push_back(argument);
}

FILE* open_checked(const std::string& path, const char* mode)
{
    FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr)
        return nullptr;
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

bool ends_with_exe(const std::string& name)
{
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".EXE") == 0;
}

// Executes `path` when it is an ordinary file; returns 1 when it was
// found (and the start failed), 0 when there is no such file.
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

StartUp start_up(int argc, char** argv)
{
    std::set_new_handler(abnormal_termination);
    StartUp result;
    const std::string own = own_program_path();
    if (!own.empty())
        result.argument0 = own + ".EXE";
    std::vector<std::string> typed;
    for (int i = 1; i < argc; ++i)
        typed.emplace_back(argv[i]);
    result.arguments = expand_wildcards(typed);
    return result;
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

std::vector<std::string> expand_wildcards(const std::vector<std::string>& arguments)
{
    std::vector<std::string> out;
    for (const std::string& argument : arguments) {
        if (argument.find_first_of("*?") == std::string::npos)
            out.push_back(argument);
        else
            expand_one(argument, out);
    }
    return out;
}

namespace {

// The names of one directory by their capitals, in directory order, so
// that a name that differs in case is found without reading the directory
// again for every name. Pass 1 looks for INCLUDE files in a current
// directory that fills with one STB file per unit. The index is kept up
// to date through the file seam and read again when the directory changes
// behind the program's back (a new modification time).
struct DirectoryIndex {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified = {};
    std::unordered_map<std::string, std::vector<std::string>> names;
};

std::vector<DirectoryIndex> directory_indexes;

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

DirectoryIndex* find_index(const struct stat& directory)
{
    for (DirectoryIndex& index : directory_indexes) {
        if (index.device == directory.st_dev && index.inode == directory.st_ino)
            return &index;
    }
    return nullptr;
}

// The index of `directory`, read afresh when it is new or stale; null when
// the directory cannot be read.
DirectoryIndex* current_index(const std::string& directory)
{
    struct stat status;
    if (stat(directory.c_str(), &status) != 0)
        return nullptr;
    DirectoryIndex* index = find_index(status);
    if (index != nullptr && same_time(index->modified, status.st_mtim))
        return index;
    DIR* stream = opendir(directory.c_str());
    if (stream == nullptr)
        return nullptr;
    if (index == nullptr) {
        directory_indexes.emplace_back();
        index = &directory_indexes.back();
    }
    index->device = status.st_dev;
    index->inode = status.st_ino;
    index->modified = status.st_mtim;
    index->names.clear();
    while (const dirent* entry = readdir(stream))
        index->names[folded(entry->d_name)].push_back(entry->d_name);
    closedir(stream);
    return index;
}

// Applies a change that this program made to an indexed directory.
void note_change(const std::string& path, bool added)
{
    const PathParts parts = split_directory(path);
    struct stat status;
    if (stat(parts.directory.c_str(), &status) != 0)
        return;
    DirectoryIndex* index = find_index(status);
    if (index == nullptr)
        return;
    std::vector<std::string>& spellings = index->names[folded(parts.name)];
    auto known = std::find(spellings.begin(), spellings.end(), parts.name);
    if (added && known == spellings.end())
        spellings.push_back(parts.name);
    if (!added && known != spellings.end())
        spellings.erase(known);
    index->modified = status.st_mtim;
}

}  // namespace

void note_file_created(const std::string& path)
{
    note_change(path, true);
}

void note_file_removed(const std::string& path)
{
    note_change(path, false);
}

std::string existing_spelling(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) == 0)
        return path;
    const PathParts parts = split_directory(path);
    const DirectoryIndex* index = current_index(parts.directory);
    if (index == nullptr)
        return path;
    const auto found = index->names.find(folded(parts.name));
    if (found == index->names.end() || found->second.empty())
        return path;
    return parts.prefix + found->second.front();
}

FILE* open_existing(const std::string& path, const char* mode)
{
    FILE* file = open_checked(path, mode);
    if (file != nullptr || errno != ENOENT)
        return file;
    const std::string found = existing_spelling(path);
    if (found == path) {
        errno = ENOENT;
        return nullptr;
    }
    return open_checked(found, mode);
}

void replace_process(const std::string& program,
                     const std::vector<std::string>& arguments)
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
            return;
        if (ends_with_exe(place) &&
            try_execute(place.substr(0, place.size() - 4), argv.data()) != 0)
            return;
    }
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

void override_obtainable_memory(long long bytes)
{
    memory_override = bytes;
}
