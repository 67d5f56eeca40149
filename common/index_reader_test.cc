/*
 * Checks the index text reader, its field escapes and the source digest through their public
 * functions. One sample text serves three of the tests: it is parsed as it stands, cut down to a
 * version 1 index, and written to disk to be read as a file. A table of faulty texts must be
 * refused with a one-line reason. The digest tests share nothing with the index tests; they
 * compare with known values and with a plain loop over the bytes.
 */
#include "common/index_reader.h"
#include "common/source_digest.h"

#include <cstring>

#include <string>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"

namespace {

// The layout numbers agree with each other: IFLAG takes 4 bytes at offset 0, TOL follows at 4 with
// 3 elements of 4 bytes, which gives the block's length of 16, and TOL(2) lies at 8. The last
// record is of a kind the reader does not know, and the text must parse all the same.
const std::string good_index =
    "MODLEX-INDEX\t2\n"
    "unit\tSETUP\tSUBROUTINE\tsrc/a b.for\t3\t20\n"
    "source\tsrc/a b.for\t0\tcbf29ce484222325\n"
    "entry\tRESET\t12\tsrc/a b.for\n"
    "include\tctl.inc\tsrc/ctl.inc\t5\tsrc/a b.for\n"
    "common\tCTL\t2\tsrc/ctl.inc\t16\n"
    "member\tCTL\t1\tIFLAG\tINTEGER\t4\t\t1\t0\t2\tsrc/ctl.inc\n"
    "member\tCTL\t2\tTOL\tREAL\t4\t(3)\t3\t4\t2\tsrc/ctl.inc\n"
    "equivalence\t1\tTOL(2)\t0\t8\tsrc/a b.for\n"
    "name\tIFLAG\t2\tdeclared\tiFlag\tsrc/ctl.inc\n"
    "parameter\tMSG\t'a\\tb\\\\c'\n"
    "argument\t\t1\tN\t\n"
    "argument\tRESET\t2\tWORK\t(0:N,*)\n"
    "argument\tRESET\t3\t*\t*\n"
    "prologue\tsrc/a b.for\t1\t2\n"
    "use\tIFLAG\tset\t13\t7\tsrc/a b.for\n"
    "call\t1\tCHECK\t14\t12\tsrc/a b.for\tcall\t2\n"
    "actual\t1\t1\tlabel\t*10\t\t\t0\n"
    "actual\t1\t2\tname\tTOL\tREAL\t4\t1\n"
    "call\t2\tF\t15\t9\tsrc/a b.for\tfunction\t0\n"
    "later\tsome\trecord\n";

}  // namespace

TEST(IndexFile, ReadsEveryRecord)
{
    UnitIndex index;
    std::string error;
    // ASSERT ends the test at once, here and at the size checks below, so that no element of an
    // empty vector is read after a failure; the EXPECT lines let the rest run on.
    ASSERT_EQ(INDEX_READ, parse_index_text(good_index, index, error)) << error;
    EXPECT_EQ("SETUP", index.name);
    EXPECT_EQ("SUBROUTINE", index.kind);
    EXPECT_EQ("src/a b.for", index.source);
    EXPECT_EQ(3, index.first_line);
    EXPECT_EQ(20, index.last_line);
    ASSERT_EQ(1u, index.sources.size());
    EXPECT_EQ("src/a b.for", index.sources[0].path);
    EXPECT_EQ(0u, index.sources[0].size);
    EXPECT_EQ("cbf29ce484222325", index.sources[0].digest);
    ASSERT_EQ(1u, index.entries.size());
    EXPECT_EQ(12, index.entries[0].line);
    ASSERT_EQ(1u, index.includes.size());
    EXPECT_EQ("src/ctl.inc", index.includes[0].opened);
    ASSERT_EQ(1u, index.commons.size());
    EXPECT_EQ("16", index.commons[0].length);
    ASSERT_EQ(2u, index.members.size());
    EXPECT_EQ("(3)", index.members[1].dimensions);
    // Two TABs in a row enclose an empty field. Were they taken as one separator, the fields after
    // it would move up by one.
    EXPECT_EQ("", index.members[0].dimensions);
    EXPECT_EQ(2, index.members[1].position);
    EXPECT_EQ("4", index.members[1].offset);
    ASSERT_EQ(1u, index.equivalences.size());
    EXPECT_EQ("TOL(2)", index.equivalences[0].element);
    ASSERT_EQ(1u, index.names.size());
    EXPECT_EQ("iFlag", index.names[0].spelling);
    ASSERT_EQ(1u, index.parameters.size());
    // The sample holds a backslash and a "t", then two backslashes; the value must come back with
    // one real TAB and one backslash.
    EXPECT_EQ("'a\tb\\c'", index.parameters[0].value);
    ASSERT_EQ(3u, index.arguments.size());
    EXPECT_EQ("", index.arguments[0].entry);
    EXPECT_EQ("RESET", index.arguments[1].entry);
    EXPECT_EQ(2, index.arguments[1].position);
    EXPECT_EQ("(0:N,*)", index.arguments[1].dimensions);
    EXPECT_EQ("*", index.arguments[2].name);
    ASSERT_EQ(1u, index.prologues.size());
    EXPECT_EQ(2, index.prologues[0].last_line);
    ASSERT_EQ(1u, index.uses.size());
    EXPECT_EQ("set", index.uses[0].role);
    EXPECT_EQ(7, index.uses[0].column);
    ASSERT_EQ(2u, index.calls.size());
    EXPECT_EQ("call", index.calls[0].kind);
    EXPECT_EQ(2, index.calls[0].arguments);
    // A count of 0 is valid here, unlike a call's site number, which starts from 1.
    EXPECT_EQ(0, index.calls[1].arguments);
    ASSERT_EQ(2u, index.actuals.size());
    EXPECT_EQ("label", index.actuals[0].what);
    EXPECT_EQ("", index.actuals[0].type);
    EXPECT_EQ(1, index.actuals[1].rank);
    EXPECT_EQ("TOL", index.actuals[1].text);
}

// A file of version 1 still reads, without the records of version 2.
TEST(IndexFile, ReadsVersionOne)
{
    const std::size_t head_end = good_index.find('\n') + 1;
    // Keeps what lies between the first line and the first "argument", so the text ends with the
    // parameter record's line feed. This needs the version 1 records to come first in the sample,
    // with that word nowhere among them.
    const std::string version_1 =
        "MODLEX-INDEX\t1\n" +
        good_index.substr(head_end, good_index.find("argument") - head_end);
    UnitIndex index;
    std::string error;
    ASSERT_EQ(INDEX_READ, parse_index_text(version_1, index, error)) << error;
    EXPECT_EQ(1u, index.names.size());
    EXPECT_EQ(1u, index.parameters.size());
    EXPECT_TRUE(index.arguments.empty());
    EXPECT_TRUE(index.uses.empty());
}

TEST(IndexFile, EscapesRoundTrip)
{
    // Holds each of the four characters that are escaped. Written raw, the TAB would split the
    // field and the line feed would end the record.
    const std::string field = "a\tb\rc\nd\\e";
    EXPECT_EQ("a\\tb\\rc\\nd\\\\e", escape_index_field(field));
    UnitIndex index;
    std::string error;
    const std::string text = std::string(INDEX_FIRST_LINE) + "unit\tU\tPROGRAM\t" +
                             escape_index_field(field) + "\t1\t1\n";
    ASSERT_EQ(INDEX_READ, parse_index_text(text, index, error)) << error;
    EXPECT_EQ(field, index.source);
}

// Each case should have a single fault, so that a refusal can be put down to it; `what` names the
// case when a check fails.
TEST(IndexFile, RejectsDamagedFiles)
{
    const std::string head = INDEX_FIRST_LINE;
    const std::string unit = "unit\tU\tPROGRAM\ta.for\t1\t9\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"foreign first line", "MODLEX-INDEX\t3\n" + unit},
        {"first line only", head},
        {"unit not second", head + "name\tX\t1\tused\tx\ta.for\n" + unit},
        {"two units", head + unit + unit},
        {"too few unit fields", head + "unit\tU\tPROGRAM\ta.for\t1\n"},
        {"too few member fields", head + unit + "member\tB\t1\tX\tREAL\t4\t\t1\t0\t2\n"},
        {"line not a number", head + unit + "entry\tE\tx7\ta.for\n"},
        {"line zero", head + unit + "entry\tE\t0\ta.for\n"},
        {"line negative", head + unit + "entry\tE\t-3\ta.for\n"},
        {"line too large", head + unit + "entry\tE\t99999999999\ta.for\n"},
        {"last before first", head + "unit\tU\tPROGRAM\ta.for\t9\t1\n"},
        {"cut short", head + unit + "name\tX\t1\tus"},
        {"raw carriage return", head + "unit\tU\tPROGRAM\ta.for\r\t1\t9\n"},
        {"bad escape", head + unit + "parameter\tP\t'\\q'\n"},
        {"source size not a number", head + unit + "source\ta.for\t1e3\tcbf29ce484222325\n"},
        {"source digest short", head + unit + "source\ta.for\t10\tcbf29ce48422232\n"},
        {"source digest not hexadecimal", head + unit + "source\ta.for\t10\tCBF29CE484222325\n"},
        {"source without path", head + unit + "source\t\t10\tcbf29ce484222325\n"},
        {"escape at line end", head + unit + "parameter\tP\t\\\n"},
        {"argument position zero", head + unit + "argument\t\t0\tN\t\n"},
        {"argument without name", head + unit + "argument\t\t1\t\t\n"},
        {"prologue last before first", head + unit + "prologue\ta.for\t5\t4\n"},
        {"use column zero", head + unit + "use\tX\tset\t3\t0\ta.for\n"},
        {"too few use fields", head + unit + "use\tX\tset\t3\t7\n"},
        {"call count negative", head + unit + "call\t1\tF\t3\t7\ta.for\tcall\t-1\n"},
        {"call site zero", head + unit + "call\t0\tF\t3\t7\ta.for\tcall\t1\n"},
        {"actual rank not a number", head + unit + "actual\t1\t1\tname\tX\tREAL\t4\tx\n"},
        {"too few actual fields", head + unit + "actual\t1\t1\tname\tX\tREAL\t4\n"},
        {"overlong line", head + unit + "parameter\tP\t" + std::string(70000, 'x') + "\n"},
    };
    // The index and the reason are new for each case, so a reason left by the case before cannot
    // satisfy the check that one was given.
    for (const auto& c : cases) {
        UnitIndex index;
        std::string error;
        EXPECT_EQ(INDEX_DAMAGED, parse_index_text(c.text, index, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(std::string::npos, error.find('\n')) << c.what;
    }
}

// The three reads share one index on purpose: the last one has to deal with what the read before
// it left there.
TEST(IndexFile, ReadsFilesAndTellsMissingFromDamaged)
{
    ScratchDirectory scratch;
    UnitIndex index;
    std::string error;
    EXPECT_EQ(INDEX_MISSING, read_index_file("NONE.IDX", index, error));
    write_file("GOOD.IDX", good_index);
    EXPECT_EQ(INDEX_READ, read_index_file("GOOD.IDX", index, error)) << error;
    EXPECT_EQ("SETUP", index.name);
    // The hexadecimal escape ends at the "j", which is no hexadecimal digit, so the file starts
    // with the bytes 1 and 2.
    write_file("BAD.IDX", "\x01\x02junk");
    EXPECT_EQ(INDEX_DAMAGED, read_index_file("BAD.IDX", index, error));
    // The reason must name the file, which only read_index_file can do: parse_index_text is given
    // no path.
    EXPECT_NE(std::string::npos, error.find("BAD.IDX"));
    // The good read left SETUP here; a damaged file must clear it, or a caller could take the old
    // unit for the new one.
    EXPECT_TRUE(index.name.empty());
}

// The digest is 64-bit FNV-1a: its published values for short strings.
TEST(SourceDigest, FnvOneAOfKnownStrings)
{
    // The empty string gives the starting value of the hash unchanged, the same digest that the
    // sample index carries for its source of size 0.
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "cbf29ce484222325"},
        {"a", "af63dc4c8601ec8c"},
        {"foobar", "85944171f73967e8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.digest, digest_text(source_digest(c.text, std::strlen(c.text)))) << c.text;
}

// The digest takes eight bytes a turn and the rest one by one: every
// length around those turns agrees with one byte at a time, and a byte
// changed anywhere changes it.
TEST(SourceDigest, EveryLengthAsOneByteAtATime)
{
    std::string text;
    // 37 and 94 have no common factor, so the 40 characters all differ ("!", "F", "k", "2", ...)
    // and bytes taken in the wrong order do not pass unnoticed. They stay within 0x21 to 0x7E.
    for (int k = 0; k < 40; ++k)
        text += static_cast<char>(0x21 + (k * 37) % 94);
    // Runs from 0 to 40 inclusive: 7 is a remainder alone, 8 one full turn, 39 four turns and 7
    // bytes, 40 five turns with nothing left.
    for (std::size_t length = 0; length <= text.size(); ++length) {
        uint64_t expected = 14695981039346656037ULL;
        // FNV-1a takes the byte in before it multiplies; the other order gives a different hash.
        // The product wraps modulo 2^64, as unsigned arithmetic does.
        for (std::size_t k = 0; k < length; ++k)
            expected = (expected ^ static_cast<unsigned char>(text[k])) * 1099511628211ULL;
        EXPECT_EQ(expected, source_digest(text.data(), length)) << length;
        for (std::size_t k = 0; k < length; ++k) {
            std::string changed = text.substr(0, length);
            // Flips one bit, so the byte is sure to differ ("!" becomes "a"). The digest must then
            // differ too, not just probably: with an odd multiplier each step maps different
            // states to different states, so the bytes that follow cannot cancel the change.
            changed[k] ^= 0x40;
            EXPECT_NE(expected, source_digest(changed.data(), length)) << length << " " << k;
        }
    }
}
