// The Settings window with the program's real wiring and the system's fonts
// (headless): from the Settings command to the Settings window's first drawn
// frame, and from a preference change made in the Settings window to the
// next drawn frame of the main window, which shows a 1 MB document (in
// Pages with both side panels; in Flow reading for the Flow width). Each
// program starts from default settings. Changes, by argument: 0
// toolbar display, 1 physical page size, 2 theme, 3 Source font, 4 Source
// size, 5 Flow frontmatter font, 6 Flow frontmatter size, 7 Markdown
// shortcuts, 8 Flow reading width, 9 physical page size with the side
// panels hidden.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include "editor_app/editor_app.h"
#include "editor_app_commands/commands.h"
#include "editor_app_views/views.h"
#include "editor_modes/window_modes.h"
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
  // Every program starts from no settings of its own (one folder per
  // process, emptied first: what an earlier run chose does not carry over).
  Program() : folder(std::filesystem::temp_directory_path() / ("nuv-settings-bench-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "NUV");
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
  ~Program() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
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

  std::filesystem::path folder;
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

// The preferences of the Settings window (and the Flow reading width of the
// inspector), each switched between two values.
enum class Change : int {
  Toolbar,
  PageSize,
  Theme,
  SourceFont,
  SourceSize,
  FrontMatterFont,
  FrontMatterSize,
  MarkdownShortcuts,
  FlowWidth,
  // The page size with the side panels hidden: the sheet fits the window
  // at either size, so the change shows (beside them it is fitted to the
  // room left either way).
  PageSizeWithoutPanels,
};

// One change and the frames it leads to (kept out of line, so that a
// profiler can count this alone: valgrind --tool=callgrind
// --toggle-collect='*change_to_next_frame*').
[[gnu::noinline]] void change_to_next_frame(Program& p, ui::WindowHandle<in::SettingsWindow> settings, Change change,
                                            bool second) {
  auto on_editor = [&](auto f) {
    (void)settings.update(p.t.app(), [&](in::SettingsWindow& s, ui::Window&, in::SettingsCtx& cx) {
      in::with_editor(s, cx.app(), [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& ec) { f(s, e, w, ec); });
    });
  };
  switch (change) {
    case Change::Toolbar:
    case Change::Theme:
      (void)settings.update(p.t.app(), [&](in::SettingsWindow& s, ui::Window& w, in::SettingsCtx& cx) {
        const auto list = change == Change::Toolbar ? in::ChoiceList::Toolbar : in::ChoiceList::Theme;
        in::apply_choice(s, list, second ? 2 : change == Change::Toolbar ? 0 : 1, w, cx);
      });
      break;
    case Change::PageSize:
    case Change::PageSizeWithoutPanels:
      on_editor([&](in::SettingsWindow& s, EditorApp& e, ui::Window&, ui::Context<EditorApp>& ec) {
        s.prefs.page_scale = second ? 1.0f : 1.1f;
        in::set_physical_page_scale(e, s.prefs.page_scale, ec);
      });
      break;
    case Change::SourceFont:
    case Change::FrontMatterFont:
      on_editor([&](in::SettingsWindow& s, EditorApp& e, ui::Window&, ui::Context<EditorApp>& ec) {
        const bool source = change == Change::SourceFont;
        const std::string family = second ? "Monospace" : "Serif";
        (source ? s.prefs.markup_font_family : s.prefs.meta_font_family) = family;
        in::set_view_font_family(e, source ? in::kSourceEditorFont : in::kFlowFrontmatterFont, family, ec);
      });
      break;
    case Change::SourceSize:
    case Change::FrontMatterSize:
      on_editor([&](in::SettingsWindow&, EditorApp& e, ui::Window&, ui::Context<EditorApp>& ec) {
        in::set_view_font_size(e, change == Change::SourceSize ? in::kSourceEditorFont : in::kFlowFrontmatterFont,
                               second ? 13.0f : 16.0f, ec);
      });
      break;
    case Change::MarkdownShortcuts:
      on_editor([&](in::SettingsWindow&, EditorApp& e, ui::Window&, ui::Context<EditorApp>& ec) {
        editor_app_commands::change_markdown_input_rules(e, !second, ec);
      });
      break;
    case Change::FlowWidth:
      p.main->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
        editor_app_views::reading_typography::set_reading_typography_option(e, "width", second ? "760" : "960", cx);
      });
      break;
  }
  // Runs the queued notifications and draws every dirty window.
  p.t.run_until_parked();
}

void BM_PreferenceChangeToNextFrame(benchmark::State& state) {
  const auto change = static_cast<Change>(state.range(0));
  Program p;
  // The Flow width is a choice of Flow reading (the side panels hidden, as
  // a document opened for reading shows); every other change is made with
  // the document in Pages.
  const bool reading = change == Change::FlowWidth;
  const auto mode = reading ? editor_modes::EditorMode::Flow : editor_modes::EditorMode::Pages;
  p.main->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    editor_modes::set_editor_mode(e, mode, w, cx);
    e.editing_enabled = !reading;
    // Pages with the outline and the inspector beside the sheet.
    e.show_left_sidebar = e.show_right_sidebar = !reading && change != Change::PageSizeWithoutPanels;
  });
  p.draw();
  const ui::WindowId id = p.open_settings();
  p.draw();
  ui::WindowHandle<in::SettingsWindow> settings(id);
  // From the second value (whatever an earlier run left in the settings),
  // so that every measured change changes something.
  change_to_next_frame(p, settings, change, true);
  bool second = false;
  const std::uint64_t frames = p.t.app().window(p.main->id())->frame_count();
  for (auto _ : state) {
    change_to_next_frame(p, settings, change, second);
    second = !second;
    benchmark::DoNotOptimize(p.t.app().window(p.main->id())->frame_count());
  }
  // The main window's frames per change: one when the change settles at once.
  state.counters["frames"] = benchmark::Counter(
      static_cast<double>(p.t.app().window(p.main->id())->frame_count() - frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PreferenceChangeToNextFrame)
    ->ArgName("change")
    ->DenseRange(0, static_cast<int>(Change::PageSizeWithoutPanels))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
