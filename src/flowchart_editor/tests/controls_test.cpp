// The flowchart editor's toolbar, selection bar and control buttons,
// driven through a real window.
#include <gtest/gtest.h>

#include "canvas_fixture.h"
#include "flowchart_editor/controls.h"

namespace flowchart_editor {
namespace {

using controls::ControlContent;
using testing::CanvasFixture;
using Buttons = controls::SelectionBarContent::Buttons;

using testing::kChart;

TEST(ControlButton, ContentFollowsDisplayModeAndId) {
  struct Case {
    std::uint8_t mode;
    const char* id;
    ControlContent content;
    bool icon;
  };
  // For ordinary buttons mode 0 means label, 1 icon and 2 both. Some ids ignore the mode: the add
  // buttons and connect show icon and label, and fit and the zoom buttons show the icon alone.
  // content_style can answer IconOnly for an id without an icon, so it has to be read together
  // with has_icon.
  for (const Case& c : std::vector<Case>{
           {0, "flowchart-undo", ControlContent::LabelOnly, true},
           {1, "flowchart-undo", ControlContent::IconOnly, true},
           {2, "flowchart-undo", ControlContent::IconAndLabel, true},
           {1, "flowchart-direction-TD", ControlContent::IconOnly, false},  // shows its label: no icon
           {1, "flowchart-template-0", ControlContent::IconOnly, false},
           {1, "flowchart-cancel", ControlContent::IconOnly, false},
           {0, "flowchart-add-Start / End", ControlContent::IconAndLabel, true},
           {1, "flowchart-connect", ControlContent::IconAndLabel, true},
           {0, "flowchart-fit", ControlContent::IconOnly, true},
           {0, "flowchart-zoom-out", ControlContent::IconOnly, true},  // a glyph counts as an icon
           {2, "flowchart-zoom-in", ControlContent::IconOnly, true},
           {1, "flowchart-done", ControlContent::IconOnly, true},
           {1, "flowchart-rename", ControlContent::IconOnly, false},
       }) {
    EXPECT_EQ(controls::content_style(c.mode, c.id), c.content) << c.id << " " << int(c.mode);
    EXPECT_EQ(controls::has_icon(c.id), c.icon) << c.id;
  }
  // icon_for_id names an image file. Zoom out is drawn as a text glyph, so it has none, although
  // has_icon is true for it.
  EXPECT_EQ(controls::icon_for_id("flowchart-source"), "icons/material/markdown.svg");
  EXPECT_EQ(controls::icon_for_id("flowchart-zoom-out"), std::nullopt);
}

TEST(Toolbar, EditGroupFollowsTheText) {
  struct Case {
    std::string text;
    bool group;
    std::vector<const char*> shown, hidden;
  };
  // Blank text hides the whole edit group but keeps the mode, undo and done buttons. A bare header
  // offers the templates, which disappear once there is a node. With a subgraph the group itself
  // stays, but its buttons go because the text cannot be edited visually.
  for (const Case& c : std::vector<Case>{
           {"  \n", false, {"flowchart-diagram", "flowchart-source", "flowchart-undo", "flowchart-done"},
            {"flowchart-add-Process"}},
           {"flowchart TD\n", true,
            {"flowchart-template-0", "flowchart-template-1", "flowchart-add-Process", "flowchart-add-Decision",
             "flowchart-add-Start / End", "flowchart-connect", "flowchart-direction-TD", "flowchart-direction-BT"},
            {}},
           {"flowchart TD\n    A[One]\n", true, {"flowchart-add-Process"}, {"flowchart-template-0"}},
           {"flowchart TD\n    subgraph S\n    A --> B\n    end\n", true, {},
            {"flowchart-add-Process", "flowchart-connect"}},
       }) {
    CanvasFixture f{c.text};
    EXPECT_EQ(f.shown("flowchart-toolbar-edit"), c.group) << c.text;
    for (const char* id : c.shown) EXPECT_TRUE(f.shown(id)) << c.text << " " << id;
    for (const char* id : c.hidden) EXPECT_FALSE(f.shown(id)) << c.text << " " << id;
  }
}

TEST(Toolbar, ReadOnlyHasNoEditButtonsAndInertPaste) {
  // The edit group is still drawn for a read-only editor, but without its add buttons. Paste can
  // be clicked too, and must leave both the text and the list of changes as they were.
  CanvasFixture f{std::string(kChart), /*unavailable=*/true};
  EXPECT_TRUE(f.shown("flowchart-toolbar-edit"));
  EXPECT_FALSE(f.shown("flowchart-add-Process"));
  f.t.clipboard().write(ui::ClipboardItem::text("flowchart LR\n    X --> Y\n"));
  f.win->click("flowchart-paste");
  EXPECT_EQ(f.read().source, kChart);
  EXPECT_TRUE(f.changes().empty());
  // Copy still works.
  f.win->click("flowchart-copy");
  // Copy wraps the text in a Mermaid fence. The closing fence follows the text directly, with no
  // newline put in between.
  EXPECT_EQ(f.t.clipboard().read()->text(), "```mermaid\n" + std::string(kChart) + "```");
}

TEST(Toolbar, CompletionGroupDependsOnNewDiagram) {
  CanvasFixture existing{std::string(kChart)};
  EXPECT_FALSE(existing.shown("flowchart-cancel"));
  existing.win->click("flowchart-done");
  // The arguments are the text, read-only and new diagram. Cancel is offered only for a new
  // diagram; an existing one has just done.
  CanvasFixture draft{"", false, /*new_diagram=*/true};
  EXPECT_TRUE(draft.shown("flowchart-cancel"));
  draft.win->click("flowchart-cancel");
  // Undo and redo are not carried out by the editor itself. They go out as events, in click order
  // after the cancel, for the owner to act on.
  draft.win->click("flowchart-undo");
  draft.win->click("flowchart-redo");
  ASSERT_EQ(existing.events().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<DiagramEditorEvent::Done>(existing.events()[0].value));
  ASSERT_EQ(draft.events().size(), 3u);
  EXPECT_TRUE(std::holds_alternative<DiagramEditorEvent::Cancel>(draft.events()[0].value));
  EXPECT_TRUE(std::holds_alternative<DiagramEditorEvent::Undo>(draft.events()[1].value));
  EXPECT_TRUE(std::holds_alternative<DiagramEditorEvent::Redo>(draft.events()[2].value));
}

TEST(Toolbar, ModeButtonsSwitchSourceMode) {
  CanvasFixture f{std::string(kChart)};
  // The two buttons set the mode they name, and source_mode records which view is active.
  f.win->click("flowchart-source");
  EXPECT_TRUE(f.read().source_mode);
  f.win->click("flowchart-diagram");
  EXPECT_FALSE(f.read().source_mode);
}

TEST(Toolbar, PasteMermaidRefusalsAndSuccess) {
  struct Case {
    std::optional<ui::ClipboardItem> clipboard;
    std::string status;
  };
  // An empty clipboard and one that holds an image get the same message. Two fenced blocks are
  // refused because it would be unclear which one is meant. A refusal sets the status and leaves
  // the text and the mode alone.
  for (const Case& c : std::vector<Case>{
           {std::nullopt, "Clipboard has no text."},
           {ui::ClipboardItem::image("image/png", {1, 2, 3}), "Clipboard has no text."},
           {ui::ClipboardItem::text("```mermaid\nA\n```\n```mermaid\nB\n```\n"), "Paste one Mermaid block at a time."},
       }) {
    // A new editor for each row, so that a status left by one refusal cannot satisfy the next.
    CanvasFixture f{std::string(kChart)};
    if (c.clipboard) f.t.clipboard().write(*c.clipboard);
    f.win->click("flowchart-paste");
    EXPECT_EQ(f.read().status, c.status);
    EXPECT_EQ(f.read().source, kChart);
    EXPECT_FALSE(f.read().source_mode);
  }
  CanvasFixture same{std::string(kChart)};
  // The fence is removed before comparing, so this equals the current text. Pasting it is no edit:
  // no change is reported and the editor does not switch to source mode.
  same.t.clipboard().write(ui::ClipboardItem::text("```mermaid\n" + std::string(kChart) + "```\n"));
  same.win->click("flowchart-paste");
  EXPECT_FALSE(same.read().source_mode);
  EXPECT_TRUE(same.changes().empty());

  CanvasFixture f{std::string(kChart)};
  f.t.clipboard().write(ui::ClipboardItem::text("```mermaid\nflowchart LR\n    X --> Y\n```\n"));
  f.win->click("flowchart-paste");
  // A paste that does replace the text opens source mode and fills the source field with the same
  // unfenced text. It is reported as one change that carries the old text.
  EXPECT_TRUE(f.read().source_mode);
  EXPECT_EQ(f.read().source, "flowchart LR\n    X --> Y\n");
  EXPECT_EQ(f.field_text(f.read().source_surface), "flowchart LR\n    X --> Y\n");
  ASSERT_EQ(f.changes().size(), 1u);
  EXPECT_EQ(f.changes()[0].before, kChart);
}

TEST(Toolbar, ConnectNeedsASelectedNode) {
  CanvasFixture f{std::string(kChart)};
  // Without a selected node there is nothing to connect from, so the click leaves a message and
  // starts no operation.
  f.win->click("flowchart-connect");
  EXPECT_EQ(f.read().status, "Select the source node first.");
  EXPECT_FALSE(f.read().pending_operation);
  // With B selected the same click stores B as the source and waits for a target. The flag is
  // false here, while the parallel button further down sets it to true.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>&) { e.selection = CanvasItem::make_node("B"); });
  f.win->click("flowchart-connect");
  ASSERT_TRUE(f.read().pending_operation);
  EXPECT_EQ(std::get<pending::Connect>(*f.read().pending_operation), (pending::Connect{"B", false}));
}

TEST(Toolbar, PaletteClickOpensTheAddDialogAndDirectionsApply) {
  CanvasFixture f{std::string(kChart)};
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>&) { e.selection = CanvasItem::make_node("C"); });
  f.win->click("flowchart-add-Decision");
  // A click begins with the same press that starts a palette drag, so the release on the button
  // has to clear the drag before the dialog takes over.
  EXPECT_EQ(f.read().palette_drag, kNoPaletteDrag);
  ASSERT_TRUE(f.read().pending_operation);
  const auto step = std::get<pending::AddStep>(*f.read().pending_operation);
  // The selected node C is taken as the step to add after, and the shape comes from the button.
  EXPECT_EQ(step.after, std::optional<std::string>("C"));
  EXPECT_EQ(step.shape, NodeShape::Decision);
  EXPECT_EQ(f.field_text(f.read().label_input), "New node");

  CanvasFixture g{std::string(kChart)};
  g.win->click("flowchart-direction-LR");
  ASSERT_EQ(g.changes().size(), 1u);
  // A direction button applies at once and without a dialog, rewriting the header line.
  EXPECT_TRUE(g.changes()[0].after.starts_with("flowchart LR\n"));
}

TEST(Toolbar, TemplatesFillAnEmptyFlowchart) {
  CanvasFixture f{"flowchart TD\n"};
  f.win->click("flowchart-template-1");
  ASSERT_EQ(f.changes().size(), 1u);
  // The model follows the new text at once, with no wait for a render, so the template's nodes can
  // be edited straight away.
  ASSERT_TRUE(f.read().model);
  EXPECT_FALSE(f.read().model->nodes.empty());
}

TEST(Toolbar, StartFromExampleOnlyForABlankDraft) {
  // A new diagram that already has a node is not blank, so the example must not overwrite it.
  CanvasFixture filled{"flowchart TD\n    A\n", false, /*new_diagram=*/true};
  filled.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) {
    e.start_from_example("flowchart LR\n    X --> Y\n", c);
  });
  EXPECT_EQ(filled.read().source, "flowchart TD\n    A\n");
  EXPECT_TRUE(filled.changes().empty());

  // Blank text is not enough either: an existing diagram stays as it is. Both conditions have to
  // hold.
  CanvasFixture existing{"", false, /*new_diagram=*/false};
  existing.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) { e.start_from_example("pie\n", c); });
  EXPECT_TRUE(existing.changes().empty());

  struct Case {
    std::string example;
    bool source_mode;
  };
  // An example that the visual editor can handle stays in the diagram view. A git graph is not a
  // flowchart, so the editor switches to source mode, where its text can still be edited.
  for (const Case& c : std::vector<Case>{
           {"flowchart LR\n    X --> Y\n", false},
           {"gitGraph\n    commit\n", true},
       }) {
    // Two spaces count as blank. They still appear as the old text in the reported change, so that
    // undoing it restores exactly what was there.
    CanvasFixture draft{"  ", false, /*new_diagram=*/true};
    draft.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.start_from_example(c.example, cx); });
    EXPECT_EQ(draft.read().source, c.example);
    EXPECT_EQ(draft.read().source_mode, c.source_mode) << c.example;
    EXPECT_EQ(draft.field_text(draft.read().source_surface), c.example);
    ASSERT_EQ(draft.changes().size(), 1u);
    EXPECT_EQ(draft.changes()[0], (DiagramEditorEvent::SourceChanged{"  ", c.example, true}));
    EXPECT_TRUE(draft.read().render_pending);
  }
}

// ---- Selection bar ----------------------------------------------------------------

TEST(SelectionBar, ContentFollowsTheSelection) {
  struct Case {
    std::string text;
    bool unavailable;
    CanvasItem selection;
    controls::SelectionBarContent expected;
  };
  // Read-only outranks a selected node, so its hint is shown and no action buttons. A connection
  // is named by its number from 1, so edge 2 reads "Connection 3". A node is named by its label,
  // "Check", and not by its id B. A node that is no longer in the text, or a text without a model,
  // gives neither words nor buttons.
  for (const Case& c : std::vector<Case>{
           {std::string(kChart), true, CanvasItem::make_node("A"),
            {"Read only \u00b7 you can select and copy the diagram", Buttons::None}},
           {"flowchart TD\n", false, CanvasItem(),
            {"Add the first node to begin. Layout updates automatically.", Buttons::None}},
           {std::string(kChart), false, CanvasItem(),
            {"Select a node or numbered connection. Drag a shape to add or insert a step.", Buttons::None}},
           {std::string(kChart), false, CanvasItem::make_connection(2), {"Connection 3", Buttons::Connection}},
           {std::string(kChart), false, CanvasItem::make_node("B"), {"Check", Buttons::Node}},
           {std::string(kChart), false, CanvasItem::make_node("gone"), {std::nullopt, Buttons::None}},
           {"flowchart TD\n    subgraph S\n    A\n    end\n", false, CanvasItem(), {std::nullopt, Buttons::None}},
       }) {
    CanvasFixture f{c.text, c.unavailable};
    f.update([&](FlowchartEditor& e, ui::Context<FlowchartEditor>&) { e.selection = c.selection; });
    EXPECT_EQ(controls::selection_bar_content(f.read()), c.expected) << c.text;
    // The window has to agree with the computed content: rename stands for the node buttons and
    // edge delete for the connection buttons.
    EXPECT_EQ(f.shown("flowchart-rename"), c.expected.buttons == Buttons::Node);
    EXPECT_EQ(f.shown("flowchart-edge-delete"), c.expected.buttons == Buttons::Connection);
  }
}

TEST(SelectionBar, NodeActions) {
  CanvasFixture f{std::string(kChart)};
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>&) { e.selection = CanvasItem::make_node("C"); });
  // A branch is a step added after C together with a condition. The condition field gets the
  // focus, so typing can start there.
  f.win->click("flowchart-branch");
  ASSERT_TRUE(f.read().pending_operation);
  EXPECT_EQ(std::get<pending::AddStep>(*f.read().pending_operation).after, std::optional<std::string>("C"));
  EXPECT_TRUE(f.read().dialog_has_condition);
  EXPECT_TRUE(f.read().condition_input.read(f.t.app()).focus_handle().is_focused(f.win->window()));

  // Ends the operation that the branch button began, so the shape button is tried with nothing
  // pending.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>&) { e.pending_operation.reset(); });
  f.win->click("flowchart-shape-Decision");
  ASSERT_EQ(f.changes().size(), 1u);
  // The shape changes in the text at once; the opening brace after C is how Mermaid writes a
  // decision.
  EXPECT_NE(f.changes()[0].after.find("C{"), std::string::npos) << f.changes()[0].after;
  f.settle();

  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) {
    e.selection = CanvasItem::make_node("A");
    controls::selection_bar_content(e);
    // Text left in the condition field from earlier use must not leak into a new parallel
    // connection, which is why the field has to be empty after the click.
    e.condition_input.update(c.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& mc) { m.set_text("old", mc); });
  });
  f.win->click("flowchart-parallel");
  EXPECT_EQ(std::get<pending::Connect>(*f.read().pending_operation), (pending::Connect{"A", true}));
  EXPECT_EQ(f.field_text(f.read().condition_input), "");

  f.win->click("flowchart-rename");
  // Rename keeps the node's present shape in the operation and fills the field with its present
  // label, so confirming without typing has the old values to work with.
  EXPECT_EQ(std::get<pending::RenameNode>(*f.read().pending_operation), (pending::RenameNode{"A", NodeShape::Process}));
  EXPECT_EQ(f.field_text(f.read().label_input), "Start");
  f.win->click("flowchart-delete-node");
  // Deleting a node does not happen on the click. It becomes the pending operation and takes the
  // place of the rename.
  EXPECT_EQ(std::get<pending::DeleteNode>(*f.read().pending_operation), (pending::DeleteNode{"A"}));
}

TEST(SelectionBar, ConnectionActions) {
  CanvasFixture f{std::string(kChart)};
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) {
    e.selection = CanvasItem::make_connection(1);
    // Both fields are given known text first, to tell buttons that leave them alone from buttons
    // that fill them.
    e.label_input.update(c.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& mc) { m.set_text("keep", mc); });
    e.condition_input.update(c.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& mc) { m.set_text("too", mc); });
  });
  // Choosing a new end needs a node and no text, so neither end button may touch the two fields.
  f.win->click("flowchart-edge-target");
  EXPECT_EQ(std::get<pending::ChangeConnectionEnd>(*f.read().pending_operation),
            (pending::ChangeConnectionEnd{1, ConnectionEnd::Target}));
  f.win->click("flowchart-edge-source");
  EXPECT_EQ(std::get<pending::ChangeConnectionEnd>(*f.read().pending_operation),
            (pending::ChangeConnectionEnd{1, ConnectionEnd::Source}));
  EXPECT_EQ(f.field_text(f.read().label_input), "keep");
  EXPECT_EQ(f.field_text(f.read().condition_input), "too");

  // Here the field is meant to be overwritten: first with the connection's own label, then with
  // the default name for an inserted step. insert_on holds the edge index, 1, and not the number
  // shown to the user.
  f.win->click("flowchart-edge-label");
  EXPECT_EQ(f.field_text(f.read().label_input), "Yes");
  f.win->click("flowchart-edge-insert");
  EXPECT_EQ(f.field_text(f.read().label_input), "New node");
  EXPECT_EQ(std::get<pending::AddStep>(*f.read().pending_operation).insert_on, std::optional<std::uint64_t>(1));

  // A connection is removed on the click, unlike a node. The selection is cleared because its
  // index would no longer name the same connection.
  f.win->click("flowchart-edge-delete");
  EXPECT_EQ(f.read().selection, CanvasItem());
  ASSERT_EQ(f.changes().size(), 1u);
  EXPECT_EQ(f.changes()[0].after.find("|Yes|"), std::string::npos);
}

TEST(SelectionBar, DeletingAVanishedConnectionStillClearsTheSelection) {
  CanvasFixture f{std::string(kChart)};
  // The chart has no edge 9, as can happen when the text changes under a selection. The delete
  // button is still shown, and clicking it must leave no selection behind, report the reason and
  // make no change.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>&) { e.selection = CanvasItem::make_connection(9); });
  f.win->click("flowchart-edge-delete");
  EXPECT_EQ(f.read().selection, CanvasItem());
  EXPECT_EQ(f.read().status, "Connection no longer exists.");
  EXPECT_TRUE(f.changes().empty());
}

TEST(SelectionBar, AddStepAfterGuardsAndFreshIds) {
  // The id "step" is already taken here, so the new node has to become step2.
  const std::string with_step = "flowchart TD\n    A --> step[Old]\n";
  CanvasFixture f{with_step};
  // Not the selected node: nothing.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) { e.add_step_after("A", c); });
  EXPECT_TRUE(f.changes().empty());
  // While a render is outstanding: nothing.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) {
    e.selection = CanvasItem::make_node("A");
    e.request_render(c);
    e.add_step_after("A", c);
  });
  EXPECT_TRUE(f.changes().empty());
  f.settle();
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) { e.add_step_after("A", c); });
  ASSERT_EQ(f.changes().size(), 1u);
  EXPECT_EQ(f.read().selection, CanvasItem::make_node("step2"));
  // The label editor cannot open until the new node has been drawn, so the request is kept along
  // with the text it belongs to. The text and the model already contain step2.
  ASSERT_TRUE(f.read().label_reopen);
  EXPECT_EQ(f.read().label_reopen->target, LabelTarget::make_node("step2"));
  EXPECT_EQ(f.read().label_reopen->source, f.read().source);
  ASSERT_TRUE(f.read().model);
  EXPECT_TRUE(f.read().model->find_node("step2"));

  // A selected node that vanished from the text.
  f.settle();
  // The render has arrived by now, so an open label editor or a waiting request is cleared first.
  // The selection guard lets the call through, and the missing node is then reported in the
  // status.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) {
    e.label_edit.reset();
    e.label_reopen.reset();
    e.selection = CanvasItem::make_node("ghost");
    e.add_step_after("ghost", c);
  });
  EXPECT_EQ(f.read().status, "Node no longer exists.");
}

}  // namespace
}  // namespace flowchart_editor
