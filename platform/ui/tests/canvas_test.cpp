/*
 * Exercises the vector canvas on one sample layer, in two ways. The first test draws the layer in
 * a window, reads the path primitives back from the scene and uses the layer's running count of
 * flattenings to tell reused geometry from newly cut geometry. The second asks the layer for hits
 * directly, with no window or frame, passing the view transform along with each point.
 */
#include <gtest/gtest.h>

#include "platform/ui/test/test_app.h"
#include "platform/ui/ui.h"

namespace platform::ui {
namespace {

using test::TestApp;

VectorPath rect_path(float x, float y, float w, float h) {
  VectorPath p;
  p.move_to({x, y}).line_to({x + w, y}).line_to({x + w, y + h}).line_to({x, y + h}).close();
  return p;
}

// A layer of three items: a filled square, a curved stroke above it, and a
// filled disc clipped to its left half.
std::shared_ptr<CanvasLayer> sample_layer() {
  auto layer = std::make_shared<CanvasLayer>();
  // The leading number is the id that hit_test() returns, and the last member is the clip path,
  // absent here.
  CanvasItem square{1, rect_path(0, 0, 100, 100), {}, std::nullopt};
  square.paint.fill = rgb(0x3060c0);
  // With both set, the gradient reaches the scene. The plain fill stays in the item for when the
  // gradient is removed.
  square.paint.fill_gradient = Gradient::linear({0, 0}, {100, 0}, {{0, rgb(0xff0000)}, {1, rgb(0x0000ff)}});
  layer->add(std::move(square));
  CanvasItem curve{2, {}, {}, std::nullopt};
  curve.path.move_to({0, 150}).cubic_to({50, 100}, {100, 200}, {150, 150});
  curve.paint.stroke = rgb(0x000000);
  curve.paint.stroke_width = 4;
  curve.paint.dashes = {10, 5};
  curve.paint.join = LineJoin::Miter;
  curve.paint.cap = LineCap::Butt;
  layer->add(std::move(curve));
  // The clip spans x from 200 to 250, which is the left half of a disc centred on (250, 50) with
  // radius 50.
  CanvasItem disc{3, {}, {}, rect_path(200, 0, 50, 100)};
  // Four cubics make the circle: the control points lie 27.6 from the axis points, about 0.552
  // times the radius, as in 50 + 27.6 = 77.6.
  disc.path.move_to({300, 50}).cubic_to({300, 77.6f}, {277.6f, 100}, {250, 100})
      .cubic_to({222.4f, 100}, {200, 77.6f}, {200, 50})
      .cubic_to({200, 22.4f}, {222.4f, 0}, {250, 0})
      .cubic_to({277.6f, 0}, {300, 22.4f}, {300, 50})
      .close();
  disc.paint.fill = rgb(0x00a000);
  layer->add(std::move(disc));
  return layer;
}

struct Diagram {
  // Kept in the view and not built in render(), so the layer and its flattening count carry over
  // from frame to frame.
  std::shared_ptr<CanvasLayer> layer = sample_layer();
  Transform view;
  AnyElement render(Window&, Context<Diagram>&) {
    return div().size_full().p(px(10)).child(vector_canvas().layer(layer).transform(view).size_full());
  }
};

// Paths come in the order of the scene's primitives. The pointers refer into that scene and hold
// good only while it stays unchanged.
std::vector<const PathPrimitive*> paths_in(const Scene& scene) {
  std::vector<const PathPrimitive*> out;
  for (auto& p : scene.primitives)
    if (auto* path = std::get_if<PathPrimitive>(&p.kind)) out.push_back(path);
  return out;
}

TEST(VectorCanvas, PanRepaintsTheSameFlattenedPathsAndZoomCutsThemAgain) {
  TestApp app;
  auto win = app.open_window<Diagram>();
  auto& layer = *win.root().layer;
  EXPECT_EQ(layer.flattenings(), 1u);
  auto first = paths_in(win.scene());
  // The square's gradient fill, the dashed curve (one stroke of its dashes),
  // the clipped disc.
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(first[0]->fill_gradient);
  EXPECT_EQ(first[0]->transform, Transform::translate(10, 10));
  EXPECT_FALSE(first[1]->geometry->closed);
  // The curve is at least 150 units long and a dash with its gap takes 15, so about ten dashes are
  // expected, each a subpath of its own.
  EXPECT_GT(first[1]->geometry->subpath_starts.size(), 5u);
  EXPECT_EQ(first[1]->join, LineJoin::Miter);
  EXPECT_EQ(first[1]->cap, LineCap::Butt);
  EXPECT_TRUE(first[2]->clip_path);
  auto geometry = first[1]->geometry;

  struct Step {
    const char* what;
    Transform view;
    // The running total since the window opened, not the number for this step.
    uint64_t flattenings;
    bool same_geometry;
  };
  // The last step keeps the total at 2 yet differs from the first geometry: it reuses what "zoom
  // in" cut.
  const Step steps[] = {
      {"pan", Transform::translate(-40, 25), 1, true},
      {"pan and zoom within the range", Transform::translate(5, 5).then_after(Transform::scale(0.8f, 0.8f)), 1, true},
      {"zoom in", Transform::scale(4, 4), 2, false},
      {"pan at that zoom", Transform::translate(-300, -10).then_after(Transform::scale(4, 4)), 2, false},
  };
  for (const Step& s : steps) {
    win.update([&](Diagram& d, Window&, Context<Diagram>& cx) {
      d.view = s.view;
      cx.notify();
    });
    EXPECT_EQ(layer.flattenings(), s.flattenings) << s.what;
    auto paths = paths_in(win.scene());
    ASSERT_EQ(paths.size(), 3u) << s.what;
    EXPECT_EQ(paths[1]->geometry == geometry, s.same_geometry) << s.what;
    // then_after() applies its argument first, so the view acts before the padding offset. In the
    // second step (100, 0) becomes (85, 5) and then (95, 15).
    EXPECT_EQ(paths[1]->transform, Transform::translate(10, 10).then_after(s.view)) << s.what;
  }
  // A changed layer is cut again.
  win.update([](Diagram& d, Window&, Context<Diagram>& cx) {
    // The view still has the zoom of the last step, so the third flattening comes from the edit
    // alone.
    d.layer->edit_items()[0].paint.fill_gradient.reset();
    cx.notify();
  });
  EXPECT_EQ(layer.flattenings(), 3u);
  EXPECT_FALSE(paths_in(win.scene())[0]->fill_gradient);
}

TEST(VectorCanvas, HitTestsFollowTheViewTransform) {
  auto layer = sample_layer();
  // Zoomed twice, panned by (50, 20): canvas point (x, y) is at (2x + 50, 2y + 20).
  const Transform t = Transform::translate(50, 20).then_after(Transform::scale(2, 2));
  struct Case {
    Point canvas;
    std::optional<uint64_t> hit;
  };
  const Case cases[] = {
      {{50, 50}, 1},         // inside the square
      {{101, 50}, std::nullopt},
      {{0, 150}, 2},         // on the curve's start
      {{0, 151.5f}, 2},      // within half the stroke width (2 units)
      {{0, 153}, std::nullopt},
      {{220, 50}, 3},        // the disc's left half
      {{280, 50}, std::nullopt},  // its right half is clipped away
      {{250, 120}, std::nullopt},
  };
  // The point goes in as seen on screen: canvas (50, 50) is passed as (150, 120), and the layer
  // uses t to relate it to its items.
  for (const Case& c : cases) EXPECT_EQ(layer->hit_test(t.apply(c.canvas), t), c.hit) << c.canvas.x << "," << c.canvas.y;
  // The item above wins where two overlap.
  CanvasItem over{9, rect_path(40, 40, 20, 20), {}, std::nullopt};
  over.paint.fill = rgb(0xffffff);
  layer->add(std::move(over));
  EXPECT_EQ(layer->hit_test(t.apply({50, 50}), t), 9u);
  // The new item covers 40 to 60 on both axes, so x = 30 still reaches the square below.
  EXPECT_EQ(layer->hit_test(t.apply({30, 50}), t), 1u);
}

}  // namespace
}  // namespace platform::ui
