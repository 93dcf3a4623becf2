// The everyday editing gestures through the program's main window, headless:
// a document opened from disk, keys and clicks as the key map and the views
// take them, and the bytes that Ctrl+S writes back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_runtime/key_map.h"
#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "editor_app/editor_app.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "nuv/editor_program.h"
#include "platform/ui/test/test_app.h"
#include "text_input/text_input.h"

namespace {

namespace ui = platform::ui;
namespace ar = app_runtime;
namespace be = block_editor;
using nuv::editor_app::EditorApp;

class Gestures : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("nuv-gestures-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "config");
    ::unsetenv("APPDATA");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    nuv_program::prepare_application(t.app());
    ar::install_key_map(t.app());
    ar::show_main_window(slot, t.app());
    t.run_until_parked();
    window.emplace(t, *slot->window);
  }
  void TearDown() override {
    window.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Opens `text` as a file of the folder, as File > Open does.
  void open(const std::string& text, const std::string& name = "doc.md") {
    path_ = dir_ / name;
    std::ofstream(path_, std::ios::binary) << text;
    update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      nuv::file_lifecycle::open_path_with_prompt(e, path_.string(), w, cx);
    });
    ASSERT_EQ(editor().saved_path, path_.string()) << editor().status_message;
    // Editing is locked until the reader unlocks it, as a new user does.
    if (!editor().editing_enabled) {
      window->click("status:document-lock");
      t.run_until_parked();
    }
    ASSERT_TRUE(editor().editing_enabled);
  }
  template <class F>
  void update(F&& f) {
    ui::WindowHandle<EditorApp>(*slot->window).update(t.app(), std::forward<F>(f));
    t.run_until_parked();
  }
  const EditorApp& editor() { return *static_cast<EditorApp*>(t.app().window(*slot->window)->root().entity.cell()->value); }
  const be::BlockEditor& block(std::size_t i) { return editor().block_editors.at(i).read(t.app()); }
  void keys(std::string_view k) {
    window->keystrokes(k);
    t.run_until_parked();
  }
  void type(std::string_view text) {
    window->type(text);
    t.run_until_parked();
  }
  // The point of byte `offset` of block `i`'s text, a little into its row.
  ui::Point point_of(std::size_t i, std::size_t offset) {
    const be::BlockEditor& b = block(i);
    EXPECT_TRUE(b.text_bounds) << "block " << i << " was not drawn";
    const auto at = b.caret_position(offset);
    EXPECT_TRUE(at) << "no caret position for " << offset;
    if (!b.text_bounds || !at) return {};
    return {b.text_bounds->left() + at->x + 2, b.text_bounds->top() + at->y + b.line_height() / 2};
  }
  void click(std::size_t i, std::size_t offset, int count = 1) {
    const ui::Point p = point_of(i, offset);
    for (int c = 1; c <= count; ++c) window->click_at(p, {}, c);
    t.run_until_parked();
  }
  // Ctrl+S and the file's bytes afterwards.
  std::string saved() {
    keys("ctrl-s");
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::size_t undo_steps() { return editor().history.undo_stack().size(); }

  std::filesystem::path dir_, path_;
  ui::test::TestApp t;
  ar::MainWindowSlot slot = ar::make_main_window_slot();
  std::optional<ui::test::AnyTestWindow> window;
};

TEST_F(Gestures, ADoubleClickSelectsTheWordAndTheKeysStyleIt) {
  open("Alpha beta gamma\n\nNext paragraph.\n");
  click(0, 7, 2);
  EXPECT_EQ(block(0).selection, (be::Selection{6, 10}));
  keys("ctrl-b");
  EXPECT_EQ(saved(), "Alpha **beta** gamma\n\nNext paragraph.\n");
  keys("ctrl-z");
  EXPECT_EQ(saved(), "Alpha beta gamma\n\nNext paragraph.\n");
  keys("ctrl-y");
  EXPECT_EQ(saved(), "Alpha **beta** gamma\n\nNext paragraph.\n");
  // A triple click takes the whole paragraph.
  click(1, 3, 3);
  EXPECT_EQ(block(1).selection, (be::Selection{0, 15}));
  keys("ctrl-i");
  EXPECT_EQ(saved(), "Alpha **beta** gamma\n\n*Next paragraph.*\n");
}

// Bold or italic over a selection with spaces at its ends styles the words
// inside them; a change the source cannot take leaves no undo step.
TEST_F(Gestures, StylesLeaveTheSpacesAroundASelectionOut) {
  struct Case {
    std::size_t start, end;
    const char* keys;
    const char* saved;
  } cases[] = {
      {5, 10, "ctrl-b", "Alpha **beta** gamma\n"},    // " beta"
      {6, 11, "ctrl-i", "Alpha *beta* gamma\n"},      // "beta "
      {4, 12, "ctrl-b", "Alph**a beta g**amma\n"},    // words and spaces inside stay
      {5, 6, "ctrl-b", "Alpha beta gamma\n"},         // spaces alone: nothing to style
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + std::string(" ") + std::to_string(c.start));
    open("Alpha beta gamma\n");
    click(0, c.start);
    window->mouse_down(point_of(0, c.start));
    window->mouse_move(point_of(0, c.end), ui::MouseButton::Left);
    window->mouse_up(point_of(0, c.end));
    t.run_until_parked();
    ASSERT_EQ(block(0).selection, (be::Selection{c.start, c.end}));
    const std::size_t steps = undo_steps();
    keys(c.keys);
    EXPECT_EQ(saved(), c.saved) << editor().status_message;
    EXPECT_EQ(undo_steps(), steps + (std::string(c.saved) == "Alpha beta gamma\n" ? 0 : 1));
    EXPECT_NE(editor().status_kind, 3) << editor().status_message;
  }
}

// The code of a code block ends with its last line: End stays on it, Enter
// there adds one line, and the block draws no line after the code.
TEST_F(Gestures, ACodeBlockEndsWithItsLastLine) {
  open("Intro\n\n```js\nlet a = 1;\nlet b = 2;\n```\n\nAfter\n");
  click(1, 2);
  keys("down end");
  EXPECT_EQ(block(1).selection, (be::Selection{21, 21}));
  type(" // two");
  EXPECT_EQ(saved(), "Intro\n\n```js\nlet a = 1;\nlet b = 2; // two\n```\n\nAfter\n");
  keys("end enter");
  type("c();");
  EXPECT_EQ(saved(), "Intro\n\n```js\nlet a = 1;\nlet b = 2; // two\nc();\n```\n\nAfter\n");
  // Three lines of code, three rows drawn.
  EXPECT_EQ(block(1).laid_out_lines.size(), 3u);
  // Delete at the very end takes nothing; Down leaves the block.
  keys("end delete");
  EXPECT_EQ(saved(), "Intro\n\n```js\nlet a = 1;\nlet b = 2; // two\nc();\n```\n\nAfter\n");
  keys("down");
  EXPECT_EQ(editor().focused_block, 2u);
}

// Tab goes from cell to cell, row after row; an edited row keeps the
// table's padding, and no other line changes.
TEST_F(Gestures, TabMovesThroughATableAndTheEditedRowKeepsItsPadding) {
  const std::string before = "Intro\n\n| Name  | Colour |\n|-------|--------|\n| fox   | red    |\n| owl   | grey   |\n";
  open(before);
  window->click_at(point_of(0, 5));
  keys("down");  // into the header row, the cell under the caret
  ASSERT_TRUE(block(1).table_if_any());
  const auto& cells = block(1).table().table_rows;
  auto focused = [&]() -> std::optional<be::TableCell> {
    return block(1).focused_table_cell(window->window());
  };
  ASSERT_EQ(focused(), (be::TableCell{0, 0}));
  keys("tab tab");
  EXPECT_EQ(focused(), (be::TableCell{1, 0}));
  type("date");
  keys("tab");
  EXPECT_EQ(focused(), (be::TableCell{1, 1}));
  type("brown");
  EXPECT_EQ(cells[1][0].read(t.app()).text, "foxdate");
  EXPECT_EQ(cells[1][1].read(t.app()).text, "redbrown");
  EXPECT_EQ(saved(), "Intro\n\n| Name  | Colour |\n|-------|--------|\n| foxdate | redbrown |\n| owl   | grey   |\n");
  // Shift+Tab goes back; a shorter text is padded to the column again.
  keys("shift-tab");
  EXPECT_EQ(focused(), (be::TableCell{1, 0}));
  keys("backspace backspace backspace backspace tab");
  keys("backspace backspace backspace backspace backspace");
  EXPECT_EQ(saved(), "Intro\n\n| Name  | Colour |\n|-------|--------|\n| fox   | red    |\n| owl   | grey   |\n");
  // The last cell keeps the caret; the first one too, backwards.
  keys("tab tab tab");
  EXPECT_EQ(focused(), (be::TableCell{2, 1}));
  keys("tab");
  EXPECT_EQ(focused(), (be::TableCell{2, 1}));
}

// Enter at the end of a list item and a paste into the new item, at once.
TEST_F(Gestures, APasteIntoANewListItem) {
  open("- first\n- second\n\nAfter\n");
  click(1, 6);
  keys("end enter");
  t.clipboard().write(ui::ClipboardItem::text("pasted words"));
  keys("ctrl-v");
  EXPECT_EQ(saved(), "- first\n- second\n- pasted words\n\nAfter\n") << editor().status_message;
  type(" more");
  EXPECT_EQ(saved(), "- first\n- second\n- pasted words more\n\nAfter\n") << editor().status_message;
  keys("ctrl-z ctrl-z");
  EXPECT_EQ(saved(), "- first\n- second\n- pasted words\n\nAfter\n");
}

}  // namespace
