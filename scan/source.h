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

// The next byte (0..255) or SOURCE_END; the position moves on by one
// unless the input has ended.
int source_get(Source& source);

long source_tell(const Source& source);
void source_seek(Source& source, long position);
