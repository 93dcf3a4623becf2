/*
 * Works out the pixel geometry of the lens and fills its image on the CPU. The raster size, the
 * lens position and the lens image are computed by separate functions that share no state, only
 * the zoom constant and the caller's numbers. The image is built by taking the raster span around
 * the pointer, clipping it to the raster, mapping the clipped edges into the lens and resampling
 * between them.
 */
#include "block_editor/diagram_magnifier.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace block_editor::diagram_magnifier {

namespace {

long nearest(double v) { return std::lround(v); }

}  // namespace

// One factor shrinks both sides, so the proportions hold to within rounding down. For 1000 x 800
// at scale 2, w x h is 5000 x 4000, or 20 million pixels; the factor is sqrt(0.8), giving 4472 x
// 3577.
std::pair<uint32_t, uint32_t> raster_size(float display_width, float display_height, float scale) {
  const double w = std::max(static_cast<double>(display_width) * scale * kZoom, 1.0);
  const double h = std::max(static_cast<double>(display_height) * scale * kZoom, 1.0);
  const double a = std::min({1.0, std::sqrt(16'000'000.0 / (w * h)), 8192.0 / w, 8192.0 / h});
  return {static_cast<uint32_t>(std::max(std::floor(w * a), 1.0)), static_cast<uint32_t>(std::max(std::floor(h * a), 1.0))};
}

// The upper bound is applied last: with a box 300 wide, a lens of 100 and the pointer at 280, 230
// is cut to 200.
std::pair<float, float> lens_origin(float box_width, float box_height, float f, float px, float py) {
  return {std::min(std::max(box_width - f, 0.0f), std::max(px - f / 2, 0.0f)),
          std::min(std::max(box_height - f, 0.0f), std::max(py - f / 2, 0.0f))};
}

std::shared_ptr<const platform::ui::Bitmap> build_lens_image(const platform::ui::Bitmap& raster, const LensParams& p) {
  const long rw = raster.width, rh = raster.height;
  if (raster.bgra.size() < static_cast<size_t>(rw) * static_cast<size_t>(rh) * 4)
    throw std::logic_error("decoded preview dimensions match its BGRA pixels");
  auto out = std::make_shared<platform::ui::Bitmap>();
  const long n = std::max(nearest(static_cast<double>(p.inner_size) * p.scale), 1L);
  out->width = out->height = static_cast<uint32_t>(n);
  out->bgra.assign(static_cast<size_t>(n) * static_cast<size_t>(n) * 4, 0);
  // Written as !(x > 0) so that NaN also ends here, before the divisions below.
  if (rw == 0 || rh == 0 || !(p.display_width > 0) || !(p.display_height > 0)) return out;

  const double dw = p.display_width, dh = p.display_height;
  const long sw = std::max(nearest(p.inner_size * rw / dw / kZoom), 1L);
  const long sh = std::max(nearest(p.inner_size * rh / dh / kZoom), 1L);
  // The span may start below 0 or end past the raster; sx and sy stay unclipped because dest
  // measures from them.
  const long sx = nearest(p.pointer_x * rw / dw - sw * 0.5);
  const long sy = nearest(p.pointer_y * rh / dh - sh * 0.5);
  const long x0 = std::clamp(sx, 0L, rw), x1 = std::clamp(sx + sw, 0L, rw);
  const long y0 = std::clamp(sy, 0L, rh), y1 = std::clamp(sy + sh, 0L, rh);
  if (x0 >= x1 || y0 >= y1) return out;
  // With sx = -50, sw = 200 and n = 200, raster column 0 lands at lens column 50, and the 50
  // columns before it stay transparent.
  auto dest = [&](long v, long origin, long span) {
    return std::clamp(nearest(static_cast<double>(v - origin) / span * n), 0L, n);
  };
  const long dx0 = dest(x0, sx, sw), dx1 = dest(x1, sx, sw), dy0 = dest(y0, sy, sh), dy1 = dest(y1, sy, sh);
  // A thin clipped strip can round to no lens pixels, which would make the divisors below zero.
  if (dx0 >= dx1 || dy0 >= dy1) return out;

  // Bilinear resize of the raster's x0..x1, y0..y1 into the lens at (dx0, dy0).
  const double fx = static_cast<double>(x1 - x0) / static_cast<double>(dx1 - dx0);
  const double fy = static_cast<double>(y1 - y0) / static_cast<double>(dy1 - dy0);
  auto px = [&](long x, long y) { return &raster.bgra[(static_cast<size_t>(y) * rw + static_cast<size_t>(x)) * 4]; };
  for (long y = dy0; y < dy1; ++y) {
    // The halves line up pixel centres; the clamp keeps samples inside the clipped span at its
    // edges.
    const double v = std::clamp((static_cast<double>(y - dy0) + 0.5) * fy - 0.5, 0.0, static_cast<double>(y1 - y0 - 1));
    const long ya = y0 + static_cast<long>(std::floor(v)), yb = std::min(ya + 1, y1 - 1);
    const double ty = v - std::floor(v);
    for (long x = dx0; x < dx1; ++x) {
      const double u =
          std::clamp((static_cast<double>(x - dx0) + 0.5) * fx - 0.5, 0.0, static_cast<double>(x1 - x0 - 1));
      const long xa = x0 + static_cast<long>(std::floor(u)), xb = std::min(xa + 1, x1 - 1);
      const double tx = u - std::floor(u);
      uint8_t* d = &out->bgra[(static_cast<size_t>(y) * n + static_cast<size_t>(x)) * 4];
      for (int c = 0; c < 4; ++c) {
        const double top = px(xa, ya)[c] * (1 - tx) + px(xb, ya)[c] * tx;
        const double bottom = px(xa, yb)[c] * (1 - tx) + px(xb, yb)[c] * tx;
        d[c] = static_cast<uint8_t>(std::lround(top * (1 - ty) + bottom * ty));
      }
    }
  }
  return out;
}

}  // namespace block_editor::diagram_magnifier
