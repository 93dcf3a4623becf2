// The Pages pagination of a 200 KB document (about a hundred A4 pages) with
// the system's real fonts: the first pagination, which measures every
// block, and the pagination after a keystroke, which measures the edited
// block again and fills pages again from it on (the keystroke itself is
// not timed); the first pagination is also timed in a window whose text
// system has shaped nothing yet. Keystrokes go near the start of the document, where the most
// pages follow them, and in its middle.
//
// The Pages view's own pagination is timed on real documents (READMEs): the
// first frame's pagination, which measures what its budget allows and
// estimates the rest, then the slices between frames that measure the rest
// until the pages are those of a whole pagination. The document is also
// timed twice over, as the journey documents hold their text (blocks equal
// to one measured before are not shaped again); the resident memory the
// first run left is reported beside the time. (The 200 KB document above
// repeats one chunk of blocks: every block past the first chunk equals one
// measured before.)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "editor_app/editor_app.h"
#include "platform/os/files.h"
#include "platform/text/text_system.h"
#include "platform/ui/test/test_app.h"
#include "real_documents.h"
#include "resident.h"

namespace {

using namespace nuv::editor_app;
using namespace platform::ui;
using platform::ui::test::TestApp;
using platform::ui::test::TestWindow;
namespace be = block_editor;

std::string document(std::size_t bytes) {
  const std::string sentence =
      "The editor keeps the *source* of every block exactly as it was read, and writes back only what the user "
      "changed, so that a **large** file with [links](https://example.com/page) and `inline code` stays diffable. ";
  std::string paragraph;
  for (int i = 0; i < 4; ++i) paragraph += sentence;
  paragraph.pop_back();
  std::string code = "```cpp\n";
  for (int i = 0; i < 12; ++i) code += "int value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
  code += "```\n\n";
  const std::string chunk = "## Section heading with *emphasis*\n\n" + paragraph + "\n\n" + paragraph + "\n\n" +
                            "* first item\n* second item\n* third item\n\n" + paragraph + "\n\n" +
                            "> A quoted paragraph that spans\n> two lines of text.\n\n" +
                            "| Name | Value | Notes |\n| :--- | ---: | --- |\n| a | 1 | short |\n| b | 2 | " +
                            sentence + "|\n\n" + code + paragraph + "\n\n";
  std::string text;
  while (text.size() < bytes) text += chunk;
  return text;
}

struct Window {
  explicit Window(const std::string& text = document(200 * 1024)) {
    // The run's own per-user folder, removed when the run ends.
    static const platform::os::TempFolder folder = platform::os::TempFolder::create("nuv-pages-bench-").value();
    setenv("APPDATA", folder.path().c_str(), 1);
    app.platform().text_ = platform::text::make_system_text_system();
    win.emplace(app.open_window_with<EditorApp>(
        [](platform::ui::Window& w, App& a) {
          return a.new_entity<EditorApp>([&](Context<EditorApp>& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        Size{1200, 900}));
    win->update([&](EditorApp& e, platform::ui::Window&, Context<EditorApp>& cx) {
      e.install_document_text("bench.md", text, cx);
    });
  }
  const EditorApp& w() { return win->root(app.app()); }
  PageLayout paginate(bool whole = true) {
    PageLayout layout;
    win->update([&](EditorApp& e, platform::ui::Window& window, Context<EditorApp>& cx) {
      e.view_mode = ViewMode::Pages;
      const auto start = std::chrono::steady_clock::now();
      layout = e.paginate_pages(window, cx, whole);
      last_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    });
    return layout;
  }
  // How long the last pagination took (the window's frame after it not included).
  double last_ms = 0;
  void forget_measurements() {
    win->update([&](EditorApp& e, platform::ui::Window&, Context<EditorApp>&) {
      e.pagination_cache.reset();
      e.page_measure_state.reset();
    });
    // Shapings not used since the frame before the last are dropped: a
    // first pagination shapes every block afresh.
    app.app().text_system().end_frame();
    app.app().text_system().end_frame();
  }
  std::size_t paragraph_at(double fraction) {
    const std::size_t n = w().block_editors.size();
    std::size_t i = static_cast<std::size_t>(static_cast<double>(n) * fraction);
    while (i < n && w().block_editors[i].read(app.app()).block_type.kind != nd::BlockType::Kind::Paragraph) ++i;
    return i;
  }
  void type(std::size_t block, std::string text) {
    platform::ui::Window& window = win->window();
    w().block_editors.at(block).update(app.app(), [&](be::BlockEditor& e, Context<be::BlockEditor>& c) {
      e.selection = {e.text.size(), e.text.size()};
      e.replace_text_in_range(std::nullopt, text, window, c);
    });
    app.run_until_parked();
  }

  TestApp app;
  std::optional<TestWindow<EditorApp>> win;
};

Window& window() {
  static Window w;
  return w;
}

void BM_FullPagination(benchmark::State& state) {
  Window& w = window();
  std::size_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.forget_measurements();
    state.ResumeTiming();
    pages = w.paginate().pages->size();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["blocks"] = static_cast<double>(w.w().block_editors.size());
  // More than one installed family: the system's fonts, not the test font.
  state.counters["font_families"] = static_cast<double>(w.app.app().text_system().families().size());
}
BENCHMARK(BM_FullPagination)->Unit(benchmark::kMillisecond)->Iterations(5);

// A new window with a new text system each time: nothing shaped before.
void BM_FirstPaginationCold(benchmark::State& state) {
  std::size_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<Window>();
    state.ResumeTiming();
    pages = w->paginate().pages->size();
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_FirstPaginationCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PaginationAfterKeystroke(benchmark::State& state) {
  Window& w = window();
  const std::size_t block = w.paragraph_at(static_cast<double>(state.range(0)) / 100.0);
  w.paginate();
  for (auto _ : state) {
    state.PauseTiming();
    w.type(block, "x");
    state.ResumeTiming();
    benchmark::DoNotOptimize(w.paginate());
  }
  state.counters["block"] = static_cast<double>(block);
}
BENCHMARK(BM_PaginationAfterKeystroke)->Arg(2)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(50);

// The view's pagination of a real document of range(0) MB (twice over when
// range(1) is 1), then the slices between frames until every block is
// measured.
void BM_PagesViewInSlices(benchmark::State& state) {
  std::string text = nuv::bench::real_document(static_cast<std::size_t>(state.range(0)) << 20);
  if (text.empty()) return state.SkipWithError("no real documents");
  if (state.range(1) != 0) text += text;
  const std::size_t before = bench::anonymous_resident_bytes();
  Window w(text);
  const std::size_t opened = bench::anonymous_resident_bytes();
  std::size_t pages = 0, left = 0;
  double first_frame_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.forget_measurements();
    state.ResumeTiming();
    w.paginate(false);
    first_frame_ms = w.last_ms;
    w.app.run_until_parked();
    pages = w.paginate(false).pages->size();
    if (left == 0) left = bench::anonymous_resident_bytes();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["blocks"] = static_cast<double>(w.w().block_editors.size());
  state.counters["first_frame_ms"] = first_frame_ms;
  state.counters["open_MB"] = static_cast<double>(opened - before) / (1 << 20);
  state.counters["pages_MB"] = static_cast<double>(left - opened) / (1 << 20);
}
BENCHMARK(BM_PagesViewInSlices)->Args({2, 0})->Args({2, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
