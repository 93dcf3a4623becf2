/*
 * Renders Mermaid source to themed SVG and turns engine errors into line and column positions.
 * Plain and page-fitting rendering both start in render_svg_with_theme; render_mermaid_svg then
 * reads the drawing size back from the SVG text and may lay a wide flowchart out again through a
 * scene and the SVG writer. Both layouts take their options from theme_render_options, so they
 * share one theme. No state survives a call.
 */
#include "mermaid_export/mermaid_export.h"

#include <array>
#include <cmath>
#include <vector>

#include "plovex_diagrams/svg_writer.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/tokens.h"

namespace mermaid_export {

namespace {

using plovex_diagrams::Rgba;

constexpr Rgba rgba(std::uint32_t rgb, std::uint8_t a) {
  return Rgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
              static_cast<std::uint8_t>(rgb), a};
}

// Slot order is fixed: renderers read colours by number.
constexpr std::array<Rgba, 26> kLightPalette{
    rgba(0xececff, 0xb2), rgba(0x9370db, 0xff), rgba(0x333333, 0xff), rgba(0x333333, 0xff),
    rgba(0x333333, 0xff), rgba(0xf5f3ff, 0xbf), rgba(0x333333, 0xff), rgba(0x9370db, 0xff),
    rgba(0xffffff, 0xcc), rgba(0x9370db, 0xff), rgba(0x333333, 0xff), rgba(0xfff8c8, 0xb2),
    rgba(0xaaaa33, 0xff), rgba(0x333333, 0xff), rgba(0xecf2dc, 0x99), rgba(0xa8ae8e, 0xff),
    rgba(0x333333, 0xff), rgba(0x808080, 0xff), rgba(0x808080, 0xff), rgba(0xafa5c8, 0xff),
    rgba(0xc8bee6, 0xb4), rgba(0x999999, 0xff), rgba(0xc8c8c8, 0xff), rgba(0x787878, 0xff),
    rgba(0xfff8dc, 0xff), rgba(0x505050, 0xff),
};
// Slots match kLightPalette one for one, since readers such as theme_svg_params index the palette
// without knowing the theme.
constexpr std::array<Rgba, 26> kDarkPalette{
    rgba(0x2d2d44, 0xff), rgba(0x7c6fbd, 0xff), rgba(0xcdd6f4, 0xff), rgba(0xa6adc8, 0xff),
    rgba(0xbac2de, 0xff), rgba(0x1e1e2e, 0xcc), rgba(0xcdd6f4, 0xff), rgba(0x7c6fbd, 0xff),
    rgba(0x252538, 0xff), rgba(0x7c6fbd, 0xff), rgba(0xbac2de, 0xff), rgba(0x3e3c28, 0xff),
    rgba(0xaaaa33, 0xff), rgba(0xcdd6f4, 0xff), rgba(0x282b23, 0xff), rgba(0x697055, 0xff),
    rgba(0xcdd6f4, 0xff), rgba(0x585b70, 0xff), rgba(0x585b70, 0xff), rgba(0x645f82, 0xff),
    rgba(0x3c3755, 0xb4), rgba(0x585b70, 0xff), rgba(0x44475a, 0xff), rgba(0x9399b2, 0xff),
    rgba(0x3e3c28, 0xff), rgba(0xa6adc8, 0xff),
};

constexpr double kLineWidth = 1.5;
constexpr double kPadding = 20.0;
// The second layout must beat the first score times this: against 0.5 it needs more than 0.55.
constexpr float kBetterFitFactor = 1.1f;
// The same limit as the 1.25 in page_diagram_scale; if only one changed, layouts would be compared
// at a scale the page does not draw.
constexpr float kMaxFitScale = 1.25f;

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Counts UTF-8 code points by skipping continuation bytes, so the two bytes C3 A9 count once.
std::size_t count_chars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if (!is_continuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

// Both sides of size must be above zero, which svg_view_box_size and the fallback size ensure. A
// 1000 x 100 drawing in a 500 x 700 box scores min(7, 0.5, 1.25) = 0.5.
float fit_score(std::pair<float, float> size, float available_width, float available_height) {
  return std::min(available_height / size.second, std::min(available_width / size.first, kMaxFitScale));
}

bool usable_extent(float v) { return std::isfinite(v) && v > 0.0f; }

}  // namespace

plovex_diagrams::RenderOptions theme_render_options(bool dark) {
  plovex_diagrams::RenderOptions o;
  o.font_family.reset();
  o.font_sizes = {18.0, 18.0, 18.0, 18.0, 18.0, 18.0};
  o.stroke_width = kLineWidth;
  o.padding = kPadding;
  o.palette = dark ? kDarkPalette : kLightPalette;
  o.background = dark ? rgba(0x1e1e2e, 0xff) : rgba(0xffffff, 0xff);
  return o;
}

plovex_diagrams::svg_writer::SvgParams theme_svg_params(const plovex_diagrams::RenderOptions& options) {
  // Padding and line width come from the constants whatever the options hold; only the colour
  // follows the theme passed in.
  return plovex_diagrams::svg_writer::SvgParams{kPadding, kLineWidth, options.palette[3]};
}

MermaidDiagnostic diagnostic_from_error(std::string_view source, const plovex_diagrams::ParseError& error) {
  std::string_view prefix;
  // At or past the end there is no byte to inspect, so the whole source counts as the text before
  // the error.
  if (error.start >= source.size()) {
    prefix = source;
  } else {
    // Steps back to the first byte of a character. In "ab\n\xc3\xa9\xc3\xa9x" offset 6 moves to 5,
    // giving column 2; cutting at 6 would count the half character and give 3.
    std::size_t offset = error.start;
    while (offset > 0 && is_continuation(static_cast<unsigned char>(source[offset]))) --offset;
    prefix = source.substr(0, offset);
  }
  MermaidDiagnostic d;
  d.line = 1;
  for (char c : prefix)
    if (c == '\n') ++d.line;
  const std::size_t last_lf = prefix.rfind('\n');
  const std::string_view tail = last_lf == std::string_view::npos ? prefix : prefix.substr(last_lf + 1);
  d.column = count_chars(tail) + 1;
  d.message = error.kind.message();
  // The offsets stay as the engine reported them, neither stepped back nor limited to the source
  // length.
  d.start = error.start;
  d.end = error.end;
  return d;
}

std::string diagnostic_line(const MermaidDiagnostic& d) {
  return "Line " + std::to_string(d.line) + ", column " + std::to_string(d.column) + ": " + d.message;
}

std::expected<std::string, MermaidDiagnostic> render_svg_with_theme(std::string_view source, bool dark) {
  auto svg = plovex_diagrams::render_svg(source, theme_render_options(dark));
  if (!svg) return std::unexpected(diagnostic_from_error(source, svg.error()));
  return std::move(*svg);
}

std::expected<RenderedDiagram, MermaidDiagnostic> render_mermaid_svg(std::string_view source, bool dark,
                                                                     bool adapt_to_page, float available_width,
                                                                     float available_height) {
  auto first = render_svg_with_theme(source, dark);
  if (!first) return std::unexpected(std::move(first.error()));
  const auto first_size =
      svg_view_box_size(*first).value_or(std::pair<float, float>{kFallbackWidth, kFallbackHeight});
  // The SVG text moves into kept here, so first must not be read below; first_size is a separate
  // copy.
  RenderedDiagram kept{std::move(*first), first_size.first, first_size.second, false};
  if (!adapt_to_page) return kept;
  if (plovex_diagrams::detect_kind(source) != plovex_diagrams::DiagramKind::Flowchart) return kept;
  // Keeps zero and NaN out of fit_score, where a zero height would make both scores 0.
  if (!usable_extent(available_width) || !usable_extent(available_height)) return kept;
  if (!(first_size.first > available_width)) return kept;

  const auto options = theme_render_options(dark);
  // The direction is passed as an argument and overrides the source's own, so the text needs no
  // edit.
  auto scene = plovex_diagrams::render_with_direction(source, options,
                                                      static_cast<std::uint8_t>(plovex_diagrams::Direction::TB));
  // The first layout already rendered, so a failure of the second one keeps
  // it rather than replacing a good picture with an error.
  if (!scene) return kept;
  std::string adapted_svg = plovex_diagrams::svg_writer::write_svg(theme_svg_params(options), *scene, options);
  // Without a usable viewBox both scores are equal, and the factor then makes the test below keep
  // the first layout.
  const auto adapted_size = svg_view_box_size(adapted_svg).value_or(first_size);
  // In a 560 x 700 box, a 1400 x 100 drawing scores 0.4, so the new layout needs more than 0.44:
  // 200 x 1000 scores 0.7 and wins, 200 x 1800 scores about 0.39 and loses.
  if (fit_score(adapted_size, available_width, available_height) >
      fit_score(first_size, available_width, available_height) * kBetterFitFactor) {
    return RenderedDiagram{std::move(adapted_svg), adapted_size.first, adapted_size.second, true};
  }
  return kept;
}

std::string render_svg_or_error_text(std::string_view source, bool dark) {
  auto svg = render_svg_with_theme(source, dark);
  if (!svg) return diagnostic_line(svg.error());
  return std::move(*svg);
}

// Searches the text rather than parsing XML. All four values must be numbers, though the first two
// are then dropped. Only whitespace separates them, so "0,0,10,20" is one piece and gives nullopt.
std::optional<std::pair<float, float>> svg_view_box_size(std::string_view svg) {
  constexpr std::string_view kAttr = "viewBox=\"";
  const std::size_t at = svg.find(kAttr);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = svg.substr(at + kAttr.size());
  if (const std::size_t q = value.find('"'); q != std::string_view::npos) value = value.substr(0, q);
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  while (i < value.size()) {
    while (i < value.size() && is_space(value[i])) ++i;
    const std::size_t start = i;
    while (i < value.size() && !is_space(value[i])) ++i;
    if (i > start) pieces.push_back(value.substr(start, i - start));
  }
  if (pieces.size() != 4) return std::nullopt;
  std::array<double, 4> numbers{};
  for (std::size_t k = 0; k < 4; ++k) {
    auto v = plovex_diagrams::tokens::parse_float(pieces[k]);
    if (!v) return std::nullopt;
    numbers[k] = *v;
  }
  const float w = static_cast<float>(numbers[2]);
  const float h = static_cast<float>(numbers[3]);
  // Checked after narrowing, so a positive double too small for a float, which becomes 0, is
  // refused as well.
  if (!usable_extent(w) || !usable_extent(h)) return std::nullopt;
  return std::pair<float, float>{w, h};
}

// Escapes use the decimal code of the character. Apply it once per source character: a second pass
// would turn "#35;" into "#35;35;".
std::string escape_label_char(char32_t c) {
  switch (c) {
    case U'\n': return "<br/>";
    // Dropped so that CR LF gives one break instead of two; a lone carriage return vanishes.
    case U'\r': return "";
    case U'"': return "#quot;";
    case U'#': return "#35;";
    case U'&': return "#38;";
    case U'(': return "#40;";
    case U')': return "#41;";
    case U'<': return "#60;";
    case U'>': return "#62;";
    case U'[': return "#91;";
    case U'\\': return "#92;";
    case U']': return "#93;";
    case U'{': return "#123;";
    case U'|': return "#124;";
    case U'}': return "#125;";
    default: {
      std::string out;
      plovex_diagrams::append_utf8(out, c);
      return out;
    }
  }
}

}  // namespace mermaid_export
