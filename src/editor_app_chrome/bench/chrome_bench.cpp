// The left sidebar's outline of a 10 MB document with 20,000 headings: the
// sidebar built after the document changed (the heading list made anew from
// the window's blocks), and built again with no change in between (the
// heading list of the same content revision reused).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "editor_app/tests/window.h"
#include "editor_app_chrome/chrome.h"

namespace {

using namespace editor_app_chrome;
using nuv::editor_app::testing::WindowFixture;

constexpr std::size_t kBytes = 10 << 20;
constexpr std::size_t kHeadings = 20000;

// Sections of prose, each under a heading of level 1 to 3, to 10 MB.
std::string document() {
  const std::size_t section = kBytes / kHeadings;
  std::string paragraph =
      "The outline lists every heading of the document in order, and a click on a row moves the caret to it. ";
  std::string body;
  while (body.size() + paragraph.size() + 40 < section) body += paragraph;
  body.pop_back();
  std::string text;
  text.reserve(kBytes + section);
  for (std::size_t i = 0; i < kHeadings; ++i) {
    text.append(1 + i % 3, '#');
    text += " Heading number " + std::to_string(i) + "\n\n";
    text += body;
    text += "\n\n";
  }
  return text;
}

struct Loaded {
  std::unique_ptr<WindowFixture> f = std::make_unique<WindowFixture>();
  std::size_t blocks = 0;
};

Loaded& loaded() {
  static std::unique_ptr<Loaded> l;
  if (l) return *l;
  l = std::make_unique<Loaded>();
  install_chrome(l->f->app);
  l->f->open(document(), "bench.md");
  l->blocks = l->f->w().block_editors.size();
  return *l;
}

// Builds the left sidebar once; with `changed` the document counts as
// changed first, as after an edit.
std::size_t build_sidebar(WindowFixture& f, bool changed) {
  std::size_t headings = 0;
  f.win->update([&](EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
    ChromeState& s = chrome_state(cx.app(), e.window_id);
    s.left_sidebar_tab = SidebarTab::Outline;
    if (changed) ++e.content_revision;
    auto sidebar = render_left_sidebar(e, window, cx, theme::palette_for(e.dark_appearance));
    benchmark::DoNotOptimize(sidebar);
    headings = s.outline_cache ? s.outline_cache->size() : 0;
  });
  return headings;
}

void report(benchmark::State& state, const Loaded& l, std::size_t headings) {
  if (headings != kHeadings) state.SkipWithError("the outline did not list every heading");
  state.counters["headings"] = static_cast<double>(headings);
  state.counters["blocks"] = static_cast<double>(l.blocks);
}

void BM_OutlineBuiltAfterChange(benchmark::State& state) {
  Loaded& l = loaded();
  std::size_t headings = 0;
  for (auto _ : state) headings = build_sidebar(*l.f, true);
  report(state, l, headings);
}
BENCHMARK(BM_OutlineBuiltAfterChange)->Unit(benchmark::kMillisecond);

void BM_OutlineBuiltUnchanged(benchmark::State& state) {
  Loaded& l = loaded();
  build_sidebar(*l.f, true);
  std::size_t headings = 0;
  for (auto _ : state) headings = build_sidebar(*l.f, false);
  report(state, l, headings);
}
BENCHMARK(BM_OutlineBuiltUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
