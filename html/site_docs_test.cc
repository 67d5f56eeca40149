// Prologue comments read as documentation, in each of their styles.

#include "html/site_docs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Feeds short comment blocks to read_documentation through read and compares the UnitDocs that
// comes back. blocks_text flattens a list of blocks into one string, so that a single comparison
// covers the text, the order and the kind of each block. The first test takes a tagged block; the
// second takes a keyword block and a plain one.
UnitDocs read(const std::vector<std::string>& lines)
{
    UnitDocs docs;
    read_documentation(lines, docs);
    return docs;
}

std::string blocks_text(const std::vector<DocBlock>& blocks)
{
    // The "[p]" and "[pre]" marks show where each block starts, so a paragraph split in two would
    // fail the comparison.
    std::string text;
    for (const DocBlock& block : blocks)
        text += (block.preformatted ? "[pre]" : "[p]") + block.text;
    return text;
}

}  // namespace

TEST(SiteDocs, TaggedLinesAsLapackWritesThem)
{
    const UnitDocs docs = read({
        "*> \\brief <b> DGESV computes the solution</b>",
        "*  =========== DOCUMENTATION ===========",      // not tagged: no documentation
        "*> Download DGESV + dependencies",
        "*> <a href=\"http://www.example.org/dgesv.tgz\">",  // markup alone
        "*> [TGZ]</a>",
        "*> \\htmlonly",
        "*> hidden",
        "*> \\endhtmlonly",
        "*> \\par Purpose:",
        "*  =============",
        "*> \\verbatim",
        "*>",
        "*>    DGESV computes",
        "*>      A * X = B.",
        "*> \\endverbatim",
        "*> \\param[in,out] a",
        "*> \\verbatim",
        "*>          A is DOUBLE PRECISION array",
        "*> \\endverbatim",
        "*> \\param[out] INFO = 0: N < 0 <N>",
        "*> \\author Univ. of Tennessee",
        "*> \\ingroup doubleGEsolve",
    });
    EXPECT_EQ("DGESV computes the solution", docs.brief);
    // The two parameters add no sections: there is the untitled one and "Purpose".
    ASSERT_EQ(2u, docs.sections.size());
    EXPECT_EQ("", docs.sections[0].title);
    // The line of markup alone does not break the paragraph, so "[TGZ]" joins the words before it.
    EXPECT_EQ("[p]Download DGESV + dependencies [TGZ]", blocks_text(docs.sections[0].blocks));
    EXPECT_EQ("Purpose", docs.sections[1].title);
    // The lines are indented by 3 and 5 after the tag's blank, so 2 blanks stay before "A".
    EXPECT_EQ("[pre]DGESV computes\n  A * X = B.\n", blocks_text(docs.sections[1].blocks));
    ASSERT_EQ(2u, docs.parameters.size());
    // Written "a" in the block.
    EXPECT_EQ("A", docs.parameters[0].name);
    EXPECT_EQ("in,out", docs.parameters[0].direction);
    EXPECT_EQ("[pre]A is DOUBLE PRECISION array\n", blocks_text(docs.parameters[0].blocks));
    // A "<" that begins no element stays.
    EXPECT_EQ("[p]= 0: N < 0 <N>", blocks_text(docs.parameters[1].blocks));
    EXPECT_EQ("out", documented_direction(docs, "INFO"));
    EXPECT_EQ("", documented_direction(docs, "LDA"));
    EXPECT_EQ(std::vector<std::string>{"Univ. of Tennessee"}, docs.authors);
}

TEST(SiteDocs, KeywordPrologueBySectionsAndOtherCommentsAsWritten)
{
    const UnitDocs keywords = read({
        "C***BEGIN PROLOGUE  DUMACH",
        "C***PURPOSE  Compute the unit roundoff of the machine.",
        "C***DESCRIPTION",
        "C",
        "C *Usage:",
        "C        DOUBLE PRECISION  A, DUMACH",
        "C***ROUTINES CALLED  DUMSUM",
        "C***END PROLOGUE  DUMACH",
        "C  not part of it",
    });
    EXPECT_EQ("Compute the unit roundoff of the machine.", keywords.brief);
    // Purpose has a section besides the brief, while the BEGIN and END lines make none.
    ASSERT_EQ(3u, keywords.sections.size());
    EXPECT_EQ("Description", keywords.sections[1].title);
    // Taking off the marker leaves 1 and 8 blanks, so the second line keeps 7.
    EXPECT_EQ("[pre]*Usage:\n       DOUBLE PRECISION  A, DUMACH\n",
              blocks_text(keywords.sections[1].blocks));
    EXPECT_EQ("Routines called", keywords.sections[2].title);
    EXPECT_EQ("[pre]DUMSUM\n", blocks_text(keywords.sections[2].blocks));

    const UnitDocs plain = read({"C", "C     ONE TIME STEP", "C       AND ITS CHANGE", "!"});
    ASSERT_EQ(1u, plain.sections.size());
    // The lone "C" and "!" become blank lines and fall away at the ends.
    EXPECT_EQ("[pre]ONE TIME STEP\n  AND ITS CHANGE\n", blocks_text(plain.sections[0].blocks));
    EXPECT_TRUE(plain.brief.empty());
    EXPECT_TRUE(plain.parameters.empty());
}
