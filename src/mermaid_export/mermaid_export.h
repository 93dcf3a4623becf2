// The editor's one entry into the diagram engine for Mermaid text that has to
// become SVG: block previews and their measurement, pagination, the document
// exports, the diagram editors and the diagram image export. Everything here
// is a pure function (text in, text or values out) and may run on any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"
#include "plovex_diagrams/svg_writer.h"

namespace mermaid_export {

// A diagram error as the editor shows it.
struct MermaidDiagnostic {
  std::string message;     // the error kind's text alone, e.g. "unexpected token"
  std::size_t start = 0;   // byte offsets into the Mermaid source
  std::size_t end = 0;
  std::size_t line = 1;    // 1-based
  std::size_t column = 1;  // 1-based, in characters
  bool operator==(const MermaidDiagnostic&) const = default;
};

struct RenderedDiagram {
  std::string svg;
  float width = 0;   // drawing size in SVG user units (pixels)
  float height = 0;
  bool adapted = false;  // the page-fitting layout replaced the source's own
};

// Size used by every caller when an SVG carries no usable viewBox.
inline constexpr float kFallbackWidth = 640.0f;
inline constexpr float kFallbackHeight = 180.0f;

// The built-in light or dark palette with the editor's sizes and spacing.
plovex_diagrams::RenderOptions theme_render_options(bool dark);

// The SVG writer settings every themed rendering uses: padding 20, line
// width 1.5 and palette slot 3 as the default arrowhead colour.
plovex_diagrams::svg_writer::SvgParams theme_svg_params(const plovex_diagrams::RenderOptions& options);

// Rendering without page fitting (diagram editors, editable model).
std::expected<std::string, MermaidDiagnostic> render_svg_with_theme(std::string_view source, bool dark);

// Rendering for display and export. With adapt_to_page, a flowchart wider than
// the available box is laid out again top to bottom and kept when it fits
// more than 10 % better. The source text is never changed.
std::expected<RenderedDiagram, MermaidDiagnostic> render_mermaid_svg(std::string_view source, bool dark,
                                                                     bool adapt_to_page, float available_width,
                                                                     float available_height);

// The factor a rendered diagram is drawn at on a page: as wide as the
// diagram width allows but enlarged at most 1.25 times, and no taller than
// the height limit. Page measurement and the page drawing both size a
// diagram by it, so that a page holds what it draws.
inline float page_diagram_scale(float width, float height, float max_width, float max_height) {
  return std::min(max_height / std::max(height, 1.0f), std::min(max_width / std::max(width, 1.0f), 1.25f));
}

// The SVG, or "Line <l>, column <c>: <message>".
std::string render_svg_or_error_text(std::string_view source, bool dark);

// "Line <l>, column <c>: <message>" for a diagnostic.
std::string diagnostic_line(const MermaidDiagnostic& diagnostic);

MermaidDiagnostic diagnostic_from_error(std::string_view source, const plovex_diagrams::ParseError& error);

// Width and height from the first viewBox of an SVG document.
std::optional<std::pair<float, float>> svg_view_box_size(std::string_view svg);

// The escaped form of one label character for Mermaid source ("#quot;" for a
// double quote, "<br/>" for a line feed, nothing for a carriage return, ...).
std::string escape_label_char(char32_t c);

// ---- Diagram image export ---------------------------------------------------

// One 32-bit word: bit 0 PNG (else SVG), bit 8 dark palette, bit 16 transparent
// background, bits 24..31 the PNG scale factor (1, 2 or 4).
using DiagramExportOptions = std::uint32_t;

inline constexpr DiagramExportOptions kExportPng = 1u << 0;
inline constexpr DiagramExportOptions kExportDark = 1u << 8;
inline constexpr DiagramExportOptions kExportTransparent = 1u << 16;

DiagramExportOptions make_export_options(bool png, bool dark, bool transparent, std::uint8_t scale);
inline bool export_is_png(DiagramExportOptions o) { return (o & kExportPng) != 0; }
inline bool export_is_dark(DiagramExportOptions o) { return (o & kExportDark) != 0; }
inline bool export_is_transparent(DiagramExportOptions o) { return (o & kExportTransparent) != 0; }
inline std::uint8_t export_scale(DiagramExportOptions o) { return static_cast<std::uint8_t>(o >> 24); }

inline constexpr float kMaxPngSide = 16384.0f;
inline constexpr float kMaxPngPixels = 32000000.0f;

inline constexpr std::string_view kPngTooLarge =
    "PNG is too large (maximum 16,384 px per side and 32 megapixels). Choose a smaller scale or SVG.";
inline constexpr std::string_view kPngScaleRefused = "Choose PNG scale 1\u00d7, 2\u00d7 or 4\u00d7";
inline constexpr std::string_view kPngLimitNote =
    "PNG limit: 16,384 px per side and 32 megapixels. For larger diagrams choose SVG.";

// Pixel size of a drawing of width x height at the given scale: each side
// rounded up; refused (with kPngTooLarge) outside 1..16,384 px per side, above
// 32,000,000 pixels, or when not finite.
std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> png_pixel_size(double width, double height,
                                                                                    std::uint8_t scale);

// The bytes of a PNG or SVG file for one diagram, or a one-line failure text.
// Writes no file; safe on any thread.
std::expected<std::string, std::string> export_diagram_image(std::string_view source, DiagramExportOptions options);

}  // namespace mermaid_export
