// Switching between Flow, Pages and Source in the program's real window,
// headless: each switch keeps the reader's place at the top of the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "seen_profile.h"
#include "editor_app/editor_app.h"
#include "editor_app_navigation/navigation.h"
#include "editor_modes/window_modes.h"
#include "nuv/editor_program.h"
#include "platform/ui/test/test_app.h"

namespace {

namespace ui = platform::ui;
namespace nav = nuv::editor_app_navigation;
using editor_modes::EditorMode;
using nuv::editor_app::EditorApp;

constexpr ui::Size kWindow{1280, 850};

// Sections of paragraphs written as lines of prose, as READMEs are.
std::string document(int sections) {
  std::string text;
  for (int s = 0; s < sections; ++s) {
    text += "## Section " + std::to_string(s) + "\n\n";
    for (int p = 0; p < 5; ++p) {
      for (int l = 0; l < 8; ++l)
        text += "Words of paragraph " + std::to_string(s * 5 + p) + ", line " + std::to_string(l) +
                ", run on for a while here.\n";
      text += "\n";
    }
  }
  return text;
}

class ViewSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = nuv_program::testing::use_seen_profile("nuv-view-switch-");
    nuv_program::prepare_application(t.app());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::optional<reading_anchor::StoredAnchor> top(ui::test::TestWindow<EditorApp>& win) {
    std::optional<reading_anchor::StoredAnchor> out;
    win.update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { out = nav::capture_anchor(e, w, cx.app()); });
    return out;
  }

  std::filesystem::path dir_;
  ui::test::TestApp t;
};

TEST_F(ViewSwitch, EverySwitchKeepsTheBlockAndLineAtTheTop) {
  struct Case {
    EditorMode from, to;
    const char* name;
  };
  const Case cases[] = {
      {EditorMode::Flow, EditorMode::Pages, "Flow to Pages"},   {EditorMode::Pages, EditorMode::Flow, "Pages to Flow"},
      {EditorMode::Flow, EditorMode::Source, "Flow to Source"}, {EditorMode::Source, EditorMode::Flow, "Source to Flow"},
      {EditorMode::Pages, EditorMode::Source, "Pages to Source"},
      {EditorMode::Source, EditorMode::Pages, "Source to Pages"},
  };
  // A short document, and one long enough to be drawn a screen of rows at a time.
  for (const auto& [text, steps] : {std::pair{document(10), 6}, std::pair{document(60), 40}})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (steps > 6 ? ", long document" : ""));
    auto win = t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](ui::Context<EditorApp>& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        kWindow);
    win.update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      e.install_document_text((dir_ / "notes.md").string(), text, cx);
      editor_modes::switch_editor_mode(e, c.from, w, cx);
    });
    // The reader scrolls into the middle of the document.
    for (int i = 0; i < steps; ++i) win.scroll_wheel({kWindow.width / 2.f, kWindow.height / 2.f}, {0, -437});
    const auto before = top(win);
    ASSERT_TRUE(before);
    ASSERT_GT(before->ordinal, 5u);
    win.update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      editor_modes::switch_editor_mode(e, c.to, w, cx);
    });
    const auto after = top(win);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->ordinal, before->ordinal) << "offsets " << before->offset << " and " << after->offset;
    // The same line: the views wrap prose at other widths, never a line apart.
    EXPECT_LE(after->offset, before->offset);
    EXPECT_LT(before->offset - std::min(after->offset, before->offset), 60u);
    win.close();
  }
}

}  // namespace
