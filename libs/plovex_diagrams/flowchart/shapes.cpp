// Node outlines: the size handed to the layout, the primitives that draw
// them, and where an edge meets the drawn outline.
#include <cmath>

#include "plovex_diagrams/flowchart/flowchart.h"
#include "plovex_diagrams/geometry.h"

namespace plovex_diagrams::flowchart {

namespace {
using geometry::XY;
using geometry::kEpsilon;

// Half height of the lid ellipse. A width of 100 gives 50 / 4.5, about 11.1, and the result stays
// below 25 however wide the node is. Size, drawing, label and clipping all call this, so they stay
// in step.
double cylinder_ry(double w) { return (w / 2) / (w / 50 + 2.5); }

// Corners in drawing order, used both to draw and to clip, so that edges end on the visible line.
// The leaning shapes and trapezoids reach half the height beyond the box on either side. Shapes
// that are not polygons give an empty list.
std::vector<XY> outline(NodeShape shape, double cx, double cy, double w, double h) {
  double hw = w / 2, hh = h / 2;
  double l = cx - hw, r = cx + hw, t = cy - hh, b = cy + hh;
  switch (shape) {
    case NodeShape::Diamond: return {{cx, t}, {r, cy}, {cx, b}, {l, cy}};
    case NodeShape::Hexagon: return {{l + h / 4, t}, {r - h / 4, t}, {r, cy}, {r - h / 4, b}, {l + h / 4, b}, {l, cy}};
    case NodeShape::LeanRight: return {{l + hh, t}, {r + hh, t}, {r - hh, b}, {l - hh, b}};
    case NodeShape::LeanLeft: return {{l - hh, t}, {r - hh, t}, {r + hh, b}, {l + hh, b}};
    case NodeShape::Trapezoid: return {{l, t}, {r, t}, {r + hh, b}, {l - hh, b}};
    case NodeShape::InvertedTrapezoid: return {{l - hh, t}, {r + hh, t}, {r, b}, {l, b}};
    case NodeShape::Asymmetric:
      // The last corner is the notch in the left side. At 100 by 40 it is min(10, 40) = 10 deep;
      // at a width of 20 the second term, 8, takes over.
      return {{l, t}, {r, t}, {r, b}, {l, b}, {l + geometry::min_first(h / 4, 0.8 * hw), cy}};
    default: return {};
  }
}

// Ray parameter toward (dx, dy) where a box of half sizes (a, b) is left;
// a term whose divisor is below epsilon counts as infinite.
double box_t(double dx, double dy, double a, double b) {
  // For half sizes 50 and 20 and the direction (100, 10) the terms are 0.5 and 2, so the ray
  // leaves by the right side at 0.5. With both differences near zero the result is infinite, so
  // callers test for that first.
  double tx = std::fabs(dx) < kEpsilon ? INFINITY : a / std::fabs(dx);
  double ty = std::fabs(dy) < kEpsilon ? INFINITY : b / std::fabs(dy);
  return geometry::min_first(tx, ty);
}
}  // namespace

std::pair<double, double> node_size(NodeShape shape, double label_width, double label_height) {
  double w = label_width + 32, h = label_height + 16;
  switch (shape) {
    case NodeShape::Subroutine: return {w + 16, h};
    // Room for the lid and the curved bottom: a label of 68 by 24 gives a width of 100 and a
    // height of 40 + 22.2.
    case NodeShape::Cylinder: return {w, h + 2 * cylinder_ry(w)};
    case NodeShape::Circle: {
      double d = geometry::max_first(w, h);
      return {d, d};
    }
    case NodeShape::DoubleCircle: {
      // The extra 10 makes up for the inner circle, drawn 5 inside the outer one, which keeps the
      // full diameter for the text.
      double d = geometry::max_first(w, h) + 10;
      return {d, d};
    }
    // A diamond with both diagonals w + h is the smallest of equal diagonals that holds a box of w
    // by h: 100 by 40 needs 140.
    case NodeShape::Diamond: return {w + h, w + h};
    default: return {w, h};
  }
}

void draw_shape(Scene& scene, NodeShape shape, double cx, double cy, double w, double h, const ShapeStyle& style) {
  double hw = w / 2, hh = h / 2;
  double l = cx - hw, r = cx + hw, t = cy - hh, b = cy + hh;
  auto rect = [&](double rx, double ry) { scene.push(Rect{cx, cy, w, h, rx, ry, style}); };
  switch (shape) {
    case NodeShape::Rect: rect(0, 0); return;
    case NodeShape::Rounded: rect(5, 5); return;
    // Half the height as corner radius turns each end into a half circle.
    case NodeShape::Stadium: rect(hh, hh); return;
    case NodeShape::Subroutine: {
      rect(0, 0);
      // A style of its own without a fill, as the bars are only lines. Their distance of 8 from
      // each side matches the 16 added in node_size.
      ShapeStyle lines;
      lines.stroke = style.stroke;
      lines.stroke_width = style.stroke_width;
      for (double x : {l + 8, r - 8}) {
        Path p;
        p.segments = {MoveTo{x, t}, LineTo{x, b}};
        p.style = lines;
        scene.push(std::move(p));
      }
      return;
    }
    case NodeShape::Cylinder: {
      double ry = cylinder_ry(w);
      // Centre heights of the two ellipses. The curves reach ry / 2 beyond the box at top and
      // bottom, a drawn height of h + ry, which clip_to_shape relies on.
      double yt = cy - (h - ry) / 2, yb = cy + (h - ry) / 2;
      Path body;
      body.segments = {MoveTo{l, yt}, LineTo{l, yb}, ArcTo{hw, ry, 0, false, false, r, yb}, LineTo{r, yt},
                       ArcTo{hw, ry, 0, false, true, l, yt}};
      body.style = style;
      scene.push(std::move(body));
      Path lid;
      // Two half arcs, since a single arc can't end where it starts. The lid follows the body so
      // that it lies over the body's upper edge.
      lid.segments = {MoveTo{l, yt}, ArcTo{hw, ry, 0, false, true, r, yt}, ArcTo{hw, ry, 0, false, true, l, yt}};
      lid.style = style;
      scene.push(std::move(lid));
      return;
    }
    case NodeShape::Circle: scene.push(Circle{cx, cy, geometry::max_first(w, h) / 2, style}); return;
    case NodeShape::DoubleCircle: {
      double rr = geometry::max_first(w, h) / 2;
      scene.push(Circle{cx, cy, rr, style});
      scene.push(Circle{cx, cy, rr - 5, style});
      return;
    }
    case NodeShape::Diamond:
    case NodeShape::Hexagon:
    case NodeShape::Trapezoid:
    case NodeShape::InvertedTrapezoid:
    case NodeShape::LeanRight:
    case NodeShape::LeanLeft:
    case NodeShape::Asymmetric: scene.push(Polygon{outline(shape, cx, cy, w, h), style}); return;
  }
  rect(3, 3);  // codes above 13
}

Point label_point(NodeShape shape, double cx, double cy, double w) {
  // Moved down to give the lid room, about 5.6 for a width of 100.
  if (shape == NodeShape::Cylinder) return {cx, cy + cylinder_ry(w) / 2};
  return {cx, cy};
}

// Finds where the line from the centre toward (px, py) meets the drawn outline. An empty result
// means that no special point applies, as for shapes with straight box sides.
std::optional<Point> clip_to_shape(NodeShape shape, double cx, double cy, double w, double h, double px, double py) {
  double hw = w / 2, hh = h / 2;
  double l = cx - hw, r = cx + hw;
  double dx = px - cx, dy = py - cy;
  double dist = std::sqrt(dx * dx + dy * dy);
  switch (shape) {
    case NodeShape::Rect:
    case NodeShape::Rounded:
    case NodeShape::Subroutine: return std::nullopt;
    case NodeShape::Stadium: {
      // True when the width is no more than the height: the caps meet and the shape is treated as
      // a circle of radius hh.
      if (l + hh >= r - hh) {
        // With no direction to follow, the rightmost point stands in and the division by zero is
        // avoided.
        if (dist < kEpsilon) return Point{cx + hh, cy};
        return Point{cx + dx * hh / dist, cy + dy * hh / dist};
      }
      double X = cx;
      if (!(std::fabs(dx) < kEpsilon && std::fabs(dy) < kEpsilon)) X = cx + dx * box_t(dx, dy, hw, hh);
      // X is where the ray leaves the box. At 100 by 40 around the origin the straight part runs
      // from -30 to 30. A ray toward (0, 100) leaves at 0 and needs no clipping; one toward (100,
      // 10) leaves at 50 and meets the cap centred on (30, 0).
      if (l + hh < X && X < r - hh) return std::nullopt;
      XY cap = X <= l + hh ? XY{l + hh, cy} : XY{r - hh, cy};
      XY p = geometry::circle_intersection({cx, cy}, {px, py}, cap, hh);
      return Point{p.first, p.second};
    }
    case NodeShape::Cylinder: {
      double ry = cylinder_ry(w);
      // The same offset as yt and yb in draw_shape. A ray that leaves between these heights meets
      // a straight side and keeps its box point; above or below, the point is moved onto the
      // ellipse.
      double g = (h - ry) / 2;
      XY bpt{cx, cy};
      if (!(std::fabs(dx) < kEpsilon && std::fabs(dy) < kEpsilon)) {
        double t = box_t(dx, dy, hw, (h + ry) / 2);
        bpt = {cx + dx * t, cy + dy * t};
      }
      XY p = bpt;
      if (bpt.second <= cy - g) p = geometry::ellipse_intersection({cx, cy}, {px, py}, {cx, cy - g}, hw, ry);
      else if (bpt.second >= cy + g) p = geometry::ellipse_intersection({cx, cy}, {px, py}, {cx, cy + g}, hw, ry);
      return Point{p.first, p.second};
    }
    case NodeShape::Circle:
    case NodeShape::DoubleCircle: {
      // The outer ring counts for a double circle too.
      double rr = geometry::max_first(w, h) / 2;
      if (dist < kEpsilon) return Point{cx + rr, cy};
      return Point{cx + dx * rr / dist, cy + dy * rr / dist};
    }
    case NodeShape::Diamond:
    case NodeShape::Hexagon:
    case NodeShape::Trapezoid:
    case NodeShape::InvertedTrapezoid:
    case NodeShape::LeanRight:
    case NodeShape::LeanLeft:
    case NodeShape::Asymmetric: {
      XY p = geometry::polygon_intersection({cx, cy}, {px, py}, outline(shape, cx, cy, w, h));
      return Point{p.first, p.second};
    }
  }
  return std::nullopt;
}

}  // namespace plovex_diagrams::flowchart
