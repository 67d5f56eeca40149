// The intent of every dummy argument over the whole call graph, from the
// index's use records in statement order: an argument is read when a use
// of its value, or a pass to a dummy that reads, comes before any store
// into it; written when anything stores into it, a pass to a dummy that
// is written included. Passes are followed to the callee's own intent, so
// callees are worked out first; calls around a cycle are worked over
// again until nothing changes, their bits only ever added.

#include "program/program_model.h"

#include <algorithm>
#include <unordered_map>

#include "program/parallel_units.h"

namespace {

// One thing a statement does with an argument.
enum EventKind { EVENT_READ, EVENT_WRITE, EVENT_PASS };

struct Event {
    EventKind kind = EVENT_READ;
    long group = 0;  // events of one line form a group: its reads come first
    long site = -1;  // for a pass: the place in unit.sites
    long position = 0;
    std::size_t use = 0;  // the use record, in index.uses
};

// The events of each argument name of one unit, in statement order.
struct UnitEvents {
    std::vector<std::string> names;  // the unit's argument names, each once
    std::vector<std::vector<Event>> events;  // by name, as `names`
    std::vector<long> intent_of_argument;  // index.arguments -> place in names
};

// How far back from a passed name its call is looked for: a name passed
// is among the actuals of one of the calls begun before it in its
// statement, and a statement holds few calls.
constexpr std::size_t SITES_LOOKED_BACK = 32;
// And at most this many actuals are looked at for one name, so that a
// damaged index of huge argument lists costs no more than a real one.
constexpr std::size_t ACTUALS_LOOKED_AT = 512;

bool before_or_at(const IndexCall& call, const IndexUse& use)
{
    return (call.line < use.line || (call.line == use.line && call.column <= use.column)) &&
           call.source == use.source;
}

// What a use does, from its role: the roles differ in their first letter
// but for "data" and "declared".
EventKind use_event(const IndexUse& use, bool& relevant)
{
    relevant = true;
    const std::string& role = use.role;
    switch (role.empty() ? '\0' : role[0]) {
    case 's':
        return EVENT_WRITE;
    case 'd':
        relevant = role == "data";
        return EVENT_WRITE;
    case 'u':
    case 'c':
        return EVENT_READ;
    case 'p':
        return EVENT_PASS;
    default:
        relevant = false;
        return EVENT_READ;
    }
}

// The site and position of the actual through which `use` passes its
// name: the nearest call begun before it with an actual of that name not
// yet taken. False when none is found (a statement function's argument).
bool find_pass(const ProgramUnit& unit, std::size_t next_site, const IndexUse& use,
               std::vector<std::vector<bool>>& taken, long& site, long& position)
{
    const std::size_t stop = next_site > SITES_LOOKED_BACK ? next_site - SITES_LOOKED_BACK : 0;
    std::size_t budget = ACTUALS_LOOKED_AT;
    for (std::size_t s = next_site; s > stop; --s) {
        const ProgramSite& candidate = unit.sites[s - 1];
        for (std::size_t p = 0; p < candidate.actuals.size(); ++p) {
            if (budget-- == 0)
                return false;
            const long record = candidate.actuals[p];
            if (record < 0 || taken[s - 1][p])
                continue;
            const IndexActual& actual = unit.index.actuals[static_cast<std::size_t>(record)];
            if ((actual.what == "name" || actual.what == "element") &&
                passed_name(actual.text) == use.name) {
                taken[s - 1][p] = true;
                site = static_cast<long>(s - 1);
                position = static_cast<long>(p + 1);
                return true;
            }
        }
    }
    return false;
}

UnitEvents unit_events(const ProgramUnit& unit)
{
    UnitEvents result;
    std::unordered_map<std::string, long> place;
    for (const IndexArgument& argument : unit.index.arguments) {
        if (argument.name == "*") {
            result.intent_of_argument.push_back(-1);
            continue;
        }
        const auto added = place.emplace(argument.name, static_cast<long>(result.names.size()));
        if (added.second)
            result.names.push_back(argument.name);
        result.intent_of_argument.push_back(added.first->second);
    }
    result.events.resize(result.names.size());
    std::vector<std::vector<bool>> taken(unit.sites.size());
    for (std::size_t s = 0; s < unit.sites.size(); ++s)
        taken[s].assign(unit.sites[s].actuals.size(), false);
    std::size_t next_site = 0;
    long group = 0;
    long group_line = -1;
    const std::string none;
    const std::string* group_source = &none;
    for (std::size_t u = 0; u < unit.index.uses.size(); ++u) {
        const IndexUse& use = unit.index.uses[u];
        while (next_site < unit.sites.size() &&
               before_or_at(unit.index.calls[unit.sites[next_site].call], use))
            ++next_site;
        if (use.line != group_line || *group_source != use.source) {
            ++group;
            group_line = use.line;
            group_source = &use.source;
        }
        const auto found = place.find(use.name);
        if (found == place.end())
            continue;
        bool relevant = false;
        Event event;
        event.kind = use_event(use, relevant);
        if (!relevant)
            continue;  // declared
        event.group = group;
        event.use = u;
        if (event.kind == EVENT_PASS &&
            !find_pass(unit, next_site, use, taken, event.site, event.position))
            event.kind = EVENT_READ;
        result.events[static_cast<std::size_t>(found->second)].push_back(event);
    }
    return result;
}

// What a pass does: the callee's intent for the dummy it meets.
ArgumentIntent pass_intent(const ProgramModel& model, const ProgramSite& site, long position)
{
    ArgumentIntent unknown;
    unknown.certain = false;
    if (site.callee < 0 || !site.dummies_known)
        return unknown;
    if (position < 1 || static_cast<std::size_t>(position) > site.dummies.size())
        return ArgumentIntent{};  // no dummy meets it: the call is wrong
    const ProgramUnit& callee = model.units[static_cast<std::size_t>(site.callee)];
    const std::size_t dummy = static_cast<std::size_t>(site.dummies[static_cast<std::size_t>(position - 1)]);
    return dummy < callee.intents.size() ? callee.intents[dummy] : unknown;
}

ArgumentIntent evaluate(const ProgramModel& model, const ProgramUnit& unit,
                        const std::vector<Event>& events)
{
    ArgumentIntent intent;
    bool written = false;
    for (std::size_t i = 0; i < events.size();) {
        // A group's reads happen before its writes: X = X + 1.
        bool reads = false;
        bool writes = false;
        const long group = events[i].group;
        for (; i < events.size() && events[i].group == group; ++i) {
            const Event& event = events[i];
            if (event.kind == EVENT_READ) {
                reads = true;
            } else if (event.kind == EVENT_WRITE) {
                writes = true;
            } else {
                const ArgumentIntent passed =
                    pass_intent(model, unit.sites[static_cast<std::size_t>(event.site)], event.position);
                reads = reads || (passed.bits & INTENT_READ) != 0;
                writes = writes || (passed.bits & INTENT_WRITTEN) != 0;
                intent.certain = intent.certain && passed.certain;
            }
        }
        if (reads && !written)
            intent.bits |= INTENT_READ;
        if (writes)
            written = true;
    }
    if (written)
        intent.bits |= INTENT_WRITTEN;
    return intent;
}

// Works out one unit's intents again; true when one changed. Bits are
// only added and certainty only lost, so that a cycle settles.
bool update_unit(ProgramModel& model, std::size_t number, const UnitEvents& events)
{
    ProgramUnit& unit = model.units[number];
    std::vector<ArgumentIntent> by_name(events.names.size());
    for (std::size_t n = 0; n < events.names.size(); ++n)
        by_name[n] = evaluate(model, unit, events.events[n]);
    bool changed = false;
    for (std::size_t a = 0; a < unit.intents.size(); ++a) {
        const long place = events.intent_of_argument[a];
        if (place < 0)
            continue;
        ArgumentIntent& kept = unit.intents[a];
        const ArgumentIntent& now = by_name[static_cast<std::size_t>(place)];
        const ArgumentIntent merged{kept.bits | now.bits, kept.certain && now.certain};
        if (merged.bits != kept.bits || merged.certain != kept.certain) {
            kept = merged;
            changed = true;
        }
    }
    return changed;
}

// The units in an order where callees come before their callers, but for
// calls around a cycle: a depth-first walk's finishing order, on a stack
// of its own so that no call chain is too deep for it.
std::vector<std::size_t> callees_first(const ProgramModel& model)
{
    const std::size_t count = model.units.size();
    std::vector<char> state(count, 0);  // 0 new, 1 on the walk, 2 done
    std::vector<std::size_t> order;
    order.reserve(count);
    std::vector<std::pair<std::size_t, std::size_t>> stack;  // unit, next site
    for (std::size_t root = 0; root < count; ++root) {
        if (state[root] != 0)
            continue;
        state[root] = 1;
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            auto& [unit, next] = stack.back();
            const std::vector<ProgramSite>& sites = model.units[unit].sites;
            if (next < sites.size()) {
                const int callee = sites[next++].callee;
                if (callee >= 0 && state[static_cast<std::size_t>(callee)] == 0) {
                    state[static_cast<std::size_t>(callee)] = 1;
                    stack.emplace_back(static_cast<std::size_t>(callee), 0);
                }
                continue;
            }
            state[unit] = 2;
            order.push_back(unit);
            stack.pop_back();
        }
    }
    return order;
}

// Rounds of one unit of a cycle before its intents are taken as they
// stand; each round can only add bits, so few are ever needed.
constexpr int ROUND_LIMIT = 64;

}  // namespace

const char* intent_word(const ArgumentIntent& intent)
{
    switch (intent.bits & (INTENT_READ | INTENT_WRITTEN)) {
    case INTENT_READ:
        return "in";
    case INTENT_WRITTEN:
        return "out";
    case INTENT_READ | INTENT_WRITTEN:
        return "in-out";
    default:
        return "unused";
    }
}

std::vector<const IndexUse*> first_stores(const ProgramModel& model, const ProgramUnit& unit)
{
    std::vector<const IndexUse*> stores(unit.index.arguments.size(), nullptr);
    if (!unit.has_index)
        return stores;
    const UnitEvents events = unit_events(unit);
    std::vector<const IndexUse*> by_name(events.names.size(), nullptr);
    for (std::size_t n = 0; n < events.names.size(); ++n) {
        for (const Event& event : events.events[n]) {
            const bool stores_into =
                event.kind == EVENT_WRITE ||
                (event.kind == EVENT_PASS &&
                 (pass_intent(model, unit.sites[static_cast<std::size_t>(event.site)], event.position)
                      .bits &
                  INTENT_WRITTEN) != 0);
            if (stores_into) {
                by_name[n] = &unit.index.uses[event.use];
                break;
            }
        }
    }
    for (std::size_t a = 0; a < stores.size(); ++a) {
        const long place = events.intent_of_argument[a];
        if (place >= 0)
            stores[a] = by_name[static_cast<std::size_t>(place)];
    }
    return stores;
}

void compute_intents(ProgramModel& model)
{
    struct Gathering {
        ProgramModel& model;
        std::vector<UnitEvents> events;
    } gathering{model, std::vector<UnitEvents>(model.units.size())};
    for_each_item(static_cast<long>(model.units.size()), &gathering, [](void* context, long item) {
        Gathering& own = *static_cast<Gathering*>(context);
        ProgramUnit& unit = own.model.units[static_cast<std::size_t>(item)];
        if (!unit.has_index)
            return;
        own.events[static_cast<std::size_t>(item)] = unit_events(unit);
        unit.intents.assign(unit.index.arguments.size(), ArgumentIntent{});
    });
    std::vector<UnitEvents>& events = gathering.events;
    // Callees first, so that one pass settles every unit outside a cycle;
    // a unit whose intents change after one of its callers was worked out
    // sends that caller round again.
    const std::vector<std::size_t> order = callees_first(model);
    std::vector<char> done(model.units.size(), 0);
    std::vector<int> rounds(model.units.size(), 0);
    std::vector<std::size_t> again;
    for (const std::size_t unit : order) {
        done[unit] = 1;
        if (model.units[unit].has_index && update_unit(model, unit, events[unit])) {
            for (const int caller : model.units[unit].calling_units) {
                if (done[static_cast<std::size_t>(caller)] != 0)
                    again.push_back(static_cast<std::size_t>(caller));
            }
        }
    }
    while (!again.empty()) {
        const std::size_t unit = again.back();
        again.pop_back();
        if (!model.units[unit].has_index || ++rounds[unit] > ROUND_LIMIT)
            continue;
        if (update_unit(model, unit, events[unit])) {
            for (const int caller : model.units[unit].calling_units)
                again.push_back(static_cast<std::size_t>(caller));
        }
    }
}
