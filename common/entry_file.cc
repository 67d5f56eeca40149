// Reading an entry file.

#include "common/entry_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/file_names.h"
#include "common/platform.h"
#include "common/stb_record.h"

std::string entry_file_unit(const std::string& directory, const std::string& name)
{
    std::FILE* file = open_existing(directory + long_file_name(name, ".ENT"), "rb");
    // A name within the short limit gets no second try; for longer ones the whole name's file wins
    // when both exist.
    if (file == nullptr && name.size() > SHORT_NAME_LIMIT)
        file = open_existing(directory + short_file_name(name, ".ENT"), "rb");
    if (file == nullptr)
        return "";
    char text[TEXT_BUFFER_SIZE];
    const std::size_t length = std::fread(text, 1, TEXT_LIMIT, file);
    std::fclose(file);
    // The bytes read need not contain a NUL, so the search for one stops at the length read.
    std::string unit(text, strnlen(text, length));
    unit.resize(std::min(unit.size(), NAME_LIMIT));
    return unit;
}
