#pragma once
// The pass-3 driver: the command line (flag and STB file names), the loop
// that turns each STB file into a report file, its messages and the exit
// status. The sections themselves are written elsewhere.

#include <cstddef>
#include <string>
#include <vector>

// The comment prefix that the first argument selects: "C " for a flag
// whose second character is "C" or "c", else empty. `first_file` is the
// index of the first file name (1 after any flag, else 0).
const char* comment_prefix_of(const std::vector<std::string>& arguments,
                              std::size_t& first_file);

// The report file of an STB argument: cut at the last "." of the whole
// argument, then ".RPT".
std::string report_file_name(const std::string& stb_argument);

// Runs pass 3 over `arguments` (argument 0 excluded, wildcards expanded)
// and returns the exit status: 1 for the usage message or a report that
// could not be written completely, else 0.
int run_report_pass(const std::vector<std::string>& arguments);
