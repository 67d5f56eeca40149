#pragma once
// A file created as the programs create one, for the benchmark's floors:
// a leftover under the work name removed, the file written without a
// name and linked under its own when complete (over an earlier file:
// linked under the work name and renamed); where the file system makes
// no unnamed files, written under the work name and renamed.

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

// Writes `bytes` bytes of `fill` to `fd`, a buffer's worth at a time; 1
// when all were written.
inline int write_filled(int fd, std::size_t bytes, const std::vector<char>& fill)
{
    int ok = 1;
    while (bytes > 0 && ok) {
        const std::size_t chunk = bytes < fill.size() ? bytes : fill.size();
        ok = write(fd, fill.data(), chunk) == static_cast<ssize_t>(chunk);
        bytes -= chunk;
    }
    return ok;
}

// 1 when `path` holds `bytes` bytes of `fill`, created by way of `work`.
inline int create_safely(const std::string& path, const std::string& work, std::size_t bytes,
                         const std::vector<char>& fill)
{
    unlink(work.c_str());
    const int fd = open(".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int work_fd = open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (work_fd < 0)
            return 0;
        const int written = write_filled(work_fd, bytes, fill);
        if (close(work_fd) != 0 || !written) {
            unlink(work.c_str());
            return 0;
        }
        return rename(work.c_str(), path.c_str()) == 0 ? 1 : 0;
    }
    int ok = write_filled(fd, bytes, fill);
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (ok && linkat(AT_FDCWD, link.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
        ok = errno == EEXIST &&
             linkat(AT_FDCWD, link.c_str(), AT_FDCWD, work.c_str(), AT_SYMLINK_FOLLOW) == 0 &&
             rename(work.c_str(), path.c_str()) == 0;
    return close(fd) == 0 && ok;
}
