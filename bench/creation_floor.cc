// The floor of the files pass 1 adds with /W: COUNT files created in the
// current directory the way an index file is written (see create_one:
// one write of BYTES bytes each), and nothing else. Timed beside pass 1, it bounds what the index's own
// code can bring the cost of /W down to.
//
//   creation_floor COUNT BYTES

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr long COUNT_LIMIT = 1000000;
constexpr long BYTES_LIMIT = 1L << 20;

// 1 when the file NAME has been written as the programs write it: a
// leftover under the work name removed, the file written without a name
// and linked under its own; where the file system makes no unnamed files,
// through the work file and a rename.
int create_one(const std::string& name, const std::vector<char>& bytes)
{
    const char* work = "FLOOR.$$$";
    unlink(work);
    int fd = open(".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    const bool unnamed = fd >= 0;
    if (!unnamed)
        fd = open(work, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return 0;
    bool done = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (unnamed && done) {
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        done = linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    if (close(fd) != 0 || !done) {
        if (!unnamed)
            unlink(work);
        return 0;
    }
    return unnamed || rename(work, name.c_str()) == 0 ? 1 : 0;
}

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
        if (create_one(name, bytes) == 0) {
            std::perror(name.c_str());
            return 1;
        }
    }
    return 0;
}
