// The flowchart canvas: geometry of highlights, badges, the add-step button
// and the inline label box; picking; and the pointer, wheel and key input on
// the canvas through a real window.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas_fixture.h"
#include "flowchart_editor/canvas.h"
#include "flowchart_editor/picking.h"

namespace flowchart_editor {
namespace {

namespace pf = plovex_diagrams::flowchart;
using testing::CanvasFixture;

using testing::kChart;

// x and y are the centre of the box, not a corner: a 40 x 30 node at (104, 99) spans 84..124 x
// 84..114 in diagram units. The hit tests and the add-button test below count on this.
pf::LaidOutNode node(std::string id, double x, double y, double w, double h,
                     pf::NodeShape shape = pf::NodeShape::Rect) {
  pf::LaidOutNode n;
  n.id = std::move(id);
  n.x = x;
  n.y = y;
  n.width = w;
  n.height = h;
  n.shape = shape;
  return n;
}

// Without a label the row is a bare line. The size pair is width then height in diagram units; the
// badge and picking tests use it to build the label box around the line's half-length point.
pf::LaidOutEdge row(std::vector<DiagramPoint> points, std::optional<std::string> label = std::nullopt,
                    std::optional<std::pair<double, double>> size = std::nullopt) {
  pf::LaidOutEdge e;
  e.points = std::move(points);
  e.label = std::move(label);
  e.label_size = size;
  return e;
}

// A render with a hand-made layout; rows map to edges 0, 1, ... in order and
// their polylines are their route points.
FlowchartRender make_render(std::vector<pf::LaidOutNode> nodes, std::vector<pf::LaidOutEdge> rows) {
  FlowchartRender r;
  pf::FlowchartLayout layout;
  layout.nodes = std::move(nodes);
  // Must run before the rows are moved into the layout below, because it reads their count and
  // copies their points. Pushing i makes row index and edge index equal, so a test that needs them
  // to differ has to overwrite connection_edges afterwards.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    r.connection_edges.push_back(i);
    r.connection_paths.push_back(rows[i].points);
  }
  layout.edges = std::move(rows);
  r.layout = std::move(layout);
  r.size = {400, 300};
  return r;
}

// An editor whose picture is replaced by a hand-made one, at zoom 1 and pan
// (0, 0) on an 800 x 600 canvas at the window origin.
struct GeometryFixture {
  // The editor is first built from the text as usual, then its picture is swapped in one update.
  // Node ids in the hand-made render therefore need not occur in the text. Pending and error are
  // cleared because hit_test finds nothing while either is set, and auto_fit is turned off so that
  // a refit does not replace the fixed zoom and pan.
  explicit GeometryFixture(FlowchartRender render, std::string text = std::string(kChart)) : f(std::move(text)) {
    f.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>&) {
      e.render = std::move(render);
      e.render_pending = false;
      e.render_error.reset();
      e.zoom = 1;
      e.pan = {0, 0};
      e.auto_fit = false;
      e.canvas_bounds = {{0, 0}, {800, 600}};
    });
  }
  template <class F>
  void set(F&& fn) {
    // Runs the change inside an editor update, so that tests can alter fields such as zoom or
    // hover without naming the context.
    f.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>&) { fn(e); });
  }
  const FlowchartEditor& e() { return f.read(); }
  CanvasFixture f;
};

// ---- Pure geometry ----------------------------------------------------------------

TEST(CanvasGeometry, DiagramPointsMapThroughPanAndZoom) {
  struct Case {
    DiagramPoint p;
    float zoom;
    std::pair<float, float> pan;
    ui::Point expected;
  };
  // The mapping adds a margin of 16 diagram units, scales, then adds the pan. For the second row,
  // x is (10 + 16) * 2 + 5 = 57 and y is (20 + 16) * 2 - 5 = 67. In the last row the point cancels
  // the margin, so the result is the pan alone whatever the zoom.
  for (const Case& c : std::vector<Case>{
           {{0, 0}, 1, {0, 0}, {16, 16}},
           {{10, 20}, 2, {5, -5}, {57, 67}},
           {{-16, -16}, 3, {1, 2}, {1, 2}},
       }) {
    const ui::Point got = canvas::to_canvas(c.p, c.zoom, c.pan);
    EXPECT_FLOAT_EQ(got.x, c.expected.x);
    EXPECT_FLOAT_EQ(got.y, c.expected.y);
  }
}

TEST(CanvasGeometry, LabelBoxCutsHighlightSegments) {
  using canvas::Segment;
  const DiagramBox box{50, 0, 20, 10};  // x 40..60, y -5..5
  struct Case {
    const char* name;
    Polyline line;
    std::optional<DiagramBox> box;
    std::vector<Segment> expected;
  };
  // A highlight must not run through its label, so a segment that crosses the box is split in two:
  // 0..100 becomes 0..40 and 60..100. A segment that ends inside keeps its outer part, one wholly
  // inside leaves nothing, and one that passes beside or above is returned whole.
  for (const Case& c : std::vector<Case>{
           {"no box keeps every segment", {{0, 0}, {100, 0}, {100, 50}}, std::nullopt,
            {{{0, 0}, {100, 0}}, {{100, 0}, {100, 50}}}},
           {"through the box", {{0, 0}, {100, 0}}, box, {{{0, 0}, {40, 0}}, {{60, 0}, {100, 0}}}},
           {"vertical beside the box", {{30, -20}, {30, 20}}, box, {{{30, -20}, {30, 20}}}},
           {"vertical through the box", {{50, -20}, {50, 20}}, box, {{{50, -20}, {50, -5}}, {{50, 5}, {50, 20}}}},
           {"horizontal above the box", {{0, -8}, {100, -8}}, box, {{{0, -8}, {100, -8}}}},
           {"wholly inside", {{45, 0}, {55, 0}}, box, {}},
           {"ending inside", {{0, 0}, {50, 0}}, box, {{{0, 0}, {40, 0}}}},
           {"one point has no segment", {{0, 0}}, box, {}},
       })
    EXPECT_EQ(canvas::clip_around_box(c.line, c.box), c.expected) << c.name;
}

TEST(CanvasGeometry, LabelLinesAndInlineBox) {
  // A newline ends a line and does not start another, so "a\n" counts as 1 and "a\n\nb\n" as 3,
  // with the blank middle line included. Empty text counts as 0, which the box below still has to
  // give the height of one line.
  for (auto [text, lines] : std::vector<std::pair<std::string, std::size_t>>{
           {"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"a\n\nb\n", 3}, {"\n", 1}})
    EXPECT_EQ(canvas::label_line_count(text), lines) << text;

  struct Case {
    const char* name;
    DiagramBox anchor;
    float zoom;
    ui::Size canvas;
    std::size_t lines;
    ui::Bounds expected;
  };
  // The box is centred on the anchor and its width is held between 180 and 480. The expected
  // heights fit 16 + 36 per line with the lines held to 1..5: one line gives 52, two give 88,
  // seven give 196. On the low canvas the height is cut to 150 - 16 = 134. In the last row the
  // centred left edge would be 790 + 16 - 90 = 716, which is pulled back to 800 - 180 = 620.
  for (const Case& c : std::vector<Case>{
           {"narrow anchor at the minimum width", {100, 100, 40, 20}, 1, {800, 600}, 1, {{26, 90}, {180, 52}}},
           {"wide anchor at the maximum width", {300, 100, 600, 20}, 1, {800, 600}, 0, {{76, 90}, {480, 52}}},
           {"seven lines are five high", {100, 200, 40, 20}, 1, {800, 600}, 7, {{26, 118}, {180, 196}}},
           {"low canvas", {100, 40, 40, 20}, 1, {800, 150}, 7, {{26, 0}, {180, 134}}},
           {"kept inside the canvas", {790, 10, 100, 20}, 1, {800, 600}, 2, {{620, 0}, {180, 88}}},
       }) {
    const ui::Bounds got = canvas::inline_label_box(c.anchor, c.zoom, {0, 0}, c.canvas, c.lines);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(CanvasGeometry, StatusLineFollowsRenderState) {
  GeometryFixture g(make_render({}, {}));
  struct Case {
    bool render, pending;
    std::optional<std::string> error;
    std::optional<std::string> expected;
  };
  // With no picture the error or the progress text stands alone. With a picture the text also says
  // that an older diagram is being shown, and an error takes the place of the progress text even
  // though a render is pending. A current picture with nothing pending needs no status.
  for (const Case& c : std::vector<Case>{
           {false, false, "Line 3, column 4: bad", "Line 3, column 4: bad"},
           {false, true, std::nullopt, "Updating diagram\u2026"},
           {false, false, std::nullopt, std::nullopt},
           {true, true, "oops", "Last successful diagram \u00b7 oops"},
           {true, true, std::nullopt, "Updating\u2026 \u00b7 Last successful diagram"},
           {true, false, std::nullopt, std::nullopt},
       }) {
    g.set([&](FlowchartEditor& e) {
      // The rows share one editor, so a row without a picture removes it and the next row that
      // needs one has to build it again.
      if (!c.render) e.render.reset();
      else if (!e.render) e.render = make_render({}, {});
      e.render_pending = c.pending;
      e.render_error = c.error;
    });
    EXPECT_EQ(canvas::status_text(g.e()), c.expected);
  }
}

TEST(CanvasGeometry, HighlightsOnlyHoveredSelectedOrDropTarget) {
  GeometryFixture g(make_render({}, {row({{0, 0}, {100, 0}}), row({{0, 50}, {100, 50}}),
                                     row({{0, 100}, {100, 100}})}));
  // Hover, selection and drop target are set together so that one state covers the three cases.
  // The drop target is a node at first, so it must not light up connection 2. highlight_segments
  // takes a row while the items hold edge indexes; the two agree here because make_render numbers
  // them alike.
  g.set([](FlowchartEditor& e) {
    e.hover = CanvasItem::make_connection(0);
    e.selection = CanvasItem::make_connection(1);
    e.drop_target = CanvasItem::make_node("A");
  });
  const auto hovered = canvas::highlight_segments(0, g.e());
  ASSERT_TRUE(hovered);
  // Hover alone gives the plain highlight. Selection, and a drop target further down, give the
  // emphasised one.
  EXPECT_FALSE(hovered->emphasis);
  EXPECT_EQ(hovered->segments.size(), 1u);
  const auto selected = canvas::highlight_segments(1, g.e());
  ASSERT_TRUE(selected);
  EXPECT_TRUE(selected->emphasis);
  EXPECT_FALSE(canvas::highlight_segments(2, g.e()));
  EXPECT_FALSE(canvas::highlight_segments(7, g.e()));  // no such row
  // The same row that had no highlight a moment ago gets one as soon as it becomes the drop
  // target, although it is neither hovered nor selected.
  g.set([](FlowchartEditor& e) { e.drop_target = CanvasItem::make_connection(2); });
  ASSERT_TRUE(canvas::highlight_segments(2, g.e()));
  EXPECT_TRUE(canvas::highlight_segments(2, g.e())->emphasis);
}

TEST(CanvasGeometry, BadgeSitsBesideLabelOrAtHalfLength) {
  GeometryFixture g(make_render({}, {
                                        row({{0, 0}, {100, 0}, {200, 0}}, "Yes", std::pair{30.0, 12.0}),
                                        row({{0, 50}, {100, 50}, {100, 150}}, "   ", std::pair{30.0, 12.0}),
                                        row({{40, 40}}),
                                        row({}),
                                    }));
  struct Case {
    std::size_t row;
    std::optional<ui::Point> expected;
  };
  // In row 0 the label is centred at (100, 0) and is 30 wide, so its right edge is at 100 + 15 +
  // 16 = 131 on the canvas and the badge starts at 137, 8 above the centre line. Row 1 is 200
  // long, so half of it ends at the corner (100, 50); its blank label adds no width. A row without
  // points has no place for a badge.
  for (const Case& c : std::vector<Case>{
           {0, ui::Point{15 + 116 + 6, 16 - 8}},  // 6 px right of the label box
           {1, ui::Point{100 + 16 + 6, 50 + 16 - 8}},  // blank label: the half-length point (100, 50)
           {2, ui::Point{40 + 16 + 6, 40 + 16 - 8}},   // a single point
           {3, std::nullopt},
       })
    EXPECT_EQ(canvas::badge_position(c.row, g.e()), c.expected) << c.row;
  // Zoom scales the label width and the margin but not the 6 and 8 pixel gaps. That gives x = 30 /
  // 2 * 2 + 116 * 2 + 10 + 6 = 278 and y = 16 * 2 + 20 - 8 = 44.
  g.set([](FlowchartEditor& e) {
    e.zoom = 2;
    e.pan = {10, 20};
  });
  EXPECT_EQ(canvas::badge_position(0, g.e()), (ui::Point{30 + (100 + 16) * 2 + 10 + 6, 16 * 2 + 20 - 8}));
}

TEST(CanvasGeometry, AddButtonTakesTheCheapestFreePlace) {
  // A selected node whose on-screen box is 100..140 x 100..130.
  const auto selected = node("A", 104, 99, 40, 30);
  struct Case {
    const char* name;
    std::vector<pf::LaidOutNode> others;
    ui::Size canvas;
    std::optional<ui::Point> expected;
  };
  // Places are tried in a fixed order and the cheapest wins. The clamped row moves x from 148 to
  // 160 - 32 = 128, which shows a button 32 pixels wide; this is also why a canvas 31 wide has no
  // valid place. B covers about 149..179 x 67..97, right where the first place would put the
  // button.
  for (const Case& c : std::vector<Case>{
           {"first place is free", {}, {800, 600}, ui::Point{148, 66}},
           // B covers the two places right of the node: the first place on the left wins.
           {"a node over the first places", {node("B", 148, 66, 30, 30)}, {800, 600}, ui::Point{60, 66}},
           {"clamped into the canvas", {}, {160, 600}, ui::Point{128, 66}},
           {"a canvas 31 px wide has no room", {}, {31, 600}, std::nullopt},
       }) {
    // The selected node is in the layout as well, so a place that overlaps it is charged like one
    // that overlaps another node.
    std::vector<pf::LaidOutNode> nodes{selected};
    nodes.insert(nodes.end(), c.others.begin(), c.others.end());
    GeometryFixture g(make_render(nodes, {}));
    // This is the on-screen box of the selected node. The candidates depend on it alone; the
    // canvas size and the other nodes come in when a place is chosen.
    const ui::Bounds box{{100, 100}, {40, 30}};
    const auto candidates = canvas::add_button_candidates(box);
    EXPECT_EQ(candidates[0], (ui::Point{148, 66}));
    EXPECT_EQ(candidates[4], (ui::Point{148, 134}));
    EXPECT_EQ(canvas::place_add_button(candidates, c.canvas, g.e()), c.expected) << c.name;
  }
  // Every place costs the same (one node covering them all): the first wins.
  GeometryFixture all(make_render({selected, node("Z", 104, 99, 400, 400)}, {}));
  const auto candidates = canvas::add_button_candidates({{100, 100}, {40, 30}});
  EXPECT_EQ(canvas::place_add_button(candidates, {800, 600}, all.e()), (ui::Point{148, 66}));
}

// ---- Picking ------------------------------------------------------------------------

TEST(Picking, NodeOutlines) {
  // Each shape is tested by its own outline and not by its bounding box. For the diamond, (10, 5)
  // gives 10/20 + 5/10 = 1, exactly on the edge, and counts as inside, while (15, 6) gives 1.35
  // and is outside although the box contains it.
  struct Case {
    pf::NodeShape shape;
    double x, y;
    bool inside;
  };
  // Boxes centred at (0, 0), 40 x 20.
  for (const Case& c : std::vector<Case>{
           {pf::NodeShape::Rect, 19.5, 9.5, true},
           {pf::NodeShape::Rect, 20.5, 0, false},
           {pf::NodeShape::Rounded, 19.5, 9.5, false},  // the cut corner
           {pf::NodeShape::Rounded, 18, 8, true},
           {pf::NodeShape::Rounded, 20, 0, true},
           {pf::NodeShape::Diamond, 10, 5, true},
           {pf::NodeShape::Diamond, 15, 6, false},
       })
    EXPECT_EQ(picking::node_contains(node("n", 0, 0, 40, 20, c.shape), c.x, c.y), c.inside)
        << int(c.shape) << " " << c.x << "," << c.y;
  // A node without height contains no point, not even its own centre.
  EXPECT_FALSE(picking::node_contains(node("flat", 0, 0, 40, 0), 0, 0));
}

TEST(Picking, ConnectionToleranceIsInScreenPixels) {
  GeometryFixture g(make_render({}, {row({{0, 0}, {200, 0}})}));
  struct Case {
    float zoom;
    float pixels_off;
    bool picked;
  };
  // The limit lies between 6 and 8 screen pixels at the zooms tried. At zoom 2, 6 pixels are 3
  // diagram units, and at zoom 0.5 they are 12, so a tolerance kept in diagram units would fail
  // some of these rows.
  for (const Case& c : std::vector<Case>{{1, 6, true}, {1, 8, false}, {2, 6, true}, {2, 8, false}, {0.5f, 6, true}}) {
    g.set([&](FlowchartEditor& e) { e.zoom = c.zoom; });
    // Has to be computed after the zoom is set, since the same diagram point lands elsewhere in
    // the window at another zoom. The offset is then added in pixels, past the scaling.
    const ui::Point on = g.f.at_diagram(100, 0);
    EXPECT_EQ(g.e().hit_test({on.x, on.y + c.pixels_off}), c.picked ? CanvasItem::make_connection(0) : CanvasItem())
        << c.zoom << " " << c.pixels_off;
  }
}

TEST(Picking, TopmostNodeLabelBoxAndRefusals) {
  // A spans x 70..130 and B spans 90..150, so they overlap between 90 and 130. The label box is
  // centred at the half-length point (100, 300) and covers 80..120 x 290..310.
  GeometryFixture g(make_render({node("A", 100, 100, 60, 40), node("B", 120, 100, 60, 40)},
                                {row({{0, 300}, {100, 300}, {200, 300}}, "Yes", std::pair{40.0, 20.0})}));
  const auto window_of = [&](double x, double y) {
    const ui::Point p = g.f.at_diagram(x, y);
    return std::pair<float, float>(p.x, p.y);
  };
  EXPECT_EQ(g.e().hit_test(window_of(110, 100)), CanvasItem::make_node("B"));  // later wins
  EXPECT_EQ(g.e().hit_test(window_of(75, 100)), CanvasItem::make_node("A"));
  // The point is 9 pixels below the line at zoom 1, beyond the distance at which the line itself
  // is picked, so the hit can only come from the label box.
  EXPECT_EQ(g.e().hit_test(window_of(115, 309)), CanvasItem::make_connection(0));  // inside the label box
  EXPECT_EQ(g.e().hit_test(window_of(400, 400)), CanvasItem());
  const ui::Bounds canvas = g.e().canvas_bounds;
  EXPECT_EQ(g.e().hit_test({canvas.left() - 1, canvas.top() + 50}), CanvasItem());  // outside the canvas
  // While a render is pending the picture may not match the text, so even a point squarely on a
  // node picks nothing.
  g.set([](FlowchartEditor& e) { e.render_pending = true; });
  EXPECT_EQ(g.e().hit_test(window_of(110, 100)), CanvasItem());
  // Pending is cleared again so that the error alone has to cause the refusal.
  g.set([](FlowchartEditor& e) {
    e.render_pending = false;
    e.render_error = "Line 1, column 1: bad";
  });
  EXPECT_EQ(g.e().hit_test(window_of(110, 100)), CanvasItem());
}

// ---- Drawing and input through the window -------------------------------------------

TEST(CanvasView, DrawsBadgesHighlightsAndTheAddButtonForTheSelection) {
  CanvasFixture f{std::string(kChart)};
  ASSERT_TRUE(f.read().render);
  ASSERT_TRUE(f.read().render->layout);
  EXPECT_GT(f.read().canvas_bounds.size.width, 0);
  // The numbered badges are drawn without a selection, one for each of the chart's three
  // connections. The "+" checked below does need a selected node.
  for (const char* id : {"flowchart-canvas", "flowchart-canvas-controls", "flowchart-fit", "flowchart-zoom-in",
                         "flowchart-zoom-out", "flowchart-edge-0", "flowchart-edge-1", "flowchart-edge-2"})
    EXPECT_TRUE(f.shown(id)) << id;
  EXPECT_FALSE(f.shown("flowchart-node-plus-A"));
  // A plain press and release on a node selects it and also moves keyboard focus to the editor, so
  // that later keys reach it.
  f.win->mouse_down(f.at_node("A"));
  f.win->mouse_up(f.at_node("A"));
  f.t.run_until_parked();
  EXPECT_EQ(f.read().selection, CanvasItem::make_node("A"));
  EXPECT_TRUE(f.shown("flowchart-node-plus-A"));
  EXPECT_TRUE(f.read().focus_handle.is_focused(f.win->window()));
  // No "+" while a render is outstanding.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) { e.request_render(c); });
  EXPECT_FALSE(f.shown("flowchart-node-plus-A"));
  EXPECT_FALSE(f.shown("flowchart-edge-0"));
  EXPECT_TRUE(f.shown("diagram-preview-status"));
  // Once the new picture has arrived, the "+" returns without another click, because the selection
  // outlived the render.
  f.settle();
  EXPECT_TRUE(f.shown("flowchart-node-plus-A"));
  EXPECT_FALSE(f.shown("diagram-preview-status"));
}

TEST(CanvasView, BadgeClickAndSpaceSelectTheConnection) {
  CanvasFixture f{std::string(kChart)};
  // A click on the badge selects its connection, and the two end handles then appear for dragging
  // or for keyboard use.
  f.win->click("flowchart-edge-1");
  EXPECT_EQ(f.read().selection, CanvasItem::make_connection(1));
  EXPECT_TRUE(f.shown("flowchart-edge-1-source-handle"));
  EXPECT_TRUE(f.shown("flowchart-edge-1-target-handle"));
  // Badges can be reached by keyboard too: with focus on one, space does what a click does.
  f.focus_control("flowchart-edge-2");
  f.win->keystrokes("space");
  EXPECT_EQ(f.read().selection, CanvasItem::make_connection(2));
}

TEST(CanvasView, DoubleClickOpensTheLabelEditorAndTripleClickSelects) {
  CanvasFixture f{std::string(kChart)};
  const ui::Point b = f.at_node("B");
  // The last argument is the click count. A real double click delivers a full press and release
  // with count 1 before the one with count 2, so the label editor has to open even though the
  // first press has already selected the node.
  f.win->mouse_down(b, ui::MouseButton::Left, {}, 1);
  f.win->mouse_up(b, ui::MouseButton::Left, {}, 1);
  f.win->mouse_down(b, ui::MouseButton::Left, {}, 2);
  f.win->mouse_up(b, ui::MouseButton::Left, {}, 2);
  f.t.run_until_parked();
  ASSERT_TRUE(f.read().label_edit);
  EXPECT_EQ(f.read().label_edit->target, LabelTarget::make_node("B"));
  EXPECT_TRUE(f.shown("flowchart-inline-label"));
  // The "+" gives way while the inline label box is open on the same node.
  EXPECT_FALSE(f.shown("flowchart-node-plus-B"));

  CanvasFixture g{std::string(kChart)};
  // A count of 3 selects the node but does not open the editor, so opening depends on a count of
  // exactly two and not on two or more.
  g.win->mouse_down(g.at_node("B"), ui::MouseButton::Left, {}, 3);
  g.win->mouse_up(g.at_node("B"), ui::MouseButton::Left, {}, 3);
  g.t.run_until_parked();
  EXPECT_FALSE(g.read().label_edit);
  EXPECT_EQ(g.read().selection, CanvasItem::make_node("B"));

  // In a read-only editor a double click still selects, but no label editor opens.
  CanvasFixture ro{std::string(kChart), /*unavailable=*/true};
  ro.win->mouse_down(ro.at_node("B"), ui::MouseButton::Left, {}, 2);
  ro.t.run_until_parked();
  EXPECT_FALSE(ro.read().label_edit);
  EXPECT_EQ(ro.read().selection, CanvasItem::make_node("B"));
}

TEST(CanvasView, PanStartsPastThreePixels) {
  CanvasFixture f{std::string(kChart)};
  const ui::Bounds c = f.read().canvas_bounds;
  // A point near the bottom left corner, checked to have nothing under it, because a press on an
  // item would select it instead of starting a pan.
  const ui::Point empty{c.left() + 5, c.bottom() - 5};
  ASSERT_EQ(f.read().hit_test({empty.x, empty.y}), CanvasItem());
  const auto pan0 = f.read().pan;
  const float zoom0 = f.read().zoom;
  f.win->mouse_down(empty);
  // Exactly 3 pixels is still treated as a click, so a slightly shaky hand does not move the
  // picture or turn auto fit off.
  f.win->mouse_move({empty.x + 3, empty.y}, ui::MouseButton::Left);
  EXPECT_EQ(f.read().pan, pan0);
  EXPECT_FALSE(f.read().panning);
  // Past the threshold the whole distance from the press counts, 3.5 and not 0.5, so the picture
  // catches up with the pointer.
  f.win->mouse_move({empty.x + 3.5f, empty.y}, ui::MouseButton::Left);
  EXPECT_FLOAT_EQ(f.read().pan.first, pan0.first + 3.5f);
  EXPECT_TRUE(f.read().panning);
  EXPECT_FALSE(f.read().auto_fit);
  // Moves are measured from the press point and not added up: the pan ends 5.5 from its start, not
  // 3.5 + 5.5. Zoom is left alone throughout.
  f.win->mouse_move({empty.x + 5.5f, empty.y + 1}, ui::MouseButton::Left);
  EXPECT_FLOAT_EQ(f.read().pan.first, pan0.first + 5.5f);
  EXPECT_FLOAT_EQ(f.read().pan.second, pan0.second + 1);
  EXPECT_FLOAT_EQ(f.read().zoom, zoom0);
}

TEST(CanvasView, WheelZoomsAboutThePointerWithinLimits) {
  CanvasFixture f{std::string(kChart)};
  // A known zoom and pan replace the fitted ones, so that the zoom factor can be checked as an
  // absolute value.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>&) {
    e.zoom = 1;
    e.pan = {10, 10};
  });
  const ui::Point pointer = f.at_diagram(40, 30);
  // One line of wheel travel multiplies the zoom by exp(0.144), about 1.155. The pan is changed
  // along with it so that the diagram point under the pointer stays there, which the second
  // at_diagram call checks with the new zoom and pan.
  f.win->scroll_wheel(pointer, {0, 1}, /*in_lines=*/true);
  EXPECT_NEAR(f.read().zoom, std::exp(0.144f), 1e-4);
  EXPECT_FALSE(f.read().auto_fit);
  const ui::Point after = f.at_diagram(40, 30);
  EXPECT_NEAR(after.x, pointer.x, 1e-3);
  EXPECT_NEAR(after.y, pointer.y, 1e-3);
  // Thirty lines back at the same rate would give about 1.155 * exp(-4.32) = 0.015, so the zoom
  // stops at the lower limit of 0.05. The pixel scroll that follows runs into the upper limit of
  // 5.
  f.win->scroll_wheel(pointer, {0, -30}, true);
  EXPECT_FLOAT_EQ(f.read().zoom, 0.05f);
  f.win->scroll_wheel(pointer, {0, 2000}, false);
  EXPECT_FLOAT_EQ(f.read().zoom, 5.0f);
}

TEST(CanvasView, WheelCancelsAConnectionEndDrag) {
  CanvasFixture f{std::string(kChart)};
  // The end handles exist only for a selected connection, so it is selected first and the handle's
  // place is read afterwards.
  f.win->click("flowchart-edge-0");
  const auto handle = f.win->bounds("flowchart-edge-0-target-handle");
  ASSERT_TRUE(handle);
  f.win->mouse_down(handle->center());
  ASSERT_TRUE(f.read().connection_drag);
  f.win->mouse_move(f.at_node("C"), ui::MouseButton::Left);
  EXPECT_EQ(f.read().drop_target, CanvasItem::make_node("C"));
  EXPECT_EQ(f.read().status, "Drag onto a node to reconnect. Escape cancels.");
  // Zooming moves the nodes under a held pointer, so the wheel ends the drag. The drop target and
  // the hint go with it; otherwise a highlight and a message would stay behind for a drag that is
  // over.
  f.win->scroll_wheel(f.at_node("C"), {0, 1}, true);
  EXPECT_FALSE(f.read().connection_drag);
  EXPECT_EQ(f.read().drop_target, CanvasItem());
  EXPECT_EQ(f.read().status, "");
}

TEST(CanvasView, EndHandleDragReconnectsAndEnterStartsChangeTarget) {
  CanvasFixture f{std::string(kChart)};
  f.win->click("flowchart-edge-0");  // A --> B
  const auto handle = f.win->bounds("flowchart-edge-0-target-handle");
  ASSERT_TRUE(handle);
  f.win->mouse_down(handle->center());
  f.win->mouse_move(f.at_node("C"), ui::MouseButton::Left);
  // The dragged handle follows the pointer; the release lands on it.
  const auto moved = f.win->bounds("flowchart-edge-0-target-handle");
  ASSERT_TRUE(moved);
  EXPECT_NEAR(moved->center().x, f.at_node("C").x, 0.5);
  EXPECT_NEAR(moved->center().y, f.at_node("C").y, 0.5);
  // The release on C rewrites the target end in the text, reported as a single change, and ends
  // the drag.
  f.win->mouse_up(f.at_node("C"));
  f.t.run_until_parked();
  EXPECT_FALSE(f.read().connection_drag);
  ASSERT_EQ(f.changes().size(), 1u);
  EXPECT_NE(f.changes()[0].after.find("A[Start] --> C"), std::string::npos) << f.changes()[0].after;
  // The change starts a new render, and the canvas controls are hidden until it arrives, so the
  // handle cannot take focus before this.
  f.settle();
  f.focus_control("flowchart-edge-0-source-handle");
  // Enter on a handle is the keyboard way to the same edit: it leaves an operation waiting for a
  // node to be chosen, and here it names the source end of edge 0.
  f.win->keystrokes("enter");
  ASSERT_TRUE(f.read().pending_operation);
  EXPECT_EQ(std::get<pending::ChangeConnectionEnd>(*f.read().pending_operation),
            (pending::ChangeConnectionEnd{0, ConnectionEnd::Source}));
}

TEST(CanvasView, PressOnANodeChoosesThePendingConnectTarget) {
  CanvasFixture f{std::string(kChart)};
  // Sets up the state in which the editor waits for a target: C is the source of a connection
  // still to be made. The next press on a node is then taken as the answer and adds C --> A.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>&) {
    e.selection = CanvasItem::make_node("C");
    e.pending_operation = pending::Connect{"C", false};
  });
  f.win->mouse_down(f.at_node("A"));
  f.win->mouse_up(f.at_node("A"));
  f.t.run_until_parked();
  ASSERT_EQ(f.changes().size(), 1u);
  EXPECT_NE(f.changes()[0].after.find("C --> A"), std::string::npos) << f.changes()[0].after;

  // A press on a connection selects it and drops the pending operation.
  CanvasFixture g{std::string(kChart)};
  g.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>&) { e.pending_operation = pending::Connect{"C", false}; });
  const auto badge = g.win->bounds("flowchart-edge-1");
  ASSERT_TRUE(badge);
  const Polyline& line = g.read().render->connection_paths[1];
  // The half-length point lies on the drawn line whatever route the layout took, which makes it a
  // dependable place to press. The row's edge is looked up through connection_edges below, since
  // rows need not be in edge order.
  const DiagramPoint mid = *polyline_midpoint(line);
  g.win->mouse_down(g.at_diagram(mid.x, mid.y));
  g.t.run_until_parked();
  EXPECT_EQ(g.read().selection, CanvasItem::make_connection(g.read().render->connection_edges[1]));
  EXPECT_FALSE(g.read().pending_operation);
}

TEST(CanvasView, PaletteDragTracksTheDropTargetOverNodesAndBadges) {
  CanvasFixture f{std::string(kChart)};
  const auto palette_button = f.win->bounds("flowchart-add-Decision");
  ASSERT_TRUE(palette_button);
  f.win->mouse_down(palette_button->center());
  // The pressed palette button's shape is stored as a number; kNoPaletteDrag is the value that
  // means no drag.
  EXPECT_EQ(f.read().palette_drag, static_cast<std::uint8_t>(NodeShape::Decision));
  f.win->mouse_move(f.at_node("C"), ui::MouseButton::Left);
  EXPECT_EQ(f.read().drop_target, CanvasItem::make_node("C"));
  ASSERT_TRUE(f.read().palette_pointer);
  // A badge counts as a drop target for its connection, so a shape can be inserted there without
  // aiming at the thin line.
  f.win->mouse_move(f.win->bounds("flowchart-edge-2")->center(), ui::MouseButton::Left);
  EXPECT_EQ(f.read().drop_target, CanvasItem::make_connection(2));
  // Released over the canvas, the press is no click on the palette button:
  // no add dialog opens from it (the panel's release performs the drop).
  f.win->mouse_up(f.at_node("C"));
  EXPECT_FALSE(f.read().pending_operation);
}

TEST(CanvasView, ResizeRefitsOnlyWhileAutoFit) {
  CanvasFixture f{std::string(kChart)};
  ASSERT_TRUE(f.read().auto_fit);
  const float fitted = f.read().zoom;
  // A smaller window needs a smaller zoom to show the whole diagram, and an automatic refit leaves
  // auto fit on.
  f.win->resize({500, 400});
  f.settle();
  EXPECT_LT(f.read().zoom, fitted);
  EXPECT_TRUE(f.read().auto_fit);
  // Zooming by hand turns auto fit off. The values are read after the wheel, because from here on
  // they are what a resize must keep.
  f.win->scroll_wheel(f.at_node("A"), {0, 1}, true);
  const float zoom = f.read().zoom;
  const auto pan = f.read().pan;
  f.win->resize({900, 700});
  f.settle();
  EXPECT_FLOAT_EQ(f.read().zoom, zoom);
  EXPECT_EQ(f.read().pan, pan);
}

TEST(CanvasView, ZoomControlsAndFit) {
  CanvasFixture f{std::string(kChart)};
  const float fitted = f.read().zoom;
  f.win->click("flowchart-zoom-in");
  // One step in multiplies by 1.25, capped at 5.
  EXPECT_NEAR(f.read().zoom, std::min(fitted * 1.25f, 5.0f), 1e-4);
  EXPECT_FALSE(f.read().auto_fit);
  // Each step out multiplies by 0.8, so two give 0.64 of the zoom reached above, or 0.8 of the
  // fitted zoom if the cap did not apply.
  f.win->click("flowchart-zoom-out");
  f.win->click("flowchart-zoom-out");
  EXPECT_NEAR(f.read().zoom, std::min(fitted * 1.25f, 5.0f) * 0.64f, 1e-4);
  // Fit works from the keyboard, returns to the first fitted zoom since the window has not
  // changed, and turns auto fit back on.
  f.focus_control("flowchart-fit");
  f.win->keystrokes("enter");
  EXPECT_FLOAT_EQ(f.read().zoom, fitted);
  EXPECT_TRUE(f.read().auto_fit);
}

TEST(CanvasView, AddButtonAddsAStepByClickOrEnter) {
  CanvasFixture f{std::string(kChart)};
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>&) { e.selection = CanvasItem::make_node("C"); });
  f.focus_control("flowchart-node-plus-C");
  f.win->keystrokes("enter");
  ASSERT_EQ(f.changes().size(), 1u);
  // The selection moves to the new node at once, before its render arrives, so it can name a node
  // that the picture does not show yet.
  EXPECT_EQ(f.read().selection, CanvasItem::make_node("step"));
  EXPECT_NE(f.changes()[0].after.find("C --> step"), std::string::npos) << f.changes()[0].after;
  // The label editor opens on the new node once its render has arrived.
  f.settle();
  ASSERT_TRUE(f.read().label_edit);
  EXPECT_EQ(f.read().label_edit->target, LabelTarget::make_node("step"));
  EXPECT_FALSE(f.read().label_edit->new_step);
}

TEST(CanvasView, HoverFollowsThePointerAndLeavingClearsIt) {
  CanvasFixture f{std::string(kChart)};
  f.win->mouse_move(f.at_node("C"));
  EXPECT_EQ(f.read().hover, CanvasItem::make_node("C"));
  const ui::Bounds c = f.read().canvas_bounds;
  // Moving to an empty corner inside the canvas clears the hover as well as leaving the canvas
  // does.
  f.win->mouse_move({c.left() + 3, c.bottom() - 3});
  EXPECT_EQ(f.read().hover, CanvasItem());
  // The pointer goes back to a node first, so that the clearing afterwards is due to leaving the
  // canvas and not left over from the empty corner.
  f.win->mouse_move(f.at_node("A"));
  EXPECT_EQ(f.read().hover, CanvasItem::make_node("A"));
  f.win->mouse_move({c.left() + 10, c.top() - 20});  // over the selection bar, off the canvas
  EXPECT_EQ(f.read().hover, CanvasItem());
}

TEST(CanvasView, PressOutsideTheInlineLabelAppliesItAndInsideKeepsIt) {
  CanvasFixture f{std::string(kChart)};
  f.win->mouse_down(f.at_node("C"), ui::MouseButton::Left, {}, 2);
  f.win->mouse_up(f.at_node("C"), ui::MouseButton::Left, {}, 2);
  f.t.run_until_parked();
  ASSERT_TRUE(f.read().label_edit);
  // Puts the text straight into the field instead of typing it. The edit stays open and the
  // chart's text is untouched until the edit is applied.
  f.read().label_input.update(f.t.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_text("Shipped", c); });
  f.t.run_until_parked();
  const auto box = f.win->bounds("flowchart-inline-label");
  ASSERT_TRUE(box);
  // A press just inside the box belongs to the field and must not reach the canvas, which would
  // apply the edit.
  f.win->mouse_down({box->left() + 2, box->top() + 2});
  f.win->mouse_up({box->left() + 2, box->top() + 2});
  EXPECT_TRUE(f.read().label_edit);
  EXPECT_TRUE(f.changes().empty());
  const ui::Bounds c = f.read().canvas_bounds;
  // A press on empty canvas closes the box and applies its text as exactly one change.
  f.win->mouse_down({c.left() + 3, c.bottom() - 3});
  f.win->mouse_up({c.left() + 3, c.bottom() - 3});
  EXPECT_FALSE(f.read().label_edit);
  ASSERT_EQ(f.changes().size(), 1u);
  EXPECT_NE(f.changes()[0].after.find("Shipped"), std::string::npos) << f.changes()[0].after;
}

TEST(CanvasView, AddButtonOnlyForASelectedNodeOnTheCanvas) {
  CanvasFixture f{std::string(kChart)};
  // Auto fit is turned off so that the pans set below stay as written, and zoom 1 lets them be
  // worked out in plain pixels.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>&) {
    e.selection = CanvasItem::make_node("A");
    e.auto_fit = false;
    e.zoom = 1;
  });
  const auto node_a = [&] {
    for (const auto& n : f.read().render->layout->nodes)
      if (n.id == "A") return n;
    return pf::LaidOutNode{};
  };
  const pf::LaidOutNode a = node_a();
  const ui::Size size = f.read().canvas_bounds.size;
  // Wholly left of the canvas: no button.
  f.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>&) {
    // The node's right edge is at a.x + a.width / 2 + 16 plus the pan, so this pan puts it 5
    // pixels left of the canvas.
    e.pan = {float(-(a.x + a.width / 2 + 16) - 5), 100};
  });
  EXPECT_FALSE(f.shown("flowchart-node-plus-A"));
  // Half over the right edge: the button is clamped into the canvas.
  f.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>&) {
    // Puts the node's centre exactly on the right edge of the canvas, so its left half is still
    // visible and the places to its right have to be pulled back in.
    e.pan = {float(size.width - (a.x + 16)), 100};
  });
  const auto plus = f.win->bounds("flowchart-node-plus-A");
  ASSERT_TRUE(plus);
  const ui::Bounds canvas = f.read().canvas_bounds;
  EXPECT_LE(plus->right(), canvas.right() + 0.5f);
  EXPECT_GE(plus->top(), canvas.top() - 0.5f);
}

TEST(CanvasView, BadgeNumbersFollowTheEdgeNotTheRowOrder) {
  GeometryFixture g(make_render({}, {row({{0, 0}, {100, 0}}), row({{0, 100}, {100, 100}}),
                                     row({{0, 200}, {100, 200}})}));
  // Row 0 now draws edge 2. The badge id and number must follow the edge, while its place must
  // still come from row 0.
  g.set([](FlowchartEditor& e) { e.render->connection_edges = {2, 0, 1}; });
  const auto badge = g.f.win->bounds("flowchart-edge-2");
  ASSERT_TRUE(badge);
  const ui::Point expected = *canvas::badge_position(0, g.e());
  // badge_position gives the badge's top left corner relative to the canvas, so the canvas origin
  // is added to compare it with window bounds.
  EXPECT_FLOAT_EQ(badge->left(), g.e().canvas_bounds.left() + expected.x);
  EXPECT_FLOAT_EQ(badge->top(), g.e().canvas_bounds.top() + expected.y);
  // Numbers shown to the user start at 1, so edge 2 reads as 3. The accessible node has to cover
  // the same area as the drawn badge.
  const ui::AccessNode* node = g.f.win->access_node("\u2197 3");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->bounds, *badge);
}

TEST(CanvasView, FailedFirstRenderShowsOnlyTheErrorAndControls) {
  CanvasFixture f{"flowchart TD\n    A --> B\n    B -->\n"};
  EXPECT_FALSE(f.read().render);
  ASSERT_TRUE(f.read().render_error);
  EXPECT_TRUE(f.read().render_error->starts_with("Line 3, column ")) << *f.read().render_error;
  EXPECT_EQ(canvas::status_text(f.read()), f.read().render_error);
  EXPECT_TRUE(f.shown("diagram-preview-status"));
  EXPECT_TRUE(f.shown("flowchart-canvas-controls"));
  EXPECT_FALSE(f.shown("flowchart-edge-0"));
}

TEST(CanvasView, PreviewOfATextOutsideTheVisualSubsetHasNoEditingLayer) {
  // A subgraph can be drawn but not edited visually, so there is no model. The picture and its
  // view controls remain, while the badges, which are for editing, are left out.
  CanvasFixture f{"flowchart TD\n    subgraph S\n    A --> B\n    end\n"};
  ASSERT_FALSE(f.read().model);
  EXPECT_TRUE(f.shown("flowchart-canvas"));
  EXPECT_TRUE(f.shown("flowchart-fit"));
  EXPECT_FALSE(f.shown("flowchart-edge-0"));
}

}  // namespace
}  // namespace flowchart_editor
