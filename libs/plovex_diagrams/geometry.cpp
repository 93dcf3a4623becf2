/*
 * Turns coordinates into curve segments, boundary crossings and label positions with plain
 * functions; the only thing changed in place is the caller's label budget. The ellipse case is
 * reduced to the circle case by stretching the vertical axis. The label search puts one candidate
 * after another to label_clear and returns the first that passes, so the order of the candidates
 * is their order of preference. Degenerate input, such as an empty polygon or a route without
 * length, gets a fallback point instead of an error.
 */
#include "plovex_diagrams/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plovex_diagrams::geometry {

std::vector<PathSegment> basis_curve(const std::vector<XY>& p) {
  std::vector<PathSegment> out;
  if (p.empty()) return out;
  out.push_back(MoveTo{p[0].first, p[0].second});
  if (p.size() == 1) return out;
  if (p.size() == 2) {
    out.push_back(LineTo{p[1].first, p[1].second});
    return out;
  }
  // Adds one B-spline span as a cubic ending at (a + 4b + c) / 6. Its start is wherever the
  // previous segment ended, so the calls must follow the order of the points.
  auto bezier = [&](XY a, XY b, XY c) {
    out.push_back(CubicTo{(2 * a.first + b.first) / 3, (2 * a.second + b.second) / 3, (a.first + 2 * b.first) / 3,
                          (a.second + 2 * b.second) / 3, (a.first + 4 * b.first + c.first) / 6,
                          (a.second + 4 * b.second + c.second) / 6});
  };
  // With x values 0, 6 and 12 the path moves to 0, runs straight to 1, bends to 6 and then to 11,
  // and runs straight to 12.
  out.push_back(LineTo{(5 * p[0].first + p[1].first) / 6, (5 * p[0].second + p[1].second) / 6});
  for (std::size_t i = 2; i < p.size(); ++i) bezier(p[i - 2], p[i - 1], p[i]);
  std::size_t n = p.size();
  bezier(p[n - 2], p[n - 1], p[n - 1]);
  out.push_back(LineTo{p[n - 1].first, p[n - 1].second});
  return out;
}

XY polygon_intersection(XY c, XY toward, const std::vector<XY>& poly) {
  double dx = toward.first - c.first, dy = toward.second - c.second;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < poly.size(); ++i) {
    XY a = poly[i], b = poly[(i + 1) % poly.size()];
    double ex = b.first - a.first, ey = b.second - a.second;
    double denom = dx * ey - dy * ex;
    // A side parallel to the ray, or a ray of no length, would divide by zero here.
    if (std::fabs(denom) < kEpsilon) continue;
    double ax = a.first - c.first, ay = a.second - c.second;
    // t counts in distances from c to toward, and s is the position along the side from 0 to 1.
    // From (0, 0) toward (1, 0), the side (5, -5) to (5, 5) gives t = 5 and s = 0.5, so the
    // crossing is (5, 0).
    double t = (ax * ey - ay * ex) / denom;
    double s = (ax * dy - ay * dx) / denom;
    if (t < 0 || s < 0 || s > 1) continue;
    if (t < best) best = t;
  }
  if (!std::isfinite(best)) return toward;
  return {c.first + dx * best, c.second + dy * best};
}

XY circle_intersection(XY o, XY toward, XY cc, double r) {
  double dx = toward.first - o.first, dy = toward.second - o.second;
  double len = std::sqrt(dx * dx + dy * dy);
  if (len > kEpsilon) {
    double ux = dx / len, uy = dy / len;
    double ox = o.first - cc.first, oy = o.second - cc.second;
    double b = ux * ox + uy * oy;
    double c = ox * ox + oy * oy - r * r;
    // Negative when the line misses the circle; the direction from the circle's centre then
    // decides below.
    double disc = b * b - c;
    if (disc >= 0) {
      double t = -b + std::sqrt(disc);
      if (t > kEpsilon) return {o.first + t * ux, o.second + t * uy};
    }
  }
  double fx = toward.first - cc.first, fy = toward.second - cc.second;
  double fl = std::sqrt(fx * fx + fy * fy);
  if (fl < kEpsilon) return {cc.first + r, cc.second};
  return {cc.first + fx / fl * r, cc.second + fy / fl * r};
}

XY ellipse_intersection(XY o, XY toward, XY ec, double rx, double ry) {
  if (!(rx > 0) || !(ry > 0)) return toward;
  double k = rx / ry;
  // With rx 20 and ry 10 the height doubles, so a point 20 above the centre on the circle comes
  // back as 10 on the ellipse.
  auto squash = [&](XY p) { return XY{p.first, ec.second + (p.second - ec.second) * k}; };
  XY r = circle_intersection(squash(o), squash(toward), ec, rx);
  return {r.first, ec.second + (r.second - ec.second) / k};
}

bool label_clear(XY c, double w, double h, const std::vector<LabelObstacle>& obstacles) {
  const double l = c.first - w / 2, r = c.first + w / 2, t = c.second - h / 2, b = c.second + h / 2;
  for (const auto& o : obstacles) {
    // Overlaps of up to half a unit in either direction count as merely touching.
    const bool meets = std::min(r, o.right) - std::max(l, o.left) > 0.5 && std::min(b, o.bottom) - std::max(t, o.top) > 0.5;
    if (!meets) continue;
    if (!o.frame) return false;
    const bool inside = l >= o.left - 0.5 && r <= o.right + 0.5 && t >= o.top - 0.5 && b <= o.bottom + 0.5;
    if (!inside) return false;
  }
  return true;
}

XY clear_label_centre(const std::vector<XY>& route, XY current, double w, double h,
                      const std::vector<LabelObstacle>& obstacles, std::size_t* budget) {
  bool spent = false;
  auto clear = [&](XY c) {
    if (budget) {
      // A try is paid for in full before it is made, and spent stays set afterwards: a budget of
      // 100 with 40 obstacles allows two tries.
      if (*budget < obstacles.size()) spent = true;
      if (spent) return false;
      *budget -= obstacles.size();
    }
    return label_clear(c, w, h, obstacles);
  };
  if (route.size() < 2 || clear(current) || spent) return current;
  std::vector<double> at(route.size(), 0);
  for (std::size_t i = 1; i < route.size(); ++i)
    at[i] = at[i - 1] + std::hypot(route[i].first - route[i - 1].first, route[i].second - route[i - 1].second);
  const double length = at.back();
  if (!(length > 0)) return current;
  auto point_at = [&](double s) {
    std::size_t i = 1;
    while (i + 1 < route.size() && at[i] < s) ++i;
    const double seg = at[i] - at[i - 1], f = seg > 0 ? (s - at[i - 1]) / seg : 0;
    return XY{route[i - 1].first + f * (route[i].first - route[i - 1].first),
              route[i - 1].second + f * (route[i].second - route[i - 1].second)};
  };
  for (int step = 0; step <= 16; ++step) {
    // Gives offsets 0, +0.05, -0.05, +0.1 and so on to -0.4, so the tries stay between 10% and 90%
    // of the length.
    const double off = 0.05 * ((step + 1) / 2) * (step % 2 ? 1 : -1);
    const XY c = point_at(length * (0.5 + off));
    if (clear(c)) return c;
    if (spent) return current;
  }
  // Beside the route: across the direction of the segment at its middle, a
  // few units at a time, nearest first, up to about two and a half times
  // the label's extent that way.
  const double half = length / 2;
  std::size_t seg = 1;
  while (seg + 1 < route.size() && at[seg] < half) ++seg;
  const double sx = route[seg].first - route[seg - 1].first, sy = route[seg].second - route[seg - 1].second;
  const double sl = std::hypot(sx, sy);
  if (!(sl > 0)) return current;
  const double nx = -sy / sl, ny = sx / sl;
  // The label's size measured across the route: for a horizontal segment this is h, and a height
  // of 20 gives ceil(50 / 6) + 1 = 10 steps.
  const double extent = std::abs(nx) * w + std::abs(ny) * h, step = 6;
  const double wanted = std::ceil(2.5 * extent / step) + 1;
  // The range test comes before the cast, so a huge or undefined count becomes 100.
  const int steps = wanted >= 1 && wanted <= 100 ? static_cast<int>(wanted) : 100;
  const XY mid = point_at(half);
  for (int k = 1; k <= steps; ++k)
    for (int side : {1, -1}) {
      const XY c{mid.first + side * k * step * nx, mid.second + side * k * step * ny};
      if (clear(c)) return c;
      if (spent) return current;
    }
  return current;
}

}  // namespace plovex_diagrams::geometry
