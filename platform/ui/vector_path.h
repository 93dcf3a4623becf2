// Vector paths for canvases: subpaths of lines and Bezier curves, affine
// transforms for zoom and pan, flattening and hit tests.
#pragma once

#include <optional>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/scene.h"

namespace platform::ui {

enum class FillRule : uint8_t { NonZero, EvenOdd };

struct Polyline {
  std::vector<Point> points;
  bool closed = false;
};

class VectorPath {
 public:
  VectorPath& move_to(Point p);
  VectorPath& line_to(Point p);
  VectorPath& quad_to(Point control, Point to);
  VectorPath& cubic_to(Point c1, Point c2, Point to);
  VectorPath& close();
  bool empty() const { return verbs_.empty(); }

  // The subpaths as polylines under `t`, curves cut so that no point strays
  // more than `tolerance` device pixels from the curve.
  std::vector<Polyline> flatten(const Transform& t = {}, float tolerance = 0.25f) const;
  // Whether `p` (device coordinates) is inside the fill of the path drawn
  // under `t`; every subpath counts as closed.
  bool fill_contains(Point p, const Transform& t = {}, FillRule rule = FillRule::NonZero) const;
  // Whether `p` (device coordinates) is within half of `width` (path units,
  // scaled by `t`) of the stroke.
  bool stroke_contains(Point p, float width, const Transform& t = {}) const;
  // The bounds of the flattened path under `t`.
  Bounds bounds(const Transform& t = {}) const;

 private:
  enum class Verb : uint8_t { Move, Line, Quad, Cubic, Close };
  std::vector<Verb> verbs_;
  std::vector<Point> points_;
};

// Cuts polylines into dashes: `pattern` alternates on and off lengths (in
// the polylines' units), starting `phase` into it. An empty pattern, or one
// without a positive length, leaves the lines whole. Closed lines come out
// open, their closing edge included.
std::vector<Polyline> dash(const std::vector<Polyline>& lines, const std::vector<float>& pattern, float phase = 0);

// A closed arrowhead with its tip at `tip`, pointing along the direction
// from `from` to `tip`, `length` long and `width` across its base.
VectorPath arrowhead(Point from, Point tip, float length, float width);

// How to draw a path; widths and dash lengths are in path units.
struct VectorPaint {
  std::optional<Hsla> fill;
  FillRule fill_rule = FillRule::NonZero;
  std::optional<Hsla> stroke;
  float stroke_width = 1;
  std::vector<float> dashes;
  float dash_phase = 0;
  // A gradient fill (in path units) in place of `fill`.
  std::optional<Gradient> fill_gradient;
  LineJoin join = LineJoin::Round;
  LineCap cap = LineCap::Round;
  float miter_limit = 4;
};

// The scene primitives that draw `path` under `t` (window coordinates):
// one fill of every subpath together, then the strokes (one per dash).
// Paint them with Window::paint_path.
std::vector<PathPrimitive> vector_primitives(const VectorPath& path, const Transform& t, const VectorPaint& paint);

}  // namespace platform::ui
