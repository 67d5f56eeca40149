// "--help" and "--version", the only texts the programs write on standard
// output, and the counted nouns of the summary lines.

#include "common/command_help.h"

#include <cstdio>
#include <cstring>

namespace {

// Flags are listed in a column this wide, so that the meanings line up.
constexpr int FLAG_COLUMN = 11;

void add_flag_line(std::string& text, const char* flag, const char* meaning)
{
    std::string line = "  ";
    line += flag;
    // A flag of up to 10 characters is padded so that its meaning starts after 13 characters, the
    // two leading blanks included: "--version" gets two blanks. A longer flag gets a single blank,
    // which keeps it apart from its meaning at the cost of the alignment.
    if (line.size() < 2 + FLAG_COLUMN)
        line.resize(2 + FLAG_COLUMN, ' ');
    else
        line += ' ';
    text += line + meaning + "\n";
}

}  // namespace

int write_standard_output(const std::string& text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // fwrite may only have filled the buffer, so a full device can show first at the flush. The
    // flush stands first in the condition so that it runs even after a short write.
    return std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0 ? 1 : 0;
}

std::string counted(long count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

const char* program_release()
{
    return MODLEX_RELEASE;
}

std::string help_text(const ProgramHelp& help)
{
    std::string text = std::string("Usage:  ") + help.usage + "\n" + help.purpose + "\n\nFlags:\n";
    for (std::size_t i = 0; i < help.flag_count; ++i)
        add_flag_line(text, help.flags[i].flag, help.flags[i].meaning);
    add_flag_line(text, "--help", "this text (also -h), when it is the only argument");
    add_flag_line(text, "--version", "the program's name and release, when it is the only argument");
    text += std::string("\nManual page: man ") + help.name + "\n";
    return text;
}

int answer_help_request(const std::vector<std::string>& arguments, const ProgramHelp& help)
{
    // With a second argument, such as a file name after "--help", nothing is answered and the
    // caller goes on as usual.
    if (arguments.size() != 1)
        return -1;
    const std::string& argument = arguments[0];
    std::string text;
    if (argument == "--help" || argument == "-h")
        text = help_text(help);
    else if (argument == "--version")
        text = std::string(help.name) + " " + program_release() + "\n";
    else
        return -1;
    // Turns 1 for success into exit status 0.
    return write_standard_output(text) != 0 ? 0 : 1;
}
