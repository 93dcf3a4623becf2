/*
 * Checks the path from chart text to picture, first as plain functions and then inside the editor.
 * match_connections ties laid-out connections back to edges of the text, render_flowchart bundles
 * layout, paths, edge numbers and SVG, and flatten_route and polyline_midpoint turn routes into
 * polylines. The RenderTask tests then run the same rendering behind a debounce, where a
 * generation number decides whether a result still counts. They move a test clock or call settle,
 * so the order of request, waiting and check matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "flowchart_editor/render.h"
#include "mermaid_export/mermaid_export.h"
#include "plovex_diagrams/geometry.h"
#include "core_fixture.h"

namespace flowchart_editor {
namespace {

namespace pf = plovex_diagrams::flowchart;
using testing::EditorFixture;

// Builds the layout's side of a match; leaving out the label means an unlabelled connection, not
// an empty label.
pf::LaidOutEdge connection(std::string from, std::string to, std::optional<std::string> label = std::nullopt) {
  pf::LaidOutEdge e;
  e.from = std::move(from);
  e.to = std::move(to);
  e.label = std::move(label);
  return e;
}

// Builds the text's side of a match. It is a separate type from the laid-out edge, with labels as
// written, tags included.
pf::FlowEdge edge(std::string from, std::string to, std::optional<std::string> label = std::nullopt) {
  pf::FlowEdge e;
  e.from = std::move(from);
  e.to = std::move(to);
  e.label = std::move(label);
  return e;
}

TEST(RenderMatching, ConnectionsTakeTheFirstUntakenEdgeWithTheSameEndsAndLabel) {
  struct Case {
    const char* name;
    std::vector<pf::LaidOutEdge> connections;
    std::vector<pf::FlowEdge> edges;
    // Entry i is the edge number taken by connection i. A single connection without a match makes
    // the whole result empty, not just its own entry.
    std::optional<std::vector<std::uint64_t>> expected;
  };
  // In the second case connection 0, labelled yes, passes over edge 0 and takes edge 1; the
  // unlabelled connection 1 then takes edge 0, giving {1, 0}.
  const std::vector<Case> cases = {
      {"parallel unlabelled edges in order", {connection("A", "B"), connection("A", "B")},
       {edge("A", "B"), edge("A", "B")}, std::vector<std::uint64_t>{0, 1}},
      {"labelled and unlabelled never swap", {connection("A", "B", "yes"), connection("A", "B")},
       {edge("A", "B"), edge("A", "B", "yes")}, std::vector<std::uint64_t>{1, 0}},
      {"layout order differs from text order", {connection("B", "C"), connection("A", "B")},
       {edge("A", "B"), edge("B", "C")}, std::vector<std::uint64_t>{1, 0}},
      {"line-break tags match the shown line feed", {connection("A", "B", "one\ntwo")},
       {edge("A", "B", "one<br/>two")}, std::vector<std::uint64_t>{0}},
      {"a labelled connection needs the same label", {connection("A", "B", "no")}, {edge("A", "B", "yes")},
       std::nullopt},
      {"an unlabelled connection never takes a labelled edge", {connection("A", "B")}, {edge("A", "B", "yes")},
       std::nullopt},
      {"each edge is taken once", {connection("A", "B"), connection("A", "B")}, {edge("A", "B")}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(match_connections(c.connections, c.edges), c.expected) << c.name;
}

TEST(RenderFlowchart, VisualRenderKeepsLayoutPathsAndEdgeNumbers) {
  const auto result = render_flowchart({"flowchart TD\n    A --> B\n    A -->|yes| B\n    B --> C", true, false});
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(result->layout);
  EXPECT_EQ(result->connection_edges.size(), 3u);
  // Sorted because the layout may list connections in another order than the text. Getting 0, 1, 2
  // then shows that each edge was claimed exactly once, including the two from A to B that differ
  // only by label.
  std::vector<std::uint64_t> sorted = result->connection_edges;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(result->connection_paths.size(), 3u);
  for (const auto& path : result->connection_paths) EXPECT_GE(path.size(), 2u);
  // The picture is 32 units wider and higher than the bare layout.
  EXPECT_FLOAT_EQ(result->size.first, static_cast<float>(result->layout->width + 32));
  EXPECT_FLOAT_EQ(result->size.second, static_cast<float>(result->layout->height + 32));
  EXPECT_NE(result->svg.find("<svg"), std::string::npos);
}

TEST(RenderFlowchart, MultiLineConnectionLabelsStayEditable) {
  const auto result = render_flowchart({"flowchart TD\n    A -->|one<br/>two| B\n    A --> B", true, false});
  ASSERT_TRUE(result) << result.error();
  // Both connections need an edge number, so the label with the break tag has to match its
  // laid-out form.
  EXPECT_EQ(result->connection_edges.size(), 2u);
}

TEST(RenderFlowchart, FailuresNameLineAndColumn) {
  // Both ways of rendering must report the position alike. The broken text is on the third line
  // counted from 1; the column is left open.
  for (bool visual : {true, false}) {
    const auto result = render_flowchart({"flowchart TD\n    A --> B\n    B --> ]]]", visual, false});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Line 3, column ")) << result.error();
  }
}

TEST(RenderFlowchart, OtherKindsRenderAsTheDocumentDoes) {
  const auto result = render_flowchart({"gitGraph\n    commit\n    commit", false, true});
  ASSERT_TRUE(result) << result.error();
  // Without a flowchart layout there are no connections to number or trace, and the size comes
  // from the SVG's view box.
  EXPECT_FALSE(result->layout);
  EXPECT_TRUE(result->connection_edges.empty());
  EXPECT_TRUE(result->connection_paths.empty());
  EXPECT_EQ(result->size, mermaid_export::svg_view_box_size(result->svg));
}

// Shortest distance from p to any segment of the polyline. With fewer than two points there is no
// segment and the result stays 1e9, which fails a tolerance check.
double distance_to_cubic_samples(const Polyline& line, DiagramPoint p) {
  double best = 1e9;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const double dx = line[i + 1].x - line[i].x, dy = line[i + 1].y - line[i].y;
    const double l2 = dx * dx + dy * dy;
    // Projects p onto the segment and clamps to its ends: for (0,0) to (10,0) and p = (12,0), 1.2
    // becomes 1 and the distance is 2. A zero-length segment uses its start point, which avoids a
    // division by zero.
    const double t = l2 > 0 ? std::clamp(((p.x - line[i].x) * dx + (p.y - line[i].y) * dy) / l2, 0.0, 1.0) : 0;
    best = std::min(best, std::hypot(p.x - line[i].x - t * dx, p.y - line[i].y - t * dy));
  }
  return best;
}

TEST(RouteFlattening, FollowsTheBasisCurveWithinTheTolerance) {
  EXPECT_TRUE(flatten_route({}).empty());
  const Polyline straight = flatten_route({{0, 0}, {10, 0}});
  // A straight route needs no extra points.
  EXPECT_EQ(straight.size(), 2u);
  const std::vector<DiagramPoint> route = {{0, 0}, {0, 100}, {100, 100}, {100, 200}};
  const Polyline curve = flatten_route(route);
  // More points than the four of the route show that the bends were really subdivided.
  ASSERT_GT(curve.size(), 4u);
  EXPECT_EQ(curve.front().x, 0);
  EXPECT_EQ(curve.back().y, 200);
  // Points of the exact curve lie within the tolerance of the polyline.
  DiagramPoint last{0, 0};
  int cubics = 0;
  for (const auto& segment : plovex_diagrams::geometry::basis_curve_through(route)) {
    if (const auto* m = std::get_if<plovex_diagrams::MoveTo>(&segment)) last = {m->x, m->y};
    if (const auto* l = std::get_if<plovex_diagrams::LineTo>(&segment)) last = {l->x, l->y};
    const auto* c = std::get_if<plovex_diagrams::CubicTo>(&segment);
    if (!c) continue;
    ++cubics;
    for (double t : {0.1, 0.25, 0.5, 0.75, 0.9}) {
      // Bernstein weights of a cubic Bézier curve: at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8, with
      // the end of the previous segment as first control point.
      const double u = 1 - t;
      const DiagramPoint p{u * u * u * last.x + 3 * u * u * t * c->x1 + 3 * u * t * t * c->x2 + t * t * t * c->x,
                           u * u * u * last.y + 3 * u * u * t * c->y1 + 3 * u * t * t * c->y2 + t * t * t * c->y};
      // The slack above 0.1 keeps rounding from failing the check.
      EXPECT_LE(distance_to_cubic_samples(curve, p), 0.11) << t;
    }
    // Moved on only after the samples, which use it as the start of this cubic.
    last = {c->x, c->y};
  }
  // Without this the loop could pass having checked no curve at all.
  EXPECT_GT(cubics, 0);
}

TEST(RouteFlattening, SubdivisionDepthBoundsThePolyline) {
  // A huge, sharply bent route cannot be flattened to 0.1: the depth limit
  // stops each cubic at 4096 points.
  const std::vector<DiagramPoint> route = {{0, 0}, {1e9, 0}, {1e9, 1e9}};
  std::size_t cubics = 0;
  for (const auto& segment : plovex_diagrams::geometry::basis_curve_through(route))
    if (std::holds_alternative<plovex_diagrams::CubicTo>(segment)) ++cubics;
  const Polyline line = flatten_route(route);
  EXPECT_GT(line.size(), 4096u);
  // 4096 points for each cubic, plus 2 for points outside the cubics: two cubics would allow 8194.
  EXPECT_LE(line.size(), 2 + cubics * 4096);
}

TEST(RouteFlattening, MidpointAtHalfTheLength) {
  struct Case {
    Polyline line;
    std::optional<DiagramPoint> expected;
  };
  // The bent line has length 20, so half of it, 10, falls on the corner. A repeated first point
  // adds no length: half of 8 gives (0, 4). When the total length is zero the point itself comes
  // back, and only an empty line has no midpoint.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{{3, 4}}, DiagramPoint{3, 4}},
      {{{0, 0}, {10, 0}}, DiagramPoint{5, 0}},
      {{{0, 0}, {10, 0}, {10, 10}}, DiagramPoint{10, 0}},
      {{{0, 0}, {0, 0}, {0, 8}}, DiagramPoint{0, 4}},
      {{{2, 2}, {2, 2}}, DiagramPoint{2, 2}},
  };
  for (const auto& c : cases) {
    const auto got = polyline_midpoint(c.line);
    // Presence has to agree before the expected point is dereferenced below.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_DOUBLE_EQ(got->x, c.expected->x);
      EXPECT_DOUBLE_EQ(got->y, c.expected->y);
    }
  }
}

// ---- The background task -------------------------------------------------------

using testing::kTwoSteps;

TEST(RenderTask, RendersAfterTheDebounceAndFitsTheCanvas) {
  EditorFixture f(kTwoSteps);
  const FlowchartEditor& e = f.read();
  EXPECT_FALSE(e.render_pending);
  ASSERT_TRUE(e.render);
  ASSERT_TRUE(e.render->layout);
  EXPECT_EQ(e.render->connection_edges, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(e.render->image.kind, ui::ImageSource::Kind::Svg);
  // Fitted: the image is centred in the 800 x 600 canvas.
  const float w = e.render->size.first * e.zoom, h = e.render->size.second * e.zoom;
  // Equal margins on both sides: a picture 500 wide has a pan of 150, and 150 * 2 + 500 = 800.
  EXPECT_NEAR(e.pan.first * 2 + w, 800, 0.01);
  EXPECT_NEAR(e.pan.second * 2 + h, 600, 0.01);
  EXPECT_LE(e.zoom, 8.0f);
}

TEST(RenderTask, OnlyTheLastOfABurstRendersAndStaleResultsAreDropped) {
  EditorFixture f(kTwoSteps);
  const std::uint64_t start = f.read().render_generation;
  // Every request raises the generation by one and starts the wait again. The 40 ms steps are
  // shorter than the debounce, so the last request is still pending after the loop.
  for (int i = 0; i < 3; ++i) {
    f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.request_render(cx); });
    f.t.advance_clock(std::chrono::milliseconds(40));
    f.t.run_until_parked();
  }
  EXPECT_EQ(f.read().render_generation, start + 3);
  EXPECT_TRUE(f.read().render_pending);
  // A result of an older generation changes nothing.
  f.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    // The current generation is start + 3, so this error from start + 1 must neither show up nor
    // end the wait for the newer render.
    e.apply_render_result(std::unexpected(std::string("Line 1, column 1: old")), start + 1, cx);
  });
  EXPECT_TRUE(f.read().render_pending);
  EXPECT_FALSE(f.read().render_error);
  f.settle();
  EXPECT_FALSE(f.read().render_pending);
  EXPECT_FALSE(f.read().render_error);
}

TEST(RenderTask, AFailedRenderKeepsTheLastPictureAndMarksTheLine) {
  EditorFixture f(kTwoSteps);
  ASSERT_TRUE(f.read().render);
  // Copied, so that it can be compared after the failed render.
  const auto good_size = f.read().render->size;
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.load_source("flowchart TD\n    A --> B\n    B --> ]]]", false, false, cx);
  });
  f.settle();
  const FlowchartEditor& e = f.read();
  ASSERT_TRUE(e.render_error);
  EXPECT_TRUE(e.render_error->starts_with("Line 3, column ")) << *e.render_error;
  ASSERT_TRUE(e.render);
  EXPECT_EQ(e.render->size, good_size);
  const auto& marker = e.source_surface.read(f.t.app()).error_marker;
  ASSERT_TRUE(marker);
  // The marker uses the same count from 1 as the message.
  EXPECT_EQ(marker->line, 3u);
  // The next request clears the error and the marker.
  f.update([](FlowchartEditor& ed, ui::Context<FlowchartEditor>& cx) { ed.load_source(kTwoSteps, false, false, cx); });
  // There is no settle before this: the request itself clears the error, not the render that
  // follows.
  EXPECT_FALSE(f.read().render_error);
  EXPECT_FALSE(f.read().source_surface.read(f.t.app()).error_marker);
}

TEST(RenderTask, OtherKindsShowTheDocumentPicture) {
  EditorFixture f("gitGraph\n    commit\n    commit");
  ASSERT_TRUE(f.read().render);
  EXPECT_FALSE(f.read().render->layout);
  EXPECT_GT(f.read().render->size.first, 0);
}

TEST(RenderTask, AClosedEditorEndsItsTaskQuietly) {
  EditorFixture f(kTwoSteps);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.request_render(cx); });
  // Both handles are dropped while the requested render is still waiting for its debounce, so the
  // task wakes with no editor to update.
  f.editor = {};
  f.recorder = {};
  f.settle();  // nothing to update: no crash, no work left
  SUCCEED();
}

}  // namespace
}  // namespace flowchart_editor
