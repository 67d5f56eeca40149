// Runs one command and appends its whole-process figures to a file: wall
// seconds, cpu seconds (user and system), peak resident memory in KiB and
// the exit status. A command that replaces itself with another program
// (as the passes do) is counted whole, its successors included.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

double now()
{
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: timed_run RESULT_FILE COMMAND [ARGUMENT...]\n"
                             "appends \"wall cpu peak_kib status\" to RESULT_FILE\n");
        return 2;
    }
    const double start = now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("timed_run: fork");
        return 1;
    }
    if (child == 0) {
        const int empty = open("/dev/null", O_RDONLY);
        if (empty >= 0)
            dup2(empty, 0);
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "timed_run: cannot start %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage;
    if (wait4(child, &status, 0, &usage) < 0) {
        std::perror("timed_run: wait");
        return 1;
    }
    const double wall = now() - start;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::FILE* result = std::fopen(argv[1], "a");
    if (result == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(result, "%.4f %.4f %ld %d\n", wall, seconds(usage.ru_utime) + seconds(usage.ru_stime),
                 usage.ru_maxrss, code);
    return std::fclose(result) == 0 ? 0 : 1;
}
