// Mermaid blocks in the window: the actions of a block change only the body
// of its fence in the document's source, and the source panel's start and
// end reach the status line.
#include <gtest/gtest.h>

#include "editor_app/tests/window.h"

namespace nuv::editor_app::testing {
namespace {

namespace be = block_editor;
namespace ev = block_editor::events;
using K = be::MermaidMenuAction::Kind;

class MermaidWindow : public WindowFixture, public ::testing::Test {
 protected:
  void act(std::size_t i, K kind) {
    edit(i, [&](be::BlockEditor& e, Context<be::BlockEditor>& c, Window& window) {
      be::MermaidMenuAction action;
      action.kind = kind;
      e.run_mermaid_action(action, window, c);
    });
  }
  // Types into the block's source panel at `offset`.
  void type_in_panel(std::size_t i, std::size_t offset, std::string_view text) {
    w().block_editors.at(i).read(app.app()).mermaid().source_editor->update(
        app.app(), [&](source_editor::MarkupEditor& m, Context<source_editor::MarkupEditor>& c) {
          m.move_to(offset, c);
          m.insert_text(text, c);
        });
    app.run_until_parked();
  }
  const source_editor::MarkupEditor& panel(std::size_t i) const {
    return w().block_editors.at(i).read(app.app()).mermaid().source_editor->read(app.app());
  }
  std::string panel_text(std::size_t i) const { return panel(i).text(); }
};

// The source panel writes each change as the body of the block's fence; a
// change the fence cannot take (a line that would close it, or a fence left
// open at the end of the text) is refused in that block alone: it shows its
// fence's text again, the source stays, and source editing goes on.
TEST_F(MermaidWindow, ThePanelPatchesOnlyTheFenceBody) {
  struct Case {
    const char* name;
    std::string source;
    std::string typed;  // after "pie\n"
    std::string expected;  // empty: refused
  };
  const Case cases[] = {
      {"a line", "A\n\n```mermaid\npie\n```\n\nB\n", "x", "A\n\n```mermaid\npie\nx\n```\n\nB\n"},
      {"three backticks in a backtick fence", "A\n\n```mermaid\npie\n```\n\nB\n", "```", ""},
      {"a tilde line in a backtick fence", "A\n\n```mermaid\npie\n```\n\nB\n", "~~~\n",
       "A\n\n```mermaid\npie\n~~~\n```\n\nB\n"},
      {"a tilde line in a tilde fence", "A\n\n~~~mermaid\npie\n~~~\n\nB\n", "~~~", ""},
      {"a backtick line in a tilde fence", "A\n\n~~~mermaid\npie\n~~~\n\nB\n", "```\n",
       "A\n\n~~~mermaid\npie\n```\n~~~\n\nB\n"},
      {"a fence left open at the end", "A\n\n```mermaid\npie\n", "x", ""},
  };
  for (ViewMode mode : {ViewMode::Flow, ViewMode::Pages}) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (mode == ViewMode::Flow ? ", Flow" : ", Pages");
      open(c.source);
      win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = mode; });
      act(1, K::ToggleSourcePanel);
      ASSERT_TRUE(block(1).mermaid().source_editing) << name;
      type_in_panel(1, 4, c.typed);
      ASSERT_EQ(block_count(), c.source.ends_with("B\n") ? 3u : 2u) << name;
      EXPECT_TRUE(block(1).mermaid().source_editing) << name;
      if (c.expected.empty()) {
        EXPECT_EQ(source(), c.source) << name;
        EXPECT_EQ(w().status_message, kMermaidNotPatched) << name;
        EXPECT_EQ(w().status_kind, 3) << name;
        EXPECT_EQ(block(1).text, "pie\n") << name;
        EXPECT_EQ(panel_text(1), "pie\n") << name;
        EXPECT_EQ(panel(1).selected.end, 4u) << name;
        // Source editing goes on.
        type_in_panel(1, 4, "y");
        if (c.source.ends_with("B\n")) {
          EXPECT_EQ(w().status_message, "") << name;
        }
      } else {
        EXPECT_EQ(source(), c.expected) << name;
        EXPECT_EQ(w().status_message, "") << name;
      }
      if (mode == ViewMode::Flow) {
        EXPECT_EQ(w().source_editor_text(app.app()), source()) << name;
      }
    }
  }
}

// A diagram in a quote or a list item has its body lines behind the same
// markers: the panel's changes keep them.
TEST_F(MermaidWindow, ThePanelKeepsTheMarkersOfANestedFence) {
  const std::pair<std::string, std::string> cases[] = {
      {"> ```mermaid\n> pie\n> ```\n", "> ```mermaid\n> pie\n> x\n> ```\n"},
      {"- item\n\n  ```mermaid\n  pie\n  ```\n", "- item\n\n  ```mermaid\n  pie\n  x\n  ```\n"},
  };
  for (const auto& [before, after] : cases) {
    open(before);
    const std::size_t m = block_count() - 1;
    act(m, K::ToggleSourcePanel);
    type_in_panel(m, 4, "x");
    EXPECT_EQ(source(), after);
    EXPECT_EQ(w().status_message, "");
  }
}

// After the panel wrote a body without its final line feed, the other edits
// of the document splice as before, and one Undo gives the diagram back.
TEST_F(MermaidWindow, EditsAfterThePanelKeepTheFence) {
  const std::string before = "A\n\n~~~mermaid\npie\n~~~\n\nB\n";
  open(before);
  act(1, K::ToggleSourcePanel);
  w().block_editors.at(1).read(app.app()).mermaid().source_editor->update(
      app.app(), [&](source_editor::MarkupEditor& m, Context<source_editor::MarkupEditor>& c) {
        m.select_range(0, 4, c);
        m.insert_text("pie\n\"a\" : 1", c);
      });
  app.run_until_parked();
  EXPECT_EQ(source(), "A\n\n~~~mermaid\npie\n\"a\" : 1\n~~~\n\nB\n");
  // The block holds the line feed the body ends with; the panel shows what was typed.
  EXPECT_EQ(block(1).text, "pie\n\"a\" : 1\n");
  EXPECT_EQ(panel_text(1), "pie\n\"a\" : 1");
  act(1, K::ToggleSourcePanel);
  EXPECT_EQ(w().status_message, "Mermaid source updated");
  type(0, 1, "!");
  EXPECT_EQ(w().status_message, "");
  emit(2, ev::SplitBlock{1});
  EXPECT_EQ(w().status_message, "");
  EXPECT_EQ(block_count(), 4u);
  type(3, 0, "C");
  EXPECT_EQ(source(), "A!\n\n~~~mermaid\npie\n\"a\" : 1\n~~~\n\nB\n\nC\n") << w().status_message;
  for (int k = 0; k < 4; ++k) undo();
  app.run_until_parked();
  EXPECT_EQ(source(), before);
}

TEST_F(MermaidWindow, AddNodeSplicesOnlyTheFenceBody) {
  open("Intro  \n\n```mermaid\nflowchart TD\nA --> B\n```\n\nEnd *x*\n");
  ASSERT_EQ(block_count(), 3u);
  act(1, K::AddNode);
  EXPECT_EQ(source(), "Intro  \n\n```mermaid\nflowchart TD\nA --> B\n    step[New node]\n```\n\nEnd *x*\n");
  // The change after the start of source editing clears its status, as typing does.
  EXPECT_EQ(w().status_message, "");
  act(1, K::ToggleSourcePanel);
  EXPECT_EQ(w().status_message, "Mermaid source updated");
  EXPECT_EQ(source(), "Intro  \n\n```mermaid\nflowchart TD\nA --> B\n    step[New node]\n```\n\nEnd *x*\n");
  undo();
  app.run_until_parked();
  EXPECT_EQ(source(), "Intro  \n\n```mermaid\nflowchart TD\nA --> B\n```\n\nEnd *x*\n");
}

}  // namespace
}  // namespace nuv::editor_app::testing
