/*
 * Drives the editor without a window and checks its public state and the events it emits. Tests
 * change the editor through the fixture's update, run the queued tasks where the outcome depends
 * on them, and then read the state back. Loading and committing are kept apart throughout: a load
 * replaces the text silently, while a commit or a typed edit reports a SourceChanged event. Some
 * tests write fields directly to reach a state quickly, which skips whatever the editor's own
 * methods would do on the way there.
 */
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace flowchart_editor {
namespace {

using testing::changes;
using testing::EditorFixture;
using Ev = DiagramEditorEvent;

using testing::kTwoSteps;

// Source mode and model validity are separate answers. A recognised kind without a visual editor
// has neither, so a false source_mode does not imply that there is a model to edit.
TEST(EditorConstruction, SourceModeFollowsWhatTheTextIs) {
  struct Case {
    const char* text;
    bool source_mode;
    bool visual;
  };
  // The chained edge in the second row is valid flowchart text, yet it yields no visual model, so
  // the editor falls back to the text.
  const Case cases[] = {
      {kTwoSteps, false, true},
      {"flowchart TD\n    A --> B --> C", true, false},  // a flowchart outside the visual subset
      {"gitGraph\n    commit", false, false},            // neither editor: the read-only preview first
      {"sequenceDiagram\n    A->>B: hi", false, false},
      {"this is not a diagram", true, false},
  };
  for (const auto& c : cases) {
    EditorFixture f(c.text);
    EXPECT_EQ(f.read().source_mode, c.source_mode) << c.text;
    EXPECT_EQ(f.read().model_valid(), c.visual) << c.text;
    EXPECT_EQ(f.read().source_surface.read(f.t.app()).text(), c.text);
    EXPECT_EQ(f.read().source_surface.read(f.t.app()).font_family, "Monospace");
  }
}

// The same kind of text gives different modes at different times: construction starts on the
// preview, while a later load switches to Source mode.
TEST(EditorLoading, ReloadDecidesSourceModeOnlyForKindsWithoutAnEditor) {
  EditorFixture f("gitGraph\n    commit");
  ASSERT_FALSE(f.read().source_mode);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.load_source("gitGraph\n    commit\n    commit", false, false, cx);
  });
  EXPECT_TRUE(f.read().source_mode);
  EXPECT_EQ(f.read().source_surface.read(f.t.app()).text(), "gitGraph\n    commit\n    commit");
  // Loading a visual flowchart leaves Source mode as it is.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.load_source(kTwoSteps, false, false, cx); });
  EXPECT_TRUE(f.read().source_mode);
  // Neither load may emit an event, or the owner would take its own text for a user edit.
  EXPECT_TRUE(f.events().empty());
}

// The gallery depends on three things together: the diagram is new, its text is blank, and Source
// mode is off. Each step below changes one of them and checks the result.
TEST(EditorLoading, ANewBlankDiagramShowsTheGalleryUntilTextArrives) {
  EditorFixture f("");
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.is_new_diagram = true;
    // Source mode is cleared by hand, so the check does not depend on the mode that construction
    // picks for empty text.
    e.source_mode = false;
    cx.notify();
  });
  EXPECT_TRUE(f.read().shows_gallery());
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.load_source(kTwoSteps, false, false, cx); });
  EXPECT_FALSE(f.read().shows_gallery());
  // Emptied again in Source mode: the gallery stays away.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.set_source_mode(true, cx); });
  f.read().source_surface.update(f.t.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
    // Inserting an empty string over a full selection deletes everything, which goes through the
    // same change path as typing.
    m.select_range(0, m.text().size(), c);
    m.insert_text("", c);
  });
  f.t.run_until_parked();
  EXPECT_EQ(f.read().source, "");
  EXPECT_FALSE(f.read().shows_gallery());
  // A blank reload of the new diagram leaves Source mode.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.load_source("  \n", false, false, cx); });
  EXPECT_FALSE(f.read().source_mode);
  EXPECT_TRUE(f.read().shows_gallery());
}

TEST(EditorLoading, FlagsReachTheTextFieldsAndDropADrag) {
  EditorFixture f(kTwoSteps);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    // The drag carries the current source and render generation, so it is not out of date when the
    // load begins. The load passes the same text, which shows that the flags alone are enough to
    // drop it.
    e.connection_drag = ConnectionDrag{e.source, 0, e.render_generation, {0, 0}, ConnectionEnd::Target};
    e.load_source(e.source, true, true, cx);
  });
  const FlowchartEditor& e = f.read();
  EXPECT_FALSE(e.connection_drag);
  // All three fields must follow the flags; one left out would stay editable or keep the wrong
  // colours.
  for (const auto* field : {&e.source_surface, &e.label_input, &e.condition_input}) {
    EXPECT_TRUE(field->read(f.t.app()).read_only);
    EXPECT_TRUE(field->read(f.t.app()).dark);
  }
  EXPECT_TRUE(e.render_pending);  // the appearance changed: a new picture
}

TEST(EditorCommit, EmitsTheChangeOnceAndIgnoresAnEqualText) {
  EditorFixture f(kTwoSteps);
  // Taken after the fixture has settled, so later differences come from the commits in this test.
  const std::uint64_t generation = f.read().render_generation;
  // Committing the current text must stop early. Otherwise it would add an empty undo step and
  // start a render for an unchanged picture.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.commit_source(e.source, true, cx); });
  EXPECT_TRUE(f.events().empty());
  EXPECT_EQ(f.read().render_generation, generation);

  const std::string next = std::string(kTwoSteps) + "\n    B --> C";
  f.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.commit_source(next, false, cx); });
  f.t.run_until_parked();
  ASSERT_EQ(changes(f.events()).size(), 1u);
  // The event carries the text before, the text after and the undo flag. The false passed to
  // commit_source arrives here unchanged as new_step.
  EXPECT_EQ(changes(f.events())[0], (Ev::SourceChanged{kTwoSteps, next, false}));
  EXPECT_EQ(f.read().source_surface.read(f.t.app()).text(), next);
  EXPECT_EQ(f.read().status, kLayoutAutomatic);
  EXPECT_FALSE(f.read().auto_fit);
  // One commit advances the generation by exactly one, so a single change does not ask for two
  // renders.
  EXPECT_EQ(f.read().render_generation, generation + 1);
}

// Typing is grouped into undo steps: the first edit opens one and later edits join it, until a
// load ends the group. Three edits are recorded, with new_step true, false and true.
TEST(EditorSourceSurface, FirstEditAfterALoadOpensAnUndoStep) {
  EditorFixture f(kTwoSteps);
  f.type_in_source("\n");  // outside Source mode: ignored
  EXPECT_TRUE(f.events().empty());
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.set_source_mode(true, cx); });
  f.type_in_source("    B --> C");
  f.type_in_source("\n");
  // The first load repeats the current text and the second adds a newline. Neither adds an event,
  // so the count below stays at three.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.load_source(e.source, false, false, cx); });
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.load_source(e.source + "\n", false, false, cx); });
  f.type_in_source("%% note");
  const auto c = changes(f.events());
  ASSERT_EQ(c.size(), 3u);
  EXPECT_TRUE(c[0].new_step);
  EXPECT_FALSE(c[1].new_step);
  EXPECT_TRUE(c[2].new_step);
  EXPECT_EQ(c[0].before, kTwoSteps);
  // Each edit starts where the one before ended, so the recorded changes form an unbroken chain
  // for undo.
  EXPECT_EQ(c[1].before, c[0].after);
  EXPECT_EQ(f.read().source, c[2].after);
}

TEST(EditorSourceSurface, IgnoredWhileEditingIsUnavailable) {
  // The last argument makes editing unavailable. Source mode is still switched on below, so the
  // flag is what keeps the typed text out of the source.
  EditorFixture f(kTwoSteps, false, true);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.set_source_mode(true, cx); });
  f.type_in_source("x");
  EXPECT_TRUE(f.events().empty());
  EXPECT_EQ(f.read().source, kTwoSteps);
}

// One press of Escape ends one thing. The cases fix the priority: a drag goes before the
// selection, a palette drag before a dialog, and a dialog before the selection. Only when none of
// these is present does the editor emit Done or, for a new diagram, Cancel.
TEST(EditorEscape, EndsTheInnermostThingFirst) {
  struct Case {
    const char* name;
    bool new_diagram;
    // Writes the fields directly, so a case can combine states, such as a palette drag over an
    // open dialog.
    std::function<void(FlowchartEditor&)> arrange;
    std::function<void(const FlowchartEditor&, const std::vector<DiagramEditorEvent>&)> check;
  };
  const std::vector<Case> cases = {
      {"nothing selected on a block: Done", false, [](FlowchartEditor&) {},
       [](const FlowchartEditor&, const auto& ev) {
         // A failed ASSERT leaves only this lambda, but it still protects the index on the next
         // line.
         ASSERT_EQ(ev.size(), 1u);
         EXPECT_TRUE(std::holds_alternative<Ev::Done>(ev[0].value));
       }},
      {"nothing selected on a new diagram: Cancel", true, [](FlowchartEditor&) {},
       [](const FlowchartEditor&, const auto& ev) {
         ASSERT_EQ(ev.size(), 1u);
         EXPECT_TRUE(std::holds_alternative<Ev::Cancel>(ev[0].value));
       }},
      {"a selection is cleared", false, [](FlowchartEditor& e) { e.selection = CanvasItem::make_node("A"); },
       [](const FlowchartEditor& e, const auto& ev) {
         EXPECT_TRUE(ev.empty());
         EXPECT_TRUE(e.selection.is_nothing());
       }},
      {"a drag is dropped, the selection stays", false,
       [](FlowchartEditor& e) {
         e.selection = CanvasItem::make_connection(0);
         e.connection_drag = ConnectionDrag{e.source, 0, e.render_generation, {0, 0}, ConnectionEnd::Target};
         e.status = "dragging";
       },
       [](const FlowchartEditor& e, const auto& ev) {
         EXPECT_TRUE(ev.empty());
         EXPECT_FALSE(e.connection_drag);
         EXPECT_EQ(e.selection, CanvasItem::make_connection(0));
         // The status text belongs to the drag and must go with it, or the message would outlive
         // what it describes.
         EXPECT_EQ(e.status, "");
       }},
      {"a palette drag ends, the dialog stays", false,
       [](FlowchartEditor& e) {
         e.palette_drag = 1;
         e.pending_operation = pending::RenameNode{"A", NodeShape::Process};
       },
       [](const FlowchartEditor& e, const auto& ev) {
         EXPECT_TRUE(ev.empty());
         EXPECT_EQ(e.palette_drag, kNoPaletteDrag);
         EXPECT_TRUE(e.pending_operation);
       }},
      {"another dialog is dropped", false,
       [](FlowchartEditor& e) {
         e.selection = CanvasItem::make_node("A");
         e.pending_operation = pending::RenameNode{"A", NodeShape::Process};
       },
       [](const FlowchartEditor& e, const auto& ev) {
         EXPECT_TRUE(ev.empty());
         EXPECT_FALSE(e.pending_operation);
         EXPECT_EQ(e.selection, CanvasItem::make_node("A"));
       }},
      {"an add-step dialog adds the default step", false,
       [](FlowchartEditor& e) { e.pending_operation = pending::AddStep{std::nullopt, "B", NodeShape::Process}; },
       [](const FlowchartEditor& e, const auto& ev) {
         // Unlike the other dialogs, this one is completed by Escape: it commits one change,
         // selects the new node and closes.
         ASSERT_EQ(changes(ev).size(), 1u);
         EXPECT_NE(e.source.find("B --> step[\"New node\"]"), std::string::npos) << e.source;
         EXPECT_EQ(e.selection, CanvasItem::make_node("step"));
         EXPECT_FALSE(e.pending_operation);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case keeps events and selection from leaking into the next one.
    EditorFixture f(kTwoSteps);
    f.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>&) {
      e.is_new_diagram = c.new_diagram;
      c.arrange(e);
    });
    f.set_label_text("typed");  // Escape on an add-step dialog replaces it with the default label
    f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.cancel(cx); });
    f.t.run_until_parked();
    c.check(f.read(), f.events());
  }
}

TEST(EditorEscape, LeavesAnInputMethodCompositionAlone) {
  EditorFixture f(kTwoSteps);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>&) { e.selection = CanvasItem::make_node("A"); });
  f.read().label_input.update(f.t.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
    // Marked text is input that the input method has not confirmed yet. Escape then belongs to the
    // composition, so the selection, which cancel would otherwise clear, has to stay.
    m.replace_and_mark_text_in_range(std::nullopt, "か", std::nullopt, c);
  });
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.cancel(cx); });
  EXPECT_EQ(f.read().selection, CanvasItem::make_node("A"));
}

// Connections are selected by index, and an index means nothing once the text changes. The editor
// must find the same edge again, or drop the selection rather than point at a different one.
TEST(EditorSelection, ParallelEdgesKeepTheirPlaceWhenTheyCanBeToldApart) {
  const std::string text = "flowchart TD\n    A[Start] --> B[End]\n    A --> B\n    A --> B\n    C[Other]";
  EditorFixture f(text);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.select_item(CanvasItem::make_connection(1), cx); });
  // An unrelated rename keeps the same edge.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.apply_operation(flowchart::SetNode{"C", NodeShape::Process, "Renamed"}, cx);
  });
  EXPECT_EQ(f.read().selection, CanvasItem::make_connection(1));
  // An edge added before it moves the index along.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    // The new C to A edge takes index 0 and the three parallel edges move from 0, 1, 2 to 1, 2, 3.
    // The middle one, selected as 1, is therefore 2 now.
    e.commit_source("flowchart TD\n    C[Renamed] --> A[Start]\n    A --> B[End]\n    A --> B\n    A --> B", true, cx);
  });
  EXPECT_EQ(f.read().selection, CanvasItem::make_connection(2));
  // Deleting one of the three: they cannot be told apart any more.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.apply_operation(flowchart::DeleteConnection{3}, cx);
  });
  // Index 2 still exists after the deletion, but two identical edges remain where there were
  // three, so keeping it would be a guess.
  EXPECT_TRUE(f.read().selection.is_nothing());
}

// Nodes are matched by identifier, not by label: B stays selected when its label changes from End
// to Finish, and is dropped once the text no longer contains it.
TEST(EditorSelection, NodesSurviveWhileTheyExist) {
  EditorFixture f(kTwoSteps);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.select_item(CanvasItem::make_node("B"), cx); });
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.load_source("flowchart TD\n    A[Start] --> B[Finish]", false, false, cx);
  });
  EXPECT_EQ(f.read().selection, CanvasItem::make_node("B"));
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.load_source("flowchart TD\n    A[Start]", false, false, cx);
  });
  EXPECT_TRUE(f.read().selection.is_nothing());
}

TEST(EditorView, ZoomStaysInRangeAndKeepsTheCentre) {
  EditorFixture f(kTwoSteps);
  // 1.25 to the power of 40 is about 7,500, so the upper limit is reached from any zoom in the
  // range. The 80 steps of 0.8 below likewise go far past the lower limit.
  for (int i = 0; i < 40; ++i)
    f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.zoom_by(1.25f, cx); });
  EXPECT_FLOAT_EQ(f.read().zoom, 5.0f);
  for (int i = 0; i < 80; ++i)
    f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.zoom_by(0.8f, cx); });
  EXPECT_FLOAT_EQ(f.read().zoom, 0.05f);
  EXPECT_FALSE(f.read().auto_fit);
  // The canvas centre maps to the same diagram point before and after.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.zoom = 1;
    e.pan = {100, 50};
    e.zoom_by(2, cx);
  });
  // With pan (100, 50) and zoom 1, the centre (400, 300) shows the diagram point (300, 250). At
  // zoom 2 the pan must become (-200, -200) to keep it there: (400 + 200) / 2 = 300 and (300 +
  // 200) / 2 = 250.
  EXPECT_FLOAT_EQ((400 - f.read().pan.first) / f.read().zoom, 300.0f);
  EXPECT_FLOAT_EQ((300 - f.read().pan.second) / f.read().zoom, 250.0f);
}

TEST(EditorView, FittingATinyDiagramStopsAtZoomEight) {
  EditorFixture f("flowchart TD\n    A");
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.canvas_bounds = {{0, 0}, {4000, 4000}};
    // Zooming by hand turns automatic fitting off, so the last check proves that fit_to_view turns
    // it on again.
    e.zoom_by(0.5f, cx);
    e.fit_to_view(cx);
  });
  EXPECT_FLOAT_EQ(f.read().zoom, 8.0f);
  EXPECT_TRUE(f.read().auto_fit);
}

TEST(EditorView, ARenderRevealsTheSelectionWhenNotFitting) {
  EditorFixture f(kTwoSteps);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.selection = CanvasItem::make_node("B");
    e.auto_fit = false;
    e.zoom = 1;
    e.pan = {-2000, -2000};  // far off screen
    // The fields above were set directly, so a render has to be requested, and the settle below
    // lets it pass the delay and finish.
    e.request_render(cx);
  });
  f.settle();
  const FlowchartEditor& e = f.read();
  const auto box = e.selected_item_bounds(e.selection);
  ASSERT_TRUE(box);
  // The box is given by its centre, so half its size is subtracted to reach the top left corner.
  // Zoom is 1, so diagram lengths need no scaling before the pan is added. The node must end up 24
  // from both canvas edges.
  const double left = e.pan.first + (box->x - box->width / 2 + 16);
  const double top = e.pan.second + (box->y - box->height / 2 + 16);
  EXPECT_NEAR(left, 24, 0.01);
  EXPECT_NEAR(top, 24, 0.01);
}

TEST(EditorMessages, ShowMessageAndPendingWork) {
  EditorFixture f(kTwoSteps);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.show_message("Refused.", cx); });
  EXPECT_EQ(f.read().status, "Refused.");
  // A message alone is not unfinished work, whereas the open label edit below is, even before
  // anything has been typed.
  EXPECT_FALSE(f.read().has_pending_work());
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.begin_label_edit(LabelTarget::make_node("A"), cx);
  });
  EXPECT_TRUE(f.read().has_pending_work());
}

}  // namespace
}  // namespace flowchart_editor
