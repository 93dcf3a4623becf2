// Formulas as images that exporters embed: the SVG of a formula (HTML and
// EPUB) or a PNG at two image pixels per formula pixel (RTF and DOCX), the
// HTML markup of one formula image, and whether a paragraph is a single
// display formula.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "nuv_document/block.h"

namespace math_export {

inline constexpr float kMaxFormulaWidth = 720;
inline constexpr float kMaxFormulaHeight = 256;
inline constexpr std::uint64_t kMaxRasterPixels = 1'048'576;
inline constexpr float kRasterScale = 2;

inline constexpr const char* kExceedsBounds = "formula exceeds export image bounds";
inline constexpr const char* kExceedsRasterBudget = "formula exceeds raster image budget";
inline constexpr const char* kCannotAllocate = "cannot allocate formula image";

struct FormulaImage {
  std::string bytes;     // the SVG document, or a PNG file when a raster was asked for
  float width = 0;       // pixels at 12 px per em
  float height = 0;
  float baseline = 0;    // pixels from the top edge down to the baseline
  bool display = false;
  bool operator==(const FormulaImage&) const = default;
};

// `tex` is the formula without its dollar delimiters.
std::expected<FormulaImage, std::string> rasterize_formula(std::string_view tex, bool display, bool raster);

std::string escape_attribute(std::string_view text);

// An img element (wrapped in a centred span for a display formula).
std::string wrap_display_math_html(const FormulaImage& image, std::string_view src, std::string_view formula_source);

// True for a paragraph that holds only one display formula and white space.
bool contains_display_math(const nuv_document::BlockData& block);

// The shortest decimal form that reads back to the same 32-bit value,
// without an exponent.
std::string format_css_number(float value);

}  // namespace math_export
