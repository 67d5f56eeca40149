// Rules, headings, header lines, row formats and the letter words of the
// report.

#include "report/line_elements.h"

#include <cstring>

#include "common/file_io.h"
#include "common/stb_record.h"

namespace {

// The type descriptions by type letter, each with the size as %d.
const LetterWord type_formats[] = {
    {TYPE_LETTER_REAL, "REAL*%d"},
    {TYPE_LETTER_INTEGER, "INTEGER*%d"},
    {TYPE_LETTER_LOGICAL, "LOGICAL*%d"},
    {TYPE_LETTER_CHARACTER, "CHARACTER*%d"},
    {TYPE_LETTER_COMPLEX, "COMPLEX*%d"},
    {'\0', ""},
};

// Longer than any header line with its prefix; the line is cut there.
constexpr std::size_t HEADER_BUFFER_SIZE = 256;
// Room for a row format; the tails are the few fixed ones of the sections.
constexpr std::size_t ROW_FORMAT_SIZE = 128;

}  // namespace

int write_rule(std::FILE* report, const char* prefix, char fill)
{
    const std::size_t length = std::strlen(prefix);
    std::string line(prefix);
    if (length < RULE_WIDTH)
        line.append(RULE_WIDTH - length, fill);
    return write_text(report, "%s\n", line.c_str());
}

int write_star_rule(std::FILE* report, const char* prefix)
{
    return write_rule(report, prefix, '*');
}

int write_dash_rule(std::FILE* report, const char* prefix)
{
    return write_rule(report, prefix, '-');
}

int write_heading(std::FILE* report, const char* heading_format, const char* prefix)
{
    return write_text(report, heading_format, prefix);
}

int end_heading(std::FILE* report, bool empty)
{
    return write_text(report, "%s", empty ? "NONE\n" : "\n");
}

int write_header_line(std::FILE* report, const char* prefix,
                      const HeaderWord* words, std::size_t count)
{
    char line[HEADER_BUFFER_SIZE];
    std::memset(line, ' ', sizeof line);
    const std::size_t start = strnlen(prefix, sizeof line - 1);
    std::memcpy(line, prefix, start);
    std::size_t end = start;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t column = start + words[i].column;
        const std::size_t length = std::strlen(words[i].word);
        if (column + length >= sizeof line)
            break;
        std::memcpy(line + column, words[i].word, length);
        if (column + length > end)
            end = column + length;
    }
    line[end] = '\0';
    return write_text(report, "%s\n", line);
}

void mask_control_characters(char* text)
{
    for (; *text != '\0'; ++text) {
        const auto byte = static_cast<unsigned char>(*text);
        if (byte < ' ' || byte == 0x7F)
            *text = '?';
    }
}

std::string row_format(const char* tail)
{
    char format[ROW_FORMAT_SIZE];
    std::snprintf(format, sizeof format, "%%s%%-%d.%ds%s",
                  NAME_COLUMN_WIDTH, NAME_COLUMN_WIDTH, tail);
    return format;
}

const char* declaration_word(char declaration_letter)
{
    return letter_word(declaration_words, declaration_letter);
}

void type_description(char type_letter, int16_t size, bool assumed_length_form,
                      char (&text)[TYPE_DESCRIPTION_SIZE])
{
    if (type_letter == TYPE_LETTER_CHARACTER && size == 0 && assumed_length_form) {
        std::snprintf(text, sizeof text, "%s", "CHARACTER*(*)");
        return;
    }
    const char* format = letter_word(type_formats, type_letter);
    std::snprintf(text, sizeof text, format, static_cast<int>(size));
}
