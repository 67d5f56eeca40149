// Gathering each unit's facts from its index: its use records sorted by
// name and role, its call records matched to its external references,
// and its prologue read as documentation.

#include "html/site_facts.h"

#include <map>
#include <string_view>
#include <utility>

#include "common/stb_record.h"
#include "html/site_model.h"
#include "program/parallel_units.h"
#include "program/source_text.h"

namespace {

// Every file's number is made before the units' facts are gathered on
// threads, which then only look them up.
void number_source(Site& site, const std::string& path)
{
    if (site.source_numbers.emplace(path, static_cast<int>(site.source_paths.size())).second)
        site.source_paths.push_back(path);
}

// A unit's records name a few files, one after another: a path like the
// one before is numbered already.
void number_source_once(Site& site, const std::string& path, const std::string*& last)
{
    if (last != nullptr && *last == path)
        return;
    number_source(site, path);
    last = &path;
}

void number_sources(Site& site)
{
    for (const ProgramUnit& unit : site.program.units) {
        if (!unit.has_index)
            continue;
        const std::string* last = nullptr;
        for (const IndexSource& source : unit.index.sources)
            number_source_once(site, source.path, last);
        for (const IndexUse& use : unit.index.uses)
            number_source_once(site, use.source, last);
        for (const IndexCall& call : unit.index.calls)
            number_source_once(site, call.source, last);
    }
}

int source_number(const Site& site, const std::string& path)
{
    return site.source_numbers.at(path);
}

// Records come in the order of the file, so a line met again is the last
// one kept.
void add_line(std::vector<LineRef>& lines, const LineRef& line)
{
    if (lines.empty() || lines.back().source != line.source || lines.back().line != line.line)
        lines.push_back(line);
}

std::vector<LineRef>* role_lines(NameUses& uses, const std::string& role)
{
    if (role == "used")
        return &uses.used;
    if (role == "set" || role == "data")
        return &uses.set;
    if (role == "passed")
        return &uses.passed;
    if (role == "declared")
        return &uses.declared;
    if (role == "called")
        return &uses.called;
    return nullptr;
}

void gather_uses(const Site& site, const ProgramUnit& unit, UnitFacts& facts)
{
    const std::string* last_path = nullptr;
    int last_number = 0;
    for (const IndexUse& use : unit.index.uses) {
        if (last_path == nullptr || *last_path != use.source) {
            last_number = source_number(site, use.source);
            last_path = &use.source;
        }
        std::vector<LineRef>* lines = role_lines(facts.uses[use.name], use.role);
        if (lines != nullptr)
            add_line(*lines, LineRef{last_number, use.line});
    }
}

// Each external reference: called when a call record names it, else
// passed when a use passes it, else only named.
void gather_calls(const Site& site, const ProgramUnit& unit, UnitFacts& facts)
{
    std::unordered_map<std::string, std::vector<LineRef>> call_lines;
    for (const IndexCall& call : unit.index.calls)
        add_line(call_lines[call.callee], LineRef{source_number(site, call.source), call.line});
    facts.calls.resize(unit.calls.size());
    for (std::size_t i = 0; i < unit.calls.size(); ++i) {
        CallFacts& call = facts.calls[i];
        if (!unit.has_index)
            continue;
        const std::string& name = unit.calls[i].symbol.name;
        const auto called = call_lines.find(name);
        const auto uses = facts.uses.find(name);
        if (called != call_lines.end()) {
            call.how = CALL_HOW_CALLED;
            call.lines = called->second;
        } else if (uses != facts.uses.end() && !uses->second.passed.empty()) {
            call.how = CALL_HOW_PASSED;
            call.lines = uses->second.passed;
        } else {
            call.how = CALL_HOW_UNUSED;
            if (uses != facts.uses.end())
                call.lines = uses->second.declared;
        }
    }
    // Dummy procedures: the kind its calls give, else only passed on.
    for (const ProgramSymbol& symbol : unit.locals) {
        if (symbol.storage_letter != STORAGE_LETTER_ARGUMENT)
            continue;
        std::string kind;
        for (const IndexCall& call : unit.index.calls) {
            if (call.callee == symbol.name) {
                kind = call.kind == "function" ? "function" : "subroutine";
                break;
            }
        }
        if (kind.empty() && (symbol.category_letter == CATEGORY_LETTER_FUNCTION ||
                             symbol.category_letter == CATEGORY_LETTER_SUBROUTINE))
            kind = "procedure";
        if (!kind.empty())
            facts.procedures[symbol.name] = kind;
    }
}

void gather_docs(const Site& site, const ProgramUnit& unit, UnitFacts& facts)
{
    for (const IndexPrologue& prologue : unit.index.prologues) {
        const std::vector<std::string> lines =
            source_lines(site, prologue.source, prologue.first_line, prologue.last_line);
        if (!lines.empty())
            read_documentation(lines, facts.docs);
    }
    facts.has_docs = !facts.docs.brief.empty() || !facts.docs.sections.empty() ||
                     !facts.docs.parameters.empty() || !facts.docs.authors.empty();
}

}  // namespace

const char* call_how_word(int how)
{
    switch (how) {
    case CALL_HOW_PASSED: return "passes";
    case CALL_HOW_UNUSED: return "names";
    default: return "calls";
    }
}

std::vector<std::string> source_lines(const Site& site, const std::string& path, long first,
                                      long last)
{
    std::vector<std::string> lines;
    std::string_view text;
    for (long line = first; line <= last && source_line(site.sources, path, line, text); ++line)
        lines.emplace_back(text);
    return lines;
}

void gather_site_facts(Site& site)
{
    number_sources(site);
    site.facts.assign(site.program.units.size(), UnitFacts{});
    for (std::size_t i = 0; i < site.program.units.size(); ++i) {
        const ProgramUnit& unit = site.program.units[i];
        if (!unit.has_index)
            continue;
        for (const IndexSource& source : unit.index.sources) {
            if (site.sources.texts.count(source.path) != 0)
                site.source_units[source.path].push_back(static_cast<int>(i));
        }
    }
    // Each unit's facts are its own: gathered on a few threads.
    for_each_item(static_cast<long>(site.program.units.size()), &site, [](void* context, long item) {
        Site& own = *static_cast<Site*>(context);
        const ProgramUnit& unit = own.program.units[static_cast<std::size_t>(item)];
        UnitFacts& facts = own.facts[static_cast<std::size_t>(item)];
        if (unit.has_index) {
            gather_uses(own, unit, facts);
            gather_docs(own, unit, facts);
        }
        gather_calls(own, unit, facts);
    });
}

namespace {

// A line range of a unit's own file: its statements, or a comment block
// that documents it.
struct UnitRange {
    long first = 0;
    long last = 0;
    int unit = 0;
};

int unit_at(const std::map<std::string, std::vector<UnitRange>>& ranges, const Place& place)
{
    const auto file = ranges.find(place.file);
    if (file == ranges.end())
        return -1;
    for (const UnitRange& range : file->second) {
        if (place.line >= range.first && place.line <= range.last)
            return range.unit;
    }
    return -1;
}

// Each finding's unit: the one whose lines or documentation hold its
// place, else its note's place.
void tie_findings_to_units(Site& site)
{
    std::map<std::string, std::vector<UnitRange>> ranges;
    for (std::size_t i = 0; i < site.program.units.size(); ++i) {
        const ProgramUnit& unit = site.program.units[i];
        if (!unit.has_index)
            continue;
        const int number = static_cast<int>(i);
        ranges[unit.index.source].push_back({unit.index.first_line, unit.index.last_line, number});
        for (const IndexPrologue& prologue : unit.index.prologues)
            ranges[prologue.source].push_back({prologue.first_line, prologue.last_line, number});
    }
    site.finding_units.clear();
    for (const Finding& finding : site.findings) {
        int unit = unit_at(ranges, finding.place);
        if (unit < 0)
            unit = unit_at(ranges, finding.note_place);
        if (unit < 0 && finding.place.line == 0) {
            // A unit without an index is named by its STB file.
            for (std::size_t i = 0; i < site.program.units.size() && unit < 0; ++i) {
                if (site.program.units[i].path == finding.place.file)
                    unit = static_cast<int>(i);
            }
        }
        site.finding_units.push_back(unit);
    }
}

}  // namespace

void find_site_problems(Site& site)
{
    // The checks read the sources as the listings do: the same texts.
    site.findings = find_problems(site.program, site.sources, all_checks());
    tie_findings_to_units(site);
}
