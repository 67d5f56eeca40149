// Fuzz target of the index file reader: the input is one index file, any
// bytes. Oracles: a damaged file gets a one-line reason; a file that reads
// gives line numbers of 1 or more, and the text the writer makes of what
// was read reads back to the same records.

#include <cstdint>
#include <string>

#include "common/index_reader.h"
#include "fuzz/harness.h"
#include "scan/index_writer.h"

namespace {

const char TARGET[] = "index";

bool same_index(const UnitIndex& a, const UnitIndex& b)
{
    if (a.name != b.name || a.kind != b.kind || a.source != b.source ||
        a.first_line != b.first_line || a.last_line != b.last_line ||
        a.entries.size() != b.entries.size() || a.includes.size() != b.includes.size() ||
        a.equivalences.size() != b.equivalences.size() || a.names.size() != b.names.size() ||
        a.parameters.size() != b.parameters.size() || a.sources.size() != b.sources.size())
        return false;
    for (std::size_t i = 0; i < a.sources.size(); ++i) {
        if (a.sources[i].path != b.sources[i].path || a.sources[i].size != b.sources[i].size ||
            a.sources[i].digest != b.sources[i].digest)
            return false;
    }
    for (std::size_t i = 0; i < a.names.size(); ++i) {
        if (a.names[i].name != b.names[i].name || a.names[i].spelling != b.names[i].spelling ||
            a.names[i].line != b.names[i].line || a.names[i].source != b.names[i].source)
            return false;
    }
    for (std::size_t i = 0; i < a.parameters.size(); ++i) {
        if (a.parameters[i].name != b.parameters[i].name ||
            a.parameters[i].value != b.parameters[i].value)
            return false;
    }
    return true;
}

void check_lines(const UnitIndex& index)
{
    bool positive = index.first_line >= 1 && index.last_line >= index.first_line;
    for (const IndexName& name : index.names)
        positive = positive && name.line >= 1;
    for (const IndexMember& member : index.members)
        positive = positive && member.line >= 1 && member.position >= 1;
    if (!positive)
        oracle_failed(TARGET, "a line number or position below 1 was read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Copied to a string of its own size, so that a read past its end is
    // seen by AddressSanitizer.
    const std::string text(reinterpret_cast<const char*>(data), size);
    UnitIndex index;
    std::string error;
    const int result = parse_index_text(text, index, error);
    if (result == INDEX_DAMAGED) {
        if (error.empty() || error.find('\n') != std::string::npos)
            oracle_failed(TARGET, "a damaged file without a one-line reason");
        return 0;
    }
    if (result != INDEX_READ)
        oracle_failed(TARGET, "an answer other than read or damaged");
    check_lines(index);
    // Members and commons are written grouped by block, so only the
    // records kept in their own order are compared.
    UnitIndex again;
    if (parse_index_text(index_text(index), again, error) != INDEX_READ ||
        !same_index(index, again))
        oracle_failed(TARGET, "the writer's text of what was read reads back otherwise: " + error);
    return 0;
}
