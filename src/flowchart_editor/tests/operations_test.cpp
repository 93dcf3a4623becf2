/*
 * Drives a FlowchartEditor through EditorFixture and checks how diagram edits reach its text,
 * model, status line and events. Operations go in straight through apply_operation or through a
 * dialog: begin_pending_operation fills the inputs, the test replaces their text, and
 * run_pending_operation or choose_operation_target applies the result. The drag tests select a
 * connection, begin the drag with the current render generation, and drop at window points worked
 * out from the laid-out picture. Edge numbers are positions in the chart's text, counted from 0.
 */
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace flowchart_editor {
namespace {

using testing::changes;
using testing::EditorFixture;

// B stands alone on the path from Start to End while A also reaches C directly, so the chart
// offers both a taken pair (A to C) and free ones (C to A, B to A, C to B).
constexpr const char* kChain = "flowchart TD\n    A[Start] --> B[Middle]\n    B --> C[End]\n    A --> C";

// The window point at the centre of a laid-out node.
std::pair<float, float> node_point(const FlowchartEditor& e, std::string_view id) {
  // Needs a finished render with a layout, since both are dereferenced unchecked. Padding is added
  // in diagram units before the zoom; pan and the canvas origin are window units and are not
  // scaled. With n.x + kRenderPadding = 100, zoom 2, pan 30 and a left edge of 0, x is 230.
  for (const auto& n : e.render->layout->nodes)
    if (n.id == id)
      return {e.canvas_bounds.left() + e.pan.first + static_cast<float>(n.x + kRenderPadding) * e.zoom,
              e.canvas_bounds.top() + e.pan.second + static_cast<float>(n.y + kRenderPadding) * e.zoom};
  // A non-fatal failure is used because the fatal gtest macros return void and cannot stand in a
  // function that returns a value.
  ADD_FAILURE() << "no node " << id;
  return {0, 0};
}

TEST(Operations, AppliedOrRefusedWithTheirMessage) {
  EditorFixture f(kChain);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    // Edge 0 already joins A to B, so this is refused: the status gets the message and no event
    // goes out.
    e.apply_operation(flowchart::Connect{"A", "B", "", false}, cx);
  });
  EXPECT_EQ(f.read().status,
            "Connection already exists. Choose Add another connection to create a parallel edge.");
  EXPECT_TRUE(f.events().empty());
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    // Direction counts: the chart has A to C, so C to A is new and the three edges become four.
    e.apply_operation(flowchart::Connect{"C", "A", "", false}, cx);
  });
  ASSERT_EQ(changes(f.events()).size(), 1u);
  EXPECT_TRUE(changes(f.events())[0].new_step);
  EXPECT_EQ(f.read().model->edges.size(), 4u);
}

TEST(Operations, NothingHappensWhileEditingIsUnavailableAndAnInvalidModelSaysWhy) {
  EditorFixture f(kChain, false, true);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.apply_operation(flowchart::DeleteNode{"A"}, cx);
    e.begin_pending_operation(pending::DeleteNode{"A"}, cx);
  });
  // Both entry points must be silent here: text unchanged, no dialog opened, and not even a status
  // message.
  EXPECT_EQ(f.read().source, kChain);
  EXPECT_FALSE(f.read().pending_operation);
  EXPECT_EQ(f.read().status, "");

  // The chained arrows give a model that holds an error instead of a graph, and that error becomes
  // the status text.
  EditorFixture g("flowchart TD\n    A --> B --> C");
  g.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.apply_operation(flowchart::DeleteNode{"A"}, cx); });
  EXPECT_EQ(g.read().status, g.read().model.error());
}

TEST(Operations, DialogsPrefillTheirFields) {
  struct Case {
    PendingOperation operation;
    // Also fixes the expected end of the selection: for "Middle" it is 6.
    const char* label;
    bool focus_cancel;
  };
  // A node that does not exist and a connection without a label both prefill an empty field. Each
  // case gets a new fixture, so the "New node" expected for the deletion is not left over from the
  // add-step case.
  const std::vector<Case> cases = {
      {pending::RenameNode{"B", NodeShape::Process}, "Middle", false},
      {pending::RenameNode{"gone", NodeShape::Process}, "", false},
      {pending::EditConnectionLabel{0}, "", false},
      {pending::AddStep{std::nullopt, std::string("B"), NodeShape::Decision}, "New node", false},
      {pending::DeleteNode{"B"}, "New node", true},
  };
  for (const auto& c : cases) {
    EditorFixture f("flowchart TD\n    A[Start] --> B[Middle]\n    B -->|go| C[End]");
    // The condition text, the flag and the palette drag are set to non-default values first;
    // otherwise the checks below could not tell a reset from a value that was never touched.
    f.read().condition_input.update(f.t.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& cx) { m.set_text("old", cx); });
    f.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
      e.dialog_has_condition = true;
      e.palette_drag = 0;
      e.begin_pending_operation(c.operation, cx);
    });
    const FlowchartEditor& e = f.read();
    EXPECT_EQ(e.pending_operation, c.operation);
    EXPECT_EQ(f.label_text(), c.label);
    EXPECT_EQ(e.label_input.read(f.t.app()).selected_range().second, std::string_view(c.label).size());
    EXPECT_EQ(e.condition_input.read(f.t.app()).text(), "");
    EXPECT_FALSE(e.dialog_has_condition);
    ASSERT_TRUE(e.focus_request);
    // Deleting puts the focus on Cancel, the other dialogs on the label field.
    EXPECT_EQ(*e.focus_request, c.focus_cancel ? e.dialog_cancel_focus : e.label_input.read(f.t.app()).focus);
    // Only the deletion ends a palette drag; the dialogs that focus the label leave entry 0 in
    // place.
    EXPECT_EQ(e.palette_drag, c.focus_cancel ? kNoPaletteDrag : 0);
  }
  // Edge 1 is the labelled one, so its dialog starts from "go"; the unlabelled edge 0 is covered
  // by the table above.
  EditorFixture f("flowchart TD\n    A[Start] --> B[Middle]\n    B -->|go| C[End]");
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.begin_pending_operation(pending::EditConnectionLabel{1}, cx);
  });
  EXPECT_EQ(f.label_text(), "go");
}

TEST(Operations, AddingAStepTakesTheNextFreeIdentifierAndSelectsIt) {
  // Both step and step2 are taken, so the new node must become step3.
  EditorFixture f("flowchart TD\n    step[One] --> step2[Two]");
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.begin_pending_operation(pending::AddStep{std::nullopt, std::string("step2"), NodeShape::Process}, cx);
  });
  f.set_label_text("Three");
  // Filled in after the dialog is opened, because opening it empties this input.
  f.read().condition_input.update(f.t.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_text("then", c); });
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.run_pending_operation(cx); });
  const FlowchartEditor& e = f.read();
  EXPECT_FALSE(e.pending_operation);
  EXPECT_EQ(e.selection, CanvasItem::make_node("step3"));
  EXPECT_NE(e.source.find("step2 -->|then| step3"), std::string::npos) << e.source;
  // Asserted, not just expected, because the next line dereferences the node.
  ASSERT_NE(e.model->find_node("step3"), nullptr);
  EXPECT_EQ(e.model->find_node("step3")->label, "Three");
}

TEST(Operations, RunningTheOtherDialogs) {
  struct Case {
    const char* name;
    PendingOperation operation;
    const char* label;
    // Null means there is no text to look for; the test then checks that node B is gone.
    const char* expected_fragment;
  };
  // The insertion splits edge 0, and its fragment starts at the arrow so that the generated
  // identifier stays out of the comparison. The rename also changes the shape, which turns the
  // square brackets of B[Middle] into the braces of B{"Check"}.
  const std::vector<Case> cases = {
      {"insert on a connection", pending::AddStep{0, std::nullopt, NodeShape::Process}, "Between", "--> step[\"Between\"]"},
      {"rename", pending::RenameNode{"B", NodeShape::Decision}, "Check", "B{\"Check\"}"},
      {"connection label", pending::EditConnectionLabel{1}, "later", "B -->|later| C"},
      {"delete", pending::DeleteNode{"B"}, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f(kChain);
    f.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.begin_pending_operation(c.operation, cx); });
    // Must follow begin_pending_operation, which would overwrite the label with its prefill.
    f.set_label_text(c.label);
    f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.run_pending_operation(cx); });
    EXPECT_FALSE(f.read().pending_operation);
    ASSERT_EQ(changes(f.events()).size(), 1u);
    if (c.expected_fragment)
      EXPECT_NE(f.read().source.find(c.expected_fragment), std::string::npos) << f.read().source;
    else
      EXPECT_EQ(f.read().model->find_node("B"), nullptr) << f.read().source;
  }
}

TEST(Operations, TargetDialogsWaitForATarget) {
  EditorFixture f(kChain);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    // Set directly, without begin_pending_operation, so no prefill or reset takes place. Connect
    // names only its source here, and running it without a target must leave it pending.
    e.pending_operation = pending::Connect{"C", false};
    e.run_pending_operation(cx);
  });
  EXPECT_TRUE(f.read().pending_operation);
  f.read().condition_input.update(f.t.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_text("back", c); });
  // Choosing the target completes the operation by itself; run_pending_operation is not called
  // again.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.choose_operation_target("A", cx); });
  EXPECT_FALSE(f.read().pending_operation);
  EXPECT_NE(f.read().source.find("C -->|back| A"), std::string::npos) << f.read().source;

  f.settle();
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    // Edge 1 runs from B to C. Moving its target to A gives B to A, which is free because edge 0
    // runs the other way. The edge keeps its number, so the selection is still connection 1.
    e.pending_operation = pending::ChangeConnectionEnd{1, ConnectionEnd::Target};
    e.choose_operation_target("A", cx);
  });
  EXPECT_EQ(f.read().model->edges[1].target, "A") << f.read().source;
  EXPECT_EQ(f.read().selection, CanvasItem::make_connection(1));
  // A plain dialog is not completed by a target.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.pending_operation = pending::RenameNode{"A", NodeShape::Process};
    e.choose_operation_target("C", cx);
  });
  EXPECT_EQ(f.read().pending_operation, PendingOperation(pending::RenameNode{"A", NodeShape::Process}));
}

TEST(ConnectionDrag, StartsOnlyOnTheSelectedConnectionOfTheCurrentPicture) {
  EditorFixture f(kChain);
  const std::uint64_t generation = f.read().render_generation;
  // The three attempts differ only in the generation and in what is selected, so each refusal has
  // a single cause.
  const auto begin = [&](std::uint64_t gen) {
    f.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
      e.begin_connection_drag(0, ConnectionEnd::Target, {1, 1}, gen, cx);
    });
  };
  begin(generation);
  EXPECT_FALSE(f.read().connection_drag);  // not selected
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.select_item(CanvasItem::make_connection(0), cx); });
  begin(generation - 1);
  EXPECT_FALSE(f.read().connection_drag);  // an older picture
  begin(generation);
  ASSERT_TRUE(f.read().connection_drag);
  EXPECT_EQ(f.read().status, kDragToReconnect);
}

TEST(ConnectionDrag, DropsOnAvailableNodesOnly) {
  EditorFixture f(kChain);  // edges: 0 A->B, 1 B->C, 2 A->C
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.select_item(CanvasItem::make_connection(0), cx);
    e.begin_connection_drag(0, ConnectionEnd::Target, {0, 0}, e.render_generation, cx);
  });
  const FlowchartEditor& e = f.read();
  EXPECT_EQ(e.connection_drop_target(node_point(e, "B")), std::optional<std::string>("B"));  // its own end
  EXPECT_EQ(e.connection_drop_target(node_point(e, "C")), std::nullopt);  // A->C exists already
  // No node lies at this point, so there is no target at all.
  EXPECT_EQ(e.connection_drop_target({-5, -5}), std::nullopt);

  // Dropped on a taken target: refused with the message.
  f.update([&](FlowchartEditor& ed, ui::Context<FlowchartEditor>& cx) {
    // A refused node is not highlighted during the move either, and the drop still ends the drag.
    ed.update_connection_drag(node_point(ed, "C"), cx);
    EXPECT_TRUE(ed.drop_target.is_nothing());
    ed.finish_connection_drag(node_point(ed, "C"), cx);
  });
  EXPECT_EQ(f.read().status, kConnectionUnchanged);
  EXPECT_FALSE(f.read().connection_drag);
  EXPECT_TRUE(f.events().empty());

  // The source end dropped back on its own node: accepted, nothing changes.
  f.update([](FlowchartEditor& ed, ui::Context<FlowchartEditor>& cx) {
    ed.begin_connection_drag(0, ConnectionEnd::Source, {0, 0}, ed.render_generation, cx);
    ed.finish_connection_drag(node_point(ed, "A"), cx);
  });
  EXPECT_TRUE(f.events().empty());
  EXPECT_EQ(f.read().source, kChain);

  // The source end moved to C: C->B.
  f.update([](FlowchartEditor& ed, ui::Context<FlowchartEditor>& cx) {
    // The only edge between B and C runs from B to C, so C to B is no duplicate. The moved edge
    // stays number 0 and remains selected.
    ed.begin_connection_drag(0, ConnectionEnd::Source, {0, 0}, ed.render_generation, cx);
    ed.update_connection_drag(node_point(ed, "C"), cx);
    EXPECT_EQ(ed.drop_target, CanvasItem::make_node("C"));
    ed.finish_connection_drag(node_point(ed, "C"), cx);
  });
  ASSERT_EQ(changes(f.events()).size(), 1u);
  EXPECT_EQ(f.read().model->edges[0].source, "C");
  EXPECT_EQ(f.read().selection, CanvasItem::make_connection(0));
}

TEST(ConnectionDrag, ATextChangeDuringTheDragMakesTheDropFail) {
  EditorFixture f(kChain);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.select_item(CanvasItem::make_connection(0), cx);
    e.begin_connection_drag(0, ConnectionEnd::Target, {0, 0}, e.render_generation, cx);
  });
  // Worked out before the text changes, so the drop uses a position from the picture on which the
  // drag began.
  const auto point = node_point(f.read(), "C");
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.set_source_mode(true, cx);
  });
  f.type_in_source("\n    D[More]");
  f.settle();
  f.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.finish_connection_drag(point, cx); });
  EXPECT_EQ(f.read().status, kConnectionUnchanged);
  EXPECT_EQ(changes(f.events()).size(), 1u);  // only the typed text
}

}  // namespace
}  // namespace flowchart_editor
