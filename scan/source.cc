// The byte stream under the tokenizer.

#include "scan/source.h"

namespace {

constexpr long WINDOW_SIZE = 16 * 1024;

// Loads the window so that it starts at the current position. 0 when no
// byte could be read there (end of file or a read error).
int refill(Source& source)
{
    if (std::fseek(source.file, source.position, SEEK_SET) != 0)
        return 0;
    const std::size_t count = std::fread(source.window.data(), 1,
                                         source.window.size(), source.file);
    source.window_start = source.position;
    source.window_length = static_cast<long>(count);
    return count > 0 ? 1 : 0;
}

}  // namespace

int source_attach(Source& source, std::FILE* file)
{
    source.file = file;
    source.position = 0;
    source.window_start = 0;
    source.window_length = 0;
    source.window.assign(WINDOW_SIZE, 0);
    return 1;
}

void source_close(Source& source)
{
    if (source.file != nullptr)
        std::fclose(source.file);
    source.file = nullptr;
    source.window.clear();
    source.window.shrink_to_fit();
}

int source_get(Source& source)
{
    long offset = source.position - source.window_start;
    if (offset < 0 || offset >= source.window_length) {
        if (refill(source) == 0)
            return SOURCE_END;
        offset = 0;
    }
    ++source.position;
    return source.window[static_cast<std::size_t>(offset)];
}

long source_tell(const Source& source)
{
    return source.position;
}

void source_seek(Source& source, long position)
{
    source.position = position < 0 ? 0 : position;
}
