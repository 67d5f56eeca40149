#pragma once
// Caller recording: finds the symbol table file of a called unit, under
// its own short name or through the entry file of an entry name, and
// appends a called-by record unless the file's trailing run of called-by
// records already names the caller. The driver decides who the caller is.

#include <cstdio>
#include <string>

#include "common/stb_record.h"

// Appends `called_by` (made by make_called_by_record, so its name is
// already cut to 31 characters) to the STB file of `callee_name`, unless
// that file already lists the caller. Every failure is a message; the
// driver goes on either way.
void record_caller(const StbRecord& called_by, const char* callee_name);

// True when `name` holds "/" or "\": such a name would lead out of the
// current directory, where callee and entry files must lie.
bool names_outside_directory(const std::string& name);

// The number of whole 38-byte records in `file`, counted from its start
// (a damaged short tail is not one); -1 when the length cannot be told.
// Leaves the file position undefined.
long whole_record_count(std::FILE* file);

// True when one of the called-by records that end `file` (the records
// before `record_count`, walked backwards while their storage letter is
// "C") carries `caller_name`. Pass-1 records are never compared.
bool lists_caller(std::FILE* file, long record_count, const char* caller_name);

// Writes "Cannot write %s" for a file that could not be written whole.
void report_write_failure(const std::string& file_name);
