// The reading actions menu: its items per block and view, the copies it
// makes and its refusal after the document changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_navigation/navigation.h"
#include "editor_app_navigation/reading_actions.h"
#include "editor_app_views/views.h"
#include "platform/ui/test/test_app.h"

namespace nuv::editor_app_navigation {
namespace {

namespace fs = std::filesystem;
namespace ea = editor_app;
using platform::ui::test::TestApp;
using platform::ui::test::TestWindow;

// Compares section_link's whole output with fixed strings, so a change to either the title
// escaping or the path encoding shows up here.
TEST(SectionLink, EscapesTitleAndEncodesPath) {
  struct Case {
    std::string path, title, anchor, link;
  };
  // Title and path follow different rules: in the title, brackets and backslashes get a backslash
  // in front, so c\d becomes c\\d, while the path is percent-encoded byte by byte. That is why ü,
  // two bytes in UTF-8, becomes %C3%BC. Path separators are encoded too, but the drive colon
  // stays, and the anchor is passed through unchanged.
  const Case cases[] = {
      {"C:\\notes\\My (draft).md", "A [b] c\\d", "a-b-cd", "[A \\[b\\] c\\\\d](C:%5Cnotes%5CMy%20%28draft%29.md#a-b-cd)"},
      {"/home/u/100% ü?.md", "T", "t", "[T](%2Fhome%2Fu%2F100%25%20%C3%BC%3F.md#t)"},
  };
  for (const Case& c : cases) EXPECT_EQ(section_link(c.path, c.title, c.anchor), c.link) << c.path;
  // The byte 0xFF can't occur in valid UTF-8, so no link is produced instead of a damaged one.
  EXPECT_EQ(section_link("/bad\xFF.md", "T", "t"), std::nullopt);
}

// Fixture that opens one small Markdown document in a real editor window. Tests address its blocks
// by index from zero: 0 "Intro.", 1 heading "Setup", 2 "Install it.", 3 the code block, 4 heading
// "Next", 5 "More."
class ReadingActions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's directory.
    dir = fs::temp_directory_path() / ("nuv-reading-" + std::to_string(::getpid()));
    fs::create_directories(dir / "appdata");
    // Set before the installs and the window, so whatever reads APPDATA from here on gets the
    // temporary directory.
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    file_lifecycle::install_file_lifecycle(t.app());
    install_navigation(t.app());
    win.emplace(t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](Ctx& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        ui::Size{900, 700}));
    with([](EditorApp& ed, ui::Window&, Ctx&) { ed.first_load_reading_presentation = false; });
    path = (dir / "doc.md").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened below. Adding or removing a block here shifts the indices used in
    // every fixture test.
    std::ofstream(path) << "Intro.\n\n# Setup\n\nInstall it.\n\n```sh\nmake\n```\n\n# Next\n\nMore.\n";
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { file_lifecycle::open_path_with_prompt(ed, path, w, cx); });
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload doesn't throw, so a failed cleanup does not fail the test.
    fs::remove_all(dir, ec);
  }
  // Runs f inside a window update and then lets pending work finish, so the checks that follow see
  // the settled state.
  template <class F>
  void with(F f) {
    win->update([&](EditorApp& ed, ui::Window& w, Ctx& cx) { f(ed, w, cx); });
    t.run_until_parked();
  }
  const EditorApp& e() const { return win->root(t.app()); }
  // Asks for the items directly, without opening the menu. Ids keep their menu order, so comparing
  // the vectors checks order as well as presence.
  std::vector<std::string> item_ids(std::size_t block) {
    std::vector<std::string> ids;
    with([&](EditorApp& ed, ui::Window&, Ctx& cx) {
      for (const auto& item : reading_action_items(ed, block, cx.app())) ids.emplace_back(item.id);
    });
    return ids;
  }
  // The action receives no block of its own; it acts on the one the menu was opened for. Both
  // calls share one update, so the document can't change between them.
  void run(std::size_t block, ReadingAction action) {
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
      open_reading_actions(ed, block, w, cx);
      run_reading_action(ed, action, w, cx);
    });
  }
  // Returns an empty string both for an empty clipboard and for an item without text.
  std::string clipboard() {
    auto item = t.app().clipboard().read();
    return item && item->text() ? *item->text() : std::string();
  }

  // Mutable so the const accessor e() can use it. Declared before win, so the window is destroyed
  // first and the app outlives it.
  mutable TestApp t;
  std::optional<TestWindow<EditorApp>> win;
  fs::path dir;
  std::string path;
};

TEST_F(ReadingActions, ItemsCopiesAndChangedDocument) {
  // Before the first heading only the document-wide items are offered.
  EXPECT_EQ(item_ids(0), std::vector<std::string>{"reading-reviewed-changes"});
  EXPECT_EQ(item_ids(3), (std::vector<std::string>{"reading-copy-code", "reading-copy-section", "reading-copy-link",
                                                   "reading-reviewed-changes"}));
  run(3, ReadingAction::CopyCode);
  EXPECT_EQ(clipboard(), "make\n");
  EXPECT_EQ(e().status_message, kCodeCopied);
  EXPECT_FALSE(reading_menu(t.app(), e().window_id));
  // Started from a paragraph, the copy still begins at the section's heading and runs up to "#
  // Next", including the blank line before it.
  run(2, ReadingAction::CopySection);
  EXPECT_EQ(clipboard(), "# Setup\n\nInstall it.\n\n```sh\nmake\n```\n\n");
  run(2, ReadingAction::CopyLink);
  EXPECT_EQ(e().status_message, kSectionLinkCopied);
  // The middle of the link depends on the temporary directory, so only its two ends are checked.
  EXPECT_TRUE(clipboard().starts_with("[Setup](")) << clipboard();
  EXPECT_TRUE(clipboard().ends_with("doc.md#setup)")) << clipboard();
  // The menu drawn over the window: the overlay, the panel and its items.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { open_reading_actions(ed, 1, w, cx); });
  EXPECT_TRUE(win->bounds("reading-actions-overlay"));
  EXPECT_TRUE(win->bounds("reading-copy-section"));
  win->click("reading-actions-close");
  t.run_until_parked();
  EXPECT_FALSE(reading_menu(t.app(), e().window_id));
  // Editing while the menu is open: the action only warns.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) {
    open_reading_actions(ed, 3, w, cx);
    // Only the revision moves and the text stays the same, so the refusal comes from the revision
    // differing from the one at opening.
    ++ed.content_revision;
  });
  // A known value replaces the link copied earlier, so any write by the refused action would show.
  t.app().clipboard().write(ui::ClipboardItem::text("kept"));
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { run_reading_action(ed, ReadingAction::CopyCode, w, cx); });
  EXPECT_EQ(clipboard(), "kept");
  EXPECT_EQ(e().status_message, kDocumentChangedReopen);
  EXPECT_FALSE(reading_menu(t.app(), e().window_id));
}

TEST_F(ReadingActions, FoldingSectionsInFlow) {
  // Pages offers no folding; Flow does, for blocks in a section.
  EXPECT_EQ(item_ids(2), (std::vector<std::string>{"reading-copy-section", "reading-copy-link",
                                                   "reading-reviewed-changes"}));
  // No redraw is requested, because this test asks for items and hidden blocks directly and never
  // looks at drawn elements.
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.view_mode = ea::ViewMode::Flow; });
  // Block 0 lies in no section, so it has nothing to fold, yet unfolding all is offered even when
  // no fold exists.
  EXPECT_EQ(item_ids(0), (std::vector<std::string>{"reading-unfold-all", "reading-reviewed-changes"}));
  EXPECT_EQ(item_ids(2), (std::vector<std::string>{"reading-copy-section", "reading-copy-link", "reading-fold-section",
                                                   "reading-unfold-all", "reading-reviewed-changes"}));
  // Folding "Setup" (block 1) hides its body, not its heading nor the next section.
  run(2, ReadingAction::FoldSection);
  const std::vector<std::size_t>* hidden = flow_hidden_blocks(e(), t.app());
  ASSERT_TRUE(hidden);
  EXPECT_EQ(*hidden, (std::vector<std::size_t>{2, 3}));
  // The fold was started from block 2, which is now hidden, so focus moves to the heading that
  // remains visible.
  EXPECT_EQ(e().focused_block, std::optional<std::size_t>(1));
  // Jumping to a hidden block unfolds its section first.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { (void)reveal_folded_block(ed, 3, cx.app()); (void)w; });
  EXPECT_EQ(flow_hidden_blocks(e(), t.app()), nullptr);
  run(1, ReadingAction::FoldSection);
  ASSERT_TRUE(flow_hidden_blocks(e(), t.app()));
  run(1, ReadingAction::UnfoldAll);
  EXPECT_EQ(flow_hidden_blocks(e(), t.app()), nullptr);
  // A fold does not outlive a change of the document.
  run(1, ReadingAction::FoldSection);
  with([](EditorApp& ed, ui::Window&, Ctx&) { ++ed.content_revision; });
  EXPECT_EQ(flow_hidden_blocks(e(), t.app()), nullptr);
}

TEST_F(ReadingActions, FoldingCodeAndTheUnfoldButtonsInFlow) {
  // This test looks at drawn blocks, so it installs the views and calls notify after changing the
  // mode.
  editor_app_views::install_editor_app_views(t.app());
  with([](EditorApp& ed, ui::Window&, Ctx& cx) {
    ed.view_mode = ea::ViewMode::Flow;
    cx.notify();
  });
  EXPECT_EQ(item_ids(3), (std::vector<std::string>{"reading-copy-code", "reading-copy-section", "reading-copy-link",
                                                   "reading-fold-section", "reading-fold-code", "reading-unfold-all",
                                                   "reading-reviewed-changes"}));
  // A folded code block is only its placeholder with "Show code".
  EXPECT_TRUE(win->bounds("block-scroll-anchor#3000"));
  run(3, ReadingAction::FoldCode);
  // A mark of 1 means the code block is folded and 0 that it is not. Code folds show up here and
  // not in the hidden list, since the block still holds its place.
  EXPECT_EQ(flow_fold_mark(e(), 3, t.app()), 1);
  EXPECT_TRUE(win->bounds("flow-folded-code#3"));
  EXPECT_TRUE(win->bounds("flow-unfold:3"));
  EXPECT_FALSE(win->bounds("block-scroll-anchor#3000"));
  EXPECT_EQ(flow_hidden_blocks(e(), t.app()), nullptr);  // nothing else is hidden
  win->click("flow-unfold:3");
  t.run_until_parked();
  EXPECT_EQ(flow_fold_mark(e(), 3, t.app()), 0);
  EXPECT_FALSE(win->bounds("flow-unfold:3"));
  EXPECT_TRUE(win->bounds("block-scroll-anchor#3000"));
  // A folded section's heading keeps its row and gains "Show section".
  run(1, ReadingAction::FoldSection);
  EXPECT_TRUE(win->bounds("block-scroll-anchor#1000"));
  EXPECT_FALSE(win->bounds("block-scroll-anchor#2000"));
  win->click("flow-unfold:1");
  t.run_until_parked();
  EXPECT_EQ(flow_hidden_blocks(e(), t.app()), nullptr);
  EXPECT_TRUE(win->bounds("block-scroll-anchor#2000"));
  // Jumping to a folded code block unfolds it; Unfold all clears every fold.
  run(3, ReadingAction::FoldCode);
  with([](EditorApp& ed, ui::Window&, Ctx& cx) { EXPECT_TRUE(reveal_folded_block(ed, 3, cx.app())); });
  EXPECT_EQ(flow_fold_mark(e(), 3, t.app()), 0);
  run(3, ReadingAction::FoldCode);
  // Run from block 0, outside any section, to show that the clearing is not limited to the block
  // the menu was opened on.
  run(0, ReadingAction::UnfoldAll);
  EXPECT_EQ(flow_fold_mark(e(), 3, t.app()), 0);
  // A secondary press on a folded code block's placeholder opens its menu.
  run(3, ReadingAction::FoldCode);
  auto placeholder = win->bounds("flow-folded-code#3");
  ASSERT_TRUE(placeholder);
  // Two units in from the corner, so the press lands inside the placeholder and not on its edge.
  win->mouse_down({placeholder->origin.x + 2, placeholder->origin.y + 2}, ui::MouseButton::Right);
  t.run_until_parked();
  auto menu = reading_menu(t.app(), e().window_id);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->block, 3u);
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { close_reading_actions(ed, w, cx); });
  // Pages shows no fold, even for a block folded in Flow.
  with([](EditorApp& ed, ui::Window&, Ctx& cx) {
    ed.view_mode = ea::ViewMode::Pages;
    cx.notify();
  });
  EXPECT_EQ(flow_fold_mark(e(), 3, t.app()), 0);
  EXPECT_FALSE(win->bounds("flow-unfold:3"));
}

TEST_F(ReadingActions, KeyBindingOpensTheMenu) {
  // The dispatched action carries no block, so the menu takes the focused one, which must be set
  // first.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { ed.focus_block(2, w, cx); });
  win->dispatch(editor_host::OpenReadingActions{});
  t.run_until_parked();
  auto menu = reading_menu(t.app(), e().window_id);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->block, 2u);
  win->keystrokes("escape");
  t.run_until_parked();
  EXPECT_FALSE(reading_menu(t.app(), e().window_id));
}

}  // namespace
}  // namespace nuv::editor_app_navigation
