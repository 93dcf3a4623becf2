// The onboarding dialog through a headless window: the first-run offer once
// per settings folder, its choices, keys, saving and skipping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_runtime/main_window.h"
#include "app_state/settings.h"
#include "editor_app/tests/window.h"
#include "editor_app_dialogs/dialogs.h"
#include "editor_app_dialogs/onboarding.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_modes/window_modes.h"

namespace editor_app_dialogs {
namespace {

using nuv::editor_app::testing::WindowFixture;
namespace fs = std::filesystem;

class Onboarding : public ::testing::Test {
 protected:
  Onboarding() {
    // A settings folder of this test alone: the first-run offer is claimed
    // once per folder and process.
    static int serial = 0;
    folder_ = fs::temp_directory_path() /
              ("nuv-onboarding-tests-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    setenv("APPDATA", folder_.c_str(), 1);
    install_dialogs(f.app.app());
    redraw();
  }
  ~Onboarding() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  void redraw() {
    f.win->update([](EditorApp&, ui::Window&, ui::Context<EditorApp>& cx) { cx.notify(); });
  }
  bool shown(std::string_view id) const { return f.win->bounds(id).has_value(); }
  std::optional<OnboardingState>& state() { return onboarding(const_cast<EditorApp&>(f.w()), f.app.app()); }
  bool focused(std::uint8_t code) { return state()->focus[code].is_focused(f.win->window()); }
  std::string settings_text() {
    std::ifstream in(folder_ / "NUV" / "settings.conf");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path folder_;
  WindowFixture f;
};

TEST_F(Onboarding, FirstRunOffersTheDialogOncePerSettingsFolder) {
  ASSERT_TRUE(state());
  EXPECT_TRUE(shown("onboarding:overlay"));
  EXPECT_TRUE(shown("onboarding:preview"));
  EXPECT_EQ(state()->toolbar, "icons");
  EXPECT_EQ(state()->view, editor_modes::EditorMode::Flow);
  EXPECT_FALSE(state()->shortcuts);
  EXPECT_TRUE(focused(kOnboardingSave));
  // Skip records the marker and nothing else.
  f.win->click("onboarding:control-7");
  EXPECT_FALSE(state());
  EXPECT_FALSE(shown("onboarding:overlay"));
  EXPECT_NE(settings_text().find("onboarding_v1"), std::string::npos);
  EXPECT_EQ(app_state::load_settings().onboarding_v1, "skipped");
  EXPECT_FALSE(app_state::load_settings().editor_mode_explicit);
  // A second window on the same settings folder is not offered it.
  auto second = f.app.open_window_with<EditorApp>([](ui::Window& w, ui::App& a) {
    return a.new_entity<EditorApp>([&](ui::Context<EditorApp>& cx) { return EditorApp::create(w, cx, std::nullopt); });
  });
  f.app.run_until_parked();
  EXPECT_FALSE(second.bounds("onboarding:overlay"));
  // Reopened from Help: the window's current choices; Skip keeps "completed".
  f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    e.toolbar_display_mode = 2;
    e.markdown_input_rules = true;
    cx.app().global<nuv::editor_app::EditorAppHooks>().open_onboarding(e, w, cx);
  });
  ASSERT_TRUE(state());
  EXPECT_EQ(state()->toolbar, "icons_text");
  EXPECT_TRUE(state()->shortcuts);
  f.win->click("onboarding:control-8");
  EXPECT_EQ(app_state::load_settings().onboarding_v1, "completed");
  f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    cx.app().global<nuv::editor_app::EditorAppHooks>().open_onboarding(e, w, cx);
  });
  f.win->keystrokes("escape");
  EXPECT_FALSE(state());
  EXPECT_EQ(app_state::load_settings().onboarding_v1, "completed");
  // Not over an open diagram editor.
  f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    e.diagram_editor_open = true;
    cx.app().global<nuv::editor_app::EditorAppHooks>().open_onboarding(e, w, cx);
  });
  EXPECT_FALSE(state());
}

TEST_F(Onboarding, KeysMoveThroughTheControlsAndGuardTheWindow) {
  ASSERT_TRUE(state());
  // Tab from "Save settings" wraps to "Icons + text"; from "Off" to "Skip".
  f.win->keystrokes("tab");
  EXPECT_TRUE(focused(0));
  f.win->keystrokes("shift-tab shift-tab shift-tab");
  EXPECT_TRUE(focused(10));
  f.win->keystrokes("tab");
  EXPECT_TRUE(focused(kOnboardingSkip));
  // Choices by keyboard.
  f.win->keystrokes("tab tab tab tab tab tab tab space");
  EXPECT_TRUE(focused(5));
  EXPECT_EQ(state()->view, editor_modes::EditorMode::Source);
  // Shift+Tab with nothing focused goes to "Skip".
  f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>&) { e.focus_handle.focus(w); });
  f.win->keystrokes("shift-tab");
  EXPECT_TRUE(focused(kOnboardingSkip));
  // Ctrl+S is swallowed; Ctrl+O reaches the window's open command.
  int opened = 0;
  f.app.app().global<nuv::editor_app::EditorAppHooks>().show_open_dialog =
      [&](EditorApp&, ui::Window&, ui::Context<EditorApp>&) { ++opened; };
  f.win->dispatch(editor_host::OpenDocument{});
  EXPECT_EQ(opened, 1);
  f.app.app().bind_keys({{"ctrl-o", editor_host::OpenDocument{}, "EditorApp"}});
  f.win->keystrokes("ctrl-s ctrl-o");
  EXPECT_EQ(opened, 2);
  EXPECT_TRUE(state());
  // Letters change nothing in the document.
  const std::size_t blocks = f.block_count();
  f.win->type("xyz");
  EXPECT_EQ(f.block_count(), blocks);
  EXPECT_TRUE(state());
}

TEST_F(Onboarding, SaveAppliesTheChoices) {
  ASSERT_TRUE(state());
  f.win->click("onboarding:control-5");
  f.win->click("onboarding:control-0");
  f.win->click("onboarding:control-9");
  f.win->click("onboarding:control-8");
  EXPECT_FALSE(state());
  const auto settings = app_state::load_settings();
  EXPECT_EQ(settings.editor_mode, "markup");
  EXPECT_EQ(settings.toolbar_display_mode, "icons_text");
  EXPECT_TRUE(settings.markdown_input_rules);
  EXPECT_EQ(settings.onboarding_v1, "completed");
  EXPECT_EQ(f.w().view_mode, nuv::editor_app::ViewMode::Source);
  EXPECT_EQ(f.w().toolbar_display_mode, 2);
  EXPECT_TRUE(f.w().markdown_input_rules);
  EXPECT_TRUE(f.w().source_editor.read(f.app.app()).focus_handle().is_focused(f.win->window()));
}

TEST_F(Onboarding, TheFirstDocumentKeepsTheChosenViewAndOpeningEndsTheDialog) {
  auto open = [&](const std::string& name) {
    const fs::path path = folder_ / name;
    std::ofstream(path) << "# " << name << "\n";
    f.win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      nuv::file_lifecycle::open_path_with_prompt(e, path.string(), w, cx);
    });
    f.app.run_until_parked();
  };
  ASSERT_TRUE(state());
  f.win->click("onboarding:control-4");  // Pages
  f.win->click("onboarding:control-8");  // Save
  ASSERT_FALSE(state());
  open("first.md");
  EXPECT_EQ(f.w().view_mode, nuv::editor_app::ViewMode::Pages);
  EXPECT_FALSE(f.w().editing_enabled) << "the first document opens for reading";
  EXPECT_FALSE(f.w().onboarding_view_chosen);
  // Reopened from Help, the dialog ends without applying when a document opens.
  f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { open_onboarding(e, false, w, cx); });
  ASSERT_TRUE(state());
  f.win->click("onboarding:control-5");  // Source, not saved
  open("second.md");
  EXPECT_FALSE(state());
  EXPECT_EQ(f.w().view_mode, nuv::editor_app::ViewMode::Pages);
}

TEST_F(Onboarding, AFailedSaveKeepsTheDialogUntilClosedWithoutSaving) {
  ASSERT_TRUE(state());
  // The settings folder's place is taken by a file: nothing can be written.
  fs::remove_all(folder_ / "NUV");
  std::ofstream(folder_ / "NUV") << "not a folder";
  f.win->click("onboarding:control-8");
  ASSERT_TRUE(state());
  ASSERT_TRUE(state()->error);
  EXPECT_TRUE(state()->error->starts_with("Settings could not be saved: "));
  EXPECT_TRUE(state()->error->ends_with(". Try again, or close setup without saving."));
  EXPECT_TRUE(shown("onboarding:error"));
  f.win->keystrokes("escape");
  EXPECT_FALSE(state());
  EXPECT_EQ(f.w().view_mode, nuv::editor_app::ViewMode::Pages);
}

// Closing the window while the dialog is open: its choices are saved and the
// window goes; settings that cannot be written keep both, with the reason,
// until the window is closed again.
TEST_F(Onboarding, ClosingTheWindowSavesTheChoicesFirst) {
  int quits = 0;
  app_runtime::set_application_control(f.app.app(), {{}, [&] { ++quits; }});
  auto close = [&] {
    f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      nuv::file_lifecycle::close_window_with_prompt(e, w, cx);
    });
    f.app.run_until_parked();
  };
  ASSERT_TRUE(state());
  f.win->click("onboarding:control-5");  // Source
  // The settings folder's place is taken by a file: nothing can be written.
  const fs::path settings = folder_ / "NUV";
  fs::remove_all(settings);
  std::ofstream(settings) << "not a folder";
  close();
  ASSERT_TRUE(state());
  ASSERT_TRUE(state()->error);
  EXPECT_EQ(quits, 0);
  fs::remove(settings);
  close();  // the error is shown: the dialog closes without saving, the window goes
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(app_state::load_settings().editor_mode_explicit);
}

TEST_F(Onboarding, ClosingTheWindowRecordsTheChoices) {
  int quits = 0;
  app_runtime::set_application_control(f.app.app(), {{}, [&] { ++quits; }});
  ASSERT_TRUE(state());
  f.win->click("onboarding:control-5");  // Source
  f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    nuv::file_lifecycle::close_window_with_prompt(e, w, cx);
  });
  f.app.run_until_parked();  // the window is gone
  EXPECT_EQ(app_state::load_settings().onboarding_v1, "completed");
  EXPECT_EQ(app_state::load_settings().editor_mode, "markup");
  EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace editor_app_dialogs
