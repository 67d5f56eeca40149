// Rules, headings, header lines, table rows and the type descriptions of
// the report.

#include "report/line_elements.h"

#include <charconv>
#include <cstring>
#include <string>

#include "common/file_io.h"
#include "common/stb_record.h"

namespace {

// The type descriptions by type letter, each followed by the size.
const LetterWord type_words[] = {
    {TYPE_LETTER_REAL, "REAL*"},
    {TYPE_LETTER_INTEGER, "INTEGER*"},
    {TYPE_LETTER_LOGICAL, "LOGICAL*"},
    {TYPE_LETTER_CHARACTER, "CHARACTER*"},
    {TYPE_LETTER_COMPLEX, "COMPLEX*"},
    {'\0', ""},
};

// Longer than any header line with its prefix; the line is cut there.
constexpr std::size_t HEADER_BUFFER_SIZE = 256;
// Room for every line but one that names a long file, which goes on in
// a string.
constexpr std::size_t LINE_ROOM = 256;

// A line being put together: in `room` while it fits, else in `spill`.
struct LineText {
    // Holds no terminating NUL and starts uninitialised, so only the first `length` bytes may be
    // read.
    char room[LINE_ROOM];
    // Counts the bytes in `room` only and stands still after the spill, when the size of `spill`
    // is the one that counts.
    std::size_t length = 0;
    bool spilled = false;
    std::string spill;
};

// Appends bytes in order. `line.length` never exceeds LINE_ROOM, so the subtraction in the test
// cannot wrap. With 250 bytes held, a piece of 10 does not fit the 6 left: the 250 are copied to
// `spill` and the 10 go after them.
void put(LineText& line, const char* text, std::size_t length)
{
    if (!line.spilled && length <= LINE_ROOM - line.length) {
        std::memcpy(line.room + line.length, text, length);
        line.length += length;
        return;
    }
    // Done once per line. From then on even a short piece must go to `spill`, or it would be lost
    // from the output.
    if (!line.spilled) {
        line.spill.assign(line.room, line.length);
        line.spilled = true;
    }
    line.spill.append(text, length);
}

void put_text(LineText& line, const char* text)
{
    put(line, text, std::strlen(text));
}

void put_fill(LineText& line, char fill, std::size_t count)
{
    // The run is built once and put repeatedly, so `count` may exceed its size: a fill of 100 goes
    // out as 79 and then 21.
    char run[RULE_WIDTH];
    std::memset(run, fill, count < sizeof run ? count : sizeof run);
    for (std::size_t step; count > 0; count -= step) {
        step = count < sizeof run ? count : sizeof run;
        put(line, run, step);
    }
}

// `text` cut or padded with blanks to `width` characters.
void put_column(LineText& line, const char* text, std::size_t width)
{
    // The scan stops at `width`, which does the cutting and keeps `width - length` from wrapping.
    // "ALPHA" in a width of 31 gives 5 characters and 26 blanks.
    const std::size_t length = strnlen(text, width);
    put(line, text, length);
    put_fill(line, ' ', width - length);
}

// Writes the line, with a line feed when `line_end`, in one call.
int write_line(std::FILE* report, LineText& line, bool line_end)
{
    if (line_end)
        put(line, "\n", 1);
    if (line.spilled)
        return write_bytes(report, line.spill.data(), line.spill.size());
    return write_bytes(report, line.room, line.length);
}

}  // namespace

int write_rule(std::FILE* report, const char* prefix, char fill)
{
    const std::size_t length = std::strlen(prefix);
    LineText line;
    put(line, prefix, length);
    // A prefix of RULE_WIDTH or more is written whole without fill; without this test the
    // subtraction would wrap to a huge count.
    if (length < RULE_WIDTH)
        put_fill(line, fill, RULE_WIDTH - length);
    return write_line(report, line, true);
}

int write_star_rule(std::FILE* report, const char* prefix)
{
    return write_rule(report, prefix, '*');
}

int write_dash_rule(std::FILE* report, const char* prefix)
{
    return write_rule(report, prefix, '-');
}

int write_heading(std::FILE* report, const char* prefix, const char* heading)
{
    LineText line;
    put_text(line, prefix);
    put_text(line, heading);
    // The line stays open here, and end_heading() supplies its line feed.
    return write_line(report, line, false);
}

int end_heading(std::FILE* report, bool empty)
{
    return empty ? write_bytes(report, "NONE\n", 5) : write_bytes(report, "\n", 1);
}

int write_header_line(std::FILE* report, const char* prefix,
                      const HeaderWord* words, std::size_t count)
{
    char line[HEADER_BUFFER_SIZE];
    std::memset(line, ' ', sizeof line);
    // One byte is held back so that the line feed fits even after a prefix that fills the buffer.
    const std::size_t start = strnlen(prefix, sizeof line - 1);
    std::memcpy(line, prefix, start);
    std::size_t end = start;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t column = start + words[i].column;
        const std::size_t length = std::strlen(words[i].word);
        // The first word that does not fit ends the loop, so later words are dropped too, even
        // short ones.
        if (column + length >= sizeof line)
            break;
        std::memcpy(line + column, words[i].word, length);
        // Keeps the furthest end, so the words need not come in column order. After a prefix of 2,
        // "Type" at column 32 covers 34 to 37, `end` becomes 38 and 39 bytes are written.
        if (column + length > end)
            end = column + length;
    }
    line[end] = '\n';
    return write_bytes(report, line, end + 1);
}

void mask_control_characters(char* text)
{
    for (; *text != '\0'; ++text) {
        // Where plain char is signed, bytes above 0x7F would compare as below a blank and be
        // masked; the cast keeps them.
        const auto byte = static_cast<unsigned char>(*text);
        if (byte < ' ' || byte == 0x7F)
            *text = '?';
    }
}

int write_pieces(std::FILE* report, std::initializer_list<const char*> pieces)
{
    LineText line;
    for (const char* piece : pieces)
        put_text(line, piece);
    return write_line(report, line, true);
}

int write_row(std::FILE* report, const char* prefix, const char* name,
              std::initializer_list<RowColumn> columns)
{
    LineText line;
    put_text(line, prefix);
    put_column(line, name, NAME_COLUMN_WIDTH);
    for (const RowColumn& column : columns) {
        // This blank stands outside the column width, so the first column starts 32 characters
        // after the prefix, 31 for the name and one more.
        put(line, " ", 1);
        put_column(line, column.text, column.width);
    }
    return write_line(report, line, true);
}

const char* declaration_word(char declaration_letter)
{
    return letter_word(declaration_words, declaration_letter);
}

void type_description(char type_letter, int16_t size, bool assumed_length_form,
                      char (&text)[TYPE_DESCRIPTION_SIZE])
{
    // Without the flag, a size of 0 takes the general path below and reads "CHARACTER*0".
    if (type_letter == TYPE_LETTER_CHARACTER && size == 0 && assumed_length_form) {
        std::memcpy(text, "CHARACTER*(*)", sizeof "CHARACTER*(*)");
        return;
    }
    const char* word = letter_word(type_words, type_letter);
    const std::size_t length = std::strlen(word);
    std::memcpy(text, word, length);
    // An empty word leaves `end` at the start, so the text becomes empty and the size is not
    // shown. Otherwise to_chars() adds the digits but no NUL, hence the byte reserved for it.
    char* end = text + length;
    if (length > 0)
        end = std::to_chars(end, text + sizeof text - 1, static_cast<int>(size)).ptr;
    *end = '\0';
}
