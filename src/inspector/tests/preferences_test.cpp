// The preferences the settings window forwards to the main window: the
// physical page size factor and the two view font sizes.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/settings.h"
#include "block_editor/block_editor.h"
#include "editor_app_views/views.h"
#include "inspector/preferences.h"
#include "inspector/tests/fixture.h"

namespace nuv::inspector::testing {
namespace {

namespace ea = editor_app;

struct Prefs : InspectorWindow {
  fs::path settings_file() const { return dir / "appdata" / "NUV" / "settings.conf"; }
  float block_zoom(std::size_t i) const { return e().block_editors.at(i).read(t.app()).zoom(); }
};

TEST(Preferences, PageScaleFactorEntersTheZoomOnlyInPages) {
  struct Case {
    ea::ViewMode mode;
    float factor;
  };
  const Case cases[] = {{ea::ViewMode::Pages, 1.1f}, {ea::ViewMode::Pages, 0.8f}, {ea::ViewMode::Flow, 1.2f},
                        {ea::ViewMode::Source, 0.9f}};
  for (const Case& c : cases) {
    Prefs w;
    w.open("One\n\nTwo\n");
    w.with([&](EditorApp& e, ui::Window&, Ctx&) {
      e.view_mode = c.mode;
      e.zoom = 1.5f;
    });
    w.with([&](EditorApp& e, ui::Window&, Ctx& cx) { set_physical_page_scale(e, c.factor, cx); });
    EXPECT_FLOAT_EQ(w.e().page_scale_adjustment, c.factor);
    const float expected = c.mode == ea::ViewMode::Pages ? w.e().physical_page_scale * c.factor * 1.5f : 1.5f;
    for (std::size_t i = 0; i < w.e().block_editors.size(); ++i) EXPECT_FLOAT_EQ(w.block_zoom(i), expected);
    EXPECT_FLOAT_EQ(app_state::load_settings().physical_page_scale_adjustment, c.factor);
  }
}

// The page size factor scales how the pages are drawn, not where they
// break: after a change the pages are those a fresh layout makes.
TEST(Preferences, PageScaleFactorKeepsThePageBreaks) {
  Prefs w;
  std::string text;
  for (int i = 0; i < 80; ++i) text += "## Part " + std::to_string(i) + "\n\nA paragraph long enough to fill a line of the page.\n\n";
  w.open(text);
  auto pages = [&] {
    ea::PageList out;
    w.with([&](EditorApp& e, ui::Window& window, Ctx& cx) { out = *e.paginate_pages(window, cx).pages; });
    return out;
  };
  w.with([](EditorApp& e, ui::Window&, Ctx&) { e.view_mode = ea::ViewMode::Pages; });
  const ea::PageList before = pages();
  ASSERT_GT(before.size(), 2u);
  for (float factor : {1.2f, 0.8f}) {
    w.with([&](EditorApp& e, ui::Window&, Ctx& cx) { set_physical_page_scale(e, factor, cx); });
    const ea::PageList kept = pages();
    w.with([](EditorApp& e, ui::Window&, Ctx&) {
      e.pagination_cache.reset();
      e.page_measure_state.reset();
    });
    EXPECT_EQ(kept, pages()) << factor;
    EXPECT_EQ(kept, before) << factor;
  }
}

// Beside the side panels a narrow window fits the sheet to the room left:
// the factor change works that fit out first, so every block takes its
// final zoom at once, and the change draws one frame that leaves the zoom
// as it is.
TEST(Preferences, PageScaleFactorReachesTheBlocksFittedInOnePass) {
  Prefs w;
  editor_app_views::install_editor_app_views(w.t.app());
  w.open("# Title\n\nOne paragraph.\n\n- an item\n\n> A quote.\n");
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.view_mode = ea::ViewMode::Pages;
    e.show_left_sidebar = e.show_right_sidebar = true;
    cx.notify();
  });
  const ui::WindowId id = w.e().window_id;
  for (const bool narrow : {true, false}) {
    w.win->resize(narrow ? ui::Size{760, 800} : ui::Size{1800, 800});
    // The new room fits the pages again before the frame draws the blocks.
    for (std::size_t i = 0; i < w.e().block_editors.size(); ++i) EXPECT_FLOAT_EQ(w.block_zoom(i), w.e().block_scale());
    for (float factor : {1.2f, 0.8f, 1.0f}) {
      std::vector<float> set;
      float scale = 0;
      const std::uint64_t frames = w.t.app().window(id)->frame_count();
      w.with([&](EditorApp& e, ui::Window&, Ctx& cx) {
        set_physical_page_scale(e, factor, cx);
        scale = e.block_scale();
        for (const auto& b : e.block_editors) set.push_back(b.read(cx.app()).zoom());
      });
      EXPECT_EQ(w.t.app().window(id)->frame_count(), frames + 1) << narrow << " " << factor;
      EXPECT_FLOAT_EQ(w.e().block_scale(), scale) << narrow << " " << factor;
      for (std::size_t i = 0; i < set.size(); ++i) {
        EXPECT_FLOAT_EQ(set[i], scale) << narrow << " " << factor << " " << i;
        EXPECT_FLOAT_EQ(w.block_zoom(i), scale) << narrow << " " << factor << " " << i;
      }
    }
  }
}

TEST(Preferences, UnchangedPageScaleFactorWritesNothing) {
  Prefs w;
  w.open("One\n");
  std::error_code ec;
  fs::remove(w.settings_file(), ec);
  const auto revision = w.e().layout_revision;
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) { set_physical_page_scale(e, e.page_scale_adjustment, cx); });
  EXPECT_FALSE(fs::exists(w.settings_file()));
  EXPECT_EQ(w.e().layout_revision, revision);
  // Back to Automatic after 110%: the file stores 1.
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) { set_physical_page_scale(e, 1.1f, cx); });
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) { set_physical_page_scale(e, 1.0f, cx); });
  EXPECT_FLOAT_EQ(app_state::load_settings().physical_page_scale_adjustment, 1.0f);
}

TEST(Preferences, ViewFontSizes) {
  struct Case {
    std::uint8_t kind;
    float size;
    float markup, meta;
  };
  const Case cases[] = {
      {kFlowFrontmatterFont, 16, 13, 16},
      {kSourceEditorFont, 18, 18, 13},
      {kSourceEditorFont, 30, 24, 13},  // clamped
      {kFlowFrontmatterFont, 4, 13, 10},
      {0, 16, 13, 13},  // no row: nothing changes
  };
  for (const Case& c : cases) {
    Prefs w;
    w.open("One\n");
    w.with([&](EditorApp& e, ui::Window&, Ctx& cx) { set_view_font_size(e, c.kind, c.size, cx); });
    EXPECT_FLOAT_EQ(w.e().markup_font_size, c.markup) << int(c.kind) << " " << c.size;
    EXPECT_FLOAT_EQ(w.e().meta_font_size, c.meta) << int(c.kind) << " " << c.size;
    EXPECT_FLOAT_EQ(w.e().source_editor.read(w.t.app()).font_size, c.markup);
    if (c.kind != 0) {
      const auto stored = app_state::load_settings();
      EXPECT_FLOAT_EQ(stored.markup_font_size, c.markup);
      EXPECT_FLOAT_EQ(stored.meta_font_size, c.meta);
    }
  }
}

}  // namespace
}  // namespace nuv::inspector::testing
