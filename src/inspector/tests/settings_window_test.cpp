// The Settings window driven through its own window: opening, every
// preference reaching the main window and settings.conf, following changes
// made in the main window, the two-step reset, the Document styles page with
// its library round trip, bad input and the window's keys.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app_state/settings.h"
#include "block_editor/block_editor.h"
#include "document_style/library.h"
#include "editor_app/window_style.h"
#include "editor_app/input_rules.h"
#include "editor_app_commands/commands.h"
#include "editor_app_dialogs/update_state.h"
#include "inspector/preferences.h"
#include "inspector/settings_window.h"
#include "inspector/style_controls.h"
#include "inspector/tests/fixture.h"

namespace nuv::inspector::testing {
namespace {

namespace ea = editor_app;
namespace ds = document_style;
using platform::ui::test::TestWindow;
using TI = text_input::TextInput;

// Drives two windows: the inherited helpers act on the main window, and the ones declared here act
// on the Settings window opened from it.
struct Settings : InspectorWindow {
  // The text fields' keys as the program binds them (Enter submits).
  Settings() : InspectorWindow({1200, 800}) {
    text_input::register_actions(t.app());
    (void)t.app().bind_keys(text_input::key_bindings());
  }

  // Opens a Settings window from the main window (File > Settings).
  TestWindow<SettingsWindow>& open_settings() {
    // Goes through the application's hook, the same way the menu command does, and not through the
    // window's constructor.
    with([](EditorApp& e, ui::Window& w, Ctx& cx) {
      cx.app().global<ea::EditorAppHooks>().open_settings(e, w, cx);
    });
    // Takes the last window in the list as the Settings window. This holds for a new window and
    // for a repeated request, as long as no other window was opened after it.
    const auto ids = t.app().window_ids();
    settings.emplace(t, ui::WindowHandle<SettingsWindow>(ids.back()));
    // Tall enough that every row of the Editor section is in view.
    settings->resize({1000, 1300});
    t.run_until_parked();
    return *settings;
  }
  const SettingsWindow& s() const { return settings->root(); }
  // Hides the inherited click, so in these tests a plain click lands in the Settings window and
  // not in the main one.
  void click(std::string_view id) {
    settings->click(id);
    t.run_until_parked();
  }
  void keys(std::string_view k) {
    settings->keystrokes(k);
    t.run_until_parked();
  }
  // Focuses the field and selects its text, so the typed text replaces the old value. No Enter is
  // sent: the text stays an uncommitted edit until the test presses the key itself.
  void type_into(const ui::Entity<TI>& input, std::string_view text) {
    settings->update([&](SettingsWindow&, ui::Window& w, SettingsCtx& cx) {
      input.update(cx.app(), [&](TI& field, ui::Context<TI>& c) {
        field.focus(w, c);
        field.select_all(c);
      });
    });
    settings->type(text);
    t.run_until_parked();
  }
  std::string footer() const { return s().section == SettingsSection::DocumentStyles ? s().style_status : ""; }
  fs::path styles_folder() const { return dir / "appdata" / "NUV" / "styles"; }
  std::string read(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Empty until open_settings has run. The helpers above use it without a check, so a test must
  // open the window before it clicks, types or reads the Settings state.
  std::optional<TestWindow<SettingsWindow>> settings;
};

TEST(SettingsWindow, OpensAsItsOwnWindowOnceForItsMainWindow) {
  Settings w;
  const auto before = w.t.app().window_ids().size();
  auto& first = w.open_settings();
  // Remembered so the test can tell the same window brought forward from a new one that took its
  // place.
  const ui::WindowId opened = w.t.app().window_ids().back();
  EXPECT_EQ(w.t.app().window_ids().size(), before + 1);
  EXPECT_EQ(first.native().title(), "NUV Settings");
  EXPECT_EQ(w.s().section, SettingsSection::Appearance);
  EXPECT_EQ(w.e().status_message, "Settings opened");
  EXPECT_TRUE(first.bounds("settings-appearance"));
  // The navigation shows another section from its top.
  w.click("settings-nav#3");
  EXPECT_EQ(w.s().section, SettingsSection::Updates);
  EXPECT_TRUE(w.settings->bounds("settings-updates"));
  EXPECT_TRUE(w.settings->bounds("settings-section#3"));

  // A second request (File > Settings, Ctrl+,) brings the open window to
  // the front as it is; "Manage styles…" shows its page there.
  const int activations = w.settings->native().activations;
  // The status is emptied first, so finding the text again below proves that the second request
  // set it.
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) { e.set_status("", ea::StatusKind::Neutral); cx.notify(); });
  w.open_settings();
  EXPECT_EQ(w.t.app().window_ids().size(), before + 1);
  EXPECT_EQ(w.t.app().window_ids().back(), opened);
  EXPECT_EQ(w.settings->native().activations, activations + 1);
  // A plain request keeps the section the user was on, unlike the request for a given section that
  // follows.
  EXPECT_EQ(w.s().section, SettingsSection::Updates);
  EXPECT_EQ(w.e().status_message, "Settings opened");
  w.with([](EditorApp& e, ui::Window& win, Ctx& cx) {
    open_settings_window(e, SettingsSection::DocumentStyles, win, cx);
  });
  w.t.run_until_parked();
  EXPECT_EQ(w.t.app().window_ids().size(), before + 1);
  EXPECT_EQ(w.s().section, SettingsSection::DocumentStyles);

  // Once it is closed, a request opens a new one.
  ASSERT_TRUE(w.settings->close());
  w.t.run_until_parked();
  w.open_settings();
  // The new window starts at Appearance again; the section of the closed one isn't carried over.
  EXPECT_NE(w.t.app().window_ids().back(), opened);
  EXPECT_EQ(w.s().section, SettingsSection::Appearance);
}

// At the window's first size every page reaches its last row, by the wheel
// and by Tab, which brings the control it focuses into view.
TEST(SettingsWindow, EveryPageScrollsToItsLastRow) {
  struct Case {
    SettingsSection section;
    std::string last;  // the last control of the page
  };
  const Case cases[] = {
      {SettingsSection::Appearance, "settings-onboarding"},
      {SettingsSection::Editor, "settings-font-size:flow:18"},
      {SettingsSection::Updates, "settings-check-updates"},
  };
  Settings w;
  auto& win = w.open_settings();
  // Undoes the tall size set by open_settings, at which nothing would need to scroll.
  win.resize({900, 720});
  w.t.run_until_parked();
  for (const Case& c : cases) {
    const std::string page = "settings-section#" + std::to_string(static_cast<int>(c.section));
    // True when the control lies between the top and bottom edges of the page. It is false if
    // either of the two has no bounds, and it looks the bounds up afresh on every call because
    // scrolling moves the control.
    auto whole_in_page = [&] {
      const auto area = win.bounds(page);
      const auto control = win.bounds(c.last);
      return area && control && control->top() >= area->top() && control->bottom() <= area->bottom();
    };
    // The wheel.
    win.update([&](SettingsWindow& s, ui::Window&, SettingsCtx& cx) { select_section(s, c.section, cx); });
    w.t.run_until_parked();
    const auto area = win.bounds(page);
    ASSERT_TRUE(area) << page;
    // Twenty notches of 120 make 2400 in all, meant to go past the end of the page. The pointer is
    // held 40 inside the page's corner so that the page gets the wheel.
    for (int i = 0; i < 20; ++i) win.scroll_wheel({area->left() + 40, area->top() + 40}, {0, -120});
    w.t.run_until_parked();
    EXPECT_TRUE(whole_in_page()) << c.last << " after the wheel";
    // Tab from the top of the page until the control has the focus.
    win.update([&](SettingsWindow& s, ui::Window& window, SettingsCtx& cx) {
      // Leaves the section by hand first, so that selecting it again is a real change and the page
      // starts from its top. Otherwise the scroll position left by the wheel could make the Tab
      // check pass for nothing.
      s.section = SettingsSection::DocumentStyles;
      select_section(s, c.section, cx);
      window.focus(s.root_focus);
    });
    w.t.run_until_parked();
    // Only the Editor page is required to start with its last row out of view, which proves that
    // Tab did the scrolling there.
    if (c.section == SettingsSection::Editor) {
      EXPECT_FALSE(whole_in_page()) << c.last << " shows before Tab";
    }
    bool focused = false;
    // The limit of 80 presses ends the loop if Tab never gets to the control, and the assertion
    // below then names it.
    for (int i = 0; i < 80 && !focused; ++i) {
      w.keys("tab");
      // The entry is checked for before it is read, because a control without a focus handle in
      // the map would otherwise be looked up past the end.
      focused = w.s().button_focus.contains(c.last) && w.s().button_focus.find(c.last)->second.is_focused(win.window());
    }
    ASSERT_TRUE(focused) << c.last;
    EXPECT_TRUE(whole_in_page()) << c.last << " after Tab";
  }
}

TEST(SettingsWindow, EveryPreferenceReachesTheMainWindowAndTheSettingsFile) {
  Settings w;
  w.open("# Title\n\nText\n");
  w.open_settings();
  // Theme: open the list, pick Dark.
  w.click("settings-theme");
  ASSERT_EQ(w.s().open_choice_list, ChoiceList::Theme);
  // The number in the option's id is the theme mode: 2 is dark in the window and the word dark in
  // the file.
  w.click("settings-theme-option:2");
  EXPECT_EQ(w.e().theme_mode, 2);
  EXPECT_TRUE(w.e().dark_appearance);
  EXPECT_TRUE(w.s().prefs.dark);
  EXPECT_EQ(w.s().open_choice_list, ChoiceList::None);
  // Loading the settings afresh checks what was really saved, not just what the windows hold in
  // memory.
  EXPECT_EQ(app_state::load_settings().theme_mode, "dark");
  // Toolbar by keys: down opens on the current choice, end + enter applies.
  w.settings->update([](SettingsWindow& s, ui::Window& win, SettingsCtx&) { win.focus(s.toolbar_focus); });
  w.keys("down");
  ASSERT_EQ(w.s().open_choice_list, ChoiceList::Toolbar);
  // Option 1 is the toolbar choice in effect at the start, so opening the list by key must
  // highlight it.
  EXPECT_EQ(w.s().highlighted_option, 1);
  // End moves from option 1 to the last one, 2, and Enter applies it. The file stores it as
  // icons_text.
  w.keys("end enter");
  EXPECT_EQ(w.e().toolbar_display_mode, 2);
  EXPECT_EQ(app_state::load_settings().toolbar_display_mode, "icons_text");

  w.click("settings-nav#1");
  struct Case {
    std::string_view id;
  };
  w.click("settings-preference:Flow");
  EXPECT_EQ(w.e().view_mode, ea::ViewMode::Flow);
  // The Flow view is stored under the name meta, so the file's word differs from the button's.
  EXPECT_EQ(app_state::load_settings().editor_mode, "meta");
  w.click("settings-input-rules-on");
  EXPECT_TRUE(w.e().markdown_input_rules);
  EXPECT_TRUE(w.s().prefs.markdown_shortcuts);
  EXPECT_TRUE(app_state::load_settings().markdown_input_rules);
  // The id carries a percentage and the editor holds a factor: 110 becomes 1.1.
  w.click("settings-physical-size-110");
  EXPECT_FLOAT_EQ(w.e().page_scale_adjustment, 1.1f);
  EXPECT_FLOAT_EQ(app_state::load_settings().physical_page_scale_adjustment, 1.1f);
  w.click("settings-font-size:source:16");
  EXPECT_FLOAT_EQ(w.e().markup_font_size, 16);
  // The size must reach the source editor itself as well as the window's preference, or the text
  // on screen would keep its old size.
  EXPECT_FLOAT_EQ(w.e().source_editor.read(w.t.app()).font_size, 16);
  w.click("settings-font-size:flow:12");
  EXPECT_FLOAT_EQ(w.e().meta_font_size, 12);
  EXPECT_FLOAT_EQ(w.s().prefs.meta_font_size, 12);
  // Font family: the menu lists the generic names first; "serif" is stored
  // in its canonical spelling.
  w.click("settings-font-choice:0");
  ASSERT_EQ(w.s().open_font_menu, kSourceEditorFont);
  w.click("settings-font-option:0:Serif");
  EXPECT_EQ(w.e().markup_font_family, "Serif");
  EXPECT_EQ(w.s().open_font_menu, kNoFontMenu);
  // Read once after several changes, so it also shows that a later save keeps the values of the
  // earlier ones.
  const auto stored = app_state::load_settings();
  EXPECT_EQ(stored.markup_font_family, "Serif");
  EXPECT_FLOAT_EQ(stored.markup_font_size, 16);
  EXPECT_FLOAT_EQ(stored.meta_font_size, 12);
  // Enter on a focused choice acts like a click.
  w.settings->update([](SettingsWindow& s, ui::Window& win, SettingsCtx& cx) {
    win.focus(s.focus_for("settings-preference:Source", cx.app()));
  });
  w.keys("enter");
  // The view was Flow until now, so the change to Source can only come from the Enter key.
  EXPECT_EQ(w.e().view_mode, ea::ViewMode::Source);
}

TEST(SettingsWindow, FollowsChangesMadeInTheMainWindow) {
  Settings w;
  w.open("Text\n");
  w.open_settings();
  // Two changes in a row show that the Settings window goes on following after the first one.
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) { set_theme_mode(e, 1, false, cx); });
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) { set_theme_mode(e, 2, false, cx); });
  EXPECT_EQ(w.s().prefs.theme_choice, 2);
  EXPECT_TRUE(w.s().prefs.dark);
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) { editor_app_commands::set_toolbar_display_mode(e, 0, cx); });
  EXPECT_EQ(w.s().prefs.toolbar_choice, 0);
  // A style change made in the inspector shows on the Document styles page
  // while it shows the document's own style.
  w.click("settings-nav#2");
  // Changing the font size moves the document away from the style it was opened with, and the page
  // must then mark the document's own style as selected.
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) { editor_app_commands::change_font_size(e, 4, cx); });
  EXPECT_TRUE(w.s().prefs.document_style_selected);
  // The document's own style is the last entry of the library menu.
  w.click("settings-style-library");
  w.keys("up enter");
  EXPECT_EQ(w.s().selected_style_id, "@document");
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) { editor_app_commands::change_font_size(e, 2, cx); });
  // Compared with the main window's style and not with a fixed number, since the point is that
  // both windows agree after the change.
  EXPECT_FLOAT_EQ(w.s().edited_style.base_font_size, ea::window_style(w.e()).base_font_size);
  EXPECT_EQ(w.s().style_status, "Current document \u00b7 Save writes changes to the file");
}

TEST(SettingsWindow, MarkdownShortcutsAreOneValueForAllWindows) {
  Settings w;
  // A second main window with an editor of its own. The Settings window is opened from the first,
  // so this one can only learn of the change through the shared value.
  auto other = w.t.open_window_with<EditorApp>([](ui::Window& win, ui::App& a) {
    return a.new_entity<EditorApp>([&](Ctx& cx) { return EditorApp::create(win, cx, std::nullopt); });
  });
  w.open_settings();
  w.click("settings-nav#1");
  w.click("settings-input-rules-on");
  EXPECT_TRUE(w.e().markdown_input_rules);
  EXPECT_TRUE(other.root().markdown_input_rules);
  EXPECT_TRUE(w.t.app().global<ea::MarkdownInputRulesPreference>().enabled);
  w.click("settings-input-rules-off");
  // Switching off must reach the other window too, not just switching on.
  EXPECT_FALSE(other.root().markdown_input_rules);
}

TEST(SettingsWindow, ResetAsksFirstThenRestoresOnlyThePreferences) {
  Settings w;
  w.open("Text\n");
  w.open_settings();
  // Moves the preferences away from the values the reset restores, so each expectation below can
  // tell a reset from a value that never changed.
  w.with([](EditorApp& e, ui::Window& win, Ctx& cx) {
    set_theme_mode(e, 2, false, cx);
    editor_app_commands::set_toolbar_display_mode(e, 0, cx);
    editor_app_commands::change_markdown_input_rules(e, true, cx);
    set_physical_page_scale(e, 0.8f, cx);
    set_view_font_size(e, kSourceEditorFont, 18, cx);
    set_view_font_family(e, kFlowFrontmatterFont, "serif", cx);
    // The reading size is not one of the preferences the reset covers. It is set directly and then
    // saved, so that the file holds 21 before the reset.
    e.reading_typography.size = 21;
    editor_app_commands::save_settings(e, cx);
    (void)win;
  });
  w.click("settings-reset-preferences");
  // The first press arms the reset and changes nothing: the theme mode is still 2.
  EXPECT_TRUE(w.s().app_reset_armed);
  EXPECT_EQ(w.e().theme_mode, 2);
  // Cancel disarms without a change; another section disarms too.
  w.click("settings-reset-cancel");
  EXPECT_FALSE(w.s().app_reset_armed);
  w.click("settings-reset-preferences");
  w.click("settings-nav#1");
  EXPECT_FALSE(w.s().app_reset_armed);
  // The first of these presses arms the reset again and the second carries it out. They have to
  // follow each other, because Cancel or another section in between would disarm it.
  w.click("settings-reset-preferences");
  w.click("settings-reset-preferences");
  const auto stored = app_state::load_settings();
  EXPECT_EQ(stored.theme_mode, "system");
  EXPECT_EQ(stored.editor_mode, "text");
  EXPECT_EQ(stored.toolbar_display_mode, "icons");
  EXPECT_FALSE(stored.markdown_input_rules);
  EXPECT_FLOAT_EQ(stored.physical_page_scale_adjustment, 1);
  EXPECT_EQ(stored.markup_font_family, "Monospace");
  EXPECT_EQ(stored.meta_font_family, "Monospace");
  EXPECT_FLOAT_EQ(stored.markup_font_size, 13);
  EXPECT_FLOAT_EQ(stored.meta_font_size, 13);
  // Other settings are kept.
  EXPECT_FLOAT_EQ(stored.reading_size, 21);
  // The reset must reach the open main window as well as the file; mode 0 is the one stored as
  // system.
  EXPECT_EQ(w.e().theme_mode, 0);
  EXPECT_FALSE(w.s().app_reset_armed);
  // The Settings window shows the restored values too: toolbar choice 1 is the one stored as
  // icons.
  EXPECT_EQ(w.s().prefs.toolbar_choice, 1);
}

TEST(SettingsWindow, StyleLibraryRoundTripThroughThePage) {
  Settings w;
  w.open("# Title\n\nText\n");
  w.open_settings();
  w.click("settings-nav#2");
  EXPECT_EQ(w.s().selected_style_id, "default");
  // Duplicate Default into the library: a file of its own, selected.
  w.click("settings-style-manage");
  w.click("settings-style-create");
  EXPECT_EQ(w.s().selected_style_id, "custom-style-1");
  const fs::path file = w.styles_folder() / "custom-style-1.yaml";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_NE(w.read(file).find("name: Custom Style 1"), std::string::npos);
  // Creating the style also applies it to the document, which is named after the style's id and
  // not its display name.
  EXPECT_EQ(w.e().style_name, "custom-style-1");
  // Edit a metric by a step: the file and the document follow.
  w.click("style-metric-plus#0");
  EXPECT_EQ(w.s().style_status, "Saved locally \u00b7 applied to the current document");
  // Reads the library back from disk, so the step is checked in the saved file and not just in the
  // page.
  auto library = ds::load_user_styles(ds::app_data_folder());
  ASSERT_TRUE(library);
  // Exactly one entry: the built-in styles aren't part of the user's library.
  ASSERT_EQ(library->entries().size(), 1u);
  EXPECT_EQ(library->entries()[0].style.roles[ds::StyleRole::Paragraph].font_size, std::optional<float>(15));
  // Rename: the name field commits on Enter.
  w.click("settings-style-manage");
  w.click("settings-style-rename");
  ASSERT_TRUE(w.s().renaming);
  w.type_into(w.s().style_name_input, "Memo");
  w.keys("enter");
  EXPECT_FALSE(w.s().renaming);
  library = ds::load_user_styles(ds::app_data_folder());
  ASSERT_TRUE(library);
  EXPECT_EQ(library->entries()[0].name, "Memo");
  // Renaming changes the display name alone. The id stays, and so does the file named after it,
  // which the deletion below relies on.
  EXPECT_EQ(library->entries()[0].id, "custom-style-1");
  // The main window's copy of the library follows.
  EXPECT_EQ(window_style_library(w.e(), w.t.app()).entries()[0].name, "Memo");
  // Delete asks first, then removes the file and selects Default.
  w.click("settings-style-manage");
  w.click("settings-style-delete");
  EXPECT_EQ(w.s().style_status, "Delete this local style? Click Confirm delete to continue.");
  // The first click on delete just asks. The file must still be there until the confirm button is
  // pressed.
  EXPECT_TRUE(fs::exists(file));
  w.click("settings-style-delete-confirm");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(w.s().selected_style_id, "default");
  EXPECT_TRUE(window_style_library(w.e(), w.t.app()).empty());
}

TEST(SettingsWindow, BadInputChangesNothingAndSaysWhy) {
  Settings w;
  w.open("Text\n");
  w.open_settings();
  w.click("settings-nav#2");
  w.click("settings-style-manage");
  w.click("settings-style-create");
  const fs::path file = w.styles_folder() / "custom-style-1.yaml";
  // The file's text before any bad input, compared after each case to prove that nothing was
  // written. A style of its own is needed here, because the built-in ones can't be edited.
  const std::string before = w.read(file);
  struct Case {
    std::size_t metric;
    std::string_view text, message;
  };
  // The number is the field's index: 0 font size, 1 line height, 4 weight, 5 first line indent.
  // Texts such as 1e9 and inf do parse as numbers, so they must be refused by the range check and
  // get its message, while wide gets the one about not being a number.
  const Case cases[] = {
      {5, "wide", "First line indent must be a number."},
      {0, "-3", "Font size must be between 6 and 96 px."},
      {0, "1e9", "Font size must be between 6 and 96 px."},
      {4, "950", "Font weight must be between 100 and 900."},
      {1, "inf", "Line height must be between 6 and 160 px."},
  };
  for (const Case& c : cases) {
    w.type_into(w.s().metric_inputs[c.metric], c.text);
    // Typing alone marks the field as being edited, before Enter is pressed.
    EXPECT_EQ(w.s().editing_metric, std::optional<std::size_t>(c.metric)) << c.text;
    w.keys("enter");
    EXPECT_EQ(w.s().style_status, c.message) << c.text;
    EXPECT_EQ(w.read(file), before) << c.text;
    // The refused text stays and blocks switching styles.
    EXPECT_EQ(w.s().metric_inputs[c.metric].read(w.t.app()).text, c.text);
    // Calls the selection directly, without the menu, so the refusal must come from the function
    // itself while an edit is pending.
    w.settings->update([](SettingsWindow& s, ui::Window&, SettingsCtx& cx) { select_style(s, "default", cx); });
    EXPECT_EQ(w.s().selected_style_id, "custom-style-1") << c.text;
    // Drops the pending edit and fills the fields from the stored style again, so the next case
    // doesn't start blocked by this one.
    w.settings->update([&](SettingsWindow& s, ui::Window&, SettingsCtx& cx) {
      s.editing_metric.reset();
      refresh_role_fields(s, cx);
    });
  }
  // A typed value inside the range is stored as typed.
  w.type_into(w.s().metric_inputs[1], " 12.5 ");
  w.keys("enter");
  // The spaces around the number are removed, and 12.5 lies within 6 to 160, so it is accepted and
  // shown without them.
  EXPECT_EQ(w.s().metric_inputs[1].read(w.t.app()).text, "12.5");
  EXPECT_EQ(w.s().edited_style.roles[ds::StyleRole::Paragraph].line_height, std::optional<float>(12.5f));
  // An empty name is refused and keeps the unsaved mark.
  w.click("settings-style-manage");
  w.click("settings-style-rename");
  // Three spaces count as an empty name, not as a name made of spaces.
  w.type_into(w.s().style_name_input, "   ");
  w.keys("enter");
  EXPECT_EQ(w.s().style_status, "Style name cannot be empty.");
  EXPECT_TRUE(w.s().style_name_dirty);
  EXPECT_NE(w.read(file).find("name: Custom Style 1"), std::string::npos);
}

TEST(SettingsWindow, BuiltInStylesAreReadOnly) {
  Settings w;
  w.open("Text\n");
  w.open_settings();
  w.click("settings-nav#2");
  w.click("settings-style-library");
  w.click("settings-style-library-option:builtin-legal");
  EXPECT_EQ(w.s().selected_style_id, "builtin-legal");
  // Read-only doesn't mean unusable: selecting a built-in style still applies it to the document.
  EXPECT_EQ(w.e().style_name, "builtin-legal");
  // A copy taken before the step button is pressed, to show that no part of the style changes.
  const auto before = w.s().edited_style;
  w.click("style-metric-plus#0");
  EXPECT_EQ(w.s().edited_style, before);
  EXPECT_TRUE(w.s().metric_inputs[0].read(w.t.app()).read_only);
  EXPECT_FALSE(w.settings->bounds("settings-style-reset"));
  // No file is written for a built-in style.
  EXPECT_FALSE(fs::exists(w.styles_folder()));
}

TEST(SettingsWindow, EscapeClosesTheInnermostThingFirst) {
  Settings w;
  w.open_settings();
  w.click("settings-theme");
  w.click("settings-reset-preferences");
  // The reset press closed nothing else; escape first disarms the reset.
  w.keys("escape");
  // One press undoes one thing: the armed reset goes first, and the window stays open.
  EXPECT_FALSE(w.s().app_reset_armed);
  w.click("settings-theme");
  ASSERT_EQ(w.s().open_choice_list, ChoiceList::Theme);
  w.keys("escape");
  EXPECT_EQ(w.s().open_choice_list, ChoiceList::None);
  EXPECT_TRUE(w.settings->is_open());
  // With no reset armed and no list open, the next press closes the window itself.
  w.keys("escape");
  EXPECT_FALSE(w.settings->is_open());
}

TEST(SettingsWindow, ChangesAfterTheMainWindowClosedReachNothing) {
  Settings w;
  w.open_settings();
  auto& s = *w.settings;
  // The Settings window outlives its main window here, and its controls must still take clicks
  // without an editor behind them.
  ASSERT_TRUE(w.win->close());
  s.click("settings-nav#1");
  s.click("settings-preference:Source");
  // The starting view still changes in the Settings window's own copy, 2 being Source, though no
  // main window receives it.
  EXPECT_EQ(s.root().prefs.starting_view, 2);
  s.click("settings-input-rules-on");
  // The shortcuts differ from the starting view: with the main window gone, the page keeps showing
  // them as off.
  EXPECT_FALSE(s.root().prefs.markdown_shortcuts);
}

TEST(SettingsWindow, UpdatesSectionShowsTheControllersStatus) {
  Settings w;
  // No update controller has been set yet, so the text falls back to the installed version and
  // says that no check was made.
  EXPECT_EQ(update_section_text(w.t.app()).headline, "Installed version: 1.17.127");
  EXPECT_EQ(update_section_text(w.t.app()).detail, "Updates have not been checked yet.");
  int checks = 0;
  // The first callback stands for the check and counts how often the button runs it; the second is
  // left empty.
  set_settings_update_source(w.t.app(), {[&](ui::App&) { ++checks; }, {}});
  w.open_settings();
  w.click("settings-nav#3");
  w.click("settings-check-updates");
  EXPECT_EQ(checks, 1);
  namespace dl = editor_app_dialogs;
  dl::UpdateController controller;
  dl::UpdateRelease release;
  release.version = {1, 18, 0, "", ""};
  controller.status.value = dl::UpdateStatus::Available{release};
  // The installer error is what turns the available release into a manual installation, and its
  // text is added after that notice.
  controller.installer_error = "Not installed from a package.";
  w.t.app().set_global(std::move(controller));
  w.t.run_until_parked();
  const auto text = update_section_text(w.t.app());
  EXPECT_EQ(text.headline, "NUV 1.18.0 is available");
  // The detail has two lines: the installed version, then the notice with the installer's reason.
  // The new version appears in the headline instead.
  EXPECT_EQ(text.detail, "Installed version: 1.17.127\nManual installation required. Not installed from a package.");
  EXPECT_TRUE(w.settings->bounds("settings-download-update"));
  // The status is changed in place and the text is asked for directly, so no redraw is needed
  // before the check.
  w.t.app().global<dl::UpdateController>().status.value = dl::UpdateStatus::Checking{};
  const auto busy = update_section_text(w.t.app());
  EXPECT_TRUE(busy.busy);
  // Compares the first line alone. If there were no line break, find would give npos and substr
  // would return the whole text.
  EXPECT_EQ(busy.detail.substr(0, busy.detail.find('\n')), "Checking the secure release manifest\u2026");
}

TEST(SettingsWindow, FontListAndNumberTexts) {
  // Names that differ only in case count as one, and the spelling that came first is kept.
  EXPECT_EQ(dedup_font_names({"Arial", "arial", "ARIAL", "Bitter"}), (std::vector<std::string>{"Arial", "Bitter"}));
  Settings w;
  // The same family is passed in two spellings, so the list must merge them into one Georgia
  // entry.
  const auto fonts = font_family_options(w.t.app(), "Georgia", "georgia");
  // Stops the test before the fixed positions below are read from a list that is too short.
  ASSERT_GE(fonts.size(), 4u);
  EXPECT_EQ(fonts[0], "Monospace");
  EXPECT_EQ(fonts[1], "Serif");
  EXPECT_EQ(fonts[2], "System");
  EXPECT_EQ(std::count(fonts.begin(), fonts.end(), "Georgia"), 1);
  struct Num {
    std::size_t metric;
    float value;
    std::string_view text;
  };
  // The precision depends on the field: line height keeps one decimal, so 21.98 rounds to 22.0,
  // while weight has none, so 450.4 becomes 450.
  for (const Num& n : {Num{0, 14, "14"}, Num{1, 21.98f, "22.0"}, Num{1, 12.34f, "12.3"}, Num{4, 450.4f, "450"}})
    EXPECT_EQ(format_metric(n.metric, n.value), n.text);
  // The limits belong to the lower name: 350 is still Light and 351 is already Regular.
  EXPECT_EQ(weight_name(350), "Light");
  EXPECT_EQ(weight_name(351), "Regular");
  EXPECT_EQ(weight_name(751), "Heavy");
  // After the builtin- prefix, case and surrounding spaces are ignored, so the third spelling
  // still means the legal style.
  for (std::string_view id : {"default", "builtin-legal", "builtin- LEGAL ", "builtin-Report"})
    EXPECT_TRUE(is_builtin_style_id(id)) << id;
  // The word default must match exactly, and the prefix alone isn't enough: an empty or unknown
  // name after it is refused.
  for (std::string_view id : {"Default", "builtin-", "builtin-memo", "@document", "memo"})
    EXPECT_FALSE(is_builtin_style_id(id)) << id;
}

}  // namespace
}  // namespace nuv::inspector::testing
