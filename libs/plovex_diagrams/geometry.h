// Geometry shared by the renderers: the basis-spline curve through route
// points, and where a ray from a shape's centre leaves a polygon, a circle or
// an ellipse.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::geometry {

using XY = std::pair<double, double>;

inline constexpr double kEpsilon = 2.220446049250313e-16;

// Uniform cubic B-spline from the first to the last point: two points give a
// move and a straight line; fewer give just a move (or nothing).
std::vector<PathSegment> basis_curve(const std::vector<XY>& points);

// The same curve through points of any type with x and y members.
template <class Points>
std::vector<PathSegment> basis_curve_through(const Points& points) {
  std::vector<XY> xy;
  xy.reserve(points.size());
  for (const auto& p : points) xy.push_back({p.x, p.y});
  return basis_curve(xy);
}

// Crossing of the ray from `centre` through `toward` (continuing past it)
// with the polygon's sides, nearest the centre; `toward` itself when no side
// is crossed.
XY polygon_intersection(XY centre, XY toward, const std::vector<XY>& polygon);

// The farther solution of the ray from `origin` toward `toward` with the
// circle; otherwise the point of the circle in the direction of `toward`
// from its centre ((cx + r, cy) when that direction is undefined).
XY circle_intersection(XY origin, XY toward, XY circle_centre, double r);

// The circle case after scaling vertical distances by rx / ry.
XY ellipse_intersection(XY origin, XY toward, XY ellipse_centre, double rx, double ry);

// max and min that keep the first operand when the comparison cannot decide.
inline double max_first(double a, double b) { return b > a ? b : a; }
inline double min_first(double a, double b) { return b < a ? b : a; }

// --- edge labels beside what is drawn ---

// An axis-aligned area of the drawing that a label must keep clear of: a
// solid one (a node, another label, a frame's title band) not at all, a
// frame either wholly or not at all (a label never lies across its border).
struct LabelObstacle {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool frame = false;
};

// Whether a label of w x h centred at c keeps clear of the obstacles.
bool label_clear(XY c, double w, double h, const std::vector<LabelObstacle>& obstacles);

// Where a w x h label of an edge goes: `current` when it is clear, else the
// first clear point on the route (a polyline), tried from its middle
// outward; then the nearest point beside the middle of the route, stepped
// away from it on either side (labels of edges that share a route stand side
// by side);
// `current` again when none of these is clear. With a budget, every
// obstacle compared takes one from it, and once it cannot pay for a try the
// label stays at `current`.
XY clear_label_centre(const std::vector<XY>& route, XY current, double w, double h,
                      const std::vector<LabelObstacle>& obstacles, std::size_t* budget = nullptr);

// Obstacle comparisons a drawing spends on moving its edge labels clear.
inline constexpr std::size_t kLabelPlacementBudget = 20'000'000;

}  // namespace plovex_diagrams::geometry
