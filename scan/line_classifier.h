#pragma once
// The line classifier: what columns 1 to 6 of a fixed-form line make of
// it under a reading (the default reading or the standard one of /S),
// decided once per line from its bytes by tables, without reading items.

// How a reading tells its lines apart. The tables are data: the class of
// each byte in column 1, in the label field (columns 2 to 5) and as the
// continuation mark (column 6).
struct ReadingRules {
    unsigned char lead[256];   // LEAD_* class of a byte in column 1
    unsigned char label[256];  // LABEL_* class of a byte in columns 1 to 5
    unsigned char mark[256];   // MARK_* class of a byte in column 6
    bool blank_line_is_comment;
    bool tab_form;  // a tab and a digit 1-9 make a continuation line
};

enum LeadClass : unsigned char {
    LEAD_OTHER = 0,    // the label field decides
    LEAD_COMMENT = 1,  // a comment line (or an empty one: a line feed)
    LEAD_ITEMS = 2,    // a carriage return first: read the line item by item
};

enum LabelClass : unsigned char {
    LABEL_BLANK = 0,  // a blank: one item of the five
    LABEL_TEXT = 1,   // anything that makes an item of its own: an initial line
    LABEL_END = 2,    // a tab, carriage return or line feed: it depends
};

enum MarkClass : unsigned char {
    MARK_PLAIN = 0,  // a character alone: a continuation line, text in column 7
    MARK_NONE = 1,   // "0": an initial line
    MARK_BLANK = 2,  // a blank, tab, carriage return or line feed: it depends
    MARK_ITEMS = 3,  // begins a word, number, string or comment: read it
};

enum LineKind {
    LINE_COMMENT = 0,       // a comment line or an empty line: passed over
    LINE_INITIAL = 1,       // the first line of a statement
    LINE_CONTINUATION = 2,  // continues the statement after a one-character mark
    LINE_ITEMS = 3,         // only reading its items tells (see check_continuation)
};

// Where a continuation line's statement text begins: the byte after its
// mark and that byte's column. Column 7, 6 bytes on, but in tab form.
// `indent`: for an initial line of six blanks and more, the offset of its
// first byte that is no blank (0 when the classifier did not look).
struct LineText {
    long offset = 6;
    long column = 7;
    long indent = 0;
};

extern const ReadingRules default_reading_rules;
extern const ReadingRules standard_reading_rules;

// The rules of the default reading (standard: false) or of /S.
inline const ReadingRules& reading_rules(bool standard)
{
    return standard ? standard_reading_rules : default_reading_rules;
}

// The kind of the line that begins at `line`, with `length` bytes up to
// the end of the file (the line runs to its line feed). A continuation
// line's statement text begins 6 bytes on.
int classify_line(const ReadingRules& rules, const unsigned char* line, long length,
                  LineText* text = nullptr);
