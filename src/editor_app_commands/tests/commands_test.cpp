// The window commands through a headless window: formatting, find and
// replace, the table of contents, the edit lock and where a paste goes, the
// appearance commands, the window's preferences and the statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <fstream>
#include <sstream>

#include "app_runtime/key_map.h"
#include "app_state/settings.h"
#include "document_style/front_matter.h"
#include "document_style/library.h"
#include "editor_app/tests/window.h"
#include "editor_app/window_style.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_commands/commands.h"
#include "nuv_document/list_indent.h"
#include "editor_app_document_file/style_association.h"
#include "editor_modes/window_modes.h"

namespace editor_app_commands {
namespace {

using nuv::editor_app::ViewMode;
using nuv::editor_app::testing::WindowFixture;
namespace be = block_editor;
using Ctx = ui::Context<EditorApp>;

class Commands : public ::testing::Test {
 protected:
  Commands() {
    editor_app_chrome::install_chrome(f.app);
    editor_modes::install_mode_hooks(f.app);
    install_commands(f.app);
    f.win->update([](EditorApp& e, ui::Window& win, Ctx& cx) {
      editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, win, cx);
      cx.notify();
    });
  }
  const EditorApp& w() const { return f.w(); }
  ui::App& app() { return f.app.app(); }
  template <class F>
  void run(F fn) {
    f.win->update([&](EditorApp& e, ui::Window& win, Ctx& cx) { fn(e, win, cx); });
    f.app.run_until_parked();
  }
  void select(std::size_t block, std::size_t start, std::size_t end) {
    f.focus_block(block);
    f.edit(block, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c, ui::Window&) {
      b.selection = {start, end};
      b.reversed = false;
      c.notify();
    });
  }
  void set_field(bool find, std::string text) {
    run([&](EditorApp& e, ui::Window&, Ctx& cx) {
      (find ? e.find_input : e.replace_input).update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
        t.set_text(text, text_input::Placement::End, c);
      });
    });
  }
  std::size_t undo_steps() const { return w().history.undo_stack().size(); }
  void lock(bool locked) {
    run([&](EditorApp& e, ui::Window& win, Ctx& cx) { request_edit_unlock(e, !locked, win, cx); });
  }

  WindowFixture f;
};

// ---- Formatting ---------------------------------------------------------------------

TEST_F(Commands, FormattingActionsChangeTheFocusedBlockAndUndoInOneStep) {
  const std::string doc = "Alpha beta\n\n- item\n\n# Head\n";
  struct Case {
    const char* name;
    std::size_t block, start, end;
    std::function<void(ui::test::TestWindow<EditorApp>&)> act;
    std::string source;
  };
  const std::vector<Case> cases = {
      {"heading 2", 0, 0, 0, [](auto& w) { w.dispatch(be::SetHeading2{}); }, "## Alpha beta\n\n- item\n\n# Head\n"},
      {"paragraph from heading", 2, 0, 0, [](auto& w) { w.dispatch(be::SetParagraph{}); }, "Alpha beta\n\n- item\n\nHead\n"},
      {"bullet on bullet toggles", 1, 0, 0, [](auto& w) { w.dispatch(be::SetBulletList{}); }, "Alpha beta\n\nitem\n\n# Head\n"},
      {"ordered list", 0, 0, 0, [](auto& w) { w.dispatch(be::SetOrderedList{}); }, "1. Alpha beta\n\n- item\n\n# Head\n"},
      {"task list", 0, 0, 0, [](auto& w) { w.dispatch(be::SetTaskList{}); }, "* [ ] Alpha beta\n\n- item\n\n# Head\n"},
      {"quote", 0, 0, 0, [](auto& w) { w.dispatch(be::SetBlockquote{}); }, "> Alpha beta\n\n- item\n\n# Head\n"},
      {"numbered item from a bullet item", 1, 0, 0, [](auto& w) { w.dispatch(be::SetOrderedList{}); },
       "Alpha beta\n\n1. item\n\n# Head\n"},
      {"bold over a selection", 0, 0, 5, [](auto& w) { w.dispatch(be::ToggleBold{}); }, "**Alpha** beta\n\n- item\n\n# Head\n"},
      {"italic over a selection", 0, 6, 10, [](auto& w) { w.dispatch(be::ToggleItalic{}); }, "Alpha *beta*\n\n- item\n\n# Head\n"},
      {"code in a heading", 2, 0, 4, [](auto& w) { w.dispatch(be::ToggleCode{}); }, "Alpha beta\n\n- item\n\n# `Head`\n"},
      {"strikethrough", 1, 0, 4, [](auto& w) { w.dispatch(be::ToggleStrikethrough{}); }, "Alpha beta\n\n- ~~item~~\n\n# Head\n"},
  };
  // After a long run of paragraphs too, where only the block changed is read.
  std::string filler;
  for (int k = 0; k < 400; ++k) filler += "Filler " + std::to_string(k) + ".\n\n";
  for (const std::string& head : {std::string(), filler})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (head.empty() ? "" : " after 400 paragraphs"));
      f.open(head + doc);
      const std::size_t block = c.block + (head.empty() ? 0 : 400);
      select(block, c.start, c.end);
      const std::size_t steps = undo_steps();
      const std::uint64_t read = w().block_editors_read();
      c.act(*f.win);
      f.app.run_until_parked();
      EXPECT_EQ(f.source(), head + c.source) << w().status_message;
      EXPECT_EQ(undo_steps(), steps + 1);
      if (!head.empty()) {
        EXPECT_LE(w().block_editors_read() - read, 12u);
      }
      f.undo();
      EXPECT_EQ(f.source(), head + doc);
    }
}

// Ctrl+0 on an item parts its list and Ctrl+L on the paragraph joins the two
// again: the file is the list's own bytes, in a long list too without reading
// the text whole, and each undo goes one step back.
TEST_F(Commands, AnItemMadeAParagraphAndAnItemAgainGivesTheListBack) {
  const auto list_of = [](int count, const char* marker) {
    std::string out;
    for (int k = 0; k < count; ++k) out += std::string(marker) + "item " + std::to_string(k) + "\n";
    return out;
  };
  for (const auto& [list, marker] : {std::pair{list_of(6, "- "), "- "}, std::pair{list_of(3000, "- "), "- "},
                                     std::pair{list_of(3000, "* "), "* "}}) {
    SCOPED_TRACE(std::string(marker) + std::to_string(list.size()));
    f.open(list);
    select(3, 0, 0);
    f.win->dispatch(be::SetParagraph{});
    f.app.run_until_parked();
    std::string parted = list;
    parted.replace(parted.find(std::string(marker) + "item 3\n"), 2, "\n");
    ASSERT_EQ(f.source(), parted) << w().status_message;
    const std::uint64_t reads = w().markdown_source->whole_reads();
    f.win->dispatch(be::SetBulletList{});
    f.app.run_until_parked();
    EXPECT_EQ(f.source(), list) << w().status_message;
    if (list.size() > 1000) {
      EXPECT_EQ(w().markdown_source->whole_reads(), reads);
    }
    f.undo();
    EXPECT_EQ(f.source(), parted);
    f.undo();
    EXPECT_EQ(f.source(), list);
  }
}

// In Source mode a command changes the focused block as in the other views,
// and the Source editor shows the text it leaves.
TEST_F(Commands, ACommandInSourceModeShowsTheTextItLeaves) {
  f.open("Alpha beta\n\nGamma\n");
  select(1, 0, 0);
  run([](EditorApp& e, ui::Window&, Ctx&) { e.view_mode = ViewMode::Source; });
  run([](EditorApp& e, ui::Window& win, Ctx& cx) { set_block_type(e, nd::BlockType::heading(2), win, cx); });
  EXPECT_EQ(f.source(), "Alpha beta\n\n## Gamma\n");
  run([&](EditorApp& e, ui::Window&, Ctx& cx) {
    EXPECT_TRUE(e.source_editor_holds_source(cx.app()));
    EXPECT_EQ(e.source_editor.read(cx.app()).text(), "Alpha beta\n\n## Gamma\n");
  });
}

TEST_F(Commands, ANestedItemMadeAnotherKindOfItemKeepsItsDepth) {
  f.open("- Alpha\n  - Beta\n  - Gamma\n");
  select(1, 0, 0);
  f.win->dispatch(be::SetOrderedList{});
  f.app.run_until_parked();
  EXPECT_EQ(f.source(), "- Alpha\n  1. Beta\n  - Gamma\n") << w().status_message;
  EXPECT_EQ(f.block(1).block_type, nd::BlockType::ordered_list(1, 1));
}

TEST_F(Commands, AConversionTheSourceCannotTakeIsRefusedWithoutAnUndoStep) {
  // An item that holds a list cannot leave its list: the nested item would
  // lose its place.
  f.open("- Alpha\n  - Beta\n");
  select(0, 0, 0);
  const std::size_t steps = undo_steps();
  f.win->dispatch(be::SetParagraph{});
  EXPECT_EQ(f.source(), "- Alpha\n  - Beta\n");
  EXPECT_EQ(f.block(0).block_type.kind, nd::BlockType::Kind::BulletList);
  EXPECT_EQ(undo_steps(), steps);
  EXPECT_TRUE(w().status_message.starts_with(nuv::editor_app::kEditUnsafe)) << w().status_message;
}

// An item of a quote's list that stands in an item, with more of the quote
// after it, stays where it is on Shift+Tab: out of the quote it would have
// to take that with it, and no file reads so as the window would show it.
TEST_F(Commands, ShiftTabOnAQuotedItemWithMoreOfTheQuoteAfterItIsRefused) {
  const std::vector<std::string> docs = {
      "- a\n  > - b\n  >\n  > text\n- d\n",
      "- a\n  > - b\n  > - c\n  >\n  > text\n",
  };
  for (const std::string& doc : docs) {
    f.open(doc);
    const std::size_t item = 1;
    ASSERT_EQ(f.block(item).text, "b") << doc;
    select(item, 1, 1);
    const std::size_t steps = undo_steps();
    f.win->keystrokes("shift-tab");
    EXPECT_EQ(f.source(), doc);
    EXPECT_EQ(undo_steps(), steps) << doc;
    EXPECT_TRUE(w().status_message.starts_with(kListNotChanged)) << doc << ": " << w().status_message;
  }
}

TEST_F(Commands, ListKindsGoToTheSelectionAcrossBlocksFirst) {
  f.open("Alpha\n\nBeta\n");
  std::vector<nd::BlockType::Kind> offered;
  bool takes = true;
  app().global<nuv::editor_app::EditorAppHooks>().convert_selection_to_list = [&](EditorApp&, const nd::BlockType& t,
                                                                                    Ctx&) {
    offered.push_back(t.kind);
    return takes;
  };
  using K = nd::BlockType::Kind;
  struct Case {
    nd::BlockType type;
    bool takes;
    std::vector<K> offered;
    std::string source;
  };
  const std::vector<Case> cases = {
      {nd::BlockType::task_list(0, std::nullopt, false), true, {K::TaskList}, "Alpha\n\nBeta\n"},
      {nd::BlockType::ordered_list(0, 1), true, {K::OrderedList}, "Alpha\n\nBeta\n"},
      {nd::BlockType::bullet_list(0), false, {K::BulletList}, "* Alpha\n\nBeta\n"},
      {nd::BlockType::heading(1), true, {}, "# Alpha\n\nBeta\n"},
  };
  for (const Case& c : cases) {
    f.open("Alpha\n\nBeta\n");
    select(0, 0, 0);
    offered.clear();
    takes = c.takes;
    run([&](EditorApp& e, ui::Window& w, Ctx& cx) { set_block_type(e, c.type, w, cx); });
    EXPECT_EQ(offered, c.offered) << c.source;
    EXPECT_EQ(f.source(), c.source);
  }
}

TEST_F(Commands, FormattingKeysOfTheKeyMapReachTheWindow) {
  app_runtime::install_key_map(app());
  f.open("- item\n\nText here\n");
  select(1, 0, 4);
  f.win->keystrokes("ctrl-b");
  EXPECT_EQ(f.source(), "- item\n\n**Text** here\n");
  f.win->keystrokes("ctrl-2");
  EXPECT_EQ(f.source(), "- item\n\n## **Text** here\n");
  // The bullet-list key on a bullet item gives a paragraph back.
  select(0, 0, 0);
  f.win->keystrokes("ctrl-l");
  EXPECT_EQ(f.source(), "item\n\n## **Text** here\n");
}

TEST_F(Commands, BoldWithACaretOnlyArmsTheNextTypedText) {
  f.open("Plain words\n");
  select(0, 3, 3);
  const std::size_t steps = undo_steps();
  f.win->dispatch(be::ToggleBold{});
  EXPECT_EQ(f.source(), "Plain words\n");
  EXPECT_EQ(undo_steps(), steps);
  ASSERT_TRUE(f.block(0).typing_style().has_value());
  f.win->dispatch(be::ToggleBold{});
  EXPECT_EQ(f.source(), "Plain words\n");
}

TEST_F(Commands, BoldOverBoldRemovesItFromTheSelectionOnly) {
  f.open("**abcdef**\n");
  select(0, 2, 4);
  f.win->dispatch(be::ToggleBold{});
  EXPECT_EQ(f.source(), "**ab**cd**ef**\n");
}

TEST_F(Commands, LockedDocumentRefusesFormattingWithTheGateText) {
  f.open("Text\n");
  select(0, 0, 0);
  lock(true);
  f.win->dispatch(be::SetHeading1{});
  EXPECT_EQ(f.source(), "Text\n");
  EXPECT_EQ(w().status_message, "Changing block type is disabled while reading. Unlock beside the filename to edit.");
}

TEST_F(Commands, NoFocusedBlockDoesNothing) {
  f.open("Text\n");
  run([](EditorApp& e, ui::Window& win, Ctx& cx) {
    e.focused_block.reset();
    e.focus_handle.focus(win);
    e.focused_block.reset();
    e.status_message.clear();
    set_block_type(e, nd::BlockType::heading(1), win, cx);
  });
  EXPECT_EQ(f.source(), "Text\n");
  EXPECT_EQ(w().status_message, "");
}

TEST_F(Commands, AlignmentNeedsARichDocumentAndAStandaloneBlock) {
  struct Case {
    std::string path, doc;
    std::size_t block;
    std::string source, status;
  };
  const std::vector<Case> cases = {
      {"a.md", "Para\n", 0, "Para\n", std::string(kAlignmentNeedsRich)},
      {"a.nuv.md", "Para\n\n- item\n", 1, "Para\n\n- item\n", std::string(kAlignmentOnlyText)},
      {"a.nuv.md", "Para\n", 0, "<!-- nuv:align=center -->\nPara\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.doc);
    f.open(c.doc, c.path);
    select(c.block, 0, 0);
    run([](EditorApp& e, ui::Window& win, Ctx& cx) {
      e.status_message.clear();
      set_alignment(e, nd::BlockAlignment::Center, win, cx);
    });
    EXPECT_EQ(f.source(), c.source);
    EXPECT_EQ(w().status_message, c.status);
    f.undo();
    EXPECT_EQ(f.source(), c.doc);
  }
}

TEST_F(Commands, ListIndentationMovesOnlyTheItemsLines) {
  f.open("- one\n- two\n- three\n");
  // The first item has no sibling before it: nothing happens.
  f.emit(0, be::BlockEditorEvent{be::events::ChangeListIndent{true}});
  EXPECT_EQ(f.source(), "- one\n- two\n- three\n");
  const std::size_t steps = undo_steps();
  f.emit(1, be::BlockEditorEvent{be::events::ChangeListIndent{true}});
  EXPECT_EQ(f.source(), "- one\n  - two\n- three\n");
  EXPECT_EQ(f.block(1).block_type, nd::BlockType::bullet_list(1));
  EXPECT_EQ(undo_steps(), steps + 1);
  f.emit(1, be::BlockEditorEvent{be::events::ChangeListIndent{false}});
  EXPECT_EQ(f.source(), "- one\n- two\n- three\n");
  f.undo();
  EXPECT_EQ(f.source(), "- one\n  - two\n- three\n");
  // A read-only block is left alone.
  lock(true);
  run([](EditorApp& e, ui::Window& win, Ctx& cx) { change_list_indentation(e, 2, true, win, cx); });
  EXPECT_EQ(f.source(), "- one\n  - two\n- three\n");
}

// Tab and Shift+Tab on an item of a list inside a quote: the item's lines
// (and those of the items nested in it) move one level in or out behind the
// quote's markers, which they keep. The file reads as the window's blocks
// after the key and after a word typed at the end of the item, and undo
// gives its bytes back; CR LF files too, in Flow and in Pages.
TEST_F(Commands, TabAndShiftTabInAQuoteKeepItsMarkers) {
  struct Case {
    const char* name;
    std::string doc;
    std::string item;   // the text of the item the key is pressed in
    bool deeper;        // Tab, else Shift+Tab
    std::string moved;  // the file after the key
  };
  const std::string nested = "> - a\n>   - b\n>   - c\n";
  const std::string deep = "> - a\n>   - b\n>     - c\n";
  const std::vector<Case> cases = {
      {"outside a quote", "- a\n  - b\n", "b", false, "- a\n- b\n"},
      {"a nested item between its siblings out", nested, "b", false, "> - a\n> - b\n>   - c\n"},
      {"the last nested item out", nested, "c", false, "> - a\n>   - b\n> - c\n"},
      {"an item two levels down out", deep, "c", false, "> - a\n>   - b\n>   - c\n"},
      {"an item over a deeper one out", deep, "b", false, "> - a\n> - b\n>   - c\n"},
      {"an item in", "> - a\n> - b\n", "b", true, "> - a\n>   - b\n"},
      {"an item over a deeper one in", "> - a\n> - b\n>   - c\n", "b", true, "> - a\n>   - b\n>     - c\n"},
      {"the last nested item in", nested, "c", true, "> - a\n>   - b\n>     - c\n"},
      {"a task in", "> - [ ] a\n> - [x] b\n", "b", true, "> - [ ] a\n>   - [x] b\n"},
      {"the last nested numbered item out", "> 1. a\n>    1. b\n>    2. c\n", "c", false,
       "> 1. a\n>    1. b\n> 2. c\n"},
      // Over the items after it in its list, which it then holds, a blank
      // line (a line of the quote's markers) lets their numbers stand.
      {"a nested numbered item between its siblings out", "> 1. a\n>    1. b\n>    2. c\n", "b", false,
       "> 1. a\n> 1. b\n>\n>    2. c\n"},
      {"a nested numbered item between its siblings out, outside a quote", "1. a\n   1. b\n   2. c\n", "b", false,
       "1. a\n1. b\n\n   2. c\n"},
      // (Its digits stay as written; its list counts it as the second.)
      {"a numbered item two levels down out", "> 1. a\n>    1. b\n>       1. c\n", "c", false,
       "> 1. a\n>    1. b\n>    1. c\n"},
      // Under the item before it a nested numbered list starting past 1
      // cannot stand right after that item's text: a line of the quote's
      // markers parts them, as a blank line would outside a quote.
      {"a numbered item in", "> 1. a\n> 2. b\n", "b", true, "> 1. a\n>\n>    2. b\n"},
      {"an item of a loose list in", "> - a\n>\n> - b\n", "b", true, "> - a\n>\n>   - b\n"},
      {"an item with a paragraph out", "> - a\n>   - b\n>\n>     more\n", "b", false, "> - a\n> - b\n>\n>   more\n"},
      {"an item of a quote in a quote in", "> > - a\n> > - b\n", "b", true, "> > - a\n> >   - b\n"},
      {"an item of a quote in an item out", "- x\n\n  > - a\n  >   - b\n", "b", false,
       "- x\n\n  > - a\n  > - b\n"},
      // The last item of a quote's list in an item leaves the quote.
      {"the last item of a quote's list in an item out", "- x\n  > - a\n  > - b\n", "b", false,
       "- x\n  > - a\n- b\n"},
      {"the only item of a quote's list in an item out, over a deeper one", "- x\n\n  > - a\n  >   - b\n", "a",
       false, "- x\n\n- a\n  - b\n"},
      {"the last item of a quote's list in a numbered item out", "1. x\n   > 1. a\n   > 2. b\n2. y\n", "b", false,
       "1. x\n   > 1. a\n2. b\n2. y\n"},
      // Lines the quote takes lazily (a paragraph's lines without its
      // markers) go on their paragraph where it stands.
      {"an item with a lazy line out", "> - a\n>   - b\nlazy\n", "b\nlazy", false, "> - a\n> - b\nlazy\n"},
      {"an item with a lazy line out, over a sibling", "> - a\n>   - b\nlazy\n> - c\n", "b\nlazy", false,
       "> - a\n> - b\nlazy\n> - c\n"},
      {"an item with a lazy line in", "> - a\n> - b\nlazy\n", "b\nlazy", true, "> - a\n>   - b\nlazy\n"},
      {"an item after one with a lazy line in", "> - a\nlazy\n> - b\n", "b", true, "> - a\nlazy\n>   - b\n"},
      {"an item of a quote in a quote with a lazy line out", "> > - a\n> >   - b\n> lazy\n", "b\nlazy", false,
       "> > - a\n> > - b\n> lazy\n"},
      // In a quote in an item, with more of the item after the quote: the
      // item out of the quote's list holds what follows it in the item,
      // as an item moved out anywhere does.
      {"an item of a quote in an item, with a lazy line, out", "- a\n  > - b\n  >   - c\n  more\n- d\n", "c\nmore",
       false, "- a\n  > - b\n  > - c\n  more\n- d\n"},
      {"the only item of a quote in an item, over one with a lazy line, out",
       "- a\n  > - b\n  >   - c\n  more\n- d\n", "b", false, "- a\n- b\n  - c\n  more\n- d\n"},
      {"an item of a quote in an item with a paragraph after the quote out",
       "- a\n  > - b\n  >   - c\n\n  more\n- d\n", "c", false, "- a\n  > - b\n  > - c\n\n  more\n- d\n"},
      {"the only item of a quote in an item with a paragraph after the quote out",
       "- a\n  > - b\n  >   - c\n\n  more\n- d\n", "b", false, "- a\n- b\n  - c\n\n  more\n- d\n"},
      {"the last item of a quote in an item with a paragraph after the quote out",
       "- a\n  > - b\n  > - c\n\n  more\n- d\n", "c", false, "- a\n  > - b\n- c\n\n  more\n- d\n"},
      {"the last item of a quote in an item with a list after the quote out", "- a\n  > - b\n  - x\n", "b", false,
       "- a\n- b\n  - x\n"},
      {"the last item of a quote in a numbered item with a paragraph after the quote out",
       "1. a\n   > 1. b\n\n   more\n2. d\n", "b", false, "1. a\n2. b\n\n   more\n2. d\n"},
      {"an item of a quote in an item with a quote paragraph after it out",
       "- a\n  > - b\n  >   - c\n  >\n  >   more\n- d\n", "c", false, "- a\n  > - b\n  > - c\n  >\n  >   more\n- d\n"},
      {"an item of a quote in a quote in an item, with a lazy line, out",
       "- a\n  > > - b\n  > >   - c\n  > more\n- d\n", "c\nmore", false, "- a\n  > > - b\n  > > - c\n  > more\n- d\n"},
      {"the only item of a quote in a quote in an item with a paragraph after the quotes out",
       "- a\n  > > - b\n\n  more\n", "b", false, "- a\n- b\n\n  more\n"},
      {"an item of a quote in a nested item, with a lazy line, out",
       "- a\n  - x\n    > - b\n    >   - c\n    more\n  - y\n", "c\nmore", false,
       "- a\n  - x\n    > - b\n    > - c\n    more\n  - y\n"},
      {"the only item of a quote in a nested item with a paragraph after the quote out",
       "- a\n  - x\n    > - b\n\n    more\n  - y\n", "b", false, "- a\n  - x\n  - b\n\n    more\n  - y\n"},
  };
  auto cr = [](const std::string& text, bool crlf) {
    return crlf ? nuv::editor_app::testing::with_crlf(text) : text;
  };
  for (ViewMode mode : {ViewMode::Flow, ViewMode::Pages}) {
    for (bool crlf : {false, true}) {
      for (const Case& c : cases) {
        const std::string name = std::string(c.name) + (crlf ? ", CR LF" : "") +
                                 (mode == ViewMode::Flow ? " (Flow)" : " (Pages)");
        const std::string doc = cr(c.doc, crlf);
        f.open(doc);
        run([&](EditorApp& e, ui::Window&, Ctx&) { e.view_mode = mode; });
        std::size_t item = 0;
        while (item < f.block_count() && f.block(item).text != c.item) ++item;
        ASSERT_LT(item, f.block_count()) << name;
        select(item, c.item.size(), c.item.size());
        f.win->keystrokes(c.deeper ? "tab" : "shift-tab");
        EXPECT_NE(w().status_kind, std::uint8_t(nuv::editor_app::StatusKind::Warning))
            << name << ": " << w().status_message;
        // (The item's text ends one line only.)
        std::string typed = c.moved;
        const std::string last_line = c.item.substr(c.item.rfind('\n') + 1);
        typed.insert(typed.find(last_line + "\n") + last_line.size(), "new");
        for (bool after_typing : {false, true}) {
          if (after_typing) f.win->type("new");
          const std::string& want = after_typing ? typed : c.moved;
          EXPECT_EQ(f.source(), cr(want, crlf)) << name;
          const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(cr(want, crlf), nd::kExtendedMode);
          EXPECT_EQ(f.shown_blocks(), fresh.blocks) << name;
          nuv::editor_app::DocumentSource kept = *w().markdown_source;
          EXPECT_EQ(kept.parse().blocks, fresh.blocks) << name;
          EXPECT_EQ(kept.parse().block_sources, fresh.block_sources) << name;
        }
        for (int k = 0; k < 4 && f.source() != doc; ++k) f.undo();
        EXPECT_EQ(f.source(), doc) << name << ": undo";
      }
    }
  }
}

// In a long list an item moved in or out changes only its own lines, as the
// whole-text rule has it, and the source reads again only the items around
// them: the kept parse is a fresh one, and nothing is read whole. (An item
// of a numbered list renumbers the items after it, which the window's
// blocks then take one by one.)
TEST_F(Commands, ListIndentationInALongListReadsOnlyTheItemsAroundIt) {
  struct Case {
    const char* name;
    std::string item;   // the list's items, a number in place of `#`
    std::string moved;  // the item moved, `#` its number
    bool deeper;
  };
  const std::vector<Case> cases = {
      {"a bullet item in", "- item #\n", "- item 200\n", true},
      {"an item with items under it in", "- item #\n  - under #\n", "- item 200\n", true},
      {"an item out", "- item #\n  - under #\n", "  - under 200\n", false},
      {"an item of a loose list in", "- item #\n\n", "- item 200\n", true},
      {"a task in, CR LF", "- [ ] task #\r\n", "- [ ] task 200\r\n", true},
      // The items after it number on from the list's start, their markers as written.
      {"an item of a list of 1) in", "1) item #\n", "1) item 200\n", true},
      {"an item of a list of 1) out", "1) item #\n   1) under #\n", "   1) under 200\n", false},
      {"a numbered item out", "#. item #\n     1. under #\n", "     1. under 200\n", false},
      // In a quote, behind its markers.
      {"a quoted item in", "> - item #\n", "> - item 200\n", true},
      {"a quoted item out", "> - item #\n>   - under #\n", ">   - under 200\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string doc;
    for (int k = 1; k <= 400; ++k) {
      std::string item = c.item;
      for (std::size_t at; (at = item.find('#')) != std::string::npos;) item.replace(at, 1, std::to_string(k));
      doc += item;
    }
    f.open(doc);
    std::string moved = c.moved;
    const std::size_t at = doc.find(moved);
    ASSERT_NE(at, std::string::npos);
    // The block whose source begins on the item's line.
    std::size_t block = 0;
    const nd::ParsedDocument parsed = nd::parse_markdown_with_mode(doc, nd::kExtendedMode);
    while (parsed.block_sources[block].start < at) ++block;
    const nd::SourceEditOutcome want = nd::list_indent::change_list_indent(doc, block, c.deeper, nd::kExtendedMode);
    ASSERT_TRUE(std::holds_alternative<nd::SourceEdit>(want));
    const std::string expected = std::get<nd::SourceEdit>(want).source;
    const std::uint64_t reads = w().markdown_source->whole_reads();
    f.emit(block, be::BlockEditorEvent{be::events::ChangeListIndent{c.deeper}});
    EXPECT_EQ(f.source(), expected);
    // The parse held follows the change.
    (void)w().markdown_source->parse();
    EXPECT_EQ(w().markdown_source->whole_reads(), reads);
    const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(expected, nd::kExtendedMode);
    EXPECT_EQ(f.shown_blocks(), fresh.blocks);
    nuv::editor_app::DocumentSource kept = *w().markdown_source;
    EXPECT_EQ(kept.parse().blocks, fresh.blocks);
    EXPECT_EQ(kept.parse().block_sources, fresh.block_sources);
    // The tree too (the nodes' ids aside: they are only reported).
    std::function<bool(nd::StructureNodeList, nd::StructureNodeList)> same_tree = [&](auto x, auto y) {
      return std::equal(x.begin(), x.end(), y.begin(), y.end(), [&](const auto& a, const auto& b) {
        return a.kind == b.kind && a.start == b.start && a.end == b.end && a.index() == b.index() &&
               a.tight == b.tight && same_tree(a.children(), b.children());
      });
    };
    EXPECT_TRUE(same_tree(kept.parse().structure.roots(), fresh.structure.roots()));
    f.undo();
    EXPECT_EQ(f.source(), doc);
    EXPECT_EQ(f.shown_blocks(), parsed.blocks);
  }
}

// Items moved in and out at random in long lists of several shapes end as
// the whole-text rule has them, whichever way the window takes the change,
// and the kept parse stays a fresh one.
TEST_F(Commands, ListIndentationAtRandomEndsAsTheWholeTextRuleHasIt) {
  std::mt19937 rng(1228);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // A list of 300 items whose depth wanders, each item as `line` writes it.
  auto outline = [&](const std::function<std::string(int depth, int k)>& line) {
    std::string out;
    int depth = 0;
    for (int k = 0; k < 300; ++k) {
      depth = std::clamp(depth + pick(3) - 1, 0, 3);
      if (k == 0) depth = 0;
      out += line(depth, k);
    }
    return out;
  };
  const std::string shapes[] = {
      outline([](int d, int k) { return std::string(2 * d, ' ') + "- item " + std::to_string(k) + "\n"; }),
      outline([](int d, int k) { return std::string(3 * d, ' ') + "1. item " + std::to_string(k) + "\n"; }),
      outline([](int d, int k) { return std::string(2 * d, ' ') + (k % 2 ? "- [x] " : "- [ ] ") + std::to_string(k) + "\n"; }),
      outline([&](int d, int k) {
        return std::string(2 * d, ' ') + "- item " + std::to_string(k) + (k % 7 == 3 ? "\n\n" : "\n");
      }),
      outline([](int d, int k) { return "> " + std::string(2 * d, ' ') + "- quoted " + std::to_string(k) + "\n"; }),
      nuv::editor_app::testing::with_crlf(outline([](int d, int k) { return std::string(4 * d, ' ') + "* wide " + std::to_string(k) + "\n"; })),
  };
  std::size_t moved = 0;
  for (const std::string& shape : shapes) {
    f.open(shape);
    for (int step = 0; step < 25; ++step) {
      const std::string before = f.source();
      const nd::ParsedDocument parsed = nd::parse_markdown_with_mode(before, nd::kExtendedMode);
      ASSERT_EQ(f.block_count(), parsed.blocks.size());
      std::size_t block = static_cast<std::size_t>(pick(static_cast<int>(parsed.blocks.size())));
      const bool deeper = pick(2) == 0;
      const nd::SourceEditOutcome want = nd::list_indent::change_list_indent(before, block, deeper, nd::kExtendedMode);
      const std::string trace = shape.substr(0, 40) + " step " + std::to_string(step) + " block " +
                                std::to_string(block) + (deeper ? " in" : " out");
      f.emit(block, be::BlockEditorEvent{be::events::ChangeListIndent{deeper}});
      if (const auto* edit = std::get_if<nd::SourceEdit>(&want)) {
        ++moved;
        ASSERT_EQ(f.source(), edit->source) << trace;
      } else {
        ASSERT_EQ(f.source(), before) << trace;
      }
      const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(f.source(), nd::kExtendedMode);
      ASSERT_EQ(f.shown_blocks(), fresh.blocks) << trace;
      // The records' places (their ids are only reported).
      nuv::editor_app::DocumentSource kept = *w().markdown_source;
      ASSERT_EQ(kept.parse().blocks, fresh.blocks) << trace;
      const auto& records = kept.parse().block_sources;
      ASSERT_EQ(records.size(), fresh.block_sources.size()) << trace;
      for (std::size_t k = 0; k < records.size(); ++k)
        ASSERT_TRUE(records[k].start == fresh.block_sources[k].start && records[k].end == fresh.block_sources[k].end &&
                    records[k].index == fresh.block_sources[k].index)
            << trace << " record " << k;
    }
  }
  EXPECT_GT(moved, 40u);
}

// Return on an empty nested item moves it out one level, and on an empty
// item of the outermost list makes it a paragraph: the file keeps the items'
// bytes, with nothing left where the empty item stood. An empty item moved
// out in front of items of the list it leaves would hold them, which no
// file reads so: it goes past them, and they take its place (numbered on
// without it, the blank lines of a loose list kept). Undo gives the bytes
// back; CR LF files too, in Flow and in Pages.
TEST_F(Commands, ReturnOnAnEmptyNestedItemLeavesOneLevelAtATime) {
  struct Case {
    const char* name;
    std::string doc;
    std::size_t item;                 // the item Return is pressed at the end of
    std::vector<std::string> steps;  // the file after each further Return
    std::string typed;               // and once "new" is typed into the paragraph
    std::string moved_typed = {};    // once "new" is typed after the first further Return, if asked
  };
  const std::vector<Case> cases = {
      {"the last nested item", "- a\n  - b\n", 1, {"- a\n  - b\n- \n", "- a\n  - b\n"}, "- a\n  - b\n\nnew\n"},
      {"the last nested item, no final break", "- a\n  - b", 1, {"- a\n  - b\n- ", "- a\n  - b"},
       "- a\n  - b\n\nnew"},
      {"two levels down", "- a\n  - b\n    - c\n", 2,
       {"- a\n  - b\n    - c\n  - \n", "- a\n  - b\n    - c\n- \n", "- a\n  - b\n    - c\n"},
       "- a\n  - b\n    - c\n\nnew\n"},
      {"a nested numbered item", "1. a\n   1. b\n", 1, {"1. a\n   1. b\n2. \n", "1. a\n   1. b\n"},
       "1. a\n   1. b\n\nnew\n"},
      {"the first nested item, over its siblings", "- a\n  - c\n  - d\n", 0,
       {"- a\n  - c\n  - d\n- \n", "- a\n  - c\n  - d\n"}, "- a\n  - c\n  - d\n\nnew\n", "- a\n  - c\n  - d\n- new\n"},
      {"a nested item between its siblings", "- a\n  - b\n  - c\n", 1,
       {"- a\n  - b\n  - c\n- \n", "- a\n  - b\n  - c\n"}, "- a\n  - b\n  - c\n\nnew\n", "- a\n  - b\n  - c\n- new\n"},
      {"the first nested numbered item, over its siblings", "1. a\n   1. c\n   2. d\n", 0,
       {"1. a\n   1. c\n   2. d\n2. \n", "1. a\n   1. c\n   2. d\n"}, "1. a\n   1. c\n   2. d\n\nnew\n",
       "1. a\n   1. c\n   2. d\n2. new\n"},
      {"the first item two levels down, before an item of the level above", "- a\n  - b\n    - c\n  - d\n", 1,
       {"- a\n  - b\n    - c\n  - \n  - d\n", "- a\n  - b\n    - c\n  - d\n- \n", "- a\n  - b\n    - c\n  - d\n"},
       "- a\n  - b\n    - c\n  - d\n\nnew\n", "- a\n  - b\n    - c\n  - new\n  - d\n"},
      {"the first nested item of a loose list", "- a\n\n  - c\n\n  - d\n", 0,
       {"- a\n\n  - c\n\n  - d\n- \n", "- a\n\n  - c\n\n  - d\n"}, "- a\n\n  - c\n\n  - d\n\nnew\n",
       "- a\n\n  - c\n\n  - d\n- new\n"},
      {"the first nested task, over its siblings", "- [ ] a\n  - [x] c\n", 0,
       {"- [ ] a\n  - [x] c\n- [ ] \n", "- [ ] a\n  - [x] c\n"}, "- [ ] a\n  - [x] c\n\nnew\n",
       "- [ ] a\n  - [x] c\n- [ ] new\n"},
      // Inside a quote the item's lines keep the quote's markers.
      {"the last nested item of a quoted list", "> - a\n>   - b\n", 1, {"> - a\n>   - b\n> - \n", "> - a\n>   - b\n"},
       "> - a\n>   - b\n\nnew\n", "> - a\n>   - b\n> - new\n"},
      {"a nested item between its siblings in a quote", "> - a\n>   - b\n>   - c\n", 1,
       {"> - a\n>   - b\n>   - c\n> - \n", "> - a\n>   - b\n>   - c\n"}, "> - a\n>   - b\n>   - c\n\nnew\n",
       "> - a\n>   - b\n>   - c\n> - new\n"},
      {"two levels down in a quote", "> - a\n>   - b\n>     - c\n", 2,
       {"> - a\n>   - b\n>     - c\n>   - \n", "> - a\n>   - b\n>     - c\n> - \n", "> - a\n>   - b\n>     - c\n"},
       "> - a\n>   - b\n>     - c\n\nnew\n", "> - a\n>   - b\n>     - c\n>   - new\n"},
      {"a nested numbered item in a quote", "> 1. a\n>    1. b\n", 1, {"> 1. a\n>    1. b\n> 2. \n", "> 1. a\n>    1. b\n"},
       "> 1. a\n>    1. b\n\nnew\n", "> 1. a\n>    1. b\n> 2. new\n"},
      {"the first item two levels down in a quote, before an item of the level above",
       "> - a\n>   - b\n>     - c\n>   - d\n", 1,
       {"> - a\n>   - b\n>     - c\n>   - \n>   - d\n", "> - a\n>   - b\n>     - c\n>   - d\n> - \n",
        "> - a\n>   - b\n>     - c\n>   - d\n"},
       "> - a\n>   - b\n>     - c\n>   - d\n\nnew\n", "> - a\n>   - b\n>     - c\n>   - new\n>   - d\n"},
      {"the first nested item of a loose quoted list, over its siblings", "> - a\n>\n>   - c\n>\n>   - d\n", 0,
       {"> - a\n>\n>   - c\n>\n>   - d\n> - \n", "> - a\n>\n>   - c\n>\n>   - d\n"},
       "> - a\n>\n>   - c\n>\n>   - d\n\nnew\n", "> - a\n>\n>   - c\n>\n>   - d\n> - new\n"},
      // An item of a quote's list in an item leaves the quote, past the
      // items after it there.
      {"the last item of a quote's list in an item", "- x\n\n  > - a\n", 1,
       {"- x\n\n  > - a\n- \n", "- x\n\n  > - a\n"}, "- x\n\n  > - a\n\nnew\n", "- x\n\n  > - a\n- new\n"},
      {"an item of a quote's list in an item, over its siblings", "- x\n  > - a\n  > - c\n", 1,
       {"- x\n  > - a\n  > - c\n- \n", "- x\n  > - a\n  > - c\n"}, "- x\n  > - a\n  > - c\n\nnew\n",
       "- x\n  > - a\n  > - c\n- new\n"},
      {"an item of a quote's list in a numbered item", "1. x\n   > 1. a\n2. y\n", 1,
       {"1. x\n   > 1. a\n2. \n2. y\n", "1. x\n   > 1. a\n2. y\n"}, "1. x\n   > 1. a\n\nnew\n\n2. y\n",
       "1. x\n   > 1. a\n2. new\n2. y\n"},
      {"the first nested numbered item of a quoted list, over its siblings", "> 1. a\n>    1. c\n>    2. d\n", 0,
       {"> 1. a\n>    1. c\n>    2. d\n> 2. \n", "> 1. a\n>    1. c\n>    2. d\n"},
       "> 1. a\n>    1. c\n>    2. d\n\nnew\n", "> 1. a\n>    1. c\n>    2. d\n> 2. new\n"},
  };
  auto cr = [](const std::string& text, bool crlf) {
    return crlf ? nuv::editor_app::testing::with_crlf(text) : text;
  };
  for (ViewMode mode : {ViewMode::Flow, ViewMode::Pages}) {
    for (bool crlf : {false, true}) {
      for (const Case& c : cases) {
        const std::string name = std::string(c.name) + (crlf ? ", CR LF" : "") +
                                 (mode == ViewMode::Flow ? " (Flow)" : " (Pages)");
        const std::string doc = cr(c.doc, crlf);
        f.open(doc);
        run([&](EditorApp& e, ui::Window&, Ctx&) { e.view_mode = mode; });
        select(c.item, f.block(c.item).text.size(), f.block(c.item).text.size());
        f.win->keystrokes("enter");
        for (const std::string& step : c.steps) {
          f.win->keystrokes("enter");
          EXPECT_EQ(f.source(), cr(step, crlf)) << name;
          EXPECT_NE(w().status_kind, std::uint8_t(nuv::editor_app::StatusKind::Warning))
              << name << ": " << w().status_message;
        }
        // The empty block the keys left holds the caret.
        ASSERT_TRUE(w().focused_block) << name;
        EXPECT_EQ(f.block(*w().focused_block).block_type, nd::BlockType::paragraph()) << name;
        EXPECT_TRUE(f.block(*w().focused_block).text.empty()) << name;
        f.win->type("new");
        EXPECT_EQ(f.source(), cr(c.typed, crlf)) << name;
        const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(cr(c.typed, crlf), nd::kExtendedMode);
        EXPECT_EQ(f.shown_blocks(), fresh.blocks) << name;
        nuv::editor_app::DocumentSource kept = *w().markdown_source;
        EXPECT_EQ(kept.parse().blocks, fresh.blocks) << name;
        EXPECT_EQ(kept.parse().block_sources, fresh.block_sources) << name;
        for (int k = 0; k < 8 && f.source() != doc; ++k) f.undo();
        EXPECT_EQ(f.source(), doc) << name << ": undo";
        if (c.moved_typed.empty()) continue;
        // A word typed into the item where the first further Return left it.
        f.open(doc);
        run([&](EditorApp& e, ui::Window&, Ctx&) { e.view_mode = mode; });
        select(c.item, f.block(c.item).text.size(), f.block(c.item).text.size());
        f.win->keystrokes("enter enter");
        f.win->type("new");
        EXPECT_EQ(f.source(), cr(c.moved_typed, crlf)) << name << ": typed into the item";
        EXPECT_EQ(f.shown_blocks(), nd::parse_markdown_with_mode(cr(c.moved_typed, crlf), nd::kExtendedMode).blocks)
            << name << ": typed into the item";
        for (int k = 0; k < 8 && f.source() != doc; ++k) f.undo();
        EXPECT_EQ(f.source(), doc) << name << ": typed into the item, undo";
      }
    }
  }
}

// The nested last item of a long list that ends the text, in Flow: made a
// paragraph (Ctrl+0) or a heading (Ctrl+2), which stays in the item above
// behind a blank line and so makes the whole list loose; Return Return on it
// (an empty item after it, moved out a level, then made a paragraph, which
// leaves the list, and a letter typed there); and Shift+Tab on it. Each step,
// its undo and its redo read a few items of the list, never the whole list
// or text, and the kept parse and the blocks shown are a fresh read's.
TEST_F(Commands, TheNestedLastItemOfALongListLeavingItsListReadsAFewItems) {
  app_runtime::install_key_map(app());
  const auto list_of = [](const std::function<std::string(int)>& line) {
    std::string out;
    for (int k = 0; k < 2000; ++k) out += line(k);
    return out;
  };
  const auto indented = [](int depth, int k) { return std::string(2 * depth, ' ') + "- level " + std::to_string(k) + "\n"; };
  const std::pair<const char*, std::string> lists[] = {
      {"one level down", list_of([&](int k) { return indented(k % 2, k); })},
      {"two levels down", list_of([&](int k) { return indented((k + 1) % 3, k); })},
      {"a numbered list in a bullet one",
       list_of([&](int k) { return k % 2 ? "  1. level " + std::to_string(k) + "\n" : indented(0, k); })},
      {"one level down, CR LF", nuv::editor_app::testing::with_crlf(list_of([&](int k) { return indented(k % 2, k); }))},
      {"numbers in numbers", list_of([&](int k) { return (k % 2 ? "   1. level " : "1. level ") + std::to_string(k) + "\n"; })},
      {"tasks", list_of([&](int k) { return std::string(k % 2 ? "  - [x] " : "- [ ] ") + "task " + std::to_string(k) + "\n"; })},
  };
  // A step on the text's last block.
  using Step = std::function<void(std::size_t)>;
  const Step paragraph = [&](std::size_t) { f.win->keystrokes("ctrl-0"); };
  const Step heading = [&](std::size_t) { f.win->keystrokes("ctrl-2"); };
  const Step split = [&](std::size_t i) { f.emit(i, be::BlockEditorEvent{be::events::SplitBlock{f.block(i).text.size()}}); };
  const Step out = [&](std::size_t i) { f.emit(i, be::BlockEditorEvent{be::events::ChangeListIndent{false}}); };
  const Step leave = [&](std::size_t i) {
    f.edit(i, [](be::BlockEditor& e, ui::Context<be::BlockEditor>& c, ui::Window&) {
      e.apply_input_rule(nd::BlockType::paragraph(), 0, c);
    });
  };
  const Step letter = [&](std::size_t i) { f.type(i, 0, "x"); };
  const std::pair<const char*, std::vector<Step>> gestures[] = {
      {"made a paragraph", {paragraph}},
      {"made a heading", {heading}},
      {"Return Return, then a letter", {split, out, leave, letter}},
      {"Shift+Tab", {out}},
  };
  for (const auto& [shape, doc] : lists) {
    for (const auto& [gesture, steps] : gestures) {
      SCOPED_TRACE(std::string(shape) + ": " + gesture);
      f.open(doc);
      run([&](EditorApp& e, ui::Window&, Ctx&) { e.view_mode = ViewMode::Flow; });
      const std::uint64_t reads = w().markdown_source->whole_reads();
      select(f.block_count() - 1, 0, 0);
      // The step read a few items, and the kept parse and the blocks shown are the text's.
      const auto expect_few_read = [&](const std::function<void()>& act) {
        const std::uint64_t before = w().markdown_source->bytes_read_apart();
        act();
        EXPECT_LT(w().markdown_source->bytes_read_apart() - before, 200u);
        EXPECT_EQ(w().markdown_source->whole_reads(), reads);
        const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(f.source(), nd::kExtendedMode);
        nuv::editor_app::DocumentSource kept = *w().markdown_source;
        EXPECT_EQ(kept.parse().blocks, fresh.blocks);
        EXPECT_EQ(kept.parse().block_sources, fresh.block_sources);
        std::vector<nd::BlockData> shown = f.shown_blocks();
        std::erase_if(shown, [](const nd::BlockData& b) {
          return b.block_type.kind == nd::BlockType::Kind::Paragraph && b.text.empty();
        });
        EXPECT_EQ(shown, fresh.blocks);
      };
      for (const Step& step : steps) expect_few_read([&] { step(f.block_count() - 1); });
      const std::string done = f.source();
      ASSERT_NE(done, doc);
      int undone = 0;
      for (; undone < 8 && f.source() != doc; ++undone) expect_few_read([&] { f.undo(); });
      EXPECT_EQ(f.source(), doc);
      for (int k = 0; k < undone; ++k) expect_few_read([&] { f.redo(); });
      EXPECT_EQ(f.source(), done);
    }
  }
}

// ---- Find and replace ---------------------------------------------------------------

TEST_F(Commands, FindWalksTheWholeDocumentAndWraps) {
  struct Case {
    const char* name;
    std::string doc, query;
    std::vector<std::pair<std::size_t, be::Selection>> walk;  // successive Find Next results
  };
  const std::vector<Case> cases = {
      {"case", "Fish\n\nfish FISH\n", "fIsH", {{0, {0, 4}}, {1, {0, 4}}, {1, {5, 9}}, {0, {0, 4}}}},
      {"part of words too", "cat concatenate\n", "cat", {{0, {0, 3}}, {0, {7, 10}}, {0, {0, 3}}}},
      {"across styled runs", "**bo**ld and bo*ld*\n", "bold", {{0, {0, 4}}, {0, {9, 13}}}},
      {"overlapping taken left to right", "aaaaa\n", "aa", {{0, {0, 2}}, {0, {2, 4}}, {0, {0, 2}}}},
      {"cyrillic", "Мир и МИР\n", "мир", {{0, {0, 6}}, {0, {10, 16}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.open(c.doc);
    select(0, 0, 0);
    set_field(true, c.query);
    for (const auto& [block, sel] : c.walk) {
      f.win->dispatch(editor_host::FindNext{});
      EXPECT_EQ(w().status_message, "Found match");
      EXPECT_EQ(w().focused_block, block);
      EXPECT_EQ(f.block(block).selection, sel);
      // Every other block's selection is collapsed.
      for (std::size_t i = 0; i < f.block_count(); ++i) {
        if (i != block) {
          EXPECT_EQ(f.block(i).selection, (be::Selection{0, 0}));
        }
      }
    }
  }
}

TEST_F(Commands, FindPreviousFromTheFirstMatchWrapsToTheLast) {
  f.open("one x\n\ntwo x\n\nthree x\n");
  select(0, 0, 0);
  set_field(true, "x");
  f.win->dispatch(editor_host::FindNext{});
  EXPECT_EQ(w().focused_block, 0u);
  f.win->dispatch(editor_host::FindPrevious{});
  EXPECT_EQ(w().focused_block, 2u);
  EXPECT_EQ(f.block(2).selection, (be::Selection{6, 7}));
}

TEST_F(Commands, ReplaceAllIsOneUndoStepAndKeepsStyles) {
  struct Case {
    const char* name;
    std::string doc, query, with, source;
  };
  const std::vector<Case> cases = {
      {"bold word keeps bold", "a **fish** here\n", "fish", "cat", "a **cat** here\n"},
      {"replacement holding the query", "a b a\n", "a", "aa", "aa b aa\n"},
      {"case-insensitive", "Dog dog DOG\n", "dog", "cat", "cat cat cat\n"},
      {"overlapping occurrences", "aaaaa\n", "aa", "b", "bba\n"},
      {"several blocks", "x1\n\nx2\n", "x", "y", "y1\n\ny2\n"},
      {"list item and the item nested in it", "- Flow\n  - under Flow\n- c\n", "flow", "Stream",
       "- Stream\n  - under Stream\n- c\n"},
      {"blocks between two matches keep their bytes", "x1\n\n+ item\n\n|a|b|\n|:-|-:|\n|1|2|\n\nx2\n", "x", "y",
       "y1\n\n+ item\n\n|a|b|\n|:-|-:|\n|1|2|\n\ny2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.open(c.doc);
    set_field(true, c.query);
    set_field(false, c.with);
    const std::size_t steps = undo_steps();
    run([](EditorApp& e, ui::Window& win, Ctx& cx) { editor_app_chrome::replace_all(e, win, cx); });
    EXPECT_EQ(f.source(), c.source);
    EXPECT_EQ(w().status_message, "Replaced all occurrences");
    EXPECT_EQ(undo_steps(), steps + 1);
    f.undo();
    EXPECT_EQ(f.source(), c.doc);
  }
}

TEST_F(Commands, ReplaceAllRefusedInOneBlockChangesNoBlock) {
  // The first block could change alone; the formula in the second cannot.
  const std::string doc = "a1\n\nSee $a$ here\n";
  f.open(doc);
  set_field(true, "a");
  set_field(false, "c");
  run([](EditorApp& e, ui::Window& win, Ctx& cx) { editor_app_chrome::replace_all(e, win, cx); });
  EXPECT_EQ(f.source(), doc);
  EXPECT_EQ(f.block(0).text, "a1");
  EXPECT_TRUE(w().status_message.starts_with("Replace all was not applied")) << w().status_message;
  EXPECT_EQ(undo_steps(), 0u);
}

TEST_F(Commands, FindAndReplaceReachTableCells) {
  const std::string doc = "Intro\n\n| Name | Fish |\n| --- | --- |\n| Cod | fish cake |\n";
  f.open(doc);
  select(0, 0, 0);
  set_field(true, "FISH");
  auto cell = [&](std::size_t row, std::size_t column) -> const text_input::TextInput& {
    return f.block(1).table().table_rows.at(row).at(column).read(app());
  };
  f.win->dispatch(editor_host::FindNext{});
  EXPECT_EQ(w().status_message, "Found match");
  EXPECT_EQ(w().focused_block, 1u);
  EXPECT_TRUE(cell(0, 1).focus_handle.is_focused(f.win->window()));
  EXPECT_EQ(cell(0, 1).selected_range.start, 0u);
  EXPECT_EQ(cell(0, 1).selected_range.end, 4u);
  f.win->dispatch(editor_host::FindNext{});
  EXPECT_TRUE(cell(1, 1).focus_handle.is_focused(f.win->window()));
  EXPECT_EQ(cell(1, 1).selected_range.end, 4u);
  set_field(false, "crab");
  run([](EditorApp& e, ui::Window& win, Ctx& cx) { editor_app_chrome::replace_all(e, win, cx); });
  EXPECT_EQ(f.source(), "Intro\n\n| Name | crab |\n| --- | --- |\n| Cod | crab cake |\n");
  EXPECT_EQ(cell(1, 1).text, "crab cake");
  f.undo();
  EXPECT_EQ(f.source(), doc);
}

TEST_F(Commands, FindMatchesInBlockOrder) {
  const std::vector<std::string_view> texts = {"ab", "", "bab"};
  const auto matches = collect_find_matches(texts, "B");
  const std::vector<text_search::DocumentMatch> expected = {{0, 1, 2}, {2, 0, 1}, {2, 2, 3}};
  EXPECT_EQ(matches, expected);
  EXPECT_TRUE(collect_find_matches(texts, "").empty());
}

// ---- Table of contents ------------------------------------------------------------------

TEST_F(Commands, ContentsInsertUpdateAndRefreshOnSave) {
  const std::string doc = "# Guide\n\nIntro.\n\n## Setup\n\nText.\n\n## Use\n\nMore.\n";
  f.open(doc);
  f.win->dispatch(editor_host::TableOfContents{});
  f.win->update([](EditorApp&, ui::Window&, Ctx& cx) { cx.notify(); });
  ASSERT_TRUE(contents_dialog(const_cast<EditorApp&>(w()), app()).has_value());
  EXPECT_EQ(contents_dialog(const_cast<EditorApp&>(w()), app())->depth, 3);
  EXPECT_TRUE(f.win->bounds("contents-dialog").has_value());
  // Keys: "2" picks the depth, Enter applies.
  f.win->keystrokes("2 enter");
  EXPECT_FALSE(contents_dialog(const_cast<EditorApp&>(w()), app()).has_value());
  EXPECT_EQ(w().status_message, kContentsUpToDate);
  const std::string inserted = f.source();
  ASSERT_NE(inserted.find("<!-- toc depth=2"), std::string::npos);
  ASSERT_NE(inserted.find("<!-- /toc -->"), std::string::npos);
  EXPECT_NE(inserted.find("**Contents**"), std::string::npos);
  EXPECT_NE(inserted.find("(#setup)"), std::string::npos);
  // Applying again at the same depth changes nothing and records nothing.
  const std::size_t steps = undo_steps();
  run([](EditorApp& e, ui::Window& win, Ctx& cx) { apply_contents(e, 2, false, win, cx); });
  EXPECT_EQ(f.source(), inserted);
  EXPECT_EQ(undo_steps(), steps);
  // A renamed heading reaches the region at save time, without an undo step.
  const std::size_t last = f.block_count() - 2;
  ASSERT_EQ(f.block(last).text, "Use");
  f.type(last, 3, "rs");
  const std::size_t before_refresh = undo_steps();
  run([](EditorApp& e, ui::Window& win, Ctx& cx) { refresh_contents_region(e, &win, cx); });
  EXPECT_NE(f.source().find("(#users)"), std::string::npos);
  EXPECT_EQ(f.source().find("(#use)"), std::string::npos);
  EXPECT_EQ(undo_steps(), before_refresh);
  // Undo of the insertion restores the document without a region.
  f.undo();
  f.undo();
  EXPECT_EQ(f.source().find("<!-- toc"), std::string::npos);
}

// The dialog's wording and its Apply button follow the region the document
// holds in each frame: none, generated and unchanged, or edited by hand.
TEST_F(Commands, TheContentsDialogFollowsTheRegionFrameByFrame) {
  using S = ContentsRegionStatus;
  EXPECT_EQ(contents_dialog_wording(S::None, false),
            (ContentsDialogWording{"Insert a linked list after the document title.", "Insert", false,
                                   "Replace edited contents"}));
  EXPECT_EQ(contents_dialog_wording(S::Unchanged, false),
            (ContentsDialogWording{"Update the contents list already in this document.", "Update", false,
                                   "Replace edited contents"}));
  EXPECT_TRUE(contents_dialog_wording(S::Edited, false).apply_inert);
  EXPECT_EQ(contents_dialog_wording(S::Edited, true).replace_toggle, "\u2713 Replace edited contents");
  EXPECT_FALSE(contents_dialog_wording(S::Edited, true).apply_inert);

  const std::string edited = "<!-- toc depth=2 hash=0000 -->\nmine\n<!-- /toc -->\n\n## A\n\nText.\n";
  struct Case {
    std::string doc;
    std::uint8_t depth;
    S status;
  } cases[] = {{"# Guide\n\n## A\n\nText.\n", 3, S::None}, {edited, 2, S::Edited}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    f.open(c.doc);
    f.win->dispatch(editor_host::TableOfContents{});
    f.app.run_until_parked();
    ASSERT_TRUE(contents_dialog(const_cast<EditorApp&>(w()), app()).has_value());
    EXPECT_EQ(contents_dialog(const_cast<EditorApp&>(w()), app())->depth, c.depth);
    EXPECT_EQ(contents_region_status(const_cast<EditorApp&>(w()), app()), c.status);
    for (std::size_t n = 1; n <= 6; ++n) EXPECT_TRUE(f.win->bounds("contents-depth#" + std::to_string(n))) << n;
    const bool edited_region = c.status == S::Edited;
    EXPECT_EQ(f.win->bounds("contents-edited-warning").has_value(), edited_region);
    EXPECT_EQ(f.win->bounds("contents-replace-edited").has_value(), edited_region);
    // The backdrop covers the window and keeps presses from the document beneath.
    const auto backdrop = f.win->bounds("contents-dialog");
    ASSERT_TRUE(backdrop.has_value());
    EXPECT_FLOAT_EQ(backdrop->size.width, f.win->window().viewport_size().width);
    EXPECT_FLOAT_EQ(backdrop->size.height, f.win->window().viewport_size().height);
    const std::string before = f.source();
    f.win->click_at({backdrop->left() + 5, backdrop->top() + 5});
    EXPECT_TRUE(contents_dialog(const_cast<EditorApp&>(w()), app()).has_value());
    // Letters are the dialog's: nothing reaches the document.
    f.win->keystrokes("x 7 0");
    EXPECT_EQ(f.source(), before);
    EXPECT_EQ(contents_dialog(const_cast<EditorApp&>(w()), app())->depth, c.depth);
    if (edited_region) {
      // Update is inert until the replacement is confirmed.
      f.win->click("contents-apply");
      EXPECT_EQ(f.source(), before);
      ASSERT_TRUE(contents_dialog(const_cast<EditorApp&>(w()), app()).has_value());
      // Enter before confirming: the refusal shows in the dialog.
      f.win->keystrokes("enter");
      ASSERT_TRUE(contents_dialog(const_cast<EditorApp&>(w()), app()).has_value());
      EXPECT_TRUE(contents_dialog(const_cast<EditorApp&>(w()), app())->message.has_value());
      EXPECT_TRUE(f.win->bounds("contents-message").has_value());
      f.win->click("contents-replace-edited");
      EXPECT_TRUE(contents_dialog(const_cast<EditorApp&>(w()), app())->replace_edited);
    }
    f.win->click("contents-depth#2");
    f.win->click("contents-apply");
    EXPECT_FALSE(contents_dialog(const_cast<EditorApp&>(w()), app()).has_value());
    EXPECT_NE(f.source().find("(#a)"), std::string::npos);
    EXPECT_EQ(contents_region_status(const_cast<EditorApp&>(w()), app()), S::Unchanged);
  }
  // The region is read again while the dialog stays open: an undo that takes
  // the inserted region away turns Update back into Insert.
  f.win->dispatch(editor_host::TableOfContents{});
  f.app.run_until_parked();
  EXPECT_EQ(contents_region_status(const_cast<EditorApp&>(w()), app()), S::Unchanged);
  EXPECT_FALSE(f.win->bounds("contents-edited-warning").has_value());
  run([](EditorApp& e, ui::Window& win, Ctx& cx) { e.undo(win, cx); });
  EXPECT_EQ(contents_region_status(const_cast<EditorApp&>(w()), app()), S::Edited);
  EXPECT_TRUE(f.win->bounds("contents-edited-warning").has_value());
  // Cancel closes and gives the focus back to the window.
  f.win->click("contents-cancel");
  EXPECT_FALSE(contents_dialog(const_cast<EditorApp&>(w()), app()).has_value());
  EXPECT_TRUE(w().focus_handle.is_focused(f.win->window()));
}

TEST_F(Commands, HandEditedContentsSurviveTheSaveRefresh) {
  f.open("<!-- toc depth=2 hash=0000 -->\nmine\n<!-- /toc -->\n\n## A\n\nText.\n");
  const std::string before = f.source();
  run([](EditorApp& e, ui::Window& win, Ctx& cx) { refresh_contents_region(e, &win, cx); });
  EXPECT_EQ(f.source(), before);
  run([](EditorApp& e, ui::Window& win, Ctx& cx) { apply_contents(e, 2, false, win, cx); });
  EXPECT_EQ(f.source(), before);
  EXPECT_EQ(w().status_message, "Contents were edited manually. Choose Replace edited contents to overwrite this region");
  run([](EditorApp& e, ui::Window& win, Ctx& cx) { apply_contents(e, 2, true, win, cx); });
  EXPECT_NE(f.source().find("(#a)"), std::string::npos);
}

TEST_F(Commands, ContentsKeepCommentsOnTheirBlocks) {
  f.open("---\ncomment: 2|Ann|note\n---\n# One\n\n## Two\n\nBody.\n", "c.nuv.md");
  ASSERT_EQ(w().review_state.comments.size(), 1u);
  ASSERT_EQ(w().review_state.comments[0].block, 2u);
  run([](EditorApp& e, ui::Window& win, Ctx& cx) { apply_contents(e, 2, false, win, cx); });
  ASSERT_EQ(w().review_state.comments.size(), 1u);
  const std::size_t moved = w().review_state.comments[0].block;
  ASSERT_LT(moved, f.block_count());
  EXPECT_EQ(f.block(moved).text, "Body.");
}

TEST_F(Commands, GoToHeadingByAnchor) {
  f.open("# Über uns\n\nText.\n\n## Next\n");
  struct Case {
    std::string anchor;
    bool found;
    std::size_t block;
  };
  const std::vector<Case> cases = {{"next", true, 2}, {"%C3%BCber-uns", true, 0}, {"", true, 0}, {"%zz", false, 0}, {"nope", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchor);
    bool found = false;
    run([&](EditorApp& e, ui::Window& win, Ctx& cx) { found = go_to_heading(e, c.anchor, win, cx); });
    EXPECT_EQ(found, c.found);
    if (c.found) {
      EXPECT_EQ(w().focused_block, c.block);
    } else {
      EXPECT_EQ(w().status_message, kHeadingNotFound);
    }
  }
}

// ---- Lock and permissions ---------------------------------------------------------------

TEST_F(Commands, LockAndUnlockReachEveryEditingInput) {
  f.open("Text\n");
  f.win->dispatch(editor_host::EnterReadingMode{});
  EXPECT_FALSE(w().editing_enabled);
  EXPECT_EQ(w().status_message, kDocumentProtected);
  struct Row {
    const char* name;
    bool read_only;
  };
  auto check = [&](bool locked) {
    const std::vector<std::pair<Row, bool>> rows = {
        {{"block", locked}, f.block(0).read_only},
        {{"source editor", locked}, w().source_editor.read(app()).read_only},
        {{"header", locked}, w().header_input.read(app()).read_only},
        {{"footer", locked}, w().footer_input.read(app()).read_only},
        {{"code language", locked}, w().code_language_input.read(app()).read_only},
        {{"find", false}, w().find_input.read(app()).read_only},
        {{"replace", false}, w().replace_input.read(app()).read_only},
        {{"document path", false}, w().document_path_input.read(app()).read_only},
    };
    for (const auto& [row, actual] : rows) {
      SCOPED_TRACE(row.name);
      EXPECT_EQ(actual, row.read_only);
    }
  };
  check(true);
  // Asking for the state the window has changes nothing and says nothing.
  run([](EditorApp& e, ui::Window&, Ctx&) { e.status_message.clear(); });
  f.win->dispatch(editor_host::EnterReadingMode{});
  EXPECT_EQ(w().status_message, "");
  f.win->dispatch(editor_host::EnterEditMode{});
  EXPECT_TRUE(w().editing_enabled);
  EXPECT_EQ(w().status_message, kEditingEnabled);
  check(false);
  // While an update is being prepared the window stays read-only, even when
  // unlocked, until the preparation ends.
  f.win->dispatch(editor_host::EnterReadingMode{});
  run([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.preparing_update = true;
    e.apply_edit_permission_to_inputs(cx);
  });
  f.win->dispatch(editor_host::EnterEditMode{});
  EXPECT_TRUE(w().editing_enabled);
  EXPECT_EQ(w().status_message, kEditingEnabled);
  check(true);
  run([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.preparing_update = false;
    e.apply_edit_permission_to_inputs(cx);
  });
  check(false);
  // While a document opens the lock changes the state the open ends in, and
  // the window still says what it opens.
  run([](EditorApp& e, ui::Window&, Ctx&) {
    e.opening_generation = e.document_generation;
    e.status_message = "Opening long.md\u2026";
  });
  f.win->dispatch(editor_host::EnterReadingMode{});
  EXPECT_FALSE(w().editing_enabled);
  EXPECT_EQ(w().status_message, "Opening long.md\u2026");
  f.win->dispatch(editor_host::EnterEditMode{});
  EXPECT_TRUE(w().editing_enabled);
  EXPECT_EQ(w().status_message, "Opening long.md\u2026");
  run([](EditorApp& e, ui::Window&, Ctx&) { e.opening_generation.reset(); });
}

TEST_F(Commands, PasteGoesToTheFocusedTarget) {
  f.open("Body\n");
  f.app.clipboard().write(ui::ClipboardItem::text("clip"));
  // The find field takes the paste even in a locked document.
  lock(true);
  run([](EditorApp& e, ui::Window& win, Ctx& cx) {
    e.find_input.read(cx.app()).focus_handle.focus(win);
    paste_into_focused_target(e, win, cx);
  });
  EXPECT_EQ(w().find_input.read(app()).text, "clip");
  // A locked block: nothing, and no message.
  f.focus_block(0);
  run([](EditorApp& e, ui::Window& win, Ctx& cx) {
    e.status_message.clear();
    paste_into_focused_target(e, win, cx);
  });
  EXPECT_EQ(f.source(), "Body\n");
  EXPECT_EQ(w().status_message, "");
  // Unlocked: the block pastes after one undo step is recorded (the block
  // event that carries the text is the selection module's).
  lock(false);
  select(0, 4, 4);
  const std::size_t steps = undo_steps();
  run([](EditorApp& e, ui::Window& win, Ctx& cx) { paste_into_focused_target(e, win, cx); });
  EXPECT_EQ(undo_steps(), steps + 1);
}

// ---- Appearance and settings ------------------------------------------------------------

TEST_F(Commands, FontSizeAndPaperSizeLimitsAndDirtiness) {
  f.open("Text\n");
  struct Case {
    float from, step, to;
  };
  for (const Case& c : std::vector<Case>{{32, 1, 32}, {10, -1, 10}, {14, 1, 15}}) {
    run([&](EditorApp& e, ui::Window&, Ctx& cx) {
      e.base_font_size = c.from;
      e.style_preset = 1;
      change_font_size(e, c.step, cx);
    });
    EXPECT_EQ(w().base_font_size, c.to);
    EXPECT_EQ(w().style_preset, 4);
  }
  const std::size_t steps = undo_steps();
  run([](EditorApp& e, ui::Window&, Ctx& cx) { set_paper_size(e, 1, 0, cx); });
  EXPECT_EQ(w().paper_size, 1u);
  EXPECT_EQ(f.block(0).paper_size().variant, 1);
  EXPECT_EQ(undo_steps(), steps);
  EXPECT_EQ(f.source(), "Text\n");
  run([](EditorApp& e, ui::Window&, Ctx& cx) { set_document_font(e, "  serif ", cx); });
  EXPECT_EQ(w().document_font_family, "Serif");
  EXPECT_EQ(f.block(0).font_family(), "Serif");
  EXPECT_EQ(w().footer_input.read(app()).font_family, "Serif");
}

TEST_F(Commands, PhysicalPageScale) {
  using D = nuv::editor_app::DisplayMetrics;
  struct Case {
    std::uint32_t paper;
    std::optional<D> display;
    float scale;
  };
  const std::vector<Case> cases = {
      {0, D{3840, 600}, 6.4f * 210 / 720},
      {0, D{3840, 50}, 1.0f},       // implausible width
      {0, std::nullopt, 1.0f},      // no display
      {0, D{10240, 640}, 1.0f},     // 16 px/mm gives 4.67: out of range
      {6, D{3840, 600}, 1.0f},      // custom paper
  };
  for (const Case& c : cases) EXPECT_NEAR(physical_scale_for(c.paper, 700, c.display), c.scale, 1e-4);
}

TEST_F(Commands, StyleStorageNeedsANativePath) {
  struct Case {
    std::string path;
    bool embedded;
  };
  for (const Case& c : std::vector<Case>{{"a.md", false}, {"a.NUV.MD", true}}) {
    SCOPED_TRACE(c.path);
    f.open("Text\n", c.path);
    run([](EditorApp& e, ui::Window&, Ctx& cx) {
      e.style_embedded = false;
      set_style_storage(e, cx);
    });
    EXPECT_EQ(w().style_embedded, c.embedded);
    if (!c.embedded) {
      EXPECT_EQ(w().status_message, kEmbeddedNeedsRich);
    }
  }
}

TEST_F(Commands, ApplyingALibraryStyle) {
  namespace ds = document_style;
  namespace df = nuv::editor_app::document_file;
  const std::filesystem::path folder = *ds::app_data_folder();
  const std::string index = *df::style_index_path();
  const std::string doc = (folder / "memo.md").string();
  { std::ofstream(doc) << "Text\n"; }
  auto library = ds::load_user_styles(ds::app_data_folder());
  ASSERT_TRUE(library);
  ds::DocumentStyle memo;
  memo.font_family = " georgia ";
  memo.base_font_size = 40;
  memo.style_preset = ds::DocumentStylePreset::Manual;
  auto stored = ds::save_user_style(*library, "Memo", memo, ds::app_data_folder());
  ASSERT_TRUE(stored);
  auto associations = [&] {
    auto all = df::load_style_associations();
    if (all) return *all;
    df::StyleAssociationIndex unreadable;
    unreadable["<unreadable>"] = "";
    return unreadable;
  };
  auto apply = [&](std::string name, const ds::DocumentStyle& style) {
    run([&](EditorApp& e, ui::Window&, Ctx& cx) {
      e.status_message.clear();
      apply_library_style(e, name, style, cx);
    });
  };

  // An untitled document takes the style and remembers no association.
  f.open("Text\n", "untitled.md");
  run([](EditorApp& e, ui::Window&, Ctx&) { e.style_embedded = true; });
  const std::uint64_t generation = w().edit_generation;
  apply(stored->id, stored->style);
  EXPECT_EQ(w().document_font_family, "georgia");
  EXPECT_EQ(w().base_font_size, 32.0f);
  EXPECT_EQ(w().style_preset, 2);
  EXPECT_EQ(w().style_name, stored->id);
  EXPECT_FALSE(w().style_embedded);
  EXPECT_EQ(w().edit_generation, generation + 1);
  EXPECT_EQ(f.block(0).font_family(), "georgia");
  EXPECT_EQ(static_cast<const document_style::DocumentStyle&>(f.block(0).document_style()).base_font_size, 32.0f);
  EXPECT_EQ(w().header_input.read(app()).font_family, "georgia");
  EXPECT_EQ(w().status_message, "");
  EXPECT_TRUE(associations().empty());

  // A saved document remembers the style's name; "default" forgets it.
  f.open("Text\n", doc);
  apply(stored->id, stored->style);
  df::StyleAssociationIndex expected;
  expected[df::association_key(doc)] = stored->id;
  EXPECT_EQ(associations(), expected);
  EXPECT_EQ(f.source(), "Text\n");  // a plain document keeps its text
  apply("default", ds::DocumentStyle{});
  EXPECT_EQ(w().base_font_size, 14.0f);
  EXPECT_TRUE(associations().empty());
  // Only the bare placeholder name is untitled: a saved file of that name is not.
  const std::string named_untitled = (folder / "untitled.md").string();
  f.open("Text\n", named_untitled);
  apply(stored->id, stored->style);
  EXPECT_EQ(associations(), (df::StyleAssociationIndex{{df::association_key(named_untitled), stored->id}}));
  apply("default", ds::DocumentStyle{});
  EXPECT_TRUE(associations().empty());
  f.open("Text\n", doc);

  // An index that cannot be read is left alone; the style still applies.
  { std::ofstream(index) << "[1]"; }
  apply(stored->id, stored->style);
  EXPECT_EQ(w().status_message.rfind(kStyleAssociationNotSaved, 0), 0u) << w().status_message;
  EXPECT_EQ(w().status_kind, std::uint8_t(nuv::editor_app::StatusKind::Warning));
  EXPECT_EQ(w().style_name, stored->id);
  EXPECT_EQ(w().base_font_size, 32.0f);
  std::filesystem::remove(index);

  // Locked: the gate refuses and nothing changes.
  lock(true);
  const std::uint64_t before = w().edit_generation;
  apply("default", ds::DocumentStyle{});
  EXPECT_EQ(w().status_message, "Changing the document style" + std::string(nuv::editor_app::kReadingSuffix));
  EXPECT_EQ(w().base_font_size, 32.0f);
  EXPECT_EQ(w().edit_generation, before);
  std::filesystem::remove(doc);
}

TEST_F(Commands, LayoutChangesKeepTheReadingPosition) {
  f.open("Text\n");
  int remembered = 0;
  auto& hooks = app().global<nuv::editor_app::EditorAppHooks>();
  hooks.remember_reading_position = [&](EditorApp&, ui::Window&, Ctx&) { ++remembered; };
  struct Case {
    const char* name;
    std::function<void(EditorApp&, ui::Window&, Ctx&)> command;
    int remembers;
  };
  const std::vector<Case> cases = {
      {"font size", [](EditorApp& e, ui::Window&, Ctx& cx) { change_font_size(e, 1, cx); }, 1},
      {"library style",
       [](EditorApp& e, ui::Window&, Ctx& cx) { apply_library_style(e, "default", document_style::DocumentStyle{}, cx); },
       1},
      {"zoom in", [&](EditorApp& e, ui::Window& w, Ctx& cx) { hooks.zoom_in(e, w, cx); }, 1},
      {"zoom out", [&](EditorApp& e, ui::Window& w, Ctx& cx) { hooks.zoom_out(e, w, cx); }, 1},
      {"lock", [](EditorApp& e, ui::Window& w, Ctx& cx) { request_edit_unlock(e, false, w, cx); }, 1},
      {"lock a locked document", [](EditorApp& e, ui::Window& w, Ctx& cx) { request_edit_unlock(e, false, w, cx); }, 0},
      {"unlock", [](EditorApp& e, ui::Window& w, Ctx& cx) { request_edit_unlock(e, true, w, cx); }, 1},
      {"paper size", [](EditorApp& e, ui::Window&, Ctx& cx) { set_paper_size(e, 2, 0, cx); }, 0},
  };
  for (const Case& c : cases) {
    remembered = 0;
    run(c.command);
    EXPECT_EQ(remembered, c.remembers) << c.name;
  }
  // A window drawn at a new size keeps its place; one drawn again does not
  // ask again.
  remembered = 0;
  f.win->resize({1000, 640});
  f.app.run_until_parked();
  EXPECT_EQ(remembered, 1);
  run([](EditorApp&, ui::Window&, Ctx& cx) { cx.notify(); });
  EXPECT_EQ(remembered, 1);
}

TEST_F(Commands, StyleChangesRewriteTheStyleKeysOfARichDocument) {
  namespace ds = document_style;
  ds::DocumentStyle legal;
  legal.font_family = "Georgia";
  legal.base_font_size = 16;
  legal.style_preset = ds::DocumentStylePreset::Legal;
  const std::string body = "# Head\n\nText\n";
  auto source_style = [&] {
    const nd::FrontMatterSplit split = nd::split_front_matter(f.source());
    return split.front_matter ? ds::style_from_front_matter(*split.front_matter) : std::nullopt;
  };
  auto reload_through_source = [&] {
    run([](EditorApp& e, ui::Window& w, Ctx& cx) { editor_modes::set_editor_mode(e, editor_modes::EditorMode::Source, w, cx); });
    set_field(true, "Text");
    set_field(false, "Text");
    run([](EditorApp& e, ui::Window& w, Ctx& cx) {
      editor_app_chrome::replace_all(e, w, cx);
      editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, w, cx);
    });
  };
  auto open_embedded = [&] {
    f.open(nd::source_document::replace_front_matter(body, ds::metadata_with_style({}, legal, true)), "x.nuv.md");
    run([&](EditorApp& e, ui::Window&, Ctx&) {
      nuv::editor_app::install_window_style(e, legal);
      e.style_embedded = true;
    });
  };

  // An embedded style: the source carries the new size, and so does a
  // document read back from it.
  open_embedded();
  run([](EditorApp& e, ui::Window&, Ctx& cx) { change_font_size(e, 1, cx); });
  ASSERT_TRUE(source_style());
  EXPECT_EQ(source_style()->base_font_size, 17.0f);
  EXPECT_EQ(source_style()->style_preset, std::nullopt);
  EXPECT_NE(f.source().find(body), std::string::npos);
  reload_through_source();
  EXPECT_TRUE(w().style_embedded);
  EXPECT_EQ(w().base_font_size, 17.0f);

  // A library style is not embedded: the style keys go, and stay gone after
  // the document is read back.
  open_embedded();
  run([](EditorApp& e, ui::Window&, Ctx& cx) { apply_library_style(e, "builtin-report", ds::DocumentStyle{}, cx); });
  EXPECT_EQ(source_style(), std::nullopt) << f.source();
  EXPECT_NE(f.source().find(body), std::string::npos);
  reload_through_source();
  EXPECT_FALSE(w().style_embedded);
}

TEST_F(Commands, SavingSettingsKeepsValuesTheWindowDoesNotOwn) {
  app_state::AppSettings s;
  s.onboarding_v1 = "completed";
  s.markdown_input_rules = false;
  ASSERT_TRUE(app_state::save_settings(s));
  run([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.markdown_input_rules = true;
    e.toolbar_display_mode = 0;
    set_toolbar_display_mode(e, 2, cx);
  });
  const app_state::AppSettings after = app_state::load_settings();
  EXPECT_EQ(after.onboarding_v1, std::optional<std::string>("completed"));
  EXPECT_FALSE(after.markdown_input_rules);
  EXPECT_EQ(after.toolbar_display_mode, "icons_text");
  // Choosing the same Mermaid policy says nothing.
  run([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.status_message.clear();
    change_mermaid_layout_policy(e, e.mermaid_adapt_to_page, cx);
  });
  EXPECT_EQ(w().status_message, "");
  // A diagram block's layout menu reaches the window.
  f.open("Text\n");
  f.emit(0, be::BlockEditorEvent{be::events::SetDiagramLayout{1}});
  EXPECT_TRUE(w().mermaid_adapt_to_page);
  EXPECT_EQ(w().status_message, kAdaptToPage);
  EXPECT_EQ(app_state::load_settings().mermaid_layout_policy, "adapt_to_page");
}

TEST_F(Commands, TheWindowFollowsItsDisplayAndTheSystemAppearance) {
  f.open("Text\n");
  // The test display: 1920 px over 508 mm, A4 at 720 page pixels.
  EXPECT_NEAR(w().physical_page_scale, 1920.0f / 508.0f * 210.0f / 720.0f, 1e-4);
  ASSERT_TRUE(w().display_metrics.has_value());
  struct Case {
    std::uint8_t theme;
    ui::Appearance system;
    bool dark;
  };
  // Light theme: the system's dark mode changes nothing; system theme follows it.
  for (const Case& c : std::vector<Case>{{1, ui::Appearance::Dark, false}, {0, ui::Appearance::Dark, true},
                                         {0, ui::Appearance::Light, false}}) {
    run([&](EditorApp& e, ui::Window&, Ctx&) {
      e.theme_mode = c.theme;
      if (e.dark_appearance && c.theme != 0) e.dark_appearance = false;
    });
    f.app.native_window(f.win->window().id())->set_appearance(c.system);
    run([](EditorApp&, ui::Window&, Ctx& cx) { cx.notify(); });
    run([](EditorApp&, ui::Window&, Ctx& cx) { cx.notify(); });
    EXPECT_EQ(w().dark_appearance, c.dark);
    EXPECT_EQ(f.block(0).dark(), c.dark);
  }
}

TEST_F(Commands, DarkAppearanceReachesInputsEditorsAndBlocks) {
  f.open("Text\n\n| A | B |\n|---|---|\n| 1 | 2 |\n");
  ASSERT_FALSE(f.block(1).table().table_rows.empty());
  for (bool dark : {true, false}) {
    run([dark](EditorApp& e, ui::Window&, Ctx& cx) {
      e.theme_mode = dark ? 2 : 1;  // whatever the system shows
      set_dark_appearance(e, dark, cx);
    });
    EXPECT_EQ(w().dark_appearance, dark);
    EXPECT_EQ(w().find_input.read(app()).dark, dark);
    EXPECT_EQ(w().source_editor.read(app()).dark, dark);
    EXPECT_EQ(f.block(0).dark(), dark);
    // The table's cells too, or their text would keep the other theme's colour.
    for (const auto& row : f.block(1).table().table_rows)
      for (const auto& cell : row) EXPECT_EQ(cell.read(app()).dark, dark);
    EXPECT_FALSE(w().git_revision_input.read(app()).dark);
  }
}

// ---- Statistics -------------------------------------------------------------------------

TEST_F(Commands, PlainTextAndCountsInSeveralScripts) {
  struct Case {
    const char* name;
    std::string doc, plain;
    std::size_t words, characters;
  };
  const std::vector<Case> cases = {
      {"empty first block", "a\n", "a", 1, 1},
      {"english", "Hello, world!\n\nTwo more words.\n", "Hello, world!\nTwo more words.", 5, 29},
      {"russian", "Привет, мир!\n", "Привет, мир!", 2, 12},
      {"greek and numbers", "Καλημέρα 42 κόσμε\n", "Καλημέρα 42 κόσμε", 3, 17},
      {"table cells", "| a b | c |\n| --- | --- |\n| d | e f |\n", "a b\nc\nd\ne f", 6, 11},
      {"styles do not count", "**bold** and *it*\n", "bold and it", 3, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.open(c.doc);
    run([&](EditorApp& e, ui::Window&, Ctx& cx) {
      EXPECT_EQ(document_plain_text(e, cx.app()), c.plain);
      EXPECT_EQ(document_word_count(e, cx.app()), c.words);
      EXPECT_EQ(document_character_count(e, cx.app()), c.characters);
    });
  }
  // Empty blocks: none at the start, a bare line feed later.
  f.open("a\n\nx\n\nb\n");
  f.win->update([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.block_editors[1].update(cx.app(), [](be::BlockEditor& b, ui::Context<be::BlockEditor>&) { b.text.clear(); });
    EXPECT_EQ(document_plain_text(e, cx.app()), "a\n\nb");
    e.block_editors[0].update(cx.app(), [](be::BlockEditor& b, ui::Context<be::BlockEditor>&) { b.text.clear(); });
    EXPECT_EQ(document_plain_text(e, cx.app()), "b");
  });
}

TEST_F(Commands, WordCountIsCachedPerRevision) {
  f.open("one two\n");
  run([](EditorApp& e, ui::Window&, Ctx& cx) { EXPECT_EQ(document_word_count(e, cx.app()), 2u); });
  // Zoom does not drop the count; an edit does.
  f.win->dispatch(editor_host::ZoomIn{});
  run([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.block_editors[0].update(cx.app(), [](be::BlockEditor& b, ui::Context<be::BlockEditor>&) { b.text = "x"; });
    EXPECT_EQ(document_word_count(e, cx.app()), 2u);
  });
  f.type(0, 1, " three four");
  run([](EditorApp& e, ui::Window&, Ctx& cx) { EXPECT_EQ(document_word_count(e, cx.app()), 3u); });
}

TEST_F(Commands, FocusedTextTargetPrefersTheInputOverTheBlock) {
  f.open("Text\n");
  f.focus_block(0);
  run([](EditorApp& e, ui::Window& win, Ctx& cx) {
    EXPECT_EQ(focused_text_target(e, win, cx.app()).kind, FocusedTextTarget::Kind::BlockEditor);
    e.header_input.read(cx.app()).focus_handle.focus(win);
    auto t = focused_text_target(e, win, cx.app());
    EXPECT_EQ(t.kind, FocusedTextTarget::Kind::TextInput);
    EXPECT_EQ(t.input.entity_id(), e.header_input.entity_id());
  });
}

}  // namespace
}  // namespace editor_app_commands
