// The backend-neutral result of painting a frame: primitives in paint order,
// each with the clip rectangle it is drawn through.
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

// A polyline or polygon in window coordinates.
struct PathPrimitive {
  std::vector<Point> points;
  bool closed = false;
  std::optional<Hsla> fill;
  std::optional<Hsla> stroke;
  float stroke_width = 1;
};

struct Primitive {
  std::variant<QuadPrimitive, ShadowPrimitive, TextPrimitive, SvgPrimitive, ImagePrimitive, PathPrimitive> kind;
  Bounds clip;
  float opacity = 1;
};

struct Scene {
  std::vector<Primitive> primitives;
  void clear() { primitives.clear(); }
};

}  // namespace platform::ui
