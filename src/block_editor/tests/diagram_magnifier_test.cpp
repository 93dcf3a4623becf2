// The magnifier's raster size, lens placement and the lens image cut from
// the raster.
#include <gtest/gtest.h>

#include "block_editor/diagram_magnifier.h"

namespace block_editor::diagram_magnifier {
namespace {

TEST(DiagramMagnifier, RasterSizeAndLensOrigin) {
  struct Case {
    float w, h, scale;
    uint32_t rw, rh;
  } cases[] = {
      {600, 400, 1, 1500, 1000},
      {600, 400, 2, 3000, 2000},
      {4000, 400, 2, 8192, 819},  // capped to 8192 wide
      {0, 0, 1, 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(raster_size(c.w, c.h, c.scale), (std::pair{c.rw, c.rh})) << c.w;
  EXPECT_EQ(lens_origin(400, 300, 156, 200, 150), (std::pair{122.0f, 72.0f}));
  EXPECT_EQ(lens_origin(400, 300, 156, 0, 0), (std::pair{0.0f, 0.0f}));
  EXPECT_EQ(lens_origin(400, 300, 156, 400, 300), (std::pair{244.0f, 144.0f}));
  EXPECT_EQ(lens_origin(100, 80, 156, 50, 40), (std::pair{0.0f, 0.0f}));  // a lens larger than the box
}

TEST(DiagramMagnifier, LensImageIsOneRasterPixelPerLensPixel) {
  // A 100 x 40 display drawn from a 250 x 100 raster (2.5x at scale 1).
  platform::ui::Bitmap raster{250, 100, {}};
  raster.bgra.resize(250 * 100 * 4);
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 0; x < 250; ++x) {
      uint8_t* p = &raster.bgra[(y * 250 + x) * 4];
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 0, p[3] = 255;
    }
  const auto lens = build_lens_image(raster, LensParams{100, 40, 50, 20, 16, 1});
  ASSERT_EQ(lens->width, 16u);
  // Centre (125, 50) in the raster; the span is 16 pixels from (117, 42).
  EXPECT_EQ(lens->bgra[0], 117);
  EXPECT_EQ(lens->bgra[1], 42);
  EXPECT_EQ(lens->bgra[(15 * 16 + 15) * 4], 132);
  // At the left edge half the lens lies beyond the raster and stays transparent.
  const auto edge = build_lens_image(raster, LensParams{100, 40, 0, 20, 16, 1});
  EXPECT_EQ(edge->bgra[3], 0);
  EXPECT_EQ(edge->bgra[(8 * 16 + 8) * 4 + 3], 255);
  EXPECT_EQ(edge->bgra[(8 * 16 + 8) * 4], 0);
  EXPECT_THROW(build_lens_image(platform::ui::Bitmap{10, 10, {}}, LensParams{10, 10, 5, 5, 4, 1}), std::logic_error);
}

}  // namespace
}  // namespace block_editor::diagram_magnifier
