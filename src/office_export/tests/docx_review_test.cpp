/*
 * Checks how review records from a document's front matter, that is comments and tracked changes,
 * become WordprocessingML, and which records are refused. Most tests go through body_of, which
 * plans the list numbering and runs the body writer alone, giving either XML or an error string.
 * Records point at blocks by zero-based index, so a test's block list and its records have to be
 * read together. One test also writes the whole package, to look at the comments part, its
 * registration and its place in the archive.
 */
#include <gtest/gtest.h>

#include "nuv_document/lib.h"
#include "office_export/docx.h"
#include "office_export/docx_review.h"
#include "office_export/tests/test_util.h"

using namespace office_export;
namespace ts = office_export::test_support;
namespace nd = nuv_document;
namespace dr = office_export::docx_review;
using ts::count;
using ts::block;
using ts::entry;

namespace {

// The refusal cases address these blocks by index, so adding, removing or moving a block here
// changes which reason a case meets. Index 2, for example, has to stay a list item for the cases
// that expect kReasonCommentBlock and kReasonTracked there.
std::vector<nd::BlockData> sample_blocks() {
  auto blocks = nd::parse_markdown_with_mode(
                    "# Title\n\nFirst paragraph.\n\n- item\n\n```\ncode\n```\n\nSee [local](images/a.png) and "
                    "[anchor](#x).\n\nSee [web](HTTPS://example.com).\n",
                    nd::kAlignedMode)
                    .blocks;
  return blocks;  // 0 heading, 1 paragraph, 2 list item, 3 code, 4 local links, 5 web link
}

// The numbering is planned from the same blocks that are then written, as the plan describes them
// position by position. The relationships go into a local vector that is dropped on return, so a
// check on links or parts has to use write_docx.
std::expected<std::string, std::string> body_of(const std::vector<nd::BlockData>& blocks, const nd::FrontMatter& review) {
  std::vector<DocxRelationship> rels;
  auto plan = docx_lists::plan_numbering(blocks);
  return dr::write_body(blocks, review, rels, {}, 9026, plan);
}

// An omitted author becomes "Bob"; passing std::nullopt is the way to get a record that has no
// author at all.
nd::FrontMatterRevision change(std::string snapshot, std::uint64_t at, nd::RevisionKind kind,
                               std::optional<std::string> author = "Bob") {
  return {std::move(snapshot), std::move(author), at, kind};
}

}  // namespace

TEST(DocxReview, Refusals) {
  const auto blocks = sample_blocks();
  // Stops the test at once on a different count, because the fixed indices below would then no
  // longer match the case names.
  ASSERT_EQ(blocks.size(), 6u);
  struct Case {
    const char* what;
    nd::FrontMatter review;
    std::string error;
  };
  auto refusal = [](std::size_t block, std::string_view reason) { return dr::review_refusal(block, reason); };
  // Block 9 of 6 gets the same reason as a list item or code, since neither place can hold a
  // comment. A deletion stands before the block it names, so an index equal to the block count
  // means the end of the document; with 6 blocks, 7 is the first index out of range.
  const Case cases[] = {
      {"blank author", {.comments = {{"   ", "body", 1}}}, refusal(1, dr::kReasonComment)},
      {"control character in body", {.comments = {{"Ann", "a\x01", 1}}}, refusal(1, dr::kReasonComment)},
      {"comment on a list item", {.comments = {{"Ann", "b", 2}}}, refusal(2, dr::kReasonCommentBlock)},
      {"comment on code", {.comments = {{"Ann", "b", 3}}}, refusal(3, dr::kReasonCommentBlock)},
      {"comment past the end", {.comments = {{"Ann", "b", 9}}}, refusal(9, dr::kReasonCommentBlock)},
      {"local link", {.comments = {{"Ann", "b", 4}}}, refusal(4, dr::kReasonLink)},
      {"author with a control character", {.revisions = {change("x", 1, nd::RevisionKind::Inserted, "B\x02")}},
       refusal(1, dr::kReasonAuthor)},
      {"two-block snapshot",
       {.revisions = {change("nuv-block:left|one\n\ntwo", 1, nd::RevisionKind::Modified)}},
       refusal(1, dr::kReasonSnapshot)},
      {"deletion past the end", {.revisions = {change("gone", 7, nd::RevisionKind::Deleted)}},
       refusal(7, dr::kReasonDeleted)},
      {"insertion on a list item", {.revisions = {change("x", 2, nd::RevisionKind::Inserted)}},
       refusal(2, dr::kReasonTracked)},
      {"two decisions on one block",
       {.revisions = {change("x", 1, nd::RevisionKind::Inserted), change("y", 1, nd::RevisionKind::Modified)}},
       refusal(1, dr::kReasonOverlap)},
      {"heading edited from a paragraph",
       {.revisions = {change("nuv-block:left|plain words", 0, nd::RevisionKind::Modified)}},
       refusal(0, dr::kReasonTypeChange)},
  };
  for (const Case& c : cases) {
    auto r = body_of(blocks, c.review);
    // Must come before r.error(), because reading the error of a std::expected that holds a value
    // is undefined behaviour.
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
  // A web link with its scheme in capitals is accepted.
  EXPECT_TRUE(body_of(blocks, {.comments = {{"Ann", "ok", 5}}}));
}

// Exactly 10,000 records pass and one more is refused. All of them sit on block 0, so this also
// shows that one block may carry many comments.
TEST(DocxReview, RecordLimit) {
  std::vector<nd::BlockData> blocks = {block(nd::BlockType::paragraph(), "p")};
  nd::FrontMatter review;
  review.comments.assign(10'000, nd::FrontMatterComment{"Ann", "c", 0});
  EXPECT_TRUE(body_of(blocks, review));
  review.comments.push_back({"Ann", "c", 0});
  auto r = body_of(blocks, review);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), dr::kTooManyRecords);
}

TEST(DocxReview, CommentsAndMarksInTheBody) {
  std::vector<nd::BlockData> blocks = {block(nd::BlockType::paragraph(), "one"),
                                       block(nd::BlockType::paragraph(), "two"),
                                       block(nd::BlockType::heading(1), "three")};
  nd::FrontMatter review;
  review.comments = {{"Ann", "first\nsecond", 0}, {"Eve", "again", 0}};
  // Change ids run through the body in document order, two for a decision: 0 and 1 for the first
  // deletion (paragraph mark, then run), 2 and 3 for the insertion, 4 and 5 for the old and new
  // text of the edit, which leaves 6 and 7 for the last deletion. Comment ids count separately
  // from 0. Index 3 equals the block count, so that deletion closes the body.
  review.revisions = {change("gone before", 0, nd::RevisionKind::Deleted),
                      change("x", 1, nd::RevisionKind::Inserted, "&Co"),
                      change("old two", 2, nd::RevisionKind::Modified),
                      change("gone after", 3, nd::RevisionKind::Deleted, std::nullopt)};
  // The edited heading keeps its type: its plain snapshot takes the live type.
  auto body = body_of(blocks, review);
  ASSERT_TRUE(body) << body.error();
  const std::string& x = *body;
  // The deletion before the first block comes first, with its text as deleted text.
  EXPECT_TRUE(x.starts_with("<w:p><w:pPr><w:rPr><w:del w:id=\"0\" w:author=\"Bob\"/></w:rPr></w:pPr><w:del w:id=\"1\" "
                            "w:author=\"Bob\"><w:r><w:delText xml:space=\"preserve\">gone before</w:delText>"))
      << x;
  // Both ranges on the block open before its first run, and they close one after the other, with
  // the reference run directly behind its own range end.
  EXPECT_NE(x.find("<w:commentRangeStart w:id=\"0\"/><w:commentRangeStart w:id=\"1\"/><w:r>"), std::string::npos);
  EXPECT_NE(x.find("<w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r><w:commentRangeEnd "
                   "w:id=\"1\"/><w:r><w:commentReference w:id=\"1\"/></w:r></w:p>"),
            std::string::npos);
  EXPECT_NE(x.find("<w:rPr><w:ins w:id=\"2\" w:author=\"&amp;Co\"/></w:rPr></w:pPr><w:ins w:id=\"3\" "
                   "w:author=\"&amp;Co\"><w:r>"),
            std::string::npos);
  EXPECT_NE(x.find("<w:pStyle w:val=\"Heading1\"/></w:pPr><w:del w:id=\"4\" w:author=\"Bob\"><w:r><w:delText "
                   "xml:space=\"preserve\">old two</w:delText></w:r></w:del><w:ins w:id=\"5\" w:author=\"Bob\"><w:r>"
                   "<w:t xml:space=\"preserve\">three</w:t></w:r></w:ins></w:p>"),
            std::string::npos);
  // The missing author is written as an empty attribute; the attribute itself stays.
  EXPECT_TRUE(x.ends_with("<w:del w:id=\"7\" w:author=\"\"><w:r><w:delText xml:space=\"preserve\">gone "
                          "after</w:delText></w:r></w:del></w:p>"))
      << x;
  EXPECT_EQ(count(x, "<w:t "), 3u);  // one, two, three; deleted text is never in w:t

  auto zip = write_docx(blocks, review, {}, {}, std::nullopt, false);
  ASSERT_TRUE(zip) << zip.error();
  const std::string comments = entry(*zip, "word/comments.xml");
  EXPECT_NE(comments.find("<w:comment w:id=\"0\" w:author=\"Ann\"><w:p><w:r><w:t xml:space=\"preserve\">first</w:t>"
                          "</w:r></w:p><w:p><w:r><w:t xml:space=\"preserve\">second</w:t></w:r></w:p></w:comment>"),
            std::string::npos);
  const std::string types = entry(*zip, "[Content_Types].xml");
  EXPECT_TRUE(types.ends_with("comments+xml\"/></Types>"));
  // An empty document without comments gives the same count in docx_test.cpp, so the entry for the
  // comments part is added without a line break of its own.
  EXPECT_EQ(count(types, "\n"), 8u);
  const std::string rels = entry(*zip, "word/_rels/document.xml.rels");
  EXPECT_LT(rels.find("rIdNumbering"), rels.find("rIdComments"));
  auto entries = ts::read_entries(*zip);
  ASSERT_GE(entries.size(), 7u);
  // Follows the six parts that a document without pictures has anyway, hence index 6.
  EXPECT_EQ(entries[6].name, "word/comments.xml");
  for (auto& e : entries) EXPECT_TRUE(ts::well_formed(e.data)) << e.name;
}

TEST(DocxReview, HelpersEscapeAndRenameText) {
  // Line breaks and tabs have to be character references here: an XML parser turns the literal
  // characters into spaces when it reads an attribute value.
  EXPECT_EQ(dr::attribute_escape("a\n\r\t&\""), "a&#10;&#13;&#9;&amp;&quot;");
  EXPECT_EQ(dr::deleted_runs("<w:r><w:t xml:space=\"preserve\">x</w:t></w:r>"),
            "<w:r><w:delText xml:space=\"preserve\">x</w:delText></w:r>");
}
