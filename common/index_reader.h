#pragma once
// The source index of one unit (NAME.IDX, written by pass 1 with /W):
// where the unit lives, the files it was read from with their sizes and
// digests, its INCLUDE files, its COMMON layout and
// EQUIVALENCE sets, the first line of each name and its named constants;
// since version 2 also its dummy arguments in order, the comment blocks
// that document it, every occurrence of its names with the part each
// plays, and every call with its actual arguments.
// A text file, one record a line, fields separated by one TAB; the first
// line is "MODLEX-INDEX<TAB>2" (or 1, without the records of version 2).

#include <cstddef>
#include <string>
#include <vector>

struct IndexMember { std::string block, name, type, size, dimensions, elements, offset, source; long position = 0, line = 0; };
struct IndexCommon { std::string block, source, length; long line = 0; };
struct IndexEquivalence { long set = 0; std::string element, offset, source; long line = 0; };
struct IndexInclude { std::string as_written, opened, source; long line = 0; };
struct IndexEntry { std::string name, source; long line = 0; };
struct IndexName { std::string name, how, spelling, source; long line = 0; };
struct IndexParameter { std::string name, value; };
// A file the unit was read from, as pass 1 read it: its size and digest
// (common/source_digest.h).
struct IndexSource { std::string path, digest; unsigned long long size = 0; };
// A dummy argument of the unit's head (entry empty) or of an ENTRY, in
// order: its dimensions as written, empty for a scalar, "*" for an
// alternate return (whose name is "*" too).
struct IndexArgument { std::string entry, name, dimensions; long position = 0; };
// A comment block that documents the unit, before or after its head.
struct IndexPrologue { std::string source; long first_line = 0, last_line = 0; };
// One occurrence of a name in a statement after the head; role is one of
// declared, set, data, used, passed, called.
struct IndexUse { std::string name, role, source; long line = 0, column = 0; };
// A call: a CALL statement ("call") or a function reference ("function"),
// numbered from 1 in the unit, with its number of actual arguments.
struct IndexCall { long site = 0; std::string callee, source, kind; long line = 0, column = 0, arguments = 0; };
// An actual argument of call `site`: its class (name, element, constant,
// hollerith, expression, label, procedure), text as written, type and
// size ("-": not known), rank (dimensions of a whole array, else 0).
struct IndexActual { long site = 0, position = 0; std::string what, text, type, size; long rank = 0; };
struct UnitIndex {
    std::string name, kind, source; long first_line = 0, last_line = 0;
    std::vector<IndexSource> sources;
    std::vector<IndexEntry> entries; std::vector<IndexInclude> includes;
    std::vector<IndexCommon> commons; std::vector<IndexMember> members;
    std::vector<IndexEquivalence> equivalences; std::vector<IndexName> names;
    std::vector<IndexParameter> parameters;
    // Version 2:
    std::vector<IndexArgument> arguments;
    std::vector<IndexPrologue> prologues;
    std::vector<IndexUse> uses;
    std::vector<IndexCall> calls;
    std::vector<IndexActual> actuals;
};
enum IndexResult { INDEX_READ = 1, INDEX_MISSING = 0, INDEX_DAMAGED = -1, INDEX_UNREADABLE = -2 };
// Reads NAME.IDX; INDEX_DAMAGED with a one-line reason in `error` for a
// foreign or damaged file (a directory or device too), INDEX_UNREADABLE
// with the system's reason in `error` (" (5; Input/output error)") for a
// file that is there but cannot be opened or read. Never reads out of
// bounds; bounded line and file sizes.
int read_index_file(const std::string& path, UnitIndex& out, std::string& error);

// The first line of every index file this version writes, line feed
// included; the reader also takes version 1's.
extern const char INDEX_FIRST_LINE[];
extern const char INDEX_FIRST_LINE_VERSION_1[];

// The largest index file and the longest line the reader takes.
constexpr long INDEX_FILE_LIMIT = 64L * 1024 * 1024;
constexpr long INDEX_LINE_LIMIT = 64L * 1024;

// Reads index text already in memory, as read_index_file reads a file:
// INDEX_READ or INDEX_DAMAGED.
int parse_index_text(const std::string& text, UnitIndex& out, std::string& error);

// `field` with TAB, CR, LF and backslash written as \t, \r, \n and \\.
std::string escape_index_field(const std::string& field);
// The same for `length` bytes written at `to`, which has room for twice as
// many; returns the end of what it wrote.
char* put_index_field(char* to, const char* field, std::size_t length);
