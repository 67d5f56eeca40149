// The checks: every call against its callee's dummy arguments, function
// types as callers take them, COMMON layouts by byte, EXTERNAL names never
// used, and documented directions against the computed intents.

#include "check/findings.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <tuple>

#include "check/actual_columns.h"
#include "common/stb_record.h"
#include "program/common_layout.h"
#include "program/parallel_units.h"

// The entries must stand in the order of FindingKind: finding_rules[kind] is looked up by
// position, and the SARIF ruleIndex relies on it too. The last field tells whether the check needs
// an index file; function-type can do without, as check_function_types then works from the symbol
// records.
const FindingRule finding_rules[FINDING_KINDS] = {
    {FINDING_ARGUMENT_COUNT, "argument-count",
     "a call passes more or fewer actual arguments than its callee has dummies", true},
    {FINDING_ARGUMENT_TYPE, "argument-type",
     "an actual argument's type or size differs from its dummy's", true},
    {FINDING_ARGUMENT_RANK, "argument-rank",
     "a scalar passed to an array dummy, or a whole array to a scalar dummy", true},
    {FINDING_ARGUMENT_PROCEDURE, "argument-procedure",
     "a procedure passed for data or data for a procedure, a function called as a subroutine "
     "or a subroutine referenced as a function",
     true},
    {FINDING_FUNCTION_TYPE, "function-type",
     "a caller types an external function otherwise than the function does", false},
    {FINDING_COMMON_LAYOUT, "common-layout",
     "units give a byte of a COMMON block different types", true},
    {FINDING_COMMON_LENGTH, "common-length", "a named COMMON block has different lengths", true},
    {FINDING_EXTERNAL_UNUSED, "external-unused",
     "a name of an EXTERNAL statement that the unit never calls, references or passes", true},
    {FINDING_INTENT_DOCUMENTED, "intent-documented",
     "an argument documented [in] that the unit sets, or documented [out] that it never sets",
     true},
};

// Compares exactly, case included, so a caller must pass the name in lower case. Returns null for
// an unknown name, the empty one among them.
const FindingRule* rule_named(const std::string& name)
{
    for (const FindingRule& rule : finding_rules) {
        if (name == rule.name)
            return &rule;
    }
    return nullptr;
}

CheckSelection all_checks()
{
    CheckSelection selection;
    for (bool& wanted : selection.wanted)
        wanted = true;
    return selection;
}

namespace {

// What the checks share: the program, its sources and what is found.
struct Checking {
    // The references must outlive the check. Each worker has a Checking of its own, so only
    // `findings` is written and nothing needs a lock.
    const ProgramModel& model;
    const ProgramSources& sources;
    const CheckSelection& selection;
    std::vector<Finding> findings;
};

// Every finding is made here, and a kind that was not selected is dropped here. The checks can
// therefore call it without looking at the selection themselves.
void add(Checking& checking, FindingKind kind, const Place& place, const std::string& text,
         const Place& note_place, const std::string& note)
{
    if (checking.selection.wanted[kind])
        checking.findings.push_back({kind, place, text, note_place, note});
}

const ProgramSymbol* find_local(const ProgramUnit& unit, const std::string& name)
{
    // A binary search: unit.locals must be sorted by name, or names that are there would be
    // missed. Gives null when the name is absent.
    const auto found = std::lower_bound(
        unit.locals.begin(), unit.locals.end(), name,
        [](const ProgramSymbol& symbol, const std::string& key) { return symbol.name < key; });
    return found != unit.locals.end() && found->name == name ? &*found : nullptr;
}

const ProgramCall* find_reference(const ProgramUnit& unit, const std::string& name)
{
    // unit.calls must be sorted by symbol name for the same reason as the locals in find_local.
    const auto found = std::lower_bound(unit.calls.begin(), unit.calls.end(), name,
                                        [](const ProgramCall& call, const std::string& key) {
                                            return call.symbol.name < key;
                                        });
    return found != unit.calls.end() && found->symbol.name == name ? &*found : nullptr;
}

bool is_procedure(const ProgramSymbol& symbol)
{
    return symbol.category_letter == CATEGORY_LETTER_FUNCTION ||
           symbol.category_letter == CATEGORY_LETTER_SUBROUTINE;
}

const char* type_word(char letter)
{
    switch (letter) {
    case TYPE_LETTER_INTEGER: return "INTEGER";
    case TYPE_LETTER_REAL: return "REAL";
    case TYPE_LETTER_COMPLEX: return "COMPLEX";
    case TYPE_LETTER_LOGICAL: return "LOGICAL";
    case TYPE_LETTER_CHARACTER: return "CHARACTER";
    // An empty word, not null, because symbol_type builds a std::string from the result.
    default: return "";
    }
}

// "REAL*8", "CHARACTER*(*)", "CHARACTER*4".
std::string symbol_type(const ProgramSymbol& symbol)
{
    // Size 0 on a CHARACTER symbol stands for a length taken from the caller, so it is not shown
    // as a number.
    if (symbol.type_letter == TYPE_LETTER_CHARACTER && symbol.size == 0)
        return "CHARACTER*(*)";
    return std::string(type_word(symbol.type_letter)) + "*" + std::to_string(symbol.size);
}

std::string quoted(const std::string& name)
{
    return "'" + name + "'";
}

// Where a unit begins (its head), or its STB file without an index.
Place unit_place(const ProgramUnit& unit)
{
    if (!unit.has_index)
        return {unit.path, 0, 0};
    return {unit.index.source, unit.index.first_line, 0};
}

// Where the routine `name` of `unit` is defined: its head, or its ENTRY.
Place definition_place(const ProgramUnit& unit, const std::string& name)
{
    // A name that matches no ENTRY, such as the unit's own, falls through to the head of the unit.
    if (unit.has_index) {
        for (const IndexEntry& entry : unit.index.entries) {
            if (entry.name == name)
                return {entry.source, entry.line, 0};
        }
    }
    return unit_place(unit);
}

std::string defined_here(const std::string& name)
{
    return quoted(name) + " is defined here";
}

Place call_place(const IndexCall& call)
{
    return {call.source, call.line, call.column};
}

// --- Calls against their callees -------------------------------------

// How an actual argument is spoken of: "'X'", "constant 1.0", "Hollerith
// constant 4HABCD", "expression X+1".
std::string actual_words(const IndexActual& actual)
{
    if (actual.what == "constant")
        return "constant " + actual.text;
    if (actual.what == "hollerith")
        return "Hollerith constant " + actual.text;
    if (actual.what == "expression")
        return "expression " + actual.text;
    if (actual.what == "label")
        return "label " + actual.text;
    // The remaining kinds of actual are shown by their name in quotes.
    return quoted(actual.text);
}

// A BOZ constant (B'101', O'17', Z'FF', 'FF'X): typeless, which no
// argument may be.
bool is_typeless_constant(const std::string& text)
{
    // Three characters are the least that a letter and two quotes take, and they make text[1] and
    // text[size - 2] valid to read.
    if (text.size() < 3)
        return false;
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
    // For Z'FF' the first letter is Z, and the second character and the last are the same quote.
    // What stands between the quotes is not looked at.
    const bool prefixed = (first == 'B' || first == 'O' || first == 'Z' || first == 'X') &&
                          (text[1] == '\'' || text[1] == '"') && text.back() == text[1];
    // For 'FF'X the last letter is X, and the first character and the last but one are the same
    // quote.
    const bool suffixed = (last == 'X' || last == 'O') && (text[0] == '\'' || text[0] == '"') &&
                          text[text.size() - 2] == text[0];
    return prefixed || suffixed;
}

char actual_type_letter(const std::string& type)
{
    if (type == "INTEGER") return TYPE_LETTER_INTEGER;
    if (type == "REAL") return TYPE_LETTER_REAL;
    if (type == "COMPLEX") return TYPE_LETTER_COMPLEX;
    if (type == "LOGICAL") return TYPE_LETTER_LOGICAL;
    if (type == "CHARACTER") return TYPE_LETTER_CHARACTER;
    // 0 marks a type that is not one of the five; check_type then makes no finding from it.
    return 0;
}

bool read_size(const std::string& text, long& size)
{
    // At most nine digits, so that the value, 999999999 at most, fits a 32-bit long. On false
    // `size` is left untouched; an empty text, a sign or any other character that is no digit
    // gives false.
    if (text.empty() || text.size() > 9)
        return false;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    size = value;
    return true;
}

// One actual argument against the dummy it meets.
struct Pairing {
    // Holds references into the caller's and the callee's records and lives for one turn of the
    // loop in check_site.
    const ProgramUnit& caller;
    const ProgramSite& site;
    const IndexCall& call;
    const ProgramUnit& callee;
    const IndexActual& actual;
    // Counted from 1, as the messages show it.
    long position;
    const IndexArgument& dummy;
    const ProgramSymbol* dummy_symbol;  // null when the STB file lacks it
};

Place actual_place(const Checking& checking, const Pairing& pair)
{
    // Starts at the call itself, which remains the place if find_actual_column does not change the
    // line and column.
    Place place = call_place(pair.call);
    find_actual_column(checking.sources, pair.call, pair.position, place.line, place.column);
    return place;
}

std::string dummy_words(const Pairing& pair)
{
    return "dummy " + quoted(pair.dummy.name) + " (argument " + std::to_string(pair.position) +
           " of " + quoted(pair.call.callee) + ")";
}

// Puts the finding at the actual argument and the note at the definition of the called name, which
// is the ENTRY line when the call goes to an entry.
void say_pair(Checking& checking, FindingKind kind, const Pairing& pair, const std::string& text)
{
    add(checking, kind, actual_place(checking, pair), text,
        definition_place(pair.callee, pair.call.callee), defined_here(pair.call.callee));
}

// A procedure passed for a dummy procedure: the one it names must be of
// the same kind and, for a function, of the same type.
void check_procedure_actual(Checking& checking, const Pairing& pair)
{
    const ProgramCall* reference = find_reference(pair.caller, pair.actual.text);
    // Nothing can be compared when the passed name has no reference record, is not resolved to a
    // unit of the program, or its dummy has no symbol record.
    if (reference == nullptr || reference->callee < 0 || pair.dummy_symbol == nullptr)
        return;
    const ProgramUnit& passed = checking.model.units[static_cast<std::size_t>(reference->callee)];
    const char wanted = pair.dummy_symbol->category_letter;
    // A finding needs a function on one side and a subroutine on the other; any other combination
    // passes here.
    if (wanted == CATEGORY_LETTER_FUNCTION && passed.kind == CATEGORY_LETTER_SUBROUTINE) {
        say_pair(checking, FINDING_ARGUMENT_PROCEDURE, pair,
                 "subroutine " + quoted(pair.actual.text) + " passed for dummy function " +
                     quoted(pair.dummy.name) + " of " + quoted(pair.call.callee));
    } else if (wanted == CATEGORY_LETTER_SUBROUTINE && passed.kind == CATEGORY_LETTER_FUNCTION) {
        say_pair(checking, FINDING_ARGUMENT_PROCEDURE, pair,
                 "function " + quoted(pair.actual.text) + " passed for dummy subroutine " +
                     quoted(pair.dummy.name) + " of " + quoted(pair.call.callee));
    }
}

// Type and size; false when a finding was made, so that an argument gets
// one finding, as compilers give it.
bool check_type(Checking& checking, const Pairing& pair, bool dummy_array)
{
    const IndexActual& actual = pair.actual;
    // dummy_symbol must not be null here; check_pair returns before this call when it is.
    const ProgramSymbol& dummy = *pair.dummy_symbol;
    // These constants come recorded as expressions, so they are recognized by their text, before
    // the type comparison below.
    if (actual.what == "expression" && is_typeless_constant(actual.text)) {
        say_pair(checking, FINDING_ARGUMENT_TYPE, pair,
                 "typeless constant " + actual.text + " passed to " + dummy_words(pair) + ", " +
                     symbol_type(dummy) + ": a typeless constant is no actual argument");
        return false;
    }
    // A Hollerith constant stands for whatever its dummy is, as old code
    // passes messages to INTEGER arrays.
    if (actual.what == "hollerith")
        return true;
    const char letter = actual_type_letter(actual.type);
    long size = 0;
    // An unknown type, or a size that is not a plain number, proves no mismatch. True lets
    // check_rank still look at the argument.
    if (letter == 0 || !read_size(actual.size, size))
        return true;
    const std::string actual_type =
        letter == TYPE_LETTER_CHARACTER ? "CHARACTER*" + std::to_string(size)
                                        : std::string(actual.type) + "*" + std::to_string(size);
    // REAL*8 passed to REAL*4 has the same letter, but 8 differs from 4: a finding. CHARACTER
    // lengths are left to the test below, since not every difference is a mistake.
    if (letter != dummy.type_letter ||
        (letter != TYPE_LETTER_CHARACTER && size != dummy.size)) {
        say_pair(checking, FINDING_ARGUMENT_TYPE, pair,
                 actual_type + " " + actual_words(actual) + " passed to " + dummy_words(pair) +
                     ", " + symbol_type(dummy));
        return false;
    }
    // A CHARACTER scalar shorter than a dummy of fixed length; arrays and
    // elements passed to arrays associate by their whole length.
    if (letter == TYPE_LETTER_CHARACTER && dummy.size > 0 && size > 0 && size < dummy.size &&
        !dummy_array && actual.rank == 0) {
        say_pair(checking, FINDING_ARGUMENT_TYPE, pair,
                 actual_type + " " + actual_words(actual) + " is shorter than " +
                     dummy_words(pair) + ", " + symbol_type(dummy));
        return false;
    }
    return true;
}

void check_rank(Checking& checking, const Pairing& pair, bool dummy_array)
{
    const IndexActual& actual = pair.actual;
    // An expression's rank is not recorded (a later standard's array
    // expression is no scalar): names and constants only.
    const bool scalar = actual.rank == 0 && actual.what != "element" && actual.what != "expression";
    if (dummy_array && scalar) {
        // A CHARACTER scalar may stand for a CHARACTER array: its characters.
        if (actual.type == "CHARACTER" && pair.dummy_symbol->type_letter == TYPE_LETTER_CHARACTER)
            return;
        say_pair(checking, FINDING_ARGUMENT_RANK, pair,
                 "scalar " + actual_words(actual) + " passed to array " + dummy_words(pair) +
                     " " + pair.dummy.dimensions);
    } else if (!dummy_array && actual.rank > 0) {
        // Two arrays never get a finding here, even when their numbers of dimensions differ, as
        // Fortran associates them by storage order.
        say_pair(checking, FINDING_ARGUMENT_RANK, pair,
                 "array " + actual_words(actual) + " passed to scalar " + dummy_words(pair));
    }
}

// Goes from the coarsest mismatch to the finest and stops at the first, so a pair gets at most one
// finding: alternate returns, then procedure against data, then type and size, then rank.
void check_pair(Checking& checking, const Pairing& pair)
{
    const IndexActual& actual = pair.actual;
    // A dummy named "*" has no symbol record, so alternate returns must be settled before the test
    // for null below. A label that meets "*" is right and ends here without a finding.
    const bool alternate_return = pair.dummy.name == "*";
    if (alternate_return || actual.what == "label") {
        if (alternate_return && actual.what != "label")
            say_pair(checking, FINDING_ARGUMENT_TYPE, pair,
                     actual_words(actual) + " passed where " + quoted(pair.call.callee) +
                         " takes an alternate return (argument " +
                         std::to_string(pair.position) + "): a label such as *10 belongs there");
        else if (!alternate_return)
            say_pair(checking, FINDING_ARGUMENT_TYPE, pair,
                     "alternate return " + actual.text + " passed to " + dummy_words(pair) +
                         ", which is no alternate return");
        return;
    }
    // Without the dummy's record its type and category are unknown, and no later check can be
    // made.
    if (pair.dummy_symbol == nullptr)
        return;
    const bool dummy_procedure = is_procedure(*pair.dummy_symbol);
    const bool actual_procedure = actual.what == "procedure";
    if (dummy_procedure != actual_procedure) {
        say_pair(checking, FINDING_ARGUMENT_PROCEDURE, pair,
                 actual_procedure
                     ? "procedure " + quoted(actual.text) + " passed to data " + dummy_words(pair)
                     : actual_words(actual) + " passed to dummy procedure " +
                           quoted(pair.dummy.name) + " (argument " +
                           std::to_string(pair.position) + " of " + quoted(pair.call.callee) + ")");
        return;
    }
    if (dummy_procedure) {
        check_procedure_actual(checking, pair);
        return;
    }
    const bool dummy_array = !pair.dummy.dimensions.empty();
    // The rank is looked at only when the type gave no finding.
    if (check_type(checking, pair, dummy_array))
        check_rank(checking, pair, dummy_array);
}

// A function called as a subroutine, or a subroutine referenced as a
// function.
void check_call_kind(Checking& checking, const IndexCall& call, const ProgramUnit& callee)
{
    const bool as_subroutine = call.kind == "call";
    const char* problem = nullptr;
    if (as_subroutine && callee.kind == CATEGORY_LETTER_FUNCTION)
        problem = "function %s called as a subroutine";
    else if (!as_subroutine && callee.kind == CATEGORY_LETTER_SUBROUTINE)
        problem = "subroutine %s referenced as a function";
    if (problem == nullptr)
        return;
    // The "%s" is a mark replaced by hand, not a printf format. Both texts contain it, so find
    // always succeeds, and a new text must contain it as well.
    std::string text = problem;
    text.replace(text.find("%s"), 2, quoted(call.callee));
    add(checking, FINDING_ARGUMENT_PROCEDURE, call_place(call), text,
        definition_place(callee, call.callee), defined_here(call.callee));
}

void check_site(Checking& checking, const ProgramUnit& caller, const ProgramSite& site)
{
    // A negative callee means that the call was not resolved to a unit of the program. Without
    // known dummies a count or a pairing would be guesswork.
    if (site.callee < 0 || !site.dummies_known)
        return;
    const IndexCall& call = caller.index.calls[site.call];
    const ProgramUnit& callee = checking.model.units[static_cast<std::size_t>(site.callee)];
    // Only functions and subroutines have arguments to compare; this keeps other kinds of unit
    // out.
    if (callee.kind != CATEGORY_LETTER_FUNCTION && callee.kind != CATEGORY_LETTER_SUBROUTINE)
        return;
    check_call_kind(checking, call, callee);
    const long dummies = static_cast<long>(site.dummies.size());
    // Independent of the check of the call's kind above: one call can get both findings.
    if (call.arguments != dummies) {
        add(checking, FINDING_ARGUMENT_COUNT, call_place(call),
            "call of " + quoted(call.callee) + " with " +
                std::to_string(call.arguments) + (call.arguments == 1 ? " argument" : " arguments") +
                "; it takes " + std::to_string(dummies),
            definition_place(callee, call.callee), defined_here(call.callee));
    }
    // Stops at the shorter list. A call with three arguments of a routine with two gets the count
    // finding, and its first two arguments are still compared.
    const std::size_t pairs = std::min(site.actuals.size(), site.dummies.size());
    for (std::size_t p = 0; p < pairs; ++p) {
        // A negative index means that there is no record of this actual. It is skipped, but the
        // later ones keep their positions, since those come from `p`.
        if (site.actuals[p] < 0)
            continue;
        const IndexActual& actual = caller.index.actuals[static_cast<std::size_t>(site.actuals[p])];
        // site.dummies holds indexes into the callee's argument records, so the dummy is found
        // through it and not by taking `p` as the index.
        const IndexArgument& dummy =
            callee.index.arguments[static_cast<std::size_t>(site.dummies[p])];
        const Pairing pair{caller, site,  call, callee, actual, static_cast<long>(p + 1),
                           dummy,  dummy.name == "*" ? nullptr : find_local(callee, dummy.name)};
        check_pair(checking, pair);
    }
}

// --- Function types ----------------------------------------------------

// The record of the routine `name` in `callee`: an entry's own, else the
// unit's.
const ProgramSymbol& routine_record(const ProgramUnit& callee, const std::string& name)
{
    // An ENTRY of a function can have a type of its own, so its record goes before that of the
    // unit.
    for (const ProgramSymbol& entry : callee.entry_records) {
        if (entry.name == name)
            return entry;
    }
    return callee.own;
}

// The first reference of `name` as a function in `unit`'s index, or null.
const IndexCall* first_function_reference(const ProgramUnit& unit, const std::string& name)
{
    for (const IndexCall& call : unit.index.calls) {
        // Only a reference of kind "function" counts; check_function_types relies on this to tell
        // using a function from passing it on.
        if (call.callee == name && call.kind == "function")
            return &call;
    }
    return nullptr;
}

bool same_function_type(const ProgramSymbol& taken, const ProgramSymbol& own)
{
    if (taken.type_letter != own.type_letter)
        return false;
    // A CHARACTER*(*) function takes its length from its caller.
    if (own.type_letter == TYPE_LETTER_CHARACTER)
        return own.size == 0 || taken.size == 0 || own.size == taken.size;
    return taken.size == own.size;
}

void check_function_types(Checking& checking, const ProgramUnit& caller)
{
    // Works from the symbol records, so it also runs for callers without an index. A reference is
    // skipped when it is not resolved, or when either side is no function.
    for (const ProgramCall& reference : caller.calls) {
        if (reference.callee < 0 || reference.symbol.category_letter != CATEGORY_LETTER_FUNCTION)
            continue;
        const ProgramUnit& callee = checking.model.units[static_cast<std::size_t>(reference.callee)];
        if (callee.kind != CATEGORY_LETTER_FUNCTION)
            continue;
        // A name only passed on is not typed by the unit that passes it.
        const IndexCall* call = nullptr;
        // Without an index a name that is only passed on cannot be told from one that is
        // referenced, so the record is taken as it is and the finding is placed at the STB file.
        if (caller.has_index) {
            call = first_function_reference(caller, reference.symbol.name);
            if (call == nullptr)
                continue;
        }
        const ProgramSymbol& own = routine_record(callee, reference.symbol.name);
        if (same_function_type(reference.symbol, own))
            continue;
        const Place place = call != nullptr ? call_place(*call) : unit_place(caller);
        // Said in the message because the remedy then is often a type declaration missing from the
        // caller.
        const bool implicit = reference.symbol.declaration_letter == DECLARATION_LETTER_IMPLICIT;
        add(checking, FINDING_FUNCTION_TYPE, place,
            "function " + quoted(reference.symbol.name) + " is " + symbol_type(own) +
                ", but " + quoted(caller.name) + " takes it as " +
                symbol_type(reference.symbol) + (implicit ? " (its implicit type)" : ""),
            definition_place(callee, reference.symbol.name), defined_here(reference.symbol.name));
    }
}

// --- COMMON blocks -----------------------------------------------------

std::string block_words(const std::string& block)
{
    return block.empty() ? "blank COMMON" : "COMMON /" + block + "/";
}

// Where `unit` declares a member of `block`: the member record named, else
// the block's first COMMON statement.
Place member_place(const ProgramUnit& unit, const std::string& block, const std::string& member)
{
    for (const IndexMember& record : unit.index.members) {
        if (record.block != block || record.name != member)
            continue;
        Place place{record.source, record.line, 0};
        // A member record has only a line; its column comes from the use with the same name, line
        // and source. Without such a use the column stays 0 and no caret is shown.
        for (const IndexUse& use : unit.index.uses) {
            if (use.name == member && use.line == record.line && use.source == record.source) {
                place.column = use.column;
                break;
            }
        }
        return place;
    }
    // compare_groups passes an empty member for a difference in length, which concerns the block
    // and not one member, and so gets the COMMON statement.
    for (const IndexCommon& common : unit.index.commons) {
        if (common.block == block)
            return {common.source, common.line, 0};
    }
    return unit_place(unit);
}

// Layouts of one block compared pair by pair; beyond them, each is
// compared with these many that most units share.
constexpr std::size_t LAYOUTS_COMPARED = 64;

// The units of one layout: the first by name speaks for them.
struct LayoutGroup {
    BlockLayout layout;
    // Indexes into model.units, never empty once check_block has built the group; compare_groups
    // reads units[0] without a test.
    std::vector<int> units;
};

// Where each unit declares each member, found once: a block of many
// layouts is told of many times.
using MemberPlaces = std::map<std::pair<int, std::string>, Place>;

Place cached_member_place(const Checking& checking, MemberPlaces& places, int unit,
                          const std::string& block, const std::string& member)
{
    // The block is not part of the key, so a cache may serve one block only; check_block makes a
    // new one for each. Shared between blocks, it could return the place of a member of the same
    // name in another block.
    const auto key = std::make_pair(unit, member);
    const auto found = places.find(key);
    if (found != places.end())
        return found->second;
    return places[key] =
               member_place(checking.model.units[static_cast<std::size_t>(unit)], block, member);
}

void compare_groups(Checking& checking, MemberPlaces& places, const std::string& block,
                    const LayoutGroup& first, const LayoutGroup& second)
{
    const ProgramUnit& one = checking.model.units[static_cast<std::size_t>(first.units[0])];
    const ProgramUnit& other = checking.model.units[static_cast<std::size_t>(second.units[0])];
    // Gives one clash for a pair of layouts, not every byte that differs; a negative offset means
    // that the pair has none.
    const LayoutClash clash = first_clash(first.layout, second.layout);
    if (clash.offset >= 0) {
        // The finding stands at the second group's first unit and the note at the first group's.
        // If the first group has three units, the text names one and adds "and 2 more units".
        add(checking, FINDING_COMMON_LAYOUT,
            cached_member_place(checking, places, second.units[0], block,
                                clash.in_second.first_member),
            "byte " + std::to_string(clash.offset) + " of " + block_words(block) + " is " +
                run_type_text(clash.in_second) + " here (" + quoted(clash.in_second.first_member) +
                " in " + quoted(other.name) + ") but " + run_type_text(clash.in_first) + " (" +
                quoted(clash.in_first.first_member) + ") in " + quoted(one.name) +
                (first.units.size() > 1
                     ? " and " + std::to_string(first.units.size() - 1) + " more units"
                     : ""),
            cached_member_place(checking, places, first.units[0], block,
                                clash.in_first.first_member),
            quoted(clash.in_first.first_member) + " of " + quoted(one.name) + " is declared here");
    }
    // Tested apart from the clash, so one pair can get both findings.
    if (lengths_differ(first.layout, second.layout, block)) {
        add(checking, FINDING_COMMON_LENGTH,
            cached_member_place(checking, places, second.units[0], block, ""),
            block_words(block) + " is " + std::to_string(second.layout.length) + " bytes long in " +
                quoted(other.name) + " but " + std::to_string(first.layout.length) + " in " +
                quoted(one.name),
            cached_member_place(checking, places, first.units[0], block, ""),
            block_words(block) + " of " + quoted(one.name) + " is declared here");
    }
}

void check_block(Checking& checking, const std::string& block, const std::vector<int>& users)
{
    std::vector<LayoutGroup> groups;
    std::map<std::string, std::size_t> group_of_key;
    // Parallel to `users`: layouts[i] belongs to users[i].
    std::vector<UserLayout> layouts = user_layouts(checking.model, block, users);
    for (std::size_t i = 0; i < users.size(); ++i) {
        // A unit whose layout could not be worked out joins no group and so takes part in no
        // finding.
        if (layouts[i].result != LAYOUT_KNOWN)
            continue;
        // groups.size() is the index that a new group will get; emplace keeps the old index when
        // the key is known. Keys A, B, A give group 0 with the first and third units and group 1
        // with the second. The group must be added right away, or the indexes would no longer
        // match.
        const auto known = group_of_key.emplace(std::move(layouts[i].key), groups.size());
        if (known.second)
            groups.push_back({std::move(layouts[i].layout), {}});
        groups[known.first->second].units.push_back(users[i]);
    }
    // Every pair of layouts; a block of very many is compared against the
    // layouts that most units share, so that the work stays linear.
    std::vector<bool> compared(groups.size(), groups.size() <= LAYOUTS_COMPARED);
    if (groups.size() > LAYOUTS_COMPARED) {
        std::vector<std::size_t> by_sharing(groups.size());
        for (std::size_t i = 0; i < by_sharing.size(); ++i)
            by_sharing[i] = i;
        // The stable sort keeps groups of equal size in the order they were met, so the layouts
        // chosen are the same on every run.
        std::stable_sort(by_sharing.begin(), by_sharing.end(), [&groups](std::size_t a, std::size_t b) {
            return groups[a].units.size() > groups[b].units.size();
        });
        // Stays within by_sharing, because this branch is entered only with more than
        // LAYOUTS_COMPARED groups.
        for (std::size_t i = 0; i < LAYOUTS_COMPARED; ++i)
            compared[by_sharing[i]] = true;
    }
    MemberPlaces places;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // `j` starts after `i`, so each pair is met once and no group is compared with itself.
        for (std::size_t j = i + 1; j < groups.size(); ++j) {
            // One chosen layout in the pair is enough. With 1000 groups this makes 64 * 936 + 64 *
            // 63 / 2 = 61920 comparisons in place of 499500.
            if (compared[i] || compared[j])
                compare_groups(checking, places, block, groups[i], groups[j]);
        }
    }
}

// --- EXTERNAL names never used -----------------------------------------

// An external name of a unit: whether anything but a declaration uses
// it, and its declarations.
struct ExternalName {
    bool used = false;
    // Points into unit.index.uses, so that list must not change while these are held.
    std::vector<const IndexUse*> declarations;
};

// The declaration of a name in an EXTERNAL statement, when the source
// shows it; else its last declaration.
Place external_place(const Checking& checking, const ProgramUnit& unit, const ExternalName& name)
{
    // The head of the unit serves when the name has no declaration at all.
    Place last = unit_place(unit);
    for (const IndexUse* use : name.declarations) {
        last = {use->source, use->line, use->column};
        std::string_view line;
        // When the line cannot be read this declaration stays as the fallback, and the search goes
        // on.
        if (!source_line(checking.sources, use->source, use->line, line))
            continue;
        std::string words;
        // Takes the text before the name, without blanks and in upper case, since fixed-form
        // Fortran ignores blanks even inside keywords. For G at column 19 of "      EXTERNAL F, G"
        // this gives "EXTERNALF,", which contains the word. Column 0 gives an empty text.
        for (const char c : line.substr(0, static_cast<std::size_t>(use->column > 0 ? use->column - 1 : 0)))
            if (c != ' ' && c != '\t')
                words += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (words.find("EXTERNAL") != std::string::npos)
            return last;
    }
    return last;
}

void check_externals(Checking& checking, const ProgramUnit& unit)
{
    std::map<std::string, ExternalName> externals;
    for (const ProgramCall& call : unit.calls) {
        // EXTERNAL of a BLOCK DATA unit makes the linker load it: a use.
        if (call.callee >= 0 &&
            checking.model.units[static_cast<std::size_t>(call.callee)].kind == CATEGORY_LETTER_BLOCK_DATA)
            continue;
        // The unit's own name may be among its records and is no external name of it.
        if (call.symbol.name != unit.name)
            externals.emplace(call.symbol.name, ExternalName{});
    }
    // Dummy procedures are not among the calls gathered above but can be named in an EXTERNAL
    // statement too, so they are added from the locals.
    for (const ProgramSymbol& local : unit.locals) {
        if (local.storage_letter == STORAGE_LETTER_ARGUMENT && is_procedure(local))
            externals.emplace(local.name, ExternalName{});
    }
    if (externals.empty())
        return;
    for (const IndexUse& use : unit.index.uses) {
        const auto found = externals.find(use.name);
        if (found == externals.end())
            continue;
        // The length test merely rejects most other roles before the characters are compared. Any
        // role but "declared" counts as a use.
        if (use.role.size() == 8 && use.role == "declared")
            found->second.declarations.push_back(&use);
        else
            found->second.used = true;
    }
    // A name without any use record is reported too, at the head of the unit.
    for (const auto& [name, external] : externals) {
        if (external.used)
            continue;
        add(checking, FINDING_EXTERNAL_UNUSED, external_place(checking, unit, external),
            quoted(name) + " is declared EXTERNAL but " + quoted(unit.name) +
                " never calls, references or passes it",
            unit_place(unit), defined_here(unit.name));
    }
}

// --- Documented directions ---------------------------------------------

void check_documented_intents(Checking& checking, const ProgramUnit& unit)
{
    const std::vector<DocumentedArgument> documented = documented_arguments(unit, checking.sources);
    if (documented.empty())
        return;
    std::map<std::string, std::size_t> argument_of;  // the first list that names it
    for (std::size_t i = 0; i < unit.index.arguments.size(); ++i)
        argument_of.emplace(unit.index.arguments[i].name, i);
    // Indexed by argument position, as unit.intents is, so one index from argument_of serves both.
    const std::vector<const IndexUse*> stores = first_stores(checking.model, unit);
    for (const DocumentedArgument& argument : documented) {
        const auto found = argument_of.find(argument.name);
        // Skips documentation of a name that is no argument, and an argument for which no intent
        // was computed.
        if (found == argument_of.end() || found->second >= unit.intents.size())
            continue;
        const ArgumentIntent& intent = unit.intents[found->second];
        const Place documentation{argument.source, argument.line, argument.column};
        // The written bit is enough to contradict [in]. Tags other than exactly "in" and "out" are
        // not checked.
        if (argument.tag == "in" && (intent.bits & INTENT_WRITTEN) != 0) {
            const IndexUse* store = stores[found->second];
            // An argument can be marked as written without a store to point at; the finding then
            // stands at the documentation itself.
            const Place place = store != nullptr ? Place{store->source, store->line, store->column}
                                                 : documentation;
            add(checking, FINDING_INTENT_DOCUMENTED, place,
                quoted(argument.name) + " is documented [in], but " + quoted(unit.name) +
                    (store != nullptr && store->role == "passed"
                         ? " passes it here to a dummy that is set"
                         : " sets it here"),
                documentation, quoted(argument.name) + " is documented here");
        } else if (argument.tag == "out" && (intent.bits & INTENT_WRITTEN) == 0 &&
                   intent.certain) {
            add(checking, FINDING_INTENT_DOCUMENTED, documentation,
                quoted(argument.name) + " is documented [out], but " + quoted(unit.name) +
                    " never sets it",
                unit_place(unit), defined_here(unit.name));
        }
    }
}

void check_unit(Checking& checking, const ProgramUnit& unit)
{
    // Comes before the test for an index because it can do without one; everything below reads
    // unit.index.
    check_function_types(checking, unit);
    if (!unit.has_index)
        return;
    for (const ProgramSite& site : unit.sites)
        check_site(checking, unit, site);
    // The selection is tested here, although `add` would drop the findings anyway, to save the
    // whole work of the check. The same holds for the documented intents below.
    if (checking.selection.wanted[FINDING_EXTERNAL_UNUSED])
        check_externals(checking, unit);
    if (checking.selection.wanted[FINDING_INTENT_DOCUMENTED])
        check_documented_intents(checking, unit);
}

bool place_before(const Finding& a, const Finding& b)
{
    // Kind and text come last, so findings at one place also have a fixed order, and the output
    // does not depend on how the units were spread over the threads.
    return std::tie(a.place.file, a.place.line, a.place.column, a.kind, a.text) <
           std::tie(b.place.file, b.place.line, b.place.column, b.kind, b.text);
}

}  // namespace

std::vector<Finding> find_problems(const ProgramModel& model, const ProgramSources& sources,
                                   const CheckSelection& selection)
{
    // Each unit's checks are its own, on a few threads; the blocks' after.
    struct UnitChecks {
        const ProgramModel& model;
        const ProgramSources& sources;
        const CheckSelection& selection;
        // One slot for each unit, made before the workers start. A worker writes only the slot of
        // its own item, so the vector never grows and needs no lock.
        std::vector<std::vector<Finding>> found;
    } units{model, sources, selection, std::vector<std::vector<Finding>>(model.units.size())};
    // The lambda captures nothing and gets its state through the context pointer. `units` is a
    // local read just below, so all items must be done when this call returns.
    for_each_item(static_cast<long>(model.units.size()), &units, [](void* context, long item) {
        UnitChecks& own = *static_cast<UnitChecks*>(context);
        Checking checking{own.model, own.sources, own.selection, {}};
        check_unit(checking, own.model.units[static_cast<std::size_t>(item)]);
        own.found[static_cast<std::size_t>(item)] = std::move(checking.findings);
    });
    Checking checking{model, sources, selection, {}};
    for (std::vector<Finding>& found : units.found)
        std::move(found.begin(), found.end(), std::back_inserter(checking.findings));
    // Both kinds come out of the same comparison of layouts, so either one makes it necessary;
    // `add` drops the one not wanted.
    if (selection.wanted[FINDING_COMMON_LAYOUT] || selection.wanted[FINDING_COMMON_LENGTH]) {
        for (const auto& [block, users] : model.common_users)
            check_block(checking, block, users);
    }
    // The findings were gathered by unit and then by block; sorting brings those of one source
    // file together in line order.
    std::stable_sort(checking.findings.begin(), checking.findings.end(), place_before);
    // The explicit move is needed because a member of a local object is not moved by a plain
    // return; it would be copied.
    return std::move(checking.findings);
}
