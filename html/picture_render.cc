// dot runs as a child process; its standard input and output are pipes,
// fed and drained together so that neither side waits on a full pipe.
// Starting dot costs more than laying out a small graph, so one dot draws
// a batch of graphs: it writes one layout after another, each ending in
// "stop".

#include "html/picture_render.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/platform.h"

namespace {

// Writes `input` to `to_child` while reading `from_child` to its end into
// `output`; both descriptors are closed. 0 on a failed read or write.
int exchange(int to_child, int from_child, const std::string& input, std::string& output)
{
    fcntl(to_child, F_SETFL, fcntl(to_child, F_GETFL) | O_NONBLOCK);
    std::size_t written = 0;
    int ok = 1;
    if (input.empty()) {
        close(to_child);
        to_child = -1;
    }
    char buffer[65536];
    while (from_child >= 0) {
        pollfd fds[2] = {{from_child, POLLIN, 0}, {to_child, POLLOUT, 0}};
        if (poll(fds, to_child >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            ok = 0;
            break;
        }
        if (to_child >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t put = write(to_child, input.data() + written, input.size() - written);
            if (put < 0 && errno != EAGAIN && errno != EINTR) {
                ok = 0;
                close(to_child);
                to_child = -1;
            } else if (put > 0 && (written += static_cast<std::size_t>(put)) == input.size()) {
                close(to_child);
                to_child = -1;
            }
        }
        if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            const ssize_t got = read(from_child, buffer, sizeof buffer);
            if (got > 0) {
                output.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                ok &= got == 0 ? 1 : 0;
                close(from_child);
                from_child = -1;
            }
        }
    }
    if (to_child >= 0) {
        close(to_child);
        ok = 0;
    }
    return ok;
}

}  // namespace

PictureResult render_picture(const std::string& graph, std::string& plain, std::string& detail)
{
    plain.clear();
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
    const int error = spawn_with_streams("dot", "-Tplain", to_dot[0], from_dot[1], child);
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
    const int exchanged = exchange(to_dot[1], from_dot[0], graph, plain);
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
    if (!exchanged || plain.empty()) {
        detail = "dot gave no picture";
        return PICTURE_FAILED;
    }
    return PICTURE_DONE;
}

namespace {

// Splits the output of one dot run over several graphs into its layouts,
// each ending in its "stop" line; false when their number is not `count`.
bool split_documents(const std::string& plain, std::size_t count, std::vector<std::string>& parts)
{
    parts.clear();
    std::size_t start = 0;
    while (start < plain.size()) {
        // The line "stop" alone: a label "stop" stands inside a node's line.
        std::size_t end = plain.find("\nstop\n", start);
        if (end == std::string::npos)
            break;
        end += 6;
        parts.push_back(plain.substr(start, end - start));
        start = end;
    }
    return parts.size() == count && start == plain.size();
}

// Draws the jobs `batch` with one dot; where its output cannot be told
// apart, each graph is drawn alone.
void render_batch(std::vector<PictureJob>& jobs, const std::vector<std::size_t>& batch)
{
    std::string graphs;
    for (const std::size_t job : batch)
        graphs += jobs[job].graph;
    std::string plain;
    std::string detail;
    std::vector<std::string> parts;
    const PictureResult result = render_picture(graphs, plain, detail);
    if (result == PICTURE_DONE && split_documents(plain, batch.size(), parts)) {
        for (std::size_t i = 0; i < batch.size(); ++i) {
            jobs[batch[i]].plain = std::move(parts[i]);
            jobs[batch[i]].result = PICTURE_DONE;
        }
        return;
    }
    for (const std::size_t job : batch)
        jobs[job].result = render_picture(jobs[job].graph, jobs[job].plain, jobs[job].detail);
}

}  // namespace

void render_pictures(std::vector<PictureJob>& jobs, unsigned workers)
{
    // A dot that dies early must not end this program through SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::vector<std::size_t>> batches;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].graph.empty())
            continue;
        if (batches.empty() || batches.back().size() == PICTURE_BATCH)
            batches.emplace_back();
        batches.back().push_back(i);
    }
    std::atomic<std::size_t> next{0};
    auto work = [&jobs, &batches, &next]() {
        for (;;) {
            const std::size_t i = next++;
            if (i >= batches.size())
                return;
            render_batch(jobs, batches[i]);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < workers && i < batches.size(); ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
}
