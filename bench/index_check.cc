// Checks the index files of a run directory against the sources and the
// STB files beside them:
// - the unit's first line holds its head statement (any statement for a
//   main program without one), its last line an END statement;
// - the names are those of the STB file (its unit, entry and called-by
//   records left out);
// - the COMMON members are those of the STB file, in the same blocks
//   (names that only EQUIVALENCE puts into a block left out).
// Prints one line per failure and a summary; exit status 1 on a failure.
//
//   index_check [DIRECTORY]

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>

#include "common/index_reader.h"
#include "common/stb_record.h"

namespace {

using Members = std::set<std::pair<std::string, std::string>>;

// Appends the lines without their newline, so line n of the file ends up at index n - 1 when the
// vector starts empty, as it does in check_lines. A carriage return stays in the line;
// statement_text drops it later.
bool read_lines(const std::string& path, std::vector<std::string>& lines)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::string line;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    // A last line without a newline still counts, which matters when the file stops right after
    // its END.
    if (!line.empty())
        lines.push_back(line);
    std::fclose(file);
    return true;
}

// Columns 7 to 72 of a line, blanks dropped, upper case.
std::string statement_text(const std::string& line)
{
    std::string out;
    // Index 6 is column 7 and index 71 is column 72, so labels, the continuation mark and sequence
    // numbers stay out. A line of six characters or fewer gives an empty text.
    for (std::size_t i = 6; i < line.size() && i < 72; ++i) {
        const char c = line[i];
        if (c != ' ' && c != '\t' && c != '\r')
            out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return out;
}

// statement_text leaves no blanks, so a kind of two words must lose its blank too before the texts
// can match.
std::string compact_kind(const std::string& kind)
{
    return kind == "BLOCK DATA" ? "BLOCKDATA" : kind;
}

// Sets `why` when it returns false. The line numbers in the index count from 1, hence the
// subtractions below.
bool check_lines(const UnitIndex& index, std::string& why)
{
    std::vector<std::string> lines;
    if (!read_lines(index.source, lines)) {
        why = "cannot read " + index.source;
        return false;
    }
    if (index.last_line > static_cast<long>(lines.size())) {
        why = "last line past the end of " + index.source;
        return false;
    }
    const std::string first = statement_text(lines[index.first_line - 1]);
    const std::string last = statement_text(lines[index.last_line - 1]);
    const std::string kind = compact_kind(index.kind);
    const bool headless = index.kind == "PROGRAM" && first.find("PROGRAM") == std::string::npos;
    // The kind may stand anywhere in the text, since a type can come before it: "REAL FUNCTION
    // F(X)" becomes "REALFUNCTIONF(X)", which still holds FUNCTION.
    if (!headless && first.find(kind) == std::string::npos) {
        why = "line " + std::to_string(index.first_line) + " holds no " + index.kind;
        return false;
    }
    // A plain END must match whole, while the long form is compared as a prefix, so a unit name
    // may follow: "END SUBROUTINE FOO" passes for a SUBROUTINE, "END DO" does not.
    if (last != "END" && last.compare(0, 3 + kind.size(), "END" + kind) != 0) {
        why = "line " + std::to_string(index.last_line) + " holds no END";
        return false;
    }
    return true;
}

bool read_stb(const std::string& path, std::vector<StbRecord>& records)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    StbRecord record;
    while (read_stb_record(file, record) == 1)
        records.push_back(record);
    std::fclose(file);
    return true;
}

bool is_unit_or_entry(const StbRecord& record)
{
    return record.storage_letter == STORAGE_LETTER_LOCAL &&
           std::strchr("FSXB", record.category_letter) != nullptr;
}

// Compares as sets, so neither the order of the records nor a repeated name makes a difference.
// `why` names the first comparison that fails, names before COMMON members.
bool check_stb(const UnitIndex& index, const std::vector<StbRecord>& records, std::string& why)
{
    std::set<std::string> stb_names, index_names, listed, equivalenced;
    Members stb_members, index_members;
    for (const IndexName& name : index.names)
        index_names.insert(name.name);
    for (const IndexMember& member : index.members) {
        index_members.insert({member.block, member.name});
        listed.insert(member.name);
    }
    for (const IndexEquivalence& element : index.equivalences) {
        std::string name;
        // Cuts an element down to its variable name in upper case: "a(3)" gives "A".
        for (const char c : element.element) {
            if (c == '(')
                break;
            name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        equivalenced.insert(name);
    }
    // Order matters here: a block record sets the name that the named COMMON records after it are
    // filed under, until the next block record.
    std::string block;
    for (const StbRecord& record : records) {
        if (record.storage_letter == STORAGE_LETTER_CALLED_BY || is_unit_or_entry(record))
            continue;
        // Block names are entered before the `continue` below, so the index has to list them among
        // its names as well.
        stb_names.insert(record.name);
        if (record.category_letter == CATEGORY_LETTER_COMMON_BLOCK) {
            block = record.name;
            continue;
        }
        const bool named = record.storage_letter == STORAGE_LETTER_NAMED_COMMON;
        const bool blank = record.storage_letter == STORAGE_LETTER_BLANK_COMMON;
        // A variable that the index also lists as a member is still compared, even if it appears
        // in an EQUIVALENCE.
        const bool only_equivalenced =
            equivalenced.count(record.name) != 0 && listed.count(record.name) == 0;
        // Blank COMMON members go under an empty block name, whatever block came last.
        if ((named || blank) && !only_equivalenced)
            stb_members.insert({blank ? std::string() : block, record.name});
    }
    if (stb_names != index_names) {
        why = "names differ from the STB file's";
        return false;
    }
    if (stb_members != index_members) {
        why = "COMMON members differ from the STB file's";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : ".";
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        std::perror(directory.c_str());
        return 2;
    }
    std::vector<std::string> files;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        // The size test leaves out a file named just ".IDX", so a stem remains when the extension
        // is replaced below.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".IDX") == 0)
            files.push_back(name);
    }
    closedir(listing);
    long units = 0, line_failures = 0, stb_failures = 0, members = 0, names = 0;
    for (const std::string& file : files) {
        const std::string path = directory + "/" + file;
        UnitIndex index;
        std::string error, why;
        ++units;
        // An unreadable index counts among the STB failures, and neither check is run on it.
        if (read_index_file(path, index, error) != INDEX_READ) {
            std::printf("%s: %s\n", file.c_str(), error.c_str());
            ++stb_failures;
            continue;
        }
        members += static_cast<long>(index.members.size());
        names += static_cast<long>(index.names.size());
        if (!check_lines(index, why)) {
            std::printf("%s: %s\n", file.c_str(), why.c_str());
            ++line_failures;
        }
        std::vector<StbRecord> records;
        const std::string stb = path.substr(0, path.size() - 4) + ".STB";
        // Runs even after check_lines has failed, so one unit can add to both counts. If the STB
        // file can't be opened, `why` may still hold the line failure's text; the empty `records`
        // selects the fixed message instead.
        if (!read_stb(stb, records) || !check_stb(index, records, why)) {
            std::printf("%s: %s\n", file.c_str(), records.empty() ? "no STB file" : why.c_str());
            ++stb_failures;
        }
    }
    std::printf("%ld units, %ld names, %ld COMMON members: %ld with wrong lines, %ld disagreeing "
                "with their STB file\n",
                units, names, members, line_failures, stb_failures);
    return line_failures + stb_failures == 0 ? 0 : 1;
}
