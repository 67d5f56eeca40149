// Reading the sources that the index files name, each checked against the
// size and digest that the indexes give before its bytes are kept.

#include "program/source_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/ordered_work.h"
#include "common/platform.h"
#include "program/parallel_units.h"
#include "common/source_digest.h"

namespace {

// What the index files say of one source: its size and digest when pass
// 1 read it, if they all say the same.
struct SourceClaim {
    bool known = false;
    bool agreed = true;
    unsigned long long size = 0;
    std::string digest;
};

void take_claim(SourceClaim& claim, const IndexSource& source)
{
    if (!claim.known) {
        claim = SourceClaim{true, true, source.size, source.digest};
        return;
    }
    if (claim.size != source.size || claim.digest != source.digest)
        claim.agreed = false;
}

std::map<std::string, SourceClaim> source_claims(const ProgramModel& model)
{
    std::map<std::string, SourceClaim> claims;
    for (const ProgramUnit& unit : model.units) {
        if (!unit.has_index)
            continue;
        std::set<std::string> claimed;
        for (const IndexSource& source : unit.index.sources) {
            take_claim(claims[source.path], source);
            claimed.insert(source.path);
        }
        // A file the unit names without a digest: nothing shows what it was.
        if (claimed.count(unit.index.source) == 0)
            claims[unit.index.source].agreed = false;
        for (const IndexInclude& include : unit.index.includes) {
            if (claimed.count(include.opened) == 0)
                claims[include.opened].agreed = false;
        }
    }
    return claims;
}

enum SourceResult { SOURCE_READ = 0, SOURCE_LEFT_OUT = 1, SOURCE_MISSING = 2, SOURCE_FAILED = 3 };

struct SourceReading {
    std::string path;
    SourceClaim claim;
    int result = SOURCE_MISSING;
    std::string reason;  // left out: why; failed: the system's reason
    SourceText text;
};

int leave_out(SourceReading& reading, const char* reason)
{
    reading.reason = reason;
    return SOURCE_LEFT_OUT;
}

int read_whole(int descriptor, std::string& bytes, int& number)
{
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = injected_read_failure()
                                ? -1
                                : read(descriptor, &bytes[filled], bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            number = errno;
            return -1;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled == bytes.size() ? 1 : 0;
}

int read_source(SourceReading& reading)
{
    const SourceClaim& claim = reading.claim;
    if (!claim.known || !claim.agreed)
        return leave_out(reading, "the index files give no one digest of it");
    if (claim.size > static_cast<unsigned long long>(SOURCE_TEXT_LIMIT))
        return leave_out(reading, "it is larger than a source can be here (64 MiB)");
    struct stat status;
    const int descriptor = open_existing_for_reading(reading.path, status);
    if (descriptor < 0) {
        const int number = errno;
        if (number == ENOENT || number == EINVAL || number == EISDIR)
            return SOURCE_MISSING;
        reading.reason = file_failure_reason(number, false);
        return SOURCE_FAILED;
    }
    // A file of another size is another file: it is not read at all.
    if (static_cast<unsigned long long>(status.st_size) != claim.size) {
        close(descriptor);
        return leave_out(reading, "the file differs from the one scanned");
    }
    std::string& bytes = reading.text.bytes;
    bytes.assign(static_cast<std::size_t>(claim.size), '\0');
    int number = 0;
    const int whole = read_whole(descriptor, bytes, number);
    close(descriptor);
    if (whole < 0) {
        bytes.clear();
        reading.reason = file_failure_reason(number, false);
        return SOURCE_FAILED;
    }
    if (whole == 0 || digest_text(source_digest(bytes.data(), bytes.size())) != claim.digest) {
        bytes.clear();
        return leave_out(reading, "the file differs from the one scanned");
    }
    reading.text.line_starts.push_back(0);
    for (const char* at = bytes.data(), *end = bytes.data() + bytes.size();;) {
        const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (feed == nullptr || static_cast<const char*>(feed) + 1 == end)
            break;
        at = static_cast<const char*>(feed) + 1;
        reading.text.line_starts.push_back(static_cast<std::size_t>(at - bytes.data()));
    }
    return SOURCE_READ;
}

struct Readings {
    std::vector<SourceReading> files;
    ProgramSources& sources;
};

void read_on_worker(void* context, OrderedPool&, int, long item)
{
    SourceReading& reading = static_cast<Readings*>(context)->files[static_cast<std::size_t>(item)];
    reading.result = read_source(reading);
}

int take_source(void* context, long item, int worked)
{
    Readings& readings = *static_cast<Readings*>(context);
    SourceReading& reading = readings.files[static_cast<std::size_t>(item)];
    if (!worked)
        reading.result = read_source(reading);
    switch (reading.result) {
    case SOURCE_READ:
        readings.sources.texts[reading.path] = std::move(reading.text);
        break;
    case SOURCE_LEFT_OUT:
        readings.sources.left_out[reading.path] = reading.reason;
        break;
    case SOURCE_FAILED:
        std::fprintf(stderr, "Cannot read the source %s%s\n", reading.path.c_str(),
                     reading.reason.c_str());
        ++readings.sources.failures;
        break;
    default:
        break;
    }
    reading = SourceReading{};
    return 1;
}

}  // namespace

void read_program_sources(const ProgramModel& model, ProgramSources& sources)
{
    sources = ProgramSources{};
    Readings readings{{}, sources};
    for (auto& [path, claim] : source_claims(model))
        readings.files.push_back(SourceReading{path, claim, SOURCE_MISSING, {}, {}});
    OrderedWork work;
    work.count = static_cast<long>(readings.files.size());
    work.threads = file_faults_injected() || work.count < FILES_FOR_THREADS
                       ? 0
                       : worker_threads_for(work.count);
    work.context = &readings;
    work.work = read_on_worker;
    work.deliver = take_source;
    run_ordered_work(work);
}

bool source_line(const ProgramSources& sources, const std::string& path, long line,
                 std::string_view& text)
{
    const auto found = sources.texts.find(path);
    if (found == sources.texts.end() || line < 1)
        return false;
    const SourceText& source = found->second;
    const std::size_t number = static_cast<std::size_t>(line);
    if (number > source.line_starts.size() || source.bytes.empty())
        return false;
    const std::size_t start = source.line_starts[number - 1];
    std::size_t end = number < source.line_starts.size() ? source.line_starts[number] - 1
                                                         : source.bytes.size();
    if (end > start && source.bytes[end - 1] == '\n')
        --end;
    if (end > start && source.bytes[end - 1] == '\r')
        --end;
    text = std::string_view(source.bytes).substr(start, end - start);
    return true;
}
