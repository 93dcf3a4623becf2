// Mermaid blocks in the window: the actions of a block change only the body
// of its fence in the document's source, and the source panel's start and
// end reach the status line.
#include <gtest/gtest.h>

#include "editor_app/tests/window.h"

namespace nuv::editor_app::testing {
namespace {

namespace be = block_editor;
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
};

TEST_F(MermaidWindow, AddNodeSplicesOnlyTheFenceBody) {
  open("Intro  \n\n```mermaid\nflowchart TD\nA --> B\n```\n\nEnd *x*\n");
  ASSERT_EQ(block_count(), 3u);
  act(1, K::AddNode);
  EXPECT_EQ(source(), "Intro  \n\n```mermaid\nflowchart TD\nA --> B\n    step[New node]\n```\n\nEnd *x*\n");
  EXPECT_EQ(w().status_message, "Editing Mermaid source");
  act(1, K::ToggleSourcePanel);
  EXPECT_EQ(w().status_message, "Mermaid source updated");
  EXPECT_EQ(source(), "Intro  \n\n```mermaid\nflowchart TD\nA --> B\n    step[New node]\n```\n\nEnd *x*\n");
  undo();
  app.run_until_parked();
  EXPECT_EQ(source(), "Intro  \n\n```mermaid\nflowchart TD\nA --> B\n```\n\nEnd *x*\n");
}

}  // namespace
}  // namespace nuv::editor_app::testing
