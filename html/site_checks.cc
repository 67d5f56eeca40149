// The link checker reads the pages as text: every href, src and
// xlink:href value, and every link row of the search data.

#include "html/site_checks.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>

#include "common/stb_record.h"
#include "common/testing/test_support.h"
#include "html/site_pages.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> ids_of(const std::string& page)
{
    std::set<std::string> ids;
    static const std::regex id_pattern("\\bid=\"([^\"]*)\"");
    for (std::sregex_iterator it(page.begin(), page.end(), id_pattern), end; it != end; ++it)
        ids.insert((*it)[1]);
    return ids;
}

// The search data's links: a page table of [href, label] lines, and rows
// of [name, kind, page number, anchor].
std::vector<std::string> search_links(const std::string& text)
{
    static const std::regex page_pattern("^\\[\"([^\"]*)\",\"(?:[^\"\\\\]|\\\\.)*\"\\],$");
    static const std::regex row_pattern("^\\[\"(?:[^\"\\\\]|\\\\.)*\",\\d+,(\\d+),\"([^\"]*)\"\\],$");
    std::vector<std::string> pages;
    std::vector<std::string> links;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        std::smatch match;
        if (std::regex_match(line, match, page_pattern)) {
            pages.push_back(match[1]);
        } else if (std::regex_match(line, match, row_pattern)) {
            const std::size_t page = std::stoul(match[1]);
            const std::string href = page < pages.size() ? pages[page] : "(page " + match[1].str() + ")";
            links.push_back(match[2].str().empty() ? href : href + "#" + match[2].str());
        }
        start = end + 1;
    }
    return links;
}

std::vector<std::string> links_of(const std::string& text, bool search_data)
{
    if (search_data)
        return search_links(text);
    static const std::regex link_pattern("(?:\\bhref|\\bsrc|xlink:href)=\"([^\"]*)\"");
    std::vector<std::string> links;
    for (std::sregex_iterator it(text.begin(), text.end(), link_pattern), end; it != end; ++it)
        links.push_back((*it)[1]);
    return links;
}

std::string page_of(const std::string& href)
{
    return href.substr(0, href.find('#'));
}

}  // namespace

std::string check_site_links(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = read_file(entry.path().string());
    std::map<std::string, std::set<std::string>> ids;
    std::string problems;
    for (const auto& [name, text] : files) {
        const bool search_data = name == SEARCH_DATA_FILE;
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
            const std::string target = href[0] == '#' ? name : page_of(href);
            const auto file = files.find(target);
            if (file == files.end()) {
                problems += name + ": no file " + target + "\n";
                continue;
            }
            const std::size_t hash = href.find('#');
            if (hash == std::string::npos)
                continue;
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
    const bool callers = std::string(link_class) == "caller";
    const std::regex pattern(std::string("<a class=\"") + link_class + "\" href=\"([^\"#]*)");
    std::set<std::pair<std::string, std::string>> edges;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, 5, "unit_") != 0)
            continue;
        const std::string text = read_file(entry.path().string());
        for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
            const std::string other = (*it)[1];
            edges.insert(callers ? std::make_pair(other, name) : std::make_pair(name, other));
        }
    }
    return edges;
}

std::set<std::pair<std::string, std::string>> called_by_edges(
    const std::vector<std::string>& stb_paths, const std::string& folder)
{
    std::set<std::pair<std::string, std::string>> edges;
    for (const std::string& path : stb_paths) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            continue;
        StbRecord record;
        std::string callee;
        while (read_stb_record(file, record) != 0) {
            if (callee.empty()) {
                // A main program without PROGRAM statement is named after its file.
                const bool own = record.storage_letter == STORAGE_LETTER_LOCAL &&
                                 std::string("FSBX").find(record.category_letter) != std::string::npos;
                callee = unit_page_name(own ? std::string(record.name)
                                            : fs::path(path).stem().string());
            }
            if (record.storage_letter != STORAGE_LETTER_CALLED_BY ||
                record.category_letter == CATEGORY_LETTER_COMMON_BLOCK)
                continue;
            const std::string caller = unit_page_name(record.name);
            if (fs::exists(folder + "/" + caller))
                edges.insert({caller, callee});
        }
        std::fclose(file);
    }
    return edges;
}
