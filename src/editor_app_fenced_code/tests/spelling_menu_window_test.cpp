// The spelling menu of a block in the main window: a suggestion is spliced
// into the Markdown source as one typed edit, and "Add to dictionary" keeps
// the source and writes the user dictionary in the per-user folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor_app/tests/window.h"
#include "spellcheck/spellcheck.h"

namespace {

using namespace nuv::editor_app::testing;

class SpellingMenuWindow : public WindowFixture, public ::testing::Test {
 protected:
  SpellingMenuWindow() {
    // The window's checker answers "pending" until its word list is built:
    // wait for the loader itself, however long a busy machine takes.
    if (spellcheck::word_list_loading()) {
      (void)spellcheck::WordListSource::system()->wait();
      (void)spellcheck::finish_word_list_loading();
    }
  }
  std::string block_id(std::size_t i) const { return std::to_string(w().block_editors.at(i).entity_id()); }
  // A right-button press on the character at `offset` of block i.
  void right_press(std::size_t i, std::size_t offset) {
    focus_block(i);
    const be::BlockEditor& b = block(i);
    const Point caret = *b.caret_position(offset);
    const Point at{b.text_bounds()->origin.x + caret.x + 2, b.text_bounds()->origin.y + caret.y + b.line_height() / 2};
    win->mouse_down(at, MouseButton::Right);
    win->mouse_up(at, MouseButton::Right);
  }
  std::string dictionary_file() const {
    std::ifstream in(std::filesystem::path(std::getenv("APPDATA")) / "NUV" / "spelling_dictionary.json");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(SpellingMenuWindow, ASuggestionIsSplicedIntoTheSource) {
  open("# Title\n\nWe recieve *mail* here.\n\nEnd\n");
  right_press(1, 5);
  ASSERT_TRUE(block(1).spelling().spelling_menu_open);
  const std::string first = spellcheck::suggestions("recieve").at(0);
  win->click("spelling-suggestion-" + block_id(1) + "-0");
  EXPECT_EQ(source(), "# Title\n\nWe " + first + " *mail* here.\n\nEnd\n");
  EXPECT_EQ(block(1).selection, (be::Selection{3 + first.size(), 3 + first.size()}));
  undo();
  EXPECT_EQ(source(), "# Title\n\nWe recieve *mail* here.\n\nEnd\n");
}

TEST_F(SpellingMenuWindow, AddToDictionaryWritesTheFileAndKeepsTheSource) {
  const std::string text = "Say qwvbnword twice: qwvbnword\n";
  open(text);
  right_press(0, 6);
  ASSERT_TRUE(block(0).spelling().spelling_menu_open);
  win->click("spelling-add-to-dictionary#" + block_id(0));
  EXPECT_EQ(source(), text);
  EXPECT_FALSE(block(0).spelling().spelling_menu_open);
  EXPECT_NE(dictionary_file().find("  \"qwvbnword\""), std::string::npos);
  EXPECT_TRUE(spellcheck::check_text(block(0).text).flagged.empty());
}

}  // namespace
