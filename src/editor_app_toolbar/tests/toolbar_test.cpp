// The toolbars through the window: the command table, which command each
// button reaches, the active flags, the layouts by width and display mode,
// and the reading toolbar's history buttons, outline switch and keys.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "editor_app/tests/window.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_chrome/view_util.h"
#include "editor_app_navigation/navigation.h"
#include "editor_app_toolbar/toolbar.h"
#include "editor_modes/window_modes.h"

namespace toolbar {
namespace {

using nuv::editor_app::EditorAppHooks;
using nuv::editor_app::testing::WindowFixture;
namespace nav = nuv::editor_app_navigation;
namespace nd = nuv_document;

TEST(CommandTooltip, TableIdsGiveLabelAndShortcutOthersThemselves) {
  // The last three rows cover the fallback: an id that differs in case, an unknown id and an empty
  // one all come back unchanged, without a shortcut in brackets.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"bold", "Bold (Cmd/Ctrl+B)"},
      {"code", "Inline Code (Cmd/Ctrl+E)"},
      {"settings", "Settings (Cmd+,)"},
      {"blockquote", "Blockquote (Ctrl+Q)"},
      {"Bold", "Bold"},  // ids match with case
      {"no_such_command", "no_such_command"},
      {"", ""},
  };
  for (const auto& [id, tip] : cases) EXPECT_EQ(command_tooltip(id), tip) << id;
  // These two are the first and last names in the icon table, so a name inserted or dropped
  // between them would push Undo off its own file.
  EXPECT_EQ(icon_path(ToolbarIcon::CreateFile), "icons/material/create_file.svg");
  EXPECT_EQ(icon_path(ToolbarIcon::Undo), "icons/material/undo.svg");
}

// Works on a hand-filled ToolbarView with no window, since the button lists depend on nothing
// else.
TEST(ToolbarButtons, PanelToggleFollowsModeAndPreview) {
  ToolbarView v;
  v.mode = ViewMode::Source;
  EXPECT_EQ(panel_toggle_button(v).label, "Preview");
  EXPECT_EQ(panel_toggle_button(v).tooltip, "Show rendered preview beside source");
  v.source_preview_shown = true;
  EXPECT_EQ(panel_toggle_button(v).label, "Hide preview");
  EXPECT_EQ(panel_toggle_button(v).tooltip, "Hide rendered preview");
  EXPECT_TRUE(panel_toggle_button(v).active);
  // The preview flag stays true from the steps above, yet the button is inactive: outside Source
  // it follows the right sidebar, which is still hidden.
  v.mode = ViewMode::Flow;
  EXPECT_EQ(panel_toggle_button(v).section, "INSPECTOR");
  EXPECT_FALSE(panel_toggle_button(v).active);
  // Only Outline, the view buttons and the panel toggle ever show as active.
  v.left_sidebar_shown = v.right_sidebar_shown = true;
  // With both sidebars shown in Flow mode exactly these three labels are expected to be active.
  // The Inspector stands for the panel toggle, as the mode is not Source.
  for (const auto& b : editing_toolbar_buttons(v))
    EXPECT_EQ(b.active, b.label == "Outline" || b.label == "Flow" || b.label == "Inspector") << b.label;
}

// Opens a real window on a small document with the toolbar installed, and replaces the hooks under
// test by recorders. Commands that do not go through those hooks, such as undo, block types and
// view modes, run for real.
class Toolbar : public ::testing::Test {
 protected:
  Toolbar() {
    // Clears what an earlier run with the same process id may have left. APPDATA is set before
    // anything is installed or opened, so code that reads it finds the test folder from the start.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    setenv("APPDATA", folder_.c_str(), 1);
    editor_app_chrome::install_chrome(f.app);
    editor_modes::install_mode_hooks(f.app);
    install_toolbar(f.app);
    // The global exists by now because install_toolbar creates it when needed. The recorders are
    // assigned after the install calls, so they replace any hook that those calls have set.
    auto& h = f.app.app().global<EditorAppHooks>();
    auto rec = [this](std::string name) {
      // The name is captured by value because the hook outlives the call to rec.
      return [this, name](EditorApp&, ui::Window&, ui::Context<EditorApp>&) { ran.push_back(name); };
    };
    h.new_document_with_prompt = rec("new");
    h.show_open_dialog = rec("open");
    h.save_document = rec("save");
    h.set_code_block = rec("code-block");
    h.begin_insert_link = rec("link");
    h.begin_insert_image = rec("image");
    h.open_diagram_gallery = rec("diagram");
    h.insert_table = rec("table");
    h.navigate_back = rec("back");
    h.navigate_forward = rec("forward");
    h.open_reading_actions = rec("reading-actions");
    // Block 0 is the heading and block 1 the paragraph, which the formatting test works on.
    f.open("# Title\n\nSome words here.\n");
    // Fixes the starting state, so the tests don't depend on defaults: Pages mode, left sidebar
    // shown, right one hidden. Display mode 1 is icons only, whose wide layout starts at 1012 px.
    f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, w, cx);
      e.focus_mode = false;
      e.show_left_sidebar = true;
      e.show_right_sidebar = false;
      e.toolbar_display_mode = 1;
      cx.notify();
    });
    f.app.run_until_parked();
  }
  ~Toolbar() override {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::filesystem::remove_all(folder_, ec);
  }
  const EditorApp& w() const { return f.w(); }
  bool shown(std::string_view id) const { return f.win->bounds(id).has_value(); }
  // Writing a field does not by itself cause a redraw, so the change is followed by notify and the
  // pending work is run. Called with an empty change, it serves to redraw after state outside the
  // editor has been altered.
  void set(const std::function<void(EditorApp&)>& change) {
    f.win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      change(e);
      cx.notify();
    });
    f.app.run_until_parked();
  }
  // Editing buttons have no id of their own, so the tests find them by their exact tooltip text. A
  // changed tooltip or shortcut therefore breaks the click, not just a text comparison.
  void click_tip(std::string_view tooltip) {
    f.win->click("tooltip:" + std::string(tooltip));
    f.app.run_until_parked();
  }
  editor_app_chrome::SidebarTab tab() { return editor_app_chrome::chrome_state(f.app.app(), w().window_id).left_sidebar_tab; }

  // The process id keeps test programs that run at the same time out of each other's folder.
  const std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("nuv-toolbar-tests-" + std::to_string(::getpid()));
  WindowFixture f;
  std::vector<std::string> ran;
};

TEST_F(Toolbar, EditingButtonsReachTheirCommands) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"New (Cmd/Ctrl+N)", "new"},
      {"Open (Cmd/Ctrl+O)", "open"},
      {"Save (Cmd/Ctrl+S)", "save"},
      {"Code Block (Cmd/Ctrl+Shift+E)", "code-block"},
      {"Insert a link for the selected text", "link"},
      {"Insert an image from a file path or URL", "image"},
      {"Create a diagram, then insert it with Done", "diagram"},
      {"Insert a 3 × 2 table", "table"},
  };
  // Above 1012 px, so the icon toolbar is in its wide layout and its sections do not wrap.
  f.win->resize({1400, 800});
  f.app.run_until_parked();
  for (const auto& [tip, expected] : cases) {
    // Cleared before each click, so the comparison demands exactly one command; a button that ran
    // its command twice would fail as well.
    ran.clear();
    click_tip(tip);
    EXPECT_EQ(ran, std::vector<std::string>{std::string(expected)}) << tip;
  }
}

TEST_F(Toolbar, FormattingButtonsChangeTheFocusedBlockAndKeepItsFocus) {
  f.win->resize({1400, 800});
  // The block is focused once. The clicks that follow never focus it again, so each formatting
  // step works only if the previous click left the focus in place.
  f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { e.focus_block(1, w, cx); });
  f.app.run_until_parked();
  click_tip("Heading 2 (Cmd/Ctrl+2)");
  EXPECT_EQ(f.block(1).block_type, nd::BlockType::heading(2));
  click_tip("Task List (Cmd/Ctrl+Shift+L)");
  EXPECT_EQ(f.block(1).block_type, nd::BlockType::task_list(0, std::nullopt, false));
  click_tip("Paragraph (Cmd/Ctrl+0)");
  EXPECT_EQ(f.block(1).block_type, nd::BlockType::paragraph());
  EXPECT_NE(f.source().find("Some words here."), std::string::npos);
  // The last change turned the task list into a paragraph, so one undo must bring back the task
  // list and not the heading before it. Redo then returns to the paragraph.
  click_tip("Undo (Cmd/Ctrl+Z)");
  EXPECT_EQ(f.block(1).block_type, nd::BlockType::task_list(0, std::nullopt, false));
  click_tip("Redo (Cmd/Ctrl+Shift+Z)");
  EXPECT_EQ(f.block(1).block_type, nd::BlockType::paragraph());
}

TEST_F(Toolbar, ViewButtonsSwitchModesAndInspectorRefusesInSource) {
  f.win->resize({1400, 800});
  click_tip("Edit continuously without page breaks");
  EXPECT_EQ(w().view_mode, ViewMode::Flow);
  click_tip("Show or hide Inspector in Pages and Flow modes");
  EXPECT_TRUE(w().show_right_sidebar);
  click_tip("Edit raw Markdown source");
  EXPECT_EQ(w().view_mode, ViewMode::Source);
  // In Source mode the Inspector's place is taken by the preview button, so its tooltip is no
  // longer found.
  EXPECT_FALSE(shown("tooltip:Show or hide Inspector in Pages and Flow modes"));
  click_tip("Show rendered preview beside source");
  EXPECT_TRUE(w().source_preview_visible);
  EXPECT_TRUE(shown("tooltip:Hide rendered preview"));
  // The Inspector's command itself refuses while Source is shown.
  f.win->update([](EditorApp& e, ui::Window& win, ui::Context<EditorApp>& cx) {
    // Called directly, because no button offers this command in Source mode.
    run_toolbar_action(e, ToolbarAction::ToggleInspector, win, cx);
  });
  EXPECT_EQ(w().status_message, kInspectorOnlyInPagesAndFlow);
  // The sidebar was opened earlier in Flow mode; a refused command must leave it as it was.
  EXPECT_TRUE(w().show_right_sidebar);
  click_tip("Edit with pages, margins, and print layout");
  EXPECT_EQ(w().view_mode, ViewMode::Pages);
}

TEST_F(Toolbar, OutlineShowsAndHidesTheSidebarKeepingItsTab) {
  f.win->resize({1400, 800});
  set([](EditorApp&) {});
  // Files is neither the Outline nor the Find tab, so a toggle that also selected a tab would be
  // noticed below.
  editor_app_chrome::chrome_state(f.app.app(), w().window_id).left_sidebar_tab = editor_app_chrome::SidebarTab::Files;
  click_tip("Show or hide Outline");
  EXPECT_FALSE(w().show_left_sidebar);
  click_tip("Show or hide Outline");
  EXPECT_TRUE(w().show_left_sidebar);
  EXPECT_EQ(tab(), editor_app_chrome::SidebarTab::Files);
}

TEST_F(Toolbar, LayoutFollowsWidthThresholdOfTheDisplayMode) {
  struct Case {
    std::uint8_t mode;
    float width;
    bool wide;
  };
  // The pairs sit at the edges: 1012 and 1011 around the icon threshold, 2024 exactly at the text
  // threshold, and 3893 one pixel under the threshold for icons with text. 1280 is wide enough for
  // icons but not for text.
  const Case cases[] = {{1, 1012, true}, {1, 1011, false}, {0, 1280, false}, {0, 2024, true}, {2, 3893, false}};
  for (const Case& c : cases) {
    set([&](EditorApp& e) { e.toolbar_display_mode = c.mode; });
    f.win->resize({c.width, 700});
    f.app.run_until_parked();
    // Both ids are checked, so a frame with neither layout or with both fails. The mode is printed
    // as an int because a uint8_t would be streamed as a character.
    EXPECT_EQ(shown("toolbar-wide"), c.wide) << int(c.mode) << " " << c.width;
    EXPECT_EQ(shown("toolbar-narrow"), !c.wide) << int(c.mode) << " " << c.width;
  }
  // No toolbar in focus mode.
  set([](EditorApp& e) { e.focus_mode = true; });
  EXPECT_FALSE(shown("editing-toolbar"));
}

TEST_F(Toolbar, ReadingToolbarWhileLocked) {
  set([](EditorApp& e) { e.editing_enabled = false; });
  EXPECT_FALSE(shown("editing-toolbar"));
  EXPECT_TRUE(shown("reading-toolbar"));
  // With both histories empty the arrows are left out altogether, not merely dimmed.
  EXPECT_FALSE(shown("reading:back"));
  EXPECT_FALSE(shown("reading:forward"));
  // One place behind: Back at full opacity, Forward dimmed and without effect.
  auto& history = nav::navigation_state(f.app.app(), w().window_id).history;
  // The history is changed behind the editor's back, so the empty change that follows is needed to
  // draw the arrows before they are clicked.
  history.back.emplace_back();
  set([](EditorApp&) {});
  // A snapshot of the list at this moment; later clicks do not alter it. The lookup below
  // dereferences its result directly, so it may only be asked for ids that are in the list.
  auto buttons = reading::reading_toolbar_buttons(toolbar_view(w(), f.app.app()));
  auto find = [&](std::string_view id) {
    return *std::find_if(buttons.begin(), buttons.end(), [&](const ToolbarButton& b) { return b.id == id; });
  };
  EXPECT_EQ(find("reading:back").opacity, 1.0f);
  EXPECT_EQ(find("reading:forward").opacity, 0.4f);
  // The back hook is a recorder, so the click adds a name and leaves the history as it is.
  f.win->click("reading:back");
  f.win->click("reading-actions-open");
  f.app.run_until_parked();
  EXPECT_EQ(ran, (std::vector<std::string>{"back", "reading-actions"}));
  // Outline: opens on Outline, a second click hides it; from Find it switches.
  set([](EditorApp& e) { e.show_left_sidebar = false; });
  f.win->click("reading:outline");
  EXPECT_TRUE(w().show_left_sidebar);
  EXPECT_EQ(tab(), editor_app_chrome::SidebarTab::Outline);
  f.win->click("reading:outline");
  EXPECT_FALSE(w().show_left_sidebar);
  // open_find is not among the recorded hooks, so this click is checked by its effect on the
  // sidebar and the tab.
  f.win->click("reading:find");
  EXPECT_TRUE(w().show_left_sidebar);
  EXPECT_EQ(tab(), editor_app_chrome::SidebarTab::Find);
  EXPECT_TRUE(find("reading:find").active == false);  // computed before the click
  // The sidebar is open on Find here, so the click must switch the tab and keep it open. Hiding is
  // reserved for a click while Outline itself is showing.
  f.win->click("reading:outline");
  EXPECT_TRUE(w().show_left_sidebar);
  EXPECT_EQ(tab(), editor_app_chrome::SidebarTab::Outline);
}

TEST_F(Toolbar, ReadingButtonsTakeEnterAndSpace) {
  set([](EditorApp& e) { e.editing_enabled = false; });
  f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    run_toolbar_action(e, ToolbarAction::Flow, w, cx);
  });
  EXPECT_EQ(w().view_mode, ViewMode::Flow);
  // Reading buttons use their own id as accessibility identifier, so the node is found without the
  // tooltip. An inactive view button must report false, not an absent state.
  const auto& node = f.win->access_node("reading:source");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->toggled, std::optional<bool>(false));
  EXPECT_TRUE(f.win->access_action("reading:source", ui::AccessAction{ui::AccessActionKind::Click}));
  f.app.run_until_parked();
  EXPECT_EQ(w().view_mode, ViewMode::Source);
  // A focused button: another key does nothing, Space and Enter run it.
  f.win->update([](EditorApp& e, ui::Window& win, ui::Context<EditorApp>& cx) {
    // Asking for the handle with the button's id gives the one that the rendered button tracks, so
    // focusing it here is the same as focusing the button.
    editor_app_chrome::detail::control_focus(e, cx, "reading:pages").focus(win);
  });
  f.win->keystrokes("x");
  EXPECT_EQ(w().view_mode, ViewMode::Source);
  f.win->keystrokes("space");
  EXPECT_EQ(w().view_mode, ViewMode::Pages);
  f.win->update([](EditorApp& e, ui::Window& win, ui::Context<EditorApp>& cx) {
    editor_app_chrome::detail::control_focus(e, cx, "reading:flow").focus(win);
  });
  f.win->keystrokes("enter");
  EXPECT_EQ(w().view_mode, ViewMode::Flow);
}

TEST_F(Toolbar, ReadingLabelsShowFromTheLabelWidth) {
  set([](EditorApp& e) {
    e.editing_enabled = false;
    e.toolbar_display_mode = 0;
  });
  // One pixel separates the two sizes: at 1100 the text label makes the button wider, and at 1099
  // the icon alone leaves it at its minimum of 32, although the display mode is still text.
  f.win->resize({1100, 700});
  f.app.run_until_parked();
  const float labelled = f.win->bounds("reading:pages")->size.width;
  f.win->resize({1099, 700});
  f.app.run_until_parked();
  EXPECT_GT(labelled, f.win->bounds("reading:pages")->size.width);
  EXPECT_EQ(f.win->bounds("reading:pages")->size.width, 32);
}

}  // namespace
}  // namespace toolbar
