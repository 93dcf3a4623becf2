/*
 * Drives canvas gestures and add forms through the editor's methods, with hand-made preview
 * geometry in place of a rendered diagram. A test sets the geometry, performs a drag, step, move
 * or form action, then reads the editor's fields and the change events it sent. A canvas move is
 * first a proposal: it waits in pending_move until apply_document_answer accepts or refuses it,
 * and the tests play the document's part. Item indexes depend on the parsed sample text, so
 * editing a sample can shift them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core_fixture.h"
#include "structured_diagram_editor/connection_drag.h"
#include "structured_diagram_editor/pie_add.h"
#include "structured_diagram_editor/related_add.h"
#include "structured_diagram_editor/sequence_add.h"
#include "structured_diagram_editor/tests/sample_diagrams.h"

namespace structured_diagram_editor {
namespace {

using testing::changes;
using testing::Cx;
using testing::Editor;
using testing::Fixture;
using Kind = DragTarget::Kind;

using testing::kBoard;
using testing::kSequence;

// A miss does not stop the test: ADD_FAILURE is non-fatal and item 0 is returned, so later checks
// may fail too.
std::size_t find_item(Fixture& f, ItemKind kind, std::string_view id) {
  const auto& items = f.read().diagram->items;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].kind == kind && items[i].id == id) return i;
  ADD_FAILURE() << "no item " << id;
  return 0;
}

// Press, one move and release run in one update. A DragTarget gives kind, flag and item index; for
// a relationship end, true means the source end.
void drag(Fixture& f, DragTarget target, PointF from, PointF to) {
  f.update([&](Editor& e, ui::Window&, Cx& cx) {
    e.begin_canvas_drag(target, from.first, from.second, cx);
    e.update_canvas_drag(to.first, to.second, cx);
    e.end_canvas_drag(to.first, to.second, cx);
  });
}

TEST(StructuredCanvasDrag, ReleasesGiveNoticesOrProposals) {
  Fixture f(kBoard);
  StructuredPreview p;
  p.size = {400, 300};
  // The columns meet at x = 100 and end at y = 200, which leaves the right and bottom of the
  // preview free for a drop on nothing.
  p.hit_areas = {{1, 10, 40, 80, 20}, {2, 10, 70, 80, 20}, {3, 110, 10, 80, 20}};
  p.kanban_columns = {{0, 0, 0, 100, 200}, {3, 100, 0, 100, 200}};
  f.set_geometry(p);
  // A press and release within 5 pixels proposes nothing.
  drag(f, {Kind::Card, false, 1}, {20, 50}, {150, 150});
  // The pointer moves 3 pixels on both axes, about 4.24 in a straight line, so it stays under 5.
  drag(f, {Kind::Card, false, 1}, {150, 150}, {153, 153});
  ASSERT_EQ(changes(f.events()).size(), 1u);  // only the first, onto the Done column
  EXPECT_TRUE(f.read().pending_move.has_value());
  f.update([](Editor& e, ui::Window&, Cx& cx) {
    // The refusal ends the waiting move, which would otherwise hold back the next drags. The
    // geometry set above stays in use.
    e.apply_document_answer(e.pending_move->after, false, cx);
    e.preview_stale = false;
  });
  // Onto its own label: the order stays.
  drag(f, {Kind::Card, false, 1}, {20, 80}, {20, 50});
  EXPECT_EQ(f.read().notice, structured_canvas::kCardOrderUnchanged);
  // Onto empty canvas outside every column: the hint stays as the notice.
  drag(f, {Kind::Card, false, 1}, {20, 50}, {300, 250});
  EXPECT_EQ(f.read().notice, structured_canvas::kDropOnColumnOrCard);
  EXPECT_EQ(changes(f.events()).size(), 1u);
  // A drag whose text changed meanwhile is dropped without a word.
  f.update([](Editor& e, ui::Window&, Cx& cx) {
    e.notice.clear();
    e.begin_canvas_drag({Kind::Card, false, 1}, 20, 50, cx);
    // The reload leaves one column and one card, so the index taken at the press may no longer
    // name the same item. The release must be given up rather than applied to it.
    e.reload_source("kanban\n  todo[Todo]\n    a[A]\n", false, false, cx);
    e.end_canvas_drag(150, 150, cx);
  });
  EXPECT_FALSE(f.read().canvas_drag);
  EXPECT_EQ(changes(f.events()).size(), 1u);
}

TEST(StructuredCanvasDrag, RelationshipEndOnAFieldRowGoesToItsEntity) {
  Fixture f("erDiagram\n    C {\n        string name\n    }\n    A ||--o{ X : r\n");
  const std::size_t relationship = [&] {
    const auto& items = f.read().diagram->items;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].kind == ItemKind::Relationship) return i;
    return std::size_t{0};
  }();
  std::size_t attribute = 0;
  while (f.read().diagram->items[attribute].kind != ItemKind::Attribute) ++attribute;
  StructuredPreview p;
  p.size = {400, 300};
  // C gets no hit area of its own. The attribute row is the only way to reach it, so a proposal
  // naming C shows that the drop passed from row to entity.
  p.hit_areas = {{find_item(f, ItemKind::Entity, "A"), 200, 10, 80, 30}, {attribute, 10, 50, 80, 20}};
  f.set_geometry(p);
  // Moving the source end of A -> X onto C's field row: C -> X.
  drag(f, {Kind::RelationshipEnd, true, relationship}, {300, 200}, {20, 60});
  const auto c = changes(f.events());
  ASSERT_EQ(c.size(), 1u) << f.read().notice;
  const auto expected = diagram_editing::reconnect_relationship(*f.read().diagram, relationship, true,
                                                                find_item(f, ItemKind::Entity, "C"));
  ASSERT_TRUE(expected) << expected.error();
  EXPECT_EQ(c[0].after, expected->source);
  // Over empty canvas the connection hint is the notice.
  f.update([](Editor& e, ui::Window&, Cx& cx) {
    e.pending_move.reset();
    e.preview_stale = false;
    (void)cx;
  });
  drag(f, {Kind::RelationshipEnd, false, relationship}, {300, 200}, {390, 290});
  EXPECT_EQ(f.read().notice, structured_canvas::kDropOnNode);
}

TEST(StructuredCanvasHits, ConnectionsWithinSevenPixels) {
  Fixture f(kSequence);
  StructuredPreview p;
  p.size = {400, 300};
  p.connections = {{2, {{0, 100}, {200, 100}}}, {7, {{50, 0}}}};
  f.set_geometry(p);
  f.update([](Editor& e, ui::Window&, Cx&) {
    e.canvas_bounds = {{10, 20}, {400, 300}};
    // The tolerance is in window pixels and does not grow with the zoom: at zoom 2, 7 pixels are
    // 3.5 canvas units. So y = 232 hits and 233 misses, and past the right end at 415, x = 422
    // hits and 423 misses.
    e.zoom = 2.0f;
    e.pan = {5, 5};
  });
  struct Case {
    PointF pointer;
    std::optional<std::size_t> hit;
  };
  // The route runs at window y = 20 + 5 + 200 = 225, x from 15 to 415.
  const Case cases[] = {
      {{100, 225}, 2}, {{100, 232}, 2}, {{100, 233}, std::nullopt}, {{422, 225}, 2}, {{423, 225}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(f.read().hit_connection(c.pointer), c.hit) << c.pointer.second;
  // With both ends equal the segment has length zero, and the result must be the distance to that
  // point, the root of 25 + 25, rather than a division by zero.
  EXPECT_FLOAT_EQ(structured_canvas::segment_distance({5, 5}, {0, 0}, {0, 0}), std::sqrt(50.0f));
}

TEST(StructuredCanvasHits, PieSlicesByAngleAndRadius) {
  Fixture f("pie\n    \"A\" : 1\n    \"B\" : 3\n");
  StructuredPreview p;
  p.size = {400, 300};
  const double pi = std::numbers::pi;
  PreviewPieSlice a;
  a.item_index = 0;
  // The cases expect this centre at window (116, 116), so their pointers carry a shift of 16 on
  // both axes.
  a.pie_center = {100, 100};
  a.radius = 50;
  // Angles are radians with y pointing down: -pi / 2 is the top, 0 the right. A holds 1 of 4,
  // hence a quarter turn.
  a.start_angle = -pi / 2;
  a.end_angle = 0;
  PreviewPieSlice b = a;
  b.item_index = 1;
  b.start_angle = 0;
  // This end lies beyond pi, the largest angle atan2 returns. The pointer (86, 96) is 30 left of
  // and 20 above the centre, about -2.55 radians; only a full turn more, 3.73, puts it between 0
  // and 4.71.
  b.end_angle = 3 * pi / 2;
  p.pie_slices = {a, b};
  f.set_geometry(p);
  struct Case {
    PointF pointer;  // the canvas starts at the window origin, zoom 1
    std::optional<std::size_t> hit;
  };
  const Case cases[] = {
      {{146, 96}, 0},              // up and right of the centre (116, 116)
      {{146, 136}, 1},             // down and right
      {{86, 96}, 1},               // up and left: the large slice wraps past the top
      {{116 + 51, 116}, std::nullopt},  // outside the radius
  };
  for (const auto& c : cases) EXPECT_EQ(f.read().hit_pie_slice(c.pointer), c.hit) << c.pointer.first;
  f.update([](Editor& e, ui::Window&, Cx&) { e.preview_error = "broken"; });
  EXPECT_EQ(f.read().hit_pie_slice({146, 96}), std::nullopt);
}

TEST(StructuredCanvasHits, SequenceTargetsByBoxThenNearestLifeline) {
  Fixture f(kSequence);
  StructuredPreview p;
  p.size = {400, 300};
  p.hit_areas = {{0, 10, 10, 60, 30}, {1, 110, 10, 60, 30}, {2, 40, 100, 100, 10}};
  // The lifelines run from y = 40 to 240. (48, 150) and (131, 150) are below both participant
  // boxes and go to the nearer line, (90, 150) is too far from either, and (50, 260) is past the
  // lower end.
  p.lifelines = {{0, 35, 40, 10, 200}, {1, 135, 40, 10, 200}};
  f.set_geometry(p);
  struct Case {
    PointF pointer;
    std::optional<std::size_t> hit;
  };
  const Case cases[] = {
      {{20, 20}, 0}, {{150, 20}, 1}, {{48, 150}, 0}, {{131, 150}, 1}, {{90, 150}, std::nullopt}, {{50, 260}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(f.read().hit_sequence_target(c.pointer), c.hit) << c.pointer.first;
}

TEST(StructuredCanvasMoves, MessageEndStepsStopAtTheEnds) {
  Fixture f("sequenceDiagram\n    participant A\n    participant B\n    participant C\n    A->>B: hi\n");
  f.set_geometry(StructuredPreview{});
  const std::size_t message = 3;
  f.update([&](Editor& e, ui::Window&, Cx& cx) {
    e.step_message_endpoint(message, false, true, cx);  // to B -> to C
  });
  auto c = changes(f.events());
  ASSERT_EQ(c.size(), 1u) << f.read().notice;
  EXPECT_NE(c[0].after.find("A->>C: hi"), std::string::npos);
  f.update([&](Editor& e, ui::Window&, Cx& cx) {
    e.apply_document_answer(c[0].after, true, cx);
    e.preview_stale = false;
    e.step_message_endpoint(message, false, true, cx);  // already at the last participant
    e.step_message_endpoint(message, true, false, cx);  // already at the first participant
  });
  // Neither step at the ends sent an event, and the notice is still the one from the accepted
  // move.
  EXPECT_EQ(changes(f.events()).size(), 1u);
  EXPECT_EQ(f.read().notice, "Connection moved. Layout is automatic.");
}

TEST(StructuredCanvasMoves, SectionAndColumnMovesAreProposed) {
  Fixture board(kBoard);
  board.set_geometry(StructuredPreview{});
  board.update([](Editor& e, ui::Window&, Cx& cx) { e.move_card_to_column(0, 3, cx); });
  EXPECT_TRUE(changes(board.events()).empty());
  EXPECT_EQ(board.read().status, "Choose a Kanban card.");

  Fixture plan("gantt\n    dateFormat YYYY-MM-DD\n    section A\n    T1 :t1, 2026-01-03, 2d\n    section B\n");
  plan.set_geometry(StructuredPreview{});
  // T1 is item 1 and the empty section B is item 2. If move_temporal_item refuses, its error goes
  // to status, which is why the check below prints that.
  plan.update([](Editor& e, ui::Window&, Cx& cx) { e.move_item_to_section(1, 2, cx); });
  const auto c = changes(plan.events());
  ASSERT_EQ(c.size(), 1u) << plan.read().status;
  plan.update([&](Editor& e, ui::Window&, Cx& cx) { e.apply_document_answer(c[0].after, true, cx); });
  EXPECT_EQ(plan.read().notice, "Item moved to section. Calendar values are unchanged.");
}

TEST(StructuredForms, PieSliceFormProposesAndClosesOnAcceptance) {
  Fixture f("pie\n    \"A\" : 1\n");
  f.set_geometry(StructuredPreview{});
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.select_item(0, cx);
    e.contextual_add(w, cx);
  });
  ASSERT_TRUE(f.read().pie_add);
  EXPECT_EQ(f.input_text(f.read().pie_add->inputs[0]), pie_add::kNewCategory);
  EXPECT_EQ(f.input_text(f.read().pie_add->inputs[1]), "");
  f.set_input(f.read().pie_add->inputs[1], "many");
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.apply_pie_add(cx); });
  EXPECT_FALSE(f.read().status.empty());
  EXPECT_EQ(f.input_text(f.read().pie_add->inputs[1]), "many");
  EXPECT_TRUE(f.events().empty());
  f.set_input(f.read().pie_add->inputs[1], " 4 ");
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.apply_pie_add(cx); });
  const auto c = changes(f.events());
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].after, "pie\n    \"A\" : 1\n    \"New category\" : 4\n");
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.cancel_pie_add(w, cx);  // nothing while the move waits
    e.escape(w, cx);
  });
  EXPECT_TRUE(f.read().pie_add);
  // The form stayed open for this answer; acceptance closes it and selects the new slice.
  f.update([&](Editor& e, ui::Window&, Cx& cx) { e.apply_document_answer(c[0].after, true, cx); });
  EXPECT_FALSE(f.read().pie_add);
  EXPECT_EQ(f.read().selection, std::optional<std::size_t>(1));
  EXPECT_EQ(f.read().notice, "Slice added. Its geometry follows the numeric value.");
  EXPECT_EQ(f.read().item_ids.size(), 2u);
  EXPECT_NE(f.read().item_ids[0], f.read().item_ids[1]);
}

TEST(StructuredForms, SequenceFormNeedsARecipientAndAnUnchangedAnchor) {
  Fixture f(kSequence);
  f.set_geometry(StructuredPreview{});
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.select_item(2, cx);  // a message: no form
    e.contextual_add(w, cx);
  });
  EXPECT_FALSE(f.read().sequence_add);
  using A = SequenceAddAction;
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.select_item(0, cx);
    e.contextual_add(w, cx);
    e.handle_sequence_add({A::Kind::AddMessage, {}}, w, cx);
  });
  ASSERT_TRUE(f.read().sequence_add);
  EXPECT_EQ(f.read().status, sequence_add::kChooseRecipient);
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.handle_sequence_add({A::Kind::ChooseRecipient, {}}, w, cx);
    e.handle_sequence_add({A::Kind::Recipient, "B"}, w, cx);
    e.handle_sequence_add({A::Kind::AddMessage, {}}, w, cx);
  });
  const auto c = changes(f.events());
  ASSERT_EQ(c.size(), 1u) << f.read().status;
  // Unlike the pie form, this one closes without waiting for an answer: the message is already in
  // the diagram, with its text open for editing as a new node.
  EXPECT_FALSE(f.read().sequence_add);
  ASSERT_TRUE(f.read().inline_edit);
  EXPECT_TRUE(f.read().inline_edit->new_node);
  EXPECT_EQ(f.read().diagram->items[f.read().inline_edit->index].kind, ItemKind::Message);

  Fixture g(kSequence);
  g.set_geometry(StructuredPreview{});
  g.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.select_item(0, cx);
    e.contextual_add(w, cx);
    // The form finds its participant by id. With an id that matches no item it refuses to add, but
    // Cancel still closes it.
    e.anchor_id = 999;  // the anchor's id is gone
    e.handle_sequence_add({A::Kind::AddParticipant, {}}, w, cx);
  });
  EXPECT_EQ(g.read().status, sequence_add::kChangedOrLocked);
  g.update([](Editor& e, ui::Window& w, Cx& cx) { e.handle_sequence_add({A::Kind::Cancel, {}}, w, cx); });
  EXPECT_FALSE(g.read().sequence_add);
  EXPECT_TRUE(g.events().empty());
}

TEST(StructuredForms, RelatedFormWritesTheChosenLineAndRefusesAfterChanges) {
  constexpr const char* kEr = "erDiagram\n    CUSTOMER ||--o{ ORDER : places\n";
  Fixture f(kEr);
  f.set_geometry(StructuredPreview{});
  const std::size_t customer = find_item(f, ItemKind::Entity, "CUSTOMER");
  f.update([&](Editor& e, ui::Window& w, Cx& cx) {
    e.select_item(customer, cx);
    e.contextual_add(w, cx);
    // Option 1 changes the line from -- to .. and leaves the cardinality marks on both sides
    // alone.
    related_add::choose_option(e, related_add::kIdentifyingField, 1, "Non-identifying", cx);
    e.apply_related_add(w, cx);
  });
  const auto c = changes(f.events());
  ASSERT_EQ(c.size(), 1u) << f.read().status;
  EXPECT_NE(c[0].after.find("CUSTOMER ||..o{ item : relates"), std::string::npos) << c[0].after;
  EXPECT_TRUE(f.read().inline_edit && f.read().inline_edit->new_node);

  Fixture g(kEr);
  g.set_geometry(StructuredPreview{});
  g.update([&](Editor& e, ui::Window& w, Cx& cx) {
    e.select_item(customer, cx);
    e.contextual_add(w, cx);
    // Just the label changes and CUSTOMER is still there, yet the form was opened against the old
    // text and refuses to write. It stays open, with the reason in status, until it is cancelled.
    e.reload_source("erDiagram\n    CUSTOMER ||--o{ ORDER : buys\n", false, false, cx);
    e.apply_related_add(w, cx);
  });
  EXPECT_EQ(g.read().status, related_add::kChangedOrLocked);
  ASSERT_TRUE(g.read().related_add);
  g.update([](Editor& e, ui::Window& w, Cx& cx) { e.cancel_related_add(w, cx); });
  EXPECT_FALSE(g.read().related_add);
  EXPECT_TRUE(g.events().empty());
}

}  // namespace
}  // namespace structured_diagram_editor
