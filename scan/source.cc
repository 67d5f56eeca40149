// The byte stream under the tokenizer: each file is read whole once.

#include "scan/source.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "common/file_io.h"

namespace {

constexpr long FIRST_CAPACITY = 64 * 1024;

// Grows the buffer to hold at least `needed` bytes; false without memory.
bool make_room(unsigned char*& bytes, long& capacity, long needed)
{
    if (needed <= capacity)
        return true;
    long grown = capacity < FIRST_CAPACITY ? FIRST_CAPACITY : capacity;
    while (grown < needed)
        grown *= 2;
    void* moved = std::realloc(bytes, static_cast<std::size_t>(grown));
    if (moved == nullptr)
        return false;
    bytes = static_cast<unsigned char*>(moved);
    capacity = grown;
    return true;
}

// The file's own size gives the first capacity; a file that grows while
// it is read before its told size is reached is read to its end. A read
// error is a failure, never the end of the file: a unit cut short there
// would pass for a whole one. The descriptor is left open.
int read_descriptor(Source& source, int descriptor, long expected)
{
    unsigned char* bytes = nullptr;
    long capacity = 0;
    long size = 0;
    long wanted = expected + 1;
    for (;;) {
        if (!make_room(bytes, capacity, wanted)) {
            std::free(bytes);
            errno = ENOMEM;
            return 0;
        }
        const ssize_t count =
            injected_read_failure()
                ? -1
                : read(descriptor, bytes + size, static_cast<std::size_t>(capacity - size));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int number = errno;
            std::free(bytes);
            errno = number;
            return 0;
        }
        if (count == 0)
            break;
        size += static_cast<long>(count);
        if (size == expected)
            break;  // as large as its status told: no second read for the end
        if (size == capacity)
            wanted = capacity + 1;
    }
    // A line feed past the end: walks over words and blanks stop there
    // without a size check.
    if (!make_room(bytes, capacity, size + 1)) {
        std::free(bytes);
        errno = ENOMEM;
        return 0;
    }
    bytes[size] = '\n';
    source.bytes = bytes;
    source.size = size;
    source.position = 0;
    return 1;
}

}  // namespace

int source_load(Source& source, int descriptor, long size)
{
    source_close(source);
    const int loaded = read_descriptor(source, descriptor, size);
    const int number = errno;
    close(descriptor);
    errno = number;
    return loaded;
}

void source_close(Source& source)
{
    std::free(source.bytes);
    source = Source{};
}
