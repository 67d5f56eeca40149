#pragma once
// Helpers for the pass-1 tests: run the pass on source text in the
// current (scratch) directory and dump STB files compactly.

#include <string>
#include <vector>

// Resets the pass, applies `flags` as on the command line, writes `text`
// to PROG.FOR and scans it. Returns what the pass wrote on standard error.
std::string scan_text(const std::string& text, const std::vector<std::string>& flags = {});

// Scans the file `name` in a fresh scan state with `flags`, as the pass
// does with each source file; for tests that watch the process end.
void scan_file(const std::string& name, const std::vector<std::string>& flags = {});

// Fixed-form source: every line gets the six blanks of the label and
// continuation fields, except lines beginning with "|", which are taken
// as they stand (without the bar) for tests where the columns matter.
std::string fortran(const std::vector<std::string>& lines);

// A program scanned with `flags`, and the records of one of its STB files.
struct UnitCase {
    const char* what;
    std::vector<std::string> lines;
    const char* file;
    const char* records;
};

void check_units(const std::vector<UnitCase>& cases,
                 const std::vector<std::string>& flags = {});

// One STB file as "NAME size TDSC" per record, joined by " | ";
// "missing" when there is no such file.
std::string dump_stb(const std::string& path);

// Every STB file of the current directory, sorted by name, as
// "FILE: dump" lines.
std::string dump_all_stb();
