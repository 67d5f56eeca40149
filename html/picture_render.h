#pragma once
// Laying out call pictures with graphviz's dot, found on PATH and started
// without a shell, several at a time: dot's plain output gives each
// node's box and each edge's spline, which the pages draw as SVG.

#include <cstddef>
#include <string>
#include <vector>

enum PictureResult {
    PICTURE_DONE = 0,
    PICTURE_NOT_INSTALLED = 1,  // dot is not on PATH
    PICTURE_FAILED = 2,
};

// Runs "dot -Tplain" with `graph` on its standard input; its output in
// `plain`, or how it failed in `detail`.
PictureResult render_picture(const std::string& graph, std::string& plain, std::string& detail);

struct PictureJob {
    std::string graph;  // empty: nothing to draw
    std::string plain;  // dot's plain output
    std::string detail;
    PictureResult result = PICTURE_DONE;
};

// Graphs drawn by one run of dot.
constexpr std::size_t PICTURE_BATCH = 32;

// Draws every job with a graph, `workers` runs of dot at a time.
void render_pictures(std::vector<PictureJob>& jobs, unsigned workers);
