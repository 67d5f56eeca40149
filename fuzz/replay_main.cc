// Replays inputs through a fuzz target without the fuzzer: every file
// named, and every file of every directory named, in name order. An input
// that breaks the target aborts the replay, after its name was printed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Absolute paths: the target moves into its scratch directory.
std::vector<std::string> inputs_of(const char* given)
{
    std::vector<std::string> paths;
    std::error_code error;
    const std::filesystem::path argument = std::filesystem::absolute(given, error);
    if (!std::filesystem::is_directory(argument, error)) {
        paths.push_back(argument.string());
        return paths;
    }
    for (const auto& entry : std::filesystem::directory_iterator(argument, error)) {
        if (entry.is_regular_file(error))
            paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool replay(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s input-file-or-directory...\n", argv[0]);
        return 2;
    }
    // All paths first: the first input moves the process into the
    // target's scratch directory.
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::vector<std::string> more = inputs_of(argv[i]);
        paths.insert(paths.end(), more.begin(), more.end());
    }
    for (const std::string& path : paths) {
        if (!replay(path))
            return 1;
    }
    if (paths.empty()) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 1;
    }
    std::printf("%zu inputs replayed\n", paths.size());
    return 0;
}
