/*
 * Checks the image export from the packed option word through the pixel limits to finished PNG and
 * SVG bytes. PNG results are read back through platform::image and compared by corner pixel or by
 * size, while SVG results are searched as text. The rendering tests share one small valid
 * flowchart, so their outcome depends on the options alone, except for one broken source that must
 * fail.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "mermaid_export/mermaid_export.h"
#include "platform/image/image.h"

namespace mermaid_export {
namespace {

constexpr std::string_view kFlow = "flowchart LR\n    A[Start] --> B[Done]";

struct Pixel {
  std::uint8_t r, g, b, a;
};
// Top-left pixel: inside the padding, where the diagram draws nothing.
Pixel corner(const std::string& png) {
  auto bitmap = platform::image::decode(png);
  // ASSERT_TRUE cannot be used in a function that returns a value. The zeroed pixel returned below
  // would match the transparent case, so this check is what reports a failed decode.
  EXPECT_TRUE(bitmap.has_value());
  if (!bitmap) return {};
  // The bitmap stores blue first, so red is byte 2 and blue byte 0.
  const auto* p = bitmap->bgra.data();
  return Pixel{p[2], p[1], p[0], p[3]};
}

TEST(ExportOptions, WordLayout) {
  const auto o = make_export_options(true, true, false, 4);
  // Scale 4 in the top byte gives 0x04000000, dark adds 0x100 and PNG adds 1.
  EXPECT_EQ(o, 0x04000101u);
  EXPECT_TRUE(export_is_png(o));
  EXPECT_TRUE(export_is_dark(o));
  EXPECT_FALSE(export_is_transparent(o));
  EXPECT_EQ(export_scale(o), 4);
}

TEST(PngPixelSize, Limits) {
  struct Case {
    double w, h;
    std::uint8_t scale;
    bool ok;
  };
  // Either limit can refuse alone: 16385 x 10 breaks the side limit with few pixels, while 5700 x
  // 5700 has allowed sides but 32,490,000 pixels.
  const Case cases[] = {
      {16384, 1953, 1, true},   // 31,997,952 pixels
      {16384, 1954, 1, false},  // 32,014,336 pixels
      {16385, 10, 1, false},
      {5700, 5700, 1, false},
      {8192, 900, 2, true},
      {8192, 1000, 2, false},  // 16,384 x 2,000 at scale 2
      {0.2, 10, 1, true},  // rounds up to one pixel
      {0, 10, 1, false},
      {std::numeric_limits<double>::infinity(), 10, 1, false},
  };
  for (const auto& c : cases) {
    auto r = png_pixel_size(c.w, c.h, c.scale);
    EXPECT_EQ(r.has_value(), c.ok) << c.w << " x " << c.h;
    if (!r) {
      EXPECT_EQ(r.error(), kPngTooLarge);
    }
  }
  // Scaling comes before rounding: 100.4 x 2 = 200.8 gives 201, whereas rounding first would give
  // 202.
  EXPECT_EQ(png_pixel_size(100.4, 50, 2)->first, 201u);
}

TEST(ExportImage, BackgroundsOfPng) {
  auto light = export_diagram_image(kFlow, make_export_options(true, false, false, 1));
  auto clear = export_diagram_image(kFlow, make_export_options(true, false, true, 1));
  auto dark = export_diagram_image(kFlow, make_export_options(true, true, false, 1));
  ASSERT_TRUE(light && clear && dark);
  const Pixel l = corner(*light), c = corner(*clear), d = corner(*dark);
  EXPECT_EQ((std::array{l.r, l.g, l.b, l.a}), (std::array<std::uint8_t, 4>{0xff, 0xff, 0xff, 0xff}));
  // Only alpha is compared, as the colour of a fully transparent pixel does not show.
  EXPECT_EQ(c.a, 0);
  EXPECT_EQ((std::array{d.r, d.g, d.b, d.a}), (std::array<std::uint8_t, 4>{0x1e, 0x1e, 0x2e, 0xff}));
}

TEST(ExportImage, PngScaleMultipliesTheDrawingSize) {
  auto svg = render_svg_with_theme(kFlow, false);
  ASSERT_TRUE(svg.has_value());
  const auto size = *svg_view_box_size(*svg);
  for (std::uint8_t scale : {1, 2, 4}) {
    auto png = export_diagram_image(kFlow, make_export_options(true, false, false, scale));
    ASSERT_TRUE(png.has_value());
    auto dims = platform::image::dimensions(*png);
    ASSERT_TRUE(dims.has_value());
    // The expected side is the unrounded viewBox side times the scale, rounded up once at the end.
    EXPECT_EQ(dims->first, static_cast<std::uint32_t>(std::ceil(size.first * scale)));
    EXPECT_EQ(dims->second, static_cast<std::uint32_t>(std::ceil(size.second * scale)));
  }
}

TEST(ExportImage, SvgCarriesTheSameBackground) {
  auto solid = export_diagram_image(kFlow, make_export_options(false, false, false, 3));  // scale ignored
  auto clear = export_diagram_image(kFlow, make_export_options(false, false, true, 0));
  auto dark = export_diagram_image(kFlow, make_export_options(false, true, false, 0));
  ASSERT_TRUE(solid && clear && dark);
  EXPECT_NE(solid->find("<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>"), std::string::npos);
  // The background is the full-size rectangle, so a transparent export must hold no element of
  // 100% height.
  EXPECT_EQ(clear->find("height=\"100%\""), std::string::npos);
  EXPECT_NE(dark->find("fill=\"#1e1e2e\"/>"), std::string::npos);
  EXPECT_TRUE(solid->starts_with("<svg"));
}

TEST(ExportImage, Failures) {
  // The source is valid, so the scale is the only reason to refuse; SVG export accepts the same
  // two values.
  for (std::uint8_t scale : {0, 3}) {
    auto r = export_diagram_image(kFlow, make_export_options(true, false, false, scale));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), kPngScaleRefused);
  }
  auto bad = export_diagram_image("flowchart TD\n    A[open --> B", make_export_options(true, false, false, 2));
  ASSERT_FALSE(bad.has_value());
  // Only the line is pinned, the one with the unclosed bracket; column and wording may change
  // without failing the test.
  EXPECT_TRUE(bad.error().starts_with("Line 2, column ")) << bad.error();
}

}  // namespace
}  // namespace mermaid_export
