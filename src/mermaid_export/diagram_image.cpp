// The bytes of one exported diagram: the themed scene written as SVG, an
// optional solid background, then either the SVG itself (checked by the SVG
// facility) or a PNG rasterized at 1x, 2x or 4x within fixed pixel limits.
#include <cmath>

#include "mermaid_export/mermaid_export.h"
#include "platform/image/image.h"
#include "platform/svg/svg.h"
#include "plovex_diagrams/svg_writer.h"

namespace mermaid_export {

namespace {

std::string hex6(const plovex_diagrams::Rgba& c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t v : {c.r, c.g, c.b}) {
    out += kDigits[v >> 4];
    out += kDigits[v & 15];
  }
  return out;
}

}  // namespace

DiagramExportOptions make_export_options(bool png, bool dark, bool transparent, std::uint8_t scale) {
  DiagramExportOptions o = static_cast<DiagramExportOptions>(scale) << 24;
  if (png) o |= kExportPng;
  if (dark) o |= kExportDark;
  if (transparent) o |= kExportTransparent;
  return o;
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> png_pixel_size(double width, double height,
                                                                                    std::uint8_t scale) {
  const float s = static_cast<float>(scale);
  const float w = std::ceil(static_cast<float>(width) * s);
  const float h = std::ceil(static_cast<float>(height) * s);
  const bool ok = std::isfinite(w) && std::isfinite(h) && w * h <= kMaxPngPixels && w <= kMaxPngSide &&
                  h <= kMaxPngSide && w >= 1.0f && h >= 1.0f;
  if (!ok) return std::unexpected(std::string(kPngTooLarge));
  return std::pair<std::uint32_t, std::uint32_t>{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

std::expected<std::string, std::string> export_diagram_image(std::string_view source, DiagramExportOptions options) {
  const auto theme = theme_render_options(export_is_dark(options));
  auto scene = plovex_diagrams::render(source, theme);
  if (!scene) return std::unexpected(diagnostic_line(diagnostic_from_error(source, scene.error())));

  // The writer draws no background of its own; a solid background is added
  // below as one rectangle so that it covers the padding too.
  auto writer_theme = theme;
  writer_theme.background = plovex_diagrams::Rgba{0xff, 0xff, 0xff, 0xff};
  std::string svg = plovex_diagrams::svg_writer::write_svg(theme_svg_params(theme), *scene, writer_theme);

  if (!export_is_transparent(options)) {
    const std::size_t close = svg.find('>');
    if (close == std::string::npos) return std::unexpected(std::string("Missing SVG root"));
    svg.insert(close + 1, "<rect width=\"100%\" height=\"100%\" fill=\"#" + hex6(theme.background) + "\"/>");
  }

  if (!export_is_png(options)) {
    auto parsed = platform::svg::parse(svg);
    if (!parsed) return std::unexpected("Unable to prepare diagram: " + parsed.error());
    return svg;
  }

  // The rasterizer places text on the central baseline only through this
  // correction; the drawing and its size are otherwise the same.
  auto parsed = platform::svg::parse(platform::svg::with_central_baselines(svg));
  if (!parsed) return std::unexpected("Unable to prepare diagram: " + parsed.error());
  const std::uint8_t scale = export_scale(options);
  if (scale != 1 && scale != 2 && scale != 4) return std::unexpected(std::string(kPngScaleRefused));
  const auto size = parsed->intrinsic_size();
  auto pixels = png_pixel_size(size.width, size.height, scale);
  if (!pixels) return std::unexpected(pixels.error());
  auto bitmap = parsed->rasterize(pixels->first, pixels->second);
  if (!bitmap) {
    // The rasterizer refuses a size it cannot allocate with these texts; any
    // other failure is a drawing it could not render.
    if (bitmap.error() == "invalid raster size" || bitmap.error() == "cannot create a raster of that size")
      return std::unexpected(std::string("Unable to allocate PNG"));
    return std::unexpected("Unable to prepare diagram: " + bitmap.error());
  }
  auto png = platform::image::encode_png(*bitmap);
  if (!png) return std::unexpected("Unable to encode PNG: " + png.error());
  return std::move(*png);
}

}  // namespace mermaid_export
