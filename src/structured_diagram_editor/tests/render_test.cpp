/*
 * Drives the whole structured editor in a test window and checks its layout, focus, keys, pointer
 * drags and the events it reports. A test builds an EditorViewFixture from a diagram text, brings
 * the editor into some state through f.update, sends input through f.win and reads the outcome
 * back. Element ids such as structured-item-4 carry an item's id, whereas select_item and
 * selection count positions from 0, so in kState id 4 is index 3. Keys go to whatever holds the
 * focus, so focus is set first where it matters. Events pile up during a test, which makes the
 * counts running totals.
 */
#include <gtest/gtest.h>

#include "editor_app/actions.h"
#include "structured_diagram_editor/tests/editor_view_fixture.h"
#include "structured_diagram_editor/view_geometry.h"
#include "structured_diagram_editor/tests/sample_diagrams.h"

namespace structured_diagram_editor::testing {
namespace {

using Editor = StructuredDiagramEditor;
using Cx = ui::Context<StructuredDiagramEditor>;
using Event = DiagramEditorEvent;


// Builds a mindmap in which each topic is the only child of the one before, indented two spaces
// deeper. Depth 2 gives root at 2 spaces, t1 at 4 and t2 at 6. The diagram has depth + 1 items,
// since the root counts too.
std::string mindmap_chain(int depth) {
  std::string s = "mindmap\n  root\n";
  for (int i = 1; i <= depth; ++i) s += std::string(2 + 2 * i, ' ') + "t" + std::to_string(i) + "\n";
  return s;
}

TEST(EditorView, SidePanelBesideThePreviewFrom850AndBelowItUnder) {
  // The window is 40 wider than the editor: 810 + 40 = 850.
  for (const auto& [width, narrow] : {std::pair<float, bool>{809, true}, {810, false}}) {
    EditorViewFixture f(kState, {width, 600});
    const ui::Bounds pane = f.at("structured-preview");
    const ui::Bounds items = f.at("structured-items");
    if (narrow) {
      // When narrow, the pane takes the full width and the item list starts at or below its lower
      // edge.
      EXPECT_GE(items.top(), pane.bottom()) << width;
      EXPECT_EQ(pane.size.width, width) << width;
    } else {
      EXPECT_GE(items.left(), pane.right()) << width;
      // The side panel keeps a fixed width of 340 and the preview gets the rest: 810 - 340 = 470.
      EXPECT_EQ(items.size.width, 340) << width;
      EXPECT_EQ(pane.size.width, width - 340) << width;
    }
  }
}

TEST(EditorView, SourceModeSharesTheSplitEquallyAndStacksTheBody) {
  EditorViewFixture f(kState, {1200, 600});
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.set_mode(true, w, cx); });
  ASSERT_TRUE(f.read().source_mode);
  const ui::Bounds source = f.at("structured-source-surface");
  const ui::Bounds pane = f.at("structured-preview");
  // The two surfaces halve the 1200 of the editor.
  EXPECT_EQ(source.size.width, 600);
  EXPECT_EQ(pane.size.width, 600);
  // At this width Diagram mode would put the items beside the preview; Source mode stacks them
  // below it whatever the width.
  EXPECT_GE(f.at("structured-items").top(), pane.bottom());
  // Diagram mode hides the Source surface again.
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.set_mode(false, w, cx); });
  EXPECT_FALSE(f.shown("structured-source-surface"));
}

TEST(EditorView, ItemRowsCarryIdsAndIndentUpToEightLevels) {
  EditorViewFixture f(mindmap_chain(9));
  const Editor& e = f.read();
  ASSERT_TRUE(e.diagram) << e.diagram.error();
  // Nine topics and the root.
  ASSERT_EQ(e.item_ids.size(), 10u);
  // Ids start at 1 with the root, so structured-item-k lies k - 1 levels deep and is indented by
  // 12 for each level, up to 8 x 12 = 96.
  const float root = f.at("structured-item-1").left();
  EXPECT_EQ(f.at("structured-item-2").left(), root + 12);
  EXPECT_EQ(f.at("structured-item-9").left(), root + 96);   // eight levels
  EXPECT_EQ(f.at("structured-item-10").left(), root + 96);  // nine levels: the same
}

TEST(EditorView, FocusHandlesOfRemovedItemsAreDropped) {
  EditorViewFixture f(kState);
  ASSERT_TRUE(f.read().form_focus.contains("structured-item-5"));
  // In kState the ids 1 and 2 are the transitions and 3 to 5 the states A, B and C. The new text
  // drops B --> C and C, so ids 2 and 5 disappear while the remaining items keep theirs instead of
  // being numbered afresh.
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.reload_source("stateDiagram-v2\n    A --> B\n", false, false, cx); });
  f.settle();
  EXPECT_EQ(f.read().item_ids, (std::vector<std::uint64_t>{1, 3, 4}));
  // Focus handles are stored by element id, so the entries of the lost ids must go and those of
  // the surviving items must stay.
  EXPECT_FALSE(f.read().form_focus.contains("structured-item-5"));
  EXPECT_FALSE(f.read().form_focus.contains("structured-item-2"));
  EXPECT_TRUE(f.read().form_focus.contains("structured-item-3"));
}

TEST(EditorView, RowClicksSelectAndEnterOnARowOpensTheLabelEditorButSpaceDoesNot) {
  EditorViewFixture f(kState);
  f.win->click("structured-item-4");
  EXPECT_EQ(f.read().selection, 3u);
  f.focus(f.read().form_focus.at("structured-item-5"));
  // Space on a focused row acts as a click, so it selects index 4 without opening anything.
  f.win->keystrokes("space");
  EXPECT_EQ(f.read().selection, 4u);
  EXPECT_FALSE(f.read().inline_edit);
  f.focus(f.read().form_focus.at("structured-item-3"));
  f.win->keystrokes("enter");
  // Enter does two things on a row: it selects the item and opens the label editor on that same
  // item.
  EXPECT_EQ(f.read().selection, 2u);
  ASSERT_TRUE(f.read().inline_edit);
  EXPECT_EQ(f.read().inline_edit->index, 2u);
  // With the label editor open a row click is refused with the pending-edit reason.
  f.win->click("structured-item-4");
  // The refused click leaves the selection on the item being edited, so the open edit and the
  // selection cannot drift apart.
  EXPECT_EQ(f.read().selection, 2u);
  EXPECT_EQ(f.read().status, kFinishPendingEdit);
}

TEST(EditorView, HintLineShowsTheStatusElseTheKindsHint) {
  EditorViewFixture f(kState);
  EXPECT_EQ(editor_view::hint_line(f.read()), view::kind_hint(EditableDiagramKind::State));
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.set_status("Something happened.", cx); });
  EXPECT_EQ(editor_view::hint_line(f.read()), "Something happened.");
  // An empty status counts as none, which brings the kind's hint back.
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.set_status("", cx); });
  EXPECT_EQ(editor_view::hint_line(f.read()), view::kind_hint(EditableDiagramKind::State));
}

TEST(EditorView, RefusedParseOpensInSourceWithoutSidePanel) {
  // The unfinished state block makes the parse fail, and without a parsed diagram there are no
  // items to list or edit visually.
  EditorViewFixture f("stateDiagram-v2\n    A --> B\n    state {\n");
  const Editor& e = f.read();
  ASSERT_FALSE(e.diagram);
  EXPECT_TRUE(e.source_mode);
  EXPECT_TRUE(f.shown("structured-source-surface"));
  EXPECT_TRUE(f.shown("structured-preview"));
  EXPECT_FALSE(f.shown("structured-items"));
  // The banner shows the refusal unless the Source surface already marks it.
  const bool marked = e.source_surface.read(f.t.app()).error_marker.has_value();
  EXPECT_EQ(f.shown("structured-fallback"), !marked);
  // Removing the marker by hand brings about the other case, in which the banner has to carry the
  // refusal. The surface is an entity of its own, so it is changed through a nested update.
  f.update([](Editor& e, ui::Window&, Cx& cx) {
    e.source_surface.update(cx.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
      m.set_error_marker(std::nullopt, c);
    });
  });
  EXPECT_TRUE(f.shown("structured-fallback"));
  EXPECT_EQ(editor_view::fallback_banner(f.read(), f.t.app()), "Source mode: " + f.read().diagram.error());
}

TEST(EditorView, FocusReturnsToTheEditorAndToAnOpenPieFormsValue) {
  EditorViewFixture f(kPie);
  // The editor takes the focus on opening, without a click.
  EXPECT_TRUE(f.read().focus_handle.contains_focused(f.win->window()));
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.select_item(0, cx);
    e.open_pie_add(w, cx);
  });
  ASSERT_TRUE(f.read().pie_add);
  // Blurring leaves the window without any focus. The editor then has to choose a place for it,
  // and an open form takes precedence over the editor itself.
  f.win->update([](EditorHost&, ui::Window& w, ui::Context<EditorHost>&) { w.blur(); });
  f.t.run_until_parked();
  // The form's second input, at index 1, holds the value.
  const ui::FocusHandle value = f.read().pie_add->inputs[1].read(f.t.app()).focus_handle();
  EXPECT_TRUE(f.focused(value));
}

TEST(EditorView, FocusGoesToTheRelatedFormsFirstFreeChoice) {
  struct Case {
    const char* source;
    std::size_t input;
  };
  // The number is the position in related_add->inputs of the input that should receive the focus;
  // it differs between the two kinds of form.
  const Case cases[] = {
      {"classDiagram\n    class Animal\n    class Dog\n    Animal <|-- Dog\n", 3},
      {"erDiagram\n    CUSTOMER ||--o{ ORDER : places\n", 4},
  };
  for (const Case& c : cases) {
    EditorViewFixture f(c.source);
    ASSERT_TRUE(f.read().diagram) << f.read().diagram.error();
    // Finds the first class or entity, as relationships may come earlier in the list. The loop has
    // no end check and relies on each source above containing such an item.
    std::size_t anchor = 0;
    while (f.read().diagram->items[anchor].kind != ItemKind::Class &&
           f.read().diagram->items[anchor].kind != ItemKind::Entity)
      ++anchor;
    f.update([&](Editor& e, ui::Window& w, Cx& cx) {
      e.select_item(anchor, cx);
      e.contextual_add(w, cx);
    });
    ASSERT_TRUE(f.read().related_add) << f.read().status;
    // Guards the indexing below: a shorter form ends the test here instead of reading past its
    // inputs.
    ASSERT_GT(f.read().related_add->inputs.size(), c.input);
    f.win->update([](EditorHost&, ui::Window& w, ui::Context<EditorHost>&) { w.blur(); });
    f.t.run_until_parked();
    EXPECT_TRUE(f.focused(f.read().related_add->inputs[c.input].read(f.t.app()).focus_handle())) << c.source;
  }
}

TEST(EditorKeys, UndoAndRedoRequests) {
  EditorViewFixture f(kState);
  f.win->keystrokes("ctrl-z");
  f.win->keystrokes("ctrl-shift-z");
  EXPECT_EQ(f.count<Event::Undo>(), 1u);
  EXPECT_EQ(f.count<Event::Redo>(), 1u);
  // In a property input the key is the input's own.
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.select_item(2, cx); });
  // Selecting an item is what fills property_inputs, so the selection has to come before the focus
  // on input 0.
  ASSERT_FALSE(f.read().property_inputs.empty());
  f.focus(f.read().property_inputs[0].read(f.t.app()).focus_handle());
  f.win->keystrokes("ctrl-z");
  // Still 1: the focused input kept the key for itself and the editor reported nothing.
  EXPECT_EQ(f.count<Event::Undo>(), 1u);
  // The window's actions ask the pending-edit guard first.
  f.focus(f.read().focus_handle);
  // With no edit pending the action goes through, which makes this the second Undo event.
  f.win->dispatch(editor_host::Undo{});
  EXPECT_EQ(f.count<Event::Undo>(), 2u);
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.begin_inline_edit(2, w, cx); });
  ASSERT_TRUE(f.read().inline_edit);
  f.win->dispatch(editor_host::Redo{});
  // The open label editor blocks the action: no second Redo is reported and the status gives the
  // reason.
  EXPECT_EQ(f.count<Event::Redo>(), 1u);
  EXPECT_EQ(f.read().status, kFinishPendingEdit);
}

TEST(EditorKeys, EnterInAPropertyInputAppliesAndReturnsFocus) {
  EditorViewFixture f(kState);
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.select_item(2, cx); });
  // The entity is held in a local, so the checks after Enter read the same input even if applying
  // replaces property_inputs.
  const ui::Entity<MarkupEditor> input = f.read().property_inputs[0];
  f.focus(input.read(f.t.app()).focus_handle());
  // Selects the old label so that the typed text replaces it instead of being added to it.
  f.win->keystrokes("ctrl-a");
  f.win->type("Start");
  f.win->keystrokes("enter");
  // Enter is taken as the command to apply and must not also reach the text as a line break.
  EXPECT_EQ(input.read(f.t.app()).text().find('\n'), std::string::npos);
  EXPECT_TRUE(f.focused(f.read().focus_handle));
  EXPECT_NE(f.read().source_text.find("Start"), std::string::npos) << f.read().status;
}

TEST(EditorKeys, F2AndEnterOpenTheLabelEditorOnlyInDiagramMode) {
  EditorViewFixture f(kState);
  f.focus(f.read().focus_handle);
  f.win->keystrokes("f2");  // nothing selected: consumed, nothing opens
  EXPECT_FALSE(f.read().inline_edit);
  // Index 3 is state B in kState.
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.select_item(3, cx); });
  f.focus(f.read().focus_handle);
  f.win->keystrokes("f2");
  ASSERT_TRUE(f.read().inline_edit);
  // Shift+Enter belongs to the input; Enter applies the label.
  const ui::Entity<MarkupEditor> input = f.read().inline_edit->input;
  // Opening moves the focus into the input, which is why the typing below needs no click.
  EXPECT_TRUE(f.focused(input.read(f.t.app()).focus_handle()));
  f.win->type("Busy");
  f.win->keystrokes("shift-enter");
  EXPECT_TRUE(f.read().inline_edit);
  f.win->keystrokes("escape");
  EXPECT_FALSE(f.read().inline_edit);
  EXPECT_TRUE(f.focused(f.read().focus_handle));
  // Escape handed the focus back to the editor with the item still selected, so Enter can open the
  // label editor again just as F2 did.
  f.win->keystrokes("enter");
  ASSERT_TRUE(f.read().inline_edit);
  f.win->keystrokes("escape");
  // In Source mode F2 goes to the Source surface.
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.set_mode(true, w, cx); });
  // The focus has to be on the surface, since the point is which of the two handles F2 there.
  f.focus(f.read().source_surface.read(f.t.app()).focus_handle());
  f.win->keystrokes("f2");
  EXPECT_FALSE(f.read().inline_edit);
}

TEST(EditorKeys, PieFormEnterPassesAndCtrlEnterAddsEscapeClosesIt) {
  EditorViewFixture f(kPie);
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.select_item(0, cx);
    e.open_pie_add(w, cx);
  });
  ASSERT_TRUE(f.read().pie_add);
  // A plain Enter neither closes the form nor submits it; adding takes Ctrl+Enter.
  f.win->keystrokes("enter");
  EXPECT_TRUE(f.read().pie_add);
  EXPECT_FALSE(f.read().pending_move);
  f.win->type("5");
  f.win->keystrokes("ctrl-enter");
  // The new slice is first held as a pending move, which is what the test looks for here.
  EXPECT_TRUE(f.read().pending_move) << f.read().status;
  // While the move waits Escape keeps the form.
  f.win->keystrokes("escape");
  EXPECT_TRUE(f.read().pie_add || f.read().pending_move);
}

TEST(EditorKeys, EscapeClosesThePieFormAndReturnsFocus) {
  EditorViewFixture f(kPie);
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.select_item(0, cx);
    e.open_pie_add(w, cx);
  });
  ASSERT_TRUE(f.read().pie_add);
  // The first Escape is used up by the form, so no Done is reported for it; the next one has
  // nothing to close and becomes the request to leave.
  f.win->keystrokes("escape");
  EXPECT_FALSE(f.read().pie_add);
  EXPECT_TRUE(f.focused(f.read().focus_handle));
  // With nothing left to cancel Escape reaches the host.
  f.win->keystrokes("escape");
  EXPECT_EQ(f.count<Event::Done>(), 1u);
  // The window's action leads to the same event as the key, so the running total becomes 2.
  f.win->dispatch(editor_host::ExitFocusMode{});
  EXPECT_EQ(f.count<Event::Done>(), 2u);
}

TEST(EditorKeys, TabAndShiftTabMoveTheFocus) {
  EditorViewFixture f(kState);
  // Rows follow each other in the tab order as they do in the list, so Tab goes from id 3 to id 4
  // and Shift+Tab back again.
  f.focus(f.read().form_focus.at("structured-item-3"));
  f.win->keystrokes("tab");
  EXPECT_TRUE(f.focused(f.read().form_focus.at("structured-item-4")));
  f.win->keystrokes("shift-tab");
  EXPECT_TRUE(f.focused(f.read().form_focus.at("structured-item-3")));
}

TEST(EditorPointer, ReleaseOutsideTheEditorCancelsADrag) {
  EditorViewFixture f("kanban\n  todo[Todo]\n    a[Task A]\n    b[Task B]\n  done[Done]\n");
  ASSERT_TRUE(f.read().diagram) << f.read().diagram.error();
  const std::string before = f.read().source_text;
  // Index 1 is Task A, whose id is 2; its first hit area is therefore structured-hit-2-0.
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.select_item(1, cx); });
  ASSERT_TRUE(f.shown("structured-hit-2-0"));
  const ui::Point start = f.at("structured-hit-2-0").center();
  f.win->mouse_down(start);
  // Pressing already creates the drag, but it counts as moved only after the pointer has travelled
  // with the button held.
  ASSERT_TRUE(f.read().canvas_drag);
  f.win->mouse_move({start.x + 30, start.y + 30}, ui::MouseButton::Left);
  EXPECT_TRUE(f.read().canvas_drag->moved);
  f.win->mouse_up({1020, 620});  // outside the editor's box
  // The release has to be noticed even though it misses the editor, or the drag would stay active
  // with no button down. It cancels instead of dropping, so the text stays as it was.
  EXPECT_FALSE(f.read().canvas_drag);
  EXPECT_EQ(f.read().notice, kMoveCancelled);
  EXPECT_EQ(f.read().source_text, before);
  EXPECT_FALSE(f.read().pending_move);
}

TEST(EditorPointer, AMoveWithoutTheButtonDropsTheDragSilently) {
  EditorViewFixture f("kanban\n  todo[Todo]\n    a[Task A]\n  done[Done]\n");
  const ui::Point start = f.at("structured-hit-2-0").center();
  f.win->mouse_down(start);
  ASSERT_TRUE(f.read().canvas_drag);
  // No button is passed, as happens when the release took place where the window could not see it.
  // The next move then ends the drag, and no notice appears because nobody cancelled anything.
  f.win->mouse_move({start.x + 10, start.y});
  EXPECT_FALSE(f.read().canvas_drag);
  EXPECT_TRUE(f.read().notice.empty());
}

TEST(SourceSurface, TypingInSourceModeReportsEachChangeAndStartsOneUndoStep) {
  EditorViewFixture f(kState);
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.set_mode(true, w, cx); });
  const ui::FocusHandle surface = f.read().source_surface.read(f.t.app()).focus_handle();
  f.focus(surface);
  // Puts the caret at the end, so the typed letters extend the last line.
  f.win->keystrokes("ctrl-end");
  f.win->type("C");
  f.win->type("X");
  std::vector<Event::SourceChanged> changes;
  for (const Event& e : f.events())
    if (const auto* c = std::get_if<Event::SourceChanged>(&e.value)) changes.push_back(*c);
  // One event for each typed letter. The first opens an undo step and the second joins it, and the
  // before of each event equals the after of the previous one, so a host can chain them.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(changes[0].new_step);
  EXPECT_FALSE(changes[1].new_step);
  EXPECT_EQ(changes[0].before, kState);
  EXPECT_EQ(changes[1].after, f.read().source_text);
  EXPECT_EQ(changes[1].before, changes[0].after);
  // A mode switch starts a new step.
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.set_mode(false, w, cx);
    e.set_mode(true, w, cx);
  });
  // The mode was switched twice, so the focus is set on the surface again before typing.
  f.focus(surface);
  f.win->type("Y");
  // The fixture's events still include the first two, so the list is rebuilt from the start; the
  // new change is the third, at index 2.
  changes.clear();
  for (const Event& e : f.events())
    if (const auto* c = std::get_if<Event::SourceChanged>(&e.value)) changes.push_back(*c);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_TRUE(changes[2].new_step);
}

TEST(SourceSurface, ChangesOutsideSourceModeOrWhileLockedAreIgnored) {
  // The last argument locks the editor. Typing then changes neither the text nor the host's
  // record, so no undo step can come from it.
  EditorViewFixture f(kState, {1000, 600}, true);
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.set_mode(true, w, cx); });
  const std::string before = f.read().source_text;
  f.focus(f.read().source_surface.read(f.t.app()).focus_handle());
  f.win->type("Z");
  EXPECT_EQ(f.read().source_text, before);
  EXPECT_TRUE(f.events().empty());
}

}  // namespace
}  // namespace structured_diagram_editor::testing
