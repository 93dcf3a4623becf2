// Helpers shared by the chart kinds: the text rules of the chart readers
// (trim, unquote, numbers, line splitting), the number texts the renderers
// write, the series palette, the limits every chart reader enforces and a few
// small scene builders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::charts {

// --- limits (checked by the readers; going past one is a ParseError) ---
// Items of one chart: tasks, slices, cards, fields, points, flows, tiles,
// values, curves, sets and unions, tree nodes.
inline constexpr std::size_t kMaxItems = 20000;
// Nesting of treemap and tree view outlines below their base level.
inline constexpr std::size_t kMaxDepth = 64;
// Packet rows (32 bits each).
inline constexpr std::uint64_t kMaxPacketRows = 10000;
// Radar rings and scale values.
inline constexpr std::uint64_t kMaxRadarTicks = 1000;
// Ticks on a Gantt time axis and an XY value axis.
inline constexpr std::int64_t kMaxGanttTicks = 1000;
inline constexpr int kMaxValueTicks = 1000;

// --- text rules ---
// Unicode white space removed at both ends.
std::string_view trim(std::string_view text);
// Every double quote removed at both ends.
std::string_view unquote(std::string_view text);
// Both of the above: trim, then unquote.
inline std::string_view trim_unquote(std::string_view text) { return unquote(trim(text)); }
// Decimal floating-point number (optional sign, digits with an optional
// fraction and exponent). The whole text must read; infinities, NaN and
// values that overflow do not read.
std::optional<double> read_number(std::string_view text);
// As read_number, and also the words inf, infinity and nan in any letter
// case (after an optional sign), which give a non-finite value. Callers keep
// such values out of the drawing.
std::optional<double> read_any_number(std::string_view text);
// ASCII lower case copy.
std::string ascii_lower(std::string_view text);

struct SourceLine {
  std::string_view text;  // without the line feed and a carriage return before it
  std::size_t offset = 0;  // byte offset of the line's first byte
};
// Lines end at a line feed; a carriage return before it is dropped; the text
// after the last line feed is a line when it is not empty.
std::vector<SourceLine> split_lines(std::string_view text);

// --- errors ---
// UnexpectedToken spanning one byte at `offset`.
ParseError line_error(std::string_view text, std::size_t offset);
// UnexpectedToken from 0 to the smaller of 10 and the text length.
ParseError missing_header_error(std::string_view text);
// A limit exceeded, reported at `offset`.
ParseError limit_error(std::string_view what, std::string_view text, std::size_t offset);

// --- number texts ---
// The nearest whole number, an exact half going to the even neighbour
// (2.5 -> "2", -0.4 -> "-0"); non-finite values are written "0".
std::string whole_number_text(double v);
// Exactly one decimal, rounded from the exact value, ties to even (0.25 -> "0.2").
std::string one_decimal_text(double v);
// Shortest decimal text that reads back as the same value, never with an
// exponent and without a point for whole values (42, 42.5).
std::string shortest_number_text(double v);
// Nearest whole number with halves away from zero.
double round_half_away(double v);

// --- colours ---
extern const std::array<Rgba, 8> kSeriesPalette;
const Rgba& series_colour(std::size_t i);
Rgba rgb(std::uint32_t hex);  // 0xrrggbb, opaque
Rgba with_alpha(Rgba c, std::uint8_t a);

// --- text ---
// Width of a text in the default family at `size` (the fixed width table).
double text_width(std::string_view text, double size);
Text text_at(TextAnchor anchor, double x, double y, std::string text, double size, std::optional<Rgba> colour,
             bool bold);

// --- shapes ---
ShapeStyle fill_style(Rgba fill);
ShapeStyle stroke_style(Rgba stroke, double width);
ShapeStyle fill_stroke_style(Rgba fill, Rgba stroke, double width);
Path line_path(double x1, double y1, double x2, double y2, ShapeStyle style);
Rect rect_at(double cx, double cy, double w, double h, double radius, ShapeStyle style);
// A Group rotated by `degrees` about (x, y) holding one primitive.
Group rotated(double degrees, double x, double y, ScenePrimitive child);
// Texts of the scene's top level that reach past its edges: the scene grows
// to hold them with `margin` to spare, and when one starts left of or above
// the margin everything moves right or down in one translated group.
// Returns the move (dx, dy).
std::pair<double, double> keep_texts_in_view(Scene& scene, double margin = 10);
// The empty scene of a chart with nothing to draw.
Scene empty_scene(double width = 100, double height = 50);

// Levels of the lines of an indented outline: the smallest positive indent
// is one level (4 bytes when no line is indented). `base` is the smallest
// level; `too_deep` names the first line more than kMaxDepth levels below it.
struct OutlineLevels {
  std::vector<std::size_t> levels;
  std::size_t base = 0;
  std::optional<std::size_t> too_deep;
};
OutlineLevels outline_levels(const std::vector<std::size_t>& indents);

// Labels kept apart: a box and whether it meets another.
struct LabelBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool meets(const LabelBox& o) const {
    return std::min(right, o.right) > std::max(left, o.left) && std::min(bottom, o.bottom) > std::max(top, o.top);
  }
};


// Boxes already standing, found by the 40 x 40 cells they cover.
class TakenBoxes {
 public:
  void add(const LabelBox& b);
  // Whether `b` meets no standing box but the one numbered `except`; every
  // cell looked in and every box compared take one from `budget`, and with
  // the budget spent the answer is false.
  bool clear(const LabelBox& b, std::size_t except, std::size_t& budget) const;

 private:
  std::vector<LabelBox> boxes_;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> cells_;
};

}  // namespace plovex_diagrams::charts
