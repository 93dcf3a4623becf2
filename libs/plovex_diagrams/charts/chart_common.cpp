/*
 * Implements the text, number, colour and scene helpers the charts share, together with two larger
 * tools: fitting a scene around its texts and keeping labels apart. The readers' helpers return
 * views into the source text and byte offsets that the error builders turn into ParseErrors. The
 * builders fill in plain scene primitives and keep no state. TakenBoxes does keep state: add
 * enters each box under the grid cells it covers, and clear looks only in the cells of the box
 * asked about.
 */
#include "plovex_diagrams/charts/chart_common.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/tokens.h"

#include <algorithm>
#include <cstdint>

namespace plovex_diagrams::charts {

std::string_view trim(std::string_view text) { return tokens::trim(text); }

// Quotes inside the text stay. The result is a view into the caller's text, and a text made only
// of quotes comes back empty.
std::string_view unquote(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

std::optional<double> read_number(std::string_view text) { return tokens::parse_float(text); }

std::optional<double> read_any_number(std::string_view text) {
  if (auto v = tokens::parse_float(text)) return v;
  const bool negative = !text.empty() && text.front() == '-';
  // Only one sign is taken off, so "--inf" does not read. The sign matters for infinity alone;
  // "-nan" gives the same NaN as "nan".
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  const std::string word = ascii_lower(text);
  if (word == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (word == "inf" || word == "infinity")
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  return std::nullopt;
}

// Changes the bytes A to Z and nothing else, so UTF-8 sequences pass through whole and the locale
// plays no part.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "a\r\nb" gives "a" at 0 and "b" at 3. Empty lines in between are kept, so positions in the
// result match line numbers. The views are valid only as long as the source text.
std::vector<SourceLine> split_lines(std::string_view text) {
  std::vector<SourceLine> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    // A carriage return at the very end of the text, with no line feed after it, stays part of the
    // line.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.push_back({line, start});
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return out;
}

ParseError line_error(std::string_view text, std::size_t offset) {
  return ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), offset, offset + 1, text);
}

ParseError missing_header_error(std::string_view text) {
  return ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, std::min<std::size_t>(10, text.size()),
                            text);
}

ParseError limit_error(std::string_view what, std::string_view text, std::size_t offset) {
  return ParseError::create(ErrorKind::unsupported(std::string(what)), offset, offset, text);
}

std::string whole_number_text(double v) {
  if (!std::isfinite(v)) return "0";
  // The C library rounds the exact binary value to nearest, ties to even.
  char buf[400];
  // The largest double has 309 digits before the point, so even with a sign the text fits the
  // buffer and n is its full length.
  int n = std::snprintf(buf, sizeof buf, "%.0f", v);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string one_decimal_text(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[400];
  // Rounding works on the stored binary value: 0.35 is held slightly below 0.35 and gives "0.3".
  int n = std::snprintf(buf, sizeof buf, "%.1f", v);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string shortest_number_text(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[400];
  // to_chars writes no terminating zero, hence the string is built from the range up to p. Very
  // small values need the large buffer: 5e-324 takes 326 characters without an exponent.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, p);
}

// Differs from whole_number_text on exact halves: 2.5 gives 3 here and "2" there.
double round_half_away(double v) { return std::round(v); }

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be private to its source file.
const std::array<Rgba, 8> kSeriesPalette = {
    Rgba{0x4e, 0x79, 0xa7, 255}, Rgba{0xf2, 0x8e, 0x2c, 255}, Rgba{0xe1, 0x57, 0x59, 255},
    Rgba{0x76, 0xb7, 0xb2, 255}, Rgba{0x59, 0xa1, 0x4f, 255}, Rgba{0xed, 0xc9, 0x49, 255},
    Rgba{0xaf, 0x7a, 0xa1, 255}, Rgba{0xff, 0x9d, 0xa7, 255},
};

// Colours repeat after eight series, so index 8 gives the first one again.
const Rgba& series_colour(std::size_t i) { return kSeriesPalette[i % kSeriesPalette.size()]; }

// Each cast keeps the low 8 bits: 0x4e79a7 becomes 0x4e, 0x79 and 0xa7. Bits above the lowest 24
// are dropped.
Rgba rgb(std::uint32_t hex) {
  return Rgba{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
              static_cast<std::uint8_t>(hex), 255};
}

Rgba with_alpha(Rgba c, std::uint8_t a) {
  c.a = a;
  return c;
}

double text_width(std::string_view text, double size) { return measure_text(text, kDefaultMetrics, size).width; }

Text text_at(TextAnchor anchor, double x, double y, std::string text, double size, std::optional<Rgba> colour,
             bool bold) {
  Text t;
  t.anchor = anchor;
  t.x = x;
  t.y = y;
  t.text = std::move(text);
  t.font = font_at(size, colour, bold);
  return t;
}

ShapeStyle fill_style(Rgba fill) {
  ShapeStyle s;
  s.fill = fill;
  return s;
}

ShapeStyle stroke_style(Rgba stroke, double width) {
  ShapeStyle s;
  s.stroke = stroke;
  s.stroke_width = width;
  return s;
}

ShapeStyle fill_stroke_style(Rgba fill, Rgba stroke, double width) {
  ShapeStyle s;
  s.fill = fill;
  s.stroke = stroke;
  s.stroke_width = width;
  return s;
}

Path line_path(double x1, double y1, double x2, double y2, ShapeStyle style) {
  Path p;
  p.segments = {MoveTo{x1, y1}, LineTo{x2, y2}};
  p.style = std::move(style);
  return p;
}

Rect rect_at(double cx, double cy, double w, double h, double radius, ShapeStyle style) {
  Rect r;
  r.cx = cx;
  r.cy = cy;
  r.width = w;
  r.height = h;
  r.rx = radius;
  r.ry = radius;
  r.style = std::move(style);
  return r;
}

// What a, b and c hold depends on the transform's kind: here the angle and the centre, in a
// translation the two offsets.
Group rotated(double degrees, double x, double y, ScenePrimitive child) {
  Group g;
  g.children.push_back(std::move(child));
  g.transform.kind = GroupTransform::Kind::Rotate;
  g.transform.a = degrees;
  g.transform.b = x;
  g.transform.c = y;
  return g;
}

Scene empty_scene(double width, double height) {
  Scene s;
  s.width = width;
  s.height = height;
  return s;
}

// Meant to run after all items are in place: once they are wrapped in a group, a second call finds
// no text at the top level and changes nothing. Callers that keep coordinates of their own must
// add the returned move.
std::pair<double, double> keep_texts_in_view(Scene& scene, double margin) {
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const auto& item : scene.items) {
    const auto* t = std::get_if<Text>(&item.value);
    if (!t || t->text.empty()) continue;
    TextSize m = measure_label(t->text, kDefaultMetrics, t->font.size);
    // x is the left edge, middle or right edge of the text depending on its anchor, while y is
    // taken as its vertical centre.
    double x0 = t->x;
    if (t->anchor == TextAnchor::Middle) x0 -= m.width / 2;
    if (t->anchor == TextAnchor::End) x0 -= m.width;
    min_x = std::min(min_x, x0);
    max_x = std::max(max_x, x0 + m.width);
    min_y = std::min(min_y, t->y - m.height / 2);
    max_y = std::max(max_y, t->y + m.height / 2);
  }
  // Still infinite when there was no text to measure; the scene is then left as it is.
  if (!std::isfinite(min_x)) return {0, 0};
  const double dx = min_x < margin ? margin - min_x : 0, dy = min_y < margin ? margin - min_y : 0;
  // With a margin of 10, a text starting at x = -5 gives dx = 15. The scene grows by that much, or
  // further if the rightmost text needs it, and never shrinks.
  scene.width = std::max(scene.width + dx, max_x + dx + margin);
  scene.height = std::max(scene.height + dy, max_y + dy + margin);
  if (dx > 0 || dy > 0) {
    Group moved;
    moved.transform = {GroupTransform::Kind::Translate, dx, dy, 0};
    moved.children = std::move(scene.items);
    scene.items.clear();
    scene.push(std::move(moved));
  }
  return {dx, dy};
}

// Indents 2, 4 and 7 give a unit of 2, levels 1, 2 and 3, and a base of 1; an indent between two
// levels rounds down. With no lines at all, base stays at SIZE_MAX.
OutlineLevels outline_levels(const std::vector<std::size_t>& indents) {
  std::size_t unit = 0;
  for (std::size_t indent : indents)
    if (indent > 0 && (unit == 0 || indent < unit)) unit = indent;
  if (unit == 0) unit = 4;
  OutlineLevels out;
  out.base = SIZE_MAX;
  for (std::size_t indent : indents) {
    out.levels.push_back(indent / unit);
    out.base = std::min(out.base, out.levels.back());
  }
  // Needs its own pass because the base is known only after every line has been seen. No level is
  // below the base, so the subtraction cannot wrap.
  for (std::size_t i = 0; i < out.levels.size() && !out.too_deep; ++i)
    if (out.levels[i] - out.base > kMaxDepth) out.too_deep = i;
  return out;
}


namespace {

// Calls f with the key of every 40 x 40 cell the box covers (none for a box
// that is not finite or lies absurdly far out).
template <class F>
void for_cells(const LabelBox& b, F&& f) {
  constexpr double kCell = 40, kFar = 1e9;
  // Written as a negated "all within" test so that NaN, which fails every comparison, is turned
  // away too.
  if (!(std::abs(b.left) < kFar && std::abs(b.right) < kFar && std::abs(b.top) < kFar && std::abs(b.bottom) < kFar))
    return;
  // floor keeps negative coordinates in cells of their own: -10 falls in cell -1, where a plain
  // cast would put it in cell 0.
  const auto x0 = static_cast<std::int64_t>(std::floor(b.left / kCell)),
             x1 = static_cast<std::int64_t>(std::floor(b.right / kCell)),
             y0 = static_cast<std::int64_t>(std::floor(b.top / kCell)),
             y1 = static_cast<std::int64_t>(std::floor(b.bottom / kCell));
  // Two distant cells can share a key, such as (1000003, 0) and (0, 1). This brings in extra
  // candidates but no wrong answer, since clear compares the boxes themselves.
  for (auto y = y0; y <= y1; ++y)
    for (auto x = x0; x <= x1; ++x) f(y * 1'000'003 + x);
}

}  // namespace

// A box's number is its place in the order of adding, and this is what `except` refers to. A box
// too far out gets a number but no cells, so clear never finds it.
void TakenBoxes::add(const LabelBox& b) {
  const std::size_t id = boxes_.size();
  boxes_.push_back(b);
  for_cells(b, [&](std::int64_t key) { cells_[key].push_back(id); });
}

// The budget is passed by reference, so several calls can draw on one allowance. A box sharing
// several cells with `b` is compared and charged once for each. With 5 left and two cells of two
// boxes each, the first cell leaves 2 and the second 1, too few for its boxes, so the answer is
// false.
bool TakenBoxes::clear(const LabelBox& b, std::size_t except, std::size_t& budget) const {
  bool clear = true;
  for_cells(b, [&](std::int64_t key) {
    // for_cells cannot be stopped from inside, so the remaining cells are passed over without
    // charge once the answer is known.
    if (!clear) return;
    if (budget == 0) {
      clear = false;
      return;
    }
    --budget;
    auto it = cells_.find(key);
    if (it == cells_.end()) return;
    if (budget < it->second.size()) {
      clear = false;
      return;
    }
    budget -= it->second.size();
    for (std::size_t id : it->second)
      if (id != except && boxes_[id].meets(b)) clear = false;
  });
  return clear;
}

}  // namespace plovex_diagrams::charts
