// Reading an entry file.

#include "common/entry_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/file_names.h"
#include "common/platform.h"
#include "common/stb_record.h"

// Finds the unit that holds an entry by reading the small file named after that entry. The lookup
// builds a path from the directory and the name, tries the long form before the short one, and
// cuts the contents down to a unit name; the second function wraps it for callers that need no
// reason for a failure.
int read_entry_file(const std::string& directory, const std::string& name, std::string& unit,
                    std::string& path)
{
    unit.clear();
    path.clear();
    // A name read from a damaged file may hold a path: no such name leads
    // out of the directory.
    if (name.find_first_of("/\\") != std::string::npos)
        return EXISTING_MISSING;
    ExistingFile file;
    path = directory + long_file_name(name, ".ENT");
    int result = read_existing_file(path, file, TEXT_LIMIT);
    // Only a missing file leads to the second try: one that is there but unreadable is reported
    // under its own path.
    if (result == EXISTING_MISSING && name.size() > SHORT_NAME_LIMIT) {
        path = directory + short_file_name(name, ".ENT");
        result = read_existing_file(path, file, TEXT_LIMIT);
    }
    if (result != EXISTING_READ)
        return result;
    const std::size_t length = std::min<std::size_t>(file.bytes.size(), TEXT_LIMIT);
    // The bytes need not hold a NUL, so the search for one stops at `length`.
    unit.assign(file.bytes.data(), strnlen(file.bytes.data(), length));
    unit.resize(std::min(unit.size(), NAME_LIMIT));
    return EXISTING_READ;
}

std::string entry_file_unit(const std::string& directory, const std::string& name)
{
    std::string unit;
    std::string path;
    return read_entry_file(directory, name, unit, path) == EXISTING_READ ? unit : std::string();
}
