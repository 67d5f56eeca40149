// dot runs as a child process; its standard input and output are pipes.
// The graphs are small (a unit and its neighbours), far below a pipe's
// capacity, so the graph is written whole before the picture is read.

#include "html/picture_render.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

int read_all(int fd, std::string& text)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0)
            return 1;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

int write_all(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        done += static_cast<std::size_t>(put);
    }
    return 1;
}

int spawn_dot(int input, int output, pid_t& child)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return ENOMEM;
    int error = posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    if (error == 0) {
        char* const argv[] = {const_cast<char*>("dot"), const_cast<char*>("-Tsvg"), nullptr};
        error = posix_spawnp(&child, "dot", &actions, nullptr, argv, environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

}  // namespace

PictureResult render_picture(const std::string& graph, std::string& svg, std::string& detail)
{
    svg.clear();
    detail.clear();
    int to_dot[2];
    int from_dot[2];
    if (pipe2(to_dot, O_CLOEXEC) != 0) {
        detail = std::string("no pipe: ") + std::strerror(errno);
        return PICTURE_FAILED;
    }
    if (pipe2(from_dot, O_CLOEXEC) != 0) {
        detail = std::string("no pipe: ") + std::strerror(errno);
        close(to_dot[0]);
        close(to_dot[1]);
        return PICTURE_FAILED;
    }
    pid_t child = 0;
    const int error = spawn_dot(to_dot[0], from_dot[1], child);
    close(to_dot[0]);
    close(from_dot[1]);
    if (error != 0) {
        close(to_dot[1]);
        close(from_dot[0]);
        if (error == ENOENT)
            return PICTURE_NOT_INSTALLED;
        detail = std::string("cannot start dot: ") + std::strerror(error);
        return PICTURE_FAILED;
    }
    const int written = write_all(to_dot[1], graph);
    close(to_dot[1]);
    const int read_ok = read_all(from_dot[0], svg);
    close(from_dot[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            detail = std::string("lost dot: ") + std::strerror(errno);
            return PICTURE_FAILED;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        detail = WIFEXITED(status) ? "dot ended with status " + std::to_string(WEXITSTATUS(status))
                                   : std::string("dot ended abnormally");
        return PICTURE_FAILED;
    }
    if (!written || !read_ok || svg.empty()) {
        detail = "dot gave no picture";
        return PICTURE_FAILED;
    }
    return PICTURE_DONE;
}

void render_pictures(std::vector<PictureJob>& jobs, unsigned workers)
{
    // A dot that dies early must not end this program through SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    std::atomic<std::size_t> next{0};
    auto work = [&jobs, &next]() {
        for (;;) {
            const std::size_t i = next++;
            if (i >= jobs.size())
                return;
            if (!jobs[i].graph.empty())
                jobs[i].result = render_picture(jobs[i].graph, jobs[i].svg, jobs[i].detail);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < workers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
}
