// Reading the STB files of a program for its site, and tying them
// together: calls to units and entries, blocks to the units that declare
// them, function types as callers see them against the functions' own.

#include "html/site_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "common/entry_file.h"
#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "common/letter_words.h"
#include "common/platform.h"
#include "common/source_digest.h"
#include "common/unit_list.h"

namespace {

const LetterWord type_words[] = {
    {TYPE_LETTER_REAL, "REAL"},         {TYPE_LETTER_INTEGER, "INTEGER"},
    {TYPE_LETTER_LOGICAL, "LOGICAL"},   {TYPE_LETTER_CHARACTER, "CHARACTER"},
    {TYPE_LETTER_COMPLEX, "COMPLEX"},   {'\0', ""},
};

bool in(const char* letters, char letter)
{
    return letter != '\0' && std::strchr(letters, letter) != nullptr;
}

// True when `name` can stand for a routine or block: printable characters
// other than the blank only. Anything else in a name field is damage.
bool is_plain_name(const std::string& name)
{
    for (const char c : name) {
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

SiteSymbol symbol_of(const StbRecord& record)
{
    SiteSymbol symbol;
    symbol.name = record.name;
    symbol.size = record.size;
    symbol.type_letter = record.type_letter;
    symbol.declaration_letter = record.declaration_letter;
    symbol.storage_letter = record.storage_letter;
    symbol.category_letter = record.category_letter;
    return symbol;
}

std::string base_name_of(const std::string& path)
{
    return cut_at_last_period(path.substr(directory_end(path))).substr(0, NAME_LIMIT);
}

SiteCommonBlock& block_of(SiteUnit& unit, const std::string& name)
{
    for (SiteCommonBlock& block : unit.commons) {
        if (block.name == name)
            return block;
    }
    unit.commons.push_back({name, {}});
    return unit.commons.back();
}

// Files one record into its section, as the report sorts them: the first
// matching rule decides (an argument may carry any category; a record of
// category "N" of any other storage names a labeled block, whose members
// follow it). 0 for a record that belongs nowhere: damage.
int take_record(const StbRecord& record, SiteUnit& unit, std::string& current_block)
{
    const char storage = record.storage_letter;
    const char category = record.category_letter;
    const SiteSymbol symbol = symbol_of(record);
    if (storage == STORAGE_LETTER_LOCAL && in("FS", category)) {
        if (symbol.name.empty() || !is_plain_name(symbol.name))
            return 0;
        unit.entries.push_back(symbol.name);
    } else if ((storage == STORAGE_LETTER_LOCAL && in("AVT", category)) ||
               (storage == STORAGE_LETTER_PARAMETER && category == CATEGORY_LETTER_PARAMETER) ||
               storage == STORAGE_LETTER_ARGUMENT) {
        unit.locals.push_back(symbol);
    } else if (storage == STORAGE_LETTER_BLANK_COMMON && in("AV", category)) {
        block_of(unit, "").members.push_back(symbol);
    } else if (storage == STORAGE_LETTER_NAMED_COMMON && in("AV", category)) {
        block_of(unit, current_block).members.push_back(symbol);
    } else if (category == CATEGORY_LETTER_COMMON_BLOCK) {
        current_block = symbol.name;
        block_of(unit, current_block);
    } else if (storage == STORAGE_LETTER_EXTERNAL && in("FS", category)) {
        if (symbol.name.empty() || !is_plain_name(symbol.name))
            return 0;
        if (unit.kind != CATEGORY_LETTER_BLOCK_DATA)
            unit.calls.push_back({symbol, -1});
    } else if (storage == STORAGE_LETTER_CALLED_BY && in("FSX", category)) {
        if (symbol.name.empty() || !is_plain_name(symbol.name))
            return 0;
        unit.callers.push_back({symbol.name, category, -1});
    } else {
        return 0;
    }
    return 1;
}

// Every record but the unit's own, its entries and its callers names a
// name that its index names too.
void note_indexed_name(const StbRecord& record, SiteUnit& unit)
{
    const bool entry = record.storage_letter == STORAGE_LETTER_LOCAL &&
                       in("FS", record.category_letter);
    if (!entry && record.storage_letter != STORAGE_LETTER_CALLED_BY)
        unit.indexed_names.push_back(record.name);
}

// The first record is the unit's own, or else the file holds a main
// program without PROGRAM statement, named after the file.
bool take_own_record(const StbRecord& record, SiteUnit& unit)
{
    const bool own = record.storage_letter == STORAGE_LETTER_LOCAL &&
                     in("FSBX", record.category_letter);
    if (!own) {
        unit.name = base_name_of(unit.path);
        unit.kind = CATEGORY_LETTER_PROGRAM;
        return false;
    }
    unit.own = symbol_of(record);
    unit.kind = record.category_letter;
    unit.name = record.name;
    if (unit.name.empty() || !is_plain_name(unit.name)) {
        unit.name = base_name_of(unit.path);
        ++unit.damaged_records;
    }
    return true;
}

bool by_name(const SiteSymbol& a, const SiteSymbol& b)
{
    return a.name < b.name;
}

void sort_sections(SiteUnit& unit)
{
    std::stable_sort(unit.locals.begin(), unit.locals.end(), by_name);
    std::stable_sort(unit.calls.begin(), unit.calls.end(),
                     [](const SiteCall& a, const SiteCall& b) { return by_name(a.symbol, b.symbol); });
    std::stable_sort(unit.callers.begin(), unit.callers.end(),
                     [](const SiteCaller& a, const SiteCaller& b) { return a.name < b.name; });
    std::sort(unit.entries.begin(), unit.entries.end());
    unit.entries.erase(std::unique(unit.entries.begin(), unit.entries.end()), unit.entries.end());
    std::stable_sort(unit.commons.begin(), unit.commons.end(),
                     [](const SiteCommonBlock& a, const SiteCommonBlock& b) {
                         return a.name < b.name;
                     });
}

// The unit named in the entry file of `name` beside `stb_path`; an entry
// file that is there but cannot be read is reported and counted.
std::string entry_file_unit_beside(Site& site, const std::string& stb_path,
                                   const std::string& name)
{
    std::string unit;
    std::string path;
    const int result =
        read_entry_file(stb_path.substr(0, directory_end(stb_path)), name, unit, path);
    if (result == EXISTING_FAILED) {
        std::fprintf(stderr, "Cannot read %s%s\n", path.c_str(),
                     file_failure_reason(errno, false).c_str());
        ++site.read_failures;
    }
    return unit;
}

void index_entries(Site& site)
{
    std::map<std::string, std::vector<int>> holders;
    for (std::size_t i = 0; i < site.units.size(); ++i) {
        for (const std::string& entry : site.units[i].entries)
            holders[entry].push_back(static_cast<int>(i));
    }
    for (const auto& [entry, units] : holders) {
        int holder = units[0];
        if (units.size() > 1) {
            // Several units claim the name: the entry file settles it.
            const auto named = site.unit_of_name.find(
                entry_file_unit_beside(site, site.units[units[0]].path, entry));
            if (named != site.unit_of_name.end() &&
                std::find(units.begin(), units.end(), named->second) != units.end())
                holder = named->second;
        }
        site.unit_of_entry[entry] = holder;
    }
}

// A call reaches a unit of its name, else the unit holding an entry of
// its name, else the unit that an entry file beside the caller names.
int resolve_call(Site& site, const std::string& caller_path, const std::string& name)
{
    const int found = find_callee(site, name);
    if (found >= 0)
        return found;
    const auto named = site.unit_of_name.find(entry_file_unit_beside(site, caller_path, name));
    return named == site.unit_of_name.end() ? -1 : named->second;
}

bool same_function_type(const SiteSymbol& called, const SiteSymbol& own)
{
    return called.type_letter == own.type_letter && called.size == own.size;
}

void resolve_calls(Site& site)
{
    for (std::size_t i = 0; i < site.units.size(); ++i) {
        SiteUnit& unit = site.units[i];
        for (SiteCall& call : unit.calls) {
            call.callee = resolve_call(site, unit.path, call.symbol.name);
            if (call.callee < 0 || call.symbol.category_letter != CATEGORY_LETTER_FUNCTION)
                continue;
            const SiteUnit& callee = site.units[call.callee];
            // An entry of a function shares the function's type unless it
            // is declared otherwise, which the STB file does not record.
            if (callee.kind == CATEGORY_LETTER_FUNCTION &&
                !same_function_type(call.symbol, callee.own))
                site.type_disagreements.push_back(
                    {static_cast<int>(i), call.callee, call.symbol.name, call.symbol});
        }
        for (SiteCaller& caller : unit.callers) {
            const auto found = site.unit_of_name.find(caller.name);
            caller.unit = found == site.unit_of_name.end() ? -1 : found->second;
        }
        for (const SiteCommonBlock& block : unit.commons)
            site.common_users[block.name].push_back(static_cast<int>(i));
    }
}

// A block's layout by byte offset: each member's offset, type, size and
// number of elements, and the block's length. Empty when some offset is
// not computable.
std::vector<std::string> offset_layout(const SiteUnit& unit, const std::string& block)
{
    std::vector<std::string> layout;
    for (const IndexMember* member : index_members(unit, block)) {
        if (member->offset == "-")
            return {};
        layout.push_back(member->offset + " " + member->type + " " + member->size + " " +
                         member->elements);
    }
    for (const IndexCommon& common : unit.index.commons) {
        if (common.block == block)
            layout.push_back("length " + common.length);
    }
    return layout;
}

// A block's layout member by member, as text: the type letter, size and
// category of each member.
std::vector<std::string> member_layout(const SiteCommonBlock& block)
{
    std::vector<std::string> layout;
    layout.reserve(block.members.size());
    for (const SiteSymbol& member : block.members)
        layout.push_back(std::string(1, member.type_letter) + " " + std::to_string(member.size) +
                         " " + std::string(1, member.category_letter));
    return layout;
}

// The layout most users share is the model; on a tie, the first of them
// by unit name. Each user's layout is made once and equal layouts are
// counted together, so that a block shared by thousands of units costs
// no more than its members.
void compare_layouts(Site& site)
{
    for (const auto& [name, users] : site.common_users) {
        CommonLayout layout;
        layout.users = users;
        // Blocks are compared by byte offset when every unit declaring
        // them has an index with every offset known, else member by member.
        std::vector<std::vector<std::string>> layouts;
        layouts.reserve(users.size());
        layout.by_offset = true;
        for (const int user : users) {
            layouts.push_back(site.units[user].has_index ? offset_layout(site.units[user], name)
                                                         : std::vector<std::string>{});
            if (layouts.back().empty())
                layout.by_offset = false;
        }
        if (!layout.by_offset) {
            for (std::size_t i = 0; i < users.size(); ++i)
                layouts[i] = member_layout(*find_block(site.units[users[i]], name));
        }
        std::map<std::vector<std::string>, std::size_t> sharing;
        for (const std::vector<std::string>& one : layouts)
            ++sharing[one];
        std::size_t best = 0;
        std::size_t model = 0;
        for (std::size_t i = 0; i < users.size(); ++i) {
            const std::size_t count = sharing[layouts[i]];
            if (count > best) {
                best = count;
                model = i;
            }
        }
        layout.model = users.empty() ? -1 : users[model];
        for (std::size_t i = 0; i < users.size(); ++i) {
            if (layouts[i] != layouts[model])
                layout.disagreeing.push_back(users[i]);
        }
        site.common_layouts[name] = layout;
    }
}

void gather_index_facts(Site& site)
{
    for (std::size_t i = 0; i < site.units.size(); ++i) {
        const SiteUnit& unit = site.units[i];
        if (!unit.has_index)
            continue;
        site.any_index = true;
        site.sources.emplace(unit.index.source, "");
        std::set<std::string> included;
        for (const IndexInclude& include : unit.index.includes) {
            site.sources.emplace(include.opened, "");
            if (included.insert(include.opened).second)
                site.include_users[include.opened].push_back(static_cast<int>(i));
        }
    }
}

// A name of the unit's index that its STB file does not record, or that
// the STB file records and the index lacks: the index then describes
// another STB file (an earlier run's). Empty when the two agree.
std::string name_unknown_to_unit(const SiteUnit& unit)
{
    const std::set<std::string> recorded(unit.indexed_names.begin(), unit.indexed_names.end());
    std::set<std::string> indexed;
    for (const IndexName& name : unit.index.names) {
        if (recorded.count(name.name) == 0)
            return name.name;
        indexed.insert(name.name);
    }
    for (const std::string& name : recorded) {
        if (indexed.count(name) == 0)
            return name;
    }
    return std::string();
}

}  // namespace

std::string index_path_of(const std::string& stb_path)
{
    const std::size_t directory = directory_end(stb_path);
    return stb_path.substr(0, directory) + cut_at_last_period(stb_path.substr(directory)) + ".IDX";
}

int read_unit_index(SiteUnit& unit)
{
    const std::string path = index_path_of(unit.path);
    std::string error;
    const int result = read_index_file(path, unit.index, error);
    if (result == INDEX_UNREADABLE) {
        std::fprintf(stderr, "Cannot read index file %s%s\n", path.c_str(), error.c_str());
        unit.index = UnitIndex{};
        return 0;
    }
    if (result == INDEX_DAMAGED)
        std::fprintf(stderr, "Damaged index file %s passed over: %s\n", path.c_str(), error.c_str());
    if (result != INDEX_READ) {
        unit.index = UnitIndex{};
        return 1;
    }
    if (unit.index.name != unit.name) {
        std::fprintf(stderr, "Index file %s passed over: it is the index of %s\n", path.c_str(),
                     unit.index.name.c_str());
        unit.index = UnitIndex{};
        return 1;
    }
    const std::string stranger = name_unknown_to_unit(unit);
    if (!stranger.empty()) {
        std::fprintf(stderr,
                     "Index file %s passed over: its names are not those of %s (%s)\n",
                     path.c_str(), unit.path.c_str(), stranger.c_str());
        unit.index = UnitIndex{};
        return 1;
    }
    unit.has_index = true;
    for (std::size_t i = 0; i < unit.index.names.size(); ++i)
        unit.index_names.emplace(unit.index.names[i].name, i);
    return 1;
}

namespace {

// What the index files say of a source: the size and digest it had when
// pass 1 read it, when they all say the same.
struct SourceClaim {
    bool known = false;       // some index gives a size and digest
    bool agreed = true;       // and every index that names the file does
    unsigned long long size = 0;
    std::string digest;
};

void take_claim(SourceClaim& claim, const IndexSource& source)
{
    if (!claim.known) {
        claim = SourceClaim{true, true, source.size, source.digest};
        return;
    }
    if (claim.size != source.size || claim.digest != source.digest)
        claim.agreed = false;
}

// The claim of every index about every file it names.
std::map<std::string, SourceClaim> source_claims(const Site& site)
{
    std::map<std::string, SourceClaim> claims;
    for (const SiteUnit& unit : site.units) {
        if (!unit.has_index)
            continue;
        std::set<std::string> claimed;
        for (const IndexSource& source : unit.index.sources) {
            take_claim(claims[source.path], source);
            claimed.insert(source.path);
        }
        // A file the unit names without a digest of it: nothing shows
        // what it was.
        if (claimed.count(unit.index.source) == 0)
            claims[unit.index.source].agreed = false;
        for (const IndexInclude& include : unit.index.includes) {
            if (claimed.count(include.opened) == 0)
                claims[include.opened].agreed = false;
        }
    }
    return claims;
}

enum ListingResult { LISTING_READ = 0, LISTING_LEFT_OUT = 1, LISTING_MISSING = 2, LISTING_FAILED = 3 };

int leave_out(Site& site, const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "Listing of %s left out: %s\n", path.c_str(), reason.c_str());
    site.left_out[path] = reason;
    return LISTING_LEFT_OUT;
}

int cannot_read_source(const std::string& path, int number, int result)
{
    std::fprintf(stderr, "Cannot read the source %s%s: it has no listing\n", path.c_str(),
                 number == ENOENT ? "" : file_failure_reason(number, number == EINVAL).c_str());
    return result;
}

// Reads the file of one listing when it is the file scanned: the size and
// digest that the index files give. Only then are its bytes kept.
int read_listing(Site& site, const std::string& path, const SourceClaim& claim, std::string& bytes)
{
    if (!claim.known || !claim.agreed)
        return leave_out(site, path, "the index files give no one digest of it");
    if (claim.size > static_cast<unsigned long long>(LISTING_LIMIT))
        return leave_out(site, path, "it is larger than a listing can be (64 MiB)");
    struct stat status;
    const int descriptor = open_existing_for_reading(path, status);
    if (descriptor < 0) {
        const int number = errno;
        const bool there = number != ENOENT && number != EINVAL && number != EISDIR;
        return cannot_read_source(path, number, there ? LISTING_FAILED : LISTING_MISSING);
    }
    // A file of another size is another file: it is not read at all.
    if (static_cast<unsigned long long>(status.st_size) != claim.size) {
        close(descriptor);
        return leave_out(site, path, "the file differs from the one scanned");
    }
    bytes.assign(static_cast<std::size_t>(claim.size), '\0');
    std::size_t filled = 0;
    bool failed = false;
    while (filled < bytes.size()) {
        const ssize_t got = injected_read_failure()
                                ? -1
                                : read(descriptor, &bytes[filled], bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    const int number = errno;
    close(descriptor);
    if (failed)
        return cannot_read_source(path, number, LISTING_FAILED);
    if (filled != bytes.size() ||
        digest_text(source_digest(bytes.data(), bytes.size())) != claim.digest)
        return leave_out(site, path, "the file differs from the one scanned");
    return LISTING_READ;
}

}  // namespace

long read_sources(Site& site)
{
    const std::map<std::string, SourceClaim> claims = source_claims(site);
    long failures = 0;
    for (auto source = site.sources.begin(); source != site.sources.end();) {
        const auto claim = claims.find(source->first);
        std::string bytes;
        const int result = read_listing(
            site, source->first, claim == claims.end() ? SourceClaim{} : claim->second, bytes);
        if (result == LISTING_READ) {
            source->second = std::move(bytes);
            ++source;
            continue;
        }
        if (result == LISTING_FAILED)
            ++failures;
        source = site.sources.erase(source);
    }
    return failures;
}

const IndexName* index_name(const SiteUnit& unit, const std::string& name)
{
    const auto found = unit.index_names.find(name);
    return found == unit.index_names.end() ? nullptr : &unit.index.names[found->second];
}

std::string spelling_of(const SiteUnit& unit, const std::string& name)
{
    const IndexName* found = index_name(unit, name);
    return found == nullptr || found->spelling.empty() ? name : found->spelling;
}

std::vector<const IndexMember*> index_members(const SiteUnit& unit, const std::string& name)
{
    std::vector<const IndexMember*> members;
    for (const IndexMember& member : unit.index.members) {
        if (member.block == name)
            members.push_back(&member);
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const IndexMember* a, const IndexMember* b) { return a->position < b->position; });
    return members;
}

const SiteCommonBlock* find_block(const SiteUnit& unit, const std::string& name)
{
    for (const SiteCommonBlock& block : unit.commons) {
        if (block.name == name)
            return &block;
    }
    return nullptr;
}

bool same_storage(const SiteSymbol& a, const SiteSymbol& b)
{
    return a.type_letter == b.type_letter && a.size == b.size &&
           a.category_letter == b.category_letter;
}

const char* unit_kind_word(char kind)
{
    return letter_word(unit_kind_words, kind);
}

std::string type_text(const SiteSymbol& symbol)
{
    const char* word = letter_word(type_words, symbol.type_letter);
    if (*word == '\0')
        return "";
    if (symbol.type_letter == TYPE_LETTER_CHARACTER && symbol.size == 0)
        return "CHARACTER*(*)";
    return std::string(word) + "*" + std::to_string(symbol.size);
}

const char* declaration_text(char declaration_letter)
{
    return letter_word(declaration_words, declaration_letter);
}

const char* category_text(char category_letter)
{
    return letter_word(category_words, category_letter);
}

const char* storage_text(char storage_letter)
{
    return letter_word(storage_words, storage_letter);
}

SiteReadResult read_site_unit(const std::string& path, SiteUnit& unit, bool quiet)
{
    unit = SiteUnit{};
    unit.path = path;
    if (!quiet)
        std::fprintf(stderr, "Reading %s\n", path.c_str());
    struct stat status;
    const int descriptor = open_existing_for_reading(path, status);
    if (descriptor < 0) {
        const int number = errno;
        if (number == ENOENT) {
            std::fprintf(stderr, "Cannot open %s\n", path.c_str());
            return SITE_UNIT_SKIPPED;
        }
        std::fprintf(stderr, "Cannot open %s%s\n", path.c_str(),
                     file_failure_reason(number, number == EINVAL).c_str());
        return SITE_UNIT_FAILED;
    }
    // Read in blocks of whole records: a file of any size takes no more
    // memory than its records' contents.
    constexpr std::size_t BLOCK = 1024 * STB_RECORD_SIZE;
    std::vector<unsigned char> block(BLOCK);
    std::size_t held = 0;
    long count = 0;
    long first_damaged = 0;
    std::string current_block;
    bool failed = false;
    for (;;) {
        const ssize_t got = injected_read_failure()
                                ? -1
                                : read(descriptor, block.data() + held, BLOCK - held);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        held += static_cast<std::size_t>(got);
        std::size_t at = 0;
        for (; at + STB_RECORD_SIZE <= held; at += STB_RECORD_SIZE) {
            StbRecord record;
            decode_stb_record(block.data() + at, record);
            ++count;
            const long damaged_before = unit.damaged_records;
            if (count != 1 || !take_own_record(record, unit)) {
                if (take_record(record, unit, current_block) == 0)
                    ++unit.damaged_records;
                note_indexed_name(record, unit);
            }
            if (unit.damaged_records > damaged_before && first_damaged == 0)
                first_damaged = count;
        }
        std::copy(block.begin() + static_cast<std::ptrdiff_t>(at),
                  block.begin() + static_cast<std::ptrdiff_t>(held), block.begin());
        held -= at;
    }
    const int number = errno;
    close(descriptor);
    if (failed) {
        std::fprintf(stderr, "Cannot read %s%s\n", path.c_str(),
                     file_failure_reason(number, false).c_str());
        return SITE_UNIT_FAILED;
    }
    if (held != 0)
        std::fprintf(stderr, "%s ends in a partial record\n", path.c_str());
    if (count == 0) {
        std::fprintf(stderr, "No records in %s\n", path.c_str());
        return SITE_UNIT_SKIPPED;
    }
    if (unit.damaged_records > 0)
        std::fprintf(stderr, "Damaged records in %s passed over: %ld, the first is record %ld\n",
                     path.c_str(), unit.damaged_records, first_damaged);
    sort_sections(unit);
    return read_unit_index(unit) != 0 ? SITE_UNIT_READ : SITE_UNIT_FAILED;
}

void build_site(std::vector<SiteUnit> units, Site& site)
{
    site = Site{};
    keep_unique_units(units);
    site.units = std::move(units);
    for (std::size_t i = 0; i < site.units.size(); ++i)
        site.unit_of_name[site.units[i].name] = static_cast<int>(i);
    index_entries(site);
    resolve_calls(site);
    compare_layouts(site);
    gather_index_facts(site);
}

int find_callee(const Site& site, const std::string& name)
{
    const auto unit = site.unit_of_name.find(name);
    if (unit != site.unit_of_name.end())
        return unit->second;
    const auto entry = site.unit_of_entry.find(name);
    return entry == site.unit_of_entry.end() ? -1 : entry->second;
}
