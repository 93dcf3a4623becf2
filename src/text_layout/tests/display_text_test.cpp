/*
 * Checks how footnote references are replaced by their numbers in the text a reader sees, and how
 * a word is found around an offset. display_text returns the shown text with its style ranges
 * moved to fit, while replacement_spans lists the replacements that display_offset uses to turn a
 * source offset into a shown one. All offsets are bytes, with range ends exclusive.
 */
#include <gtest/gtest.h>

#include "text_layout/text_layout.h"

namespace {

namespace tl = text_layout;
namespace nd = nuv_document;
using Kind = nd::InlineStyle::Kind;

nd::StyleRange footnote(std::size_t start, std::size_t end, std::string label) {
  return nd::StyleRange{{start, end}, nd::InlineStyle::footnote_reference(std::move(label))};
}
nd::StyleRange bold(std::size_t start, std::size_t end) {
  return nd::StyleRange{{start, end}, nd::InlineStyle::of(Kind::Bold)};
}

// 20 bytes with a reference "[^a]" at 10..14.
constexpr std::string_view kText = "0123456789[^a]567890";

TEST(DisplayText, NumberedReferenceMovesRanges) {
  const std::vector<nd::StyleRange> ranges = {footnote(10, 14, "a"), bold(15, 20), bold(0, 12)};
  // "[^a]" has four bytes and "[3]" three, so 15..20 moves to 14..19. The range 0..12 ends inside
  // the reference and is widened to the end of the number, 13, so that a style never covers half
  // of it.
  const tl::DisplayText shown = tl::display_text(kText, ranges, {{"a", 3}});
  EXPECT_EQ(shown.text, "0123456789[3]567890");
  ASSERT_EQ(shown.ranges.size(), 3u);
  EXPECT_EQ(shown.ranges[0].range, (nd::TextRange{10, 13}));
  EXPECT_EQ(shown.ranges[1].range, (nd::TextRange{14, 19}));
  EXPECT_EQ(shown.ranges[2].range, (nd::TextRange{0, 13}));
  EXPECT_EQ(shown.ranges[0].style.kind, Kind::FootnoteReference);
}

TEST(DisplayText, UnnumberedDuplicateAndOverlappingReferences) {
  // No number: the text and ranges stay as written.
  const std::vector<nd::StyleRange> unnumbered = {footnote(10, 14, "b"), bold(15, 20)};
  const tl::DisplayText same = tl::display_text(kText, unnumbered, {{"a", 3}});
  EXPECT_EQ(same.text, kText);
  EXPECT_EQ(same.ranges, unnumbered);

  // Two references over the same bytes give one replacement.
  const std::vector<nd::StyleRange> twice = {footnote(10, 14, "a"), footnote(10, 14, "a")};
  EXPECT_EQ(tl::display_text(kText, twice, {{"a", 12}}).text, "0123456789[12]567890");
  // The duplicate must be gone from the spans too, or display_offset would count the change in
  // length twice.
  EXPECT_EQ(tl::replacement_spans(kText, twice, {{"a", 12}}).size(), 1u);

  // An overlapping reference and one past the end are left out.
  const std::vector<nd::StyleRange> odd = {footnote(10, 14, "a"), footnote(12, 16, "a"), footnote(18, 30, "a")};
  EXPECT_EQ(tl::display_text(kText, odd, {{"a", 1}}).text, "0123456789[1]567890");
}

TEST(DisplayText, SourceOffsetsInShownText) {
  const std::vector<nd::StyleRange> ranges = {footnote(2, 6, "a"), footnote(8, 15, "long")};
  // "ab[^a]cd[^long]ef" -> "ab[1]cd[2]ef"
  const std::string text = "ab[^a]cd[^long]ef";
  const auto spans = tl::replacement_spans(text, ranges, {{"a", 1}, {"long", 2}});
  ASSERT_EQ(spans.size(), 2u);
  struct Case {
    std::size_t source, shown;
  };
  // An offset inside a reference goes to the start of its number: 4 lies in 2..6 and gives 2.
  // After a reference the change in length is added up: 6 gives 5, and 17 gives 12, once "[^long]"
  // has shrunk by four bytes more.
  const Case cases[] = {{0, 0}, {2, 2}, {4, 2}, {6, 5}, {7, 6}, {8, 7}, {13, 7}, {15, 10}, {17, 12}};
  for (const Case& c : cases) EXPECT_EQ(tl::display_offset(c.source, spans), c.shown) << c.source;
}

// An offset just after a word still belongs to it, so a caret at the end of a word finds that
// word. No word is found when neither side of the offset touches one, as in the middle of two
// spaces or in an empty text.
TEST(WordRange, WordsAroundOffsets) {
  struct Case {
    std::string_view text;
    std::size_t offset;
    std::optional<tl::ByteRange> word;
  };
  const Case cases[] = {
      {"hello world", 0, tl::ByteRange{0, 5}},
      {"hello world", 3, tl::ByteRange{0, 5}},
      {"hello world", 5, tl::ByteRange{0, 5}},    // on the space after a word
      {"hello world", 11, tl::ByteRange{6, 11}},  // at the text end
      {"a  b", 2, std::nullopt},                  // between two spaces
      {"foo_bar", 0, tl::ByteRange{0, 3}},        // an underscore ends a word
      {"don't", 0, tl::ByteRange{0, 3}},
      {"año 42", 4, tl::ByteRange{0, 4}},         // a multi-byte letter
      {"x1 y", 1, tl::ByteRange{0, 2}},
      {"", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto word = tl::word_range_at(c.text, c.offset);
    EXPECT_EQ(word, c.word) << c.text << " @" << c.offset;
  }
}

}  // namespace
