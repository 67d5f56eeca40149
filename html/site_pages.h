#pragma once
// The pages of the site as text: the index page, a page per unit and per
// COMMON block, the disagreements page, the style sheet, the script and
// the search data. Every text taken from a file is escaped here.

#include <string>

#include "html/site_model.h"

// The most routines a call picture shows; the others are listed under it.
constexpr std::size_t PICTURE_NODE_LIMIT = 16;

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
// The listing's name: the path after the directory that all listed
// sources share; Site::listing_pages holds it for each listed source.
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
// The page of a routine without an STB file (ProgramModel::outside).
std::string outside_page(const Site& site, int routine);
std::string common_page(const Site& site, const std::string& block_name);
// The common page's table of where each member is set, used and passed,
// by offset, over every unit of the block with an index; empty for none.
std::string member_uses_section(const Site& site, const std::string& block_name);
std::string disagreements_page(const Site& site);
std::string include_page(const Site& site, const std::string& opened_path);
std::string listing_page(const Site& site, const std::string& source_path);
// The page of every initial, and a page per initial of every name with
// links: the search without the script.
std::string search_page(const Site& site);
std::vector<std::string> name_initials(const Site& site);
std::string names_page_name(const std::string& initial);
std::string names_page(const Site& site, const std::string& initial);
std::string style_sheet();
std::string site_script();
std::string search_data(const Site& site);
// Every name the search finds, for Site::search_entries.
std::vector<SearchEntry> gather_search_entries(const Site& site);

// The call picture of a unit in the dot language: the unit, its callers
// and callees to site.picture_depth calls each way, at most
// PICTURE_NODE_LIMIT routines; a routine only passed is a dashed edge, a
// name never used none. Empty when the unit has no edge at all.
std::string neighbourhood_dot(const Site& site, int unit);
// The picture as SVG from dot's plain output for that graph.
std::string neighbourhood_svg(const Site& site, int unit, const std::string& plain);
// The routines of the neighbourhood that the picture does not show (all of
// them when `drawn` is false), as a list, each once; empty for none.
std::string neighbourhood_rest(const Site& site, int unit, bool drawn);
