#pragma once
// The documentation of a unit as its prologue comment blocks give it: the
// comment lines the index names before and after the head, read in one of
// three ways. Lines tagged "*>" (or "C>", "c>", "!>") are read as LAPACK
// writes them: \brief, \par sections, \verbatim ... \endverbatim,
// \param[in] NAME texts and \author; other lines of such a block are no
// documentation. A block of "C***KEYWORD" lines is read by its sections
// (PURPOSE, DESCRIPTION, ...). Any other block is text as written, the
// comment markers stripped.

#include <string>
#include <vector>

// A paragraph, or preformatted text that keeps its lines.
struct DocBlock {
    std::string text;
    bool preformatted = false;
};

// A section of the documentation: its title (empty for the text that
// stands first) and its paragraphs.
struct DocSection {
    std::string title;
    std::vector<DocBlock> blocks;
};

// An argument's text, and its direction as tagged: "in", "out", "in,out"
// or empty.
struct DocParameter {
    std::string name;  // in capitals, as the STB file names it
    std::string direction;
    std::vector<DocBlock> blocks;
};

struct UnitDocs {
    std::string brief;
    std::vector<DocSection> sections;
    std::vector<DocParameter> parameters;
    std::vector<std::string> authors;
};

enum DocStyle { DOC_TAGGED = 0, DOC_KEYWORDS = 1, DOC_PLAIN = 2 };

// The style of a block of comment lines.
int documentation_style(const std::vector<std::string>& lines);

// Reads one comment block (its lines as written, without line ends) into
// `docs`, after what earlier blocks gave.
void read_documentation(const std::vector<std::string>& lines, UnitDocs& docs);

// The documented direction of argument `name`, or empty.
std::string documented_direction(const UnitDocs& docs, const std::string& name);
