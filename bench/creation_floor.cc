// The floor of the files pass 1 adds with /W: COUNT files of BYTES bytes
// created in the current directory the way an index file is written
// (bench/safe_create.h), and nothing else. Timed beside pass 1, it bounds
// what the index's own code can bring the cost of /W down to.
//
//   creation_floor COUNT BYTES

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/safe_create.h"

namespace {

constexpr long COUNT_LIMIT = 1000000;
constexpr long BYTES_LIMIT = 1L << 20;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: creation_floor COUNT BYTES\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    const long size = std::strtol(argv[2], nullptr, 10);
    if (count < 0 || count > COUNT_LIMIT || size < 0 || size > BYTES_LIMIT) {
        std::fprintf(stderr, "creation_floor: COUNT up to %ld, BYTES up to %ld\n", COUNT_LIMIT,
                     BYTES_LIMIT);
        return 2;
    }
    const std::vector<char> bytes(static_cast<std::size_t>(size), 'x');
    for (long i = 0; i < count; ++i) {
        const std::string name = "F" + std::to_string(i) + ".IDX";
        if (create_safely(name, "FLOOR.$$$", bytes.size(), bytes) == 0) {
            std::perror(name.c_str());
            return 1;
        }
    }
    return 0;
}
