/*
 * Turns TeX formulas into pictures and checks what the HTML export makes of them.
 * rasterize_formula returns SVG or PNG bytes with the formula's width, height and baseline;
 * wrap_display_math_html turns these measures into an image tag sized in em, so that the formula
 * lines up with the text around it. contains_display_math decides from a block's type, text and
 * ranges whether it is a display formula.
 */
#include <gtest/gtest.h>

#include "export/math_export.h"
#include <cmath>

#include "platform/image/image.h"
#include "platform/svg/svg.h"

using namespace math_export;
namespace nd = nuv_document;

TEST(RasterizeFormula, SvgOrPngOfTheSameFormula) {
  // The second argument asks for display style, the third for PNG instead of SVG.
  auto svg = rasterize_formula("x^2 + \\frac{a}{b}", false, false);
  ASSERT_TRUE(svg) << svg.error();
  EXPECT_NE(svg->bytes.find("<svg"), std::string::npos);
  EXPECT_GT(svg->width, 0);
  EXPECT_GT(svg->baseline, 0);
  EXPECT_FALSE(svg->display);
  auto png = rasterize_formula("x^2 + \\frac{a}{b}", true, true);
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(platform::image::sniff(png->bytes), platform::image::Format::Png);
  EXPECT_TRUE(png->display);
  auto size = platform::image::dimensions(png->bytes);
  ASSERT_TRUE(size);
  // Twice the size the formula's SVG document states, rounded up; the size
  // reported stays the rendered formula's.
  auto same = rasterize_formula("x^2 + \\frac{a}{b}", true, false);
  ASSERT_TRUE(same) << same.error();
  auto parsed = platform::svg::parse(same->bytes);
  ASSERT_TRUE(parsed) << parsed.error();
  const platform::svg::Size stated = parsed->intrinsic_size();
  // A stated width of 20.3 would give 41 pixels, as 40.6 is rounded up.
  EXPECT_EQ(size->first, static_cast<std::uint32_t>(std::ceil(2 * stated.width)));
  EXPECT_EQ(size->second, static_cast<std::uint32_t>(std::ceil(2 * stated.height)));
  EXPECT_EQ(png->width, same->width);
  EXPECT_EQ(png->height, same->height);
}

TEST(RasterizeFormula, RefusesFormulasBeyondTheExportBounds) {
  // Makes a valid sum of 151 letters, so the refusal comes from its size and not from its syntax.
  std::string wide;
  for (int i = 0; i < 150; ++i) wide += "a+";
  wide += "a";
  for (bool raster : {false, true}) {
    auto out = rasterize_formula(wide, false, raster);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), kExceedsBounds);
  }
  // An unfinished fraction fails as well; its message is not compared.
  EXPECT_FALSE(rasterize_formula("\\frac{", false, true));
}

TEST(MathHtml, WritesTheImageTagAndWrapsDisplayFormulas) {
  // Measures are divided by 12 to get em: width 36 gives 3, height 18 gives 1.5, and baseline 12
  // less height 18 gives -0.5 for the vertical alignment.
  FormulaImage inline_formula{"", 36, 18, 12, false};
  EXPECT_EQ(wrap_display_math_html(inline_formula, "data:image/svg+xml;base64,AA==", "$a<b & c$"),
            "<img class=\"math-formula\" src=\"data:image/svg+xml;base64,AA==\" alt=\"$a&lt;b &amp; c$\" "
            "style=\"width: 3em; height: 1.5em; max-width: 100%; object-fit: contain; vertical-align: -0.5em;\" />");
  FormulaImage display = inline_formula;
  display.display = true;
  std::string html = wrap_display_math_html(display, "x", "$$a$$");
  EXPECT_TRUE(html.starts_with("<span class=\"math-display\" style=\"display: block; text-align: center; margin: "
                               "0.5em 0;\"><img "));
  EXPECT_TRUE(html.ends_with("/></span>"));
  // Numbers have no trailing zeros, no float noise and no exponent.
  EXPECT_EQ(format_css_number(2), "2");
  EXPECT_EQ(format_css_number(0.1f), "0.1");
  EXPECT_EQ(format_css_number(1e-7f), "0.0000001");
  // The apostrophe stays as it is, because the attributes are written in double quotes.
  EXPECT_EQ(escape_attribute("a&<>\"'"), "a&amp;&lt;&gt;&quot;'");
}

// The image's bottom edge goes below the text baseline by the formula's
// depth, or above it where the formula's ink ends above the baseline.
TEST(MathHtml, VerticalAlignmentFollowsTheBaseline) {
  const std::pair<const char*, bool> cases[] = {
      {"=", true}, {"\\overset{a}{=}", true}, {"{}^{x}", true}, {"x_1", false}, {"\\frac{a}{b}", false}};
  for (const auto& [tex, raised] : cases) {
    auto image = rasterize_formula(tex, false, false);
    ASSERT_TRUE(image) << tex;
    // The baseline is measured from the top of the image, so a value above the height means that
    // the image ends before reaching it.
    EXPECT_EQ(image->baseline > image->height, raised) << tex;
    const std::string html = wrap_display_math_html(*image, "x", tex);
    const std::string align = "vertical-align: " + format_css_number((image->baseline - image->height) / 12) + "em;";
    EXPECT_NE(html.find(align), std::string::npos) << tex << "\n" << html;
    // A raised image has a positive alignment, so no minus sign may follow the property.
    EXPECT_EQ(html.find("vertical-align: -") == std::string::npos, raised) << tex;
  }
}

TEST(ContainsDisplayMath, OnlyAParagraphOfOneDisplayFormula) {
  // Start and end mark the formula within the text: in "  $$x$$ " the range 2 to 7 leaves just
  // blanks outside, which is allowed, while the word "see" is not.
  auto block = [](nd::BlockType type, std::string text, std::size_t start, std::size_t end, bool display) {
    nd::BlockData b;
    b.block_type = type;
    b.text = std::move(text);
    b.ranges.edit().push_back({{start, end}, nd::InlineStyle::math(display)});
    return b;
  };
  EXPECT_TRUE(contains_display_math(block(nd::BlockType::paragraph(), "  $$x$$ ", 2, 7, true)));
  EXPECT_FALSE(contains_display_math(block(nd::BlockType::paragraph(), "see $$x$$", 4, 9, true)));
  EXPECT_FALSE(contains_display_math(block(nd::BlockType::paragraph(), "$x$", 0, 3, false)));
  EXPECT_FALSE(contains_display_math(block(nd::BlockType::heading(1), "$$x$$", 0, 5, true)));
  // Dollar signs alone do not count; the block needs a math range.
  nd::BlockData plain;
  plain.text = "$$x$$";
  EXPECT_FALSE(contains_display_math(plain));
}
