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

// Parses SVG bytes. References to other files or addresses are not loaded.
std::expected<Document, std::string> parse(std::string_view bytes, std::size_t max_bytes = kDefaultMaxSvgBytes);

// For rasterizing only: text placed with dominant-baseline="central" is
// moved down to where that baseline puts it, since the renderer ignores the
// attribute. The SVG given to exports keeps the original text.
std::string with_central_baselines(std::string_view svg);

// Parses, corrects central baselines and rasterizes in one step.
std::expected<image::Bitmap, std::string> rasterize(std::string_view bytes, std::uint32_t width, std::uint32_t height);

}  // namespace platform::svg
