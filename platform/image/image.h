// Raster images: format sniffing, decoding (PNG, JPEG, GIF and WebP, first
// frame) within a pixel budget, and PNG / JPEG encoding.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace platform::image {

enum class Format { Png, Jpeg, Gif, Webp };

// The format the bytes' signature names, if any.
std::optional<Format> sniff(std::string_view bytes);
std::string_view format_name(Format format);  // "png", "jpeg", "gif", "webp"

// Pixels as 8-bit B, G, R, A per pixel, rows top to bottom, no padding.
struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool premultiplied = true;  // colour channels already multiplied by alpha
    std::vector<std::uint8_t> bgra;
};

// Images above this many pixels are refused before decoding.
inline constexpr std::uint64_t kDefaultPixelBudget = std::uint64_t{64} << 20;

// Decodes the first frame into premultiplied BGRA.
std::expected<Bitmap, std::string> decode(std::string_view bytes, std::uint64_t pixel_budget = kDefaultPixelBudget);

// Width and height from the header alone.
std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> dimensions(std::string_view bytes);

// What the picture holds, for how it is compressed. Any picture: rows
// filtered as chosen row by row, at zlib's default level (best for
// photographs). A drawing of flat colours (a rendered diagram): rows left as
// they are, which compresses it smaller and faster, at a fast level, which
// takes about half the time of the default level for about a fifth more
// bytes.
enum class PngContent : std::uint8_t { Any, Drawing };

// PNG with straight (not premultiplied) alpha.
std::expected<std::string, std::string> encode_png(const Bitmap& bitmap, PngContent content = PngContent::Any);
// JPEG at the given quality (1-100); alpha is dropped onto white.
std::expected<std::string, std::string> encode_jpeg(const Bitmap& bitmap, int quality = 90);

}  // namespace platform::image
