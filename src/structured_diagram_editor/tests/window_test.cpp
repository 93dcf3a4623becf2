// The structured editor opened from a document's Mermaid block through the
// main window: its changes reach the block's fence, and its proposals come
// back answered by the document.
#include <gtest/gtest.h>

#include <chrono>

#include "editor_app/tests/window.h"
#include "editor_app_flowchart/flowchart_window.h"
#include "structured_diagram_editor/host.h"
#include "structured_diagram_editor/preview.h"

namespace nuv::editor_app::testing {
namespace {

namespace fw = editor_app_flowchart;
namespace fe = flowchart_editor;
namespace sd = structured_diagram_editor;
using K = be::MermaidMenuAction::Kind;

// The helpers below reach the live editor through the window's state on each call, so a check made
// after an update sees the current entity and text rather than an earlier copy.
class StructuredWindow : public WindowFixture, public ::testing::Test {
 protected:
  // The hooks global is set only when absent, so one that is already registered keeps its
  // contents. It is in place before either editor is installed.
  StructuredWindow() {
    if (!app.app().has_global<EditorAppHooks>()) app.app().set_global(EditorAppHooks{});
    fw::install_flowchart(app.app());
    sd::install_structured_editor(app.app());
  }
  fw::DiagramEditorState& state() { return fw::diagram_editor_state(app.app(), w().window_id); }
  const fe::FlowchartEditor& host() { return state().editor->read(app.app()); }
  // Dereferences the embedded editor unchecked, so a diagram must already be open; both tests
  // assert host().structured_editor before they use it.
  Entity<sd::StructuredDiagramEditor> structured() { return *sd::embedded_entity(*host().structured_editor); }
  const sd::StructuredDiagramEditor& inner() { return structured().read(app.app()); }
  // Runs the menu action on block i directly, then settles so that the opened editor has had time
  // to produce its first preview.
  void edit_diagram(std::size_t i) {
    edit(i, [&](be::BlockEditor& e, Context<be::BlockEditor>& c, Window& window) {
      be::MermaidMenuAction action;
      action.kind = K::EditDiagram;
      e.run_mermaid_action(action, window, c);
    });
    settle();
  }
  // The order matters: the first run lets queued work start its delay, the clock step makes that
  // delay expire, and the second run carries out what became due.
  void settle() {
    app.run_until_parked();
    app.advance_clock(std::chrono::milliseconds(sd::kPreviewDelayMs));
    app.run_until_parked();
  }
  // Settles after f returns, so document answers and preview results are there for the checks that
  // follow, but not yet inside f itself.
  template <class F>
  void inner_update(F&& f) {
    structured().update(app.app(), std::forward<F>(f));
    settle();
  }
};

// Three blocks: heading, fence and closing paragraph, which makes the diagram block 1.
constexpr const char* kDocument = "# Pets\n\n```mermaid\npie\n    \"Dogs\" : 3\n```\n\nEnd\n";

TEST_F(StructuredWindow, EditDiagramOnAPieBlockOpensTheStructuredEditor) {
  open(kDocument);
  ASSERT_EQ(block_count(), 3u);
  edit_diagram(1);
  ASSERT_TRUE(state().editor.has_value());
  ASSERT_TRUE(host().structured_editor);
  // The editor gets the fence's body without the fence lines, but with the final newline.
  EXPECT_EQ(inner().source_text, "pie\n    \"Dogs\" : 3\n");
  EXPECT_FALSE(inner().source_mode);
  EXPECT_TRUE(win->bounds("structured-done").has_value());

  // An applied edit is written into the block at once.
  inner_update([](sd::StructuredDiagramEditor& e, Context<sd::StructuredDiagramEditor>& cx) {
    // Item 0 is the only slice and its first property input holds the label, so Dogs becomes
    // Wolves while the value stays 3.
    e.select_item(0, cx);
    e.property_inputs[0].update(cx.app(), [](source_editor::MarkupEditor& m, Context<source_editor::MarkupEditor>& c) {
      m.set_text("Wolves", c);
    });
    e.apply_properties(cx);
  });
  EXPECT_EQ(block(1).text, "pie\n    \"Wolves\" : 3\n");
  // Comparing the whole document shows that the heading, the fence lines and the last paragraph
  // are untouched.
  EXPECT_EQ(source(), "# Pets\n\n```mermaid\npie\n    \"Wolves\" : 3\n```\n\nEnd\n");

  // A proposed slice is accepted by the document and the answer comes back.
  ASSERT_FALSE(inner().preview_stale);
  // The streamed message is evaluated only when the assertion fails, so the error is dereferenced
  // only when there is one.
  ASSERT_FALSE(inner().preview_error) << *inner().preview_error;
  Window& window = win->window();
  inner_update([&](sd::StructuredDiagramEditor& e, Context<sd::StructuredDiagramEditor>& cx) {
    // A fatal assertion returns from the lambda alone; inner_update still settles and the checks
    // after it still run.
    ASSERT_TRUE(e.open_pie_add(window, cx)) << e.status;
    // Input 1 is the value. The label is left at its default, which is why the block gains "New
    // category" below.
    e.pie_add->inputs[1].update(cx.app(), [](source_editor::MarkupEditor& m, Context<source_editor::MarkupEditor>& c) {
      m.set_text("2", c);
    });
    e.apply_pie_add(cx);
  });
  EXPECT_EQ(block(1).text, "pie\n    \"Wolves\" : 3\n    \"New category\" : 2\n");
  // An empty pending_move means that the document's answer has arrived, and an empty pie_add that
  // the form has closed.
  EXPECT_FALSE(inner().pending_move.has_value());
  EXPECT_FALSE(inner().pie_add.has_value());
  EXPECT_EQ(inner().notice, "Slice added. Its geometry follows the numeric value.");
  EXPECT_EQ(inner().source_text, block(1).text);
}

TEST_F(StructuredWindow, ANewCardIsWrittenThenNamedInTheBlock) {
  open("# Board\n\n```mermaid\nkanban\n  todo[Todo]\n    a[A]\n  done[Done]\n```\n");
  edit_diagram(1);
  ASSERT_TRUE(host().structured_editor);
  ASSERT_TRUE(inner().preview_geometry.has_value()) << inner().preview_error.value_or("");
  Window& window = win->window();
  inner_update([&](sd::StructuredDiagramEditor& e, Context<sd::StructuredDiagramEditor>& cx) {
    e.select_item(1, cx);
    e.contextual_add(window, cx);
  });
  ASSERT_TRUE(inner().inline_edit.has_value()) << inner().status;
  EXPECT_FALSE(inner().inline_edit->new_node);  // the document accepted the card
  EXPECT_EQ(inner().status, "Item added. Edit its text, or press Escape to keep the default.");
  EXPECT_EQ(inner().source_text, block(1).text);
  const std::size_t cards = block(1).text.size();
  // The card is already in the block under its default label, before any name is typed.
  EXPECT_GT(cards, std::string("kanban\n  todo[Todo]\n    a[A]\n  done[Done]\n").size());
  inner_update([&](sd::StructuredDiagramEditor& e, Context<sd::StructuredDiagramEditor>& cx) {
    e.inline_edit->input.update(cx.app(), [](source_editor::MarkupEditor& m, Context<source_editor::MarkupEditor>& c) {
      m.set_text("Write tests", c);
    });
    e.apply_inline_edit(cx);
  });
  EXPECT_FALSE(inner().inline_edit.has_value()) << inner().status;
  EXPECT_EQ(inner().status, "Label updated.");
  EXPECT_NE(block(1).text.find("[Write tests]"), std::string::npos) << block(1).text;
  EXPECT_EQ(block(1).text.find("[Write tests]"), block(1).text.find("  done") - std::string("[Write tests]\n").size())
      << block(1).text;
  // The card and its name are one undo step.
  undo();
  // The undo does not go through inner_update, so it needs its own settling.
  settle();
  EXPECT_EQ(block(1).text, "kanban\n  todo[Todo]\n    a[A]\n  done[Done]\n");
}

}  // namespace
}  // namespace nuv::editor_app::testing
