// Crash consistency: the chain is killed at every file system call of a
// run over the example program (through strace's fault injection), then
// run again. After any kill no STB file may be missing or damaged, and the
// run after it must leave the same files as a clean run.
//
// The kill points are dealt out to KILL_SHARDS test cases, each in its own
// scratch directory, so that ctest -j runs them side by side.

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/stb_record.h"
#include "common/testing/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int KILL_SHARDS = 16;

using Files = std::map<std::string, std::string>;

// The calls that read or change the file system, or start the next pass.
const char* const killed_calls[] = {"openat", "read",   "write",      "close",      "lseek",
                                    "rename", "linkat", "unlink",     "newfstatat", "getdents64",
                                    "execve"};

Files files_here()
{
    Files files;
    for (const auto& entry : fs::directory_iterator("."))
        files[entry.path().filename().string()] = read_file(entry.path().string());
    return files;
}

void restore(const Files& files)
{
    for (const auto& entry : fs::directory_iterator("."))
        fs::remove_all(entry.path());
    for (const auto& file : files)
        write_file(file.first, file.second);
}

bool is_stb(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".STB") == 0;
}

// The records of an STB file, split into those of the scan and the
// called-by records.
void split_records(const std::string& bytes, std::vector<std::string>& scanned,
                   std::vector<std::string>& callers)
{
    for (std::size_t at = 0; at + STB_RECORD_SIZE <= bytes.size(); at += STB_RECORD_SIZE) {
        const std::string record = bytes.substr(at, STB_RECORD_SIZE);
        if (record[STB_STORAGE_OFFSET] == STORAGE_LETTER_CALLED_BY)
            callers.push_back(record);
        else
            scanned.push_back(record);
    }
}

// An STB file after a kill: whole records, the scan's records as a clean
// run writes them, and only called-by records that a clean run writes.
void check_whole(const std::string& name, const std::string& bytes, const std::string& clean)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(0u, bytes.size() % STB_RECORD_SIZE);
    std::vector<std::string> scanned, callers, clean_scanned, clean_callers;
    split_records(bytes, scanned, callers);
    split_records(clean, clean_scanned, clean_callers);
    EXPECT_EQ(clean_scanned, scanned);
    for (const std::string& caller : callers)
        EXPECT_NE(clean_callers.end(),
                  std::find(clean_callers.begin(), clean_callers.end(), caller));
}

// How often the chain makes each call, from strace's count.
std::map<std::string, long> call_counts()
{
    run_program("/usr/bin/strace", {"-f", "-c", "-o", "../counts.txt", MODLEX_PATH, "*.FOR"});
    std::map<std::string, long> counts;
    std::istringstream table(read_file("../counts.txt"));
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        if (words.size() >= 5 && std::isdigit(static_cast<unsigned char>(words[3][0])))
            counts[words.back()] = std::stol(words[3]);
    }
    return counts;
}

// One kill: the n-th call of `call` in the chain.
struct KillPoint {
    std::string call;
    long n;
};

// Every kill point in order: each killed call, from its first to its last.
std::vector<KillPoint> kill_points(const std::map<std::string, long>& counts)
{
    std::vector<KillPoint> points;
    for (const char* call : killed_calls) {
        const auto found = counts.find(call);
        const long count = found == counts.end() ? 0 : found->second;
        for (long n = 1; n <= count; ++n)
            points.push_back({call, n});
    }
    return points;
}

class CrashConsistency : public ::testing::TestWithParam<int> {};

}  // namespace

// Shard k takes the kill points k, k + KILL_SHARDS, k + 2 * KILL_SHARDS ...
// of the whole list, so that every shard meets calls of every kind.
TEST_P(CrashConsistency, KillAtEveryFileSystemCallThenRunAgain)
{
    if (!fs::exists("/usr/bin/strace"))
        GTEST_SKIP() << "strace is not installed";
    ScratchDirectory scratch;
    fs::create_directory("work");
    fs::current_path("work");
    copy_files(EXAMPLES_DIR, ".");
    // The state a kill meets: the files of an earlier run are there.
    ASSERT_EQ(0, run_program(MODLEX_PATH, {"*.FOR"}).status);
    const Files clean = files_here();
    const std::map<std::string, long> counts = call_counts();
    restore(clean);

    const std::vector<KillPoint> points = kill_points(counts);
    ASSERT_GT(points.size(), 100u);
    long kills = 0;
    for (std::size_t index = GetParam(); index < points.size(); index += KILL_SHARDS) {
        const KillPoint& point = points[index];
        SCOPED_TRACE(point.call + " " + std::to_string(point.n));
        const std::string inject =
            "inject=" + point.call + ":signal=KILL:when=" + std::to_string(point.n);
        run_program("/usr/bin/strace",
                    {"-f", "-qq", "-o", "/dev/null", "-e", inject, MODLEX_PATH, "*.FOR"});
        ++kills;
        const Files after = files_here();
        for (const auto& file : clean) {
            if (!is_stb(file.first))
                continue;
            const auto left = after.find(file.first);
            ASSERT_NE(after.end(), left) << file.first << " is missing";
            check_whole(file.first, left->second, file.second);
        }
        ASSERT_EQ(0, run_program(MODLEX_PATH, {"*.FOR"}).status);
        EXPECT_EQ(clean, files_here());
        restore(clean);
    }
    RecordProperty("kill_points", static_cast<int>(kills));
    EXPECT_GT(kills, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, CrashConsistency, ::testing::Range(0, KILL_SHARDS));
