// What the site adds to the program read: the COMMON layouts compared,
// function types as callers see them against the functions' own, and the
// listings of the sources that the index files name, each only when it is
// the file pass 1 scanned.

#include "html/site_model.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <utility>

#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/letter_words.h"
#include "common/platform.h"
#include "common/stb_record.h"
#include "html/site_pages.h"
#include "program/common_layout.h"
#include "program/parallel_units.h"

namespace {

// The last row pairs '\0' with an empty word; type_text takes an empty word to mean that there is
// no type to print.
const LetterWord type_words[] = {
    {TYPE_LETTER_REAL, "REAL"},         {TYPE_LETTER_INTEGER, "INTEGER"},
    {TYPE_LETTER_LOGICAL, "LOGICAL"},   {TYPE_LETTER_CHARACTER, "CHARACTER"},
    {TYPE_LETTER_COMPLEX, "COMPLEX"},   {'\0', ""},
};

bool same_function_type(const ProgramSymbol& called, const ProgramSymbol& own)
{
    return called.type_letter == own.type_letter && called.size == own.size;
}

// Every call of a function whose unit was read, taken with another type
// or size than the function's own record gives.
void find_type_disagreements(Site& site)
{
    const ProgramModel& program = site.program;
    for (std::size_t i = 0; i < program.units.size(); ++i) {
        for (const ProgramCall& call : program.units[i].calls) {
            if (call.callee < 0 || call.symbol.category_letter != CATEGORY_LETTER_FUNCTION)
                continue;
            const ProgramUnit& callee = program.units[call.callee];
            // An entry of a function shares the function's type unless it
            // is declared otherwise, which the STB file does not record.
            if (callee.kind == CATEGORY_LETTER_FUNCTION &&
                !same_function_type(call.symbol, callee.own))
                site.type_disagreements.push_back(
                    {static_cast<int>(i), call.callee, call.symbol.name, call.symbol});
        }
    }
}

// A block's layout member by member, as text: the type letter, size and
// category of each member.
std::vector<std::string> member_layout(const ProgramBlock& block)
{
    std::vector<std::string> layout;
    layout.reserve(block.members.size());
    for (const ProgramSymbol& member : block.members)
        layout.push_back(std::string(1, member.type_letter) + " " + std::to_string(member.size) +
                         " " + std::string(1, member.category_letter));
    return layout;
}

// The layouts tried as the model of a block by byte offset.
constexpr std::size_t MODEL_CANDIDATES = 16;

// By byte offset, the users that lay the block out alike count together,
// and the model is the layout that agrees with the most users by the rule
// of program/common_layout.h (units that only split the same storage
// differently agree), of those most units share; on a tie, the first by
// unit name. False when some
// user's layout is not known by offset.
bool compare_by_offset(const ProgramModel& program, const std::string& name,
                       CommonLayout& layout)
{
    const std::vector<int>& users = layout.users;
    std::vector<BlockLayout> distinct;
    std::vector<std::size_t> count;      // users of each distinct layout
    std::vector<std::size_t> layout_of;  // each user's distinct layout
    std::map<std::string, std::size_t> by_key;
    std::vector<UserLayout> layouts = user_layouts(program, name, users);
    for (UserLayout& one : layouts) {
        if (one.result != LAYOUT_KNOWN)
            return false;
        const auto known = by_key.emplace(std::move(one.key), distinct.size());
        if (known.second) {
            distinct.push_back(std::move(one.layout));
            count.push_back(0);
        }
        ++count[known.first->second];
        layout_of.push_back(known.first->second);
    }
    // The candidates for the model are the layouts most units share, so
    // that a block of thousands of different layouts costs no more than a
    // few passes over them.
    std::vector<std::size_t> candidates(distinct.size());
    for (std::size_t i = 0; i < candidates.size(); ++i)
        candidates[i] = i;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&count](std::size_t a, std::size_t b) { return count[a] > count[b]; });
    candidates.resize(std::min<std::size_t>(candidates.size(), MODEL_CANDIDATES));
    std::sort(candidates.begin(), candidates.end());
    std::size_t best = 0;
    std::size_t model = 0;
    std::vector<bool> agrees_with_model;
    for (const std::size_t i : candidates) {
        std::vector<bool> agree(distinct.size());
        std::size_t agreeing = 0;
        for (std::size_t j = 0; j < distinct.size(); ++j) {
            agree[j] = i == j || layouts_agree(distinct[i], distinct[j], name);
            agreeing += agree[j] ? count[j] : 0;
        }
        if (agreeing > best) {
            best = agreeing;
            model = i;
            agrees_with_model = std::move(agree);
        }
    }
    std::size_t model_user = 0;
    while (model_user < users.size() && layout_of[model_user] != model)
        ++model_user;
    layout.model = users.empty() ? -1 : users[model_user];
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (!agrees_with_model[layout_of[i]])
            layout.disagreeing.push_back(users[i]);
    }
    return true;
}

// Member by member, the layout most users share is the model; on a tie,
// the first of them by unit name. Each user's layout is made once and
// equal layouts are counted together, so that a block shared by
// thousands of units costs no more than its members.
void compare_by_member(const ProgramModel& program, const std::string& name,
                       CommonLayout& layout)
{
    const std::vector<int>& users = layout.users;
    std::vector<std::vector<std::string>> layouts;
    layouts.reserve(users.size());
    for (const int user : users)
        layouts.push_back(member_layout(*find_block(program.units[user], name)));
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
}

// Blocks are compared by byte offset when every unit declaring them has
// an index with every offset known, else member by member.
void compare_layouts(Site& site)
{
    for (const auto& [name, users] : site.program.common_users) {
        CommonLayout layout;
        layout.users = users;
        layout.by_offset = compare_by_offset(site.program, name, layout);
        if (!layout.by_offset) {
            layout.disagreeing.clear();
            compare_by_member(site.program, name, layout);
        }
        site.common_layouts[name] = layout;
    }
}

// What a listing left out says of why, and a file that has no listing
// of how it failed.
const char* left_out_reason(int result)
{
    switch (result) {
    case SOURCE_NO_DIGEST: return "the index files give no one digest of it";
    case SOURCE_TOO_LARGE: return "it is larger than a listing can be (64 MiB)";
    default: return "the file differs from the one scanned";
    }
}

void report_listing(Site& site, const SourceReading& reading)
{
    const char* path = reading.path.c_str();
    switch (reading.result) {
    case SOURCE_READ:
        break;
    case SOURCE_NO_DIGEST:
    case SOURCE_TOO_LARGE:
    case SOURCE_DIFFERS:
        std::fprintf(stderr, "Listing of %s left out: %s\n", path, left_out_reason(reading.result));
        site.sources.left_out[reading.path] = left_out_reason(reading.result);
        break;
    default:
        std::fprintf(stderr, "Cannot read the source %s%s: it has no listing\n", path,
                     reading.number == ENOENT
                         ? ""
                         : file_failure_reason(reading.number, reading.number == EINVAL).c_str());
        break;
    }
}

// Listings are named after their paths less the directory they all share,
// so that thousands of links to them stay short.
void name_listings(Site& site)
{
    std::string shared;
    bool first = true;
    for (const auto& [path, text] : site.sources.texts) {
        const std::string directory = path.substr(0, path.rfind('/') + 1);
        if (first) {
            shared = directory;
            first = false;
            continue;
        }
        std::size_t same = 0;
        while (same < shared.size() && same < directory.size() && shared[same] == directory[same])
            ++same;
        shared.resize(same);
        const std::size_t slash = shared.rfind('/');
        shared.resize(slash == std::string::npos ? 0 : slash + 1);
    }
    for (const auto& [path, text] : site.sources.texts)
        site.listing_pages.emplace(path, listing_page_name(path.substr(shared.size())));
}

}  // namespace

long read_sources(Site& site)
{
    // The unit's own file and its INCLUDE files: the files the listings
    // show, in the order of their paths.
    std::set<std::string> paths;
    for (const ProgramUnit& unit : site.program.units) {
        if (!unit.has_index)
            continue;
        paths.insert(unit.index.source);
        for (const IndexInclude& include : unit.index.includes)
            paths.insert(include.opened);
    }
    const std::map<std::string, SourceClaim> claims = source_claims(site.program);
    std::vector<SourceReading> readings;
    for (const std::string& path : paths) {
        const auto claim = claims.find(path);
        readings.push_back(SourceReading{path, claim == claims.end() ? SourceClaim{} : claim->second,
                                         SOURCE_MISSING, 0, {}});
    }
    read_claimed_sources(readings);
    site.sources = ProgramSources{};
    for (SourceReading& reading : readings) {
        report_listing(site, reading);
        if (reading.result == SOURCE_READ)
            site.sources.texts[reading.path] = std::move(reading.text);
        else if (reading.result == SOURCE_FAILED)
            ++site.sources.failures;
    }
    name_listings(site);
    return site.sources.failures;
}

bool same_storage(const ProgramSymbol& a, const ProgramSymbol& b)
{
    return a.type_letter == b.type_letter && a.size == b.size &&
           a.category_letter == b.category_letter;
}

const char* unit_kind_word(char kind)
{
    return letter_word(unit_kind_words, kind);
}

std::string type_text(const ProgramSymbol& symbol)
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


void build_site(ProgramModel program, Site& site)
{
    site = Site{};
    site.program = std::move(program);
    find_type_disagreements(site);
    compare_layouts(site);
}

void release_site(Site& site)
{
    site.facts.resize(site.program.units.size());
    for_each_item(static_cast<long>(site.program.units.size()), &site, [](void* context, long item) {
        Site& own = *static_cast<Site*>(context);
        own.facts[static_cast<std::size_t>(item)] = UnitFacts{};
    });
    std::vector<UnitFacts>().swap(site.facts);
    // The search's names, a thousand at a time.
    const long chunks = (static_cast<long>(site.search_entries.size()) + 1023) / 1024;
    for_each_item(chunks, &site, [](void* context, long item) {
        std::vector<SearchEntry>& entries = static_cast<Site*>(context)->search_entries;
        const std::size_t first = static_cast<std::size_t>(item) * 1024;
        const std::size_t end = std::min(entries.size(), first + 1024);
        for (std::size_t i = first; i < end; ++i)
            entries[i] = SearchEntry{};
    });
    std::vector<SearchEntry>().swap(site.search_entries);
    release_program(site.program);
    site = Site{};
}
