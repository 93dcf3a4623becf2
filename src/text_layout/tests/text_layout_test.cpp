/*
 * Checks the styled runs a text is split into, the visual lines they wrap to, and that blocks and
 * table cells are drawn with the same runs they are measured with. The first tests call text_runs,
 * line_ranges and layout_text directly, on a fake text system with characters of fixed width, so
 * expected widths can be worked out by hand. The last two open a real block, read back what was
 * painted and compare it with a fresh call of text_runs. If the two differed, text could wrap in
 * places the measured height does not allow for.
 */
#include <gtest/gtest.h>

#include "block_editor/tests/host.h"
#include "nuv_document/table_inline.h"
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

// By default text of 10 px with lines of 15 px, and no indent or spacing set. The family is a
// parameter because the name "fail" makes the fake text system refuse the layout.
tl::RoleTypography typography(float size = 10, std::string family = "System") {
  tl::RoleTypography t;
  t.font_family = std::move(family);
  t.font_size = size;
  t.line_height = size * 1.5f;
  return t;
}

// The runs inherit this font; a style changes only its own part of it, so plain text is expected
// at weight 400.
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
  // Runs are cut at every range start and end. In the overlap case the cuts at 0, 2, 4 and 6 give
  // bold, bold italic and italic. An end past the text is cut back to its length. An inverted
  // range styles nothing but still cuts at 1 and 3, and the equal neighbours are not joined, which
  // leaves runs of 1, 2 and 1 bytes.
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
      // Bold and italic change the face only; the colour stays that of body text.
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
  // One misspelling for each styled stretch and one for the plain text at the end, on the same
  // boundaries, so they add no cuts and the five runs match the five stretches.
  const std::vector<tl::ByteRange> misspelled = {{0, 4}, {4, 8}, {8, 12}, {12, 16}, {16, 20}};

  // Misspellings: none in code or math, the link's own underline in a link.
  auto runs = tl::text_runs(20, ranges, std::nullopt, false, misspelled, kBase);
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_FALSE(runs[0].underline);
  EXPECT_EQ(runs[0].background, tl::to_hsla(light.code_background));
  EXPECT_EQ(runs[0].color, tl::to_hsla(light.code_text));
  ASSERT_TRUE(runs[1].underline);
  // A link has room for one underline, and its own straight one wins over the wavy one.
  EXPECT_FALSE(runs[1].underline->wavy);
  EXPECT_EQ(runs[1].underline->color, tl::to_hsla(light.link));
  EXPECT_FALSE(runs[2].underline);
  ASSERT_TRUE(runs[3].strike);
  // The strike takes the colour of the text it crosses and can stand together with a wavy
  // underline.
  EXPECT_EQ(runs[3].strike->color, runs[3].color);
  ASSERT_TRUE(runs[3].underline);
  EXPECT_TRUE(runs[3].underline->wavy);
  EXPECT_TRUE(runs[4].underline && runs[4].underline->wavy);

  // A shown selection paints over code; a hidden or empty one adds nothing.
  runs = tl::text_runs(20, ranges, tl::ShownSelection{2, 6, true}, true, {}, kBase);
  // The selection 2..6 cuts the code at 2 and the link at 6, which makes seven runs of the five.
  // Run 1 is 2..4, the selected half of the code.
  ASSERT_EQ(runs.size(), 7u);
  EXPECT_EQ(runs[1].background, tl::to_hsla(tl::run_palette(true).selection));
  EXPECT_EQ(runs[1].len, 2u);
  // Neither a hidden nor an empty selection may even cut the text: the count stays at five.
  for (tl::ShownSelection hidden : {tl::ShownSelection{2, 6, false}, tl::ShownSelection{3, 3, true}})
    EXPECT_EQ(tl::text_runs(20, ranges, hidden, false, {}, kBase).size(), 5u);

  // Inline images take no wavy underline either.
  const std::vector<nd::StyleRange> image = {styled(0, 4, nd::InlineStyle::inline_image("a.png", "", std::nullopt))};
  runs = tl::text_runs(4, image, std::nullopt, false, std::vector<tl::ByteRange>{{0, 4}}, kBase);
  EXPECT_FALSE(runs[0].underline);
}

// Owns the fake text system, which each call gets by reference.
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
  // Starts and ends are byte offsets. A line break belongs to no line, so "a\nb" gives 0..1 and
  // 2..3. A break at the end opens an empty line at 3, while an empty text has no lines at all. At
  // 30 px six characters fit, so "aaaa bbbb" wraps after the space, which stays with the first
  // line and counts in its 25 px.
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

// The indent shifts the first visual line only and is reported in x_offset, not in the width:
// "aaaa " measures 25 px although it starts at 10. The wrapped line starts at 0 again.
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
  // The line covers all 12 bytes with a width of 0, so a caller still gets every byte of the text
  // in some line.
  EXPECT_EQ(failed[0], (tl::VisualLine{0, 12, 0, 0}));
}

TEST_F(LinesTest, TableCellLineCounts) {
  struct Case {
    const char* cell;
    float width;
    std::size_t lines;
  };
  // Nine characters fit in 45 px, and "**aa** **bb**" has thirteen, so each marked word gets its
  // own line. An empty cell counts as one line, unlike in line_ranges, because its row still needs
  // a height.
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
  // A cell that cannot be laid out counts as one line, whatever its text and width.
  EXPECT_EQ(tl::layout_text("anything at all", false, typography(10, "fail"), 10, *text_system), 1u);
}

}  // namespace

// A block draws its text in the runs its page measurement lays out: the same
// faces (inline code keeps the block's own), the text layout's link and
// inline code colours in either appearance, struck text in its final colour;
// inline code's background is drawn under the selection.
namespace {

namespace bt = block_editor::testing;

class BlockRunsTest : public bt::BlockFixture, public ::testing::Test {};

TEST_F(BlockRunsTest, BlockDrawsTheRunsItIsMeasuredWith) {
  // "bold code link both struck": the link over code and the strike before
  // code come first in the list, so order cannot decide.
  const std::string text = "bold code link both struck";
  const std::vector<nd::StyleRange> ranges = {styled(0, 4, Kind::Bold),
                                              styled(5, 9, Kind::Code),
                                              styled(10, 14, nd::InlineStyle::link("u")),
                                              styled(15, 19, nd::InlineStyle::link("u")),
                                              styled(15, 19, Kind::Code),
                                              styled(20, 26, Kind::Strikethrough),
                                              styled(20, 26, Kind::Code)};
  open(bt::paragraph(text, ranges));
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    edit([&](block_editor::BlockEditor& e, bt::Context<block_editor::BlockEditor>& cx) {
      // Both appearances are run on the same open block, since the palettes differ and a colour
      // fixed for one of them would pass in the other.
      e.change_settings([&](block_editor::EditorSettings& s) { s.dark = dark; });
      cx.notify();
    });
    focus();
    const auto& drawn = block().laid_out_lines().at(0)->runs;
    ASSERT_FALSE(drawn.empty());
    // The first drawn run is the bold word, so its weight of 700 is turned back into the plain
    // 400. The family is taken from that run as well, so a code run drawn in another face fails
    // the comparison below.
    const pt::Font base{drawn[0].font.family, drawn[0].font.weight == 700 ? 400 : drawn[0].font.weight, false};
    const auto measured = tl::text_runs(text.size(), ranges, std::nullopt, dark, {}, base);
    // Stops here when the counts differ, since the loop reads both lists by the same index.
    ASSERT_EQ(drawn.size(), measured.size());
    // Backgrounds are not compared in this loop: a block paints those of inline code as separate
    // rectangles, which are checked further down.
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(drawn[i].len, measured[i].len);
      EXPECT_EQ(drawn[i].font.family, measured[i].font.family);
      EXPECT_EQ(drawn[i].font.weight, measured[i].font.weight);
      EXPECT_EQ(drawn[i].color, measured[i].color);
      ASSERT_EQ(drawn[i].underline.has_value(), measured[i].underline.has_value());
      if (drawn[i].underline) {
        EXPECT_EQ(drawn[i].underline->color, measured[i].underline->color);
      }
      ASSERT_EQ(drawn[i].strike.has_value(), measured[i].strike.has_value());
      if (drawn[i].strike) {
        EXPECT_EQ(drawn[i].strike->color, measured[i].strike->color);
      }
    }
  }

  // Code backgrounds: one per code span, each as wide as its text (8 px a
  // character), and a selection over code is painted after them.
  edit([](block_editor::BlockEditor& e, bt::Context<block_editor::BlockEditor>& cx) {
    e.change_settings([&](block_editor::EditorSettings& s) { s.dark = false; });
    // Selects 6..8, inside the code word at 5..9, so that the selection and a code background
    // overlap.
    e.set_caret(6, cx);
    e.extend_selection_to(8, cx);
  });
  focus();
  const bt::Hsla code_background = tl::to_hsla(tl::run_palette(false).code_background);
  const bt::Bounds b = text_bounds();
  std::vector<float> lefts;
  std::optional<std::size_t> first_code, selection;
  // The list is in paint order, so a higher index is painted over a lower one.
  const auto& primitives = win->scene().primitives;
  for (std::size_t i = 0; i < primitives.size(); ++i) {
    const auto* q = std::get_if<bt::QuadPrimitive>(&primitives[i].kind);
    if (!q || !q->background) continue;
    if (*q->background == code_background) {
      if (!first_code) first_code = i;
      lefts.push_back(q->bounds.left() - b.left());
      // The left edge has just been added, so a size of 3 means the third code span: "struck" has
      // 6 characters and is 48 px wide, the two before it have 4 and are 32.
      EXPECT_FLOAT_EQ(q->bounds.size.width, lefts.size() == 3 ? 48 : 32);
    } else if (*q->background == tl::to_hsla(tl::run_palette(false).selection)) {
      selection = i;
    }
  }
  // The code spans start at characters 5, 15 and 20, which at 8 px each gives 40, 120 and 160.
  // Exactly three entries also show that no span is painted twice or in pieces.
  EXPECT_EQ(lefts, (std::vector<float>{40, 120, 160}));
  ASSERT_TRUE(first_code && selection);
  // The first code background is the one under the selection; painted later, it would hide the
  // selected part.
  EXPECT_LT(*first_code, *selection);
}

}  // namespace

// A table cell draws its rendered Markdown in the faces its line count is
// measured with: inline code keeps the table's face (a monospace face wraps
// lines the row height did not count), in the inline code colour on its
// background; struck code is struck in that colour.
namespace {

namespace bt = block_editor::testing;

class CellRunsTest : public bt::BlockFixture, public ::testing::Test {};

TEST_F(CellRunsTest, CellDrawsTheRunsItIsMeasuredWith) {
  const std::string cell = "`code` **bold** and ~~`gone`~~ text";
  // The cell as the reader sees it, "code bold and gone text", with the markers removed and the
  // ranges counted in that text. The runs have to be measured on this text and not on the Markdown
  // source.
  const nd::BlockData visible = nd::table_inline::cell_inline_runs(cell);
  open(nd::BlockData{nd::BlockType::table({"h"}, {{cell}}, {}), "", {}, nd::BlockAlignment::Left},
       {.box_width = 600, .layout_mode = 1, .wrap = 600});
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    edit([&](block_editor::BlockEditor& e, bt::Context<block_editor::BlockEditor>& cx) {
      e.change_settings([&](block_editor::EditorSettings& s) { s.dark = dark; });
      // Each cell is an input of its own with its own appearance, so changing the block's setting
      // alone would leave the cells in the old colours.
      for (const auto& row : e.table().table_rows)
        for (const auto& input : row)
          input.update(cx.app(), [&](text_input::TextInput& t, bt::Context<text_input::TextInput>& c) {
            t.set_dark(dark, c);
          });
      cx.notify();
    });
    pt::Line drawn;
    // The cell's line is recognised by its length of 23 bytes, which the header "h" cannot match.
    // This needs the text on a single line, hence the 600 px box.
    for (const auto& p : win->scene().primitives)
      if (const auto* t = std::get_if<bt::TextPrimitive>(&p.kind); t && t->line && t->line->len == visible.text.size())
        drawn = t->line;
    ASSERT_TRUE(drawn);
    ASSERT_FALSE(drawn->runs.empty());
    // The first run is inline code, so its family serves as the base: if code had a face of its
    // own, the plain and bold runs after it would not match.
    const pt::Font base{drawn->runs[0].font.family, 400, false};
    const auto measured = tl::text_runs(visible.text.size(), visible.ranges, std::nullopt, dark, {}, base);
    ASSERT_EQ(drawn->runs.size(), measured.size());
    const tl::RunPalette& palette = tl::run_palette(dark);
    for (std::size_t i = 0; i < measured.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& d = drawn->runs[i];
      EXPECT_EQ(d.len, measured[i].len);
      EXPECT_EQ(d.font.family, measured[i].font.family);
      EXPECT_EQ(d.font.weight, measured[i].font.weight);
      EXPECT_EQ(d.font.italic, measured[i].font.italic);
      // Code runs are recognised by the measured background, so the check of the text colour does
      // not depend on where they stand in the list.
      const bool code = measured[i].background == tl::to_hsla(palette.code_background);
      // Unlike in a block, the background of inline code in a cell is part of the drawn run, so it
      // can be compared directly.
      EXPECT_EQ(d.background, measured[i].background);
      if (code) {
        EXPECT_EQ(d.color, tl::to_hsla(palette.code_text));
      }
      ASSERT_EQ(d.strike.has_value(), measured[i].strike.has_value());
      if (d.strike) {
        // For the struck code this is the inline code colour, since the run's colour was checked
        // above.
        EXPECT_EQ(d.strike->color, d.color);
      }
    }
  }
}

}  // namespace
