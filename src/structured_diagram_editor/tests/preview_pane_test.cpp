/*
 * Drives the preview pane in a test window with clicks, keys, wheel turns and direct changes to
 * the editor, then compares element bounds, painted paths and editor fields with numbers worked
 * out from the preview geometry. A scene point lands at pan + zoom x point, and most expected
 * positions follow from that. Element ids carry an item's stable id, while the selection and the
 * geometry use its index; in a freshly loaded diagram the id is the index plus one. Changes made
 * through the fixture show in the next frame, whereas updating the editor entity directly leaves
 * the old frame in place, which is how stale buttons are produced.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "structured_diagram_editor/sequence_add.h"
#include "structured_diagram_editor/tests/view_fixture.h"
#include "structured_diagram_editor/view_geometry.h"
#include "structured_diagram_editor/tests/sample_diagrams.h"

namespace structured_diagram_editor::testing {
namespace {


// With pan 0 and zoom 1 a scene coordinate equals its pane coordinate, so hit areas can be
// compared with element bounds without conversion. Fitting is switched off as well, because a
// fitted view works out its own zoom when the pane is resized.
void at_unit_view(PaneFixture& f) {
  f.update_void([](Editor& e, Cx&) {
    e.fit_to_view = false;
    e.zoom = 1;
    e.pan = {0, 0};
  });
}

// Goes through select_item and draws again, so the controls of the new selection exist afterwards.
// Tests that need an outdated frame set the selection field themselves instead.
void select(PaneFixture& f, std::size_t index) {
  f.update_void([&](Editor& e, Cx& cx) { e.select_item(index, cx); });
}

TEST(PreviewPane, ImageFollowsPanAndZoomAndTheZoomBarStaysInTheCorner) {
  PaneFixture f(kSequence);
  ASSERT_TRUE(f.read().preview_geometry);
  // A copy of the size, since the geometry is looked up again and finally reset further down.
  const auto scene = f.read().preview_geometry->size;
  // The two views enlarge and shrink, with positive and negative pan. Pan is in pixels and is not
  // scaled: at zoom 2 and pan (10, 20) the image starts at (10, 20) and is twice the scene size.
  for (const auto& [zoom, pan] : {std::pair<float, PointF>{2, {10, 20}}, {0.5f, {-40, 300}}}) {
    f.update_void([&](Editor& e, Cx&) {
      e.fit_to_view = false;
      e.zoom = zoom;
      e.pan = pan;
    });
    EXPECT_EQ(f.at(preview_pane::kImageId),
              (ui::Bounds{{pan.first, pan.second}, {zoom * scene.first, zoom * scene.second}}));
    // The bar keeps 12 px from the right and bottom edges of the 800 x 600 pane in both views, so
    // its place must not depend on pan or zoom.
    const ui::Bounds bar = f.at(preview_pane::kControlsId);
    EXPECT_EQ(bar.right(), 800 - 12);
    EXPECT_EQ(bar.bottom(), 600 - 12);
    for (const char* id : {"structured-fit", "structured-zoom-out", "structured-zoom-in"})
      EXPECT_EQ(f.at(id).size.width, 32) << id;
  }
  // Without a preview there is no image.
  f.update_void([](Editor& e, Cx&) { e.preview_geometry.reset(); });
  EXPECT_FALSE(f.shown(preview_pane::kImageId));
}

// Without an image the strip's text and the placeholder's are both read: the
// strip stands above the placeholder instead of covering it; over an image
// the strip floats at the top of the pane.
TEST(PreviewPane, TheStatusStripNeverCoversThePlaceholder) {
  // This source yields an error and no geometry, which the two assertions below make sure of
  // before the layout is compared.
  PaneFixture f("mindmap\n  Root\n  Other\n");
  ASSERT_FALSE(f.read().preview_geometry);
  ASSERT_TRUE(f.read().preview_error);
  ASSERT_TRUE(f.shown(preview_pane::kStatusStripId));
  ASSERT_TRUE(f.shown(preview_pane::kPlaceholderId));
  const ui::Bounds strip = f.at(preview_pane::kStatusStripId), placeholder = f.at(preview_pane::kPlaceholderId);
  EXPECT_GT(strip.size.height, 0);
  EXPECT_GE(placeholder.top(), strip.bottom());

  PaneFixture g(kSequence);
  // The geometry is valid and the error is set by hand, giving the other combination: an image
  // together with a strip. The strip then starts at the pane's origin, spans its full width and
  // leaves no placeholder.
  g.update_void([](Editor& e, Cx&) { e.preview_error = "Line 2: broken"; });
  ASSERT_TRUE(g.read().preview_geometry);
  EXPECT_EQ(g.at(preview_pane::kStatusStripId).origin, (ui::Point{0, 0}));
  EXPECT_EQ(g.at(preview_pane::kStatusStripId).size.width, 800);
  EXPECT_FALSE(g.shown(preview_pane::kPlaceholderId));
}

TEST(PreviewPane, HitAreasCarryItemIdsAndOccurrencesAndHideWhileStaleOrFailed) {
  PaneFixture f(kSequence);
  // Needed for the bounds comparison below, which takes scene coordinates as pane coordinates.
  at_unit_view(f);
  // Participant A is drawn twice (head and foot boxes).
  for (const char* id : {"structured-hit-1-0", "structured-hit-1-1", "structured-hit-2-0", "structured-hit-2-1",
                         "structured-hit-3-0"})
    EXPECT_TRUE(f.shown(id)) << id;
  // The last number of the id counts the places where one item is drawn. The message is drawn
  // once, so it has occurrence 0 and no occurrence 1.
  EXPECT_FALSE(f.shown("structured-hit-3-1"));
  // Areas are listed in drawing order and not grouped by item: index 2 of the list belongs to item
  // 0 again and is its second box, hence the id ending in 1-1.
  const PreviewItemRect second_a = f.read().preview_geometry->hit_areas[2];
  ASSERT_EQ(second_a.item_index, 0u);
  EXPECT_EQ(f.at("structured-hit-1-1"), (ui::Bounds{{second_a.x, second_a.y}, {second_a.width, second_a.height}}));

  f.update_void([](Editor& e, Cx&) { e.preview_stale = true; });
  EXPECT_FALSE(f.shown("structured-hit-1-0"));
  // The stale flag is cleared in the same step, so the error alone must keep the hit areas hidden.
  f.update_void([](Editor& e, Cx&) {
    e.preview_stale = false;
    e.preview_error = "Line 2: broken";
  });
  EXPECT_FALSE(f.shown("structured-hit-1-0"));
}

TEST(PreviewPane, HitAreaIdsFollowTheItemAcrossAnInsertion) {
  PaneFixture f(kSequence);
  select(f, 0);  // participant A
  // Z is inserted in front of A, so the indices of all old items shift while their ids must not.
  f.update_void([](Editor& e, Cx& cx) {
    e.reload_source("sequenceDiagram\n    participant Z\n    participant A\n    participant B\n    A->>B: hi\n", false,
                    false, cx);
  });
  f.settle();
  const Editor& e = f.read();
  // Every old item moved one index down and kept its id; the new participant took the next id.
  ASSERT_EQ(e.item_ids, (std::vector<std::uint64_t>{4, 1, 2, 3}));
  // The selection is an index, so it has to move from 0 to 1 to stay on participant A.
  EXPECT_EQ(e.selection, std::optional<std::size_t>(1));
  EXPECT_TRUE(f.shown("structured-hit-4-0"));  // the new participant
  at_unit_view(f);
  // Pairs an element id with the item's new index: the message keeps id 3 and now sits at index 3,
  // while Z has id 4 at index 0.
  for (const auto& [id, index] : {std::pair<const char*, std::size_t>{"structured-hit-1-0", 1},
                                  {"structured-hit-4-0", 0}, {"structured-hit-3-0", 3}}) {
    const PreviewItemRect* box = nullptr;
    // Takes the first area of the item and ignores later ones, because the ids in the table end in
    // occurrence 0.
    for (const PreviewItemRect& r : f.read().preview_geometry->hit_areas)
      if (r.item_index == index && !box) box = &r;
    ASSERT_NE(box, nullptr) << id;
    EXPECT_EQ(f.at(id).origin, (ui::Point{box->x, box->y})) << id;
  }
}

TEST(PreviewPane, PressOnAHitAreaSelectsAndADoubleClickOpensTheLabelEditor) {
  PaneFixture f(kState);
  f.win->click("structured-hit-4-0");  // state B, index 3
  EXPECT_EQ(f.read().selection, 3u);
  // The press was taken by the hit area; had it reached the background, it would have left a pan
  // anchor.
  EXPECT_FALSE(f.read().pan_anchor);
  // The last argument is the click count; 2 makes this a double click, which selects the item and
  // opens its label editor in one go.
  f.win->click("structured-hit-5-0", {}, 2);  // state C
  EXPECT_EQ(f.read().selection, 4u);
  ASSERT_TRUE(f.read().inline_edit);
  EXPECT_TRUE(f.shown("structured-inline-5"));
  EXPECT_TRUE(f.shown("structured-inline-input"));
  EXPECT_TRUE(f.shown("structured-inline-apply"));
  EXPECT_TRUE(f.shown("structured-inline-cancel"));
  EXPECT_FALSE(f.shown("inline-field1"));  // chips are for ER attributes only
  // The box sits where the placement rule puts it, and moves with the view.
  const Editor& e = f.read();
  // The expected place is computed from the label box and the current pan, zoom and canvas size,
  // so the check holds for whatever view the fixture has fitted.
  const view::InlineBoxPlacement want =
      view::inline_box_placement(e.inline_edit->label_box.x, e.inline_edit->label_box.y,
                                 e.inline_edit->label_box.width, e.pan, e.zoom, e.canvas_bounds.size);
  const ui::Bounds box = f.at("structured-inline-5");
  EXPECT_EQ(box.origin, (ui::Point{want.left, want.top}));
  EXPECT_EQ(box.size.width, want.width);
}

TEST(PreviewPane, ContextualAddButtonBesideTheSelectedItemOnlyWhenItCanAdd) {
  PaneFixture f(kSequence);
  at_unit_view(f);
  // Nothing is selected yet, so there is no item to stand beside.
  EXPECT_FALSE(f.shown("structured-context-add-1"));
  select(f, 0);
  // The first hit area anchors the button: 6 px to the right of the box and centred on its height.
  // The 16 taken off is half of the button's 32 px.
  const PreviewItemRect box = f.read().preview_geometry->hit_areas[0];
  EXPECT_EQ(f.at("structured-context-add-1"),
            (ui::Bounds{{box.x + box.width + 6, box.y + box.height / 2 - 16}, {32, 32}}));
  // A message offers no contextual add.
  select(f, 2);
  EXPECT_FALSE(f.shown("structured-context-add-3"));
  // Not while the preview is being made, nor when editing is locked.
  select(f, 0);
  f.update_void([](Editor& e, Cx&) { e.preview_stale = true; });
  EXPECT_FALSE(f.shown("structured-context-add-1"));
  // Each step undoes the previous reason for hiding before it sets the next, so one condition is
  // tested at a time.
  f.update_void([](Editor& e, Cx&) {
    e.preview_stale = false;
    e.read_only = true;
  });
  EXPECT_FALSE(f.shown("structured-context-add-1"));
  // Scrolled out of view: no button.
  f.update_void([](Editor& e, Cx&) {
    e.read_only = false;
    e.pan = {-2000, 0};
  });
  EXPECT_FALSE(f.shown("structured-context-add-1"));
}

TEST(PreviewPane, ContextualAddOpensTheSequenceFormAndAStaleButtonDoesNothing) {
  PaneFixture f(kSequence);
  at_unit_view(f);
  select(f, 0);
  // The selection changes without a redraw: the button drawn for A is stale.
  f.editor().update(f.t.app(), [](Editor& e, Cx&) { e.selection = 1; });
  // The click lands on the button still drawn for A while B is selected. The two do not match, so
  // no form may open.
  f.win->click("structured-context-add-1");
  EXPECT_FALSE(f.read().sequence_add);
  // Selecting A again draws a button that agrees with the selection, and the same click now works.
  select(f, 0);
  f.win->click("structured-context-add-1");
  ASSERT_TRUE(f.read().sequence_add);
  EXPECT_FALSE(f.shown("structured-context-add-1"));  // hidden while the form is open
  const ui::Bounds panel = f.at("structured-sequence-add");
  EXPECT_EQ(panel.origin, (ui::Point{8, 8}));
  EXPECT_EQ(panel.size.width, 420);
  for (const char* id : {"structured-sequence-add-participant", "structured-sequence-add-message",
                         "structured-sequence-add-cancel"})
    EXPECT_TRUE(f.shown(id)) << id;
  // Choosing a message leads to a second step inside the same form, with its own buttons in place
  // of the first ones.
  f.win->click("structured-sequence-add-message");
  ASSERT_TRUE(f.read().choosing_recipient);
  for (const char* id : {"structured-sequence-add-recipient-0", "structured-sequence-add-recipient-1",
                         "structured-sequence-add-apply", "structured-sequence-add-back"})
    EXPECT_TRUE(f.shown(id)) << id;
  EXPECT_FALSE(f.shown("structured-sequence-add-participant"));
  // The recipients are read from the source once, when the form opens.
  EXPECT_EQ(f.read().sequence_add->recipients,
            (std::vector<SequenceRecipient>{{0, "A", "A (A)"}, {1, "B", "B (B)"}}));
  // The message has no recipient, and the result is an empty list rather than a failure the caller
  // would have to handle.
  EXPECT_TRUE(sequence_add::recipients_of("sequenceDiagram\n    A->>\n").empty());
  // A press inside the panel never reaches the pane.
  const ui::Bounds p = f.at("structured-sequence-add");
  // Three pixels inside the panel's lower right corner, so the press falls on the panel itself.
  f.win->mouse_down({p.right() - 3, p.bottom() - 3});
  f.win->mouse_up({p.right() - 3, p.bottom() - 3});
  EXPECT_FALSE(f.read().pan_anchor);
}

// Returns the lowest index with that kind, or nothing. It reads the diagram without testing it, so
// the caller must first make sure that parsing succeeded.
std::optional<std::size_t> first_of(const Editor& e, ItemKind kind) {
  for (std::size_t i = 0; i < e.diagram->items.size(); ++i)
    if (e.diagram->items[i].kind == kind) return i;
  return std::nullopt;
}

TEST(PreviewPane, RelatedFormShowsChoicesFieldsAndTheIdentifyingPairOnlyForEr) {
  // Besides the source, a row names the kind of item the form is opened from and the element ids
  // that must and must not be drawn.
  struct Case {
    const char* source;
    ItemKind anchor;
    std::vector<std::string> shown, hidden;
  };
  const Case cases[] = {
      {"erDiagram\n    CUSTOMER ||--o{ ORDER : places\n", ItemKind::Entity,
       {"structured-related", "related-choice--1-0", "related-choice--1-1", "related-apply", "related-cancel"},
       {}},
      {"classDiagram\n    class Animal\n    class Dog\n    Animal <|-- Dog\n", ItemKind::Class,
       {"structured-related", "related-choice-2-0", "related-field#5", "related-apply", "related-cancel"},
       {"related-choice--1-0", "related-field#2"}},
  };
  for (const Case& c : cases) {
    PaneFixture f(c.source);
    // Has to come before first_of, which reads the parsed items; the parse error is printed if
    // this fails.
    ASSERT_TRUE(f.read().diagram) << f.read().diagram.error();
    const std::optional<std::size_t> anchor = first_of(f.read(), c.anchor);
    ASSERT_TRUE(anchor);
    select(f, *anchor);
    // The button's id is built from the item's stable id, not from its index, so the index found
    // above is translated first.
    f.win->click("structured-context-add-" + std::to_string(f.read().item_ids[*anchor]));
    ASSERT_TRUE(f.read().related_add) << f.read().status;
    for (const std::string& id : c.shown) EXPECT_TRUE(f.shown(id)) << c.source << id;
    for (const std::string& id : c.hidden) EXPECT_FALSE(f.shown(id)) << c.source << id;
    // The related form opens in the same corner as the sequence form, 8 px from the top and left.
    EXPECT_EQ(f.at("structured-related").origin, (ui::Point{8, 8}));
  }
}

TEST(PreviewPane, EnterOnAFocusedAddButtonAddsForTheCurrentSelection) {
  PaneFixture f(kSequence);
  at_unit_view(f);
  select(f, 0);
  // Focus can be set only with the window at hand, so this goes through the window's update and
  // not through the fixture's editor helper.
  f.win->update([](PaneHost& h, ui::Window& w, ui::Context<PaneHost>& hc) {
    h.editor.read(hc.app()).form_focus.at("structured-context-add-1").focus(w);
  });
  // The selection moves to B without a redraw; the focused button still stands for A.
  f.editor().update(f.t.app(), [](Editor& e, Cx&) { e.selection = 1; });
  // Unlike a mouse click on an outdated button, Enter does open the form, and it does so for the
  // selection at that moment: index 1, not the item the button was drawn for.
  f.win->keystrokes("enter");
  ASSERT_TRUE(f.read().sequence_add);
  EXPECT_EQ(f.read().anchor_index, 1u);
}

TEST(PreviewPane, PieFormPanelFieldsAndNoWheelZoomWhileOpen) {
  // A small 300 x 200 pane makes the limits bite: 284 is 300 less 8 px on both sides, and 184 is
  // 200 less the same margins.
  PaneFixture f(kPie, false, {300, 200});
  select(f, 0);
  // open_pie_add needs the window as well as the editor context, hence the update through the
  // window.
  f.win->update([&](PaneHost& h, ui::Window& w, ui::Context<PaneHost>& hc) {
    h.editor.update(hc.app(), [&](Editor& e, Cx& cx) { e.open_pie_add(w, cx); });
  });
  ASSERT_TRUE(f.read().pie_add);
  const ui::Bounds panel = f.at("structured-pie-add");
  EXPECT_EQ(panel.size.width, 284);
  EXPECT_LE(panel.size.height, 184);
  EXPECT_TRUE(f.shown("pie-add-field#0"));
  EXPECT_TRUE(f.shown("pie-add-field#1"));
  EXPECT_TRUE(f.shown("pie-add-apply"));
  EXPECT_TRUE(f.shown("pie-add-cancel"));
  const float zoom = f.read().zoom;
  // The same kind of wheel turn zooms the view when no form is open. Here the zoom must stay
  // exactly equal, so no tolerance is allowed.
  f.win->scroll_wheel({290, 190}, {0, 120});
  EXPECT_EQ(f.read().zoom, zoom);
}

TEST(PreviewPane, EndHandlesOfTheSelectedConnection) {
  PaneFixture f(kSequence);
  at_unit_view(f);
  // The message has index 2 and id 3, so its handles are named with 3 while the drag target below
  // holds 2.
  select(f, 2);
  ASSERT_TRUE(f.shown("structured-edge-3-true"));
  ASSERT_TRUE(f.shown("structured-edge-3-false"));
  const PreviewConnection& route = f.read().preview_geometry->connections[0];
  // The handle named true belongs to the route's first point and the one named false to its last.
  // The centres come from the placement function because a handle need not sit exactly on its end
  // point.
  const auto centres = view::end_handle_centres({route.points.front().first, route.points.front().second},
                                                {route.points.back().first, route.points.back().second}, {800, 600},
                                                true);
  ASSERT_TRUE(centres[0] && centres[1]);
  // A handle is a 24 px square, so 12 px off the centre gives its upper left corner.
  EXPECT_EQ(f.at("structured-edge-3-true"), (ui::Bounds{{centres[0]->x - 12, centres[0]->y - 12}, {24, 24}}));
  EXPECT_EQ(f.at("structured-edge-3-false"), (ui::Bounds{{centres[1]->x - 12, centres[1]->y - 12}, {24, 24}}));
  // None while editing is locked, a form is open or the preview is stale.
  for (int state = 0; state < 2; ++state) {
    // Both flags are written in each round: round 0 locks editing with a fresh preview, round 1
    // has a stale preview with editing allowed. Neither reason can hide behind the other.
    f.update_void([&](Editor& e, Cx&) {
      e.read_only = state == 0;
      e.preview_stale = state == 1;
    });
    EXPECT_FALSE(f.shown("structured-edge-3-true")) << state;
  }
  f.update_void([](Editor& e, Cx&) { e.preview_stale = false; });
  EXPECT_TRUE(f.shown("structured-edge-3-true"));
  // Pressing a handle starts a message-end drag and never pans.
  f.win->mouse_down(f.at("structured-edge-3-false").center());
  ASSERT_TRUE(f.read().canvas_drag);
  // The target records which end was grabbed, false for the last point, and the item's index. The
  // button is still held down, so the drag is live when it is read.
  EXPECT_EQ(f.read().canvas_drag->target, (DragTarget{DragTarget::Kind::MessageEnd, false, 2}));
  EXPECT_FALSE(f.read().pan_anchor);
}

// The stroked paths of the last frame in a colour.
std::vector<ui::PathPrimitive> strokes(PaneFixture& f, ui::Hsla colour) {
  std::vector<ui::PathPrimitive> out;
  for (const ui::Primitive& p : f.win->scene().primitives)
    if (const auto* path = std::get_if<ui::PathPrimitive>(&p.kind); path && path->stroke == colour)
      out.push_back(*path);
  return out;
}

TEST(PreviewPane, StrokesOverTheImageFollowTheViewAndTheDrag) {
  const theme::InterfacePalette palette = theme::palette_for(false);
  const ui::Hsla accent = palette[theme::Slot::accent], muted = palette[theme::Slot::text_muted];
  // Unequal offsets and a zoom other than 1 expose a stroke that ignores the pan, mixes up the
  // axes or is not scaled.
  const PointF pan{10, 20};
  const float zoom = 2;
  auto view_at = [&](PaneFixture& f) {
    f.update_void([&](Editor& e, Cx&) {
      e.fit_to_view = false;
      e.zoom = zoom;
      e.pan = pan;
    });
  };
  {  // The selected message's route, point by point.
    PaneFixture f(kSequence);
    view_at(f);
    // Without a selection no accent stroke may be painted; otherwise the single path found below
    // could be something else.
    EXPECT_TRUE(strokes(f, accent).empty());
    select(f, 2);
    const std::vector<PointF> route = f.read().preview_geometry->connections.at(0).points;
    const ui::Point origin = f.read().canvas_bounds.origin;
    std::vector<ui::Point> want;
    // The pan is added after scaling. For a canvas at (0, 0), a route point (5, 5) becomes (10 +
    // 10, 20 + 10) = (20, 30).
    for (const PointF& p : route)
      want.push_back(ui::Point{origin.x + pan.first + zoom * p.first, origin.y + pan.second + zoom * p.second});
    const auto drawn = strokes(f, accent);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].points, want);
    // The line width stays 2 although the zoom is 2, so strokes do not grow with the image.
    EXPECT_FLOAT_EQ(drawn[0].stroke_width, 2);
  }
  {  // The selected slice's wedge: two radii and an 80-segment arc.
    PaneFixture f(kPie);
    view_at(f);
    select(f, 0);
    const PreviewPieSlice& slice = f.read().preview_geometry->pie_slices.at(0);
    const ui::Point origin = f.read().canvas_bounds.origin;
    // The slice margin belongs to the scene and must be added before scaling; added afterwards it
    // would be off by a factor of the zoom.
    const double cx = origin.x + pan.first + zoom * (slice.pie_center.first + view::kSliceMargin);
    const double cy = origin.y + pan.second + zoom * (slice.pie_center.second + view::kSliceMargin);
    const auto drawn = strokes(f, accent);
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].points.size(), 83u);
    EXPECT_FLOAT_EQ(drawn[0].stroke_width, 3);
    EXPECT_NEAR(drawn[0].points.front().x, cx, 1e-3);
    EXPECT_NEAR(drawn[0].points.front().y, cy, 1e-3);
    // Index 40 lies within the arc, which covers 1 to 81, so its distance from the centre must be
    // the scaled radius.
    EXPECT_NEAR(std::hypot(drawn[0].points[40].x - cx, drawn[0].points[40].y - cy), zoom * slice.radius, 1e-2);
  }
  {  // The drag line: muted without a candidate, accent with one, nothing before the pointer moved.
    PaneFixture f(kState);
    const ui::Point origin = f.read().canvas_bounds.origin;
    struct Case {
      bool moved;
      bool candidate;
      std::size_t accent_lines, muted_lines;
    };
    // The counts pair up by colour: a moved drag paints one line, muted or accent, never both. The
    // last row has a valid candidate but no movement and must paint nothing.
    for (const Case& c : {Case{true, false, 0, 1}, Case{true, true, 1, 0}, Case{false, true, 0, 0}}) {
      f.update_void([&](Editor& e, Cx&) {
        CanvasDrag drag;
        drag.snapshot = e.source_text;
        drag.target.kind = DragTarget::Kind::TransitionEnd;
        // The type held by the result decides the case: an edit means there is a candidate, a
        // string is the reason why there is none.
        if (c.candidate)
          drag.result = diagram_editing::CanvasEdit{e.source_text + "    C --> A\n", {}};
        else
          drag.result = std::string("Drop onto a node to choose its new connection.");
        // Start and current are window positions that already include the canvas origin, so the
        // painted line must run through exactly these points, whatever the pan and zoom.
        drag.start = {origin.x + 40, origin.y + 50};
        drag.current = {origin.x + 140, origin.y + 90};
        drag.moved = c.moved;
        e.canvas_drag = std::move(drag);
      });
      EXPECT_EQ(strokes(f, accent).size(), c.accent_lines) << c.moved << c.candidate;
      const auto lines = strokes(f, muted);
      ASSERT_EQ(lines.size(), c.muted_lines) << c.moved << c.candidate;
      if (!lines.empty()) {
        EXPECT_EQ(lines[0].points,
                  (std::vector<ui::Point>{{origin.x + 40, origin.y + 50}, {origin.x + 140, origin.y + 90}}));
      }
    }
  }
}

TEST(PreviewPane, ArrowKeysStepAFocusedMessageEnd) {
  // A third participant is needed so that the recipient B has a next one to step to.
  PaneFixture f("sequenceDiagram\n    participant A\n    participant B\n    participant C\n    A->>B: hi\n");
  select(f, 3);
  // The keys act on the focused end, so the recipient's focus handle is focused first; the message
  // has to be selected before that.
  f.win->update([](PaneHost& h, ui::Window& w, ui::Context<PaneHost>& hc) {
    h.editor.read(hc.app()).recipient_focus.focus(w);
  });
  ASSERT_TRUE(f.shown("structured-edge-4-false"));
  const std::string before = f.read().source_text;
  f.win->keystrokes("right");
  // The recipient moves on to the next participant, proposed to the document.
  ASSERT_TRUE(f.read().pending_move) << f.read().status;
  EXPECT_NE(f.read().pending_move->after.find("A->>C"), std::string::npos) << f.read().pending_move->after;
  // The source stays as it was: the step is held in pending_move and has not been applied.
  EXPECT_EQ(f.read().source_text, before);
}

TEST(PreviewPane, ZoomButtonsActWhileAnEditIsPendingAndNeverStartAPan) {
  PaneFixture f(kState);
  at_unit_view(f);
  // A view away from the origin, set without fitting, so the buttons start from a known zoom of 1.
  f.update_void([](Editor& e, Cx&) { e.pan = {100, 50}; });
  f.win->click("structured-zoom-in");
  // One step is a factor of 1.25, and zooming out returns to 1.0.
  EXPECT_FLOAT_EQ(f.read().zoom, 1.25f);
  // The button has to keep the press to itself; passed on to the pane, it would set the anchor for
  // a pan.
  EXPECT_FALSE(f.read().pan_anchor);
  f.win->click("structured-zoom-out");
  EXPECT_FLOAT_EQ(f.read().zoom, 1.0f);
  // With the label editor open they still work.
  f.win->click("structured-hit-5-0", {}, 2);
  ASSERT_TRUE(f.read().inline_edit);
  f.win->click("structured-zoom-in");
  EXPECT_FLOAT_EQ(f.read().zoom, 1.25f);
  // Fitting changes the view alone: the open label editor stays, and the empty status shows that
  // no button press was answered with a message.
  f.win->click("structured-fit");
  EXPECT_TRUE(f.read().fit_to_view);
  EXPECT_TRUE(f.read().inline_edit);
  EXPECT_TRUE(f.read().status.empty()) << f.read().status;
}

TEST(PreviewPane, DraggingEmptyBackgroundPans) {
  PaneFixture f(kState);
  at_unit_view(f);
  // A spot in the upper right of the pane without a hit area, so the press reaches the background.
  const ui::Point start{700, 20};
  f.win->mouse_down(start);
  EXPECT_EQ(f.read().pan_anchor, (PointF{700, 20}));
  // From (700, 20) to (720, 50) is a move of (20, 30), which becomes the pan because it started at
  // (0, 0). Panning by hand also ends fitting.
  f.win->mouse_move({720, 50}, ui::MouseButton::Left);
  EXPECT_EQ(f.read().pan, (PointF{20, 30}));
  EXPECT_FALSE(f.read().fit_to_view);
  f.win->mouse_up({720, 50});
  EXPECT_FALSE(f.read().pan_anchor);
  // A held move that did not start on the pane only arms the pan; the next one pans.
  f.win->mouse_move({600, 100}, ui::MouseButton::Left);
  // Without a previous position there is no distance to apply, so the jump to (600, 100) must not
  // shift the image. It becomes the anchor, and the next move of (10, 10) takes the pan from (20,
  // 30) to (30, 40).
  EXPECT_EQ(f.read().pan, (PointF{20, 30}));
  f.win->mouse_move({610, 110}, ui::MouseButton::Left);
  EXPECT_EQ(f.read().pan, (PointF{30, 40}));
}

TEST(PreviewPane, WheelZoomKeepsThePointUnderThePointer) {
  PaneFixture f(kState);
  at_unit_view(f);
  f.update_void([](Editor& e, Cx&) { e.pan = {40, 10}; });
  const ui::Point p{300, 200};
  // The scene point under the pointer before zooming, (260, 190). It must still be there
  // afterwards, so pan + zoom x point has to give the pointer position again.
  const PointF scene{(p.x - 40) / 1.0f, (p.y - 10) / 1.0f};
  f.win->scroll_wheel(p, {0, 120});
  const Editor& e = f.read();
  // The zoom changes exponentially with the wheel distance: 120 px gives exp(0.72), about 2.05.
  // The pan then has to become about (-234, -190) to hold the point in place.
  EXPECT_NEAR(e.zoom, std::exp(0.72f), 1e-4);
  EXPECT_NEAR(e.pan.first + e.zoom * scene.first, p.x, 1e-3);
  EXPECT_NEAR(e.pan.second + e.zoom * scene.second, p.y, 1e-3);
  EXPECT_FALSE(e.fit_to_view);
  f.win->scroll_wheel(p, {0, -5}, true);  // lines count 24 pixels each
  // Five lines back are -120 px, the exact opposite of the first turn, so the factors cancel and
  // the zoom returns to 1.
  EXPECT_NEAR(f.read().zoom, std::exp(0.72f) * std::exp(-0.72f), 1e-4);
}

TEST(PreviewPane, ResizingRefitsOnlyAFittedView) {
  PaneFixture f(kState);
  ASSERT_TRUE(f.read().fit_to_view);
  // Copied before the resize, since the field itself is about to be overwritten by the new fit.
  const float fitted = f.read().zoom;
  f.win->resize({400, 300});
  // Lets the work set off by the resize finish, so the new canvas size and zoom have been stored
  // when they are read.
  f.t.run_until_parked();
  EXPECT_EQ(f.read().canvas_bounds.size, (ui::Size{400, 300}));
  EXPECT_LT(f.read().zoom, fitted);
  // A wheel turn ends fitting. From here on a resize may change the canvas size but must leave
  // zoom and pan exactly as they are.
  f.win->scroll_wheel({100, 100}, {0, 30});
  const float zoomed = f.read().zoom;
  const PointF pan = f.read().pan;
  f.win->resize({800, 600});
  f.t.run_until_parked();
  EXPECT_EQ(f.read().canvas_bounds.size, (ui::Size{800, 600}));
  EXPECT_EQ(f.read().zoom, zoomed);
  EXPECT_EQ(f.read().pan, pan);
}

TEST(PreviewPane, NoticeTextDuringADrag) {
  PaneFixture f(kState);
  const std::string source = f.read().source_text;
  // The result holds either a message or an edit, as in a live drag, so a row can describe both
  // outcomes.
  struct Case {
    bool moved;
    std::variant<std::string, diagram_editing::CanvasEdit> result;
    DragTarget::Kind kind;
    std::string want;
  };
  // An edit that changes the source offers the release; one that equals the snapshot reports no
  // change, worded by what is dragged. A message is shown as it stands with the Esc hint added,
  // and a drag that has not moved falls back to the ordinary notice.
  const Case cases[] = {
      {true, diagram_editing::CanvasEdit{source + "    C --> A\n", {}}, DragTarget::Kind::TransitionEnd,
       "Release to move \u00b7 Esc to cancel"},
      {true, diagram_editing::CanvasEdit{source, {}}, DragTarget::Kind::Card, "Card order unchanged \u00b7 Esc to cancel"},
      {true, diagram_editing::CanvasEdit{source, {}}, DragTarget::Kind::TransitionEnd,
       "Connection unchanged \u00b7 Esc to cancel"},
      {true, std::string("Drop onto a node to choose its new connection."), DragTarget::Kind::TransitionEnd,
       "Drop onto a node to choose its new connection. \u00b7 Esc to cancel"},
      {false, std::string("Drop onto a node to choose its new connection."), DragTarget::Kind::TransitionEnd,
       "plain notice"},
  };
  for (const Case& c : cases) {
    f.update_void([&](Editor& e, Cx&) {
      // Set in each round, so the drag's text has to take precedence over a notice that is really
      // there.
      e.notice = "plain notice";
      CanvasDrag drag;
      drag.snapshot = source;
      drag.result = c.result;
      drag.target.kind = c.kind;
      drag.moved = c.moved;
      e.canvas_drag = std::move(drag);
    });
    EXPECT_EQ(preview_pane::notice_box_text(f.read()), c.want);
  }
  // With neither a drag nor a notice the text is empty.
  f.update_void([](Editor& e, Cx&) {
    e.canvas_drag.reset();
    e.notice.clear();
  });
  EXPECT_EQ(preview_pane::notice_box_text(f.read()), "");
}

}  // namespace
}  // namespace structured_diagram_editor::testing
