// The window's frame with the Files tab of the sidebar listing 10,000 open
// documents (render, layout and paint of the whole window, headless), beside
// the same frame with the sidebar on its Outline tab.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "editor_app/tests/window.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_file_panel/file_panel.h"

namespace {

using namespace editor_app_file_panel;
using nuv::editor_app::testing::WindowFixture;
namespace ui = platform::ui;

constexpr std::size_t kEntries = 10000;

// Built on the first call and kept in a static, so both benchmarks draw the same window and the
// set-up stays outside their timings.
WindowFixture& window() {
  static std::unique_ptr<WindowFixture> f;
  if (f) return *f;
  f = std::make_unique<WindowFixture>();
  editor_app_chrome::install_chrome(f->app);
  install_file_panel(f->app);
  f->open("# Notes\n\nA short document.\n", "/nonexistent-folder/notes.md");
  f->win->update([](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    FileTreeState& s = panel_state(e, cx);
    // Ten notes share a folder, since i / 10 is integer division: entry 9999 becomes
    // project-999/note-9999.md, giving 1,000 folders in all.
    for (std::size_t i = 0; i < kEntries; ++i)
      s.note_document_opened("/nonexistent-folder/project-" + std::to_string(i / 10) + "/note-" +
                             std::to_string(i) + ".md");
    e.show_left_sidebar = true;
  });
  f->app.run_until_parked();
  return *f;
}

// Lets the frame caused by switching tabs finish before the loop, so that only repeat frames are
// timed.
void frame(benchmark::State& state, editor_app_chrome::SidebarTab tab) {
  WindowFixture& f = window();
  editor_app_chrome::chrome_state(f.app.app(), f.w().window_id).left_sidebar_tab = tab;
  f.app.run_until_parked();
  for (auto _ : state) {
    // Without the notify nothing would have changed, and the run that follows would have no frame
    // to draw.
    f.win->update([](EditorApp&, ui::Window&, ui::Context<EditorApp>& cx) { cx.notify(); });
    f.app.run_until_parked();
  }
  std::size_t listed = 0;
  f.win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    listed = panel_state(e, cx).open_documents().size();
  });
  // Tested with less-than because the window's own notes.md may be listed beside the generated
  // entries. A short list would make the timing meaningless.
  if (listed < kEntries) state.SkipWithError("the panel does not hold every entry");
  state.counters["entries"] = static_cast<double>(listed);
}

void BM_FrameWithFilesTab(benchmark::State& state) { frame(state, editor_app_chrome::SidebarTab::Files); }
BENCHMARK(BM_FrameWithFilesTab)->Unit(benchmark::kMillisecond);

void BM_FrameWithOutlineTab(benchmark::State& state) { frame(state, editor_app_chrome::SidebarTab::Outline); }
BENCHMARK(BM_FrameWithOutlineTab)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
