// The shared part of the fuzz targets: scratch directory, input files,
// the harness-only way out of fatal_error, and oracle failures.

#include "fuzz/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

#include "common/fatal_error.h"

namespace {

// Stays empty until the directory has been both made and entered, so begin_input can use it as its
// once-per-process test.
std::string scratch_path;

// Thrown by the harness's fatal exit only; the passes use no exceptions.
struct PassEnded {
    int status;
};

// Throwing keeps fatal_error from returning into the failed pass. It is installed only by
// ends_in_fatal_error, whose catch is then on the stack.
void end_pass_by_unwinding(int status)
{
    throw PassEnded{status};
}

void remove_scratch_directory()
{
    std::error_code ignored;
    // The process steps out of the directory before deleting it. The error-code overload is used
    // because an exception leaving an exit handler would terminate the program.
    if (!scratch_path.empty() && chdir("/") == 0)
        std::filesystem::remove_all(scratch_path, ignored);
}

void make_scratch_directory()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/modlex-fuzz-XXXXXX";
    // mkdtemp replaces the six X's in place, so `pattern` holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        std::perror("modlex fuzz: scratch directory");
        std::abort();
    }
    scratch_path = pattern;
    // Exit handlers do not run on std::abort, so after a failed oracle the directory and its files
    // remain for inspection.
    std::atexit(remove_scratch_directory);
}

}  // namespace

void begin_input()
{
    if (scratch_path.empty())
        make_scratch_directory();
    std::error_code error;
    // Empties whatever directory is current, so code run between inputs must not leave the scratch
    // directory.
    for (const auto& entry : std::filesystem::directory_iterator(".", error))
        std::filesystem::remove_all(entry.path(), error);
}

std::string_view input_bytes(const std::uint8_t* data, std::size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The pieces are views into `bytes`, whose storage must outlive them. With `parts` 3,
// "a%%%%b%%%%c%%%%d" gives "a", "b" and "c%%%%d"; with fewer separators there are fewer pieces,
// and empty input gives one empty piece.
std::vector<std::string_view> split_input(std::string_view bytes, std::size_t parts)
{
    std::vector<std::string_view> pieces;
    while (pieces.size() + 1 < parts) {
        const std::size_t at = bytes.find(INPUT_SEPARATOR);
        if (at == std::string_view::npos)
            break;
        pieces.push_back(bytes.substr(0, at));
        bytes.remove_prefix(at + INPUT_SEPARATOR.size());
    }
    pieces.push_back(bytes);
    return pieces;
}

void write_input_file(const std::string& name, std::string_view bytes)
{
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "modlex fuzz: cannot write %s\n", name.c_str());
        std::abort();
    }
}

bool read_output_file(const std::string& name, std::string& bytes)
{
    std::ifstream file(name, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

std::vector<std::string> scratch_files()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool has_extension(const std::string& name, const char* extension)
{
    const std::string suffix = std::string(".") + extension;
    // The strict comparison demands a character before the dot: "A.STB" passes, ".STB" alone does
    // not. Case counts.
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool ends_in_fatal_error(void (*step)(void* context), void* context)
{
    // The previous exit is put back after the step, whether it returned or ended fatally.
    const FatalExit previous = fatal_exit;
    fatal_exit = end_pass_by_unwinding;
    bool ended = false;
    try {
        step(context);
    } catch (const PassEnded&) {
        ended = true;
    }
    fatal_exit = previous;
    return ended;
}

int start_nothing(const std::string&, const std::vector<std::string>&) { return 0; }

void oracle_failed(const char* target, const std::string& what)
{
    std::fprintf(stderr, "\n%s oracle: %s\nfiles:", target, what.c_str());
    for (const std::string& name : scratch_files())
        std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    // std::abort need not flush streams, and standard error may be buffered, so the report could
    // otherwise be lost.
    std::fflush(stderr);
    std::abort();
}
