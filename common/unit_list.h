#pragma once
// The units that MODGRAPH and MODHTML read from STB files, one per name.

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

// Sorts `units` by name, then path, and drops all but the first of each
// name, with a message for each one dropped. A unit record has the
// strings `name` and `path`.
template <typename Unit>
void keep_unique_units(std::vector<Unit>& units)
{
    std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) {
        return a.name != b.name ? a.name < b.name : a.path < b.path;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (kept > 0 && units[i].name == units[kept - 1].name) {
            std::fprintf(stderr, "Unit %s in %s passed over: already read from %s\n",
                         units[i].name.c_str(), units[i].path.c_str(),
                         units[kept - 1].path.c_str());
            continue;
        }
        if (kept != i)
            units[kept] = std::move(units[i]);
        ++kept;
    }
    units.resize(kept);
}
