#pragma once
// A source file held whole in memory and read one byte at a time, with
// the reading position as a byte offset: looking ahead and going back are
// index arithmetic, and the file is opened, read and closed once.

#include <cstdio>
#include <cstring>

constexpr int SOURCE_END = -1;

// Past the file's last byte, at bytes[size], a loaded file has a line
// feed of its own that no item reads: a walk over a line or a word stops
// there without comparing its offset with the size at every byte.
struct Source {
    unsigned char* bytes = nullptr;  // the whole file (malloc'd), and the line feed
    long size = 0;
    long position = 0;  // offset of the next byte to read
};

// Reads the whole of the regular file open on `descriptor`, `size` bytes
// as its status told (more when it has grown), and closes it. 1 on
// success; 0 with errno set when it cannot be read or no memory is left
// for it, and then nothing is kept.
int source_load(Source& source, int descriptor, long size);
void source_close(Source& source);

// The next byte (0..255) or SOURCE_END; the position moves on by one
// unless the input has ended.
inline int source_get(Source& source)
{
    if (source.position >= source.size)
        return SOURCE_END;
    return source.bytes[source.position++];
}

// The byte `ahead` places after the position, or SOURCE_END; moves nothing.
inline int source_peek(const Source& source, long ahead)
{
    const long at = source.position + ahead;
    return at < source.size ? source.bytes[at] : SOURCE_END;
}

inline long source_tell(const Source& source)
{
    return source.position;
}

inline void source_seek(Source& source, long position)
{
    if (position < 0)
        position = 0;
    source.position = position > source.size ? source.size : position;
}

// The offset of the next line feed at or after the position, or the size
// of the file when no line feed follows.
inline long source_line_feed(const Source& source)
{
    if (source.position >= source.size)
        return source.size;
    const void* found = std::memchr(source.bytes + source.position, '\n',
                                    static_cast<std::size_t>(source.size - source.position));
    return found == nullptr ? source.size
                            : static_cast<const unsigned char*>(found) - source.bytes;
}
