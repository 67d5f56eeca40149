// The names of the site's pages and the strings of its search data.

#include "html/site_pages.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

// Page names stay within what a file system takes, never meet for two
// names, and are the same in every run.
TEST(SitePages, PageNamesAreBoundedDistinctAndStable)
{
    const std::string long_path = "/src/" + std::string(300, 'a') + "/solver.f";
    const std::string other_path = "/src/" + std::string(300, 'a') + "/solver.F";
    const std::string escapes(200, '/');  // each byte three in its key
    const std::string names[] = {long_path, other_path, escapes, escapes + "x", "heat.for"};
    std::set<std::string> pages;
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 40));
        const std::string page = listing_page_name(name);
        EXPECT_LE(page.size(), 200u);
        EXPECT_EQ(page, listing_page_name(name));
        EXPECT_TRUE(pages.insert(page).second);
        // Only the characters of a key: no "/" can lead out of the site.
        EXPECT_EQ(std::string::npos, page.find('/'));
    }
    EXPECT_EQ("source_heat.for.html", listing_page_name("heat.for"));
    // No ".." in a page name: the second period of a pair is escaped.
    EXPECT_EQ("source_a.-2Eb.html", listing_page_name("a..b"));
    // A cut never leaves half of a byte's "-XX".
    const std::string key = page_key(escapes);
    EXPECT_EQ(0u, (key.size() - 17) % 3);
}

TEST(SitePages, SearchStringsEscapeByCodePoint)
{
    const struct {
        std::string text;
        const char* quoted;
    } cases[] = {
        {"caf\xC3\xA9/", "\"caf\\u00E9/\""},
        {"\xE2\x82\xAC", "\"\\u20AC\""},
        {"\xF0\x9F\x98\x80", "\"\\uD83D\\uDE00\""},
        {"a\xFFz", "\"a\\uFFFDz\""},            // no UTF-8 at all
        {"\xC3", "\"\\uFFFD\""},                // cut short
        {"\xC0\xAF", "\"\\uFFFD\\uFFFD\""},     // an overlong "/"
        {"\xED\xA0\x80", "\"\\uFFFD\\uFFFD\\uFFFD\""},  // a surrogate
        {"<b>\"\\&", "\"\\u003Cb\\u003E\\\"\\\\\\u0026\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.quoted, script_string(c.text)) << c.text;
}
