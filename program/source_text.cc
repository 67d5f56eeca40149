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
#include "common/platform.h"
#include "common/source_digest.h"
#include "program/parallel_units.h"

namespace {

// Folds one `source` record into the claim for its path. The first record with a digest fills the
// claim; once it is known, a record with another size or digest clears `agreed`, and no later
// record sets it back.
void take_claim(SourceClaim& claim, const IndexSource& source)
{
    if (!claim.known) {
        claim = SourceClaim{true, true, source.size, source.digest};
        return;
    }
    if (claim.size != source.size || claim.digest != source.digest)
        claim.agreed = false;
}

// Fills `bytes`, which the caller has already sized to the expected length. Returns 1 when full, 0
// when the file ends early, and -1 on a failed read with errno in `number`.
int read_whole(int descriptor, std::string& bytes, int& number)
{
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = injected_read_failure()
                                ? -1
                                : read(descriptor, &bytes[filled], bytes.size() - filled);
        // A read interrupted by a signal has moved nothing, so it is tried again rather than
        // reported.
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

int not_read(SourceReading& reading, int number, int result)
{
    reading.number = number;
    return result;
}

// Runs the cheap checks first: claim, limit, size on disk, then content. Text is kept only on
// SOURCE_READ; the other results leave `reading.text` empty.
int read_source(SourceReading& reading)
{
    const SourceClaim& claim = reading.claim;
    if (!claim.known || !claim.agreed)
        return SOURCE_NO_DIGEST;
    if (claim.size > static_cast<unsigned long long>(SOURCE_TEXT_LIMIT))
        return SOURCE_TOO_LARGE;
    struct stat status;
    const int descriptor = open_existing_for_reading(reading.path, status);
    if (descriptor < 0) {
        // errno is saved at once, before another call can change it.
        const int number = errno;
        // These three codes mean no such file, or something that is not a file to read, and count
        // as missing. Others, such as EACCES, are failures that get told.
        const bool there = number != ENOENT && number != EINVAL && number != EISDIR;
        return not_read(reading, number, there ? SOURCE_FAILED : SOURCE_MISSING);
    }
    // A file of another size is another file: it is not read at all.
    if (static_cast<unsigned long long>(status.st_size) != claim.size) {
        close(descriptor);
        return SOURCE_DIFFERS;
    }
    std::string& bytes = reading.text.bytes;
    // The claimed size is allocated only now, when it is within the limit and equal to the size on
    // disk.
    bytes.assign(static_cast<std::size_t>(claim.size), '\0');
    int number = 0;
    const int whole = read_whole(descriptor, bytes, number);
    close(descriptor);
    if (whole < 0) {
        // Swapping with an empty string gives the memory back, which clear() need not do.
        std::string().swap(bytes);
        return not_read(reading, number, SOURCE_FAILED);
    }
    // A short read is caught before the digest is taken, as the tail of `bytes` would still be
    // zero filler.
    if (whole == 0 || digest_text(source_digest(bytes.data(), bytes.size())) != claim.digest) {
        std::string().swap(bytes);
        return SOURCE_DIFFERS;
    }
    reading.text.line_starts.push_back(0);
    for (const char* at = bytes.data(), *end = bytes.data() + bytes.size();;) {
        const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        // A feed that ends the file starts no further line: "a\nb\n" gives starts 0 and 2, not 4.
        // An empty file still gets the single start 0.
        if (feed == nullptr || static_cast<const char*>(feed) + 1 == end)
            break;
        at = static_cast<const char*>(feed) + 1;
        reading.text.line_starts.push_back(static_cast<std::size_t>(at - bytes.data()));
    }
    return SOURCE_READ;
}

// Work item for for_each_item: each call writes only the reading at its own place, so the vector
// must not change size meanwhile.
void read_source_item(void* context, long item)
{
    SourceReading& reading = (*static_cast<std::vector<SourceReading>*>(context))[static_cast<std::size_t>(item)];
    reading.result = read_source(reading);
}

const char* left_out_reason(int result)
{
    switch (result) {
    case SOURCE_NO_DIGEST: return "the index files give no one digest of it";
    case SOURCE_TOO_LARGE: return "it is larger than a source can be here (64 MiB)";
    default: return "the file differs from the one scanned";
    }
}

}  // namespace

std::map<std::string, SourceClaim> source_claims(const ProgramModel& model)
{
    std::map<std::string, SourceClaim> claims;
    for (const ProgramUnit& unit : model.units) {
        if (!unit.has_index)
            continue;
        // Kept per unit: a digest given by another unit's index does not count for this one.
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

void read_claimed_sources(std::vector<SourceReading>& readings)
{
    for_each_item(static_cast<long>(readings.size()), &readings, read_source_item);
}

void read_program_sources(const ProgramModel& model, ProgramSources& sources)
{
    sources = ProgramSources{};
    std::vector<SourceReading> readings;
    for (auto& [path, claim] : source_claims(model))
        readings.push_back(SourceReading{path, claim, SOURCE_MISSING, 0, {}});
    read_claimed_sources(readings);
    // Results are handled here, after the reading, so messages come in path order whatever thread
    // read which file.
    for (SourceReading& reading : readings) {
        switch (reading.result) {
        case SOURCE_READ:
            sources.texts[reading.path] = std::move(reading.text);
            break;
        case SOURCE_NO_DIGEST:
        case SOURCE_TOO_LARGE:
        case SOURCE_DIFFERS:
            sources.left_out[reading.path] = left_out_reason(reading.result);
            break;
        case SOURCE_FAILED:
            std::fprintf(stderr, "Cannot read the source %s%s\n", reading.path.c_str(),
                         file_failure_reason(reading.number, false).c_str());
            ++sources.failures;
            break;
        // SOURCE_MISSING: no text, no reason and no failure is recorded.
        default:
            break;
        }
    }
}

// `text` is a view into `sources`, good only while that entry stays unchanged; it is left as it
// was when the result is false.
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
