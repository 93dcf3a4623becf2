/*
 * Imports packages in PreserveReview mode and checks that Word comments and tracked changes arrive
 * in the front matter, tied to the right block, or that the import is refused with a reason. The
 * small builders make the two halves of a comment: its text in comments.xml and its markers in the
 * body, which belong together by id. A test that wants a comment to resolve must supply both
 * halves and the relationship that leads to the comments part. Where the content cannot be
 * represented, the entire import fails; it does not fall back to plain text.
 */
#include <gtest/gtest.h>

#include "docx_package.h"
#include "nuv_document/lib.h"
#include "nuv_office_import/docx.h"
#include "nuv_office_import/docx_internal.h"

namespace noi = nuv_office_import;
namespace nd = nuv_document;
using namespace docx_test;

namespace {

using Parts = std::map<std::string, std::string>;

const std::string kRels = "word/_rels/document.xml.rels";

// The target is relative to word/, so it leads to the part that the tests store as
// word/comments.xml.
std::string comments_rel() {
  return "<Relationship Id=\"c\" Type=\"" + std::string(kR) + "/comments\" Target=\"comments.xml\"/>";
}

std::string comments_xml(std::string_view comments) {
  return "<?xml version=\"1.0\"?><w:comments" + namespaces() + ">" + std::string(comments) + "</w:comments>";
}

// xml:space="preserve" keeps text made only of spaces as it is, which the case of the empty
// comment depends on. The arguments go in unescaped.
std::string comment(std::string_view id, std::string_view author, std::string_view text) {
  return "<w:comment w:id=\"" + std::string(id) + "\" w:author=\"" + std::string(author) + "\"><w:p><w:r><w:t xml:space=\"preserve\">" +
         std::string(text) + "</w:t></w:r></w:p></w:comment>";
}

// A complete anchor: range start, text, range end, and then the reference in a run of its own.
// Cases that need a marker left out or moved to another paragraph write their XML by hand.
std::string anchored(std::string_view id, std::string_view text) {
  return "<w:p><w:commentRangeStart w:id=\"" + std::string(id) + "\"/><w:r><w:t>" + std::string(text) +
         "</w:t></w:r><w:commentRangeEnd w:id=\"" + std::string(id) + "\"/><w:r><w:commentReference w:id=\"" +
         std::string(id) + "\"/></w:r></w:p>";
}

// Returns the result unchecked, because this file tests both imports that succeed and imports that
// are refused.
std::expected<noi::DocxImportResult, noi::OfficeImportError> preserve(std::string_view body, const Parts& parts = {}) {
  return noi::docx::import_docx_bytes(docx(body, parts), std::make_shared<std::atomic<bool>>(false),
                                      noi::DocxImportMode::PreserveReview);
}

// The sentence around the reason is the same for each refusal and adds its own full stop, so
// reasons are passed without one.
std::string refused(std::string_view reason) {
  return std::string(noi::kInvalidPrefix) + "Cannot preserve Word review: " + std::string(reason) +
         ". Import Final Text explicitly to accept the current text without review history";
}

// The body says "007" and the comments part says "7", so ids are matched as numbers and not as
// text. The third paragraph has a reference but no range, which is enough to attach its comment to
// that paragraph.
TEST(DocxReview, CommentsAttachToTheirBlock) {
  auto r = preserve(paragraph("first") + anchored("007", "second") + "<w:p><w:r><w:t>third</w:t></w:r><w:r><w:commentReference w:id=\"8\"/></w:r></w:p>",
                    {{kRels, relationships_xml(comments_rel())},
                     {"word/comments.xml", comments_xml(comment("7", "Ann", "Looks good") + comment("8", " Bob ", "Two\nlines"))}});
  ASSERT_TRUE(r) << noi::error_text(r.error());
  ASSERT_EQ(r->front_matter.comments.size(), 2u);
  // The last field is the block's index from zero, so 1 is the second paragraph.
  EXPECT_EQ(r->front_matter.comments[0], (nd::FrontMatterComment{"Ann", "Looks good", 1}));
  EXPECT_EQ(r->front_matter.comments[1].block, 2u);
  EXPECT_TRUE(std::find(r->report_notes.begin(), r->report_notes.end(), noi::docx::notes::kComments) !=
              r->report_notes.end());
}

// Four paragraphs give three blocks and three revisions. An insertion and a deletion by one author
// in the same paragraph merge into a single Modified revision. A paragraph whose mark and content
// are both inserted or both deleted counts as one Inserted or Deleted block. Word's date has no
// place in a revision, so a note reports it.
TEST(DocxReview, TrackedParagraphsBecomeBlockChanges) {
  const std::string edited =
      "<w:p><w:r><w:t xml:space=\"preserve\">The </w:t></w:r><w:ins w:id=\"1\" w:author=\"Ann\" w:date=\"2024-01-01T00:00:00Z\">"
      "<w:r><w:t>new</w:t></w:r></w:ins><w:del w:id=\"2\" w:author=\"Ann\"><w:r><w:delText>old</w:delText></w:r></w:del>"
      "<w:r><w:t xml:space=\"preserve\"> text</w:t></w:r></w:p>";
  const std::string added = "<w:p><w:pPr><w:rPr><w:ins w:id=\"3\" w:author=\"Bob\"/></w:rPr></w:pPr><w:ins w:id=\"4\" "
                            "w:author=\"Bob\"><w:r><w:t>Added</w:t></w:r></w:ins></w:p>";
  const std::string deleted = "<w:p><w:pPr><w:rPr><w:del w:id=\"5\" w:author=\"Bob\"/></w:rPr></w:pPr><w:del w:id=\"6\" "
                              "w:author=\"Bob\"><w:r><w:delText>Gone</w:delText></w:r></w:del></w:p>";
  auto r = preserve(edited + added + deleted + paragraph("tail"));
  ASSERT_TRUE(r) << noi::error_text(r.error());
  ASSERT_EQ(r->blocks.size(), 3u);
  EXPECT_EQ(r->blocks[0].text, "The new text");
  EXPECT_EQ(r->blocks[1].text, "Added");
  EXPECT_EQ(r->blocks[2].text, "tail");
  ASSERT_EQ(r->front_matter.revisions.size(), 3u);
  const auto& rev = r->front_matter.revisions;
  EXPECT_EQ(rev[0].kind, nd::RevisionKind::Modified);
  EXPECT_EQ(rev[0].block, 0u);
  EXPECT_EQ(rev[0].extra, "Ann");
  // For a modified block the revision stores the text as it was before: the deletion is put back
  // and the insertion left out. The block itself holds the new text.
  EXPECT_EQ(nd::parse_block_annotation(rev[0].text)->text, "The old text");
  EXPECT_EQ(rev[1].kind, nd::RevisionKind::Inserted);
  EXPECT_EQ(nd::parse_block_annotation(rev[1].text)->text, "Added");
  EXPECT_EQ(rev[2].kind, nd::RevisionKind::Deleted);
  // The deleted paragraph has no block of its own, so its revision points to the index where it
  // stood, which is now that of "tail".
  EXPECT_EQ(rev[2].block, 2u);
  EXPECT_EQ(nd::parse_block_annotation(rev[2].text)->text, "Gone");
  for (auto note : {noi::docx::notes::kInlineChanges, noi::docx::notes::kTimestamps})
    EXPECT_TRUE(std::find(r->report_notes.begin(), r->report_notes.end(), note) != r->report_notes.end()) << note;
}

// Each row holds one construct that the front matter cannot express, and the full message is
// compared, so the reason must match to the letter.
TEST(DocxReview, RefusalsNameTheirReason) {
  // Defines comment 1 alone. That is why the row that also anchors comment 2 is refused as
  // undefined.
  const Parts with_comments = {{kRels, relationships_xml(comments_rel())},
                               {"word/comments.xml", comments_xml(comment("1", "Ann", "c"))}};
  struct Case {
    const char* name;
    std::string body;
    Parts parts;
    std::string reason;
  };
  // In the first row the deletion has no author, and that counts as an author other than "A". The
  // footnote row has a plain body, so secondary parts are searched for tracked changes as well.
  const Case cases[] = {
      {"two authors",
       "<w:p><w:ins w:id=\"1\" w:author=\"A\"><w:r><w:t>x</w:t></w:r></w:ins><w:del w:id=\"2\"><w:r><w:delText>y</w:delText></w:r></w:del></w:p>",
       {}, "one paragraph contains changes by multiple authors"},
      {"move", "<w:p><w:moveTo w:id=\"1\"><w:r><w:t>x</w:t></w:r></w:moveTo></w:p>", {},
       "moves, property changes, and structural revisions are unsupported"},
      {"table change",
       "<w:tbl><w:tr><w:tc><w:p><w:ins w:id=\"1\" w:author=\"A\"><w:r><w:t>x</w:t></w:r></w:ins></w:p></w:tc></w:tr></w:tbl>", {},
       "tracked changes inside tables are unsupported"},
      {"stray deleted text", "<w:p><w:r><w:delText>x</w:delText></w:r></w:p>", {}, "deleted text has no deletion revision"},
      {"unbalanced range",
       "<w:p><w:commentRangeStart w:id=\"1\"/><w:r><w:t>x</w:t></w:r><w:r><w:commentReference w:id=\"1\"/></w:r></w:p>",
       with_comments, "comment range markers are missing, duplicated, or unbalanced"},
      {"spans paragraphs",
       "<w:p><w:commentRangeStart w:id=\"1\"/><w:r><w:t>x</w:t></w:r></w:p><w:p><w:commentRangeEnd w:id=\"1\"/><w:r><w:commentReference w:id=\"1\"/></w:r></w:p>",
       with_comments, "a comment spans several paragraphs"},
      {"missing part", anchored("1", "x"), {}, "comment anchors reference a missing comments.xml part"},
      {"undefined comment", anchored("1", "x") + anchored("2", "y"), with_comments,
       "a comment anchor references an undefined comment"},
      {"resolved thread", anchored("1", "x"),
       {{kRels, relationships_xml(comments_rel())},
        {"word/comments.xml", comments_xml(comment("1", "Ann", "c"))},
        {"word/commentsExtended.xml", "<w15:commentsEx xmlns:w15=\"urn:w15\"><w15:commentEx w15:paraId=\"1\" w15:done=\"1\"/></w15:commentsEx>"}},
       "threaded or resolved comments cannot be represented as independent active comments"},
      {"review in footnotes", paragraph("x"),
       {{"word/footnotes.xml", "<w:footnotes" + namespaces() + "><w:footnote><w:p><w:ins w:id=\"1\"/></w:p></w:footnote></w:footnotes>"}},
       "review in headers, footnotes, comments, or other secondary parts is unsupported"},
      {"empty comment", anchored("1", "x"),
       {{kRels, relationships_xml(comments_rel())}, {"word/comments.xml", comments_xml(comment("1", "Ann", "  "))}},
       "an empty or non-text comment cannot be preserved"},
  };
  // The assertion guards the call to error(), which is valid only when the import was refused.
  for (const Case& c : cases) {
    auto r = preserve(c.body, c.parts);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(noi::error_text(r.error()), refused(c.reason)) << c.name;
  }
}

// The counterpart to the refusals: the same kinds of markup pass when they change nothing. A
// w15:done of 0 marks a thread that is still open, whereas 1 is refused above.
TEST(DocxReview, ResolvedFlagZeroAndNoOpGridChangesPass) {
  // The old and new column widths are written differently but are equal as numbers: 1440.0 is 1440
  // and +2880 is 2880. Compared as text they would look like a real change to the grid. The marker
  // is dropped, with a note.
  const std::string grid =
      "<w:tbl><w:tblGrid><w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"+2880\"/><w:tblGridChange w:id=\"1\"><w:tblGrid>"
      "<w:gridCol w:w=\"1440.0\"/><w:gridCol w:w=\"2880\"/></w:tblGrid></w:tblGridChange></w:tblGrid><w:tr><w:tc>" +
      paragraph("x") + "</w:tc></w:tr></w:tbl>";
  auto r = preserve(anchored("1", "x") + grid,
                    {{kRels, relationships_xml(comments_rel())},
                     {"word/comments.xml", comments_xml(comment("1", "Ann", "c"))},
                     {"word/commentsExtended.xml",
                      "<w15:commentsEx xmlns:w15=\"urn:w15\"><w15:commentEx w15:paraId=\"1\" w15:done=\"0\"/></w15:commentsEx>"}});
  ASSERT_TRUE(r) << noi::error_text(r.error());
  EXPECT_TRUE(std::find(r->report_notes.begin(), r->report_notes.end(), noi::docx::notes::kTableGrid) !=
              r->report_notes.end());
}

}  // namespace
