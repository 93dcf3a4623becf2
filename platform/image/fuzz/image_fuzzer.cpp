// Decodes arbitrary bytes as an image, as an embedded or linked picture would
// be, and checks that what is accepted has the size its header gives, stays in
// the pixel budget, is properly premultiplied, and encodes back to PNG.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "fuzz/check.h"
#include "platform/image/image.h"

namespace image = platform::image;

using nuv_fuzz::check;

namespace {

// A smaller budget than the product's keeps each run fast; the checks that
// enforce it are the same.
constexpr std::uint64_t kBudget = std::uint64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)image::sniff(bytes);
  auto header = image::dimensions(bytes);
  auto bitmap = image::decode(bytes, kBudget);
  if (!bitmap) return 0;
  check(bitmap->width > 0 && bitmap->height > 0, "an empty image was accepted");
  check(std::uint64_t{bitmap->width} * bitmap->height <= kBudget, "an image past the budget was decoded");
  check(bitmap->bgra.size() == std::size_t{bitmap->width} * bitmap->height * 4, "the pixels do not fill the size");
  if (header) check(*header == std::pair(bitmap->width, bitmap->height), "the header and the pixels disagree");
  if (bitmap->premultiplied) {
    for (std::size_t i = 0; i < bitmap->bgra.size(); i += 4) {
      const std::uint8_t alpha = bitmap->bgra[i + 3];
      check(bitmap->bgra[i] <= alpha && bitmap->bgra[i + 1] <= alpha && bitmap->bgra[i + 2] <= alpha,
            "a colour channel is above its alpha");
    }
  }
  auto png = image::encode_png(*bitmap);
  check(png.has_value(), "a decoded image does not encode");
  auto again = image::decode(*png, kBudget);
  check(again && again->width == bitmap->width && again->height == bitmap->height, "the PNG copy reads differently");
  return 0;
}
