/*
 * Checks the editor's view calculations as plain functions, without a window or an app. Most tests
 * walk a table of inputs and expected results, and the numbers show the rules: a preview point
 * lands at pan + zoom x point, while margins, handles and minimum sizes are in pane units and do
 * not scale. Optional results stand for "draw nothing", for instance when a label or an end lies
 * outside the canvas. Exact comparison is used where the arithmetic comes out exact, a tolerance
 * where exponentials, angles or divisions are involved.
 */
#include "structured_diagram_editor/view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace structured_diagram_editor::view {
namespace {

using D = EditableDiagramKind;
using I = ItemKind;

// Wraps a point in an optional, so that table rows can set it beside std::nullopt.
std::optional<ui::Point> pt(float x, float y) { return ui::Point{x, y}; }

TEST(StatusStrip, TextByImageErrorAndStaleness) {
  struct Case {
    bool image;
    std::optional<std::string> error;
    bool stale;
    std::optional<std::string> want;
  };
  // An error outranks staleness, so rows that differ only in the stale flag give the same text. An
  // existing image adds the "Last successful diagram" part, and the strip is absent when there is
  // neither an error nor an update.
  const Case cases[] = {
      {true, std::nullopt, true, "Updating\u2026 \u00b7 Last successful diagram"},
      {true, "Line 2: bad", false, "Last successful diagram \u00b7 Line 2: bad"},
      {true, "Line 2: bad", true, "Last successful diagram \u00b7 Line 2: bad"},
      {false, std::nullopt, true, "Updating diagram\u2026"},
      {false, "Line 2: bad", true, "Line 2: bad"},
      {false, "Line 2: bad", false, "Line 2: bad"},
      {true, std::nullopt, false, std::nullopt},
      {false, std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(status_strip_text(c.image, c.error, c.stale), c.want) << c.image << c.stale;
  EXPECT_EQ(placeholder_text(true), "Updating diagram\u2026");
  EXPECT_EQ(placeholder_text(false), "Choose an item or add one to begin.");
}

TEST(PaneMapping, ImageRectangleFollowsPanAndZoom) {
  // The corner is the pan itself, as the rectangle starts at 0, and the size doubles with the
  // zoom. In the next check x is 1 + 0.5 x 5 = 3.5 and y is 2 + 0.5 x 7 = 5.5.
  EXPECT_EQ(rect_to_pane(0, 0, 300, 200, {10, 20}, 2), (ui::Bounds{{10, 20}, {600, 400}}));
  EXPECT_EQ(to_pane(5, 7, {1, 2}, 0.5f), (ui::Point{3.5f, 5.5f}));
  EXPECT_EQ(hit_area_id(7, 0), "structured-hit-7-0");
  EXPECT_EQ(hit_area_id(7, 2), "structured-hit-7-2");
}

TEST(SliceOutline, ClosedArcAboutTheShiftedCentreAndNothingWhenEmpty) {
  const ui::Hsla accent{0.6f, 0.5f, 0.5f, 1};
  // Equal start and end angles enclose nothing, so there is no outline.
  EXPECT_FALSE(slice_outline(100, 100, 50, 1.0, 1.0, {0, 0}, 1, accent).has_value());
  const std::optional<connection_drag::SliceOutline> record = slice_outline(100, 50, 40, 0, M_PI / 2, {10, 0}, 2, accent);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->colour, accent);
  // The stored radius is already zoomed: 40 x 2.
  EXPECT_FLOAT_EQ(record->radius, 80);
  const std::optional<ui::PathPrimitive> path = connection_drag::slice_outline_path(*record, {{0, 0}, {800, 600}});
  ASSERT_TRUE(path.has_value());
  const std::vector<ui::Point>& outline = path->points;
  // The centre, 81 points along the arc and the centre again, which closes the wedge. The arc
  // therefore runs from index 1 to index 81.
  ASSERT_EQ(outline.size(), 83u);
  // The slice centre (100, 50) is shifted by 16 both ways before zoom and pan apply: x = 10 + 2 x
  // 116 = 242, y = 2 x 66 = 132.
  const ui::Point c{10 + 2 * 116, 2 * 66};
  EXPECT_EQ(outline.front(), c);
  EXPECT_EQ(outline.back(), c);
  EXPECT_NEAR(outline[1].x, c.x + 80, 1e-3);  // angle 0, radius 40 x zoom 2
  EXPECT_NEAR(outline[1].y, c.y, 1e-3);
  EXPECT_NEAR(outline[81].x, c.x, 1e-3);  // angle pi/2
  // The y axis points down, so a quarter turn ends below the centre.
  EXPECT_NEAR(outline[81].y, c.y + 80, 1e-3);
}

TEST(RouteOnPane, EveryPointIsZoomedAndPannedInOrder) {
  const ui::Hsla accent{0.6f, 0.5f, 0.5f, 1};
  const connection_drag::ConnectionPath path = route_on_pane({{0, 0}, {5, 10}, {20, 4}}, {10, -5}, 2, accent);
  // The second point, for example, is 10 + 2 x 5 = 20 and -5 + 2 x 10 = 15.
  EXPECT_EQ(path.points, (std::vector<PointF>{{10, -5}, {20, 15}, {50, 3}}));
  EXPECT_EQ(path.colour, accent);
  EXPECT_TRUE(route_on_pane({}, {0, 0}, 1, accent).points.empty());
}

TEST(ContextAdd, TooltipForEveryOfferedPairAndNothingElse) {
  struct Case {
    D diagram;
    I item;
    std::optional<std::string_view> want;
  };
  // The button is offered for a pair of diagram kind and item kind. A child and its container can
  // share one text, as with a task and its section, since the new item goes into the same section
  // either way.
  const Case cases[] = {
      {D::Gantt, I::Section, "Add task in this section"},
      {D::Gantt, I::Task, "Add task in this section"},
      {D::Gantt, I::Title, std::nullopt},
      {D::Mindmap, I::Topic, "Add child topic"},
      {D::Er, I::Entity, "Add related entity"},
      {D::Er, I::Attribute, std::nullopt},
      {D::State, I::State, "Add connected state"},
      {D::State, I::CompositeState, "Add connected state"},
      {D::State, I::Transition, std::nullopt},
      {D::Timeline, I::Section, "Add event in this section"},
      {D::Timeline, I::Event, "Add event in this section"},
      {D::Pie, I::Slice, "Add slice with value"},
      {D::Kanban, I::Column, "Add card in this column"},
      {D::Kanban, I::Card, "Add card in this column"},
      {D::Sequence, I::Participant, "Add participant or message"},
      {D::Sequence, I::Message, std::nullopt},
      {D::Class, I::Class, "Add related class"},
      {D::Class, I::Member, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(context_add_tooltip(c.diagram, c.item), c.want) << int(c.diagram) << " " << int(c.item);
}

TEST(ContextAdd, PlacedBesideTheLabelAndClampedIntoTheCanvas) {
  struct Case {
    ui::Bounds label;
    ui::Size canvas;
    std::optional<ui::Point> want;
  };
  // The button goes 6 to the right of the label and 4 below its top: 100 + 80 + 6 = 186 and 100 +
  // 4 = 104. Its position is held to at most the canvas size less 36 and at least 4, and the lower
  // limit wins: in a canvas of 30 the upper one would be -6, so both coordinates become 4. A label
  // wholly outside gets no button, and one starting exactly at the right edge counts as outside.
  const Case cases[] = {
      {{{100, 100}, {80, 40}}, {1000, 600}, pt(186, 104)},
      {{{900, 100}, {80, 40}}, {1000, 600}, pt(964, 104)},  // min(986, 964)
      {{{-85, 100}, {80, 40}}, {1000, 600}, std::nullopt},   // right edge at -5
      {{{100, -45}, {80, 40}}, {1000, 600}, std::nullopt},
      {{{1000, 100}, {80, 40}}, {1000, 600}, std::nullopt},
      {{{10, 10}, {10, 10}}, {30, 30}, pt(4, 4)},
      {{{100, 0}, {80, 4}}, {1000, 600}, pt(186, 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(context_add_position(c.label, c.canvas), c.want) << c.label.left();
}

TEST(DragNotice, TellsWhatReleasingWouldDo) {
  // The first argument is the target under the pointer and the third the current one. When they
  // are equal, releasing changes nothing, and the flag picks the wording for cards or connections.
  // Without a target the given reason is shown instead.
  EXPECT_EQ(drag_notice(std::string("b"), "", "a", false), "Release to move \u00b7 Esc to cancel");
  EXPECT_EQ(drag_notice(std::string("a"), "", "a", true), "Card order unchanged \u00b7 Esc to cancel");
  EXPECT_EQ(drag_notice(std::string("a"), "", "a", false), "Connection unchanged \u00b7 Esc to cancel");
  EXPECT_EQ(drag_notice(std::nullopt, "Drop onto a node to choose its new connection.", "a", false),
            "Drop onto a node to choose its new connection. \u00b7 Esc to cancel");
}

TEST(DropBar, CentredOnTheLifeline) {
  // The middle of the lifeline is 100 + 20 / 2 = 110, and the bar of width 4 starts 2 before it.
  // At zoom 2 the height doubles but the width stays 4, so 2 is still what is subtracted.
  EXPECT_EQ(drop_bar(100, 40, 20, 300, {0, 0}, 1), (ui::Bounds{{108, 40}, {4, 300}}));
  EXPECT_EQ(drop_bar(100, 40, 20, 300, {5, 6}, 2), (ui::Bounds{{5 + 220 - 2, 86}, {4, 600}}));
}

TEST(EndHandles, CentresForRelationshipsAndSequenceMessages) {
  struct Case {
    ui::Point p0, p1;
    ui::Size canvas;
    bool sequence;
    std::optional<ui::Point> source, target;
  };
  // Message handles are kept 12 inside the canvas, so x runs from 12 to 988 in a width of 1000 and
  // from 12 to 28 in a width of 40. That leaves 16 in the narrow one, too little for the 32 the
  // handles need, so they move 16 up and 16 down from 300. In the overlapping case the source
  // began further right and stays there at 988, with the target 32 to its left at 956.
  // Relationship ends are not moved, and points on the border still count as inside.
  const Case cases[] = {
      // Relationship ends: at their points, when inside.
      {{10, 20}, {500, 300}, {1000, 600}, false, pt(10, 20), pt(500, 300)},
      {{-30, 20}, {500, 300}, {1000, 600}, false, std::nullopt, pt(500, 300)},
      {{0, 0}, {1000, 600}, {1000, 600}, false, pt(0, 0), pt(1000, 600)},
      // A message to self spreads horizontally; 32 apart, no more separation.
      {{200, 300}, {200, 300}, {1000, 600}, true, pt(184, 300), pt(216, 300)},
      // A narrow canvas separates vertically.
      {{20, 300}, {30, 300}, {40, 600}, true, pt(12, 284), pt(28, 316)},
      // The sender scrolled out: no handle for it, the recipient keeps one.
      {{-30, 300}, {400, 300}, {1000, 600}, true, std::nullopt, pt(400, 300)},
      // Clamped ends that still overlap are put side by side around their middle.
      {{995, 100}, {990, 110}, {1000, 600}, true, pt(988, 100), pt(956, 110)},
      // Far apart: unchanged.
      {{100, 100}, {400, 100}, {1000, 600}, true, pt(100, 100), pt(400, 100)},
  };
  for (const Case& c : cases) {
    // Index 0 is the source end and index 1 the target end.
    const auto got = end_handle_centres(c.p0, c.p1, c.canvas, c.sequence);
    EXPECT_EQ(got[0], c.source) << c.p0.x << "," << c.p1.x;
    EXPECT_EQ(got[1], c.target) << c.p0.x << "," << c.p1.x;
  }
}

TEST(EndHandles, TooltipsAndIds) {
  struct Case {
    std::optional<D> kind;
    bool source;
    std::string_view want;
  };
  // An unknown kind uses the relationship wording, as Class and Er do. Sequence messages also
  // mention the arrow keys.
  const Case cases[] = {
      {std::nullopt, true, "Drag to change relationship source"},
      {std::nullopt, false, "Drag to change relationship target"},
      {D::State, true, "Drag to change transition source"},
      {D::State, false, "Drag to change transition target"},
      {D::Sequence, true, "Drag to change message sender \u00b7 Left/Right when focused"},
      {D::Sequence, false, "Drag to change message recipient \u00b7 Left/Right when focused"},
      {D::Class, true, "Drag to change relationship source"},
      {D::Er, false, "Drag to change relationship target"},
  };
  for (const Case& c : cases) EXPECT_EQ(end_handle_tooltip(c.kind, c.source), c.want);
  // The flag is written out as a word, so the two ends of one item have different ids.
  EXPECT_EQ(end_handle_id(7, true), "structured-edge-7-true");
  EXPECT_EQ(end_handle_id(12, false), "structured-edge-12-false");
}

TEST(InlineBox, WidthLeftTopAndHeightLimits) {
  struct Case {
    float x, y, width;
    ui::Size canvas;
    InlineBoxPlacement want;
  };
  // The width is the label's, held between 240 and 420 and to the canvas less 16. The box is
  // centred on the label, then kept 8 from the sides: 440 + 50 - 120 = 370, whereas a centre of
  // 990 is pushed back to 1000 - 8 - 240 = 752. The height reaches down to 8 above the lower edge,
  // 600 - 100 - 8 = 492. Near the bottom the box moves up to keep a height of 172, so its top is
  // 400 - 8 - 172 = 220. A canvas of 100 leaves just 84.
  const Case cases[] = {
      {440, 100, 100, {1000, 600}, {370, 100, 240, 492}},   // narrow label: 240 wide, centred
      {250, 100, 500, {1000, 600}, {290, 100, 420, 492}},   // wide label: 420
      {0, 100, 500, {200, 600}, {8, 100, 184, 492}},        // max(200 - 16, 80)
      {10, 100, 20, {1000, 600}, {8, 100, 240, 492}},       // centred at 20: left edge 8
      {980, 100, 20, {1000, 600}, {752, 100, 240, 492}},    // centred at 990
      {100, 390, 100, {1000, 400}, {30, 220, 240, 172}},    // near the bottom
      {100, 50, 100, {1000, 100}, {30, 8, 240, 84}},        // a low canvas
  };
  for (const Case& c : cases)
    EXPECT_EQ(inline_box_placement(c.x, c.y, c.width, {0, 0}, 1, c.canvas), c.want) << c.x << " " << c.width;
  // Pan and zoom move the anchor: a label at 100 is drawn at 10 + 2 x 100.
  EXPECT_EQ(inline_box_placement(100, 50, 100, {10, 20}, 2, {1000, 600}), (InlineBoxPlacement{190, 120, 240, 472}));
}

TEST(FormPanel, WidthAndHeightFollowTheCanvas) {
  // The panel leaves 16 of the canvas free in each direction, within limits: 60 - 16 = 44 is
  // raised to 80, 1000 - 16 = 984 is cut to 420, and a height of 20 - 16 = 4 is raised to 16.
  EXPECT_EQ(form_panel_frame({300, 200}), (PanelFrame{284, 184}));
  EXPECT_EQ(form_panel_frame({60, 200}), (PanelFrame{80, 184}));
  EXPECT_EQ(form_panel_frame({1000, 20}), (PanelFrame{420, 16}));
}

TEST(ItemRows, IndentCapsAtEightLevels) {
  std::vector<EditableItem> items(11);
  // Each item hangs below the one before, so an item's index is also its depth; item 0 has no
  // parent.
  for (std::size_t i = 1; i < items.size(); ++i) items[i].parent = i - 1;
  EXPECT_EQ(item_indent(items, 0), 0);
  EXPECT_EQ(item_indent(items, 1), 12);
  EXPECT_EQ(item_indent(items, 8), 96);
  EXPECT_EQ(item_indent(items, 9), 96);
  EXPECT_EQ(item_indent(items, 10), 96);
  // A parent index past the list ends the walk.
  items[0].parent = 99;
  // The list has 11 entries, so 99 cannot be followed; the item then counts as a root.
  EXPECT_EQ(item_indent(items, 0), 0);
}

TEST(ItemRows, LabelIsKindDotListLabel) {
  EditableItem topic;
  topic.kind = I::Topic;
  topic.values = {"Root idea"};
  EditableItem end;
  end.kind = I::End;
  const std::vector<EditableItem> items{topic, end};
  EXPECT_EQ(item_row_label(items, 0), std::string(diagram_editing::item_kind_label(I::Topic)) + " \u00b7 Root idea");
  // This item has no values, so the label must cope with an empty list; only the part up to the
  // dot is fixed here.
  const std::string label = item_row_label(items, 1);
  EXPECT_TRUE(label.starts_with(std::string(diagram_editing::item_kind_label(I::End)) + " \u00b7 ")) << label;
}

TEST(HintLine, TextByKind) {
  const std::string_view generic =
      "Select a diagram item \u00b7 Apply commits properties \u00b7 Layout is automatic \u00b7 Drag to pan \u00b7 "
      "Scroll to zoom";
  EXPECT_EQ(kind_hint(std::nullopt), generic);
  // These four kinds share the general hint, the same text as when no diagram has been parsed.
  for (D d : {D::Gantt, D::Timeline, D::Pie, D::Kanban}) EXPECT_EQ(kind_hint(d), generic);
  EXPECT_EQ(kind_hint(D::Er), kind_hint(D::Class));
  EXPECT_TRUE(kind_hint(D::Mindmap).starts_with("Drag a branch onto its new parent"));
  EXPECT_TRUE(kind_hint(D::State).starts_with("Select an arrow and drag either end"));
  EXPECT_TRUE(kind_hint(D::Sequence).starts_with("Select a message to drag its sender/recipient"));
  EXPECT_TRUE(kind_hint(D::Class).starts_with("Double-click to edit text \u00b7 + adds a related node"));
}

TEST(Layout, NarrowBelow850OrInSource) {
  // The limit itself is already wide, and Source mode is narrow even at 1400.
  EXPECT_TRUE(narrow_layout(849, false));
  EXPECT_FALSE(narrow_layout(850, false));
  EXPECT_TRUE(narrow_layout(1400, true));
}

TEST(WheelZoom, ExponentialClampedAndAnchoredAtThePointer) {
  const ZoomPan in = wheel_zoom(1, {0, 0}, {100, 50}, 120);
  // The zoom is multiplied by e to the power of 0.006 x delta; a delta of 120 gives e^0.72, about
  // 2.05.
  EXPECT_NEAR(in.zoom, std::exp(0.72f), 1e-4);
  // An opposite delta at the same place restores the zoom, because the two factors multiply to 1.
  EXPECT_NEAR(wheel_zoom(in.zoom, in.pan, {100, 50}, -120).zoom, 1.0f, 1e-5);
  EXPECT_NEAR(wheel_zoom(1, {0, 0}, {0, 0}, 72).zoom, std::exp(0.006f * 72), 1e-5);  // 3 lines
  // Far beyond the range, so the result is exactly the limit and can be compared without a
  // tolerance.
  EXPECT_EQ(wheel_zoom(4, {0, 0}, {0, 0}, 1000).zoom, 5.0f);
  EXPECT_EQ(wheel_zoom(0.06f, {0, 0}, {0, 0}, -1000).zoom, 0.05f);
  // The scene point under the pointer stays under it.
  const ViewPoint pan{30, -20};
  const ViewPoint pointer{250, 140};
  const float zoom = 1.5f;
  const ViewPoint scene{(pointer.first - pan.first) / zoom, (pointer.second - pan.second) / zoom};
  // Here the factor is e^-0.33, about 0.72, so the zoom falls to about 1.08. The scene point
  // (146.67, 106.67) must still land on the pointer, which fixes the new pan.
  const ZoomPan z = wheel_zoom(zoom, pan, pointer, -55);
  EXPECT_NEAR(z.pan.first + z.zoom * scene.first, pointer.first, 1e-3);
  EXPECT_NEAR(z.pan.second + z.zoom * scene.second, pointer.second, 1e-3);
}

TEST(ButtonZoom, StepsAboutTheCanvasCentreWithinTheZoomRange) {
  // Zoom in, zoom out, and steps that would leave the range; the point under the centre stays put.
  struct Case {
    float zoom, factor, want;
  };
  const ViewPoint pan{-40, 25};
  const ViewPoint centre{400, 300};
  // 4.5 x 1.25 = 5.625 stops at 5 and 0.06 x 0.8 = 0.048 stops at 0.05.
  for (const Case& c : {Case{1, 1.25f, 1.25f}, Case{2, 0.8f, 1.6f}, Case{4.5f, 1.25f, 5}, Case{0.06f, 0.8f, 0.05f}}) {
    const ZoomPan z = flowchart_editor::canvas::zoom_about(c.zoom, pan, centre, c.factor);
    EXPECT_FLOAT_EQ(z.zoom, c.want) << c.zoom << " x " << c.factor;
    // Worked out from the old zoom and pan. For 1 x 1.25 it is (440, 275), so the new pan must be
    // 400 - 550 = -150 and 300 - 343.75 = -43.75. After a clamped step this holds only if the pan
    // uses the clamped zoom and not the requested factor.
    const ViewPoint scene{(centre.first - pan.first) / c.zoom, (centre.second - pan.second) / c.zoom};
    EXPECT_NEAR(z.pan.first + z.zoom * scene.first, centre.first, 1e-3);
    EXPECT_NEAR(z.pan.second + z.zoom * scene.second, centre.second, 1e-3);
  }
}

}  // namespace
}  // namespace structured_diagram_editor::view
