// The byte stream under the tokenizer.

#include "scan/source.h"

namespace {

constexpr long WINDOW_SIZE = 16 * 1024;

}  // namespace

// The window starts at the current position; a read error counts as the
// end of the file.
int source_refill(Source& source)
{
    if (std::fseek(source.file, source.position, SEEK_SET) != 0)
        return 0;
    const std::size_t count = std::fread(source.window.data(), 1,
                                         source.window.size(), source.file);
    source.window_start = source.position;
    source.window_length = static_cast<long>(count);
    return count > 0 ? 1 : 0;
}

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

