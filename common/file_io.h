#pragma once
// Every file that a pass creates, writes, closes, renames or removes goes
// through these functions, so that a failure is seen in one place.
// Opening existing files to read them is the platform layer's job.

#include <cstddef>
#include <cstdio>

enum FileMode { FILE_BINARY = 0, FILE_TEXT = 1 };

// Creates `path` for writing, truncating an existing file. Null on failure.
FILE* create_file(const char* path, FileMode mode);

// Writes `length` bytes; 1 when all were written, else 0.
int write_bytes(FILE* file, const void* bytes, std::size_t length);

// Writes formatted text; 1 on success, else 0.
int write_text(FILE* file, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Closes a file that was written; 1 when every write and the close
// succeeded, else 0. The file is closed either way.
int close_file(FILE* file);

// Renames or removes a file; 1 on success, else 0.
int rename_file(const char* from, const char* to);
int remove_file(const char* path);

// Fault injection for tests: every create, write, close and rename is
// counted, and the call numbered `call` (1 is the next one) fails as on a
// full device (ENOSPC); 0 injects nothing. A failing close still closes.
void inject_file_fault(long call);

// The calls counted since the last inject_file_fault.
long counted_file_calls();
