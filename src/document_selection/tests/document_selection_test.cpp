/*
 * Exercises copying a selection out of a list of blocks and putting blocks or plain text in its
 * place. A selection is two points, each a block index and a byte offset, given in either order.
 * The splice and paste calls return an edit: replacement blocks, the index of the first block they
 * replace, and a caret. The edit's block indices count from the start of the document, while its
 * blocks vector starts at zero. Refused input comes back as an empty result.
 */
#include "document_selection/document_selection.h"

#include <gtest/gtest.h>

#include "nuv_document/lib.h"

namespace document_selection {
namespace {

using Kind = nd::BlockType::Kind;

nd::BlockData para(std::string text, std::vector<nd::StyleRange> ranges = {}) {
  return {nd::BlockType::paragraph(), std::move(text), std::move(ranges), nd::BlockAlignment::Left};
}
nd::BlockData of(nd::BlockType type, std::string text = {}) {
  return {std::move(type), std::move(text), {}, nd::BlockAlignment::Left};
}
nd::StyleRange bold(std::size_t s, std::size_t e) { return {{s, e}, nd::InlineStyle::of(nd::InlineStyle::Kind::Bold)}; }
DocumentSelection sel(std::size_t ab, std::size_t ao, std::size_t hb, std::size_t ho) { return {{ab, ao}, {hb, ho}}; }
// Keeps only the text, so a table and an empty paragraph both come out as "". Tests that care
// about kind or style check those separately.
std::vector<std::string> texts(const std::vector<nd::BlockData>& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) out.emplace_back(b.text);
  return out;
}

TEST(SelectedBlocks, TakesPiecesAndWholeBlocks) {
  // From (0, 6) to (2, 2) the result is "beta", the image whole, and the first two bytes of
  // "gamma".
  const std::vector<nd::BlockData> doc = {para("alpha beta"), of(nd::BlockType::image("a.png", std::nullopt), "alt"),
                                          para("gamma"), of(nd::BlockType::table({"h"}, {{"c"}}, {})), para("")};
  struct Case {
    DocumentSelection s;
    std::optional<std::vector<std::string>> want;
  } cases[] = {
      {sel(0, 6, 2, 2), std::vector<std::string>{"beta", "alt", "ga"}},
      {sel(2, 2, 0, 6), std::vector<std::string>{"beta", "alt", "ga"}},  // backward
      {sel(0, 10, 2, 0), std::vector<std::string>{"alt"}},               // edges take nothing of the paragraphs
      {sel(2, 5, 3, 0), std::vector<std::string>{""}},                   // offset 0 of a table takes it whole
      {sel(4, 0, 4, 0), std::vector<std::string>{""}},                   // an empty block is taken
      {sel(0, 3, 0, 3), std::nullopt},                                   // a caret takes nothing
      {sel(0, 0, 7, 0), std::nullopt},                                   // past the end
  };
  for (const Case& c : cases) {
    auto got = selected_blocks(c.s, doc);
    // A mismatch must end the test here, since the comparison below dereferences c.want whenever
    // got has a value.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(texts(*got), *c.want);
    }
  }
  // An empty string in the table above does not prove that a table was taken, so its kind is
  // checked too.
  EXPECT_EQ(selected_blocks(sel(0, 0, 3, 0), doc)->at(3).block_type.kind, Kind::Table);
}

TEST(SelectedBlocks, CutInsideACharacterIsRefused) {
  // In UTF-8 the first letter takes bytes 0 and 1, and "!" takes byte 2. Offset 1 would split the
  // letter, so the call gives nothing; offset 2 falls between characters.
  const std::vector<nd::BlockData> doc = {para("é!")};
  EXPECT_FALSE(selected_blocks(sel(0, 1, 0, 3), doc));
  EXPECT_TRUE(selected_blocks(sel(0, 2, 0, 3), doc));
}

TEST(SelectedText, PlainParagraphsJoinByLineFeedElseMarkdown) {
  const std::vector<nd::BlockData> doc = {para("one two"), para("three"), of(nd::BlockType::heading(2), "Title"),
                                          para("Hi", {bold(0, 2)})};
  // Both pieces are unstyled: "two" from offset 4 and "thr" up to offset 3, with one line feed
  // between them and none at the end.
  EXPECT_EQ(selected_text(sel(0, 4, 1, 3), doc), "two\nthr");
  EXPECT_EQ(selected_text(sel(2, 0, 2, 5), doc), nd::blocks_to_markdown(std::span(&doc[2], 1)));
  EXPECT_EQ(selected_text(sel(3, 0, 3, 2), doc), "**Hi**\n\n");
}

TEST(Splice, MergesOneParagraphIntoTheTextAround) {
  // Inserting at offset 5 cuts the bold range in two. The 3 new bytes keep their italic style,
  // moved from 0..3 to 5..8, and the bold remainder 5..9 moves to 8..12. The caret ends after the
  // new text, at 5 + 3 = 8.
  nd::BlockData start = para("head tail", {bold(0, 9)});
  auto r = splice_blocks_into_selection({0, 5}, {0, 5}, start, start, {para("NEW", {{{0, 3}, nd::InlineStyle::of(nd::InlineStyle::Kind::Italic)}})},
                                        true);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->blocks.size(), 1u);
  EXPECT_EQ(r->blocks[0].text, "head NEWtail");
  EXPECT_EQ(r->caret_offset, 8u);
  std::vector<nd::StyleRange> want = {bold(0, 5), {{5, 8}, nd::InlineStyle::of(nd::InlineStyle::Kind::Italic)}, bold(8, 12)};
  EXPECT_EQ(r->blocks[0].ranges, want);
}

TEST(Splice, SplitsAroundSeveralBlocks) {
  nd::BlockData heading = of(nd::BlockType::heading(1), "Big title");
  // Two blocks do not merge into the heading. "Big " and "title" become separate headings with the
  // paragraphs between them. The result starts at document block 3, so the end of "y" is block 5,
  // offset 1.
  auto r = splice_blocks_into_selection({3, 4}, {3, 4}, heading, heading, {para("x"), para("y")}, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(texts(r->blocks), (std::vector<std::string>{"Big ", "x", "y", "title"}));
  EXPECT_EQ(r->blocks.front().block_type.kind, Kind::Heading1);
  EXPECT_EQ(r->blocks.back().block_type.kind, Kind::Heading1);
  EXPECT_EQ(r->first, 3u);
  EXPECT_EQ(r->caret_block, 5u);
  EXPECT_EQ(r->caret_offset, 1u);
}

TEST(Splice, NothingFromABlockStartToALaterBlockStartKeepsTheLaterBlock) {
  const nd::BlockData heading = of(nd::BlockType::heading(1), "Title");
  const nd::BlockData later = para("Later", {bold(0, 5)});
  // The selection ends at offset 0 of block 3, so none of that block's text is selected. With only
  // an empty paragraph to insert, block 3 must survive with its own kind and bold range instead of
  // having its text poured into the heading.
  auto r = splice_blocks_into_selection({1, 0}, {3, 0}, heading, later, {para("")}, true);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->blocks.size(), 1u);
  EXPECT_EQ(r->blocks[0], later);
  EXPECT_EQ(r->first, 1u);
  EXPECT_EQ(r->last, 3u);
  EXPECT_EQ(r->caret_block, 1u);
  EXPECT_EQ(r->caret_offset, 0u);
  // Typed text over the same selection still takes the first block's kind.
  auto typed = splice_blocks_into_selection({1, 0}, {3, 0}, heading, later, {para("x")}, true);
  ASSERT_TRUE(typed);
  EXPECT_EQ(texts(typed->blocks), (std::vector<std::string>{"xLater"}));
  EXPECT_EQ(typed->blocks[0].block_type.kind, Kind::Heading1);
}

TEST(PasteBlocks, WholeBlocksAfterAnImageAndPiecesIntoAHeading) {
  const std::vector<nd::BlockData> doc = {of(nd::BlockType::heading(1), "Hello world"),
                                          of(nd::BlockType::image("a.png", std::nullopt), "alt")};
  // The clipboards differ only in the last field. False lets the text flow into the line around
  // the caret; true keeps the paragraph as its own block and splits the line.
  BlockClipboard piece{"nuv-blocks-v1", "x", {para("mid")}, false};
  BlockClipboard whole{"nuv-blocks-v1", "x", {para("mid")}, true};
  auto merged = paste_blocks(piece, doc, sel(0, 6, 0, 6), false);
  ASSERT_TRUE(merged);
  EXPECT_EQ(texts(merged->blocks), (std::vector<std::string>{"Hello midworld"}));
  EXPECT_EQ(merged->blocks[0].block_type.kind, Kind::Heading1);
  auto split = paste_blocks(whole, doc, sel(0, 6, 0, 6), false);
  EXPECT_EQ(texts(split->blocks), (std::vector<std::string>{"Hello ", "mid", "world"}));
  // With the caret on an image, the paste goes after it. The image is still part of the
  // replacement, so first is 1 and "mid" is block 2.
  auto after = paste_blocks(piece, doc, sel(1, 0, 1, 0), false);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->first, 1u);
  EXPECT_EQ(texts(after->blocks), (std::vector<std::string>{"alt", "mid"}));
  EXPECT_EQ(after->caret_block, 2u);
  EXPECT_EQ(after->caret_offset, 3u);
  EXPECT_FALSE(paste_blocks(piece, doc, sel(0, 0, 5, 0), false));
}

TEST(PastePlainText, LinesTable) {
  const std::vector<nd::BlockData> doc = {para("abcdef"), of(nd::BlockType::ordered_list(0, 3), "item"),
                                          of(nd::BlockType::task_list(1, std::nullopt, true), "task"),
                                          of(nd::BlockType::heading(2), "Head")};
  // A run of line breaks parts the text once. The first line joins what stands before the
  // selection and the last joins what follows it, so "one\n" leaves "def" alone with the caret at
  // its start. caret_block is a document index: two lines pasted at block 1 end in block 2.
  struct Case {
    const char* name;
    DocumentSelection s;
    std::string text;
    std::vector<std::string> want;
    std::size_t caret_block, caret_offset;
  } cases[] = {
      {"three lines mid paragraph", sel(0, 3, 0, 3), "one\ntwo\nthree", {"abcone", "two", "threedef"}, 2, 5},
      {"crlf like lf", sel(0, 3, 0, 3), "one\r\ntwo\rthree", {"abcone", "two", "threedef"}, 2, 5},
      {"blank lines dropped", sel(0, 3, 0, 3), "one\n\n\ntwo", {"abcone", "twodef"}, 1, 3},
      {"leading break", sel(0, 3, 0, 3), "\none", {"abc", "onedef"}, 1, 3},
      {"trailing break", sel(0, 3, 0, 3), "one\n", {"abcone", "def"}, 1, 0},
      {"spaces split", sel(0, 3, 0, 3), "   ", {"abc", "def"}, 1, 0},
      {"over a selection", sel(0, 2, 3, 2), "X", {"abXad"}, 0, 3},
      {"ordered list", sel(1, 4, 1, 4), "a\nb", {"itema", "b"}, 2, 1},
  };
  for (const Case& c : cases) {
    auto r = paste_plain_text(doc, c.s, c.text);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(texts(r->blocks), c.want) << c.name;
    EXPECT_FALSE(r->structured) << c.name;
    EXPECT_EQ(r->caret_block, c.caret_block) << c.name;
    EXPECT_EQ(r->caret_offset, c.caret_offset) << c.name;
  }
  // A line split off a numbered item continues the list, so 3 is followed by 4.
  auto ordered = paste_plain_text(doc, sel(1, 4, 1, 4), "a\nb");
  EXPECT_EQ(ordered->blocks[1].block_type, nd::BlockType::ordered_list(0, 4));
  // The new task keeps the first argument, 1, but its last flag is false although the item it came
  // from has true.
  auto task = paste_plain_text(doc, sel(2, 4, 2, 4), "a\nb");
  EXPECT_EQ(task->blocks[1].block_type, nd::BlockType::task_list(1, std::nullopt, false));
  auto heading = paste_plain_text(doc, sel(3, 4, 3, 4), "a\nb");
  EXPECT_EQ(heading->blocks[0].block_type.kind, Kind::Heading2);
  EXPECT_EQ(heading->blocks[1].block_type.kind, Kind::Paragraph);
  // Empty text makes no edit, unlike the text of spaces in the table above, which splits the
  // paragraph.
  EXPECT_FALSE(paste_plain_text(doc, sel(0, 3, 0, 3), ""));
  EXPECT_FALSE(paste_plain_text(doc, sel(9, 0, 9, 0), "x"));
}

TEST(PastePlainText, MarkdownIsPastedAsItsBlocks) {
  const std::vector<nd::BlockData> doc = {para("abcdef")};
  // The structured flag tells text read as Markdown from text taken as plain lines. A single
  // Markdown paragraph still merges into the line around it.
  auto italic = paste_plain_text(doc, sel(0, 3, 0, 3), "*word*");
  ASSERT_TRUE(italic);
  EXPECT_TRUE(italic->structured);
  EXPECT_EQ(texts(italic->blocks), (std::vector<std::string>{"abcworddef"}));
  ASSERT_EQ(italic->blocks[0].ranges.size(), 1u);
  EXPECT_EQ(italic->blocks[0].ranges[0].style.kind, nd::InlineStyle::Kind::Italic);
  auto bullets = paste_plain_text(doc, sel(0, 3, 0, 3), "- a\n- b");
  ASSERT_TRUE(bullets);
  EXPECT_EQ(texts(bullets->blocks), (std::vector<std::string>{"abc", "a", "b", "def"}));
  EXPECT_EQ(bullets->blocks[1].block_type.kind, Kind::BulletList);
}

// Markdown pasted into a line flows into it with the spaces around it, as
// plain text does.
TEST(PastePlainText, InlineMarkdownKeepsItsLeadingAndTrailingSpaces) {
  // In the first case the kept space is byte 5, "B" is 6..7 without its asterisks, and " z" brings
  // the caret to 9. In the third, two spaces move "w" to 5..6, and the tab and space after it put
  // the caret at 8. The style covers the word alone.
  const std::vector<nd::BlockData> doc = {para("Alpha"), para("abcdef")};
  struct Case {
    const char* name;
    DocumentSelection s;
    std::string text;
    std::string want;
    nd::InlineStyle::Kind style;
    std::size_t style_start, style_end, caret;
  } cases[] = {
      {"bold after a word", sel(0, 5, 0, 5), " **B** z", "Alpha B z", nd::InlineStyle::Kind::Bold, 6, 7, 9},
      {"link after a word", sel(0, 5, 0, 5), " [L](https://x.org)", "Alpha L", nd::InlineStyle::Kind::Link, 6, 7, 7},
      {"spaces on both sides", sel(1, 3, 1, 3), "  *w*	 ", "abc  w	 def", nd::InlineStyle::Kind::Italic, 5, 6, 8},
      {"no spaces", sel(1, 3, 1, 3), "*w*", "abcwdef", nd::InlineStyle::Kind::Italic, 3, 4, 4},
  };
  for (const Case& c : cases) {
    auto r = paste_plain_text(doc, c.s, c.text);
    ASSERT_TRUE(r) << c.name;
    EXPECT_TRUE(r->structured) << c.name;
    ASSERT_EQ(r->blocks.size(), 1u) << c.name;
    EXPECT_EQ(r->blocks[0].text, c.want) << c.name;
    ASSERT_EQ(r->blocks[0].ranges.size(), 1u) << c.name;
    EXPECT_EQ(r->blocks[0].ranges[0].style.kind, c.style) << c.name;
    EXPECT_EQ(r->blocks[0].ranges[0].range.start, c.style_start) << c.name;
    EXPECT_EQ(r->blocks[0].ranges[0].range.end, c.style_end) << c.name;
    EXPECT_EQ(r->caret_offset, c.caret) << c.name;
  }
  // Plain text keeps its spaces as it did.
  auto plain = paste_plain_text(doc, sel(0, 5, 0, 5), " B z");
  ASSERT_TRUE(plain);
  EXPECT_EQ(texts(plain->blocks), (std::vector<std::string>{"Alpha B z"}));
}

}  // namespace
}  // namespace document_selection
