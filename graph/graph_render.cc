// The layout program runs as a child process with its standard input and
// output redirected; no shell is involved.

#include "graph/graph_render.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/platform.h"

namespace {

// Reads `fd` to its end into `text`; 0 on a read error.
int read_all(int fd, std::string& text)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // End of file comes only once every write end of the pipe is closed.
        if (got == 0)
            return 1;
        if (got < 0) {
            // A signal may interrupt the read without any data being lost, so it is tried again.
            if (errno == EINTR)
                continue;
            return 0;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// How the child ended, for the message: "" when it succeeded.
std::string ending_of(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? "" : "ended with status " +
                                                   std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "was ended by signal " + std::to_string(WTERMSIG(status));
    return "ended abnormally";
}

}  // namespace

const char* layout_program(long node_count)
{
    return node_count <= DOT_NODE_LIMIT ? "dot" : "sfdp";
}

// Only RENDER_DONE makes svg usable; after a failure it may hold partial output. detail gives the
// reason for RENDER_FAILED and stays empty for RENDER_NOT_INSTALLED.
RenderResult render_svg(const char* program, const std::string& dot_file, std::string& svg,
                        std::string& detail)
{
    svg.clear();
    detail.clear();
    const int input = open(dot_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        detail = std::string("cannot read ") + dot_file + ": " + std::strerror(errno);
        return RENDER_FAILED;
    }
    int pipe_ends[2];
    // Close-on-exec keeps these descriptors from leaking into the child beyond its redirected
    // streams.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        detail = std::string("no pipe: ") + std::strerror(errno);
        close(input);
        return RENDER_FAILED;
    }
    pid_t child = 0;
    const int error = spawn_with_streams(program, "-Tsvg", input, pipe_ends[1], child);
    close(input);
    // The parent's write end must be closed before reading, or read_all would wait forever for the
    // end.
    close(pipe_ends[1]);
    if (error != 0) {
        close(pipe_ends[0]);
        if (error == ENOENT)
            return RENDER_NOT_INSTALLED;
        detail = std::string("cannot start ") + program + ": " + std::strerror(error);
        return RENDER_FAILED;
    }
    // The pipe is drained before waiting, because a child blocked on a full pipe would never exit.
    // A read error does not return yet, since the child must still be reaped.
    const int read_ok = read_all(pipe_ends[0], svg);
    close(pipe_ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            detail = std::string("lost ") + program + ": " + std::strerror(errno);
            return RENDER_FAILED;
        }
    }
    detail = ending_of(status);
    if (!detail.empty()) {
        detail = std::string(program) + " " + detail;
        return RENDER_FAILED;
    }
    // An exit status of 0 is not enough: empty or incompletely read output also counts as failure.
    if (read_ok == 0 || svg.empty()) {
        detail = std::string(program) + " gave no picture";
        return RENDER_FAILED;
    }
    return RENDER_DONE;
}
