// STB files and units from the compact text of the tests.

#include "program/testing/program_fixtures.h"

#include <algorithm>
#include <sstream>

#include "common/stb_record.h"
#include "common/testing/test_support.h"

// Builds test input from short texts along two separate paths. For STB files, stb_bytes splits the
// text into pairs of a name and its letters, has raw_record make one record of STB_RECORD_SIZE
// bytes from each pair and joins them in text order; write_stb puts the result in a file.
// unit_from_text makes no records: it fills a ProgramUnit in memory directly.
std::string raw_record(const std::string& name, char storage, char category)
{
    std::string bytes(STB_RECORD_SIZE, '\0');
    bytes[STB_SIZE_OFFSET] = 4;
    // Both counts stop at STB_NAME_FIELD, so as many bytes go in as come out and the later offsets
    // hold.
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
    // A name without letters after it ends the loop and adds no record; a single letter makes
    // at(1) throw.
    while (words >> name >> letters)
        bytes += raw_record(name, letters.at(0), letters.at(1));
    return bytes;
}

void write_stb(const std::string& path, const std::string& records)
{
    write_file(path, stb_bytes(records));
}

ProgramUnit unit_from_text(const std::string& text, const std::string& path)
{
    ProgramUnit unit;
    std::istringstream words(text);
    std::string kind;
    words >> unit.name >> kind;
    unit.kind = kind.at(0);
    unit.path = path.empty() ? unit.name + ".STB" : path;
    std::string word;
    while (words >> word) {
        if (word[0] == '=') {
            unit.entries.push_back(word.substr(1));
            continue;
        }
        const bool caller = word[0] == '<';
        // Cuts ":K" off the end and "<" off the front: "<MAIN:X" has 7 characters, so 4 are taken
        // from position 1, "MAIN".
        const std::string name = word.substr(caller ? 1 : 0, word.size() - (caller ? 3 : 2));
        if (caller) {
            unit.callers.push_back({name, word.back(), -1, -1});
        } else {
            ProgramCall call;
            call.symbol.name = name;
            call.symbol.storage_letter = STORAGE_LETTER_EXTERNAL;
            call.symbol.category_letter = word.back();
            unit.calls.push_back(call);
        }
    }
    return unit;
}
