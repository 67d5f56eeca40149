#pragma once
// Caller recording: finds a called unit's STB file, by its short name or
// through an entry file, and appends a called-by record unless the file's
// trailing called-by run names the caller already. Deciding the caller is not here.

#include <cstdio>
#include <string>

#include "common/stb_record.h"

// Appends `called_by` (made by make_called_by_record, so its name is
// already cut to 31 characters) to the STB file of `callee_name`, unless
// that file already lists the caller. Every failure is a message; the
// driver goes on either way.
void record_caller(const StbRecord& called_by, const char* callee_name);

// The number of whole 38-byte records in `file`, counted from its start
// (a damaged short tail is not one); -1 when the length cannot be told.
// Leaves the file position undefined.
long whole_record_count(std::FILE* file);

// Writes "Cannot write %s" for a file that could not be written whole.
void report_write_failure(const std::string& file_name);
