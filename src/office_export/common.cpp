/*
 * Validates and converts the page setup, makes text fit for XML, pairs inline runs with rendered
 * formulas, and wraps the highlighter and the ZIP writer. The XML functions share one character
 * test and the platform's UTF-8 decoder, and each loop steps at least one byte per character, so
 * malformed text cannot stall it. Sizes in twips are rounded and clamped by one conversion
 * function. Apart from the shared highlight cache, results depend on the arguments alone.
 */
#include "office_export/common.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

#include "document_style/document_style.h"
#include "platform/unicode/unicode.h"

namespace office_export {

namespace nd = nuv_document;

// Paper millimetres convert straight to twips, while margins in sheet pixels go through
// points_per_pixel and then 20 twips per point. The default setup gives a page of 11906 by 16838
// twips, about 0.827 points per pixel, and side margins of 1323 twips.
std::expected<PageGeometry, std::string> page_geometry(const ExportPageSetup& p) {
  const float values[] = {p.paper_width_mm, p.paper_height_mm, p.sheet_width,  p.margin_left,
                          p.margin_right,   p.margin_top,      p.margin_bottom};
  // An infinite paper height would pass every comparison below, so values that are not finite are
  // refused first.
  for (float v : values)
    if (!std::isfinite(v)) return std::unexpected(std::string(kNoContentSpace));
  if (!(p.paper_width_mm > 0) || !(p.paper_height_mm > 0) || !(p.sheet_width > 0) || p.margin_left < 0 ||
      p.margin_right < 0 || p.margin_top < 0 || p.margin_bottom < 0)
    return std::unexpected(std::string(kNoContentSpace));
  const float sheet_height = p.paper_height_mm * p.sheet_width / p.paper_width_mm;
  // Margins that exactly fill the sheet are refused too. The default sheet is 297 * 720 / 210,
  // about 1018 pixels high, so top and bottom must add up to less than that.
  if (!(p.margin_top + p.margin_bottom < sheet_height) || !(p.margin_left + p.margin_right < p.sheet_width))
    return std::unexpected(std::string(kNoContentSpace));
  PageGeometry g;
  g.page_width = to_u32(p.paper_width_mm * 1440.0f / 25.4f);
  g.page_height = to_u32(p.paper_height_mm * 1440.0f / 25.4f);
  g.points_per_pixel = 72.0f * p.paper_width_mm / 25.4f / p.sheet_width;
  g.margin_left = to_u32(p.margin_left * g.points_per_pixel * 20.0f);
  g.margin_right = to_u32(p.margin_right * g.points_per_pixel * 20.0f);
  g.margin_top = to_u32(p.margin_top * g.points_per_pixel * 20.0f);
  g.margin_bottom = to_u32(p.margin_bottom * g.points_per_pixel * 20.0f);
  g.content_width = p.sheet_width - p.margin_left - p.margin_right;
  return g;
}

// Makes none of page_geometry's checks: margins that are too large give a negative size. The
// default setup gives 560 by about 906 pixels.
ContentSize content_size(const ExportPageSetup& p) {
  const float sheet_height = p.paper_width_mm > 0 ? p.paper_height_mm * p.sheet_width / p.paper_width_mm : 0;
  return {p.sheet_width - p.margin_left - p.margin_right, sheet_height - p.margin_top - p.margin_bottom};
}

std::uint32_t to_u32(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  double r = std::round(value);
  // Casting a double beyond the target's range is undefined, so the limit is tested before the
  // cast.
  if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

std::uint32_t to_u32_floor(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// The offset must lie below text.size(), since the first byte is read unchecked.
Utf8Char decode_utf8(std::string_view text, std::size_t at) {
  unsigned char b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return {b, 1};
  auto cp = platform::unicode::decode(text, at);
  // A length of 0 is raised to 1 so that callers adding it to their offset move on.
  return {cp.valid ? cp.value : U'\uFFFD', cp.length == 0 ? 1 : cp.length};
}

namespace {

// Tests decoded values only; surrogates and malformed bytes have to be caught through the
// decoder's valid flag.
bool xml_allowed(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

void append_escaped_xml(std::string& out, std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // Copy the stretch that needs nothing.
    std::size_t j = i;
    // Tab, line feed and carriage return end the stretch as well; the branch for c < 0x80 then
    // keeps them and drops the other controls.
    while (j < n) {
      unsigned char c = static_cast<unsigned char>(text[j]);
      if (c >= 0x80 || c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') break;
      ++j;
    }
    out.append(text.data() + i, j - i);
    i = j;
    if (i >= n) break;
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '"': out += "&quot;"; ++i; continue;
      case '\'': out += "&apos;"; ++i; continue;
      default: break;
    }
    if (c < 0x80) {
      if (xml_allowed(c)) out += static_cast<char>(c);
      ++i;
      continue;
    }
    auto cp = platform::unicode::decode(text, i);
    std::size_t len = cp.length == 0 ? 1 : cp.length;
    if (!cp.valid) {
      out += "\xEF\xBF\xBD";
    } else if (xml_allowed(cp.value)) {
      out.append(text.data() + i, len);
    }
    i += len;
  }
}

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  append_escaped_xml(out, text);
  return out;
}

std::string xml_clean(std::string_view text) {
  // Text that needs no change, the empty text included, is copied whole without the second pass.
  if (is_valid_xml_text(text)) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    auto cp = platform::unicode::decode(text, i);
    std::size_t len = cp.length == 0 ? 1 : cp.length;
    if (!cp.valid)
      out += "\xEF\xBF\xBD";
    else if (xml_allowed(cp.value))
      out.append(text.data() + i, len);
    i += len;
  }
  return out;
}

bool is_valid_xml_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (!xml_allowed(b)) return false;
      ++i;
      continue;
    }
    auto cp = platform::unicode::decode(text, i);
    if (!cp.valid || !xml_allowed(cp.value)) return false;
    i += cp.length == 0 ? 1 : cp.length;
  }
  return true;
}

// Bytes of multi-byte characters lie outside A to Z, so UTF-8 stays intact.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim_white(std::string_view text) { return document_style::trim_unicode_space(text); }

bool is_blank(std::string_view text) { return trim_white(text).empty(); }

// Only the two bare generic names are recognised, in any case and with white space around them: "
// SERIF " gives Serif, while "sans-serif" gives System.
std::string normalize_font_family(std::string_view family) {
  std::string lower = ascii_lower(trim_white(family));
  if (lower == "serif") return "Serif";
  if (lower == "monospace") return "Monospace";
  return "System";
}

std::string format_float(float value) { return math_export::format_css_number(value); }

std::vector<FormulaRun> prepare_formula_runs(std::vector<nd::InlineRun> runs, std::string_view text,
                                             std::span<const nd::StyleRange> ranges, bool png) {
  std::vector<FormulaRun> out;
  out.reserve(runs.size());
  bool any_math = false;
  // Without a math range no run has to be located, which spares the text search for ordinary
  // paragraphs.
  for (const nd::StyleRange& r : ranges) any_math = any_math || r.style.kind == nd::InlineStyle::Kind::Math;
  std::size_t offset = 0;
  for (nd::InlineRun& run : runs) {
    FormulaRun fr;
    if (any_math && !run.text.empty()) {
      // Raw inline HTML has no run, so a run's place is found from where
      // the previous one ended.
      std::size_t at = text.find(run.text, offset);
      if (at != std::string_view::npos) {
        std::size_t end = at + run.text.size();
        offset = end;
        for (const nd::StyleRange& r : ranges) {
          // Only a range covering exactly this run can supply its formula.
          if (r.range.start != at || r.range.end != end) continue;
          auto source = nd::math_span_source(r, text);
          if (!source) continue;
          auto image = math_export::rasterize_formula(source->tex, source->display, png);
          if (image)
            fr.formula = std::move(*image);
          else
            fr.note = "Formula: " + image.error() + "; exporting LaTeX as text.";
          // The first range with a source settles the run, whether rendering worked or not; on
          // failure the run keeps its text beside the note.
          break;
        }
      }
    }
    fr.run = std::move(run);
    out.push_back(std::move(fr));
  }
  return out;
}

highlight::SharedResult highlight_code_block(const nd::BlockType& type, std::string_view code) {
  // Nothing here sets the flag, so this call never cancels the highlighting.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  return highlight::highlight_cached_for_export(*highlight::shared_cache(), nd::code_language(type), code, cancel);
}

// The spans point into the result, so the caller must keep that alive while using them.
std::span<const highlight::HighlightSpan> result_spans(const highlight::SharedResult& result) {
  if (!result || !result->status || !result->spans) return {};
  return *result->spans;
}

std::expected<void, std::string> zip_add_entry(ZipWriter& writer, std::string_view name, std::string_view data) {
  auto added = writer.add_entry(name, data);
  if (!added) return std::unexpected("The export is too large for its archive (entry " + std::string(name) + ")");
  return {};
}

std::string zip_finish(ZipWriter&& writer) { return std::move(writer).finish(); }

}  // namespace office_export
