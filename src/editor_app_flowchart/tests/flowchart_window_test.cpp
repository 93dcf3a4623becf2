// The diagram editor opened through the window: edits reach the right
// Mermaid block's fence and nothing else, drafts insert only on Done, and
// leaving the document waits for the editor.
#include <gtest/gtest.h>

#include <chrono>

#include "editor_app/tests/window.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_flowchart/flowchart_window.h"

namespace nuv::editor_app::testing {
namespace {

namespace fw = editor_app_flowchart;
namespace fe = flowchart_editor;
using K = be::MermaidMenuAction::Kind;
using Event = fe::DiagramEditorEvent;

// Fixture that drives the diagram editor as the window sees it. Changes and button presses are
// sent through the editor entity, so they reach the window by its own event subscription, and the
// results are read from the window's state, the blocks and the document source.
class FlowchartWindow : public WindowFixture, public ::testing::Test {
 protected:
  FlowchartWindow() {
    // A hook table is created only if none exists yet; replacing an existing one would drop the
    // hooks already stored in it before install_flowchart adds its own.
    if (!app.app().has_global<EditorAppHooks>()) app.app().set_global(EditorAppHooks{});
    fw::install_flowchart(app.app());
  }
  // Looked up by window id on each call and returned by reference, so a test sees the current
  // editor and draft instead of a copy taken earlier.
  fw::DiagramEditorState& state() { return fw::diagram_editor_state(app.app(), w().window_id); }
  bool editor_open() { return state().editor.has_value(); }
  // Dereferences the optional editor, so a test calls this only while editor_open() holds.
  const fe::FlowchartEditor& editor() { return state().editor->read(app.app()); }
  // A block's "Edit diagram" menu entry.
  void edit_diagram(std::size_t block) {
    // Starts at the block's own menu action, so the whole way from the block's event to the opened
    // editor is exercised, not just open_diagram_editor.
    edit(block, [&](be::BlockEditor& e, Context<be::BlockEditor>& c, Window& window) {
      be::MermaidMenuAction action;
      action.kind = K::EditDiagram;
      e.run_mermaid_action(action, window, c);
    });
  }
  void open_gallery() {
    // Calls the hook and not the function behind it, so the test also depends on install_flowchart
    // having filled it.
    win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      app.app().global<EditorAppHooks>().open_diagram_gallery(e, window, cx);
    });
    app.run_until_parked();
  }
  // A change made in the editor itself, as an operation would make it.
  void commit(std::string text) {
    state().editor->update(app.app(), [&](fe::FlowchartEditor& f, Context<fe::FlowchartEditor>& c) {
      f.commit_source(std::move(text), true, c);
    });
    // The change has to travel from the editor to the window and on into the block or draft; the
    // asserts that follow rely on that work having finished.
    app.run_until_parked();
  }
  void emit_from_editor(Event event) {
    // Emits on the entity the window is subscribed to, which stands in for the panel's buttons
    // without needing their layout or position.
    state().editor->update(app.app(), [&](fe::FlowchartEditor&, Context<fe::FlowchartEditor>& c) { c.emit(event); });
    app.run_until_parked();
  }
  // Asking is not free of effects: when the answer is true, the editor's status line also receives
  // the notice that the tests below check.
  bool blocks_leaving() {
    bool blocks = false;
    win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
      blocks = app.app().global<EditorAppHooks>().diagram_editor_blocks_leaving(e, cx);
    });
    return blocks;
  }
};

// Seven blocks: 0 heading, 1 flowchart TD, 2 js code, 3 pie, 4 indented code, 5 flowchart LR, 6
// "End". The Mermaid blocks 1, 3 and 5 have ordinals 0, 1 and 2; the two other code blocks are
// there to catch a count that includes them.
constexpr const char* kThreeDiagrams =
    "# Title\n\n```mermaid\nflowchart TD\n    a --> b\n```\n\n```js\nlet x = 1;\n```\n\n"
    "```mermaid\npie\n    \"A\" : 1\n```\n\n    indented code\n\n```mermaid\nflowchart LR\n    p --> q\n```\n\nEnd\n";

TEST_F(FlowchartWindow, EditingTheThirdDiagramWritesOnlyItsFence) {
  open(kThreeDiagrams);
  ASSERT_EQ(block_count(), 7u);
  edit_diagram(5);
  ASSERT_TRUE(editor_open());
  EXPECT_TRUE(w().diagram_editor_open);
  // Block 5 is the third Mermaid block, hence ordinal 2. Counting code blocks of every kind would
  // give 4.
  EXPECT_EQ(state().ordinal, 2u);
  EXPECT_EQ(editor().source, "flowchart LR\n    p --> q\n");
  commit("flowchart LR\n    p --> q\n    q --> r\n");
  EXPECT_EQ(block(5).text, "flowchart LR\n    p --> q\n    q --> r\n");
  // The whole source is compared, so a stray change to another fence, the blank lines or the
  // indented code would fail here too.
  EXPECT_EQ(source(),
            "# Title\n\n```mermaid\nflowchart TD\n    a --> b\n```\n\n```js\nlet x = 1;\n```\n\n"
            "```mermaid\npie\n    \"A\" : 1\n```\n\n    indented code\n\n```mermaid\nflowchart LR\n    p --> q\n"
            "    q --> r\n```\n\nEnd\n");
  EXPECT_EQ(w().status_message, "Diagram updated");
  // Done closes the editor; every change is already in the document and
  // undoes as one step.
  emit_from_editor(Event{Event::Done{}});
  EXPECT_FALSE(editor_open());
  EXPECT_FALSE(w().diagram_editor_open);
  // The editor is already closed, so this undo goes to the document itself and must take back the
  // commit in one step.
  undo();
  app.run_until_parked();
  EXPECT_EQ(source(), kThreeDiagrams);
}

// Covers the round trip: window Undo, editor event, document undo, and then the refresh that
// brings the restored block text back into the editor.
TEST_F(FlowchartWindow, TheWindowsUndoReachesTheEditorAndUndoesTheDocument) {
  open(kThreeDiagrams);
  edit_diagram(5);
  commit("flowchart LR\n    p --> r\n");
  // The panel took the focus when it was drawn; the window's Undo goes to
  // the editor, which asks the window to undo the document.
  ASSERT_TRUE(editor().focus_handle.is_focused(win->window()));
  undo();
  app.run_until_parked();
  EXPECT_EQ(source(), kThreeDiagrams);
  // The editor holds its own copy of the text. Were it not refreshed after the undo, its next
  // change would be computed from text the block no longer has.
  EXPECT_EQ(editor().source, "flowchart LR\n    p --> q\n");
  redo();
  app.run_until_parked();
  EXPECT_EQ(block(5).text, "flowchart LR\n    p --> r\n");
  EXPECT_EQ(editor().source, "flowchart LR\n    p --> r\n");
}

// The write is conditional on the old text. The block now says "a --> c" while the reported change
// starts from "a --> b", so it must be turned down and the editor given the block's current text.
TEST_F(FlowchartWindow, ABlockChangedElsewhereIsNotOverwritten) {
  open(kThreeDiagrams);
  edit_diagram(1);
  ASSERT_TRUE(editor_open());
  // The block changes underneath the editor, then the editor reports a
  // change computed from the old text.
  edit(1, [](be::BlockEditor& b, Context<be::BlockEditor>& c, Window&) {
    b.set_mermaid_source("flowchart TD\n    a --> c\n", c);
  });
  bool written = true;
  win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
    // Ordinal 0 is the first Mermaid block, which is block 1 in the document. The stale text is
    // passed directly because an editor that had been refreshed would no longer report it.
    written = fw::write_back_diagram(e, 0, "flowchart TD\n    a --> b\n", "flowchart TD\n    a --> z\n", true, cx);
  });
  EXPECT_FALSE(written);
  EXPECT_EQ(w().status_message, "Diagram changed elsewhere. Reloaded its current source.");
  EXPECT_EQ(block(1).text, "flowchart TD\n    a --> c\n");
  EXPECT_EQ(editor().source, "flowchart TD\n    a --> c\n");
}

TEST_F(FlowchartWindow, ReadOnlyBlockOpensNoEditor) {
  open(kThreeDiagrams);
  edit(1, [](be::BlockEditor& b, Context<be::BlockEditor>&, Window&) { b.read_only = true; });
  // Calls the entry point directly, so the refusal is shown to come from open_diagram_editor and
  // not from the block's menu.
  win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) { fw::open_diagram_editor(e, 1, window, cx); });
  EXPECT_FALSE(editor_open());
}

// A draft that was never given any text is treated by Done like a cancel: the editor closes, and
// no empty Mermaid fence appears in the source.
TEST_F(FlowchartWindow, BlankDraftDoneInsertsNothing) {
  open("One\n\nTwo\n");
  open_gallery();
  ASSERT_TRUE(editor_open());
  EXPECT_TRUE(editor().is_new_diagram);
  EXPECT_TRUE(editor().shows_gallery());
  emit_from_editor(Event{Event::Done{}});
  EXPECT_FALSE(editor_open());
  EXPECT_EQ(source(), "One\n\nTwo\n");
  EXPECT_EQ(block_count(), 2u);
}

TEST_F(FlowchartWindow, DraftDoneInsertsTheExampleAfterTheAnchor) {
  open("One\n\nTwo\n");
  // The focused block becomes the anchor. With block 0 focused, the new diagram has to land at
  // index 1, between "One" and "Two".
  focus_block(0);
  open_gallery();
  state().editor->update(app.app(), [](fe::FlowchartEditor& f, Context<fe::FlowchartEditor>& c) {
    f.start_from_example("pie\n    \"A\" : 1", c);
  });
  app.run_until_parked();
  // Nothing reaches the document before Done.
  EXPECT_EQ(source(), "One\n\nTwo\n");
  EXPECT_EQ(state().draft->text, "pie\n    \"A\" : 1");
  emit_from_editor(Event{Event::Done{}});
  EXPECT_FALSE(editor_open());
  ASSERT_EQ(block_count(), 3u);
  // The draft text had no final newline; the inserted block has one, which puts the closing fence
  // on its own line in the source.
  EXPECT_EQ(block(1).text, "pie\n    \"A\" : 1\n");
  EXPECT_NE(source().find("One\n\n```mermaid\npie\n    \"A\" : 1\n```\n"), std::string::npos) << source();
  EXPECT_TRUE(source().ends_with("Two\n")) << source();
}

TEST_F(FlowchartWindow, DocumentChangedWhileDraftOpenKeepsTheDraft) {
  open("One\n\nTwo\n");
  open_gallery();
  commit("pie\n    \"A\" : 1");
  // Appends to "Two" at offset 3 in block 1, which is enough to make the document differ from the
  // one the draft was opened on.
  type(1, 3, "!");
  emit_from_editor(Event{Event::Done{}});
  ASSERT_TRUE(editor_open());
  EXPECT_EQ(editor().status,
            "The document changed while this draft was open. Copy the Mermaid source before cancelling and reopening "
            "it.");
  // Done must neither insert nor close here: the draft is still the sole copy of the user's
  // diagram.
  EXPECT_EQ(block_count(), 2u);
  // Cancel discards it without asking.
  emit_from_editor(Event{Event::Cancel{}});
  EXPECT_FALSE(editor_open());
  EXPECT_EQ(source(), "One\n\nTwo!\n");
}

// Two commits make two draft states. One Undo goes from "A" : 2 back to "A" : 1 and one Redo
// returns to 2, while the document stays at "One" throughout.
TEST_F(FlowchartWindow, DraftUndoAndRedoStayInTheDraft) {
  open("One\n");
  open_gallery();
  commit("pie\n    \"A\" : 1");
  commit("pie\n    \"A\" : 2");
  emit_from_editor(Event{Event::Undo{}});
  EXPECT_EQ(state().draft->text, "pie\n    \"A\" : 1");
  EXPECT_EQ(editor().source, "pie\n    \"A\" : 1");
  emit_from_editor(Event{Event::Redo{}});
  EXPECT_EQ(editor().source, "pie\n    \"A\" : 2");
  EXPECT_EQ(source(), "One\n");
}

TEST_F(FlowchartWindow, LeavingIsRefusedWhileADraftIsOpen) {
  open("One\n");
  EXPECT_FALSE(blocks_leaving());
  open_gallery();
  EXPECT_TRUE(blocks_leaving());
  EXPECT_EQ(editor().status, "Finish this diagram with Done or discard it with Cancel before leaving the document.");
  emit_from_editor(Event{Event::Cancel{}});
  EXPECT_FALSE(blocks_leaving());
}

// The document has no unsaved changes, so the refusal can come only from the draft and not from a
// save question.
TEST_F(FlowchartWindow, TheLeaveSequenceStopsAtAnOpenDraft) {
  open("One\n");
  open_gallery();
  bool acted = false;
  nuv::file_lifecycle::LeaveOutcome outcome;
  win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    outcome = nuv::file_lifecycle::leave_document(
        e, "Save changes before opening another document?",
        [&](EditorApp&, Window&, Context<EditorApp>&) { return acted = true; }, window, cx);
  });
  EXPECT_EQ(outcome.start, nuv::file_lifecycle::LeaveStart::Refused);
  EXPECT_FALSE(acted);
  EXPECT_EQ(editor().status, "Finish this diagram with Done or discard it with Cancel before leaving the document.");
}

// The draft is opened after the leave sequence has already passed its first check and is waiting
// for an answer. The sequence therefore has to ask the diagram editor again once the answer
// arrives, or the draft would be lost.
TEST_F(FlowchartWindow, AnAnswerGivenWhileADraftIsOpenDoesNothing) {
  open("One\n");
  type(0, 3, "!");  // unsaved: leaving asks first
  bool acted = false;
  win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    (void)nuv::file_lifecycle::leave_document(
        e, "Save changes before opening another document?",
        [&](EditorApp&, Window&, Context<EditorApp>&) { return acted = true; }, window, cx);
  });
  open_gallery();  // while the question is open
  // Taken after the gallery opened, so that the comparison at the end shows just what the answer
  // did to the window's own status line.
  const std::string status = w().status_message;
  ASSERT_TRUE(app.dialogs().press_button(1));  // "Don't Save"
  app.run_until_parked();
  EXPECT_FALSE(acted);
  EXPECT_EQ(editor().status, "Finish this diagram with Done or discard it with Cancel before leaving the document.");
  EXPECT_EQ(w().status_message, status);
}

TEST_F(FlowchartWindow, ClosingTheWindowDropsTheDraftWithoutANotice) {
  open("One\n");
  type(0, 3, "!");  // unsaved: closing asks before the window goes
  open_gallery();
  commit("pie\n    \"A\" : 1");
  win->update([](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    nuv::file_lifecycle::close_window_with_prompt(e, window, cx);
  });
  app.run_until_parked();
  EXPECT_FALSE(state().editor.has_value());
  // Exactly one dialog request: a second one would mean that the draft had raised a question of
  // its own.
  EXPECT_FALSE(state().draft.has_value());
  // The unsaved-changes question was asked; the diagram was not in its way.
  EXPECT_EQ(app.dialogs().requests().size(), 1u);
}

TEST_F(FlowchartWindow, LayoutPreferenceReachesEveryWindow) {
  auto second = app.open_window_with<EditorApp>(
      [](Window& w, App& a) {
        return a.new_entity<EditorApp>([&](Context<EditorApp>& cx) { return EditorApp::create(w, cx, std::nullopt); });
      },
      Size{600, 400});
  open("```mermaid\nflowchart LR\n    a --> b\n```\n");
  // Kept to show that the other window takes over the preference silently, without a message about
  // a choice made elsewhere.
  const std::string second_status = second.root(app.app()).status_message;
  emit(0, be::BlockEditorEvent{be::events::SetDiagramLayout{1}});
  EXPECT_TRUE(w().mermaid_adapt_to_page);
  EXPECT_TRUE(block(0).mermaid_adapt_to_page());
  EXPECT_TRUE(second.root(app.app()).mermaid_adapt_to_page);
  EXPECT_EQ(second.root(app.app()).status_message, second_status);
}

// Counterpart of the draft tests: block edits are written to the document at once, so leaving
// loses nothing that the ordinary save question does not cover.
TEST_F(FlowchartWindow, BlockEditingDoesNotBlockLeaving) {
  open(kThreeDiagrams);
  edit_diagram(1);
  ASSERT_TRUE(editor_open());
  EXPECT_FALSE(blocks_leaving());
}

TEST_F(FlowchartWindow, DeletedBlockClosesTheEditorAndUndoFollowsTheBlock) {
  open(kThreeDiagrams);
  edit_diagram(5);
  commit("flowchart LR\n    p --> r\n");
  // Undo of the window restores the block, and the editor follows it.
  undo();
  app.run_until_parked();
  ASSERT_TRUE(editor_open());
  EXPECT_EQ(editor().source, "flowchart LR\n    p --> q\n");
  // Removing the second diagram makes the editor follow the next one by
  // position; removing the last diagram closes it.
  open("```mermaid\npie\n```\n");
  win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) { fw::refresh_diagram_editor(e, cx); });
  EXPECT_FALSE(editor_open());
}

TEST_F(FlowchartWindow, RemovedBlockKeepsAnOpenLabelReadOnlyWithOneNotice) {
  open(kThreeDiagrams);
  edit_diagram(1);
  // Lets the delayed rendering run first; the label edit that follows is started on node "a" of
  // the rendered diagram.
  app.advance_clock(std::chrono::milliseconds(fe::kRenderDelayMs));
  app.run_until_parked();
  state().editor->update(app.app(), [](fe::FlowchartEditor& f, Context<fe::FlowchartEditor>& c) {
    f.begin_label_edit(fe::LabelTarget::make_node("a"), c);
  });
  ASSERT_TRUE(editor().label_edit);
  // The diagram's block goes (the document is replaced without it).
  win->update([](EditorApp& e, Window&, Context<EditorApp>& cx) { e.replace_document_from_markdown("Text\n", cx); });
  win->update([](EditorApp& e, Window&, Context<EditorApp>& cx) { fw::refresh_diagram_editor(e, cx); });
  ASSERT_TRUE(editor_open());
  EXPECT_TRUE(editor().editing_unavailable);
  EXPECT_EQ(editor().source, "flowchart TD\n    a --> b\n");
  EXPECT_EQ(editor().status, "The diagram was removed. Your label is retained; copy it or cancel the label edit.");
  // Shown once: a later refresh does not bring it back after it was cleared.
  state().editor->update(app.app(), [](fe::FlowchartEditor& f, Context<fe::FlowchartEditor>&) { f.status.clear(); });
  win->update([](EditorApp& e, Window&, Context<EditorApp>& cx) { fw::refresh_diagram_editor(e, cx); });
  EXPECT_EQ(editor().status, "");
}

TEST_F(FlowchartWindow, TheEditorFollowsTheBlocksLockAndTheDraftsAnchor) {
  open(kThreeDiagrams);
  edit_diagram(1);
  // Writing the field directly sends no notification, so the refresh is called by hand on the next
  // line.
  edit(1, [](be::BlockEditor& b, Context<be::BlockEditor>&, Window&) { b.read_only = true; });
  win->update([](EditorApp& e, Window&, Context<EditorApp>& cx) { fw::refresh_diagram_editor(e, cx); });
  EXPECT_TRUE(editor().editing_unavailable);
  // Ends the block editing first, since a window has at most one diagram editor and the gallery
  // needs its place.
  emit_from_editor(Event{Event::Done{}});
  // A draft whose anchor block is locked is read-only.
  focus_block(0);
  open_gallery();
  ASSERT_TRUE(editor_open());
  EXPECT_FALSE(editor().editing_unavailable);
  edit(0, [](be::BlockEditor& b, Context<be::BlockEditor>&, Window&) { b.read_only = true; });
  win->update([](EditorApp& e, Window&, Context<EditorApp>& cx) { fw::refresh_diagram_editor(e, cx); });
  EXPECT_TRUE(editor().editing_unavailable);
}

TEST_F(FlowchartWindow, AnotherDocumentClosesTheEditor) {
  open(kThreeDiagrams);
  edit_diagram(1);
  ASSERT_TRUE(editor_open());
  // The next document has a diagram at the same position: the editor does
  // not take it for its own.
  win->update([](EditorApp& e, Window&, Context<EditorApp>& cx) {
    // Ordinal 0 also exists in the next document, so the text lookup alone would succeed and
    // attach the editor to the pie chart. The changed epoch is what tells the two documents apart.
    ++e.document_epoch;
    e.replace_document_from_markdown("```mermaid\npie\n```\n", cx);
  });
  app.run_until_parked();
  EXPECT_FALSE(editor_open());
  EXPECT_FALSE(w().diagram_editor_open);
  EXPECT_EQ(block(0).text, "pie\n");
}

TEST_F(FlowchartWindow, ErrorPositionOpensSourceAtTheLine) {
  open("Intro\n\n```mermaid\nflowchart TD\n  a -->\n```\n");
  emit(1, be::BlockEditorEvent{be::events::ShowMermaidErrorInSource{2, 5}});
  EXPECT_EQ(w().view_mode, ViewMode::Source);
  const auto& editor = w().source_editor.read(app.app());
  const std::size_t caret = std::string_view("Intro\n\n```mermaid\nflowchart TD\n  a ").size();
  // The caret is 7 + 11 + 13 + 4 = 35: the intro with its blank line, the opening fence, the first
  // body line and "  a ". Equal ends mean a caret without a selection.
  EXPECT_EQ(editor.selected_range(), std::make_pair(caret, caret));
}

TEST_F(FlowchartWindow, HandlersInstalledBeforeStillSeeDiagramEvents) {
  int seen = 0;
  // The assignment replaces the handler the fixture installed, so the second install finds only
  // this counter in place and has to call it as well as doing its own work.
  app.app().global<EditorAppHooks>().handle_diagram_event =
      [&seen](EditorApp&, std::size_t, const be::BlockEditorEvent&, Window&, Context<EditorApp>&) { ++seen; };
  fw::install_flowchart(app.app());
  open("```mermaid\npie\n```\n\nText\n");
  emit(0, be::BlockEditorEvent{be::events::OpenMermaidHelp{}});
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(w().status_message, "Opened Mermaid Quick Help");
}

TEST_F(FlowchartWindow, QuickHelpShowsTheSidePanel) {
  open("```mermaid\npie\n```\n\nText\n");
  // Hidden first, so that the expectation below cannot pass on the default state.
  win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.show_right_sidebar = false; });
  emit(0, be::BlockEditorEvent{be::events::OpenMermaidHelp{}});
  EXPECT_TRUE(w().show_right_sidebar);
  EXPECT_EQ(w().focused_block, std::optional<std::size_t>(0));
  EXPECT_EQ(w().status_message, "Opened Mermaid Quick Help");
}

}  // namespace
}  // namespace nuv::editor_app::testing
