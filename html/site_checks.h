#pragma once
// Checks over a written site for the tests: every link resolves inside the
// site, and the call edges the pages show.

#include <set>
#include <string>
#include <utility>
#include <vector>

// One problem per line: a link to a file outside the site or missing, or
// to an anchor its page lacks. Empty when every link of every page and of
// the search data resolves.
std::string check_site_links(const std::string& folder);

// The (caller page, callee page) pairs of the site's links of class
// `link_class` ("call" on a caller's page, "caller" on a callee's page,
// turned round so that the caller comes first).
std::set<std::pair<std::string, std::string>> site_edges(const std::string& folder,
                                                          const char* link_class);

// The (caller page, callee page) pairs that the called-by records of the
// STB files `stb_paths` give, for callers that have a page.
std::set<std::pair<std::string, std::string>> called_by_edges(
    const std::vector<std::string>& stb_paths, const std::string& folder);
