#pragma once
// Test helpers of pass 3: STB file contents built record by record, the
// way pass 1 and pass 2 write them.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/stb_record.h"

// One record: size, name, and the type, declaration, storage and category
// letters in this order ("RIAV").
struct RecordFields {
    int16_t size;
    const char* name;
    const char* letters;
};

inline std::string stb_bytes(std::initializer_list<RecordFields> records)
{
    std::string bytes;
    for (const RecordFields& fields : records) {
        StbRecord record;
        record.size = fields.size;
        set_stb_name(record, fields.name);
        record.type_letter = fields.letters[0];
        record.declaration_letter = fields.letters[1];
        record.storage_letter = fields.letters[2];
        record.category_letter = fields.letters[3];
        unsigned char encoded[STB_RECORD_SIZE];
        encode_stb_record(record, encoded);
        bytes.append(reinterpret_cast<const char*>(encoded), STB_RECORD_SIZE);
    }
    return bytes;
}
