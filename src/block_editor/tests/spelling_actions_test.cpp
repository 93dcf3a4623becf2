// The spelling menu of a block: what a right-button press opens, what the
// rows do, and how it closes. The checker is the thread's own spellchecker
// over the system word list; words added to the user dictionary go to a
// folder of this test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>

#include <unistd.h>

#include "host.h"
#include "spellcheck/spellcheck.h"

namespace block_editor::testing {
namespace {

// Drives a block's spelling menu through simulated presses, clicks and keys, and checks the block,
// the events it emitted and the dictionary file afterwards. The fixture points APPDATA at a folder
// named after the process before a test body runs, so that added words are written there, and
// removes it before and after each test. A test opens a block, focuses it and right-presses a byte
// offset, which the helpers turn into a window point from the block's current layout. Menu rows
// are then found by element ids built from the editor's entity id.
class SpellingMenu : public BlockFixture, public ::testing::Test {
 protected:
  SpellingMenu() {
    folder = std::filesystem::temp_directory_path() / ("nuv-spelling-menu-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    setenv("APPDATA", folder.c_str(), 1);
  }
  ~SpellingMenu() override { std::filesystem::remove_all(folder); }

  std::string id(std::string_view name) const {
    return std::string(name) + "#" + std::to_string(win->root(app).editor.entity_id());
  }
  std::string suggestion_id(size_t row) const {
    return "spelling-suggestion-" + std::to_string(win->root(app).editor.entity_id()) + "-" + std::to_string(row);
  }
  // The middle of the character at `offset` on the first row.
  Point point_at(size_t offset) const {
    // Dereferenced unchecked, so the block must be laid out and the offset must have a caret
    // position before this is called.
    const Point caret = *block().caret_position(offset);
    const Bounds text = text_bounds();
    // Two pixels right of the caret and half a line down, so the point falls inside the character
    // and not on the edge it shares with the one before.
    return {text.origin.x + caret.x + 2, text.origin.y + caret.y + block().line_height() / 2};
  }
  void right_press(size_t offset) {
    win->mouse_down(point_at(offset), MouseButton::Right);
    win->mouse_up(point_at(offset), MouseButton::Right);
  }
  // Gives an empty string when the file does not exist, so a search in the result then finds
  // nothing.
  std::string dictionary_file() const {
    std::ifstream in(folder / "NUV" / "spelling_dictionary.json");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Asks the checker afresh rather than the block's drawn marks. The byte range must match
  // exactly, with the end exclusive.
  bool flagged(std::string_view text, size_t start, size_t end) const {
    for (const auto& w : spellcheck::check_text(text).flagged)
      if (w.start == start && w.end == end) return true;
    return false;
  }

  std::filesystem::path folder;
};

TEST_F(SpellingMenu, OpensOnlyOnAFlaggedWordOfAnEditableTextBlock) {
  struct Case {
    const char* name;
    nd::BlockData block;
    size_t offset;
    bool read_only;
    bool opens;
  };
  // In "the recieve cat" the misspelt word covers bytes 4 to 11: offset 6 is inside it, 3 is the
  // space before it and 13 is inside "cat". The last two rows press the same offset 6, so only the
  // lock or the block kind can keep the menu shut.
  const Case cases[] = {
      {"misspelt word", paragraph("the recieve cat"), 6, false, true},
      {"correct word", paragraph("the recieve cat"), 13, false, false},
      {"space between words", paragraph("the recieve cat"), 3, false, false},
      {"read-only block", paragraph("the recieve cat"), 6, true, false},
      {"code block", nd::BlockData{nd::BlockType::code_block(), "the recieve cat", {}, nd::BlockAlignment::Left}, 6,
       false, false},
  };
  for (const Case& c : cases) {
    open(c.block);
    if (c.read_only) edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_read_only(true, cx); });
    focus();
    right_press(c.offset);
    EXPECT_EQ(block().spelling().spelling_menu_open, c.opens) << c.name;
    EXPECT_EQ(win->bounds(id("spelling-actions-menu")).has_value(), c.opens) << c.name;
    if (c.opens) {
      EXPECT_EQ(block().spelling().spelling_target, (ByteSpan{4, 11})) << c.name;
      EXPECT_EQ(block().spelling_word(), "recieve");
      // At the pointer, 2 px down and right.
      const Bounds menu = *win->bounds(id("spelling-actions-menu"));
      EXPECT_FLOAT_EQ(menu.origin.x, point_at(c.offset).x + 2);
      EXPECT_FLOAT_EQ(menu.origin.y, point_at(c.offset).y + 2);
      EXPECT_FLOAT_EQ(menu.size.width, 240);
      EXPECT_TRUE(block().spelling().spelling_menu_focus.is_focused(win->window())) << c.name;
      // The word list's nearest word comes first.
      EXPECT_TRUE(win->bounds(suggestion_id(0)));
      EXPECT_TRUE(win->bounds(id("spelling-add-to-dictionary")));
    }
    // Holds for every case: opening the menu, or declining to, emits no event.
    EXPECT_TRUE(numbers().empty()) << c.name;
  }
}

TEST_F(SpellingMenu, ASuggestionReplacesTheWordLikeATypedEdit) {
  open(paragraph("the recieve cat", {styled(0, 15, nd::InlineStyle::Kind::Bold)}));
  focus();
  right_press(6);
  ASSERT_TRUE(block().spelling().spelling_menu_open);
  // The expected word is read from the checker, since the order depends on the word list;
  // "receive" only has to be among the suggestions.
  const std::vector<std::string> suggestions = spellcheck::suggestions("recieve");
  ASSERT_FALSE(suggestions.empty());
  EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "receive"), suggestions.end());
  const std::string first = suggestions.front();
  clear_events();
  win->click(suggestion_id(0));
  EXPECT_EQ(block().text, "the " + first + " cat");
  // The caret lands behind the new word: with "receive" that is 4 + 7 = 11.
  EXPECT_EQ(block().selection, (Selection{4 + first.size(), 4 + first.size()}));
  // Still a single bold range over the whole text, whatever the new length: the inserted word
  // takes the style around it and does not split the range.
  EXPECT_EQ(block().ranges, (std::vector<nd::StyleRange>{styled(0, block().text.size(), nd::InlineStyle::Kind::Bold)}));
  EXPECT_EQ(numbers(), (std::vector<int>{44}));
  EXPECT_FALSE(block().spelling().spelling_menu_open);
  EXPECT_FALSE(block().spelling().spelling_target);
  EXPECT_TRUE(block().focus_handle.is_focused(win->window()));
}

TEST_F(SpellingMenu, TheMenuStaysInsideTheWindow) {
  open(paragraph("the recieve cat"));
  focus();
  // Resized before the press, so the menu is placed against the small window. A 240 px wide menu
  // must then start at x = 52 or less to end by 292, 8 px from the edge.
  win->resize(Size{300, 120});
  right_press(6);
  ASSERT_TRUE(block().spelling().spelling_menu_open);
  const Bounds menu = *win->bounds(id("spelling-actions-menu"));
  EXPECT_LE(menu.origin.x + menu.size.width, 300 - 8 + 0.5f);
  EXPECT_LE(menu.origin.y + menu.size.height, 120 - 8 + 0.5f);
  EXPECT_GE(menu.origin.y, 8 - 0.5f);
}

TEST_F(SpellingMenu, AddToDictionaryKeepsTheWordAndTheTextAndWritesTheFile) {
  open(paragraph("zqxwords and zqxwords"));
  focus();
  // The word must be unknown to the checker, or the press below would open no menu.
  ASSERT_TRUE(flagged(block().text, 0, 8));
  right_press(2);
  ASSERT_TRUE(block().spelling().spelling_menu_open);
  clear_events();
  win->click(id("spelling-add-to-dictionary"));
  EXPECT_FALSE(block().spelling().spelling_menu_open);
  EXPECT_EQ(block().text, "zqxwords and zqxwords");
  EXPECT_TRUE(numbers().empty());
  EXPECT_TRUE(spellcheck::user_dictionary_contains("zqxwords"));
  // Searched with its quotes, so a longer entry that contains the word does not match.
  EXPECT_NE(dictionary_file().find("\"zqxwords\""), std::string::npos);
  // Both occurrences lose their marks.
  EXPECT_FALSE(flagged(block().text, 0, 8));
  EXPECT_FALSE(flagged(block().text, 13, 21));
  EXPECT_TRUE(block().layout_cache);
  // The layout key carries the misspellings, so an empty list shows that the block was laid out
  // again without marks, not merely that the checker changed its answer.
  EXPECT_TRUE(block().layout_cache->key.misspellings.empty());
}

TEST_F(SpellingMenu, AWordThatCannotBeSavedClosesTheMenuAndStaysFlagged) {
  open(paragraph("qzvunsaved here"));
  focus();
  right_press(2);
  ASSERT_TRUE(block().spelling().spelling_menu_open);
  // The per-user folder cannot be made: a file stands in its place.
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of the statement, so the file is in place before the
  // click tries to save.
  std::ofstream(folder / "NUV") << "not a folder";
  win->click(id("spelling-add-to-dictionary"));
  EXPECT_FALSE(block().spelling().spelling_menu_open);
  EXPECT_TRUE(flagged(block().text, 0, 10));
  EXPECT_FALSE(spellcheck::user_dictionary_contains("qzvunsaved"));
}

TEST_F(SpellingMenu, EscapeAndAPressOutsideCloseWithoutAChange) {
  open(paragraph("the recieve cat"));
  focus();
  // A caret away from the pressed word shows that neither the right press nor Escape moves the
  // selection.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_caret(1, cx); });
  right_press(6);
  ASSERT_TRUE(block().spelling().spelling_menu_open);
  win->keystrokes("escape");
  EXPECT_FALSE(block().spelling().spelling_menu_open);
  EXPECT_TRUE(block().focus_handle.is_focused(win->window()));
  EXPECT_EQ(block().selection, (Selection{1, 1}));

  right_press(6);
  ASSERT_TRUE(block().spelling().spelling_menu_open);
  // Offset 13 is on the same row as the press, while the menu starts 2 px below that row's middle,
  // so this point is outside it.
  win->mouse_down(point_at(13), MouseButton::Left);
  win->mouse_up(point_at(13), MouseButton::Left);
  EXPECT_FALSE(block().spelling().spelling_menu_open);
  EXPECT_EQ(block().text, "the recieve cat");
}

TEST_F(SpellingMenu, AStaleTargetAppliesNothing) {
  open(paragraph("the recieve cat"));
  focus();
  right_press(6);
  ASSERT_TRUE(block().spelling().spelling_menu_open);
  // The text changed under the menu: the range now ends inside a character.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    // Sets the text directly and leaves the stored target at bytes 4 to 11. The last character
    // takes bytes 10 and 11, so the target's end falls between them.
    e.text = "the reciev\xC3\xA9";
    cx.notify();
  });
  EXPECT_EQ(block().spelling_word(), "");
  EXPECT_TRUE(win->bounds(id("spelling-no-suggestions")));
  clear_events();
  // Called directly because the menu now shows the row for no suggestions. The choice is dropped
  // without an event, yet the menu still closes.
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) { e.apply_spelling_choice("receive", win->window(), cx); });
  EXPECT_EQ(block().text, "the reciev\xC3\xA9");
  EXPECT_FALSE(block().spelling().spelling_menu_open);
  EXPECT_TRUE(numbers().empty());
}

}  // namespace
}  // namespace block_editor::testing
