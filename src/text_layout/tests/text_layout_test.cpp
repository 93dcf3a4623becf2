#include <gtest/gtest.h>

#include "text_layout/text_layout.h"

namespace {

namespace tl = text_layout;
namespace nd = nuv_document;
namespace pt = platform::text;
using Kind = nd::InlineStyle::Kind;

nd::StyleRange styled(std::size_t start, std::size_t end, nd::InlineStyle style) {
  return nd::StyleRange{{start, end}, std::move(style)};
}
nd::StyleRange styled(std::size_t start, std::size_t end, Kind kind) {
  return styled(start, end, nd::InlineStyle::of(kind));
}

tl::RoleTypography typography(float size = 10, std::string family = "System") {
  tl::RoleTypography t;
  t.font_family = std::move(family);
  t.font_size = size;
  t.line_height = size * 1.5f;
  return t;
}

const pt::Font kBase{"Arial", 400, false};

struct ExpectedRun {
  std::size_t len;
  int weight;
  bool italic;
};

TEST(TextRuns, SegmentsAndFonts) {
  struct Case {
    const char* name;
    std::size_t length;
    std::vector<nd::StyleRange> ranges;
    std::vector<ExpectedRun> runs;
  };
  const std::vector<Case> cases = {
      {"plain", 3, {}, {{3, 400, false}}},
      {"bold middle", 3, {styled(1, 2, Kind::Bold)}, {{1, 400, false}, {1, 700, false}, {1, 400, false}}},
      {"overlap", 6, {styled(0, 4, Kind::Bold), styled(2, 6, Kind::Italic)},
       {{2, 700, false}, {2, 700, true}, {2, 400, true}}},
      {"clamped end", 5, {styled(2, 10, Kind::Bold)}, {{2, 400, false}, {3, 700, false}}},
      {"inverted range", 4, {styled(3, 1, Kind::Bold)}, {{1, 400, false}, {2, 400, false}, {1, 400, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto runs = tl::text_runs(c.length, c.ranges, std::nullopt, false, {}, kBase);
    ASSERT_EQ(runs.size(), c.runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].len, c.runs[i].len) << i;
      EXPECT_EQ(runs[i].font.weight, c.runs[i].weight) << i;
      EXPECT_EQ(runs[i].font.italic, c.runs[i].italic) << i;
      EXPECT_EQ(runs[i].color, tl::to_hsla(tl::run_palette(false).body));
    }
  }
}

TEST(TextRuns, EmptyTextHasOneZeroLengthRun) {
  for (bool dark : {false, true}) {
    const auto runs = tl::text_runs(0, {}, tl::ShownSelection{0, 0, true}, dark, {}, kBase);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].len, 0u);
    EXPECT_EQ(runs[0].color, tl::to_hsla(dark ? tl::Rgba{0xF4, 0xF4, 0xF5} : tl::Rgba{0x1A, 0x20, 0x2C}));
    EXPECT_FALSE(runs[0].background || runs[0].underline || runs[0].strike);
  }
}

TEST(TextRuns, SelectionMisspellingsAndDecorations) {
  const auto& light = tl::run_palette(false);
  const std::vector<nd::StyleRange> ranges = {styled(0, 4, Kind::Code), styled(4, 8, nd::InlineStyle::link("u")),
                                              styled(8, 12, nd::InlineStyle::math(false)),
                                              styled(12, 16, Kind::Strikethrough)};
  const std::vector<tl::ByteRange> misspelled = {{0, 4}, {4, 8}, {8, 12}, {12, 16}, {16, 20}};

  // Misspellings: none in code or math, the link's own underline in a link.
  auto runs = tl::text_runs(20, ranges, std::nullopt, false, misspelled, kBase);
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_FALSE(runs[0].underline);
  EXPECT_EQ(runs[0].background, tl::to_hsla(light.code_background));
  EXPECT_EQ(runs[0].color, tl::to_hsla(light.code_text));
  ASSERT_TRUE(runs[1].underline);
  EXPECT_FALSE(runs[1].underline->wavy);
  EXPECT_EQ(runs[1].underline->color, tl::to_hsla(light.link));
  EXPECT_FALSE(runs[2].underline);
  ASSERT_TRUE(runs[3].strike);
  EXPECT_EQ(runs[3].strike->color, runs[3].color);
  ASSERT_TRUE(runs[3].underline);
  EXPECT_TRUE(runs[3].underline->wavy);
  EXPECT_TRUE(runs[4].underline && runs[4].underline->wavy);

  // A shown selection paints over code; a hidden or empty one adds nothing.
  runs = tl::text_runs(20, ranges, tl::ShownSelection{2, 6, true}, true, {}, kBase);
  ASSERT_EQ(runs.size(), 7u);
  EXPECT_EQ(runs[1].background, tl::to_hsla(tl::run_palette(true).selection));
  EXPECT_EQ(runs[1].len, 2u);
  for (tl::ShownSelection hidden : {tl::ShownSelection{2, 6, false}, tl::ShownSelection{3, 3, true}})
    EXPECT_EQ(tl::text_runs(20, ranges, hidden, false, {}, kBase).size(), 5u);

  // Inline images take no wavy underline either.
  const std::vector<nd::StyleRange> image = {styled(0, 4, nd::InlineStyle::inline_image("a.png", "", std::nullopt))};
  runs = tl::text_runs(4, image, std::nullopt, false, std::vector<tl::ByteRange>{{0, 4}}, kBase);
  EXPECT_FALSE(runs[0].underline);
}

class LinesTest : public ::testing::Test {
 protected:
  std::shared_ptr<pt::TextSystem> text_system = pt::make_fake_text_system();
};

TEST_F(LinesTest, VisualLines) {
  // The fake font: 0.5 em per character, so 5 px at 10 px.
  struct Case {
    const char* text;
    float width;
    std::vector<tl::VisualLine> lines;
  };
  const std::vector<Case> cases = {
      {"", 100, {}},
      {"a\nb", 100, {{0, 1, 5, 0}, {2, 3, 5, 0}}},
      {"ab\n", 100, {{0, 2, 10, 0}, {3, 3, 0, 0}}},
      {"aaaa bbbb", 30, {{0, 5, 25, 0}, {5, 9, 20, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto lines = tl::line_ranges(c.text, {}, false, typography(), c.width, *text_system);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].start, c.lines[i].start) << i;
      EXPECT_EQ(lines[i].end, c.lines[i].end) << i;
      EXPECT_NEAR(lines[i].width, c.lines[i].width, 0.01) << i;
      EXPECT_EQ(lines[i].x_offset, c.lines[i].x_offset) << i;
    }
  }
}

TEST_F(LinesTest, FirstLineIndentAndFailedLayout) {
  tl::RoleTypography t = typography();
  t.first_line_indent = 10;
  const auto lines = tl::line_ranges("aaaa bbbb", {}, false, t, 40, *text_system);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].x_offset, 10);
  EXPECT_NEAR(lines[0].width, 25, 0.01);
  EXPECT_EQ(lines[1].x_offset, 0);

  // The fake text system fails the family "fail": one unmeasured line.
  const auto failed = tl::line_ranges("twelve bytes", {}, false, typography(10, "fail"), 100, *text_system);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0], (tl::VisualLine{0, 12, 0, 0}));
}

TEST_F(LinesTest, TableCellLineCounts) {
  struct Case {
    const char* cell;
    float width;
    std::size_t lines;
  };
  const Case cases[] = {
      {"", 100, 1},
      {"short", 100, 1},
      // The source wraps to 3 lines (markers shown while editing), the
      // rendered "aa bb cc" fits on one.
      {"**aa** **bb** **cc**", 45, 3},
      {"aaaa bbbb cccc", 30, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tl::layout_text(c.cell, false, typography(), c.width, *text_system), c.lines) << c.cell;
  EXPECT_EQ(tl::layout_text("anything at all", false, typography(10, "fail"), 10, *text_system), 1u);
}

}  // namespace
