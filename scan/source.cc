// The byte stream under the tokenizer: each file is read whole once.

#include "scan/source.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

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

}  // namespace

// The file's own size gives the first capacity; a file that grows while
// it is read is read to its end all the same. A read error ends the
// reading as the end of the file would.
int source_load(Source& source, std::FILE* file)
{
    source_close(source);
    struct stat status;
    int reason = 0;
    if (fstat(fileno(file), &status) != 0)
        reason = errno;
    else if (S_ISDIR(status.st_mode))
        reason = EISDIR;
    else if (!S_ISREG(status.st_mode))
        reason = EINVAL;  // a device or pipe could be read forever
    if (reason != 0) {
        std::fclose(file);
        errno = reason;
        return 0;
    }
    unsigned char* bytes = nullptr;
    long capacity = 0;
    long size = 0;
    long wanted = static_cast<long>(status.st_size) + 1;
    for (;;) {
        if (!make_room(bytes, capacity, wanted)) {
            std::free(bytes);
            std::fclose(file);
            errno = ENOMEM;
            return 0;
        }
        const std::size_t count = std::fread(bytes + size, 1,
                                             static_cast<std::size_t>(capacity - size), file);
        size += static_cast<long>(count);
        if (count == 0 || size < capacity)
            break;
        wanted = capacity + 1;
    }
    std::fclose(file);
    source.bytes = bytes;
    source.size = size;
    source.position = 0;
    return 1;
}

void source_close(Source& source)
{
    std::free(source.bytes);
    source = Source{};
}
