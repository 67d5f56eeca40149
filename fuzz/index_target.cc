// Fuzz target of the index file reader: the input is one index file, any
// bytes, of either version. Oracles: a damaged file gets a one-line
// reason; a file that reads gives line numbers, columns and positions of
// 1 or more, and the text the writer makes of what was read reads back to
// the same records, those of version 2 included.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/index_reader.h"
#include "fuzz/harness.h"
#include "scan/index_writer.h"

namespace {

const char TARGET[] = "index";

// The actual arguments by site, in their order within each site: the
// writer puts each call's after it.
std::vector<const IndexActual*> by_site(const UnitIndex& index)
{
    std::vector<const IndexActual*> actuals;
    for (const IndexActual& actual : index.actuals)
        actuals.push_back(&actual);
    std::stable_sort(actuals.begin(), actuals.end(),
                     [](const IndexActual* x, const IndexActual* y) { return x->site < y->site; });
    return actuals;
}

// The records of version 2.
bool same_uses(const UnitIndex& a, const UnitIndex& b)
{
    if (a.arguments.size() != b.arguments.size() || a.prologues.size() != b.prologues.size() ||
        a.uses.size() != b.uses.size() || a.calls.size() != b.calls.size() ||
        a.actuals.size() != b.actuals.size())
        return false;
    for (std::size_t i = 0; i < a.arguments.size(); ++i) {
        const IndexArgument &x = a.arguments[i], &y = b.arguments[i];
        if (x.entry != y.entry || x.position != y.position || x.name != y.name ||
            x.dimensions != y.dimensions)
            return false;
    }
    for (std::size_t i = 0; i < a.prologues.size(); ++i) {
        const IndexPrologue &x = a.prologues[i], &y = b.prologues[i];
        if (x.source != y.source || x.first_line != y.first_line || x.last_line != y.last_line)
            return false;
    }
    for (std::size_t i = 0; i < a.uses.size(); ++i) {
        const IndexUse &x = a.uses[i], &y = b.uses[i];
        if (x.name != y.name || x.role != y.role || x.line != y.line || x.column != y.column ||
            x.source != y.source)
            return false;
    }
    for (std::size_t i = 0; i < a.calls.size(); ++i) {
        const IndexCall &x = a.calls[i], &y = b.calls[i];
        if (x.site != y.site || x.callee != y.callee || x.line != y.line || x.column != y.column ||
            x.source != y.source || x.kind != y.kind || x.arguments != y.arguments)
            return false;
    }
    const std::vector<const IndexActual*> x = by_site(a), y = by_site(b);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i]->site != y[i]->site || x[i]->position != y[i]->position ||
            x[i]->what != y[i]->what || x[i]->text != y[i]->text || x[i]->type != y[i]->type ||
            x[i]->size != y[i]->size || x[i]->rank != y[i]->rank)
            return false;
    }
    return true;
}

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
    return same_uses(a, b);
}

void check_lines(const UnitIndex& index)
{
    bool positive = index.first_line >= 1 && index.last_line >= index.first_line;
    for (const IndexName& name : index.names)
        positive = positive && name.line >= 1;
    for (const IndexMember& member : index.members)
        positive = positive && member.line >= 1 && member.position >= 1;
    for (const IndexUse& use : index.uses)
        positive = positive && use.line >= 1 && use.column >= 1;
    for (const IndexCall& call : index.calls)
        positive = positive && call.site >= 1 && call.line >= 1 && call.arguments >= 0;
    for (const IndexPrologue& prologue : index.prologues)
        positive = positive && prologue.first_line >= 1 && prologue.last_line >= prologue.first_line;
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
