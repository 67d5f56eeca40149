// Writing STB files from the compact text of the MODGRAPH tests.

#include "graph/graph_test_files.h"

#include <algorithm>
#include <sstream>

#include "common/stb_record.h"
#include "common/testing/test_support.h"

// Turns pairs of words, a name and its letters, into fixed-size binary records. stb_bytes splits
// the text at white space and appends one raw_record result per pair, and write_stb hands the
// joined bytes to write_file.
std::string raw_record(const std::string& name, char storage, char category)
{
    std::string bytes(STB_RECORD_SIZE, '\0');
    bytes[STB_SIZE_OFFSET] = 4;
    // Both lengths stop at STB_NAME_FIELD, so the text put in is as long as what it replaces and
    // later fields keep their offsets.
    bytes.replace(STB_NAME_OFFSET, std::min(name.size(), STB_NAME_FIELD), name, 0,
                  STB_NAME_FIELD);
    const bool called_by = storage == STORAGE_LETTER_CALLED_BY;
    bytes[STB_TYPE_OFFSET] = called_by ? CALLED_BY_FILLER_LETTER : TYPE_LETTER_REAL;
    bytes[STB_DECLARATION_OFFSET] =
        called_by ? CALLED_BY_FILLER_LETTER : DECLARATION_LETTER_IMPLICIT;
    bytes[STB_STORAGE_OFFSET] = storage;
    bytes[STB_CATEGORY_OFFSET] = category;
    return bytes;
}

std::string stb_bytes(const std::string& records)
{
    std::istringstream words(records);
    std::string name;
    std::string letters;
    std::string bytes;
    while (words >> name >> letters)
        bytes += raw_record(name, letters.at(0), letters.at(1));
    return bytes;
}

void write_stb(const std::string& path, const std::string& records)
{
    write_file(path, stb_bytes(records));
}
