// SVG documents: parsing with a size cap and no external resources, the
// intrinsic size, and rasterizing at an exact pixel size.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/image/image.h"

namespace platform::svg {

inline constexpr std::size_t kDefaultMaxSvgBytes = std::size_t{16} << 20;
inline constexpr std::uint64_t kMaxRasterPixels = std::uint64_t{64} << 20;
// Elements a document may hold, and elements drawn once every reference
// (<use>, href="#...", url(#...)) is followed; documents above either are
// refused before the renderer sees them.
inline constexpr std::uint64_t kMaxSvgElements = 100'000;
inline constexpr std::uint64_t kMaxSvgInstances = 200'000;

struct Size {
    double width = 0;
    double height = 0;
};

// A parsed SVG document; immutable and usable from one thread at a time.
class Document {
public:
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;

    // The size in CSS pixels from width/height, falling back to the viewBox.
    Size intrinsic_size() const;

    // Renders the document scaled to fill exactly width x height pixels
    // (premultiplied BGRA).
    std::expected<image::Bitmap, std::string> rasterize(std::uint32_t width, std::uint32_t height) const;

private:
    friend std::expected<Document, std::string> parse(std::string_view, std::size_t);
    struct Impl;
    explicit Document(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// What a document asks the renderer to do: its elements, and the elements
// drawn when every reference is followed (counted up to
// kMaxSvgInstances + 1; a reference that loops back is not followed).
struct ElementCounts {
    std::uint64_t elements = 0;
    std::uint64_t instances = 0;
};
ElementCounts count_elements(std::string_view bytes);

// The whole pixels of a raster of this size: each side rounded, at least
// 1, and refused when not a finite number or when the raster would exceed
// kMaxRasterPixels.
struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
std::expected<PixelSize, std::string> pixel_size(Size size);

// Parses SVG bytes. References to other files or addresses are not loaded.
// Documents over the element limits above are refused.
std::expected<Document, std::string> parse(std::string_view bytes, std::size_t max_bytes = kDefaultMaxSvgBytes);

// For rasterizing only: text placed with dominant-baseline="central" is
// moved down to where that baseline puts it, since the renderer ignores the
// attribute. The SVG given to exports keeps the original text.
std::string with_central_baselines(std::string_view svg);

// Parses, corrects central baselines and rasterizes in one step.
std::expected<image::Bitmap, std::string> rasterize(std::string_view bytes, std::uint32_t width, std::uint32_t height);

}  // namespace platform::svg
