// Points, sizes, rectangles and edges in logical pixels.
#pragma once

#include <algorithm>
#include <cstdint>

namespace platform::ui {

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Size {
  float width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Bounds {
  Point origin;
  Size size;
  friend bool operator==(const Bounds&, const Bounds&) = default;

  float left() const { return origin.x; }
  float top() const { return origin.y; }
  float right() const { return origin.x + size.width; }
  float bottom() const { return origin.y + size.height; }
  Point center() const { return {origin.x + size.width / 2, origin.y + size.height / 2}; }
  bool contains(Point p) const {
    return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
  }
  bool empty() const { return size.width <= 0 || size.height <= 0; }
  Bounds intersect(const Bounds& o) const {
    float l = std::max(left(), o.left()), t = std::max(top(), o.top());
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {{l, t}, {std::max(0.f, r - l), std::max(0.f, b - t)}};
  }
  Bounds offset(Point d) const { return {origin + d, size}; }
  bool intersects(const Bounds& o) const { return !intersect(o).empty(); }
};

// The smallest bounds holding both (an empty one adds nothing).
inline Bounds unite(const Bounds& a, const Bounds& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  float l = std::min(a.left(), b.left()), t = std::min(a.top(), b.top());
  return {{l, t}, {std::max(a.right(), b.right()) - l, std::max(a.bottom(), b.bottom()) - t}};
}

// `b` grown by `d` on every side.
inline Bounds grow(const Bounds& b, float d) {
  return {{b.left() - d, b.top() - d}, {b.size.width + 2 * d, b.size.height + 2 * d}};
}

template <class T>
struct EdgesOf {
  T top{}, right{}, bottom{}, left{};
  friend bool operator==(const EdgesOf&, const EdgesOf&) = default;
  static EdgesOf all(T v) { return {v, v, v, v}; }
};
using Edges = EdgesOf<float>;

struct Corners {
  float top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
  friend bool operator==(const Corners&, const Corners&) = default;
  static Corners all(float v) { return {v, v, v, v}; }
};

enum class Axis : uint8_t { Horizontal, Vertical };

// x' = a*x + c*y + e, y' = b*x + d*y + f.
struct Transform {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  static Transform translate(float dx, float dy) { return {1, 0, 0, 1, dx, dy}; }
  static Transform scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Transform rotate(float radians);
  // This transform applied after `inner`.
  Transform then_after(const Transform& inner) const;
  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // The inverse, or the identity when the transform collapses the plane.
  Transform inverse() const;
  // How much lengths grow, at most (for tolerances and stroke widths).
  float max_scale() const;
  friend bool operator==(const Transform&, const Transform&) = default;
};


}  // namespace platform::ui
