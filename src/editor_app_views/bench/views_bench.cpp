// The page views with a 10 MB document in Flow: opening it to the first
// painted frame (the scrolling canvas built and the rows in view laid out),
// and scrolling by one screen to the next painted frame. Only the rows in
// view plus the overdraw are laid out, so both stay independent of the
// document's length beyond building one block editor per block.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../../editor_app/tests/window.h"
#include "editor_app_views/views.h"
#include "editor_modes/window_modes.h"
#include "nuv_document/lib.h"

namespace {

using namespace nuv::editor_app::testing;
using nuv::editor_app::EditorApp;

const std::string& document() {
  static std::string text;
  if (!text.empty()) return text;
  const std::string paragraph =
      "The editor keeps the *source* of every block exactly as it was read, and writes back only what the user "
      "changed, so that a **large** file with [links](https://example.com/page) and `inline code` stays diffable.";
  const std::string chunk = "## Section heading\n\n" + paragraph + "\n\n" + paragraph + "\n\n* one item\n* two items\n\n" +
                            "> A quoted paragraph.\n\n```cpp\nint main() { return 0; }\n```\n\n";
  while (text.size() < 10u * 1024 * 1024) text += chunk;
  return text;
}

std::unique_ptr<WindowFixture> open_in_flow() {
  auto f = std::make_unique<WindowFixture>();
  editor_app_views::install_editor_app_views(f->app.app());
  f->win->update([&](EditorApp& e, platform::ui::Window& w, platform::ui::Context<EditorApp>& cx) {
    editor_modes::set_editor_mode(e, editor_modes::EditorMode::Flow, w, cx);
  });
  return f;
}

void BM_OpenTenMegabytesToFirstFrameInFlow(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    state.PauseTiming();
    auto f = open_in_flow();
    state.ResumeTiming();
    f->open(text, "/tmp/large.md");  // installs the document and draws the first frame
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenTenMegabytesToFirstFrameInFlow)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer of opening: the bare parse of the same text into blocks.
void BM_ParseTenMegabytes(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) benchmark::DoNotOptimize(nuv_document::parse_markdown(text, false));
}
BENCHMARK(BM_ParseTenMegabytes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScrollOneScreenOfTenMegabytesInFlow(benchmark::State& state) {
  auto f = open_in_flow();
  f->open(document(), "/tmp/large.md");
  const float screen = f->win->window().viewport_size().height;
  for (auto _ : state) {
    f->win->update([&](EditorApp& e, platform::ui::Window&, platform::ui::Context<EditorApp>& cx) {
      auto& s = editor_app_views::view_state(cx.app(), e.window_id);
      if (s.canvas) s.canvas->list.scroll_by(screen);
    });
    f->win->window().refresh();
    f->app.run_until_parked();
  }
  state.counters["blocks"] = static_cast<double>(f->block_count());
}
BENCHMARK(BM_ScrollOneScreenOfTenMegabytesInFlow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
