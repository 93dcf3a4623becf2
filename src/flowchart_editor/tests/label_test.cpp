/*
 * Exercises editing a label in place on a flowchart: opening the edit, the keys it takes, the
 * checks before the source changes and the effect of the host's answer. Tests open an edit with
 * open_label, fill the shared label_input, then send keys with press or call the editor directly.
 * An applied edit moves from label_edit to retained_label, where finish_pending_label drops it or
 * opens it again. An edit opens only while the picture matches the text, so a test has to settle
 * between a change and the next edit. The last test checks where the boxes of connections are
 * placed.
 */
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace flowchart_editor {
namespace {

using testing::changes;
using testing::EditorFixture;
using Ev = DiagramEditorEvent;

// Connections are numbered from 0 in text order: 0 is A to B, 1 is B to C with the label yes, 2 is
// B back to A without a label.
constexpr const char* kDecision = "flowchart TD\n    A[Start] --> B{Ready?}\n    B -->|yes| C[Done]\n    B --> A";

// text has to be a valid keystroke, as the parse result is dereferenced at once.
ui::Keystroke key(const char* text) { return *ui::Keystroke::parse(text); }

// The editor may refuse to open the edit, so a test that depends on it checks label_edit
// afterwards.
void open_label(EditorFixture& f, LabelTarget target) {
  f.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.begin_label_edit(target, cx); });
}

// Hands the key straight to handle_label_key, past the window's key dispatch, and returns whether
// the label edit took it. It runs queued tasks but does not move the clock, so a delayed render
// may still be due afterwards.
bool press(EditorFixture& f, const char* k) {
  const bool handled =
      f.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { return e.handle_label_key(key(k), cx); });
  f.t.run_until_parked();
  return handled;
}

TEST(LabelEdit, OpensOnANodeWithItsLabelSelected) {
  EditorFixture f(kDecision);
  open_label(f, LabelTarget::make_node("B"));
  const FlowchartEditor& e = f.read();
  ASSERT_TRUE(e.label_edit);
  EXPECT_EQ(e.label_edit->initial_label, "Ready?");
  EXPECT_TRUE(e.label_edit->new_step);
  EXPECT_EQ(e.selection, CanvasItem::make_node("B"));
  const MarkupEditor& field = e.label_input.read(f.t.app());
  EXPECT_EQ(field.text(), "Ready?");
  // The label has six characters, so 0 to 6 selects all of it and typing replaces it.
  EXPECT_EQ(field.selected_range(), (std::pair<std::size_t, std::size_t>{0, 6}));
  // Opening asks for the focus on the field; applying the label later asks for it on the editor
  // itself.
  ASSERT_TRUE(e.focus_request);
  EXPECT_EQ(*e.focus_request, field.focus);
}

TEST(LabelEdit, RefusedWhileThePictureIsNotCurrent) {
  EditorFixture f(kDecision);
  // Leaves a render outstanding until settle(), so the first attempt meets a picture that is out
  // of date.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.request_render(cx); });
  open_label(f, LabelTarget::make_node("B"));
  EXPECT_FALSE(f.read().label_edit);
  f.settle();
  // The picture is current again, so this refusal comes from the unknown node alone.
  open_label(f, LabelTarget::make_node("nobody"));
  EXPECT_FALSE(f.read().label_edit);
}

TEST(LabelEdit, UnchangedTextClosesWithoutAnEvent) {
  EditorFixture f(kDecision);
  open_label(f, LabelTarget::make_node("A"));
  // Enter counts as handled even though there is nothing to apply.
  EXPECT_TRUE(press(f, "enter"));
  EXPECT_FALSE(f.read().label_edit);
  EXPECT_TRUE(f.events().empty());
}

TEST(LabelEdit, ShiftEnterAddsALineAndEnterApplies) {
  EditorFixture f(kDecision);
  open_label(f, LabelTarget::make_node("A"));
  f.set_label_text("Check");
  // Puts the caret at the end of Check, offset 5, so the line break and the next word follow it.
  f.read().label_input.update(f.t.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.move_to(5, c); });
  EXPECT_TRUE(press(f, "shift-enter"));
  f.read().label_input.update(f.t.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.insert_text("stock", c); });
  EXPECT_EQ(f.label_text(), "Check\nstock");
  EXPECT_TRUE(press(f, "enter"));
  const FlowchartEditor& e = f.read();
  EXPECT_FALSE(e.label_edit);
  ASSERT_TRUE(e.retained_label);
  // The line break is stored in the source as a break tag, and the model reads it back as a
  // newline.
  EXPECT_NE(e.source.find("Check<br/>stock"), std::string::npos) << e.source;
  ASSERT_TRUE(e.model);
  EXPECT_EQ(e.model->find_node("A")->label, "Check\nstock");
  const auto c = changes(f.events());
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].before, kDecision);
  EXPECT_TRUE(c[0].new_step);
  ASSERT_TRUE(e.focus_request);
  EXPECT_EQ(*e.focus_request, e.focus_handle);
}

TEST(LabelEdit, ConnectionLabelsApplyToTheirEdge) {
  EditorFixture f(kDecision);
  open_label(f, LabelTarget::make_connection(1));
  ASSERT_TRUE(f.read().label_edit);
  EXPECT_EQ(f.label_text(), "yes");
  f.set_label_text("go");
  // Tab applies the label just as Enter does.
  EXPECT_TRUE(press(f, "tab"));
  EXPECT_NE(f.read().source.find("B -->|go| C"), std::string::npos) << f.read().source;
  EXPECT_EQ(f.read().selection, CanvasItem::make_connection(1));
}

// Each arrange step brings an open edit into a state in which apply_label_edit has to return
// false. The edit and the typed text then stay, so the user loses nothing, and status gives the
// reason.
TEST(LabelEdit, RefusalsKeepTheEditAndTheText) {
  struct Case {
    const char* name;
    std::function<void(EditorFixture&)> arrange;
    std::string_view message;
  };
  const std::vector<Case> cases = {
      {"editing became unavailable",
       [](EditorFixture& f) {
         f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
           // Loads the same text again, so nothing but the availability of editing differs.
           e.load_source(e.source, true, false, cx);
         });
       },
       kLabelEditingUnavailable},
      {"the text changed underneath",
       [](EditorFixture& f) {
         f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
           // The new text no longer has node A, yet the expected message is the one about changed
           // text, not about a missing node.
           e.load_source("flowchart TD\n    B{Ready?} --> C[Done]", false, false, cx);
         });
       },
       kDiagramChangedWhileTyping},
      {"a composition is unfinished",
       [](EditorFixture& f) {
         f.read().label_input.update(f.t.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
           m.replace_and_mark_text_in_range(std::nullopt, "か", std::nullopt, c);
         });
       },
       kFinishComposition},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f(kDecision);
    open_label(f, LabelTarget::make_node("A"));
    f.set_label_text("Begin");
    c.arrange(f);
    const bool closed = f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { return e.apply_label_edit(cx); });
    EXPECT_FALSE(closed);
    EXPECT_TRUE(f.read().label_edit);
    EXPECT_EQ(f.read().status, c.message);
    // Only the start is compared, because the composition case leaves its extra character after
    // Begin.
    EXPECT_TRUE(f.label_text().starts_with("Begin"));
    EXPECT_TRUE(changes(f.events()).empty());
  }
}

TEST(LabelEdit, APressOutsideAppliesOrIsConsumed) {
  EditorFixture f(kDecision);
  open_label(f, LabelTarget::make_node("A"));
  f.set_label_text("Begin");
  f.read().label_input.update(f.t.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
    m.replace_and_mark_text_in_range(std::nullopt, "か", std::nullopt, c);
  });
  // True means the press is used up and the edit stays open with the focus asked back to its
  // field. False, further down, means the label was applied and the press may go on to its target.
  EXPECT_TRUE(f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { return e.press_outside_label(cx); }));
  EXPECT_EQ(f.read().status, kFinishComposition);
  EXPECT_EQ(*f.read().focus_request, f.read().label_input.read(f.t.app()).focus);
  // Ends the composition by hand: the marked range has to be gone before the label can be applied.
  f.read().label_input.update(f.t.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_text("Begin", c); m.marked_range.reset(); });
  EXPECT_FALSE(f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { return e.press_outside_label(cx); }));
  EXPECT_FALSE(f.read().label_edit);
  EXPECT_EQ(changes(f.events()).size(), 1u);
}

TEST(LabelEdit, KeysOfACompositionBelongToIt) {
  EditorFixture f(kDecision);
  open_label(f, LabelTarget::make_node("A"));
  f.read().label_input.update(f.t.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
    m.replace_and_mark_text_in_range(std::nullopt, "か", std::nullopt, c);
  });
  // Returning false leaves these keys to the input method, where they can commit or cancel the
  // composition instead of the label.
  for (const char* k : {"enter", "escape", "tab"}) EXPECT_FALSE(press(f, k)) << k;
  EXPECT_TRUE(f.read().label_edit);
  EXPECT_TRUE(f.events().empty());
}

TEST(LabelEdit, OperationsOnVanishedItemsSayWhatIsGone) {
  EditorFixture f(kDecision);
  const FlowchartEditor& e = f.read();
  // Z is not in the text and 9 lies past the last connection, so each gives the error for its
  // kind. Connection 2 exists without a label, and giving it one is a valid operation.
  EXPECT_EQ(e.label_operation(LabelTarget::make_node("Z"), "x"), std::unexpected(std::string(flowchart::kNodeGone)));
  EXPECT_EQ(e.label_operation(LabelTarget::make_connection(9), "x"),
            std::unexpected(std::string(flowchart::kConnectionGone)));
  EXPECT_TRUE(e.label_operation(LabelTarget::make_connection(2), "back"));
}

TEST(LabelEdit, EscapeClosesWithoutApplying) {
  EditorFixture f(kDecision);
  open_label(f, LabelTarget::make_node("A"));
  f.set_label_text("Changed");
  EXPECT_TRUE(press(f, "escape"));
  EXPECT_FALSE(f.read().label_edit);
  EXPECT_TRUE(f.events().empty());
  EXPECT_FALSE(press(f, "escape"));  // no edit open: not the label's key
}

TEST(LabelEdit, UndoKeyAppliesTheLabelThenAsksForUndo) {
  for (const char* k : {"ctrl-z", "ctrl-shift-z"}) {
    EditorFixture f(kDecision);
    open_label(f, LabelTarget::make_node("A"));
    f.set_label_text("Begin");
    EXPECT_TRUE(press(f, k));
    // Exactly two events, and their order counts: the label's change has to reach the host before
    // the undo or redo request, so that the host's history already includes it.
    ASSERT_EQ(f.events().size(), 2u) << k;
    EXPECT_TRUE(std::holds_alternative<Ev::SourceChanged>(f.events()[0].value));
    if (std::string_view(k) == "ctrl-z")
      EXPECT_TRUE(std::holds_alternative<Ev::Undo>(f.events()[1].value));
    else
      EXPECT_TRUE(std::holds_alternative<Ev::Redo>(f.events()[1].value));
  }
}

// The second argument of finish_pending_label carries the verdict: true drops retained_label,
// false turns it back into an open edit.
TEST(LabelEdit, TheHostsVerdictDropsOrReopensTheLabel) {
  EditorFixture f(kDecision);
  open_label(f, LabelTarget::make_node("A"));
  f.set_label_text("Begin");
  press(f, "enter");
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.finish_pending_label(e.source, true, cx); });
  EXPECT_FALSE(f.read().retained_label);
  EXPECT_FALSE(f.read().label_edit);

  // The applied label set off a new render, and the next edit is refused until it is done.
  f.settle();
  open_label(f, LabelTarget::make_node("B"));
  f.set_label_text("Go?");
  press(f, "enter");
  // Copied now, because retained_label is empty after the refusal.
  const std::string snapshot = f.read().retained_label->source;
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.finish_pending_label(e.source, false, cx);
  });
  const FlowchartEditor& e = f.read();
  ASSERT_TRUE(e.label_edit);
  EXPECT_FALSE(e.retained_label);
  EXPECT_EQ(e.label_edit->target, LabelTarget::make_node("B"));
  EXPECT_EQ(e.label_edit->source, snapshot);
  // The reopened edit keeps the label from before the edit while the field holds the refused text,
  // so pressing Enter again still counts as a change.
  EXPECT_EQ(e.label_edit->initial_label, "Ready?");
  EXPECT_EQ(e.status, kLabelRefused);
  EXPECT_EQ(f.label_text(), "Go?");
}

TEST(LabelEdit, AReopenWaitsForTheRenderAndJoinsTheOperation) {
  EditorFixture f(kDecision);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    // The added node gets the id step, which the reopen request then names together with the
    // source it belongs to.
    e.apply_operation(flowchart::AddNode{NodeShape::Process, "New node", std::string("C"), ""}, cx);
    e.label_reopen = LabelReopen{LabelTarget::make_node("step"), e.source};
    e.reopen_label_at_paint(cx);
  });
  EXPECT_FALSE(f.read().label_edit);  // the render is still on its way
  EXPECT_TRUE(f.read().label_reopen);
  f.settle();
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.reopen_label_at_paint(cx); });
  ASSERT_TRUE(f.read().label_edit);
  EXPECT_FALSE(f.read().label_reopen);
  // The label joins the step that added the node, so the two changes below are marked true and
  // then false.
  EXPECT_FALSE(f.read().label_edit->new_step);
  f.set_label_text("Ship");
  press(f, "enter");
  const auto c = changes(f.events());
  ASSERT_EQ(c.size(), 2u);
  EXPECT_TRUE(c[0].new_step);
  EXPECT_FALSE(c[1].new_step);
  // A reopen for an older text is dropped.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    // Node A still exists; the request is dropped because its stored source differs from the
    // current one.
    e.label_reopen = LabelReopen{LabelTarget::make_node("A"), "flowchart TD"};
    e.reopen_label_at_paint(cx);
  });
  EXPECT_FALSE(f.read().label_reopen);
  EXPECT_FALSE(f.read().label_edit);
}

TEST(LabelAnchors, ConnectionsAnchorAtTheirLabelOrHalfTheirRoute) {
  EditorFixture f(kDecision);
  const FlowchartEditor& e = f.read();
  ASSERT_TRUE(e.render && e.render->layout);
  const auto& layout = *e.render->layout;
  for (std::size_t j = 0; j < layout.edges.size(); ++j) {
    // Layout edges have their own numbering, and connection_edges translates edge j into the
    // connection index that selected_item_bounds expects.
    const auto box = e.selected_item_bounds(CanvasItem::make_connection(e.render->connection_edges[j]));
    ASSERT_TRUE(box);
    const auto& connection = layout.edges[j];
    if (connection.label) {
      // The middle point by index, not by length: of 5 points, 5 / 2 = 2 picks the third.
      const auto& p = connection.points[connection.points.size() / 2];
      EXPECT_EQ(box->x, p.x);
      EXPECT_EQ(box->y, p.y);
      EXPECT_EQ(box->width, connection.label_size->first);
    } else {
      // Without a label the box sits halfway along the drawn path and has a fixed size, as there
      // is no label to measure.
      const auto mid = polyline_midpoint(e.render->connection_paths[j]);
      EXPECT_EQ(box->x, mid->x);
      EXPECT_EQ(box->y, mid->y);
      EXPECT_EQ(box->width, 80);
      EXPECT_EQ(box->height, 24);
    }
  }
  // An unknown connection and an empty selection give no box at all, not a default one.
  EXPECT_FALSE(e.selected_item_bounds(CanvasItem::make_connection(99)));
  EXPECT_FALSE(e.selected_item_bounds(CanvasItem::nothing()));
}

}  // namespace
}  // namespace flowchart_editor
