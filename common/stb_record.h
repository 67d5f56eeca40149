#pragma once
// The symbol table file record shared by the three passes: its layout,
// the letters of its four one-letter fields, and field-by-field encoding.
// Reading and writing whole files belongs to each pass, not here.

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Layout of one 38-byte record; the 16-bit size is little-endian.
constexpr std::size_t STB_RECORD_SIZE = 38;
constexpr std::size_t STB_SIZE_OFFSET = 0;
constexpr std::size_t STB_NAME_OFFSET = 2;
constexpr std::size_t STB_NAME_FIELD = 32;
constexpr std::size_t STB_TYPE_OFFSET = 34;
constexpr std::size_t STB_DECLARATION_OFFSET = 35;
constexpr std::size_t STB_STORAGE_OFFSET = 36;
constexpr std::size_t STB_CATEGORY_OFFSET = 37;

// Names in the symbol table and in STB files keep at most 31 characters.
constexpr std::size_t NAME_LIMIT = 31;
// Names and file names live in buffers of 256 bytes: 255 characters + NUL.
constexpr std::size_t TEXT_LIMIT = 255;
constexpr std::size_t TEXT_BUFFER_SIZE = TEXT_LIMIT + 1;

// Type letters (offset 34).
constexpr char TYPE_LETTER_REAL = 'R';
constexpr char TYPE_LETTER_INTEGER = 'I';
constexpr char TYPE_LETTER_CHARACTER = 'C';
constexpr char TYPE_LETTER_COMPLEX = 'O';
constexpr char TYPE_LETTER_LOGICAL = 'L';

// Declaration letters (offset 35).
constexpr char DECLARATION_LETTER_DECLARED = 'E';
constexpr char DECLARATION_LETTER_IMPLICIT = 'I';

// Storage letters (offset 36).
constexpr char STORAGE_LETTER_LOCAL = 'L';
constexpr char STORAGE_LETTER_BLANK_COMMON = 'B';
constexpr char STORAGE_LETTER_NAMED_COMMON = 'N';
constexpr char STORAGE_LETTER_ARGUMENT = 'A';
constexpr char STORAGE_LETTER_PARAMETER = 'P';
constexpr char STORAGE_LETTER_EXTERNAL = 'E';
constexpr char STORAGE_LETTER_CALLED_BY = 'C';

// Category letters (offset 37).
constexpr char CATEGORY_LETTER_FUNCTION = 'F';
constexpr char CATEGORY_LETTER_ARRAY = 'A';
constexpr char CATEGORY_LETTER_VARIABLE = 'V';
constexpr char CATEGORY_LETTER_SUBROUTINE = 'S';
constexpr char CATEGORY_LETTER_PARAMETER = 'P';
constexpr char CATEGORY_LETTER_BLOCK_DATA = 'B';
constexpr char CATEGORY_LETTER_PROGRAM = 'X';
constexpr char CATEGORY_LETTER_COMMON_BLOCK = 'N';
constexpr char CATEGORY_LETTER_STATEMENT_FUNCTION = 'T';

// Type and declaration letter of a called-by record: the digit zero.
constexpr char CALLED_BY_FILLER_LETTER = '0';

// One record, decoded. `name` always holds a NUL within its 32 bytes.
struct StbRecord {
    int16_t size = 0;
    char name[STB_NAME_FIELD] = {};
    char type_letter = 0;
    char declaration_letter = 0;
    char storage_letter = 0;
    char category_letter = 0;
};

// Encodes `record` into 38 bytes. The name bytes after its NUL are zero.
void encode_stb_record(const StbRecord& record, unsigned char* bytes);

// Decodes 38 bytes. A name field without a NUL (a damaged file) is cut
// at NAME_LIMIT characters.
void decode_stb_record(const unsigned char* bytes, StbRecord& record);

// Copies `name` into the record's name field, cut at NAME_LIMIT characters.
void set_stb_name(StbRecord& record, const char* name);

// The record that pass 2 appends to a callee's file: size 0, the caller's
// name, "0", "0", storage "C" and the caller's kind letter.
StbRecord make_called_by_record(const char* caller_name, char caller_kind);

// Reads the next 38 bytes of an STB file into `bytes`; 1 when a whole
// record was read, 0 at the end, on a read error, or for a trailing part
// shorter than a record (a damaged file), which is not a record.
int read_stb_bytes(std::FILE* file, unsigned char* bytes);

// The same, decoded.
int read_stb_record(std::FILE* file, StbRecord& record);
