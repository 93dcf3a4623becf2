// The backend-neutral result of painting a frame: primitives in paint order,
// each with the clip rectangle it is drawn through and the layer it belongs to.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/text/text_system.h"
#include "platform/ui/geometry.h"
#include "platform/ui/style.h"

namespace platform::ui {

struct Bitmap {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;  // premultiplied, row-major, 4 bytes per pixel
};

// Where an image comes from.
struct ImageSource {
  enum class Kind : uint8_t { Path, Uri, Asset, Bytes, Svg, Bitmap };
  Kind kind = Kind::Path;
  std::string text;                                   // path, URI, asset path or SVG source
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // Bytes
  std::shared_ptr<const Bitmap> bitmap;               // Bitmap
  static ImageSource path(std::string p) { return {Kind::Path, std::move(p), {}, {}}; }
  static ImageSource uri(std::string u) { return {Kind::Uri, std::move(u), {}, {}}; }
  static ImageSource asset(std::string a) { return {Kind::Asset, std::move(a), {}, {}}; }
  static ImageSource svg(std::string source) { return {Kind::Svg, std::move(source), {}, {}}; }
  static ImageSource from_bytes(std::vector<uint8_t> b) {
    return {Kind::Bytes, {}, std::make_shared<const std::vector<uint8_t>>(std::move(b)), {}};
  }
  static ImageSource from_bitmap(std::shared_ptr<const Bitmap> b) { return {Kind::Bitmap, {}, {}, std::move(b)}; }
  // A key identifying the source for caches.
  std::string cache_key() const;
};

struct QuadPrimitive {
  Bounds bounds;
  std::optional<Hsla> background;
  Hsla border_color;
  Edges border_widths;
  Corners corner_radii;
};

struct ShadowPrimitive {
  Bounds bounds;
  Corners corner_radii;
  BoxShadow shadow;
};

// One shaped line; rows are `line_height` tall from `origin` (the top-left of
// row 0). `row_offsets[k]` shifts row k horizontally (alignment).
struct TextPrimitive {
  Point origin;
  float line_height = 0;
  platform::text::Line line;
  std::vector<float> row_offsets;
};

struct SvgPrimitive {
  Bounds bounds;
  std::string asset;
  std::optional<Hsla> color;  // tint
};

struct ImagePrimitive {
  Bounds bounds;
  ImageSource source;
  Corners corner_radii;
  bool grayscale = false;
};

// Colours along a line (linear) or out from a centre (radial), at offsets
// from 0 to 1; coordinates in the units of the path it fills.
struct GradientStop {
  float offset = 0;
  Hsla color;
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

struct Gradient {
  enum class Kind : uint8_t { Linear, Radial };
  Kind kind = Kind::Linear;
  Point start, end;  // linear: from start to end; radial: centre at start
  float radius = 0;  // radial
  std::vector<GradientStop> stops;
  static Gradient linear(Point from, Point to, std::vector<GradientStop> stops) {
    return {Kind::Linear, from, to, 0, std::move(stops)};
  }
  static Gradient radial(Point center, float radius, std::vector<GradientStop> stops) {
    return {Kind::Radial, center, center, radius, std::move(stops)};
  }
  friend bool operator==(const Gradient&, const Gradient&) = default;
};

enum class LineJoin : uint8_t { Round, Miter, Bevel };
enum class LineCap : uint8_t { Round, Butt, Square };

// Polylines kept across frames (a canvas layer's flattened paths): every
// subpath starts at one of `subpath_starts` (the first at 0).
struct PathGeometry {
  std::vector<Point> points;
  std::vector<uint32_t> subpath_starts;
  bool closed = false;
  Bounds bounds;  // of the points (a backend skips what falls outside its clip)
};

// A polyline or polygon in window coordinates.
struct PathPrimitive {
  std::vector<Point> points;
  bool closed = false;
  std::optional<Hsla> fill;
  std::optional<Hsla> stroke;
  float stroke_width = 1;
  // Indices into `points` where further subpaths begin (each closed when
  // `closed`); the fill then follows the non-zero rule when `nonzero`, else
  // the even-odd rule.
  std::vector<uint32_t> subpath_starts;
  bool nonzero = false;
  // When set, drawn instead of `points`, `subpath_starts` and `closed`:
  // polylines in path units shared across frames, mapped to the window by
  // `transform` (a pan or zoom changes only the transform). Stroke widths
  // and gradients are in the same units.
  std::shared_ptr<const PathGeometry> geometry;
  Transform transform;
  // A fill by a gradient (instead of `fill`).
  std::optional<Gradient> fill_gradient;
  LineJoin join = LineJoin::Round;
  LineCap cap = LineCap::Round;
  float miter_limit = 4;
  // Only what falls inside these polygons (non-zero rule; path units under
  // `transform` too) is drawn.
  std::shared_ptr<const PathGeometry> clip_path;
};

// A rectangle with rounded corners, in window coordinates.
struct RoundedRect {
  Bounds bounds;
  Corners corner_radii;
  friend bool operator==(const RoundedRect&, const RoundedRect&) = default;
};

// The inside of a box's border: `bounds` less the border widths, each corner's
// radius less the larger of its two adjacent widths.
RoundedRect padding_shape(const Bounds& bounds, const Edges& borders, const Corners& radii);

// Primitives painted together onto a surface of their own, which is then cut
// and blended as one: a group fades as a whole (overlapping children do not
// show through each other) and a rounded clip cuts its content with smooth
// corners. Layers nest; their primitives are contiguous in paint order.
struct Layer {
  uint32_t parent = 0;  // the enclosing layer; 0 is the scene itself
  float opacity = 1;
  std::optional<RoundedRect> clip;
};

struct Primitive {
  std::variant<QuadPrimitive, ShadowPrimitive, TextPrimitive, SvgPrimitive, ImagePrimitive, PathPrimitive> kind;
  Bounds clip;
  // What the primitive's colours are finally scaled by: the product of its
  // layers' opacities (a backend applies them per layer).
  float opacity = 1;
  uint32_t layer = 0;  // 0: drawn straight onto the scene
};

struct Scene {
  std::vector<Primitive> primitives;
  std::vector<Layer> layers;  // layer n is layers[n - 1]
  const Layer* layer(uint32_t id) const { return id == 0 || id > layers.size() ? nullptr : &layers[id - 1]; }
  void clear() {
    primitives.clear();
    layers.clear();
  }
};

// Where a primitive may leave ink, before its clip (generously: glyphs
// overhang their advances, strokes reach out by their joins).
Bounds ink_bounds(const Primitive& prim);

// How a line of text is painted: in pieces of glyphs [begin, end) that share
// a font, a row and a run (`run` indexes the line's runs), in glyph order.
// The painter draws by them, and frames compare lines by them row by row.
struct TextPiece {
  size_t begin = 0, end = 0;
  uint32_t run = 0;
};
std::vector<TextPiece> text_pieces(const platform::text::WrappedLine& line);

// Whether a backend draws nothing of the primitive (an empty clip, no
// opacity, or a layer cut to nothing).
bool draws_nothing(const Scene& scene, const Primitive& prim);

// Whether two primitives leave the same pixels wherever they are drawn
// onto the same pixels: the same kind, geometry, colours, clip and opacity
// (their layers are compared by the caller).
bool same_drawing(const Primitive& a, const Primitive& b);

// What has to be painted again to turn the pixels of one frame into the
// next one's: the whole window, or rectangles (logical pixels; they may
// overlap) outside which both frames leave the same pixels. Nothing to
// paint when `whole` is false and `areas` is empty.
struct Damage {
  bool whole = false;
  std::vector<Bounds> areas;
  static Damage everything() { return {true, {}}; }
  bool none() const { return !whole && areas.empty(); }
};

// The damage between the scene last presented and the next one in a window
// of `viewport`: primitives are matched in paint order; what either frame
// draws where the other draws something else is damaged. A frame that
// changes too much to be worth matching (a scroll, a new view) damages
// everything.
Damage scene_damage(const Scene& before, const Scene& after, Size viewport);

}  // namespace platform::ui
