// Every call of an indexed unit tied to what it reaches: the callee as
// the unit's external reference of that name found it (or a dummy
// procedure of the unit), the actual arguments by position, and the
// callee's dummy arguments of the head or of the entry called.

#include "program/program_model.h"

#include <algorithm>
#include <unordered_map>

#include "common/stb_record.h"
#include "program/parallel_units.h"

namespace {

bool is_dummy_procedure(const ProgramSymbol& symbol)
{
    return symbol.storage_letter == STORAGE_LETTER_ARGUMENT &&
           (symbol.category_letter == CATEGORY_LETTER_FUNCTION ||
            symbol.category_letter == CATEGORY_LETTER_SUBROUTINE);
}

const ProgramSymbol* find_local(const ProgramUnit& unit, const std::string& name)
{
    const auto found = std::lower_bound(
        unit.locals.begin(), unit.locals.end(), name,
        [](const ProgramSymbol& symbol, const std::string& key) { return symbol.name < key; });
    return found != unit.locals.end() && found->name == name ? &*found : nullptr;
}

const ProgramCall* find_call(const ProgramUnit& unit, const std::string& name)
{
    const auto found = std::lower_bound(unit.calls.begin(), unit.calls.end(), name,
                                        [](const ProgramCall& call, const std::string& key) {
                                            return call.symbol.name < key;
                                        });
    return found != unit.calls.end() && found->symbol.name == name ? &*found : nullptr;
}

// The argument list that a call of `name` meets in `callee`: an entry's
// own when `name` is one of its entries, else the head's.
std::string entry_called(const ProgramUnit& callee, const std::string& name)
{
    if (name == callee.name)
        return std::string();
    return std::binary_search(callee.entries.begin(), callee.entries.end(), name) ? name
                                                                                   : std::string();
}

std::vector<long> dummies_of(const ProgramUnit& callee, const std::string& entry)
{
    std::vector<long> dummies;
    for (std::size_t i = 0; i < callee.index.arguments.size(); ++i) {
        if (callee.index.arguments[i].entry == entry)
            dummies.push_back(static_cast<long>(i));
    }
    std::stable_sort(dummies.begin(), dummies.end(), [&callee](long a, long b) {
        return callee.index.arguments[static_cast<std::size_t>(a)].position <
               callee.index.arguments[static_cast<std::size_t>(b)].position;
    });
    return dummies;
}

// The actual records of each site number, as places in index.actuals.
std::unordered_map<long, std::vector<long>> actuals_by_site(const UnitIndex& index)
{
    std::unordered_map<long, std::vector<long>> actuals;
    for (std::size_t i = 0; i < index.actuals.size(); ++i)
        actuals[index.actuals[i].site].push_back(static_cast<long>(i));
    return actuals;
}

// The site's actuals by position: as many places as the call counts, but
// never more than the index holds for it (a damaged count asks for no
// room); each position once, the first record of it kept.
std::vector<long> actuals_by_position(const UnitIndex& index, const IndexCall& call,
                                      const std::vector<long>* records)
{
    const std::size_t held = records == nullptr ? 0 : records->size();
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(call.arguments), held);
    std::vector<long> by_position(count, -1);
    if (records == nullptr)
        return by_position;
    for (const long record : *records) {
        const long position = index.actuals[static_cast<std::size_t>(record)].position;
        if (position >= 1 && static_cast<std::size_t>(position) <= count &&
            by_position[static_cast<std::size_t>(position - 1)] < 0)
            by_position[static_cast<std::size_t>(position - 1)] = record;
    }
    return by_position;
}

void tie_unit_sites(ProgramModel& model, ProgramUnit& unit)
{
    const std::unordered_map<long, std::vector<long>> actuals = actuals_by_site(unit.index);
    unit.sites.clear();
    unit.sites.reserve(unit.index.calls.size());
    for (std::size_t i = 0; i < unit.index.calls.size(); ++i) {
        const IndexCall& call = unit.index.calls[i];
        ProgramSite site;
        site.call = i;
        const auto records = actuals.find(call.site);
        site.actuals =
            actuals_by_position(unit.index, call, records == actuals.end() ? nullptr : &records->second);
        const ProgramSymbol* local = find_local(unit, call.callee);
        const ProgramCall* reference = find_call(unit, call.callee);
        if (local != nullptr && is_dummy_procedure(*local)) {
            site.through_dummy = true;
        } else if (reference != nullptr) {
            site.callee = reference->callee;
            site.outside = reference->outside;
        }
        if (site.callee >= 0) {
            const ProgramUnit& callee = model.units[static_cast<std::size_t>(site.callee)];
            site.dummies_known = callee.has_index;
            site.entry = entry_called(callee, call.callee);
            if (callee.has_index)
                site.dummies = dummies_of(callee, site.entry);
        }
        unit.sites.push_back(std::move(site));
    }
}

}  // namespace

std::string passed_name(const std::string& text)
{
    return text.substr(0, text.find('('));
}

void tie_call_sites(ProgramModel& model)
{
    // Each unit's sites are its own; the callees are only read.
    for_each_item(static_cast<long>(model.units.size()), &model, [](void* context, long item) {
        ProgramModel& program = *static_cast<ProgramModel*>(context);
        ProgramUnit& unit = program.units[static_cast<std::size_t>(item)];
        if (unit.has_index)
            tie_unit_sites(program, unit);
    });
}
