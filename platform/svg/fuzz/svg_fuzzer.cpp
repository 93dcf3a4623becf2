// Parses arbitrary bytes as an SVG document and rasterizes it at a small size
// chosen by the input's length, as pictures and diagrams are drawn, and checks
// the pixels fill the size asked for.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/check.h"
#include "platform/svg/svg.h"

namespace svg = platform::svg;

using nuv_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return -1;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto document = svg::parse(bytes);
  if (!document) return 0;
  const svg::Size intrinsic = document->intrinsic_size();
  check(!std::isnan(intrinsic.width) && !std::isnan(intrinsic.height), "the intrinsic size is not a number");
  const std::uint32_t width = 1 + static_cast<std::uint32_t>(size % 61);
  const std::uint32_t height = 1 + static_cast<std::uint32_t>(size % 47);
  auto bitmap = svg::rasterize(bytes, width, height);
  if (!bitmap) return 0;
  check(bitmap->width == width && bitmap->height == height, "the raster is not the size asked for");
  check(bitmap->bgra.size() == std::size_t{width} * height * 4, "the pixels do not fill the size");
  return 0;
}
