#include "platform/svg/svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>

namespace platform::svg {
namespace {

std::string take_error(GError* error, std::string_view prefix) {
    std::string text(prefix);
    if (error) {
        text += ": ";
        text += error->message;
        g_error_free(error);
    }
    return text;
}

}  // namespace

struct Document::Impl {
    RsvgHandle* handle = nullptr;
    ~Impl() {
        if (handle) g_object_unref(handle);
    }
};

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

std::expected<Document, std::string> parse(std::string_view bytes, std::size_t max_bytes) {
    if (bytes.size() > max_bytes) return std::unexpected(std::string("SVG document is too large"));
    // A stream without a base file: the renderer then loads no external
    // references (images, stylesheets, fonts by URL).
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), gssize(bytes.size()), nullptr);
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
    g_object_unref(stream);
    if (!handle) return std::unexpected(take_error(error, "invalid SVG document"));
    auto impl = std::make_unique<Document::Impl>();
    impl->handle = handle;
    return Document(std::move(impl));
}

Size Document::intrinsic_size() const {
    gdouble w = 0, h = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(impl_->handle, &w, &h) && w > 0 && h > 0) return {w, h};
    gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(impl_->handle, &has_width, &width, &has_height, &height, &has_viewbox,
                                         &viewbox);
    if (has_viewbox) return {viewbox.width, viewbox.height};
    return {0, 0};
}

std::expected<image::Bitmap, std::string> Document::rasterize(std::uint32_t width, std::uint32_t height) const {
    if (width == 0 || height == 0 || std::uint64_t(width) * height > kMaxRasterPixels)
        return std::unexpected(std::string("invalid raster size"));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::unexpected(std::string("cannot create a raster of that size"));
    }
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, double(width), double(height)};
    GError* error = nullptr;
    // The document is scaled to the viewport; an SVG without a viewBox is
    // stretched from its intrinsic size.
    Size size = intrinsic_size();
    gboolean ok;
    if (size.width > 0 && size.height > 0) {
        cairo_scale(cr, width / size.width, height / size.height);
        RsvgRectangle natural{0, 0, size.width, size.height};
        ok = rsvg_handle_render_document(impl_->handle, cr, &natural, &error);
    } else {
        ok = rsvg_handle_render_document(impl_->handle, cr, &viewport, &error);
    }
    cairo_destroy(cr);
    if (!ok) {
        cairo_surface_destroy(surface);
        return std::unexpected(take_error(error, "SVG rendering failed"));
    }
    cairo_surface_flush(surface);
    image::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.premultiplied = true;
    bitmap.bgra.resize(std::size_t(width) * height * 4);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo's ARGB32 is a native-endian 32-bit word: B, G, R, A bytes on
    // little-endian machines.
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        std::uint8_t* out = bitmap.bgra.data() + std::size_t(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            out[4 * x] = std::uint8_t(p);
            out[4 * x + 1] = std::uint8_t(p >> 8);
            out[4 * x + 2] = std::uint8_t(p >> 16);
            out[4 * x + 3] = std::uint8_t(p >> 24);
        }
    }
    cairo_surface_destroy(surface);
    return bitmap;
}

std::string with_central_baselines(std::string_view svg) {
    // For each <text ...> start tag that carries dominant-baseline="central"
    // and no dy, add dy="0.35em": the central baseline sits that far above
    // the alphabetic one for typical fonts.
    std::string out;
    out.reserve(svg.size() + 64);
    size_t pos = 0;
    for (;;) {
        size_t tag = svg.find("<text", pos);
        if (tag == std::string_view::npos) break;
        size_t after = tag + 5;
        if (after < svg.size() && svg[after] != ' ' && svg[after] != '\t' && svg[after] != '\n' && svg[after] != '>' &&
            svg[after] != '\r') {
            out.append(svg.substr(pos, after - pos));
            pos = after;
            continue;
        }
        size_t close = svg.find('>', after);
        if (close == std::string_view::npos) break;
        std::string_view attributes = svg.substr(after, close - after);
        const bool central = attributes.find("dominant-baseline=\"central\"") != std::string_view::npos ||
                             attributes.find("dominant-baseline='central'") != std::string_view::npos;
        const bool has_dy = attributes.find(" dy=") != std::string_view::npos;
        out.append(svg.substr(pos, after - pos));
        if (central && !has_dy) out += " dy=\"0.35em\"";
        pos = after;
    }
    out.append(svg.substr(pos));
    return out;
}

std::expected<image::Bitmap, std::string> rasterize(std::string_view bytes, std::uint32_t width, std::uint32_t height) {
    auto doc = parse(with_central_baselines(bytes));
    if (!doc) return std::unexpected(doc.error());
    return doc->rasterize(width, height);
}

}  // namespace platform::svg
