// The document style picker, the document font buttons, Embed Style, Save
// with Style and the base font size through the window.
#include <gtest/gtest.h>

#include <fstream>

#include "editor_app/hooks.h"
#include "editor_app/window_style.h"
#include "editor_app_document_file/document_file.h"
#include "inspector/settings_window.h"
#include "inspector/style_controls.h"
#include "inspector/tests/fixture.h"

namespace nuv::inspector::testing {
namespace {

namespace ea = editor_app;
namespace ds = document_style;

// The helpers built on with() reach into the editor object directly, while step_size sends a real
// mouse click at a computed point, so that one also depends on how the panel is laid out.
struct Styles : InspectorWindow {
  void show_tab(InspectorTab tab) {
    with([&](EditorApp& e, ui::Window&, Ctx& cx) {
      e.inspector_tab = tab;
      // With no focused block the Text tab shows the document font controls and leaves out the
      // block's own sections, so the tests start from the same panel whatever block had the focus.
      e.focused_block.reset();
      cx.notify();
    });
  }
  std::string current_key() {
    std::string key;
    with([&](EditorApp& e, ui::Window&, Ctx& cx) { key = current_style_option_key(e, cx.app()); });
    return key;
  }
  std::vector<std::string> option_keys() {
    std::vector<std::string> keys;
    // The keys keep the order of the list, because some tests read back() to find the document's
    // own entry.
    with([&](EditorApp& e, ui::Window&, Ctx& cx) {
      for (const auto& o : style_selector_options(e, cx.app())) keys.push_back(o.key);
    });
    return keys;
  }
  void lock() {
    // Setting the flag locks the window; the sync call then carries the new mode to the block
    // editors. Leaving it out could let the two disagree.
    with([](EditorApp& e, ui::Window&, Ctx& cx) {
      e.editing_enabled = false;
      e.sync_block_editor_modes(cx);
      cx.notify();
    });
  }
  // The A- or A+ button: the right end of the size row for A+, left of it for A-.
  void step_size(bool up) {
    // The buttons are found by geometry. In a section at x 900 and 280 wide, A+ is pressed at 900
    // + 280 - 12 = 1168 and A- at 1132, both 10 above the bottom edge. A change to the row's
    // padding or button width has to be followed here.
    auto section = win->bounds("inspector-base-font-size-section");
    // A fatal assertion returns from this helper alone, so the calling test carries on without the
    // click.
    ASSERT_TRUE(section);
    const float y = section->origin.y + section->size.height - 10;
    const float x = section->origin.x + section->size.width - (up ? 12 : 48);
    win->click_at({x, y});
    // Lets the work started by the click finish, so that the caller reads the settled size.
    t.run_until_parked();
  }
};

TEST(StyleControls, FormatFontSize) {
  // 14.5 and 15.25 are exact in binary, so no rounding hides in the expected text. Whole sizes
  // come out without a decimal point.
  const std::pair<float, std::string_view> cases[] = {{14, "14"}, {14.5f, "14.5"}, {10, "10"}, {32, "32"}, {15.25f, "15.25"}};
  for (const auto& [size, text] : cases) EXPECT_EQ(format_font_size(size), text);
}

TEST(StyleControls, StylesMatchAfterNormalisingFamilyAndClampingSize) {
  ds::DocumentStyle a, b;
  // Style a keeps its defaults, so this match needs the padded lower-case name to be brought to
  // the default family and 14 to count as the default size.
  b.font_family = "  system ";
  b.base_font_size = 14;
  EXPECT_TRUE(styles_match(a, b));
  // 40 lies above the largest size and is clamped to 32 for the comparison, so the two styles
  // agree.
  a.base_font_size = 40;
  b.base_font_size = 32;
  EXPECT_TRUE(styles_match(a, b));
  b.style_preset = ds::DocumentStylePreset::Legal;
  EXPECT_FALSE(styles_match(a, b));
  // The preset is taken away again so that the family is the one difference left for the last
  // check.
  b.style_preset.reset();
  b.font_family = "Georgia";
  EXPECT_FALSE(styles_match(a, b));
}

TEST(StyleControls, NewDocumentShowsDefaultWithoutDocumentStyle) {
  Styles w;
  w.open("Text\n");
  w.show_tab(InspectorTab::Document);
  EXPECT_TRUE(w.shown("inspector-document-style-selector"));
  EXPECT_FALSE(w.shown("inspector-document-style-options"));
  EXPECT_EQ(w.current_key(), "default");
  // The whole list is compared, so this fixes the order of the entries and also shows that
  // "@document" is absent while the default style is in use.
  EXPECT_EQ(w.option_keys(), (std::vector<std::string>{"default", "builtin-report", "builtin-proposal",
                                                       "builtin-manual", "builtin-legal"}));
  w.click("inspector-document-style-selector");
  EXPECT_TRUE(w.shown("inspector-document-style-options"));
  EXPECT_TRUE(w.shown("inspector-document-style:builtin-legal"));
  EXPECT_FALSE(w.shown("inspector-document-style:@document"));
  // A second click on the selector closes the list without choosing anything.
  w.click("inspector-document-style-selector");
  EXPECT_FALSE(w.shown("inspector-document-style-options"));
}

TEST(StyleControls, ChoosingReportThenResizingMakesTheDocumentStyleCurrent) {
  Styles w;
  w.open("Text\n");
  w.show_tab(InspectorTab::Document);
  w.click("inspector-document-style-selector");
  w.click("inspector-document-style:builtin-report");
  EXPECT_EQ(w.e().status_message, "Report style applied");
  EXPECT_FALSE(w.shown("inspector-document-style-options"));
  EXPECT_EQ(w.current_key(), "builtin-report");
  EXPECT_EQ(ea::window_style(w.e()).style_preset, ds::DocumentStylePreset::Report);

  w.show_tab(InspectorTab::Text);
  w.step_size(true);
  // One press adds 1, so 16 also tells that Report had set the size to 15.
  EXPECT_FLOAT_EQ(w.e().base_font_size, 16);
  // At 16 the window no longer equals Report or another listed style, so the document's own entry
  // is added at the end of the list and becomes the current one.
  EXPECT_EQ(w.current_key(), "@document");
  EXPECT_EQ(w.option_keys().back(), "@document");

  // Choosing the document's own style only closes the list.
  w.show_tab(InspectorTab::Document);
  w.click("inspector-document-style-selector");
  // The old message is cleared first; otherwise the empty message expected below could not show
  // that the choice stayed silent.
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.status_message.clear();
    cx.notify();
  });
  w.click("inspector-document-style:@document");
  EXPECT_FALSE(w.shown("inspector-document-style-options"));
  EXPECT_EQ(w.e().status_message, "");
  EXPECT_FLOAT_EQ(w.e().base_font_size, 16);
}

TEST(StyleControls, FontSizeStepsAreClampedAndClearThePreset) {
  struct Case {
    float start;
    bool up;
    int presses;
    float expected;
  };
  // Three presses take 14 to 11, the ends 32 and 10 hold, and 14.5 goes to 15.5, so a step keeps
  // the fraction and does not snap to whole sizes.
  const Case cases[] = {{14, false, 3, 11}, {32, true, 1, 32}, {10, false, 1, 10}, {14.5f, true, 1, 15.5f}};
  for (const Case& c : cases) {
    Styles w;
    w.open("Text\n");
    w.with([&](EditorApp& e, ui::Window&, Ctx&) {
      // The fields are written without a notify; show_tab follows and asks for the redraw that
      // picks them up.
      e.base_font_size = c.start;
      e.style_preset = 0;
    });
    w.show_tab(InspectorTab::Text);
    for (int i = 0; i < c.presses; ++i) w.step_size(c.up);
    EXPECT_FLOAT_EQ(w.e().base_font_size, c.expected) << c.start;
    // This holds for the starts at 32 and 10 too: a press that cannot move the size still takes
    // style_preset from 0 to 4.
    EXPECT_EQ(w.e().style_preset, 4) << c.start;
  }
}

TEST(StyleControls, FamilyButtonsSetTheDocumentFont) {
  Styles w;
  w.open("Text\n");
  // Starting from 0 makes the 4 expected below the work of the font button.
  w.with([](EditorApp& e, ui::Window&, Ctx&) { e.style_preset = 0; });
  w.show_tab(InspectorTab::Text);
  w.click("inspector-document-font:Monospace");
  EXPECT_EQ(w.e().document_font_family, "Monospace");
  EXPECT_EQ(w.e().style_preset, 4);
  EXPECT_EQ(w.current_key(), "@document");
  w.click("inspector-document-font:Serif");
  EXPECT_EQ(w.e().document_font_family, "Serif");
}

TEST(StyleControls, EmbedStyleNeedsANativeDocument) {
  // The file name alone differs between the cases, so the name decides whether the style may be
  // embedded.
  const std::pair<std::string, bool> cases[] = {{"plain.md", false}, {"rich.nuv.md", true}, {"pack.nuvpack", true}};
  for (const auto& [name, allowed] : cases) {
    Styles w;
    w.open("Text\n", name);
    w.show_tab(InspectorTab::Text);
    w.click("inspector-embed-style");
    EXPECT_EQ(w.e().style_embedded, allowed) << name;
    if (!allowed) {
      EXPECT_EQ(w.e().status_message,
                "Embedded styles require an .nuv.md document. Use Save As NUV Rich Markdown first.");
    }
    // For the two native names this second click turns embedding off again. For plain.md it is
    // refused once more, so the flag is false at the end in all three cases.
    w.click("inspector-embed-style");
    EXPECT_FALSE(w.e().style_embedded) << name;
  }
}

TEST(StyleControls, EmbeddedReportShowsDocumentStyleUntilReportIsChosenAgain) {
  Styles w;
  w.open("Text\n", "rich.nuv.md");
  w.show_tab(InspectorTab::Document);
  w.click("inspector-document-style-selector");
  w.click("inspector-document-style:builtin-report");
  // The picker sits on the Document tab and Embed Style on the Text tab, hence the switching back
  // and forth.
  w.show_tab(InspectorTab::Text);
  w.click("inspector-embed-style");
  ASSERT_TRUE(w.e().style_embedded);
  const auto keys = w.option_keys();
  EXPECT_NE(std::find(keys.begin(), keys.end(), "builtin-report"), keys.end());
  EXPECT_EQ(keys.back(), "@document");
  // The values still equal Report's, yet the embedded style counts as the document's own.
  // Embedding is therefore looked at before the values are matched with the list.
  EXPECT_EQ(w.current_key(), "@document");
  w.show_tab(InspectorTab::Document);
  w.click("inspector-document-style-selector");
  w.click("inspector-document-style:builtin-report");
  // Choosing a listed style drops the embedding, and with it gone the match by values gives Report
  // again.
  EXPECT_FALSE(w.e().style_embedded);
  EXPECT_EQ(w.current_key(), "builtin-report");
}

TEST(StyleControls, LibraryStylesAreOfferedAndAVanishedOneWarns) {
  Styles w;
  w.open("Text\n");
  const auto folder = w.dir / "appdata" / "NUV" / "styles";
  fs::create_directories(folder);
  ds::UserDocumentStyle entry;
  entry.id = "memo";
  entry.name = "Memo";
  entry.style.font_family = "Serif";
  entry.style.base_font_size = 18;
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the list opens. It stays on disk through the whole test, which is what lets the later reload
  // find the entry again.
  std::ofstream(folder / "memo.yaml") << ds::write_user_style_yaml(entry);
  w.show_tab(InspectorTab::Document);
  w.click("inspector-document-style-selector");
  ASSERT_TRUE(w.shown("inspector-document-style:memo"));
  // The window's copy of the library loses the entry while the list is
  // shown; Enter on the focused row chooses it before the next redraw.
  w.with([](EditorApp& e, ui::Window& win, Ctx& cx) {
    auto& state = style_controls_state(e, cx.app());
    // "default" and the four built-in styles take rows 0 to 4, so the first library style is row
    // 5. at() throws if that row was not made.
    state.option_focus.at(5).focus(win);
  });
  // The entry is removed without a notify, so the list on screen still has its row and focus when
  // Enter arrives.
  style_controls_state(w.e(), w.t.app()).library->remove_by_id("memo");
  w.win->keystrokes("enter");
  w.t.run_until_parked();
  EXPECT_EQ(w.e().status_message,
            "This document style is no longer available. Open Manage styles to choose another.");
  // The size is still 14 and not Memo's 18, so the failed choice applied nothing.
  EXPECT_FLOAT_EQ(w.e().base_font_size, 14);
  EXPECT_FALSE(w.shown("inspector-document-style-options"));

  // Reads memo.yaml from the folder again and so brings the removed entry back.
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) { reload_window_style_library(e, cx.app()); });
  w.click("inspector-document-style-selector");
  w.click("inspector-document-style:memo");
  EXPECT_EQ(w.e().status_message, "Memo style applied");
  EXPECT_FLOAT_EQ(w.e().base_font_size, 18);
  EXPECT_EQ(w.current_key(), "memo");
}

TEST(StyleControls, SelectorKeys) {
  Styles w;
  w.open("Text\n");
  w.show_tab(InspectorTab::Document);
  w.with([](EditorApp& e, ui::Window& win, Ctx& cx) {
    style_controls_state(e, cx.app()).selector_focus.focus(win);
  });
  // The keys run in one window and build on each other: Enter opens the list, Tab leaves it open,
  // Space closes it and x leaves it closed. Reordering the rows changes the expected values.
  const std::pair<std::string_view, bool> keys[] = {{"enter", true}, {"tab", true}, {"space", false}, {"x", false}};
  for (const auto& [key, open_after] : keys) {
    w.win->keystrokes(key);
    w.t.run_until_parked();
    w.with([&](EditorApp& e, ui::Window& win, Ctx& cx) {
      EXPECT_EQ(style_controls_state(e, cx.app()).selector_open, open_after) << key;
      // The focus is put back after every key, so the next one reaches the selector even if the
      // last one moved the focus.
      style_controls_state(e, cx.app()).selector_focus.focus(win);
    });
  }
}

TEST(StyleControls, SaveWithStyleIsRefusedWhileReading) {
  Styles w;
  w.open("Text\n");
  w.show_tab(InspectorTab::Text);
  w.lock();
  w.click("inspector-save-embedded-style");
  EXPECT_EQ(w.e().status_message,
            "Embedding document style is disabled while reading. Unlock beside the filename to edit.");
  // No request was recorded, so the refusal comes before a save dialog is asked for.
  EXPECT_TRUE(w.t.dialogs().requests().empty());
}

TEST(StyleControls, ReadingLockRefusesStyleChanges) {
  Styles w;
  w.open("Text\n");
  w.show_tab(InspectorTab::Document);
  w.lock();
  w.click("inspector-document-style-selector");
  w.click("inspector-document-style:builtin-legal");
  EXPECT_EQ(w.e().status_message,
            "Changing the document style is disabled while reading. Unlock beside the filename to edit.");
  EXPECT_EQ(w.current_key(), "default");
  w.show_tab(InspectorTab::Text);
  w.click("inspector-document-font:Serif");
  // The font buttons keep to the lock as well: the family stays at the value it had on opening.
  EXPECT_EQ(w.e().document_font_family, "System");
}

TEST(StyleControls, SaveWithStyleOpensTheRichSaveDialog) {
  Styles w;
  // This test goes as far as the save dialog, so the document file module is installed before the
  // document is opened.
  editor_app::document_file::install_document_file(w.t.app());
  w.open("Text\n", "notes.md");
  w.show_tab(InspectorTab::Text);
  // The answer is queued before the click because the dialog is asked for while the click is
  // handled. An empty answer stands for Cancel.
  w.t.dialogs().answer_save_file(std::nullopt);
  w.click("inspector-save-embedded-style");
  const auto& requests = w.t.dialogs().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, platform::ui::test::TestDialogs::Kind::SaveFile);
  EXPECT_EQ(requests[0].title, "Save with embedded style (.nuv.md)");
  // The suggested name swaps the ending, notes.md to notes.nuv.md, and does not append a second
  // one.
  EXPECT_EQ(requests[0].name, std::optional<std::string>("notes.nuv.md"));
  // Cancelled: nothing written, nothing embedded.
  EXPECT_FALSE(w.e().style_embedded);
  EXPECT_FALSE(fs::exists(w.dir / "notes.nuv.md"));
}

TEST(StyleControls, ManageStylesClosesTheListAndOpensSettingsOnDocumentStyles) {
  Styles w;
  w.open("Text\n");
  w.show_tab(InspectorTab::Document);
  w.click("inspector-document-style-selector");
  ASSERT_TRUE(w.shown("inspector-document-style-options"));
  // Counted before the click so that exactly one new window can be asserted.
  const auto before = w.t.app().window_ids().size();
  w.click("inspector-document-style-manage");
  const auto ids = w.t.app().window_ids();
  ASSERT_EQ(ids.size(), before + 1);
  // Takes the last id as the new window, which relies on window_ids() listing the newest one last.
  ui::WindowHandle<SettingsWindow> settings(ids.back());
  EXPECT_EQ(settings.root(w.t.app())->read(w.t.app()).section, SettingsSection::DocumentStyles);
  EXPECT_FALSE(w.shown("inspector-document-style-options"));
}

}  // namespace
}  // namespace nuv::inspector::testing
