// The link checker reads the pages as text: every href, src and
// xlink:href value, and every link row of the search data.

#include "html/site_checks.h"

#include <cstdio>
#include <filesystem>
#include <map>

#include "common/stb_record.h"
#include "common/testing/test_support.h"
#include "html/site_pages.h"

namespace fs = std::filesystem;

namespace {

// The values of every attribute written `marker` (such as ` id="`), up to
// the next quote. Texts of the pages are escaped, so a quote in them is
// always markup.
std::vector<std::string> attribute_values(const std::string& page, const std::string& marker)
{
    std::vector<std::string> values;
    std::size_t at = page.find(marker);
    while (at != std::string::npos) {
        // The marker includes the opening quote, so the value begins right behind it. The next
        // search starts at the closing quote, which keeps text inside a value from being matched
        // as a marker.
        const std::size_t start = at + marker.size();
        const std::size_t end = page.find('"', start);
        // A value without a closing quote ends the scan; the values found before it are still
        // returned.
        if (end == std::string::npos)
            break;
        values.push_back(page.substr(start, end - start));
        at = page.find(marker, end);
    }
    return values;
}

std::set<std::string> ids_of(const std::string& page)
{
    // The blank before id is part of the marker, so attributes whose names merely end in "id",
    // such as data-id, are not taken for anchors.
    const std::vector<std::string> ids = attribute_values(page, " id=\"");
    return {ids.begin(), ids.end()};
}

// A string of the search data beginning at `at` (its opening quote);
// `at` ends after the closing quote. False when the line holds none.
bool read_script_string(const std::string& line, std::size_t& at, std::string& text)
{
    if (at >= line.size() || line[at] != '"')
        return false;
    text.clear();
    for (++at; at < line.size(); ++at) {
        // A backslash gives the next character literally, so an escaped quote does not end the
        // string and a doubled backslash yields one. No escape is translated: a backslash followed
        // by n yields the letter n.
        if (line[at] == '\\' && at + 1 < line.size()) {
            text += line[++at];
        } else if (line[at] == '"') {
            ++at;
            return true;
        } else {
            text += line[at];
        }
    }
    // The line ended before a closing quote. The text then holds what was read so far, and callers
    // drop the line.
    return false;
}

// The search data's links: a page table of ["href","label"] lines, and
// rows of ["name",kind,page,"anchor"].
std::vector<std::string> search_links(const std::string& text)
{
    std::vector<std::string> pages;
    std::vector<std::string> links;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        std::size_t at = 1;
        std::string first;
        if (line.compare(0, 1, "[") != 0 || !read_script_string(line, at, first) ||
            at >= line.size() || line[at] != ',')
            continue;
        ++at;
        if (at < line.size() && line[at] == '"') {
            pages.push_back(first);
            continue;
        }
        const std::size_t kind_end = line.find(',', at);
        const std::size_t page_end = kind_end == std::string::npos ? kind_end : line.find(',', kind_end + 1);
        if (page_end == std::string::npos)
            continue;
        const std::size_t page = std::stoul(line.substr(kind_end + 1, page_end - kind_end - 1));
        at = page_end + 1;
        std::string anchor;
        if (line.compare(at, 1, "1") == 0) {
            // A name's row: "sym-" and the name in capitals.
            anchor = "sym-";
            for (const char c : first)
                anchor += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else if (!read_script_string(line, at, anchor)) {
            continue;
        }
        const std::string href = page < pages.size() ? pages[page] : "(page " + std::to_string(page) + ")";
        links.push_back(anchor.empty() ? href : href + "#" + anchor);
    }
    return links;
}

std::vector<std::string> links_of(const std::string& text, bool search_data)
{
    if (search_data)
        return search_links(text);
    // "href=" also finds the xlink:href of the pictures' nodes.
    std::vector<std::string> links = attribute_values(text, "href=\"");
    for (const std::string& source : attribute_values(text, " src=\""))
        links.push_back(source);
    return links;
}

std::string page_of(const std::string& href)
{
    // Without a "#", find gives npos and substr returns the whole link.
    return href.substr(0, href.find('#'));
}

}  // namespace

std::string check_site_links(const std::string& folder)
{
    // All files are read before any link is followed, since a link may lead to a file that the
    // directory lists later.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = read_file(entry.path().string());
    std::map<std::string, std::set<std::string>> ids;
    std::string problems;
    for (const auto& [name, text] : files) {
        const bool search_data = name == SEARCH_DATA_FILE;
        // Other files are kept as possible targets of links, but their own text is not searched
        // for links.
        if (!search_data && name.size() > 5 && name.substr(name.size() - 5) != ".html")
            continue;
        for (const std::string& href : links_of(text, search_data)) {
            // Nothing outside the site: no scheme, no absolute path, no
            // way up out of the folder.
            if (href.find(':') != std::string::npos || href.empty() || href[0] == '/' ||
                href.find("..") != std::string::npos || href.find('/') != std::string::npos) {
                problems += name + ": link out of the site: " + href + "\n";
                continue;
            }
            // A link that is only a fragment, such as "#x", leads into the page that holds it.
            const std::string target = href[0] == '#' ? name : page_of(href);
            const auto file = files.find(target);
            if (file == files.end()) {
                problems += name + ": no file " + target + "\n";
                continue;
            }
            const std::size_t hash = href.find('#');
            if (hash == std::string::npos)
                continue;
            // The anchors of a page are gathered at the first link that needs them and kept, so a
            // page with many links to it is scanned for ids only once.
            if (ids.count(target) == 0)
                ids[target] = ids_of(file->second);
            if (ids[target].count(href.substr(hash + 1)) == 0)
                problems += name + ": no anchor " + href + "\n";
        }
    }
    return problems;
}

std::set<std::pair<std::string, std::string>> site_edges(const std::string& folder,
                                                          const char* link_class)
{
    // A routine passed, or named and never used, is linked by classes of
    // its own, but pass 2 records it as a call all the same.
    const bool callers = std::string(link_class) == "caller";
    const std::vector<std::string> classes =
        callers ? std::vector<std::string>{"caller", "passer", "namer"}
                : std::vector<std::string>{link_class, "passes", "names"};
    std::set<std::pair<std::string, std::string>> edges;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, 5, "unit_") != 0)
            continue;
        const std::string page = read_file(entry.path().string());
        for (const std::string& one : classes) {
            const std::string marker = "<a class=\"" + one + "\" href=\"";
            for (const std::string& href : attribute_values(page, marker)) {
                const std::string other = page_of(href);
                edges.insert(callers ? std::make_pair(other, name) : std::make_pair(name, other));
            }
        }
    }
    return edges;
}

std::set<std::pair<std::string, std::string>> called_by_edges(
    const std::vector<std::string>& stb_paths, const std::string& folder)
{
    std::set<std::pair<std::string, std::string>> edges;
    // Routines without an STB file have pages too: the units' external
    // references to names that no STB file has as a unit or an entry.
    std::set<std::string> routines;
    std::vector<std::pair<std::string, std::string>> references;
    for (const std::string& path : stb_paths) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            continue;
        StbRecord record;
        std::string callee;
        while (read_stb_record(file, record) != 0) {
            const bool own = record.storage_letter == STORAGE_LETTER_LOCAL &&
                             std::string("FSBX").find(record.category_letter) != std::string::npos;
            if (callee.empty()) {
                // A main program without PROGRAM statement is named after its file.
                callee = unit_page_name(own ? std::string(record.name)
                                            : fs::path(path).stem().string());
            }
            if (own)
                routines.insert(record.name);
            if (record.storage_letter == STORAGE_LETTER_EXTERNAL)
                references.push_back({callee, record.name});
            if (record.storage_letter != STORAGE_LETTER_CALLED_BY ||
                record.category_letter == CATEGORY_LETTER_COMMON_BLOCK)
                continue;
            const std::string caller = unit_page_name(record.name);
            if (fs::exists(folder + "/" + caller))
                edges.insert({caller, callee});
        }
        std::fclose(file);
    }
    for (const auto& [caller, name] : references) {
        const std::string page = unit_page_name(name);
        if (routines.count(name) == 0 && fs::exists(folder + "/" + page))
            edges.insert({caller, page});
    }
    return edges;
}
