// The Settings window with the program's real wiring and the system's fonts
// (headless): from the Settings command to the Settings window's first drawn
// frame, and from a preference change made in the Settings window (the
// toolbar display, then the physical page size) to the next drawn frame of
// the main window, which shows a 1 MB document in Pages.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "editor_app/editor_app.h"
#include "inspector/preferences.h"
#include "inspector/settings_window.h"
#include "nuv/editor_program.h"
#include "platform/text/text_system.h"
#include "platform/ui/test/test_app.h"

namespace {

namespace ui = platform::ui;
namespace in = nuv::inspector;
using nuv::editor_app::EditorApp;
using platform::ui::test::TestApp;
using platform::ui::test::TestWindow;

std::string document(std::size_t bytes) {
  const std::string paragraph =
      "The editor keeps the *source* of every block exactly as it was read, and writes back only what the user "
      "changed, so that a **large** file with [links](https://example.com/page) stays diffable.";
  const std::string chunk = "## Section heading\n\n" + paragraph + "\n\n* first item\n* second item\n\n" + paragraph +
                            "\n\n> A quoted paragraph.\n\n";
  std::string text;
  while (text.size() < bytes) text += chunk;
  return text;
}

struct Program {
  Program() {
    static const std::string folder = [] {
      auto p = std::filesystem::temp_directory_path() / "nuv-settings-bench";
      std::filesystem::create_directories(p / "NUV");
      return p.string();
    }();
    setenv("APPDATA", folder.c_str(), 1);
    t.platform().text_ = platform::text::make_system_text_system();
    nuv_program::prepare_application(t.app());
    main.emplace(t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](ui::Context<EditorApp>& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        ui::Size{1280, 850}));
    const std::string text = document(1024 * 1024);
    main->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      e.install_document_text("bench.md", text, cx);
      e.editing_enabled = true;
    });
    draw();
  }
  void draw() {
    t.run_until_parked();
    t.app().draw_dirty_windows();
  }
  // Opens a Settings window and returns its id; the update runs until the
  // windows are drawn.
  ui::WindowId open_settings() {
    main->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      in::open_settings_window(e, in::SettingsSection::Appearance, w, cx);
    });
    return t.app().window_ids().back();
  }

  TestApp t;
  std::optional<TestWindow<EditorApp>> main;
};

void BM_OpenSettingsToFirstFrame(benchmark::State& state) {
  Program p;
  for (auto _ : state) {
    const ui::WindowId id = p.open_settings();
    benchmark::DoNotOptimize(p.t.app().window(id)->frame_count());
    state.PauseTiming();
    p.t.app().request_close(id);
    p.draw();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenSettingsToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_PreferenceChangeToNextFrame(benchmark::State& state) {
  Program p;
  const ui::WindowId id = p.open_settings();
  p.draw();
  ui::WindowHandle<in::SettingsWindow> settings(id);
  std::uint8_t choice = 0;
  const float factors[] = {1.1f, 1.0f};
  int n = 0;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      choice = choice == 0 ? 2 : 0;
      (void)settings.update(p.t.app(), [&](in::SettingsWindow& s, ui::Window& w, in::SettingsCtx& cx) {
        in::apply_choice(s, in::ChoiceList::Toolbar, choice, w, cx);
      });
    } else {
      const float factor = factors[n++ % 2];
      (void)settings.update(p.t.app(), [&](in::SettingsWindow& s, ui::Window&, in::SettingsCtx& cx) {
        in::with_editor(s, cx.app(), [&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& ec) {
          s.prefs.page_scale = factor;
          nuv::inspector::set_physical_page_scale(e, factor, ec);
        });
      });
    }
    // Runs the queued notifications and draws every dirty window.
    p.t.run_until_parked();
    benchmark::DoNotOptimize(p.t.app().window(p.main->id())->frame_count());
  }
}
// 0: the toolbar display; 1: the physical page size.
BENCHMARK(BM_PreferenceChangeToNextFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
