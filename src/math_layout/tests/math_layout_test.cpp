/*
 * Runs the layout from TeX source to image placement, with real formula rendering and rasterizing
 * but a fake text shaper. The fixture supplies that shaper and a short form of the layout call;
 * small helpers build the style runs and math ranges. Most expectations are relations between
 * measured values, such as a box being as wide as its formula, so they do not depend on exact
 * glyph or formula sizes. The last two groups need no shaper and call the table typography and the
 * option conversion directly.
 */
#include "math_layout/math_layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/scene.h"

namespace math_layout {
namespace {

namespace pt = platform::text;
using nuv_document::InlineStyle;
using nuv_document::StyleRange;

// With this size, a formula asks for its height plus 8 px of line height, against the 20 px of the
// plain line.
constexpr float kSize = 16;
constexpr float kLine = 20;

// One run spans the whole text, so its length must equal the text's byte count. The family name
// "fail" makes the fake shaper return an error.
std::vector<StyledRun> runs_for(std::string_view text, std::string family = "Sans") {
  StyledRun run;
  run.len = text.size();
  run.font = {std::move(family), 400, false};
  return {run};
}

// The offsets are bytes, end exclusive, and take in the dollar signs: the formula in "a $x$" is 2
// to 5.
StyleRange math(std::size_t start, std::size_t end, bool display = false) {
  return {{start, end}, InlineStyle::math(display)};
}

class MathLayoutTest : public ::testing::Test {
 protected:
  // Lays out in the light appearance. The temporary runs live until the call returns, which is
  // long enough for the spans that refer to them.
  std::expected<LaidOutText, pt::TextError> layout(std::string_view text, std::vector<StyleRange> ranges,
                                                   std::optional<float> wrap, float indent = 0) {
    return layout_runs_with_math(text, ranges, kSize, kLine, runs_for(text), wrap, indent, false, *text_system);
  }
  std::shared_ptr<pt::TextSystem> text_system = pt::make_fake_text_system();
};

// Formulas come from math ranges, not from dollar signs: this text has two of the latter and only
// a bold range, so it must take the plain path.
TEST_F(MathLayoutTest, TextWithoutFormulasIsShapedAsPlainText) {
  const std::string text = "plain $5 and $6 words\nsecond line";
  auto laid = layout(text, {{{0, 5}, InlineStyle::of(InlineStyle::Kind::Bold)}}, 80.0f, 12.0f);
  ASSERT_TRUE(laid);
  EXPECT_TRUE(laid->formulas.boxes.empty());
  EXPECT_TRUE(laid->formulas.messages.empty());
  EXPECT_EQ(laid->line_height(), kLine);
  auto plain = text_system->shape(text, kSize, runs_for(text), 80.0f);
  ASSERT_TRUE(plain);
  ASSERT_EQ(laid->lines.size(), 2u);
  EXPECT_EQ(laid->lines[0]->first_line_x, 12.0f);  // the first-line indent on the first hard line only
  EXPECT_EQ(laid->lines[1]->first_line_x, 0.0f);
  // Only the second line is compared with plain shaping, because the indent may move the breaks of
  // the first.
  EXPECT_EQ(laid->lines[1]->wrap_boundaries, (*plain)[1]->wrap_boundaries);

  // A shaping failure reaches the caller.
  EXPECT_FALSE(layout_runs_with_math("a $x$", std::vector{math(2, 5)}, kSize, kLine, runs_for("a $x$", "fail"),
                                     std::nullopt, 0, false, *text_system));
}

// Follows one formula through the stages: its box, its raster, the room it takes in the shaped
// line, and its placement under two alignments.
TEST_F(MathLayoutTest, InlineFormulaTakesABoxOnTheTextBaseline) {
  const std::string text = "a $\\frac{1}{2}$ b";
  auto laid = layout(text, {math(2, 15)}, std::nullopt);
  ASSERT_TRUE(laid) << laid.error().message;
  ASSERT_EQ(laid->formulas.boxes.size(), 1u);
  const FormulaBox& box = laid->formulas.boxes[0];
  EXPECT_EQ(box.start, 2u);
  EXPECT_EQ(box.end, 15u);
  EXPECT_FALSE(box.display);
  ASSERT_TRUE(box.image);
  // The raster is twice the formula's size, rounded up so that a fractional pixel at the edge is
  // not cut off.
  EXPECT_EQ(box.image->width, static_cast<std::uint32_t>(std::ceil(2 * box.formula->width)));
  EXPECT_EQ(box.image->height, static_cast<std::uint32_t>(std::ceil(2 * box.formula->height)));
  bool ink = false;
  // Starts at byte 3 and steps by 4 to read only the alpha values. One that is not zero shows that
  // something was drawn.
  for (std::size_t i = 3; i < box.image->bgra.size(); i += 4) ink |= box.image->bgra[i] != 0;
  EXPECT_TRUE(ink);
  EXPECT_GE(laid->line_height(), box.formula->height + 0.5f * kSize);
  EXPECT_EQ(laid->formulas.base_line_height, kLine);

  // The source bytes are one piece as wide as the formula.
  const pt::WrappedLine& line = *laid->lines[0];
  ASSERT_EQ(line.inline_boxes.size(), 1u);
  EXPECT_EQ(line.inline_boxes[0].width, box.formula->width);
  EXPECT_GE(line.ascent, box.formula->baseline);
  const float lh = laid->line_height();
  // Offsets 2 and 15 are the two ends of the source, so the distance between them is the width
  // reserved for the formula.
  EXPECT_FLOAT_EQ(line.position_for_index(15, lh)->x - line.position_for_index(2, lh)->x, box.formula->width);

  // Painted where the box is, its baseline on the row's baseline; left
  // alignment does not move it, centre alignment moves it by half the free room.
  const auto left = laid->formulas.placements(laid->lines, {10, 100, 400}, TextAlign::Left);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FLOAT_EQ(left[0].rect.origin.x, 10 + line.position_for_index(2, lh)->x);
  // The image's top plus the formula's baseline must land on the row's baseline, here measured
  // from the bounds' top at 100.
  EXPECT_FLOAT_EQ(left[0].rect.origin.y + box.formula->baseline, 100 + line.baseline_y(0, lh));
  EXPECT_FLOAT_EQ(left[0].rect.size.width, box.formula->width);
  const auto centred = laid->formulas.placements(laid->lines, {10, 100, 400}, TextAlign::Center);
  // The bounds' left edge is in both positions and cancels out, leaving just the centring shift.
  EXPECT_FLOAT_EQ(centred[0].rect.origin.x - left[0].rect.origin.x, (400 - line.row_widths[0]) / 2);
}

// Formulas whose ink ends above the baseline (the baseline lies below their
// image) and formulas that reach below it: each is painted with its baseline
// on the text baseline, and its box neither lowers nor deepens the line.
TEST_F(MathLayoutTest, FormulasSitOnTheBaselineWhereverItLies) {
  struct Case {
    const char* tex;
    bool baseline_below_image;
  } cases[] = {{"=", true},        {"\\overset{a}{=}", true}, {"\\stackrel{def}{=}", true}, {"-", true},
               {"\\cdot", true},   {"{}^{x}", true},          {"x_1", false},               {"\\frac{a}{b}", false},
               {"\\underset{n}{=}", false}};
  for (const auto& c : cases) {
    const std::string text = std::string("a $") + c.tex + "$ b";
    // Subtracting 2 drops the trailing " b". For "=" the text has 7 bytes and the range is 2 to 5.
    auto laid = layout(text, {math(2, text.size() - 2)}, std::nullopt);
    ASSERT_TRUE(laid) << c.tex;
    ASSERT_EQ(laid->formulas.boxes.size(), 1u) << c.tex;
    const nuv_math::RenderedFormula& f = *laid->formulas.boxes[0].formula;
    // A baseline greater than the height means that the whole image lies above the baseline.
    EXPECT_EQ(f.baseline > f.height, c.baseline_below_image) << c.tex;
    const pt::WrappedLine& line = *laid->lines[0];
    ASSERT_EQ(line.inline_boxes.size(), 1u);
    EXPECT_FLOAT_EQ(line.inline_boxes[0].ascent, f.baseline) << c.tex;
    // This difference is negative for the cases marked true, and the box must keep the sign rather
    // than clamp it to zero.
    EXPECT_FLOAT_EQ(line.inline_boxes[0].descent, f.height - f.baseline) << c.tex;
    auto plain = text_system->shape("a b", kSize, runs_for("a b"), std::nullopt);
    ASSERT_TRUE(plain);
    // A negative box descent must not make the line shallower than plain text, or the descenders
    // beside the formula would lose their room.
    EXPECT_GE(line.descent, (*plain)[0]->descent) << c.tex;
    const float lh = laid->line_height();
    const auto placed = laid->formulas.placements(laid->lines, {10, 100, 400}, TextAlign::Left);
    ASSERT_EQ(placed.size(), 1u);
    const float baseline_y = 100 + line.baseline_y(0, lh);
    EXPECT_FLOAT_EQ(placed[0].rect.origin.y + f.baseline, baseline_y) << c.tex;
    EXPECT_FLOAT_EQ(placed[0].rect.size.height, f.height) << c.tex;
    // The image's bottom edge is above the text baseline exactly when the
    // formula has no ink below it.
    EXPECT_EQ(placed[0].rect.origin.y + placed[0].rect.size.height < baseline_y, c.baseline_below_image) << c.tex;
  }
}

TEST_F(MathLayoutTest, FormulasThatCannotBeShownStayAsSource) {
  // One case for the renderer's error, one for the width limit and one for the height limit. The
  // last uses a 200 px font to exceed the height while its width stays allowed.
  struct Case {
    std::string text;
    float font_size, max_width;
    std::string message;
  } cases[] = {
      {"$\\nosuchcommand$", kSize, 4096, "Formula: unknown command: \\nosuchcommand; showing LaTeX source."},
      {"$x+y+z$", kSize, 10, std::string(kDoesNotFit)},
      {"$\\left(\\frac{1}{2}\\right)$", 200, 4096, std::string(kDoesNotFit)},  // taller than 256 px
  };
  for (const auto& c : cases) {
    const std::vector ranges{math(0, c.text.size())};
    const FormulaLayout f = collect_inline_formulas(c.text, ranges, c.font_size, kLine, c.max_width, true);
    EXPECT_TRUE(f.boxes.empty()) << c.text;
    ASSERT_EQ(f.messages.size(), 1u) << c.text;
    // Searching from position 0 only makes this a prefix test.
    EXPECT_EQ(f.messages[0].rfind(c.message, 0), 0u) << f.messages[0];
    // A rejected formula must not raise the line height, even though the last one was rendered at
    // a large size.
    EXPECT_EQ(f.line_height, kLine) << c.text;
  }
  // Laid out, the source stays visible as text: no inline boxes.
  auto laid = layout("$x+y+z$ and more", {math(0, 7)}, 8.0f);
  ASSERT_TRUE(laid);
  EXPECT_TRUE(laid->formulas.boxes.empty());
  EXPECT_TRUE(laid->lines[0]->inline_boxes.empty());
  EXPECT_FALSE(laid->lines[0]->glyphs.empty());
}

TEST_F(MathLayoutTest, DisplayFormulaAloneOnItsLineIsCentred) {
  const std::string text = "$$x^2$$";
  auto laid = layout(text, {math(0, text.size(), true)}, 600.0f);
  ASSERT_TRUE(laid);
  ASSERT_EQ(laid->formulas.boxes.size(), 1u);
  const float w = laid->formulas.boxes[0].formula->width;
  // The centring is stored as the first row's offset, so half of the free room shows up in the
  // line itself.
  EXPECT_FLOAT_EQ(laid->lines[0]->first_line_x, (600 - w) / 2);
  EXPECT_TRUE(laid->formulas.display_fills_line(0, text.size()));
  // Right alignment does not shift it again.
  const auto placed = laid->formulas.placements(laid->lines, {0, 0, 600}, TextAlign::Right);
  ASSERT_EQ(placed.size(), 1u);
  // The same x as after shaping: alignment is skipped for a line that its display formula fills.
  EXPECT_FLOAT_EQ(placed[0].rect.origin.x, (600 - w) / 2);
}

// Two display formulas share one hard line with 300 letters between them. The narrow wrap width
// turns the letters into enough rows to pass the 512 px limit.
TEST_F(MathLayoutTest, TallDisplayParagraphFallsBackToSource) {
  std::string text = "$$\\frac{a}{b}$$ ";
  // Leaves out the space after the first formula, so that the range ends at its closing dollars.
  const std::size_t first_end = text.size() - 1;
  text += std::string(300, 'w') + " ";
  const std::size_t second = text.size();
  text += "$$\\frac{c}{d}$$";
  auto laid = layout(text, {math(0, first_end, true), math(second, text.size(), true)}, 60.0f);
  ASSERT_TRUE(laid);
  EXPECT_TRUE(laid->formulas.boxes.empty());
  // Exactly one note for the paragraph, not one for each of the two formulas that were dropped.
  EXPECT_EQ(laid->formulas.messages, (std::vector<std::string>{std::string(kParagraphTooTall)}));
  EXPECT_EQ(laid->line_height(), kLine);
  EXPECT_TRUE(laid->lines[0]->inline_boxes.empty());
}

TEST_F(MathLayoutTest, RepeatedFormulasShareOneRenderingAndImage) {
  std::string text;
  std::vector<StyleRange> ranges;
  // Each round adds 6 bytes, 5 of them the formula, so the ranges are 0 to 5, 6 to 11 and so on.
  for (int i = 0; i < 10; ++i) {
    const std::size_t start = text.size();
    text += "$q_1$ ";
    ranges.push_back(math(start, start + 5));
  }
  auto laid = layout(text, ranges, 200.0f);
  ASSERT_TRUE(laid);
  ASSERT_EQ(laid->formulas.boxes.size(), 10u);
  for (const auto& box : laid->formulas.boxes) {
    // These compare pointers, not contents: all ten boxes must share one rendering and one raster.
    EXPECT_EQ(box.formula, laid->formulas.boxes[0].formula);
    EXPECT_EQ(box.image, laid->formulas.boxes[0].image);
  }
  EXPECT_EQ(laid->formulas.placements(laid->lines, {0, 0, 200}, TextAlign::Left).size(), 10u);
  // A formula with the same SVG in another object finds the cached image.
  auto copy = std::make_shared<const nuv_math::RenderedFormula>(*laid->formulas.boxes[0].formula);
  EXPECT_EQ(formula_image(copy), laid->formulas.boxes[0].image);
}

TEST(MathLayoutTable, TypographyIsRaisedOnlyForTablesWithFormulas) {
  RoleTypography base;
  base.font_family = "Arial";
  base.font_size = 14;
  base.line_height = 20;
  const std::vector<std::string> header{"Price", "Note"};
  // Prices contain dollar signs and therefore reach the cell parser, but they must not count as
  // formulas.
  const std::vector<std::vector<std::string>> plain{{"$5", "**bold**"}, {"costs $5 or $6", "x"}};
  EXPECT_EQ(table_typography(base, header, plain), base);

  const std::vector<std::vector<std::string>> with_formula{{"$5", "x"}, {"y", "area $\\frac{a}{b}$"}};
  const RoleTypography raised = table_typography(base, header, with_formula);
  // Rendered with the options the table code uses, 14 px, light and inline, so that the heights
  // can be compared.
  const auto formula = math_layout::render_formula("\\frac{a}{b}", formula_options(14, false, false));
  ASSERT_TRUE(formula);
  EXPECT_FLOAT_EQ(raised.line_height, 2 * 14 + (*formula)->height);
  // Putting the old line height back must restore equality, which shows that no other property was
  // changed.
  RoleTypography rest = raised;
  rest.line_height = base.line_height;
  EXPECT_EQ(rest, base);
}

TEST(MathLayoutOptions, FontSizeUnitAndColour) {
  // 12 x 64 = 768. Size 0 is lifted to the minimum of 1, and 2000 x 64 = 128000 is held at the
  // 16-bit maximum.
  EXPECT_EQ(formula_options(12, false, false).font_size, 768);
  EXPECT_EQ(formula_options(0, false, false).font_size, 1);
  EXPECT_EQ(formula_options(2000, false, false).font_size, 65535);
  const auto dark = formula_options(16, true, true);
  EXPECT_EQ(dark.red, 226);
  EXPECT_TRUE(dark.display);
  EXPECT_EQ(formula_options(16, false, false).blue, 59);
}

}  // namespace
}  // namespace math_layout
