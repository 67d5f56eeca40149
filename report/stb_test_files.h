#pragma once
// Test helpers of pass 3: STB file contents built record by record, the
// way pass 1 and pass 2 write them.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/stb_record.h"

// One record: size, name, and the type, declaration, storage and category
// letters in this order ("RIAV").
struct RecordSpec {
    int16_t size;
    const char* name;
    const char* letters;
};

inline std::string stb_bytes(std::initializer_list<RecordSpec> records)
{
    std::string bytes;
    for (const RecordSpec& spec : records) {
        StbRecord record;
        record.size = spec.size;
        set_stb_name(record, spec.name);
        record.type_letter = spec.letters[0];
        record.declaration_letter = spec.letters[1];
        record.storage_letter = spec.letters[2];
        record.category_letter = spec.letters[3];
        unsigned char encoded[STB_RECORD_SIZE];
        encode_stb_record(record, encoded);
        bytes.append(reinterpret_cast<const char*>(encoded), STB_RECORD_SIZE);
    }
    return bytes;
}
