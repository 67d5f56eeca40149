#pragma once
// Pieces that several pages share: the head and end of every page, links,
// cells, links to lines of the listings, and the small facts pages show
// of units and blocks. Every text passes through escape_html.

#include <cstddef>
#include <string>
#include <vector>

#include "html/site_model.h"

namespace page_parts {

std::string page_head(const std::string& title);
std::string page_end();
std::string link(const std::string& href, const std::string& text, const char* css_class = "");
std::string unit_link(const Site& site, int unit);
std::string block_title(const std::string& block);  // "COMMON /X/", "blank COMMON"
std::string block_label(const std::string& block);  // "X", "(blank)"
std::string cell(const std::string& html);
std::string plain_cell(const std::string& text);
std::string count_cell(std::size_t count);
// A link to `line` of the listing of `source` ("FILE:LINE"); the plain
// text where the source has no listing.
void append_line_link(std::string& out, const Site& site, const std::string& source, long line);
std::string line_link(const Site& site, const std::string& source, long line);
std::string parameter_value(const ProgramUnit& unit, const std::string& name);
// The unit's source file and lines, linked to the listing.
std::string unit_source(const Site& site, const ProgramUnit& unit);
std::string left_out_notes(const Site& site, const ProgramUnit& unit);
// The page, and the entry's anchor there, of the routine a call reaches.
std::string call_target(const Site& site, const std::string& name, int callee);
std::string type_disagreement_text(const Site& site, const TypeDisagreement& found);
std::size_t callee_count(const ProgramUnit& unit);
bool layout_differs(const Site& site, int unit, const std::string& block);
bool disagrees(const Site& site, int caller, const std::string& name);

// Takes out the end tags that HTML lets a page leave out and that the
// pages' tables and lists are made of: </td>, </th>, </tr>, </li>, </dt>
// and </dd>. Text is escaped, so these are only ever markup.
void leave_out_optional_end_tags(std::string& page);

}  // namespace page_parts
