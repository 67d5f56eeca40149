#pragma once
// Drawing call neighbourhoods as SVG with graphviz's dot, found on PATH
// and started without a shell, several at a time.

#include <string>
#include <vector>

enum PictureResult {
    PICTURE_DONE = 0,
    PICTURE_NOT_INSTALLED = 1,  // dot is not on PATH
    PICTURE_FAILED = 2,
};

// Runs "dot -Tsvg" with `graph` on its standard input; its output in `svg`,
// or how it failed in `detail`.
PictureResult render_picture(const std::string& graph, std::string& svg, std::string& detail);

struct PictureJob {
    std::string graph;  // empty: nothing to draw
    std::string svg;
    std::string detail;
    PictureResult result = PICTURE_DONE;
};

// Draws every job with a graph, `workers` at a time.
void render_pictures(std::vector<PictureJob>& jobs, unsigned workers);
