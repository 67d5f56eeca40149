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

#include <sys/stat.h>
#include <unistd.h>

#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/letter_words.h"
#include "common/platform.h"
#include "common/source_digest.h"
#include "common/stb_record.h"
#include "html/site_pages.h"
#include "program/common_layout.h"
#include "program/parallel_units.h"

namespace {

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

// Every source file that an index names, the unit's own and its INCLUDE
// files, waiting for its listing.
void gather_sources(Site& site)
{
    for (const ProgramUnit& unit : site.program.units) {
        if (!unit.has_index)
            continue;
        site.sources.emplace(unit.index.source, "");
        for (const IndexInclude& include : unit.index.includes)
            site.sources.emplace(include.opened, "");
    }
}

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
    for (const ProgramUnit& unit : site.program.units) {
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

// One listing's file as read: its bytes, or why it has none.
struct ListingRead {
    int result = LISTING_MISSING;
    std::string reason;  // LISTING_LEFT_OUT: why
    int number = 0;      // LISTING_MISSING, LISTING_FAILED: errno
    std::string bytes;   // LISTING_READ
};

int left_out(ListingRead& read, const char* reason)
{
    read.reason = reason;
    return read.result = LISTING_LEFT_OUT;
}

int not_read(ListingRead& read, int number, int result)
{
    read.number = number;
    return read.result = result;
}

// Reads the file of one listing when it is the file scanned: the size and
// digest that the index files give. Only then are its bytes kept.
int read_listing(const std::string& path, const SourceClaim& claim, ListingRead& read_file)
{
    if (!claim.known || !claim.agreed)
        return left_out(read_file, "the index files give no one digest of it");
    if (claim.size > static_cast<unsigned long long>(LISTING_LIMIT))
        return left_out(read_file, "it is larger than a listing can be (64 MiB)");
    struct stat status;
    const int descriptor = open_existing_for_reading(path, status);
    if (descriptor < 0) {
        const int number = errno;
        const bool there = number != ENOENT && number != EINVAL && number != EISDIR;
        return not_read(read_file, number, there ? LISTING_FAILED : LISTING_MISSING);
    }
    // A file of another size is another file: it is not read at all.
    if (static_cast<unsigned long long>(status.st_size) != claim.size) {
        close(descriptor);
        return left_out(read_file, "the file differs from the one scanned");
    }
    std::string& bytes = read_file.bytes;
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
    if (failed) {
        std::string().swap(bytes);
        return not_read(read_file, number, LISTING_FAILED);
    }
    if (filled != bytes.size() ||
        digest_text(source_digest(bytes.data(), bytes.size())) != claim.digest) {
        std::string().swap(bytes);
        return left_out(read_file, "the file differs from the one scanned");
    }
    return read_file.result = LISTING_READ;
}

// Says why a listing is missing, and keeps the reason of one left out.
void report_listing(Site& site, const std::string& path, const ListingRead& read)
{
    if (read.result == LISTING_LEFT_OUT) {
        std::fprintf(stderr, "Listing of %s left out: %s\n", path.c_str(), read.reason.c_str());
        site.left_out[path] = read.reason;
    } else if (read.result != LISTING_READ) {
        std::fprintf(stderr, "Cannot read the source %s%s: it has no listing\n", path.c_str(),
                     read.number == ENOENT ? ""
                                           : file_failure_reason(read.number, read.number == EINVAL).c_str());
    }
}

// The files of the listings, read on a few threads (thousands of them,
// each digested), the messages said after in the files' order.
struct ListingReading {
    std::vector<const std::string*> paths;
    std::vector<SourceClaim> claims;
    std::vector<ListingRead> reads;
};

void read_listing_item(void* context, long item)
{
    ListingReading& reading = *static_cast<ListingReading*>(context);
    const std::size_t number = static_cast<std::size_t>(item);
    read_listing(*reading.paths[number], reading.claims[number], reading.reads[number]);
}

// Listings are named after their paths less the directory they all share,
// so that thousands of links to them stay short.
void name_listings(Site& site)
{
    std::string shared;
    bool first = true;
    for (const auto& [path, text] : site.sources) {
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
    for (const auto& [path, text] : site.sources)
        site.listing_pages.emplace(path, listing_page_name(path.substr(shared.size())));
}

}  // namespace

long read_sources(Site& site)
{
    const std::map<std::string, SourceClaim> claims = source_claims(site);
    ListingReading reading;
    for (const auto& [path, text] : site.sources) {
        const auto claim = claims.find(path);
        reading.paths.push_back(&path);
        reading.claims.push_back(claim == claims.end() ? SourceClaim{} : claim->second);
    }
    reading.reads.resize(reading.paths.size());
    for_each_item(static_cast<long>(reading.paths.size()), &reading, read_listing_item);
    long failures = 0;
    std::size_t number = 0;
    for (auto source = site.sources.begin(); source != site.sources.end(); ++number) {
        ListingRead& read = reading.reads[number];
        report_listing(site, source->first, read);
        if (read.result == LISTING_READ) {
            source->second = std::move(read.bytes);
            ++source;
            continue;
        }
        if (read.result == LISTING_FAILED)
            ++failures;
        source = site.sources.erase(source);
    }
    name_listings(site);
    return failures;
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
    gather_sources(site);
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
