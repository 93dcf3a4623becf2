// Vector paths: transforms, flattening of curves and hit tests under zoom
// and pan.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/ui/style.h"
#include "platform/ui/vector_path.h"

namespace platform::ui {
namespace {

TEST(Transform, ComposesAndInverts) {
  // Zoom by 2 about the origin, then pan by (100, 50).
  Transform view = Transform::translate(100, 50).then_after(Transform::scale(2, 2));
  EXPECT_EQ(view.apply({10, 20}), (Point{120, 90}));
  EXPECT_EQ(view.inverse().apply({120, 90}), (Point{10, 20}));
  Transform turn = Transform::rotate(std::numbers::pi_v<float> / 2);
  Point q = turn.apply({1, 0});
  EXPECT_NEAR(q.x, 0, 1e-6);
  EXPECT_NEAR(q.y, 1, 1e-6);
  EXPECT_FLOAT_EQ(view.max_scale(), 2);
  // A collapsed transform has no inverse: the identity stands in.
  EXPECT_EQ(Transform::scale(0, 1).inverse(), Transform{});
}

TEST(VectorPath, CurvesFlattenWithinTheToleranceAtEveryZoom) {
  VectorPath arc;  // a quarter circle of radius 100 as a cubic
  const float k = 0.5523f * 100;
  arc.move_to({100, 0}).cubic_to({100, k}, {k, 100}, {0, 100});
  for (float zoom : {0.5f, 1.f, 8.f}) {
    SCOPED_TRACE(zoom);
    auto lines = arc.flatten(Transform::scale(zoom, zoom), 0.25f);
    ASSERT_EQ(lines.size(), 1u);
    const auto& pts = lines[0].points;
    EXPECT_EQ(pts.front(), (Point{100 * zoom, 0}));
    EXPECT_EQ(pts.back(), (Point{0, 100 * zoom}));
    // Midpoints of the chords stay near the circle (the cubic itself is off by 0.03%).
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      Point m{(pts[i].x + pts[i + 1].x) / 2, (pts[i].y + pts[i + 1].y) / 2};
      EXPECT_NEAR(std::hypot(m.x, m.y), 100 * zoom, 0.25f + 0.03f * zoom);
    }
    // More zoom, more segments.
    if (zoom == 8.f) {
      EXPECT_GT(pts.size(), 20u);
    }
  }
  VectorPath quad;
  quad.move_to({0, 0}).quad_to({50, 100}, {100, 0});
  auto q = quad.flatten();
  EXPECT_GT(q[0].points.size(), 3u);
  Bounds b = quad.bounds();
  EXPECT_EQ(b.origin, (Point{0, 0}));
  EXPECT_EQ(b.size.width, 100);
  EXPECT_NEAR(b.size.height, 50, 0.25f);
}

TEST(VectorPath, HitTestsUnderTransforms) {
  // A 100 x 100 square with a 40 x 40 square hole wound the same way, and
  // an open curved stroke to the right.
  VectorPath shape;
  shape.move_to({0, 0}).line_to({100, 0}).line_to({100, 100}).line_to({0, 100}).close();
  shape.move_to({30, 30}).line_to({70, 30}).line_to({70, 70}).line_to({30, 70}).close();
  VectorPath curve;
  curve.move_to({200, 0}).quad_to({300, 100}, {400, 0});
  const Transform zoom_pan = Transform::translate(-50, 20).then_after(Transform::scale(2, 2));
  struct Case {
    const char* name;
    Transform t;
    Point p;  // device coordinates
    bool nonzero, evenodd, square_edge, on_curve;
  };
  const Case cases[] = {
      {"inside the ring", {}, {10, 10}, true, true, false, false},
      {"inside the hole", {}, {50, 50}, true, false, false, false},
      {"outside", {}, {150, 50}, false, false, false, false},
      {"just outside the square's edge", {}, {101, 50}, false, false, true, false},
      {"on the curve's middle", {}, {300, 50}, false, false, false, true},
      {"beside the curve", {}, {300, 40}, false, false, false, false},
      {"ring, zoomed and panned", zoom_pan, {-30, 40}, true, true, false, false},
      {"hole, zoomed and panned", zoom_pan, {50, 120}, true, false, false, false},
      {"near the edge, zoomed: the stroke widens", zoom_pan, {153, 120}, false, false, true, false},
      {"as near unzoomed: missed", {}, {103, 50}, false, false, false, false},
      {"curve's middle, zoomed and panned", zoom_pan, {550, 120}, false, false, false, true},
      {"untransformed point misses the moved shape", zoom_pan, {10, 10}, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shape.fill_contains(c.p, c.t, FillRule::NonZero), c.nonzero);
    EXPECT_EQ(shape.fill_contains(c.p, c.t, FillRule::EvenOdd), c.evenodd);
    EXPECT_EQ(shape.stroke_contains(c.p, 4, c.t), c.square_edge);
    EXPECT_EQ(curve.stroke_contains(c.p, 4, c.t), c.on_curve);
  }
}

TEST(VectorPath, DegenerateInput) {
  VectorPath none;
  EXPECT_TRUE(none.flatten().empty());
  EXPECT_FALSE(none.fill_contains({0, 0}));
  EXPECT_FALSE(none.stroke_contains({0, 0}, 10));
  // Drawing without a move starts where the first point is.
  VectorPath line;
  line.line_to({0, 0}).line_to({10, 0});
  EXPECT_TRUE(line.stroke_contains({5, 1}, 4));
  // A lone move draws nothing; a close after a close adds nothing.
  VectorPath dots;
  dots.move_to({5, 5}).move_to({0, 0}).line_to({10, 0}).line_to({10, 10}).close().close();
  auto lines = dots.flatten();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].closed);
  EXPECT_EQ(lines[0].points.size(), 3u);
}

TEST(VectorPath, Dashes) {
  const std::vector<Polyline> line{{{{0, 0}, {100, 0}}, false}};
  auto xs = [](const std::vector<Polyline>& lines) {
    std::vector<std::pair<float, float>> r;
    for (auto& l : lines) r.push_back({l.points.front().x, l.points.back().x});
    return r;
  };
  using V = std::vector<std::pair<float, float>>;
  struct Case {
    const char* name;
    std::vector<float> pattern;
    float phase;
    V dashes;
  };
  const Case cases[] = {
      {"on 30 off 20", {30, 20}, 0, {{0, 30}, {50, 80}}},
      {"phase into the first dash", {30, 20}, 10, {{0, 20}, {40, 70}, {90, 100}}},
      {"phase into the gap", {30, 20}, 40, {{10, 40}, {60, 90}}},
      {"odd pattern repeats with on and off swapped", {10, 20, 30}, 0, {{0, 10}, {30, 60}, {70, 90}}},
      {"empty pattern: whole", {}, 0, {{0, 100}}},
      {"all zero: whole", {0, 0}, 0, {{0, 100}}},
      {"negative: whole", {10, -5}, 0, {{0, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(xs(dash(line, c.pattern, c.phase)), c.dashes);
  }
  // A dash runs on around a corner, and onto the closing edge of a square.
  const std::vector<Polyline> square{{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true}};
  auto d = dash(square, {15, 5});
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].points, (std::vector<Point>{{0, 0}, {10, 0}, {10, 5}}));
  EXPECT_EQ(d[1].points, (std::vector<Point>{{10, 10}, {0, 10}, {0, 5}}));
}

TEST(VectorPath, ArrowheadPointsAlongTheLine) {
  VectorPath head = arrowhead({0, 0}, {100, 0}, 10, 8);
  EXPECT_EQ(head.bounds(), (Bounds{{90, -4}, {10, 8}}));
  EXPECT_TRUE(head.fill_contains({97, 0}));
  EXPECT_FALSE(head.fill_contains({101, 0}));
  VectorPath up = arrowhead({0, 100}, {0, 0}, 10, 8);
  EXPECT_TRUE(up.fill_contains({0, 3}));
  EXPECT_FALSE(up.fill_contains({0, 12}));
  // Seen through a zoom, the head scales with the line.
  EXPECT_TRUE(head.fill_contains({195, 0}, Transform::scale(2, 2)));
}

TEST(VectorPath, PrimitivesFillAllSubpathsTogetherAndStrokeEachDash) {
  VectorPath ring;
  ring.move_to({0, 0}).line_to({10, 0}).line_to({10, 10}).close();
  ring.move_to({2, 1}).line_to({8, 1}).line_to({8, 7}).close();
  VectorPaint paint{.fill = rgb(0x112233), .fill_rule = FillRule::EvenOdd, .stroke = rgb(0x445566), .stroke_width = 1};
  auto prims = vector_primitives(ring, Transform::scale(2, 2), paint);
  ASSERT_EQ(prims.size(), 3u);  // the fill, then a stroke per subpath
  EXPECT_EQ(prims[0].points.size(), 6u);
  EXPECT_EQ(prims[0].subpath_starts, (std::vector<uint32_t>{3}));
  EXPECT_FALSE(prims[0].nonzero);
  EXPECT_FALSE(prims[0].stroke);
  EXPECT_EQ(prims[1].points[1], (Point{20, 0}));
  EXPECT_EQ(prims[1].stroke_width, 2);
  EXPECT_FALSE(prims[1].fill);
  // Dash lengths scale with the view like the line does.
  VectorPath line;
  line.move_to({0, 0}).line_to({100, 0});
  auto dashes = vector_primitives(line, Transform::scale(2, 2), {.stroke = rgb(0), .dashes = {30, 20}});
  ASSERT_EQ(dashes.size(), 2u);
  EXPECT_EQ(dashes[1].points, (std::vector<Point>{{100, 0}, {160, 0}}));
  EXPECT_TRUE(vector_primitives(VectorPath(), {}, paint).empty());
}

}  // namespace
}  // namespace platform::ui
