#pragma once
// The source files that the index files name, read only when each is
// still the file pass 1 scanned: the size and digest that every index
// naming it gives. No other file's text is ever taken, so an index file
// planted beside an STB file cannot show what it names.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "program/program_model.h"

struct SourceText {
    std::string bytes;
    std::vector<std::size_t> line_starts;  // where each line begins, line 1 first
};

struct ProgramSources {
    std::map<std::string, SourceText> texts;      // path as opened -> its text
    std::map<std::string, std::string> left_out;  // path -> why it has no text
    long failures = 0;  // files that are there but could not be read (told)
};

// The largest source file taken, as for index files.
constexpr long SOURCE_TEXT_LIMIT = 64L * 1024 * 1024;

// What the index files say of one source: its size and digest when pass
// 1 read it, when they all say the same.
struct SourceClaim {
    bool known = false;  // some index gives a size and digest
    bool agreed = true;  // and every index that names the file does
    unsigned long long size = 0;
    std::string digest;
};

// The claim of every index about every file it names: its `source`
// records, its own source and its INCLUDE files (these last, without a
// `source` record of their own, claim nothing that can be checked).
std::map<std::string, SourceClaim> source_claims(const ProgramModel& model);

enum SourceResult {
    SOURCE_READ = 0,
    SOURCE_NO_DIGEST = 1,  // left out: the index files give no one digest
    SOURCE_TOO_LARGE = 2,  // left out: larger than SOURCE_TEXT_LIMIT
    SOURCE_DIFFERS = 3,    // left out: not the file scanned
    SOURCE_MISSING = 4,    // not there (or not a file that can be opened)
    SOURCE_FAILED = 5,     // there, but it could not be read
};

// One source file to read against its claim, and what came of it.
struct SourceReading {
    std::string path;
    SourceClaim claim;
    int result = SOURCE_MISSING;
    int number = 0;   // SOURCE_MISSING, SOURCE_FAILED: errno
    SourceText text;  // SOURCE_READ
};

// Reads the file of each reading on a few threads (in order on this one
// while a fault is injected): only a file of its claim's size and digest
// is kept, with its line starts. Says nothing; each reader of a program
// tells of the files in its own words.
void read_claimed_sources(std::vector<SourceReading>& readings);

// Reads every source and INCLUDE file that the model's index files name,
// on a few threads. A file left out (another size or digest, no one
// digest in the indexes, too large) is kept in `left_out` with the reason;
// a missing file only has no text; one that is there but cannot be read
// is told on standard error with the system's reason and counted.
void read_program_sources(const ProgramModel& model, ProgramSources& sources);

// Line `line` of `path` without its line end, when the file was read and
// has that line.
bool source_line(const ProgramSources& sources, const std::string& path, long line,
                 std::string_view& text);

// An argument that a documentation comment tags with its direction, as
// `\param[in] A`, `\param[out] INFO` or `\param[in,out] B` (`@param`
// too; several names may share a tag, separated by commas).
struct DocumentedArgument {
    std::string name;  // upper case, as the STB file records it
    std::string tag;   // "in", "out" or "in,out"
    std::string source;
    long line = 0;
    long column = 0;   // of the name, from 1
};

// The tagged dummy arguments of `unit`, from the comment blocks that its
// index says document it, where their source was read. Names that are
// no dummy argument of the unit are left out; a name tagged twice keeps
// its first tag.
std::vector<DocumentedArgument> documented_arguments(const ProgramUnit& unit,
                                                     const ProgramSources& sources);

// The tag of a DocumentedArgument as an intent: "in" INTENT_READ, "out"
// INTENT_WRITTEN, "in,out" both.
unsigned documented_bits(const std::string& tag);
