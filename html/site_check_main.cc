// site_check FOLDER STB_FILE...: the link check and the edge check of a
// written site, for large programs outside the test suite. Prints the
// link problems, then the call edges the pages show against those that
// pass 2's called-by records give; status 1 on any difference.

#include <cstdio>
#include <string>
#include <vector>

#include "html/site_checks.h"

namespace {

using Edges = std::set<std::pair<std::string, std::string>>;

long report_difference(const char* what, const Edges& shown, const Edges& recorded)
{
    long missing = 0;
    long extra = 0;
    for (const auto& edge : recorded) {
        if (shown.count(edge) == 0 && ++missing <= 10)
            std::printf("%s: missing %s -> %s\n", what, edge.first.c_str(), edge.second.c_str());
    }
    for (const auto& edge : shown) {
        if (recorded.count(edge) == 0 && ++extra <= 10)
            std::printf("%s: extra %s -> %s\n", what, edge.first.c_str(), edge.second.c_str());
    }
    std::printf("%s: %zu edges shown, %zu recorded, %ld missing, %ld extra\n", what, shown.size(),
                recorded.size(), missing, extra);
    return missing + extra;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "Usage: site_check FOLDER STB_FILE...\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<std::string> stb_files(argv + 2, argv + argc);
    const std::string problems = check_site_links(folder);
    long lines = 0;
    for (const char c : problems)
        lines += c == '\n';
    std::fputs(problems.substr(0, problems.find('\n', 2000)).c_str(), stdout);
    std::printf("links: %ld problems\n", lines);
    const Edges recorded = called_by_edges(stb_files, folder);
    long differences = report_difference("calls", site_edges(folder, "call"), recorded);
    differences += report_difference("callers", site_edges(folder, "caller"), recorded);
    return lines == 0 && differences == 0 ? 0 : 1;
}
