// The chrome through the window: menus and what their rows run, caption
// buttons, the title, find and replace, the outline, zoom, the status bar
// and the page ruler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include <tuple>

#include "app_state/recent_files.h"
#include "app_ui/app_ui.h"
#include "editor_app/tests/window.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_commands/commands.h"
#include "editor_app_selection/insertion.h"
#include "editor_app_views/view_state.h"
#include "editor_app_views/views.h"
#include "editor_modes/window_modes.h"

namespace editor_app_chrome {
namespace {

using nuv::editor_app::EditorAppHooks;
using nuv::editor_app::ViewMode;
using nuv::editor_app::testing::WindowFixture;
namespace ui = platform::ui;

// Gives each test a window with the chrome and the mode hooks installed. Tests act through element
// ids, clicks and keys, then read the result from w(), state() and what is drawn. Hooks that are
// not installed stay empty until a test sets them, so a test about commands calls
// install_command_recorders first.
class Chrome : public ::testing::Test {
 protected:
  Chrome() {
    // Settings the chrome saves (theme, focus mode) go to a folder of this
    // test process, emptied for each test, so no test sees another's choices
    // and tests running side by side never share one.
    std::filesystem::remove_all(folder_);
    // The constructor uses the throwing overloads, so a folder that cannot be prepared fails the
    // test at once instead of leaving it to run on old settings.
    std::filesystem::create_directories(folder_);
    // The members are built before this body runs, so the window already exists when the variable
    // is set. Whatever it read at its start is put right by the explicit mode and focus flag
    // below.
    setenv("APPDATA", folder_.c_str(), 1);
    install_chrome(f.app);
    editor_modes::install_mode_hooks(f.app);
    // Pages, whatever other tests left in the shared settings.
    f.win->update([](EditorApp& e, ui::Window& win, ui::Context<EditorApp>& cx) {
      editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, win, cx);
      e.focus_mode = false;
      cx.notify();
    });
  }
  ~Chrome() override {
    // The error code overload does not throw on a failed removal. An exception leaving a
    // destructor would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // Marks the window as changed without altering the editor. Needed after swapping hooks, which
  // the window does not notice by itself.
  void redraw() {
    f.win->update([](EditorApp&, ui::Window&, ui::Context<EditorApp>& cx) { cx.notify(); });
  }
  // Records which commands ran.
  void install_command_recorders() {
    auto& h = f.app.app().global<EditorAppHooks>();
    // Makes a hook that adds its name to ran. The hook holds a pointer to the fixture, which owns
    // both the window and the list.
    auto rec = [this](std::string name) {
      return [this, name](EditorApp&, ui::Window&, ui::Context<EditorApp>&) { ran.push_back(name); };
    };
    h.new_document_with_prompt = rec("new");
    h.show_open_dialog = rec("open");
    h.show_open_link_dialog = rec("open-link");
    h.import_office_document = rec("import-word");
    h.save_document = rec("save");
    // Two menu rows share this hook, so the first flag tells them apart in the record:
    // "save-as-nuv" when it is set, "save-as" when not.
    h.show_save_as_dialog = [this](EditorApp&, bool rich, bool, ui::Window&, ui::Context<EditorApp>&) {
      ran.push_back(rich ? "save-as-nuv" : "save-as");
    };
    h.rename_document = rec("rename");
    h.export_html = rec("export-html");
    h.export_pdf = rec("export-pdf");
    h.export_rtf = rec("export-rtf");
    h.export_docx = rec("export-docx");
    h.export_package = rec("export-package");
    h.export_epub = rec("export-epub");
    h.start_print = rec("print");
    h.open_settings = rec("settings");
    h.open_about = rec("about");
    h.open_user_guide = rec("guide");
    h.open_onboarding = rec("onboarding");
    redraw();
  }
  const EditorApp& w() const { return f.w(); }
  // The tests read 0 as the File menu, 1 as Help and 2 as no menu open. The second element of the
  // same array is the submenu: 1 for import, 2 for export and 3 for none.
  std::uint8_t open_menu() const { return w().title_menu_state[0]; }
  ChromeState& state() { return chrome_state(f.app.app(), w().window_id); }
  // An element counts as shown when the window knows bounds for its id. One scrolled or clipped
  // away is not necessarily told apart from one in view.
  bool shown(std::string_view id) const { return f.win->bounds(id).has_value(); }
  // Writes into the find field or the replace field directly, without typing, and leaves the caret
  // at the end. The field and the window are updated separately, so the window is notified as
  // well.
  void set_field(bool find, std::string text) {
    f.win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      auto& field = find ? e.find_input : e.replace_input;
      field.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
        t.set_text(text, text_input::Placement::End, c);
      });
      cx.notify();
    });
  }

  // Declared before the window, so it is initialised first and still valid when the window is
  // destroyed. The process id in the name keeps parallel runs apart.
  const std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("nuv-chrome-tests-" + std::to_string(::getpid()));
  WindowFixture f;
  std::vector<std::string> ran;
};

// Goes from the bare title helper to the title of a live window, first with a saved path and then
// without one.
TEST_F(Chrome, TitleBarShowsTheDocumentNameAndUnsavedMark) {
  EXPECT_TRUE(shown("windows-titlebar"));
  EXPECT_TRUE(shown("windows-caption-close"));
  EXPECT_EQ(title_text(std::nullopt, false), "untitled.md");
  f.open("# Notes\n\nText.\n", "/tmp/chrome-notes.md");
  EXPECT_EQ(saved_document_path(const_cast<EditorApp&>(w()), f.app.app()), "/tmp/chrome-notes.md");
  // Sets the cached answer by hand, so the document counts as unsaved without a real edit. It
  // stays set for the rest of the test, which is why the titles of all rows below end in a star.
  f.win->update([](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) { e.unsaved_changes_cache = 1; });
  EXPECT_TRUE(has_unsaved_changes(const_cast<EditorApp&>(w()), f.app.app()));
  EXPECT_EQ(window_title(const_cast<EditorApp&>(w()), f.app.app()), "chrome-notes.md *");
  // An untitled document is titled by the placeholder its name holds.
  struct Row {
    std::string name;
    std::string title;
  };
  // The last row covers an empty name, which falls back to "untitled.md" and still gets the star.
  const Row rows[] = {{"untitled.nuv.md", "untitled.nuv.md *"}, {"untitled.md", "untitled.md *"}, {"", "untitled.md *"}};
  for (const Row& r : rows) {
    f.win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      e.document_path_input.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
        t.set_text(r.name, text_input::Placement::End, c);
      });
      // Without a saved path the title has to come from the name field, which is what the rows
      // vary.
      e.saved_path.reset();
    });
    EXPECT_EQ(window_title(const_cast<EditorApp&>(w()), f.app.app()), r.title) << r.name;
  }
}

// Drives the buttons through the window and reads the outcome from the native side, so a button
// that merely redraws itself would not pass.
TEST_F(Chrome, CaptionButtonsRunTheirWindowOperations) {
  f.win->click("windows-caption-maximize");
  EXPECT_TRUE(f.win->native().is_maximized());
  // The button keeps its id while the window is maximized, so the same click can restore it.
  EXPECT_TRUE(shown("windows-caption-maximize"));
  f.win->click("windows-caption-maximize");
  EXPECT_FALSE(f.win->native().is_maximized());
  f.win->click("windows-caption-minimize");
  EXPECT_TRUE(f.win->native().minimized);
  f.win->click("windows-titlebar-drag");
  EXPECT_EQ(f.win->native().system_moves, 1);
  const auto brand = *f.win->bounds("windows-titlebar-brand");
  // The last argument is the click count: a double click on the brand maximizes. The window was
  // restored earlier in the test, so the flag has to change here.
  f.win->mouse_down(brand.center(), ui::MouseButton::Left, {}, 2);
  EXPECT_TRUE(f.win->native().is_maximized());
}

// Covers opening, switching, Escape, a second click on the title and a click outside. Block 0 gets
// the focus first, so there is a known place for it to return to.
TEST_F(Chrome, MenusOpenSwitchAndCloseGivingTheFocusBack) {
  f.focus_block(0);
  f.win->click("windows-menu-file");
  EXPECT_EQ(open_menu(), 0);
  EXPECT_TRUE(shown("windows-file-menu-popup"));
  // The popup holds the focus while it is open, which is how Escape gets to it.
  EXPECT_TRUE(w().menu_popup_focus.is_focused(f.win->window()));
  f.win->click("windows-menu-help");
  EXPECT_EQ(open_menu(), 1);
  EXPECT_TRUE(shown("windows-help-menu-popup"));
  EXPECT_FALSE(shown("windows-file-menu-popup"));
  f.win->keystrokes("escape");
  EXPECT_EQ(open_menu(), 2);
  EXPECT_TRUE(f.block(0).focus_handle.is_focused(f.win->window()));
  // Clicking the document while open closes the menu; the click goes no further.
  f.win->click("windows-menu-file");
  f.win->click("windows-menu-file");
  EXPECT_EQ(open_menu(), 2);
  f.win->click("windows-menu-file");
  const auto popup = *f.win->bounds("windows-file-menu-popup");
  // The horizontal position is fixed by the layout of the title bar, so a change in the elements
  // left of the File title shows up here.
  EXPECT_FLOAT_EQ(popup.origin.x, 52);
  // Two pixels inside the corner is still the popup but not a row. A click there must neither run
  // anything nor close the menu.
  f.win->click_at({popup.origin.x + 2, popup.origin.y + 2});  // the popup's padding
  EXPECT_EQ(open_menu(), 0);
  f.win->click_at({600, 400});
  EXPECT_EQ(open_menu(), 2);
}

// Each case lists the clicks that lead to a row and the name the recorder should leave behind. A
// row within a submenu takes two clicks, first the one that opens it. A new menu command needs a
// line here and a recorder.
TEST_F(Chrome, EveryMenuRowRunsItsCommand) {
  install_command_recorders();
  struct Case { const char* menu; std::vector<const char*> path; const char* ran; };
  const Case cases[] = {
      {"windows-menu-file", {"windows-file-new"}, "new"},
      {"windows-menu-file", {"windows-file-open"}, "open"},
      {"windows-menu-file", {"windows-file-open-link"}, "open-link"},
      {"windows-menu-file", {"windows-file-import-submenu", "windows-file-import-word"}, "import-word"},
      {"windows-menu-file", {"windows-file-save"}, "save"},
      {"windows-menu-file", {"windows-file-save-as"}, "save-as"},
      {"windows-menu-file", {"windows-file-save-as-nuv"}, "save-as-nuv"},
      {"windows-menu-file", {"windows-file-rename"}, "rename"},
      {"windows-menu-file", {"windows-file-export-submenu", "windows-file-export-html"}, "export-html"},
      {"windows-menu-file", {"windows-file-export-submenu", "windows-file-export-pdf"}, "export-pdf"},
      {"windows-menu-file", {"windows-file-export-submenu", "windows-file-export-rtf"}, "export-rtf"},
      {"windows-menu-file", {"windows-file-export-submenu", "windows-file-export-docx"}, "export-docx"},
      {"windows-menu-file", {"windows-file-export-submenu", "windows-file-export-package"}, "export-package"},
      {"windows-menu-file", {"windows-file-export-submenu", "windows-file-export-epub"}, "export-epub"},
      {"windows-menu-file", {"windows-file-print"}, "print"},
      {"windows-menu-file", {"windows-file-settings"}, "settings"},
      {"windows-menu-help", {"windows-help-about"}, "about"},
      {"windows-menu-help", {"windows-help-guide"}, "guide"},
      {"windows-menu-help", {"windows-help-onboarding"}, "onboarding"},
  };
  // The record is cleared for each case and compared whole, so a row that runs two commands or the
  // wrong one fails. The menu also has to be closed again, or the next click on its title would
  // close it instead of opening it.
  for (const auto& c : cases) {
    ran.clear();
    f.win->click(c.menu);
    for (const char* id : c.path) f.win->click(id);
    EXPECT_EQ(ran, std::vector<std::string>{c.ran}) << c.ran;
    EXPECT_EQ(open_menu(), 2) << c.ran;
  }
  // Print passes the edit gate, which lets a locked document print.
  f.win->update([](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) { e.editing_enabled = false; });
  ran.clear();
  f.win->click("windows-menu-file");
  f.win->click("windows-file-print");
  EXPECT_EQ(ran, std::vector<std::string>{"print"});
}

// A recent document opens as a picked one: the file panel follows its folder,
// no find runs after it.
TEST_F(Chrome, ARecentDocumentOpensWithTheFilePanelFlag) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("nuv-chrome-recent-" + std::to_string(::getpid()) + ".md")).string();
  std::ofstream(path) << "Recent\n";
  ASSERT_TRUE(app_state::add_recent_file(path));
  std::vector<std::tuple<std::string, bool, bool>> opened;
  // Replaces the hook with one that keeps the path and both flags, since the flags are what this
  // test is about.
  f.app.app().global<EditorAppHooks>().open_recent_document =
      [&](EditorApp&, std::string p, bool tree, bool find, ui::Window&, ui::Context<EditorApp>&) {
        opened.emplace_back(std::move(p), tree, find);
      };
  redraw();
  f.win->click("windows-menu-file");
  f.win->click("windows-file-recent-submenu");
  // The row's id is built from the path as displayed, not the raw one, so the test converts it the
  // same way.
  f.win->click("windows-file-recent:" + app_ui::display_path(path));
  // Exactly one call, with the file panel flag set and the find flag clear. Comparing the whole
  // list also rules out a second opening.
  EXPECT_EQ(opened, (std::vector<std::tuple<std::string, bool, bool>>{{path, true, false}}));
  EXPECT_EQ(open_menu(), 2);
  std::filesystem::remove(path);
}

// An open window menu's layer takes the pointer: what lies beneath it shows
// no hover tooltip until the menu closes.
TEST_F(Chrome, OpenMenuHidesTheHoverOfWhatLiesBeneath) {
  // The round without a menu comes first as a check on the test itself: it shows that the tooltip
  // does appear after the wait, so its absence in the second round means something.
  for (bool menu : {false, true}) {
    if (menu) f.win->click("windows-menu-file");
    f.win->hover("status:document-lock");
    // The app's clock is advanced by hand, so the tooltip's delay passes without real waiting.
    f.app.advance_clock(std::chrono::milliseconds(600));
    EXPECT_EQ(shown("hover-tooltip"), !menu) << menu;
    // Takes the pointer away so that the second round begins with a fresh hover and no tooltip
    // left over.
    f.win->mouse_exit();
  }
}

// Follows the submenu state through hovering first and then through the keyboard. The order
// matters, because each step starts from the state the last one left.
TEST_F(Chrome, SubmenusFollowThePointerAndTheKeys) {
  install_command_recorders();
  f.win->click("windows-menu-file");
  f.win->hover("windows-file-export-submenu");
  EXPECT_EQ(w().title_menu_state[1], 2);
  EXPECT_TRUE(shown("windows-file-export-html"));
  // Moving from the export row onto Settings leaves the submenu open; the next move, onto Print,
  // closes it. The two checks hold this difference in place.
  f.win->hover("windows-file-settings");
  EXPECT_EQ(w().title_menu_state[1], 2);
  f.win->hover("windows-file-print");
  EXPECT_EQ(w().title_menu_state[1], 3);
  f.win->click("windows-file-import-submenu");
  EXPECT_TRUE(w().submenu_focus.is_focused(f.win->window()));
  // Escape inside a submenu closes just that level: the state goes to 3, the focus returns to the
  // menu, and File stays open.
  f.win->keystrokes("escape");
  EXPECT_EQ(w().title_menu_state[1], 3);
  EXPECT_TRUE(w().menu_bar_focus[1].is_focused(f.win->window()));
  EXPECT_EQ(open_menu(), 0);
  // The import row was used last, so the right arrow opens its submenu again, without the pointer.
  f.win->keystrokes("right");
  EXPECT_EQ(w().title_menu_state[1], 1);
  // The keys have to reach the row and run it, as a click would. The record then holds this one
  // command, since nothing before it ran any.
  f.win->keystrokes("down enter");
  EXPECT_EQ(ran, std::vector<std::string>{"import-word"});
}

// No recorders are installed here, so Save has nothing to run. The click closes the menu, and the
// command is reported as unavailable.
TEST_F(Chrome, RowsOfMissingSubsystemsDoNothing) {
  f.win->click("windows-menu-file");
  f.win->click("windows-file-save");
  EXPECT_EQ(open_menu(), 2);
  EXPECT_FALSE(menu_command_available({MenuCommand::Kind::Save, {}}, f.app.app()));
}

// Walks one document through finding forwards and backwards, replacing, undoing, a word that is
// not there, and a locked document. The steps share one window, so the selection left by one is
// the start of the next.
TEST_F(Chrome, FindNextAndReplaceAllThroughThePanel) {
  f.open("# Alpha\n\nOne fish, two Fish.\n\nRed fish.\n");
  f.win->dispatch(editor_host::Find{});
  EXPECT_EQ(state().left_sidebar_tab, SidebarTab::Find);
  EXPECT_TRUE(w().find_input.read(f.app.app()).focus_handle.is_focused(f.win->window()));
  EXPECT_EQ(w().status_message, kFindPrompt);
  EXPECT_TRUE(shown("search-find-next"));
  // An empty query changes nothing.
  f.win->click("search-find-next");
  EXPECT_EQ(w().status_message, kFindPrompt);
  // The query is upper case while the text has "fish" and "Fish", so the matches below also show
  // that case is ignored.
  set_field(true, "FISH");
  f.win->click("search-find-next");
  EXPECT_EQ(w().status_message, "Found match");
  EXPECT_EQ(w().focused_block, 1u);
  // In "One fish, two Fish." the first match takes characters 4 to 8 and the second 14 to 18, with
  // the end not included. Block 0 is the heading, so the paragraph is block 1.
  EXPECT_EQ(f.block(1).selection, (block_editor::Selection{4, 8}));
  f.win->click("search-find-next");
  EXPECT_EQ(f.block(1).selection, (block_editor::Selection{14, 18}));
  // After the second match the block has no more, so the search goes on to block 2. Going back
  // from there lands on the last match of block 1 and not on its first.
  f.win->dispatch(editor_host::FindNext{});
  EXPECT_EQ(w().focused_block, 2u);
  f.win->dispatch(editor_host::FindPrevious{});
  EXPECT_EQ(f.block(1).selection, (block_editor::Selection{14, 18}));
  set_field(false, "cat");
  f.win->click("search-replace-all");
  EXPECT_EQ(w().status_message, "Replaced all occurrences");
  EXPECT_EQ(f.source(), "# Alpha\n\nOne cat, two cat.\n\nRed cat.\n");
  EXPECT_EQ(f.block(2).text, "Red cat.");
  // One undo brings back all three replacements in both blocks, with the capital in "Fish" as it
  // was.
  f.undo();
  EXPECT_EQ(f.source(), "# Alpha\n\nOne fish, two Fish.\n\nRed fish.\n");
  set_field(true, "zebra");
  f.win->click("search-find-next");
  EXPECT_EQ(w().status_message, "No matches found");
  f.win->click("search-replace-all");
  EXPECT_EQ(w().status_message, "No matches found");
  // Locked: Replace All is refused, Find Next still works.
  f.win->update([](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) { e.editing_enabled = false; });
  // Locking does not affect the query field. The word is found in "Red fish." by its capitalised
  // form.
  set_field(true, "red");
  f.win->click("search-replace-all");
  EXPECT_EQ(w().status_message, "Replace all is disabled while reading. Unlock beside the filename to edit.");
  f.win->click("search-find-next");
  EXPECT_EQ(w().status_message, "Found match");
}

// A match in a table that was not drawn yet selects the text in its cell.
TEST_F(Chrome, FindNextReachesACellOfATableNotDrawnYet) {
  std::string text;
  // Three hundred paragraphs push the table far below the first screen, so its cells have not been
  // needed for drawing when the search begins.
  for (int k = 0; k < 300; ++k) text += "Paragraph " + std::to_string(k) + ".\n\n";
  text += "| Name | Kind |\n| - | - |\n| zebra | animal |\n";
  f.open(text);
  // The table is the last thing in the text, so it is the last block. The assertion stops the test
  // if the text was split in some other way.
  const std::size_t table = f.block_count() - 1;
  ASSERT_EQ(f.block(table).block_type.kind, nd::BlockType::Kind::Table);
  f.win->dispatch(editor_host::Find{});
  set_field(true, "zebra");
  f.win->click("search-find-next");
  EXPECT_EQ(w().status_message, "Found match");
  const auto& rows = f.block(table).table().table_rows;
  // The heading row and one body row; the line of dashes is not a row. The match is therefore in
  // rows[1][0], and "zebra" covers 0 to 5 there.
  ASSERT_EQ(rows.size(), 2u);
  const text_input::TextInput& cell = rows[1][0].read(f.app.app());
  EXPECT_EQ(cell.selected_range.start, 0u);
  EXPECT_EQ(cell.selected_range.end, 5u);
  EXPECT_TRUE(cell.focus_handle.is_focused(f.win->window()));
}

// In source mode the search works on the whole text, so positions count from the start of the
// document and not of a block.
TEST_F(Chrome, FindAndReplaceInSource) {
  f.open("Tea and tea.\n");
  f.win->update([](EditorApp& e, ui::Window& win, ui::Context<EditorApp>& cx) {
    editor_modes::set_editor_mode(e, editor_modes::EditorMode::Source, win, cx);
  });
  set_field(true, "tea");
  f.win->dispatch(editor_host::FindNext{});
  EXPECT_EQ(w().source_editor.read(f.app.app()).selected_range(), (std::pair<std::size_t, std::size_t>{0, 3}));
  set_field(false, "milk");
  // Called directly and not through the panel, which is not open here. Both spellings of "tea" are
  // replaced and the final line break stays.
  f.win->update([](EditorApp& e, ui::Window& win, ui::Context<EditorApp>& cx) { replace_all(e, win, cx); });
  EXPECT_EQ(w().source_editor.read(f.app.app()).text(), "milk and milk.\n");
  EXPECT_EQ(w().status_message, "Replaced all occurrences");
}

// The caches the views keep per block (the outline, the word counts, the
// pages) follow blocks that came, went or changed as the window names them,
// and end as a fresh read of the document makes them; after an edit the
// window does not name they are read whole.
TEST_F(Chrome, CachesKeptPerBlockFollowEditsAsAFreshReadMakesThem) {
  namespace ev = block_editor::events;
  // One action on the document. The block number counts blocks as they stand when the step runs,
  // so an earlier split or join shifts the numbers of the steps after it. Offset and text are read
  // just by the kinds that use them.
  struct Step {
    // Heading: the block made a second-level heading; Table, Diagram: one put after the block.
    enum class Kind { Split, Delete, Merge, Type, Toggle, Draw, Heading, Table, Diagram, Undo } kind;
    std::size_t block = 0, offset = 0;
    std::string text = {};
  };
  using K = Step::Kind;
  struct Case {
    std::string name;
    std::vector<Step> steps;
    // The expected answer of blocks_edited_since_content, not an instruction: it states whether
    // the window can still say which blocks changed since opening.
    bool named = true;  // every edit since opening is named to the caches
    std::string document = {};  // the one below when empty
  };
  // A counted list: a Return, a join or an undo numbers the later items anew,
  // and the caches that do not show numbers keep theirs unless an edit
  // changed those items otherwise.
  const std::string counted =
      "# Top\n\n1. alpha beta\n2. gamma\n3. delta epsilon\n4. zeta eta theta\n5. iota\n\nEnd words here.\n";
  // Cases differ in where blocks come and go and in whether a frame is drawn in between. In the
  // case with an edit not named, the split at block 2 moves the task item from 4 to 5, which is
  // why the toggle aims at 5. In the counted list a split at block 1 likewise moves "delta
  // epsilon" from 3 to 4.
  const Case cases[] = {
      {"insert at top", {{K::Split, 0, 0}}},
      {"insert in the middle", {{K::Split, 3, 4}}},
      {"insert at the end", {{K::Split, 6, 3}, {K::Draw}, {K::Split, 7, 0}}},
      {"remove", {{K::Delete, 3}}},
      {"remove a heading", {{K::Delete, 2}}},
      {"merge two into one", {{K::Merge, 3}}},
      {"several, then a key",
       {{K::Split, 1, 3}, {K::Draw}, {K::Delete, 4}, {K::Split, 5, 2}, {K::Type, 6, 0, "more words "}}},
      {"several between two frames", {{K::Type, 1, 0, "a b "}, {K::Split, 1, 3}, {K::Merge, 2}, {K::Split, 0, 1},
                                      {K::Delete, 6}, {K::Type, 3, 0, "c d e "}}},
      {"an edit not named", {{K::Split, 2, 1}, {K::Draw}, {K::Toggle, 5}, {K::Split, 1, 2}}, false},
      {"a paragraph made a heading, a heading made one again", {{K::Heading, 1}, {K::Draw}, {K::Heading, 3}}},
      {"a table and a diagram put in", {{K::Table, 1}, {K::Draw}, {K::Diagram, 4}, {K::Type, 6, 0, "ten "}}},
      {"a Return in a counted list", {{K::Split, 2, 3}}, true, counted},
      {"two items of a counted list joined", {{K::Merge, 3}}, true, counted},
      {"Return twice in a counted list", {{K::Split, 2, 3}, {K::Draw}, {K::Split, 3, 0}}, true, counted},
      {"a Return, then words typed in an item it numbered anew",
       {{K::Split, 1, 2}, {K::Type, 4, 0, "more words "}}, true, counted},
      {"words typed in an item, then a Return that numbers it anew",
       {{K::Type, 4, 0, "more words "}, {K::Split, 1, 2}}, true, counted},
      {"a Return and a join between two frames", {{K::Split, 2, 3}, {K::Merge, 5}, {K::Type, 6, 0, "x y "}}, true,
       counted},
      {"a Return in a counted list undone", {{K::Split, 2, 3}, {K::Draw}, {K::Undo}}, true, counted},
      {"Return twice at an item's end, undone once and again",
       {{K::Split, 2, 5}, {K::Draw}, {K::Split, 3, 0}, {K::Draw}, {K::Undo}, {K::Draw}, {K::Undo}}, true, counted},
      {"a join undone, then words typed in an item it numbered anew",
       {{K::Merge, 3}, {K::Draw}, {K::Undo}, {K::Type, 5, 0, "more words "}}, true, counted},
      {"an item's words and a Return undone between two frames",
       {{K::Type, 4, 0, "more words "}, {K::Draw}, {K::Split, 2, 3}, {K::Undo}, {K::Undo}}, true, counted},
  };
  // Seven blocks, numbered 0 to 6: headings at 0, 2 and 6, the task item at 4 and paragraphs at 1,
  // 3 and 5.
  const std::string document =
      "# Top\n\nOne two three.\n\n## Middle\n\nFour five.\n\n- [ ] task item\n\nSix seven eight nine.\n\n### End\n";
  // A frame: the outline is drawn, the words counted and the pages laid out.
  const auto draw = [&] {
    // Waits until pending work is done before the words are counted and the pages laid out. Their
    // results are thrown away, since the call is made for the caches it leaves behind.
    redraw();
    f.app.run_until_parked();
    f.win->update([&](EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
      (void)editor_app_views::document_word_count(e, cx.app());
      (void)e.paginate_pages(window, cx, true);
    });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.open(c.document.empty() ? document : c.document);
    f.app.run_until_parked();
    // Fills the caches before the first step. Without this they would be built fresh at the end,
    // and the comparison would prove nothing about following edits.
    draw();
    const std::uint64_t opened = w().content_revision;
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case K::Split: f.emit(step.block, ev::SplitBlock{step.offset}); break;
        case K::Delete: f.emit(step.block, ev::DeleteBlock{}); break;
        case K::Merge: f.emit(step.block, ev::MergeWithPrevious{}); break;
        case K::Type: f.type(step.block, step.offset, step.text); break;
        case K::Toggle: f.emit(step.block, ev::ToggleTask{}); break;
        // A frame in the middle lets the caches catch up. Steps without one between them have to
        // be taken in together, which is the harder case.
        case K::Draw: draw(); break;
        case K::Undo: f.undo(); break;
        case K::Heading:
        case K::Table:
        case K::Diagram:
          // These commands work on the focused block instead of taking a number, so the focus is
          // moved first.
          f.focus_block(step.block);
          f.win->update([&](EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
            namespace ins = nuv::editor_app::insertion;
            if (step.kind == K::Table) ins::insert_table(e, window, cx);
            else if (step.kind == K::Diagram) ins::insert_mermaid_block(e, std::nullopt, "pie\n", window, cx);
            else editor_app_commands::set_block_type(e, nd::BlockType::heading(2), window, cx);
          });
          f.app.run_until_parked();
          break;
      }
    }
    // Checked before the final frame, against the revision noted right after opening.
    EXPECT_EQ(w().blocks_edited_since_content(opened).has_value(), c.named);
    redraw();
    f.app.run_until_parked();
    f.win->update([&](EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
      ui::App& app = cx.app();
      // The expected outline is found by walking all blocks, independent of the cache it is
      // compared with.
      std::vector<std::size_t> headings;
      for (std::size_t i = 0; i < e.block_editors.size(); ++i)
        if (e.block_editors[i].read(app).block_type.is_heading()) headings.push_back(i);
      const ChromeState& chrome = chrome_state(app, e.window_id);
      // An assertion in this lambda leaves just the lambda. The loop goes on with the next case,
      // and the trace names the one that failed.
      ASSERT_TRUE(chrome.outline_cache);
      EXPECT_EQ(*chrome.outline_cache, headings);

      // Counts and total are taken from the kept cache first, then the cache is dropped and both
      // are read again. Taking them after the reset would compare a fresh read with itself.
      const std::vector<std::size_t> words = editor_app_views::block_word_counts(e, app);
      const std::size_t total = editor_app_views::document_word_count(e, app);
      editor_app_views::view_state(app, e.window_id).block_words.reset();
      EXPECT_EQ(words, editor_app_views::block_word_counts(e, app));
      EXPECT_EQ(total, editor_app_views::document_word_count(e, app));

      // The same order as for the words: the kept layout first, then both the measurements and the
      // pagination are dropped, then the fresh layout. Leaving either in place would let old
      // values into the second layout.
      const nuv::editor_app::PageLayout kept = e.paginate_pages(window, cx, true);
      e.page_measure_state.reset();
      e.pagination_cache.reset();
      const nuv::editor_app::PageLayout fresh = e.paginate_pages(window, cx, true);
      // The layouts hold their pages and counts behind pointers, so all four are checked before
      // being followed.
      ASSERT_TRUE(kept.pages && fresh.pages && kept.page_word_counts && fresh.page_word_counts);
      EXPECT_TRUE(*kept.pages == *fresh.pages);
      EXPECT_EQ(*kept.page_word_counts, *fresh.page_word_counts);
    });
  }
}

// The new window has no headings, so the placeholder is expected first.
TEST_F(Chrome, OutlineListsHeadingsAndJumpsToThem) {
  EXPECT_TRUE(shown("outline-empty"));
  // Four blocks: a heading, a paragraph, a heading without text and another heading. The empty one
  // is still listed, and the paragraph is not.
  f.open("# Top\n\nBody.\n\n### \n\n## Second part\n");
  ASSERT_EQ(f.block_count(), 4u);
  // Outline rows are named by the block's entity id and not by its position, so the id has to be
  // looked up after the document is opened.
  const auto id = [&](std::size_t b) { return "outline-item#" + std::to_string(w().block_editors[b].entity_id()); };
  EXPECT_FALSE(shown("outline-empty"));
  EXPECT_TRUE(shown(id(0)));
  EXPECT_FALSE(shown(id(1)));
  EXPECT_TRUE(shown(id(2)));
  f.win->click(id(3));
  EXPECT_EQ(w().focused_block, 3u);
  EXPECT_TRUE(f.block(3).focus_handle.is_focused(f.win->window()));
  // Switching tabs keeps the sidebar flag; hidden in focus mode.
  f.win->click("tooltip:Files");
  EXPECT_EQ(state().left_sidebar_tab, SidebarTab::Files);
  EXPECT_TRUE(w().show_left_sidebar);
  f.win->update([](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    // Focus mode is set directly. The sidebar disappears from the window although its tab was
    // chosen just before.
    e.focus_mode = true;
    cx.notify();
  });
  EXPECT_FALSE(shown("left-sidebar"));
}

// With the page views drawing the document: a heading chosen in the outline
// comes to the top of the view and a find result further down comes into
// view, in Flow and Pages alike.
TEST_F(Chrome, OutlineAndFindBringTheirBlockIntoView) {
  // The fixture alone does not install the page views. They are needed here, as the test measures
  // where blocks end up on screen.
  editor_app_views::install_editor_app_views(f.app.app());
  std::string text;
  // Sixty paragraphs take the numbers 0 to 59, which puts the heading at 60 and the zebra
  // paragraph at 61. The tail after them leaves enough below the heading for it to be scrolled up
  // to the top.
  for (int k = 0; k < 60; ++k) text += "Paragraph " + std::to_string(k) + " of the notes.\n\n";
  text += "## Far heading\n\nThe zebra grazes.\n\n";
  for (int k = 0; k < 30; ++k) text += "Tail " + std::to_string(k) + ".\n\n";
  for (auto mode : {editor_modes::EditorMode::Flow, editor_modes::EditorMode::Pages}) {
    SCOPED_TRACE(int(mode));
    f.open(text);
    f.win->update([&](EditorApp& e, ui::Window& win, ui::Context<EditorApp>& cx) {
      editor_modes::set_editor_mode(e, mode, win, cx);
    });
    f.app.run_until_parked();
    const std::size_t heading = 60, zebra = 61;
    const auto area = [&] { return *f.win->bounds("editor-scroll-container"); };
    f.win->click("tooltip:Outline");  // the find of the round before chose its own tab
    f.win->click("outline-item#" + std::to_string(w().block_editors[heading].entity_id()));
    f.app.run_until_parked();
    ASSERT_TRUE(f.block(heading).text_bounds());
    // Measured from the top of the scroll area: the heading must lie below the edge and within 60
    // px of it. Merely being somewhere in view would not be enough.
    const float top = f.block(heading).text_bounds()->top() - area().top();
    EXPECT_GT(top, 0);
    EXPECT_LT(top, 60);
    // Back to the top, then find the word further down.
    f.win->scroll_wheel(area().center(), {0, 100000});
    f.app.run_until_parked();
    f.win->dispatch(editor_host::Find{});
    set_field(true, "zebra");
    f.win->click("search-find-next");
    f.app.run_until_parked();
    EXPECT_EQ(w().focused_block, zebra);
    ASSERT_TRUE(f.block(zebra).text_bounds());
    // The whole block has to be in view, top and bottom, but its place within the view is left
    // open, unlike the heading's.
    EXPECT_GE(f.block(zebra).text_bounds()->top(), area().top());
    EXPECT_LE(f.block(zebra).text_bounds()->bottom(), area().bottom());
  }
}

TEST_F(Chrome, ZoomControlSteps) {
  f.win->click("status:zoom-toggle");
  EXPECT_TRUE(shown("status:zoom-panel"));
  // Segment 2 stands for 0.5 + 2 × 0.1 = 0.7, and the next step up has to give 0.8 from there.
  f.win->click("status:zoom-slider:2");
  EXPECT_FLOAT_EQ(w().zoom, 0.7f);
  f.win->click("status:zoom-in");
  EXPECT_FLOAT_EQ(w().zoom, 0.8f);
  // From 0.8 twelve steps reach 2.0, so the rest press against the upper limit and must not go
  // past it.
  for (int i = 0; i < 20; ++i) f.win->click("status:zoom-in");
  EXPECT_FLOAT_EQ(w().zoom, 2.0f);
  f.win->click("status:zoom-reset");
  EXPECT_FLOAT_EQ(w().zoom, 1.0f);
  // Five steps lead from 1.0 to 0.5, and the other three test the lower limit. These go through
  // the action instead of the button.
  for (int i = 0; i < 8; ++i) f.win->dispatch(editor_host::ZoomOut{});
  EXPECT_FLOAT_EQ(w().zoom, 0.5f);
  // Dragging over the slider follows the pointer only while the button is held.
  const auto seg = *f.win->bounds("status:zoom-slider:9");
  // The same point is used twice, first without a button and then with the left one held. Segment
  // 9 stands for 1.4.
  f.win->mouse_move(seg.center());
  EXPECT_FLOAT_EQ(w().zoom, 0.5f);
  f.win->mouse_move(seg.center(), ui::MouseButton::Left);
  EXPECT_FLOAT_EQ(w().zoom, 1.4f);
  f.win->click("status:zoom-toggle");
  EXPECT_FALSE(shown("status:zoom-panel"));
}

// A zoom step reaches the blocks: each draws its text at the window's new
// block scale (in Pages the page scale times the zoom, else the zoom).
TEST_F(Chrome, ZoomReachesEveryBlock) {
  // A heading, a paragraph and a list item, so that blocks of different types are covered.
  f.open("# Title\n\nOne paragraph.\n\n- an item\n");
  for (const ViewMode mode : {ViewMode::Pages, ViewMode::Flow}) {
    f.win->update([&](EditorApp& e, ui::Window& win, ui::Context<EditorApp>& cx) {
      // The cast relies on the two enums giving Pages and Flow the same numbers.
      editor_modes::set_editor_mode(e, static_cast<editor_modes::EditorMode>(mode), win, cx);
    });
    // One value above and one below 100%. Neither is 1.0, so a block that ignored the zoom would
    // be caught.
    for (const float zoom : {1.3f, 0.8f}) {
      f.win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) { set_zoom(e, zoom, cx); });
      ASSERT_FLOAT_EQ(w().zoom, zoom);
      for (std::size_t i = 0; i < w().block_editors.size(); ++i)
        EXPECT_FLOAT_EQ(f.block(i).zoom(), w().block_scale()) << static_cast<int>(mode) << " " << zoom << " " << i;
    }
  }
}

TEST_F(Chrome, StatusBarTexts) {
  struct Case { std::uint8_t kind; std::string message; bool shown; };
  // Warning, error, danger and notice are shown, while info, success and accent are not. The last
  // row has a shown kind but nothing except spaces, which must hide it as well.
  const Case cases[] = {{0, "Info", false}, {1, "Done", false}, {2, "Careful", true}, {3, "Broken", true},
                        {4, "Danger", true}, {5, "Accent", false}, {6, "Notice", true}, {2, "   ", false}};
  for (const auto& c : cases) {
    f.win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      e.set_status(c.message, c.kind);
      cx.notify();
    });
    EXPECT_EQ(shown("status:message"), c.shown) << int(c.kind);
  }
  // The lock: protect, then enable again.
  EXPECT_TRUE(w().editing_enabled);
  f.win->click("status:document-lock");
  EXPECT_FALSE(w().editing_enabled);
  EXPECT_EQ(w().status_message, "Document protected from changes; unlock beside the filename to edit");
  // The accessible name describes the new state and what the next click does, so it is read after
  // the click.
  EXPECT_EQ(f.win->access_node("status:document-lock")->name, "Document protected from changes. Click to enable editing.");
  f.win->click("status:document-lock");
  EXPECT_TRUE(w().editing_enabled);
  // The name copies the saved path; an untitled one copies nothing.
  f.win->click("status:document");
  // Read before anything was copied in this test, so an empty clipboard shows that the click on
  // the untitled name did nothing.
  EXPECT_FALSE(f.app.clipboard().read());
  f.open("x\n", "/tmp/chrome-copy.md");
  f.win->click("status:document");
  ASSERT_TRUE(f.app.clipboard().read());
  EXPECT_EQ(f.app.clipboard().read()->text(), "/tmp/chrome-copy.md");
  // Theme toggle stores an explicit setting; the cells of a table follow it.
  f.open("x\n\n| A | B |\n|---|---|\n| 1 | 2 |\n", "/tmp/chrome-copy.md");
  // Two rounds cover both directions whichever theme the window starts with. The stored mode is 1
  // after leaving dark and 2 after leaving light.
  for (int i = 0; i < 2; ++i) {
    const bool dark = w().dark_appearance;
    f.win->click("status:theme-toggle");
    EXPECT_EQ(w().dark_appearance, !dark);
    EXPECT_EQ(w().theme_mode, dark ? 1 : 2);
    // Makes sure there are rows to look at. With an empty table the loop below would pass without
    // checking any cell.
    ASSERT_FALSE(f.block(1).table().table_rows.empty());
    for (const auto& row : f.block(1).table().table_rows)
      for (const auto& cell : row) EXPECT_EQ(cell.read(f.app).dark, !dark);
  }
  f.win->click("status:focus-mode");
  EXPECT_TRUE(w().focus_mode);
}

// Follows one drag from press to release and then tries another while the document is locked.
TEST_F(Chrome, RulerDragsMarginsAndRefusesWhileReading) {
  f.win->update([](EditorApp& e, ui::Window& win, ui::Context<EditorApp>& cx) {
    auto& hooks = cx.app().global<EditorAppHooks>();
    auto canvas = hooks.render_document;
    // The document area is made to draw the ruler alone, so the test does not depend on how the
    // page views place it.
    hooks.render_document = [](EditorApp& ed, ui::Window& ww, ui::Context<EditorApp>& c) -> ui::AnyElement {
      return ui::div().flex_col().child(render_page_ruler(ed, ww, c, theme::palette_for(false)));
    };
    (void)win;
    e.show_left_sidebar = false;
    cx.notify();
  });
  const auto marker = *f.win->bounds("page-ruler-left-marker");
  EXPECT_FLOAT_EQ(f.win->bounds("page-ruler")->size.width, 720);
  f.win->mouse_down(marker.center());
  EXPECT_EQ(editor_app_views::view_state(f.app.app(), w().window_id).active_margin, editor_app_views::MarginHandle::Left);
  f.win->mouse_move({marker.center().x + 40, marker.center().y}, ui::MouseButton::Left);
  // The page is 720 px wide on screen, so one pixel of movement is one unit of margin. Moving 40
  // px takes the left margin from 80 to 120, and the right one stays.
  EXPECT_EQ(w().custom_margins, (std::pair<float, float>{120, 80}));
  EXPECT_EQ(w().status_message, "Page margins: L 120 px / R 80 px");
  // Counted from the start of the drag this would be 80 + 400 = 480, but the margin stops at 400.
  f.win->mouse_move({marker.center().x + 400, marker.center().y}, ui::MouseButton::Left);
  EXPECT_EQ(w().custom_margins, (std::pair<float, float>{400, 80}));
  // Releases far away from the ruler, which has to end the drag all the same.
  f.win->mouse_up({5, 5});
  EXPECT_EQ(editor_app_views::view_state(f.app.app(), w().window_id).active_margin, editor_app_views::MarginHandle::None);
  // With the document locked, a press on a marker must not begin a drag at all. The status message
  // tells the user why nothing moves.
  f.win->update([](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) { e.editing_enabled = false; });
  f.win->mouse_down(f.win->bounds("page-ruler-right-marker")->center());
  EXPECT_EQ(editor_app_views::view_state(f.app.app(), w().window_id).active_margin, editor_app_views::MarginHandle::None);
  EXPECT_EQ(w().status_message, "Changing page margins is disabled while reading. Unlock beside the filename to edit.");
}

}  // namespace
}  // namespace editor_app_chrome
