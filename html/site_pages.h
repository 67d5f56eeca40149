#pragma once
// The pages of the site as text: the index page, a page per unit and per
// COMMON block, the disagreements page, the style sheet, the script and
// the search data. Every text taken from a file is escaped here.

#include <string>

#include "html/site_model.h"

// Pictures larger than this many routines are given as a list instead.
constexpr std::size_t PICTURE_NODE_LIMIT = 40;

// Text made safe inside an element or a quoted attribute; the same at the
// end of `out`.
std::string escape_html(const std::string& text);
void append_escaped(std::string& out, const std::string& text);

// A name made safe as a file name part and as an anchor: letters, digits
// and "_" stay, any other byte becomes "-" and two hex digits.
std::string name_key(const std::string& name);

// The longest key a page's file name takes: a longer one is cut and
// completed with a hash of the whole name, so that every page name stays
// well within the 255 bytes a file name may have, and stays the same
// from run to run.
constexpr std::size_t PAGE_KEY_LIMIT = 160;

// `name` as it goes into a page's file name: its name_key, bounded.
std::string page_key(const std::string& name);

// Text as a quoted JavaScript string: quotes, backslashes, controls and
// the characters of markup escaped; UTF-8 by code point (an invalid byte
// as U+FFFD), so that the script sees the names as the pages show them.
std::string script_string(const std::string& text);

// File names of the pages, relative to the site folder.
std::string unit_page_name(const std::string& unit_name);
std::string common_page_name(const std::string& block_name);  // "" for blank common
std::string include_page_name(const std::string& opened_path);
std::string listing_page_name(const std::string& source_path);
constexpr char INDEX_PAGE[] = "index.html";
constexpr char DISAGREEMENTS_PAGE[] = "disagreements.html";
constexpr char SEARCH_PAGE[] = "search.html";
constexpr char STYLE_FILE[] = "modhtml.css";
constexpr char SCRIPT_FILE[] = "modhtml.js";
constexpr char SEARCH_DATA_FILE[] = "search-data.js";

std::string index_page(const Site& site);
// `picture` is the SVG of the unit's call neighbourhood, or empty.
std::string unit_page(const Site& site, int unit, const std::string& picture);
std::string common_page(const Site& site, const std::string& block_name);
std::string disagreements_page(const Site& site);
std::string include_page(const Site& site, const std::string& opened_path);
std::string listing_page(const Site& site, const std::string& source_path);
std::string search_page();
std::string style_sheet();
std::string site_script();
std::string search_data(const Site& site);

// The call neighbourhood of a unit in the dot language: the unit, its
// callers and its callees, each a node linked to its page. Empty when it
// would have more than PICTURE_NODE_LIMIT routines or no call at all.
std::string neighbourhood_dot(const Site& site, int unit);
