/*
 * Checks theming, error positions, viewBox reading, label escaping and page fitting against the
 * real diagram engine. Position and viewBox cases are tables of hand-made input, so they do not
 * depend on how the engine lays out a diagram. The page-fitting tests first render without fitting
 * to learn the natural width, then choose a box relative to it or check that it exceeds the box.
 * They rely on the same source and theme giving the same drawing each time.
 */
#include "mermaid_export/mermaid_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace mermaid_export {
namespace {

using plovex_diagrams::ErrorKind;
using plovex_diagrams::ErrorTag;
using plovex_diagrams::ParseError;

// A long left-to-right chain: far wider than a page, narrow top to bottom.
std::string wide_chain(int nodes) {
  std::string s = "flowchart LR\n";
  // Writes one edge per line, so there are nodes - 1 lines, and the last node appears only as a
  // target, without a "Step" label. For 4 nodes the edges are n0 to n1, n1 to n2 and n2 to n3.
  for (int i = 0; i + 1 < nodes; ++i)
    s += "    n" + std::to_string(i) + "[Step " + std::to_string(i) + "] --> n" + std::to_string(i + 1) + "\n";
  return s;
}

TEST(ThemeOptions, PalettesAndSpacing) {
  const auto light = theme_render_options(false);
  const auto dark = theme_render_options(true);
  EXPECT_FALSE(light.font_family.has_value());
  for (double size : light.font_sizes) EXPECT_EQ(size, 18.0);
  EXPECT_EQ(light.stroke_width, 1.5);
  EXPECT_EQ(light.padding, 20.0);
  // Slots are pinned by number because renderers read them that way; a colour inserted or swapped
  // in the table would shift these.
  EXPECT_EQ(light.palette[0], (plovex_diagrams::Rgba{0xec, 0xec, 0xff, 0xb2}));
  EXPECT_EQ(light.palette[25], (plovex_diagrams::Rgba{0x50, 0x50, 0x50, 0xff}));
  EXPECT_EQ(dark.palette[5], (plovex_diagrams::Rgba{0x1e, 0x1e, 0x2e, 0xcc}));
  EXPECT_EQ(dark.palette[20], (plovex_diagrams::Rgba{0x3c, 0x37, 0x55, 0xb4}));
  EXPECT_EQ(light.background, (plovex_diagrams::Rgba{0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(dark.background, (plovex_diagrams::Rgba{0x1e, 0x1e, 0x2e, 0xff}));
}

TEST(Diagnostic, LineAndColumnFromByteOffset) {
  struct Case {
    std::string source;
    std::size_t start;
    std::size_t line, column;
  };
  const Case cases[] = {
      {"graph TD\nA-->", 0, 1, 1},
      {"graph TD\nabcdef", 15, 2, 7},          // at the very end: whole text counted
      {"graph TD\nabcdef", 999, 2, 7},         // beyond the end
      {"ab\n\xc3\xa9\xc3\xa9x", 7, 2, 3},      // after two two-byte characters
      {"ab\n\xc3\xa9\xc3\xa9x", 6, 2, 2},      // inside the second character: its start
      {"ab\n\xc3\xa9\xc3\xa9x", 4, 2, 1},
      {"a\r\nbc", 4, 2, 2},                     // CR counts as a character of line 1
  };
  for (const auto& c : cases) {
    // The error is built by hand, so offsets that a parser might not report, such as 999 or the
    // middle of a character, can be tried.
    const auto d = diagnostic_from_error(c.source, ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedEnd),
                                                                      c.start, c.start + 1, c.source));
    EXPECT_EQ(d.line, c.line) << c.source;
    EXPECT_EQ(d.column, c.column) << c.source;
    EXPECT_EQ(d.message, "unexpected end of input");
    // The byte offset comes back unchanged even where the column was worked out from an earlier
    // byte or from the end of the text.
    EXPECT_EQ(d.start, c.start);
  }
}

TEST(RenderWithTheme, ErrorsBecomeLineAndColumnText) {
  const std::string source = "flowchart TD\n    A[unclosed --> B";
  auto svg = render_svg_with_theme(source, false);
  ASSERT_FALSE(svg.has_value());
  const std::string text = render_svg_or_error_text(source, false);
  // Both functions must describe the same failure, so the text form cannot drift from the
  // structured one.
  EXPECT_EQ(text, diagnostic_line(svg.error()));
  EXPECT_TRUE(text.starts_with("Line ")) << text;
  // On success the same function returns the SVG itself, with nothing but the text to tell it from
  // an error.
  EXPECT_NE(render_svg_or_error_text("flowchart TD\n    A --> B", true).find("<svg"), std::string::npos);
}

TEST(RenderWithTheme, DarkSvgCarriesBackgroundLightDoesNot) {
  const auto light = render_svg_with_theme("flowchart TD\n    A --> B", false);
  const auto dark = render_svg_with_theme("flowchart TD\n    A --> B", true);
  ASSERT_TRUE(light && dark);
  // The dark options use this colour for the background and for palette slot 5; the light options
  // use it nowhere.
  EXPECT_EQ(light->find("#1e1e2e"), std::string::npos);
  EXPECT_NE(dark->find("#1e1e2e"), std::string::npos);
}

TEST(ViewBoxSize, Table) {
  struct Case {
    const char* svg;
    std::optional<std::pair<float, float>> size;
  };
  // Accepted cases cover mixed whitespace and a missing closing quote; refused ones cover a zero
  // or negative width, too few or too many values, a value that is no number, and no viewBox at
  // all.
  const Case cases[] = {
      {"<svg viewBox=\"0 0 120.5 80\">", std::pair{120.5f, 80.0f}},
      {"<svg viewBox=\" 0\t0\n 10  20 \">", std::pair{10.0f, 20.0f}},
      {"<svg viewBox=\"0 0 120.5 80", std::pair{120.5f, 80.0f}},  // no closing quote
      {"<svg viewBox=\"0 0 0 80\">", std::nullopt},
      {"<svg viewBox=\"0 0 -5 80\">", std::nullopt},
      {"<svg viewBox=\"0 0 120\">", std::nullopt},
      {"<svg viewBox=\"0 0 1 2 3\">", std::nullopt},
      {"<svg viewBox=\"x 0 1 2\">", std::nullopt},
      {"<svg width=\"10\">", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(svg_view_box_size(c.svg), c.size) << c.svg;
}

TEST(EscapeLabel, Characters) {
  const std::pair<char32_t, const char*> cases[] = {
      {U'\n', "<br/>"}, {U'\r', ""},     {U'"', "#quot;"}, {U'#', "#35;"},  {U'&', "#38;"},
      {U'(', "#40;"},   {U')', "#41;"},  {U'<', "#60;"},   {U'>', "#62;"},  {U'[', "#91;"},
      {U'\\', "#92;"},  {U']', "#93;"},  {U'{', "#123;"},  {U'|', "#124;"}, {U'}', "#125;"},
      {U'a', "a"},      {U'\u00e9', "\xc3\xa9"},
  };
  for (const auto& [c, expected] : cases) EXPECT_EQ(escape_label_char(c), expected) << std::uint32_t(c);
  std::string crlf;
  // Characters are escaped one at a time, so the single break comes from dropping the carriage
  // return, not from seeing the pair.
  for (char32_t c : std::u32string(U"a\r\nb")) crlf += escape_label_char(c);
  EXPECT_EQ(crlf, "a<br/>b");
}

TEST(PageFitting, WideFlowchartIsLaidOutTopToBottom) {
  const std::string source = wide_chain(12);
  auto plain = render_mermaid_svg(source, false, false, 560, 700);
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->adapted);
  // Confirms the premise: at 560 or less the fitting below would stop at the width check and prove
  // nothing.
  ASSERT_GT(plain->width, 560.0f);

  // The tall box matters: a top-to-bottom chain trades width for height, and a low height limit
  // would pull its score down.
  auto fitted = render_mermaid_svg(source, false, true, 560, 2000);
  ASSERT_TRUE(fitted.has_value());
  EXPECT_TRUE(fitted->adapted);
  EXPECT_LT(fitted->width, plain->width);
  // The reported size must belong to the returned SVG, not to the first layout it replaced.
  EXPECT_EQ(svg_view_box_size(fitted->svg), (std::pair{fitted->width, fitted->height}));
}

TEST(PageFitting, OnlyWideFlowchartsWithAUsableBoxAreRefitted) {
  const std::string wide = wide_chain(12);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each pair has one unusable side and one usable side, so neither check can hide behind the
  // other.
  for (auto [w, h] : {std::pair{0.0f, 700.0f}, {-1.0f, 700.0f}, {inf, 700.0f}, {nan, 700.0f}, {560.0f, 0.0f},
                      {560.0f, nan}}) {
    auto r = render_mermaid_svg(wide, false, true, w, h);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->adapted) << w << " x " << h;
  }
  // Exactly as wide as the box: never laid out again.
  auto plain = render_mermaid_svg(wide, false, false, 1, 1);
  ASSERT_TRUE(plain.has_value());
  // The width is passed back unrounded, so the two sides compare equal, and only a drawing
  // strictly wider than the box is laid out again.
  EXPECT_FALSE(render_mermaid_svg(wide, false, true, plain->width, 2000)->adapted);

  // A wide sequence diagram is never refitted.
  std::string sequence = "sequenceDiagram\n";
  for (int i = 0; i < 12; ++i) sequence += "    participant P" + std::to_string(i) + "\n";
  // The diagram kind is checked before the box, so a sequence diagram returns its first layout
  // whatever its width.
  auto seq = render_mermaid_svg(sequence, false, true, 200, 2000);
  ASSERT_TRUE(seq.has_value());
  EXPECT_FALSE(seq->adapted);
}

TEST(PageFitting, SmallGainKeepsTheSourceLayout) {
  // A box so short that the top-to-bottom layout fits no better: the height
  // limits both scores.
  const std::string source = wide_chain(4);
  // Without fitting the box is ignored, so 1 x 1 is only a filler here.
  auto plain = render_mermaid_svg(source, false, false, 1, 1);
  ASSERT_TRUE(plain.has_value());
  // One unit narrower than the drawing gets past the width check, so the scores decide. With
  // heights of, say, 100 and 400 they would be 0.01 and 0.0025, and the second would need more
  // than 0.011.
  auto r = render_mermaid_svg(source, false, true, plain->width - 1, 1);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->adapted);
  // Comparing the text as well shows that the first layout is returned, not a second one with the
  // flag left unset.
  EXPECT_EQ(r->svg, plain->svg);
}

}  // namespace
}  // namespace mermaid_export
