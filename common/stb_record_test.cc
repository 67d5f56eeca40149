/*
 * Pins down the byte layout of the symbol table record and how the reader treats incomplete data.
 * Records are built in memory, encoded to strings and compared byte for byte, or decoded from
 * hand-made bytes. The last test sends encoded records through a temporary file cut at every
 * possible length.
 */
#include "common/stb_record.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string encoded(const StbRecord& record)
{
    unsigned char bytes[STB_RECORD_SIZE];
    encode_stb_record(record, bytes);
    // The length is passed explicitly because a record contains zero bytes, at which a plain C
    // string would end.
    return std::string(reinterpret_cast<char*>(bytes), STB_RECORD_SIZE);
}

}  // namespace

TEST(StbRecord, EncodesFieldsAtTheirOffsets)
{
    StbRecord record;
    // Two different bytes make the order visible: the low byte 02 must come first.
    record.size = 0x0102;
    set_stb_name(record, "SOLVE");
    record.type_letter = 'R';
    record.declaration_letter = 'I';
    record.storage_letter = 'L';
    record.category_letter = 'S';
    std::string expected("\x02\x01SOLVE", 7);
    // The name field has 32 bytes and SOLVE takes 5, leaving 27 zeros; 2 + 5 + 27 + 4 gives 38.
    expected.append(27, '\0');
    expected += "RILS";
    EXPECT_EQ(expected, encoded(record));
}

TEST(StbRecord, NegativeSizeRoundTrips)
{
    StbRecord record;
    record.size = -2;
    unsigned char bytes[STB_RECORD_SIZE];
    encode_stb_record(record, bytes);
    EXPECT_EQ(0xFE, bytes[0]);
    EXPECT_EQ(0xFF, bytes[1]);
    StbRecord back;
    decode_stb_record(bytes, back);
    EXPECT_EQ(-2, back.size);
}

TEST(StbRecord, DecodeCutsANameWithoutTerminator)
{
    unsigned char bytes[STB_RECORD_SIZE];
    std::memset(bytes, 'Q', sizeof bytes);
    StbRecord record;
    decode_stb_record(bytes, record);
    EXPECT_EQ(std::string(31, 'Q'), record.name);
    EXPECT_EQ('Q', record.category_letter);
}

TEST(StbRecord, CalledByRecordLayout)
{
    const StbRecord record = make_called_by_record("DRIVER", 'S');
    std::string expected("\0\0DRIVER", 8);
    // DRIVER takes 6 of the 32 name bytes, leaving 26 zeros before the four letters.
    expected.append(26, '\0');
    expected += "00CS";
    EXPECT_EQ(expected, encoded(record));
}

TEST(StbRecord, LongNamesAreCutToThirtyOne)
{
    StbRecord record;
    set_stb_name(record, std::string(40, 'N').c_str());
    EXPECT_EQ(31u, std::strlen(record.name));
}

TEST(StbRecord, ReaderTakesWholeRecordsOnlyFromATruncatedFile)
{
    std::string file_bytes;
    for (const char* name : {"A", "B", "C"}) {
        StbRecord record;
        set_stb_name(record, name);
        record.storage_letter = 'L';
        file_bytes += encoded(record);
    }
    for (std::size_t length = 0; length <= file_bytes.size(); ++length) {
        SCOPED_TRACE(length);
        FILE* file = std::tmpfile();
        std::fwrite(file_bytes.data(), 1, length, file);
        // A stream must be repositioned between writing and reading, and the reader has to start
        // at the first record.
        std::rewind(file);
        std::string names;
        StbRecord record;
        while (read_stb_record(file, record) != 0)
            names += record.name;
        std::fclose(file);
        // Integer division counts the whole records: 75 bytes give 1 and "A", 76 give 2 and "AB".
        EXPECT_EQ(std::string("ABC").substr(0, length / STB_RECORD_SIZE), names);
    }
}
