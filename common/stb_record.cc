// Field-by-field encoding of the 38-byte symbol table file record.

#include "common/stb_record.h"

#include <cstring>

void encode_stb_record(const StbRecord& record, unsigned char* bytes)
{
    // Conversion to unsigned is modulo 65536, so -2 becomes 0xFFFE and is stored as FE, FF. The
    // shift below then brings in no sign bits.
    const auto size = static_cast<uint16_t>(record.size);
    // Clearing first gives the unused tail of the name field its zeros, whatever the caller's
    // buffer held.
    std::memset(bytes, 0, STB_RECORD_SIZE);
    bytes[STB_SIZE_OFFSET] = static_cast<unsigned char>(size & 0xFF);
    bytes[STB_SIZE_OFFSET + 1] = static_cast<unsigned char>(size >> 8);
    // At most 31 characters are copied, to offsets 2 to 32, so offset 33 keeps its zero and ends
    // even the longest name.
    const std::size_t length = strnlen(record.name, NAME_LIMIT);
    std::memcpy(bytes + STB_NAME_OFFSET, record.name, length);
    bytes[STB_TYPE_OFFSET] = static_cast<unsigned char>(record.type_letter);
    bytes[STB_DECLARATION_OFFSET] =
        static_cast<unsigned char>(record.declaration_letter);
    bytes[STB_STORAGE_OFFSET] = static_cast<unsigned char>(record.storage_letter);
    bytes[STB_CATEGORY_OFFSET] =
        static_cast<unsigned char>(record.category_letter);
}

void decode_stb_record(const unsigned char* bytes, StbRecord& record)
{
    const auto size = static_cast<uint16_t>(
        bytes[STB_SIZE_OFFSET] | (bytes[STB_SIZE_OFFSET + 1] << 8));
    record.size = static_cast<int16_t>(size);
    std::memset(record.name, 0, sizeof record.name);
    const char* field = reinterpret_cast<const char*>(bytes + STB_NAME_OFFSET);
    // The field may lack a NUL, so the scan is bounded. The last byte of record.name stays zero
    // from the memset.
    std::memcpy(record.name, field, strnlen(field, NAME_LIMIT));
    record.type_letter = static_cast<char>(bytes[STB_TYPE_OFFSET]);
    record.declaration_letter = static_cast<char>(bytes[STB_DECLARATION_OFFSET]);
    record.storage_letter = static_cast<char>(bytes[STB_STORAGE_OFFSET]);
    record.category_letter = static_cast<char>(bytes[STB_CATEGORY_OFFSET]);
}

void set_stb_name(StbRecord& record, const char* name)
{
    // Clearing first leaves no remains of a longer earlier name. For the same reason `name` must
    // not point into this record's own name field.
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, name, strnlen(name, NAME_LIMIT));
}

StbRecord make_called_by_record(const char* caller_name, char caller_kind)
{
    // The size is not set below because the member initializer already makes it 0.
    StbRecord record;
    set_stb_name(record, caller_name);
    record.type_letter = CALLED_BY_FILLER_LETTER;
    record.declaration_letter = CALLED_BY_FILLER_LETTER;
    record.storage_letter = STORAGE_LETTER_CALLED_BY;
    record.category_letter = caller_kind;
    return record;
}

int read_stb_bytes(std::FILE* file, unsigned char* bytes)
{
    // With an element size of 1, fread counts bytes, so a partial record shows as a short count.
    // `bytes` may then be partly overwritten.
    return std::fread(bytes, 1, STB_RECORD_SIZE, file) == STB_RECORD_SIZE ? 1 : 0;
}

int read_stb_record(std::FILE* file, StbRecord& record)
{
    unsigned char bytes[STB_RECORD_SIZE];
    // Decoding waits for a whole record, so on a 0 return `record` keeps its former contents.
    if (read_stb_bytes(file, bytes) == 0)
        return 0;
    decode_stb_record(bytes, record);
    return 1;
}
