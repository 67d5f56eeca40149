#pragma once
// The answers of every program to "--help" (or "-h") and "--version" as
// its only argument: usage, flags and manual page, or name and release,
// on standard output; the writing of standard output; and the wording of
// the summary lines.

#include <cstddef>
#include <string>
#include <vector>

// One flag of a program and what it does, for the usage text.
struct FlagHelp {
    const char* flag;     // "/N", "/Rn"
    const char* meaning;  // "reports without the \"C \" comment prefix"
};

struct ProgramHelp {
    const char* name;     // "MODLEX": also the manual page
    const char* usage;    // "MODLEX [flags] source_filename(s)"
    const char* purpose;  // one line on what the program does
    const FlagHelp* flags;
    std::size_t flag_count;
};

// A count and its noun for the summary lines of quiet runs: "3 files",
// "1 file".
std::string counted(long count, const char* one, const char* many);

// Writes `text` on standard output and flushes it; 0 when any of it was
// lost.
int write_standard_output(const std::string& text);

// The release of all programs, as the package and the banner give it.
const char* program_release();

// The text that "--help" prints.
std::string help_text(const ProgramHelp& help);

// When `arguments` (argument 0 excluded) is "--help", "-h" or "--version"
// alone, writes the answer on standard output and returns the exit
// status: 0, or 1 when standard output could not take it. Returns -1 for
// any other arguments, which keep their meaning.
int answer_help_request(const std::vector<std::string>& arguments, const ProgramHelp& help);
