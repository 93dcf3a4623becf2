/*
 * Checks how footnote references become numbers, first on a single text with a given
 * label-to-number map, then on whole blocks where the numbers are worked out. Style ranges are
 * byte offsets, so the tests also check that they follow the text as it changes length.
 */
#include <gtest/gtest.h>

#include "export/footnotes.h"

using namespace export_print;
namespace nd = nuv_document;

namespace {

nd::StyleRange ref(std::size_t start, std::size_t end, std::string label) {
  return {{start, end}, nd::InlineStyle::footnote_reference(std::move(label))};
}

nd::StyleRange bold(std::size_t start, std::size_t end) { return {{start, end}, nd::InlineStyle::of(nd::InlineStyle::Kind::Bold)}; }

nd::BlockData paragraph(std::string text, std::vector<nd::StyleRange> ranges) {
  nd::BlockData b;
  b.text = std::move(text);
  b.ranges = std::move(ranges);
  return b;
}

nd::BlockData definition(std::string label, std::string text) {
  nd::BlockData b;
  b.block_type = nd::BlockType::footnote_definition(std::move(label));
  b.text = std::move(text);
  return b;
}

}  // namespace

TEST(FootnoteDisplayText, ReplacesNumberedReferencesAndMovesRanges) {
  // 20 bytes, a reference at 10..14 numbered 3.
  std::string text = "0123456789[^x]abcdef";
  auto shown = footnote_display_text(text, std::vector{ref(10, 14, "x"), bold(15, 20), bold(0, 12)}, {{"x", 3}});
  EXPECT_EQ(shown.text, "0123456789[3]abcdef");
  EXPECT_EQ(shown.ranges[0].range, (nd::TextRange{10, 13}));
  // "[^x]" has four bytes and "[3]" three, so ranges behind the reference move back by one.
  EXPECT_EQ(shown.ranges[1].range, (nd::TextRange{14, 19}));
  // The old end, 12, fell inside the reference; it moves to the end of the replacement, so the
  // style covers the whole number.
  EXPECT_EQ(shown.ranges[2].range, (nd::TextRange{0, 13}));
}

TEST(FootnoteDisplayText, LeavesUnnumberedReferencesAndMergesDuplicates) {
  auto plain = footnote_display_text("a[^y] b", std::vector{ref(1, 5, "y"), bold(6, 7)}, {{"x", 1}});
  EXPECT_EQ(plain.text, "a[^y] b");
  EXPECT_EQ(plain.ranges[1].range, (nd::TextRange{6, 7}));
  // Two ranges over the same bytes must lead to one replacement; a second one would cut into text
  // already changed.
  auto twice = footnote_display_text("a[^x]", std::vector{ref(1, 5, "x"), ref(1, 5, "x")}, {{"x", 12}});
  EXPECT_EQ(twice.text, "a[12]");
}

TEST(FootnotesForPages, NumbersReferencesAndDefinitions) {
  // Numbers follow the first reference, not the order of definitions: "note" gets 1 and "a" gets
  // 2, though "a" is defined first. "gone" has no definition and stays as written.
  std::vector<nd::BlockData> blocks = {
      paragraph("See[^note] and[^a] again[^note] **b**", {ref(3, 10, "note"), ref(14, 18, "a"), ref(24, 31, "note"),
                                                          bold(32, 37)}),
      paragraph("Missing[^gone].", {ref(7, 14, "gone")}),
      definition("a", "first"),
      definition("note", "second"),
      definition("unused", "never referenced"),
  };
  auto out = number_footnotes_for_pages(blocks);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), blocks.size());
  EXPECT_EQ((*out)[0].text, "See[1] and[2] again[1] **b**");
  // Bold after the references stays on the same characters.
  EXPECT_EQ((*out)[0].text.substr((*out)[0].ranges[3].range.start, 5), "**b**");
  EXPECT_EQ((*out)[1].text, "Missing[^gone].");
  EXPECT_EQ((*out)[2].block_type.label(), "2");
  EXPECT_EQ((*out)[3].block_type.label(), "1");
  EXPECT_EQ((*out)[4].block_type.label(), "unused");
  // The blocks given are untouched.
  EXPECT_EQ(blocks[3].block_type.label(), "note");
}

TEST(FootnotesForPages, NothingWithoutANumberedReference) {
  std::vector<nd::BlockData> none = {paragraph("plain", {})};
  EXPECT_FALSE(number_footnotes_for_pages(none));
  // A reference without a definition and a definition without a reference give no number, so the
  // result is empty rather than a copy of the blocks.
  std::vector<nd::BlockData> dangling = {paragraph("x[^a]", {ref(1, 5, "a")}), definition("b", "other")};
  EXPECT_FALSE(number_footnotes_for_pages(dangling));
}
