/*
 * Checks how remarks are made from byte ranges of parsed Markdown, found again after the text
 * changes, labelled, and printed as a report. Remarks are made with new_remark on one list of
 * blocks and then resolved against the same or an edited list. No store file is involved. Ids are
 * random, so the tests check their form and difference instead of fixed values.
 */
#include <gtest/gtest.h>

#include <functional>

#include "local_review/local_review.h"
#include "nuv_document/lib.h"

namespace local_review {
namespace {

namespace nd = nuv_document;

std::vector<nd::BlockData> blocks_of(std::string_view markdown) { return nd::parse_markdown(markdown, false).blocks; }

// The tests address these blocks by index and byte offset, so adding, removing or rewording a
// block here means changing their passages and expected results too.
constexpr std::string_view kDoc =
    "Opening words.\n\n# Guide\n\nFirst paragraph.\n\n## Setup\n\nInstall it.\n\nRun it.\n\nCheck it.\n";
// Blocks: 0 "Opening words.", 1 "Guide", 2 "First paragraph.", 3 "Setup",
// 4 "Install it.", 5 "Run it.", 6 "Check it.".

bool is_lower_hex(std::string_view text) {
  // Empty text passes as well, which is why the callers also check the length.
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Bytes 0 to 7 of block 4 are "Install" and bytes 0 to 3 of block 5 are "Run"; the end offset is
// exclusive.
TEST(NewRemark, AnchorsEachPassageByItsSection) {
  std::vector<nd::BlockData> blocks = blocks_of(kDoc);
  std::vector<PassageRange> passages = {{4, 0, 7}, {5, 0, 3}};
  auto made = new_remark(blocks, passages, "Rita", "Say which version.");
  ASSERT_TRUE(made) << made.error();
  // 16 random bytes written as two hex digits each.
  EXPECT_EQ(made->id.size(), 32u);
  EXPECT_TRUE(is_lower_hex(made->id));
  ASSERT_EQ(made->anchors.size(), 2u);
  const RemarkAnchor& first = made->anchors[0];
  EXPECT_EQ(first.quote, "Install");
  EXPECT_EQ(first.heading_label, "Setup");
  // The anchor keeps the whole chain of headings, outermost first, while heading_label holds just
  // the nearest one.
  ASSERT_EQ(first.headings.size(), 2u);
  EXPECT_EQ(first.headings[0].level, 1);
  EXPECT_EQ(first.headings[1].level, 2);
  // A SHA-256 digest has 32 bytes, hence 64 hex digits.
  EXPECT_EQ(first.context_id.size(), 64u);
  EXPECT_TRUE(is_lower_hex(first.context_id));
  EXPECT_EQ(made->anchors[1].quote, "Run");
  EXPECT_EQ(remark_quote(*made), "Install\n\nRun");

  // Block 0 stands before the first heading, so it has no headings and gets the fallback label.
  auto opening = new_remark(blocks, std::vector<PassageRange>{{0, 0, 7}}, "Rita", "x");
  ASSERT_TRUE(opening);
  EXPECT_TRUE(opening->anchors[0].headings.empty());
  EXPECT_EQ(opening->anchors[0].heading_label, "Document");
  EXPECT_NE(opening->id, made->id);
}

TEST(NewRemark, Refusals) {
  // The letters outside ASCII take two bytes each in UTF-8. The ü fills bytes 2 and 3, so a
  // passage ending at 3 cuts it in half.
  std::vector<nd::BlockData> blocks = blocks_of("Grüße aus Köln.\n\nSecond.\n");
  struct Case {
    std::string name;
    std::vector<PassageRange> passages;
    std::string author;
    std::string body;
    std::string_view error;
  };
  // The rows about author and body use passage {1, 0, 1}, the "S" of "Second.", which is valid by
  // itself, so the refusal comes from the text named in the row. The no-break space shows that
  // blank means Unicode white space, not just ASCII.
  const Case cases[] = {
      {"no passage", {}, "A", "B", kSelectPassage},
      {"33 passages", std::vector<PassageRange>(33, {1, 0, 1}), "A", "B", kSelectPassage},
      {"author of spaces", {{1, 0, 1}}, " \t ", "B", kSelectPassage},
      {"blank body", {{1, 0, 1}}, "A", "\u00a0", kSelectPassage},
      {"body over 64 KiB", {{1, 0, 1}}, "A", std::string(65537, 'b'), kSelectPassage},
      {"author over 256 bytes", {{1, 0, 1}}, std::string(257, 'a'), "B", kSelectPassage},
      {"block past the end", {{2, 0, 1}}, "A", "B", kPassageUnavailable},
      {"empty passage", {{1, 2, 2}}, "A", "B", kSelectNonEmptyText},
      {"reversed passage", {{1, 3, 1}}, "A", "B", kSelectNonEmptyText},
      {"end past the text", {{1, 0, 99}}, "A", "B", kSelectNonEmptyText},
      {"end inside a character", {{0, 0, 3}}, "A", "B", kSelectNonEmptyText},
      {"second passage bad", {{0, 0, 3}, {1, 1, 1}}, "A", "B", kSelectNonEmptyText},
  };
  for (const Case& c : cases) {
    auto made = new_remark(blocks, c.passages, c.author, c.body);
    ASSERT_FALSE(made) << c.name;
    EXPECT_EQ(made.error(), c.error) << c.name;
  }
  // Limits are inclusive; one byte more is refused.
  std::vector<nd::BlockData> large(1);
  // One byte longer than the quote limit, so the passage of 65537 bytes still lies within the text
  // and is refused for its size, not for its range.
  large[0].text = std::string(65537, 'x');
  EXPECT_TRUE(new_remark(large, std::vector<PassageRange>{{0, 0, 65536}}, std::string(256, 'a'),
                         std::string(65536, 'b')));
  auto refused = new_remark(large, std::vector<PassageRange>{{0, 0, 65537}}, "A", "B");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kSelectSmallerPassage);
}

// `one` covers block 5 and `three` covers blocks 4 to 6. The expected numbers are the index of the
// first matching block in the edited text.
TEST(ResolveRemark, FindsThePassageOnlyWhileItsBlocksAreUnchanged) {
  const std::vector<nd::BlockData> blocks = blocks_of(kDoc);
  const Remark one = *new_remark(blocks, std::vector<PassageRange>{{5, 0, 3}}, "A", "B");
  const Remark three = *new_remark(blocks, std::vector<PassageRange>{{4, 0, 3}, {5, 0, 3}, {6, 0, 5}}, "A", "B");
  struct Case {
    std::string name;
    std::string markdown;
    std::optional<std::size_t> one;
    std::optional<std::size_t> three;
  };
  // A block between the three breaks their run, but the single block is still found, one place
  // further down. With "Run it." repeated, `one` matches blocks 5 and 7 and is ambiguous, while
  // `three` still has one place because its neighbours must match too. Under "Other" the block
  // texts are the same, yet the headings differ.
  const Case cases[] = {
      {"unchanged", std::string(kDoc), 5, 4},
      {"a block added above", "Lead.\n\n" + std::string(kDoc), 6, 5},
      {"one character changed",
       "Opening words.\n\n# Guide\n\nFirst paragraph.\n\n## Setup\n\nInstall it.\n\nRun it!\n\nCheck it.\n",
       std::nullopt, std::nullopt},
      {"a block between the three",
       "Opening words.\n\n# Guide\n\nFirst paragraph.\n\n## Setup\n\nInstall it.\n\nNew.\n\nRun it.\n\nCheck it.\n", 6,
       std::nullopt},
      {"the same text twice under the same headings",
       "Opening words.\n\n# Guide\n\nFirst paragraph.\n\n## Setup\n\nInstall it.\n\nRun it.\n\nCheck it.\n\nRun it.\n",
       std::nullopt, 4},
      {"moved under another heading",
       "Opening words.\n\n# Guide\n\nFirst paragraph.\n\n## Other\n\nInstall it.\n\nRun it.\n\nCheck it.\n",
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<nd::BlockData> now = blocks_of(c.markdown);
    EXPECT_EQ(resolve_remark(one, now), c.one) << c.name;
    EXPECT_EQ(resolve_remark(three, now), c.three) << c.name;
  }
  EXPECT_EQ(resolve_remark(Remark{}, blocks), std::nullopt);
}

// One remark is filled in step by step, and each new source of a label takes over from the weaker
// one before it.
TEST(RemarkLabel, FallsBackToHeadingsThenDocument) {
  Remark remark;
  EXPECT_EQ(remark_label(remark), "Document");
  remark.anchors.push_back(RemarkAnchor{.quote = "q"});
  EXPECT_EQ(remark_label(remark), "Document");
  remark.anchors[0].headings = {{1, "guide"}, {2, "setup"}};
  EXPECT_EQ(remark_label(remark), "guide / setup");
  remark.anchors[0].heading_label = "Setup";
  EXPECT_EQ(remark_label(remark), "Setup");
}

TEST(FeedbackMarkdown, ReportsEveryRemarkAndMarksLostPassages) {
  const std::vector<nd::BlockData> blocks = blocks_of(kDoc);
  const Remark kept = *new_remark(blocks, std::vector<PassageRange>{{4, 0, 7}, {5, 0, 3}}, "Rita", "Name the tool.");
  Remark lost = *new_remark(blocks, std::vector<PassageRange>{{2, 0, 5}}, "Bo", "Line one\nline two");
  // This text does not occur in block 2, so the remark cannot be resolved. Its CRLF also checks
  // that the report drops the carriage return.
  lost.anchors[0].quote = "First\r\nline";
  lost.anchors[0].context_id = std::string(64, '0');
  std::vector<Remark> remarks = {kept, lost};
  // The empty line that joins the two passages of the first remark shows up as a quoted line with
  // nothing after "> ". The lost remark keeps its label and quote and gains the note.
  EXPECT_EQ(feedback_markdown("/docs/guide.md", remarks, blocks),
            "# Feedback\n\nDocument: /docs/guide.md\n"
            "\n## 1. Setup\n\nReviewer: Rita\n\n> Install\n> \n> Run\n\nRequested correction:\n\nName the tool.\n"
            "\n## 2. Guide\n\nReviewer: Bo\n\n**Unresolved — original passage was removed or is ambiguous.**\n\n"
            "> First\n> line\n\nRequested correction:\n\nLine one\nline two\n");
  // Without remarks only the title and the document line remain.
  EXPECT_EQ(feedback_markdown("x.md", {}, blocks), "# Feedback\n\nDocument: x.md\n");
}

}  // namespace
}  // namespace local_review
