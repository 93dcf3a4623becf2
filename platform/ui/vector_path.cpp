/*
 * Records a path as verbs and points, cuts it into device-space polylines, and answers fill,
 * stroke, bounds and drawing requests from them. The builder methods append to two lists that
 * flatten reads with one cursor: a move or line takes one point, a quad two, a cubic three and a
 * close none, so a verb and its points must be added together. The hit tests, the bounds and
 * vector_primitives start from flatten, which maps points through the transform before it cuts
 * curves. dash then works on finished polylines, with lengths in their units.
 */
#include "platform/ui/vector_path.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

Transform Transform::rotate(float radians) {
  float s = std::sin(radians), co = std::cos(radians);
  return {co, s, -s, co, 0, 0};
}

// The result maps through `in` first and then through this transform. With this one scaling by 2
// and `in` moving x by 3, e comes out as 2 * 3 + 0 = 6: the move is scaled too.
Transform Transform::then_after(const Transform& in) const {
  return {a * in.a + c * in.b, b * in.a + d * in.b, a * in.c + c * in.d,
          b * in.c + d * in.d, a * in.e + c * in.f + e, b * in.e + d * in.f + f};
}

Transform Transform::inverse() const {
  float det = a * d - b * c;
  // A transform that flattens the plane has no inverse; the default transform comes back, with no
  // sign of failure for the caller.
  if (std::abs(det) < 1e-12f) return {};
  float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return {ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
}

float Transform::max_scale() const {
  return std::max(std::hypot(a, b), std::hypot(c, d));
}

VectorPath& VectorPath::move_to(Point p) {
  verbs_.push_back(Verb::Move);
  points_.push_back(p);
  return *this;
}

VectorPath& VectorPath::line_to(Point p) {
  // A line with no current point becomes a move, and the curve methods below put a move first. So
  // a recorded path starts with Move, which flatten needs before it uses out.back().
  if (verbs_.empty()) return move_to(p);
  verbs_.push_back(Verb::Line);
  points_.push_back(p);
  return *this;
}

VectorPath& VectorPath::quad_to(Point control, Point to) {
  if (verbs_.empty()) move_to(control);
  verbs_.push_back(Verb::Quad);
  points_.push_back(control);
  points_.push_back(to);
  return *this;
}

VectorPath& VectorPath::cubic_to(Point c1, Point c2, Point to) {
  if (verbs_.empty()) move_to(c1);
  verbs_.push_back(Verb::Cubic);
  points_.push_back(c1);
  points_.push_back(c2);
  points_.push_back(to);
  return *this;
}

VectorPath& VectorPath::close() {
  if (!verbs_.empty() && verbs_.back() != Verb::Close) verbs_.push_back(Verb::Close);
  return *this;
}

namespace {

float dist(Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y); }

// Segments for a curve whose control polygon deviates by `dev` device px:
// the error of n chords of a Bezier is about dev / n^2.
int segments_for(float dev, float tolerance) {
  // Solves dev / n^2 <= tolerance for n: dev 4 at tolerance 0.25 gives sqrt(16) = 4 chords. The
  // floor under tolerance keeps the division away from zero.
  int n = static_cast<int>(std::ceil(std::sqrt(std::max(dev, 0.f) / std::max(tolerance, 1e-3f))));
  return std::clamp(n, 1, 1000);
}

}  // namespace

std::vector<Polyline> VectorPath::flatten(const Transform& t, float tolerance) const {
  std::vector<Polyline> out;
  size_t pi = 0;
  Point current, start;
  auto open = [&](Point p) {
    // Two moves in a row leave a lone point behind, which is dropped when the next subpath opens.
    // A lone point that was closed stays.
    if (!out.empty() && out.back().points.size() == 1 && !out.back().closed) out.pop_back();
    out.push_back({{p}, false});
  };
  for (Verb v : verbs_) {
    switch (v) {
      case Verb::Move:
        current = start = t.apply(points_[pi++]);
        open(current);
        break;
      case Verb::Line:
        current = t.apply(points_[pi++]);
        out.back().points.push_back(current);
        break;
      case Verb::Quad: {
        Point p0 = current, p1 = t.apply(points_[pi]), p2 = t.apply(points_[pi + 1]);
        pi += 2;
        // A quadratic strays from its chord by a quarter of this second difference. For (0,0),
        // (10,20), (20,0) it is (0,-40), so dev is 10 and the default tolerance gives
        // ceil(sqrt(40)) = 7 segments.
        float dev = dist(Point{p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y}, {0, 0}) / 4;
        int n = segments_for(dev, tolerance);
        for (int i = 1; i <= n; ++i) {
          float s = static_cast<float>(i) / n, r = 1 - s;
          out.back().points.push_back({r * r * p0.x + 2 * r * s * p1.x + s * s * p2.x,
                                       r * r * p0.y + 2 * r * s * p1.y + s * s * p2.y});
        }
        current = p2;
        break;
      }
      case Verb::Cubic: {
        Point p0 = current, p1 = t.apply(points_[pi]), p2 = t.apply(points_[pi + 1]), p3 = t.apply(points_[pi + 2]);
        pi += 3;
        float dev = std::max(dist({p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y}, {0, 0}),
                             dist({p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y}, {0, 0})) * 0.75f;
        int n = segments_for(dev, tolerance);
        for (int i = 1; i <= n; ++i) {
          float s = static_cast<float>(i) / n, r = 1 - s;
          float k0 = r * r * r, k1 = 3 * r * r * s, k2 = 3 * r * s * s, k3 = s * s * s;
          out.back().points.push_back({k0 * p0.x + k1 * p1.x + k2 * p2.x + k3 * p3.x,
                                       k0 * p0.y + k1 * p1.y + k2 * p2.y + k3 * p3.y});
        }
        current = p3;
        break;
      }
      case Verb::Close:
        out.back().closed = true;
        current = start;
        // Drawing on after a close starts a new subpath at the start point.
        out.push_back({{start}, false});
        break;
    }
  }
  if (!out.empty() && out.back().points.size() == 1 && !out.back().closed) out.pop_back();
  return out;
}

// Sums signed crossings of the outline with the horizontal line through p, on one side of p. An
// edge counts when p.y lies in its half-open span, so a vertex shared by two edges is not counted
// twice, and the cross product tells on which side p is. The index wraps around to close the
// outline.
bool VectorPath::fill_contains(Point p, const Transform& t, FillRule rule) const {
  int winding = 0;
  for (const Polyline& line : flatten(t)) {
    const auto& pts = line.points;
    for (size_t i = 0; i < pts.size(); ++i) {
      Point a = pts[i], b = pts[(i + 1) % pts.size()];
      if (a.y <= p.y) {
        if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0) ++winding;
      } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
        --winding;
      }
    }
  }
  return rule == FillRule::NonZero ? winding != 0 : (winding % 2) != 0;
}

bool VectorPath::stroke_contains(Point p, float width, const Transform& t) const {
  float half = width * t.max_scale() / 2;
  auto near = [&](Point a, Point b) {
    float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // The projection is clamped to the segment, so beyond an end the distance is to that end,
    // whatever the cap style. A zero-length segment is tested as a point.
    float s = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.f, 1.f) : 0.f;
    return dist(p, {a.x + s * dx, a.y + s * dy}) <= half;
  };
  for (const Polyline& line : flatten(t)) {
    const auto& pts = line.points;
    if (pts.size() == 1 && near(pts[0], pts[0])) return true;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
      if (near(pts[i], pts[i + 1])) return true;
    if (line.closed && pts.size() > 2 && near(pts.back(), pts.front())) return true;
  }
  return false;
}

Bounds VectorPath::bounds(const Transform& t) const {
  auto lines = flatten(t);
  bool any = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const Polyline& line : lines)
    for (Point p : line.points) {
      if (!any) {
        x0 = x1 = p.x;
        y0 = y1 = p.y;
        any = true;
      }
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

std::vector<Polyline> dash(const std::vector<Polyline>& lines, const std::vector<float>& given, float phase) {
  // An odd pattern is taken twice, so its on and off lengths swap the second time.
  std::vector<float> pattern = given;
  if (pattern.size() % 2) pattern.insert(pattern.end(), given.begin(), given.end());
  float period = 0;
  for (float v : pattern) {
    if (v < 0 || !std::isfinite(v)) return lines;
    period += v;
  }
  if (pattern.empty() || period <= 0) return lines;
  std::vector<Polyline> out;
  for (const Polyline& line : lines) {
    std::vector<Point> pts = line.points;
    if (line.closed && pts.size() > 1) pts.push_back(pts.front());
    // Where in the pattern the line starts.
    size_t ix = 0;
    // Brings the phase into one period; a negative phase counts as 0. Pattern {4, 2} with phase 11
    // leaves 5, which passes the 4 and ends 1 into the off entry, with 1 remaining.
    float left = std::fmod(std::max(phase, 0.f), period);
    while (left >= pattern[ix]) {
      left -= pattern[ix];
      ix = (ix + 1) % pattern.size();
    }
    left = pattern[ix] - left;  // what remains of the current entry
    bool on = ix % 2 == 0;
    if (on && !pts.empty()) out.push_back({{pts[0]}, false});
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      Point a = pts[i], b = pts[i + 1];
      float len = dist(a, b), at = 0;
      // Zero entries pass without moving `at`; the loop still ends because the period is positive.
      // An entry that ends exactly at b is cut when the next edge begins.
      while (len - at > left) {
        at += left;
        Point cut{a.x + (b.x - a.x) * at / len, a.y + (b.y - a.y) * at / len};
        if (on) out.back().points.push_back(cut);
        ix = (ix + 1) % pattern.size();
        on = ix % 2 == 0;
        left = pattern[ix];
        if (on) out.push_back({{cut}, false});
      }
      left -= len - at;
      if (on) out.back().points.push_back(b);
    }
  }
  std::erase_if(out, [](const Polyline& l) { return l.points.size() < 2; });
  return out;
}

VectorPath arrowhead(Point from, Point tip, float length, float width) {
  float dx = tip.x - from.x, dy = tip.y - from.y, len = std::hypot(dx, dy);
  // With `from` on `tip` there is no direction, so the head points along +x.
  if (len <= 0) dx = 1, dy = 0, len = 1;
  float ux = dx / len, uy = dy / len;
  Point base{tip.x - ux * length, tip.y - uy * length};
  float hx = -uy * width / 2, hy = ux * width / 2;
  VectorPath p;
  p.move_to(tip).line_to({base.x + hx, base.y + hy}).line_to({base.x - hx, base.y - hy}).close();
  return p;
}

std::vector<PathPrimitive> vector_primitives(const VectorPath& path, const Transform& t, const VectorPaint& paint) {
  std::vector<PathPrimitive> out;
  auto lines = path.flatten(t);
  if (lines.empty()) return out;
  // A gradient is enough to draw the fill, even where the plain fill is absent or fully
  // transparent.
  if ((paint.fill && paint.fill->a > 0) || paint.fill_gradient) {
    PathPrimitive fill;
    fill.closed = true;
    fill.fill = paint.fill;
    if (paint.fill_gradient) {
      Gradient g = *paint.fill_gradient;
      g.start = t.apply(g.start);
      g.end = t.apply(g.end);
      g.radius *= t.max_scale();
      fill.fill_gradient = std::move(g);
    }
    fill.nonzero = paint.fill_rule == FillRule::NonZero;
    for (const Polyline& l : lines) {
      // The first subpath starts at 0 and is not listed: subpaths of 4 and 3 points give {4}. One
      // primitive holds them so that an inner subpath can cut a hole under the fill rule.
      if (!fill.points.empty()) fill.subpath_starts.push_back(static_cast<uint32_t>(fill.points.size()));
      fill.points.insert(fill.points.end(), l.points.begin(), l.points.end());
    }
    out.push_back(std::move(fill));
  }
  if (paint.stroke && paint.stroke->a > 0 && paint.stroke_width > 0) {
    float scale = t.max_scale();
    std::vector<float> pattern = paint.dashes;
    // `lines` are already in window units, so dash lengths, phase and width are scaled to match.
    for (float& v : pattern) v *= scale;
    bool dashed = !pattern.empty();
    for (const Polyline& l : dashed ? dash(lines, pattern, paint.dash_phase * scale) : lines) {
      PathPrimitive stroke;
      stroke.points = l.points;
      stroke.closed = l.closed;
      stroke.stroke = paint.stroke;
      stroke.stroke_width = paint.stroke_width * scale;
      stroke.join = paint.join;
      stroke.cap = paint.cap;
      stroke.miter_limit = paint.miter_limit;
      out.push_back(std::move(stroke));
    }
  }
  return out;
}

}  // namespace platform::ui
