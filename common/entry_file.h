#pragma once
// Reading an entry file: the name of the unit that holds an entry. The
// standard reading names entry files after the whole name, the default
// reading after 8 characters; both are looked for.

#include <string>

// The unit named in the entry file of `name` in `directory` (empty, or
// ending in its separator): the whole name's file first, then the
// 8-character one. The name is cut at its NUL and at 31 characters, as a
// unit name is. An EXISTING_* result (common/platform.h): EXISTING_READ
// with the unit in `unit` (empty when the file names nothing),
// EXISTING_MISSING when there is no such file or `name` would lead out of
// `directory`, else the file that could not be read in `path` and errno
// set.
int read_entry_file(const std::string& directory, const std::string& name, std::string& unit,
                    std::string& path);

// The same, empty for anything but a file read.
std::string entry_file_unit(const std::string& directory, const std::string& name);
