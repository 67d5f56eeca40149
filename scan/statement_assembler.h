#pragma once
// The statement assembler: one statement's significant text, its lines
// joined (comment lines between them passed over, each continuation line
// from after its mark), the label field and the sequence field left out,
// blanks outside strings dropped and letters outside strings upper-cased,
// with the source offset of every character kept. The standard reading
// asks questions of a whole statement through it: which words are
// keywords, whether it has the shape of an assignment.

#include <cstddef>
#include <string>
#include <vector>

#include "scan/statement_classes.h"

struct ScanState;

struct StatementText {
    std::string text;
    std::vector<long> offsets;  // source offset of each character of `text`
    long begin = -1;            // offset of the statement's first line
    long end = -1;              // offset of the line after its last line
    // The assembler's working room, kept from statement to statement so
    // that a line is appended without growing `text` and `offsets`.
    std::vector<char> room_text;
    std::vector<long> room_offsets;
};

// Assembles the statement whose first line holds the source offset
// `inside_first_line`, from the current file of `scan`. The reading
// position and state are left as they were.
void assemble_statement(ScanState& scan, long inside_first_line, StatementText& out);

// Whether the statement whose first line holds the source offset
// `inside_first_line` has its text begin with the `length` bytes at
// `offset`, all of them before column 73, and holds no "=" and no ":"
// after them, in that line or in a continuation line; its lines must be
// told by the line classifier alone. Then its assembled text would begin
// with those bytes and hold neither "=" nor ":". Reads the current file
// only.
bool plain_text_from(const ScanState& scan, long inside_first_line, long offset, long length);

// Whether the statement whose first line holds `inside_first_line` is
// that one line, its text begins with the `length` bytes at `offset` and
// goes on to the line feed with blanks and at most `room` letters, all
// before column 73: then its assembled text is those bytes and the
// letters, which go upper-cased to `rest` (room + 1 bytes).
bool lone_line_rest(const ScanState& scan, long inside_first_line, long offset, long length,
                    char* rest, std::size_t room);

// Whether the statement whose first line holds `inside_first_line` has
// its text begin at `offset`, its lines (that one and continuation lines
// told by the line classifier alone) hold all of their text before column
// 73 and classify_short_statement reads that text: then `out` holds its
// keywords with their source offsets in place of text offsets.
bool short_line_keywords(const ScanState& scan, long inside_first_line, long offset,
                         ShortClass& out);

// The index in `statement.text` of the character at source offset
// `offset`, or -1 when that character is not part of the text.
long text_index_of(const StatementText& statement, long offset);
