/*
 * Renders a formula to SVG, optionally turns that into a PNG, and writes the HTML that places such
 * an image in a line of text. Size limits are checked before the costly steps: the formula's own
 * bounds before parsing, the pixel budget before the bitmap is made. The size and baseline in the
 * result stay those of the rendered formula in both formats, so the markup code needs no knowledge
 * of the raster scale. A separate check finds paragraphs that consist of one display formula.
 */
#include "export/math_export.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "export/text_util.h"
#include "nuv_document/lib.h"
#include "nuv_math/formula_renderer.h"
#include "platform/image/image.h"
#include "platform/svg/svg.h"

namespace math_export {

namespace nd = nuv_document;

std::string format_css_number(float value) {
  // Negative zero compares equal to 0 too, so it is written "0" and not "-0".
  if (value == 0) return "0";
  char buf[128];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::expected<FormulaImage, std::string> rasterize_formula(std::string_view tex, bool display, bool raster) {
  auto rendered = render_formula(tex, display);
  if (!rendered) return std::unexpected(rendered.error());
  const nuv_math::RenderedFormula& f = **rendered;
  if (f.width > kMaxFormulaWidth || f.height > kMaxFormulaHeight) return std::unexpected(std::string(kExceedsBounds));
  if (!raster) return FormulaImage{f.svg, f.width, f.height, f.baseline, display};
  auto doc = platform::svg::parse(f.svg);
  if (!doc) return std::unexpected(doc.error());
  // Twice the parsed document's size; the image's stated size stays the
  // rendered formula's.
  auto side = [](double v) -> std::uint32_t {
    double c = std::ceil(kRasterScale * v);
    // The negated test also catches NaN, which becomes 1. Both clamps come before the cast because
    // converting an out-of-range double to an integer is undefined. A side of 10.2 gives 20.4,
    // rounded up to 21.
    if (!(c >= 1)) return 1;
    if (c > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(c);
  };
  const platform::svg::Size parsed = doc->intrinsic_size();
  std::uint32_t w = side(parsed.width), h = side(parsed.height);
  // The product is taken in 64 bits since two clamped sides would overflow 32. A bitmap of 1024 by
  // 1024 meets the budget exactly and is accepted.
  if (std::uint64_t{w} * h > kMaxRasterPixels) return std::unexpected(std::string(kExceedsRasterBudget));
  auto bitmap = doc->rasterize(w, h);
  if (!bitmap) return std::unexpected(bitmap.error().empty() ? std::string(kCannotAllocate) : bitmap.error());
  auto png = platform::image::encode_png(*bitmap);
  if (!png) return std::unexpected(png.error());
  return FormulaImage{std::move(*png), f.width, f.height, f.baseline, display};
}

std::string escape_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Lengths are divided by 12 to become em, so the image scales with the surrounding font. With
// height 30 and baseline 24, vertical-align is -0.5em, which lowers the image until its baseline
// meets that of the text.
std::string wrap_display_math_html(const FormulaImage& image, std::string_view src, std::string_view formula_source) {
  std::string html = "<img class=\"math-formula\" src=\"" + escape_attribute(src) + "\" alt=\"" +
                     escape_attribute(formula_source) + "\" style=\"width: " + format_css_number(image.width / 12) +
                     "em; height: " + format_css_number(image.height / 12) +
                     "em; max-width: 100%; object-fit: contain; vertical-align: " +
                     format_css_number((image.baseline - image.height) / 12) + "em;\" />";
  if (!image.display) return html;
  return "<span class=\"math-display\" style=\"display: block; text-align: center; margin: 0.5em 0;\">" + html +
         "</span>";
}

bool contains_display_math(const nd::BlockData& block) {
  if (block.block_type.kind != nd::BlockType::Kind::Paragraph || block.ranges.empty()) return false;
  for (const nd::StyleRange& r : block.ranges) {
    auto source = nd::math_span_source(r, block.text);
    if (!source || !source->display) continue;
    std::string_view text = block.text;
    // substr throws when its start lies beyond the text, so ranges that do not fit are passed over
    // first.
    if (r.range.start > text.size() || r.range.end > text.size()) continue;
    if (export_print::detail::trim_unicode(text.substr(0, r.range.start)).empty() &&
        export_print::detail::trim_unicode(text.substr(r.range.end)).empty())
      return true;
  }
  return false;
}

}  // namespace math_export
