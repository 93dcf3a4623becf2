// The vector scene every renderer produces, and the render options every
// layout and renderer reads. Plain values: no references between scenes.
//
// Coordinates are f64 pixels, origin top left, x right, y down.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plovex_diagrams {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  // "#rrggbb" when opaque, else "#rrggbbaa" (lower-case hex).
  std::string to_string() const;
  bool operator==(const Rgba&) const = default;
};

// Every field optional; an absent field writes no SVG attribute.
struct ShapeStyle {
  std::optional<Rgba> fill;  // alpha 0 means "no fill at all"
  std::optional<Rgba> stroke;
  std::optional<double> stroke_width;
  std::optional<std::vector<double>> dash_array;
  std::optional<double> opacity;
  std::vector<std::string> classes;
  bool operator==(const ShapeStyle&) const = default;
};

struct TextFont {
  std::string family;
  double size = 14;
  std::optional<Rgba> fill;
  bool bold = false;
  bool operator==(const TextFont&) const = default;
};

// The default text font: the monospace family list at 14 px, no fill, not bold.
TextFont default_font();
// The default font at `size` with `fill`.
TextFont font_at(double size, std::optional<Rgba> fill, bool bold = false);

enum class TextAnchor : std::uint8_t { Start = 0, Middle = 1, End = 2 };

// Path segments (tags fixed: the variant index is the tag).
struct MoveTo { double x = 0, y = 0; bool operator==(const MoveTo&) const = default; };
struct LineTo { double x = 0, y = 0; bool operator==(const LineTo&) const = default; };
struct CubicTo {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0;
  bool operator==(const CubicTo&) const = default;
};
struct QuadTo { double x1 = 0, y1 = 0, x = 0, y = 0; bool operator==(const QuadTo&) const = default; };
struct ArcTo {
  double rx = 0, ry = 0, x_axis_rotation = 0;
  bool large_arc = false, sweep = false;
  double x = 0, y = 0;
  bool operator==(const ArcTo&) const = default;
};
struct Close { bool operator==(const Close&) const = default; };
using PathSegment = std::variant<MoveTo, LineTo, CubicTo, QuadTo, ArcTo, Close>;

// Marker at one end of a path; the value 9 means none.
enum class MarkerKind : std::uint8_t {
  ArrowPoint = 0,
  ArrowBarb = 1,
  ArrowOpen = 2,
  Circle = 3,
  Cross = 4,
  Aggregation = 5,
  Composition = 6,
  Dependency = 7,
  Extension = 8,
  None = 9,
};
// The SVG id prefix of a marker ("arrow-point", "marker-circle", ...).
const char* marker_name(MarkerKind k);

struct GroupTransform {
  enum class Kind : std::uint8_t { None = 0, Translate = 1, Scale = 2, Rotate = 3 };
  Kind kind = Kind::None;
  // Translate: a = x, b = y. Scale: a = sx, b = sy. Rotate: a = angle in
  // degrees, b = cx, c = cy.
  double a = 0, b = 0, c = 0;
  bool operator==(const GroupTransform&) const = default;
};

struct Rect {
  double cx = 0, cy = 0, width = 0, height = 0, rx = 0, ry = 0;
  ShapeStyle style;
  bool operator==(const Rect&) const = default;
};
struct Circle {
  double cx = 0, cy = 0, r = 0;
  ShapeStyle style;
  bool operator==(const Circle&) const = default;
};
struct Ellipse {
  double cx = 0, cy = 0, rx = 0, ry = 0;
  ShapeStyle style;
  bool operator==(const Ellipse&) const = default;
};
struct Path {
  MarkerKind start_marker = MarkerKind::None;
  MarkerKind end_marker = MarkerKind::None;
  std::vector<PathSegment> segments;
  ShapeStyle style;
  bool operator==(const Path&) const = default;
};
// (x, y) is the anchor point: horizontally per `anchor`, vertically the
// centre of the text block. `text` may hold line-break tags and "*"/"**"
// emphasis marks, which only the SVG writer interprets.
struct Text {
  TextAnchor anchor = TextAnchor::Middle;
  double x = 0, y = 0;
  std::string text;
  TextFont font;
  bool operator==(const Text&) const = default;
};
struct Polygon {
  std::vector<std::pair<double, double>> points;
  ShapeStyle style;
  bool operator==(const Polygon&) const = default;
};
struct ScenePrimitive;
struct Group {
  std::vector<ScenePrimitive> children;
  GroupTransform transform;
  bool operator==(const Group&) const;
};
// A point at angle t lies at (cx + r cos t, cy + r sin t): clockwise on screen.
struct Arc {
  double cx = 0, cy = 0, r = 0, start_angle = 0, end_angle = 0;
  ShapeStyle style;
  bool operator==(const Arc&) const = default;
};

// Tags fixed: the variant index is the tag (Rect 0 ... Arc 7).
struct ScenePrimitive {
  std::variant<Rect, Circle, Ellipse, Path, Text, Polygon, Group, Arc> value;
  ScenePrimitive() = default;
  template <class T>
  ScenePrimitive(T v) : value(std::move(v)) {}  // NOLINT: implicit on purpose
  bool operator==(const ScenePrimitive&) const = default;
};

struct Scene {
  std::vector<ScenePrimitive> items;  // painting order
  double width = 0;
  double height = 0;
  // The scene push: appends one primitive; later items paint over earlier ones.
  template <class T>
  void push(T primitive) { items.emplace_back(std::move(primitive)); }
};

struct RenderOptions {
  std::optional<std::string> font_family;
  std::array<double, 6> font_sizes{18, 18, 18, 18, 18, 18};  // slots 0..5
  double stroke_width = 1.5;
  double padding = 20;
  std::array<Rgba, 26> palette{};
  Rgba background{255, 255, 255, 255};

  // "text size n" (n from 1 to 6) is font_sizes[n - 1]; out-of-range n is clamped.
  double text_size(int n) const;
  // "colour n" (n from 0 to 25) is palette[n]; out-of-range n is clamped.
  const Rgba& colour(int n) const;
};

// Trim length of a marker at `scale` (0 for MarkerKind::None).
double marker_trim_length(MarkerKind k, double scale);

// Shortens an edge path in place so that its markers end on the outline
// they point at: the end first, then the start. A single-segment path is
// never trimmed; scale <= 0 trims nothing.
void trim_path_for_markers(std::vector<PathSegment>& segments, MarkerKind start, MarkerKind end, double scale);

}  // namespace plovex_diagrams
