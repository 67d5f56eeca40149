#pragma once
// MODHTML from its command line to the site: the flags, reading the STB
// files, the pictures drawn in parallel, and every page written safely.

#include <string>
#include <vector>

struct HtmlOptions {
    std::string output_folder = "html";  // "/Oname"
    bool pictures = true;                // "/N" turns them off
    bool quiet = false;                  // "/Q"
    int depth = 2;                       // "/Dn": calls deep each way in the pictures
};

enum HtmlFlagsResult { HTML_FLAGS_OK = 0, HTML_FLAGS_BAD = 1 };

// Reads the flags, the arguments before the first one that does not begin
// with "/"; `first_file` is the index of the first file name.
HtmlFlagsResult parse_html_flags(const std::vector<std::string>& arguments,
                                 HtmlOptions& options, std::size_t& first_file);

// Writes `text` as the file `path`: first to its work file beside it, then
// renamed, so that a failed write leaves the file of a previous run as it
// was. 1 on success; a message naming `path` on failure.
int write_site_file(const std::string& path, const std::string& text, bool quiet);

// The whole program over `arguments` (argument 0 excluded); the exit
// status: 0, or 1 after the usage message, when no STB file could be read,
// when an input that is there could not be read (an STB, index, entry or
// source file, or a directory named in a wildcard: `listing_failed`),
// when the folder or a page could not be written, or when graphviz failed
// on a picture (a missing graphviz is only noted).
int run_html_program(const std::vector<std::string>& arguments, bool listing_failed);
int run_html_program(const std::vector<std::string>& arguments);
