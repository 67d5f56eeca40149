// Tying the units of a program together: one unit per name, entries to
// the units that hold them, every external reference and called-by record
// to a unit or to a routine without an STB file, blocks and INCLUDE files
// to the units that have them.

#include "program/program_model.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "common/fatal_error.h"
#include "common/file_names.h"
#include "common/platform.h"
#include "common/stb_record.h"
#include "program/parallel_units.h"

namespace {

// An entry file as it was read: an EXISTING_* result (common/platform.h)
// and the unit it names (empty for none).
struct EntryFile {
    int result = EXISTING_MISSING;
    std::string unit;
};

// What linking keeps besides the model.
struct Linking {
    ProgramModel& model;
    // Each unit by its STB file: its directory part as named, then its
    // file name in capitals, for the look-up under 8 characters.
    std::map<std::string, int> unit_of_file;
    // Every entry file read, by its path: each is read once.
    std::map<std::string, EntryFile> entry_files;
    // The routines without an STB file while they are gathered.
    std::map<std::string, OutsideRoutine> outside;
};

std::string capitals(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

std::string directory_of(const std::string& path)
{
    return path.substr(0, directory_end(path));
}

// A name read from a file may hold a path: no such name leads to a file.
bool leads_out_of_directory(const std::string& name)
{
    return name.find_first_of("/\\") != std::string::npos;
}

// `units` sorted by name, then path, all but the first of each name
// dropped, with a message for each one dropped. The order is found on
// numbers, so that each unit is moved once.
std::vector<ProgramUnit> unique_units(std::vector<ProgramUnit>& units)
{
    std::vector<std::size_t> order(units.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&units](std::size_t a, std::size_t b) {
        const ProgramUnit& x = units[a];
        const ProgramUnit& y = units[b];
        return x.name != y.name ? x.name < y.name : x.path < y.path;
    });
    std::vector<ProgramUnit> kept;
    kept.reserve(units.size());
    for (const std::size_t i : order) {
        if (!kept.empty() && units[i].name == kept.back().name) {
            std::fprintf(stderr, "Unit %s in %s passed over: already read from %s\n",
                         units[i].name.c_str(), units[i].path.c_str(), kept.back().path.c_str());
            continue;
        }
        kept.push_back(std::move(units[i]));
    }
    return kept;
}

// The entry file `file_name` in `directory`, read at its first use. One
// that is there but cannot be read is told and counted; a directory or
// device in its place names nothing.
const EntryFile& entry_file(Linking& linking, const std::string& directory,
                            const std::string& file_name)
{
    const std::string path = directory + file_name;
    const auto known = linking.entry_files.find(path);
    if (known != linking.entry_files.end())
        return known->second;
    EntryFile entry;
    ExistingFile file;
    entry.result = read_existing_file(path, file, TEXT_LIMIT);
    if (entry.result == EXISTING_READ) {
        // The unit's name and a NUL; the name is cut as a unit name is.
        const std::size_t length = std::min<std::size_t>(file.bytes.size(), TEXT_LIMIT);
        entry.unit.assign(file.bytes.data(), strnlen(file.bytes.data(), length));
        entry.unit.resize(std::min(entry.unit.size(), NAME_LIMIT));
    } else if (entry.result == EXISTING_FAILED) {
        std::fprintf(stderr, "Cannot read %s%s\n", path.c_str(),
                     file_failure_reason(errno, false).c_str());
        ++linking.model.read_failures;
    }
    return linking.entry_files.emplace(path, entry).first->second;
}

int unit_of_file(const Linking& linking, const std::string& directory,
                 const std::string& file_name)
{
    const auto found = linking.unit_of_file.find(directory + capitals(file_name));
    return found == linking.unit_of_file.end() ? -1 : found->second;
}

// The unit that an entry file names: a unit of that name, else, as pass 2
// finds it, the unit read from the name's 8-character STB file in
// `directory`. -1 for none, and for an empty name.
int unit_named(const Linking& linking, const std::string& directory, const std::string& name)
{
    if (name.empty())
        return -1;
    const auto unit = linking.model.unit_of_name.find(name);
    if (unit != linking.model.unit_of_name.end())
        return unit->second;
    if (name.size() <= SHORT_NAME_LIMIT || leads_out_of_directory(name))
        return -1;
    return unit_of_file(linking, directory, short_file_name(name, ".STB"));
}

// The unit that the entry file of `name` in `directory` names: the whole
// name's file, else the 8-character one.
int unit_of_entry_file(Linking& linking, const std::string& directory, const std::string& name)
{
    if (leads_out_of_directory(name))
        return -1;
    const EntryFile* entry = &entry_file(linking, directory, long_file_name(name, ".ENT"));
    if (entry->result == EXISTING_MISSING && name.size() > SHORT_NAME_LIMIT)
        entry = &entry_file(linking, directory, short_file_name(name, ".ENT"));
    return unit_named(linking, directory, entry->unit);
}

void index_units(Linking& linking)
{
    ProgramModel& model = linking.model;
    for (std::size_t i = 0; i < model.units.size(); ++i) {
        const ProgramUnit& unit = model.units[i];
        model.unit_of_name[unit.name] = static_cast<int>(i);
        linking.unit_of_file[directory_of(unit.path) +
                             capitals(unit.path.substr(directory_end(unit.path)))] =
            static_cast<int>(i);
    }
}

// Each entry name goes to the unit whose records hold it; where several
// claim it, the entry file beside the first one's STB file settles it,
// else the first by name keeps it.
void index_entries(Linking& linking)
{
    ProgramModel& model = linking.model;
    std::map<std::string, std::vector<int>> holders;
    for (std::size_t i = 0; i < model.units.size(); ++i) {
        for (const std::string& entry : model.units[i].entries)
            holders[entry].push_back(static_cast<int>(i));
    }
    for (const auto& [entry, units] : holders) {
        int holder = units[0];
        if (units.size() > 1) {
            const int named =
                unit_of_entry_file(linking, directory_of(model.units[units[0]].path), entry);
            if (std::find(units.begin(), units.end(), named) != units.end())
                holder = named;
        }
        model.unit_of_entry[entry] = holder;
    }
}

// The unit that a call of `name` from a unit whose STB file is in
// `directory` reaches, -1 for none. As pass 2 looks callees up, the whole
// name comes first: a unit of that name, else the unit holding an entry
// of that name, else the unit that the name's entry file names; then,
// for a name longer than 8 characters, the unit read from its
// 8-character STB file, else the unit that its 8-character entry file
// names.
int resolve_call(Linking& linking, const std::string& directory, const std::string& name)
{
    const int found = find_unit(linking.model, name);
    if (found >= 0 || leads_out_of_directory(name))
        return found;
    const EntryFile& whole_entry = entry_file(linking, directory, long_file_name(name, ".ENT"));
    const int by_entry = unit_named(linking, directory, whole_entry.unit);
    if (by_entry >= 0 || name.size() <= SHORT_NAME_LIMIT)
        return by_entry;
    const int by_short_file = unit_of_file(linking, directory, short_file_name(name, ".STB"));
    if (by_short_file >= 0)
        return by_short_file;
    return unit_named(linking, directory,
                      entry_file(linking, directory, short_file_name(name, ".ENT")).unit);
}

// Adds `unit` to `units` unless it is the last one there already: the
// units are met in order, so each list stays sorted and holds each once.
void add_once(std::vector<int>& units, int unit)
{
    if (units.empty() || units.back() != unit)
        units.push_back(unit);
}

OutsideRoutine& outside_routine(Linking& linking, const std::string& name, char kind)
{
    OutsideRoutine& routine = linking.outside[name];
    if (routine.name.empty()) {
        routine.name = name;
        routine.kind = kind;
    }
    return routine;
}

// Every external reference and called-by record of every unit, in the
// model's order; routines without an STB file take the kind they are
// first met with.
void resolve_calls(Linking& linking)
{
    ProgramModel& model = linking.model;
    for (std::size_t i = 0; i < model.units.size(); ++i) {
        const int caller = static_cast<int>(i);
        const std::string directory = directory_of(model.units[i].path);
        for (ProgramCall& call : model.units[i].calls) {
            call.callee = resolve_call(linking, directory, call.symbol.name);
            if (call.callee >= 0)
                add_once(model.units[call.callee].calling_units, caller);
            else
                add_once(outside_routine(linking, call.symbol.name, call.symbol.category_letter)
                             .callers,
                         caller);
        }
        for (ProgramCaller& recorded : model.units[i].callers) {
            const auto unit = model.unit_of_name.find(recorded.name);
            if (unit != model.unit_of_name.end())
                recorded.unit = unit->second;
            else
                add_once(outside_routine(linking, recorded.name, recorded.kind).callees, caller);
        }
    }
}

// The routines without an STB file, by name, and the calls and records
// that name them.
void number_outside_routines(Linking& linking)
{
    ProgramModel& model = linking.model;
    for (auto& [name, routine] : linking.outside) {
        model.outside_of_name[name] = static_cast<int>(model.outside.size());
        model.outside.push_back(std::move(routine));
    }
    for (ProgramUnit& unit : model.units) {
        for (ProgramCall& call : unit.calls) {
            if (call.callee < 0)
                call.outside = model.outside_of_name.at(call.symbol.name);
        }
        for (ProgramCaller& recorded : unit.callers) {
            if (recorded.unit < 0)
                recorded.outside = model.outside_of_name.at(recorded.name);
        }
    }
}

void gather_blocks_and_includes(ProgramModel& model)
{
    for (std::size_t i = 0; i < model.units.size(); ++i) {
        const ProgramUnit& unit = model.units[i];
        for (const ProgramBlock& block : unit.commons)
            model.common_users[block.name].push_back(static_cast<int>(i));
        if (!unit.has_index)
            continue;
        model.any_index = true;
        std::set<std::string> included;
        for (const IndexInclude& include : unit.index.includes) {
            if (included.insert(include.opened).second)
                model.include_users[include.opened].push_back(static_cast<int>(i));
        }
    }
}

}  // namespace

void link_program(std::vector<ProgramUnit> units, ProgramModel& model)
{
    model = ProgramModel{};
    model.units = unique_units(units);
    Linking linking{model, {}, {}, {}};
    index_units(linking);
    index_entries(linking);
    resolve_calls(linking);
    number_outside_routines(linking);
    gather_blocks_and_includes(model);
    tie_call_sites(model);
    compute_intents(model);
}

int find_unit(const ProgramModel& model, const std::string& name)
{
    const auto unit = model.unit_of_name.find(name);
    if (unit != model.unit_of_name.end())
        return unit->second;
    const auto entry = model.unit_of_entry.find(name);
    return entry == model.unit_of_entry.end() ? -1 : entry->second;
}

int find_outside(const ProgramModel& model, const std::string& name)
{
    const auto found = model.outside_of_name.find(name);
    return found == model.outside_of_name.end() ? -1 : found->second;
}

const ProgramBlock* find_block(const ProgramUnit& unit, const std::string& name)
{
    for (const ProgramBlock& block : unit.commons) {
        if (block.name == name)
            return &block;
    }
    return nullptr;
}

const IndexName* index_name(const ProgramUnit& unit, const std::string& name)
{
    const auto found = unit.index_names.find(name);
    return found == unit.index_names.end() ? nullptr : &unit.index.names[found->second];
}

std::string spelling_of(const ProgramUnit& unit, const std::string& name)
{
    const IndexName* found = index_name(unit, name);
    return found == nullptr || found->spelling.empty() ? name : found->spelling;
}

std::vector<const IndexMember*> index_members(const ProgramUnit& unit, const std::string& name)
{
    std::vector<const IndexMember*> members;
    for (const IndexMember& member : unit.index.members) {
        if (member.block == name)
            members.push_back(&member);
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const IndexMember* a, const IndexMember* b) {
                         return a->position < b->position;
                     });
    return members;
}

void release_program(ProgramModel& model)
{
    for_each_item(static_cast<long>(model.units.size()), &model, [](void* context, long item) {
        ProgramUnit& unit = static_cast<ProgramModel*>(context)->units[static_cast<std::size_t>(item)];
        unit = ProgramUnit{};
    });
    model = ProgramModel{};
}
