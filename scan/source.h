#pragma once
// An open source file read one byte at a time, with the stream position
// as a byte offset that can be moved back and forth freely. Reading goes
// through a window of the file, so moving back within it costs nothing.

#include <cstdio>
#include <vector>

constexpr int SOURCE_END = -1;

struct Source {
    std::FILE* file = nullptr;
    long position = 0;  // offset of the next byte to read
    long window_start = 0;
    long window_length = 0;
    std::vector<unsigned char> window;
};

// Takes over an open file (opened in binary mode). 1 on success.
int source_attach(Source& source, std::FILE* file);
void source_close(Source& source);

// Loads the window at the current position; 0 when no byte is there.
int source_refill(Source& source);

// The next byte (0..255) or SOURCE_END; the position moves on by one
// unless the input has ended. Inline: the tokenizer calls it per byte.
inline int source_get(Source& source)
{
    long offset = source.position - source.window_start;
    if (offset < 0 || offset >= source.window_length) {
        if (source_refill(source) == 0)
            return SOURCE_END;
        offset = 0;
    }
    ++source.position;
    return source.window[static_cast<std::size_t>(offset)];
}

inline long source_tell(const Source& source)
{
    return source.position;
}

inline void source_seek(Source& source, long position)
{
    source.position = position < 0 ? 0 : position;
}
