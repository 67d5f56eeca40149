// Helpers for the pass-2 tests: compact STB files and their dumps.

#include "xref/xref_test_files.h"

#include <sstream>

#include "common/stb_record.h"
#include "common/testing/test_support.h"

// Turns short text into STB records and back, and stands in for the start of the report pass.
// stb_bytes encodes triples of name, storage and category; dump_stb decodes a file into the same
// form, so a test can compare the two as text. next_pass is shared by the tests and has to be
// reset before a run.
NextPass next_pass;

// Counts starts rather than setting a flag, so a second start would show.
int record_next_pass(const std::string& program,
                     const std::vector<std::string>& arguments)
{
    ++next_pass.starts;
    next_pass.program = program;
    next_pass.arguments = arguments;
    return 0;
}

// The comma stays on the category when the text is split, as in "S,", and is taken off.
std::string stb_bytes(const std::string& records)
{
    std::string bytes;
    std::istringstream text(records);
    std::string name, storage, category;
    while (text >> name >> storage >> category) {
        if (!category.empty() && category.back() == ',')
            category.pop_back();
        StbRecord record;
        set_stb_name(record, name.c_str());
        const bool called_by = storage[0] == STORAGE_LETTER_CALLED_BY;
        record.size = called_by ? 0 : 4;
        record.type_letter = called_by ? CALLED_BY_FILLER_LETTER : TYPE_LETTER_REAL;
        record.declaration_letter =
            called_by ? CALLED_BY_FILLER_LETTER : DECLARATION_LETTER_IMPLICIT;
        record.storage_letter = storage[0];
        record.category_letter = category[0];
        unsigned char encoded[STB_RECORD_SIZE];
        encode_stb_record(record, encoded);
        // The length is given because the encoded bytes contain NULs.
        bytes.append(reinterpret_cast<const char*>(encoded), STB_RECORD_SIZE);
    }
    return bytes;
}

std::string dump_record(const StbRecord& record)
{
    return std::string(record.name) + " " + record.storage_letter + " " +
           record.category_letter;
}

std::string dump_stb(const std::string& path)
{
    const std::string bytes = read_file(path);
    std::string dump;
    std::size_t offset = 0;
    for (; offset + STB_RECORD_SIZE <= bytes.size(); offset += STB_RECORD_SIZE) {
        StbRecord record;
        decode_stb_record(reinterpret_cast<const unsigned char*>(bytes.data() + offset),
                          record);
        if (!dump.empty())
            dump += ", ";
        dump += dump_record(record);
    }
    // Bytes after the last whole record show as a count: 42 bytes give one record and " +4".
    if (offset < bytes.size())
        dump += " +" + std::to_string(bytes.size() - offset);
    return dump;
}
