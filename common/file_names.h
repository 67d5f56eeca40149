#pragma once
// File names built from unit names and program paths: the 8-character
// short names of STB and entry files, directory parts and base names, and
// the names of the next pass in the chain. Pure text functions only.

#include <cstddef>
#include <string>

// Short names keep the first 8 characters of a unit or entry name.
constexpr std::size_t SHORT_NAME_LIMIT = 8;

// The first 8 characters of `name` followed by `extension` (".STB", ".ENT").
std::string short_file_name(const std::string& name, const char* extension);

// The STB file of a unit: the first 8 characters, cut at their last "."
// when they still hold one, then ".STB". "LONGNAME12" gives LONGNAME.STB.
std::string stb_file_name(const std::string& unit_name);

// The standard reading's file names: the whole name as cut at 31
// characters, followed by `extension`, so that no two units share a file.
std::string long_file_name(const std::string& name, const char* extension);

// The STB file of a unit in the standard reading: the whole name (31
// characters) cut at its last "." when it holds one, then ".STB".
std::string long_stb_file_name(const std::string& unit_name);

// The work file under which a file is rewritten before it takes its own
// name: the name cut at the last "." of its base name (a "." in a
// directory part does not count), then ".$$$". SOLVE.STB gives SOLVE.$$$.
std::string work_file_name(const std::string& file_name);

// Whether a command-line argument is a flag: it begins with "/" and holds
// no further "/" (no flag does), so /tmp/src/a.f names a file.
bool is_flag_argument(const std::string& argument);

// The flag that one pass hands the next when a named source file could
// not be read, so that the chain ends with status 1.
constexpr const char* EARLIER_FAILURE_FLAG = "/E";

// The flag that passes the standard reading (/S of pass 1) along the
// chain: the report then names the category of a dummy procedure.
constexpr const char* STANDARD_READING_FLAG = "/S";

// What passes 2 and 3 read after their first option (or as it): "/Q",
// quiet, "/E", a source file that pass 1 could not read, and "/S".
struct ChainFlags {
    bool quiet = false;
    bool earlier_failure = false;
    bool standard_reading = false;
};

// 1 when `argument` is one of those flags (either case), noted in `flags`.
int read_chain_flag(const std::string& argument, ChainFlags& flags);

// True for the characters that end a directory part: "\" and ":" as on
// DOS, and "/", which counts like the backslash.
bool is_directory_separator(char c);

// Position just after the directory part of `path`: after its last
// backslash or slash, else after its last colon, else 0.
std::size_t directory_end(const std::string& path);

// Text before the last "." of `text`; all of it when there is none.
std::string cut_at_last_period(const std::string& text);

// The unit name of a main program without PROGRAM statement: the first
// 31 characters of the source argument, from after its last backslash or
// slash, from after its last colon, cut at its last period.
std::string source_base_name(const std::string& argument);

// The standard reading's name of such a main program: the argument's base
// name (after its directory part), cut at its last period, then at 31
// characters, so that a long directory never names the program.
std::string source_program_name(const std::string& argument);

// The program file of pass 2: argument 0 up to its last ".", or "MODLEX"
// when it has none, followed by "2.EXE".
std::string pass2_program_name(const std::string& argument0);

// The program file of pass 3: argument 0 cut one character before its
// last ".", or "MODLEX" when it has none, followed by "3.EXE".
std::string pass3_program_name(const std::string& argument0);
