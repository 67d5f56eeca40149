// The file-system floor of the three passes: the reads, creates and writes
// that any program doing their work must do, and nothing else. Phase 1
// reads every source and creates one symbol table file per unit, phase 2
// opens, reads and closes the file of every external reference, phase 3
// creates one report per unit. Sizes and references come from the
// manifest that the generator writes.

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "bench/safe_create.h"

namespace {

constexpr std::size_t RECORD_BYTES = 38;       // one symbol table record
constexpr int THREAD_LIMIT = 64;
constexpr std::size_t REPORT_LINE_BYTES = 72;  // one report line per name
constexpr std::size_t REPORT_HEAD_BYTES = 400; // section titles

struct UnitLine {
    std::string name;
    std::size_t names = 0;
    std::vector<std::string> targets;  // "-": a routine outside the program
};

std::vector<UnitLine> read_manifest(const char* path)
{
    std::vector<UnitLine> units;
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return units;
    std::string line;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        UnitLine unit;
        std::size_t start = 0;
        for (int field = 0; start < line.size(); ++field) {
            std::size_t end = line.find(' ', start);
            if (end == std::string::npos)
                end = line.size();
            const std::string word = line.substr(start, end - start);
            if (field == 0)
                unit.name = word;
            else if (field == 1)
                unit.names = std::strtoul(word.c_str(), nullptr, 10);
            else
                unit.targets.push_back(word);
            start = end + 1;
        }
        units.push_back(unit);
        line.clear();
    }
    std::fclose(file);
    return units;
}

// Reads `path` whole and returns the number of bytes read.
std::size_t read_whole(const char* path, std::vector<char>& buffer)
{
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
        return 0;
    std::size_t total = 0;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
        total += static_cast<std::size_t>(n);
    close(fd);
    return total;
}

int create_with(const std::string& path, std::size_t bytes, const std::vector<char>& fill)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return 0;
    const int ok = write_filled(fd, bytes, fill);
    return close(fd) == 0 && ok;
}

std::string short_name(const std::string& name, const char* extension)
{
    return name.substr(0, 8) + extension;
}

// The work name the programs would write `path` by.
std::string work_name_of(const std::string& path)
{
    return path.substr(0, path.rfind('.')) + ".$$$";
}

// Adds `bytes` to the end of an existing file: open, one write (a
// buffer's worth at a time beyond the buffer's size), close.
int append_to(const std::string& path, std::size_t bytes, const std::vector<char>& fill)
{
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0)
        return 0;
    const int ok = write_filled(fd, bytes, fill);
    return close(fd) == 0 && ok;
}

// What the items of one phase add up to.
struct PhaseSums {
    std::atomic<std::size_t> read_bytes{0};
    std::atomic<int> failures{0};
};

// Calls `work(index, buffer, sums)` for every index below `count`, on
// `threads` threads that take the indexes in turn, each with a buffer of
// its own; on the calling thread alone when `threads` is 1.
template <typename Work>
void spread(std::size_t count, int threads, PhaseSums& sums, Work work)
{
    std::atomic<std::size_t> next{0};
    const auto take_turns = [&] {
        std::vector<char> buffer(64 * 1024, 'F');
        for (std::size_t index; (index = next++) < count;)
            work(index, buffer, sums);
    };
    if (threads <= 1) {
        take_turns();
        return;
    }
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(take_turns);
    for (std::thread& worker : workers)
        worker.join();
}

// The floor of the same work written safely: phase 1 reads the sources and
// writes each STB file as the programs do (bench/safe_create.h); phase 2 reads
// every STB file once and appends one record per distinct caller to each
// callee's file; phase 3 reads every STB file once more and writes each
// report as the programs do. Each phase's files are dealt out to
// `threads` threads: what the file system lets several writers do at once.
int run_safe_floor(const std::vector<UnitLine>& units, int sources, char** source_names,
                   int threads, std::size_t& read_bytes)
{
    PhaseSums sums;
    spread(static_cast<std::size_t>(sources), threads, sums,
           [&](std::size_t i, std::vector<char>& buffer, PhaseSums& s) {
               s.read_bytes += read_whole(source_names[i], buffer);
           });
    spread(units.size(), threads, sums, [&](std::size_t i, std::vector<char>& buffer, PhaseSums& s) {
        const std::string name = short_name(units[i].name, ".STB");
        s.failures += !create_safely(name, work_name_of(name), units[i].names * RECORD_BYTES,
                                     buffer);
    });
    std::unordered_map<std::string, std::size_t> unit_of;
    for (std::size_t index = 0; index < units.size(); ++index)
        unit_of.emplace(units[index].name, index);
    std::vector<std::size_t> callers(units.size(), 0);
    for (const UnitLine& unit : units) {
        for (const std::string& target : unit.targets) {
            const auto callee = unit_of.find(target);
            if (callee != unit_of.end())
                callers[callee->second] += 1;
        }
    }
    spread(units.size(), threads, sums, [&](std::size_t i, std::vector<char>& buffer, PhaseSums& s) {
        s.read_bytes += read_whole(short_name(units[i].name, ".STB").c_str(), buffer);
    });
    spread(units.size(), threads, sums, [&](std::size_t i, std::vector<char>& buffer, PhaseSums& s) {
        if (callers[i] > 0)
            s.failures += !append_to(short_name(units[i].name, ".STB"),
                                     callers[i] * RECORD_BYTES, buffer);
    });
    spread(units.size(), threads, sums, [&](std::size_t i, std::vector<char>& buffer, PhaseSums& s) {
        s.read_bytes += read_whole(short_name(units[i].name, ".STB").c_str(), buffer);
        const std::string name = short_name(units[i].name, ".RPT");
        s.failures += !create_safely(name, work_name_of(name),
                                     REPORT_HEAD_BYTES + units[i].names * REPORT_LINE_BYTES,
                                     buffer);
    });
    read_bytes = sums.read_bytes;
    return sums.failures;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: file_floor PHASES MANIFEST [SOURCE...]\n"
                             "PHASES: any of 1 (read sources, create symbol table files),\n"
                             "2 (one open, read and close per reference), 3 (create reports);\n"
                             "or S: the three passes' file work written safely (no file\n"
                             "named before it is complete, every STB file read once in\n"
                             "passes 2 and 3); SN (S4, say): the same spread over N threads\n");
        return 2;
    }
    const std::string phases = argv[1];
    const std::vector<UnitLine> units = read_manifest(argv[2]);
    if (units.empty()) {
        std::fprintf(stderr, "file_floor: no units in %s\n", argv[2]);
        return 1;
    }
    std::vector<char> buffer(64 * 1024, 'F');
    std::size_t read_bytes = 0;
    int failures = 0;
    if (!phases.empty() && phases[0] == 'S') {
        const int threads = phases.size() > 1 ? std::atoi(phases.c_str() + 1) : 1;
        if (threads < 1 || threads > THREAD_LIMIT) {
            std::fprintf(stderr, "file_floor: S takes 1 to %d threads\n", THREAD_LIMIT);
            return 2;
        }
        failures = run_safe_floor(units, argc - 3, argv + 3, threads, read_bytes);
        std::fprintf(stderr, "file_floor: %zu units, %zu bytes read\n", units.size(), read_bytes);
        return failures == 0 ? 0 : 1;
    }
    if (phases.find('1') != std::string::npos) {
        for (int i = 3; i < argc; ++i)
            read_bytes += read_whole(argv[i], buffer);
        for (const UnitLine& unit : units)
            failures += !create_with(short_name(unit.name, ".STB"), unit.names * RECORD_BYTES, buffer);
    }
    if (phases.find('2') != std::string::npos) {
        for (const UnitLine& unit : units) {
            for (const std::string& target : unit.targets) {
                const int fd = open(short_name(target, ".STB").c_str(), O_RDONLY);
                if (fd < 0)
                    continue;
                const ssize_t n = read(fd, buffer.data(), 4096);
                read_bytes += n > 0 ? static_cast<std::size_t>(n) : 0;
                close(fd);
            }
        }
    }
    if (phases.find('3') != std::string::npos) {
        for (const UnitLine& unit : units)
            failures += !create_with(short_name(unit.name, ".RPT"),
                                     REPORT_HEAD_BYTES + unit.names * REPORT_LINE_BYTES, buffer);
    }
    std::fprintf(stderr, "file_floor: %zu units, %zu bytes read\n", units.size(), read_bytes);
    return failures == 0 ? 0 : 1;
}
