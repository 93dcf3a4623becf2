// Formula rasters for the screen, cached per thread: each formula is
// rasterized once at twice its pixel size.
#include <cmath>
#include <deque>

#include "math_layout/math_layout.h"
#include "platform/svg/svg.h"
#include "platform/ui/scene.h"

namespace math_layout {

namespace {

struct ImageEntry {
  SharedFormula formula;
  FormulaImage image;
  std::uint64_t cost = 0;
};

struct ImageCache {
  std::deque<ImageEntry> entries;  // least recently used first
  std::uint64_t cost = 0;
};

ImageCache& thread_cache() {
  thread_local ImageCache cache;
  return cache;
}

// ceil(density x px), at least 1, saturating.
std::uint32_t device_pixels(float px) {
  const double v = std::ceil(static_cast<double>(kRasterDensity) * static_cast<double>(px));
  if (!(v >= 1.0)) return 1;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

FormulaImage formula_image(const SharedFormula& formula) {
  if (!formula) return nullptr;
  ImageCache& cache = thread_cache();
  for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
    if (it->formula == formula || it->formula->svg == formula->svg) {
      ImageEntry hit = std::move(*it);
      cache.entries.erase(it);
      FormulaImage image = hit.image;
      cache.entries.push_back(std::move(hit));
      return image;
    }
  }

  auto document = platform::svg::parse(formula->svg);
  if (!document) return nullptr;
  const std::uint32_t width = device_pixels(formula->width);
  const std::uint32_t height = device_pixels(formula->height);
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > kMaxImagePixels) return nullptr;
  // The document is stretched to fill the raster exactly. The framework
  // paints premultiplied BGRA, which is what the rasterizer gives.
  auto raster = document->rasterize(width, height);
  if (!raster || raster->width != width || raster->height != height) return nullptr;
  auto bitmap = std::make_shared<platform::ui::Bitmap>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bgra = std::move(raster->bgra);
  FormulaImage image = std::move(bitmap);

  const std::uint64_t cost = 4 * pixels + formula->svg.size();
  while (!cache.entries.empty() &&
         (cache.entries.size() >= kMaxImageCacheEntries || cache.cost + cost > kMaxImageCacheCost)) {
    cache.cost -= cache.entries.front().cost;
    cache.entries.pop_front();
  }
  cache.entries.push_back({formula, image, cost});
  cache.cost += cost;
  return image;
}

std::size_t formula_image_cache_size() { return thread_cache().entries.size(); }

}  // namespace math_layout
