// The Source editor on large documents (headless backend, fake font):
// a keystroke in a 1 MB document through to the painted frame, and setting
// the text of a 10 MB document, each beside a bare copy of the same text.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

#include "nuv_editor/source_editor.h"
#include "platform/ui/test/test_app.h"

namespace {

using namespace platform::ui;
using source_editor::MarkupEditor;

// Markdown with headings, prose, lists, links and a fenced block every
// 200 lines; about 33 bytes a line.
std::string make_document(size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  size_t line = 0;
  while (out.size() < bytes) {
    switch (line % 200) {
      case 0: out += "# Section " + std::to_string(line) + "\n"; break;
      case 50: out += "```cpp\nint value = " + std::to_string(line) + ";\n```\n"; line += 2; break;
      case 100: out += "- item with [a link](https://x.org)\n"; break;
      default: out += "Plain *prose* line number " + std::to_string(line) + ".\n"; break;
    }
    ++line;
  }
  return out;
}

struct Host {
  Entity<MarkupEditor> editor;
  ScrollHandle scroll;
  explicit Host(Context<Host>& cx)
      : editor(cx.app().new_entity<MarkupEditor>(
            [](Context<MarkupEditor>& ecx) { return MarkupEditor(ecx, false, "monospace"); })) {
    editor.update(cx.app(), [&](MarkupEditor& e, Context<MarkupEditor>&) { e.set_scroll_handle(scroll); });
  }
  AnyElement render(Window&, Context<Host>&) {
    return div().size_full().child(div().id("scroller").size_full().flex_col().overflow_y_scroll().track_scroll(scroll).child(
        AnyElement(std::make_unique<ViewElement>(make_any_view(editor)))));
  }
};

void BM_KeystrokeToFrame1MB(benchmark::State& state) {
  test::TestApp app;
  auto win = app.open_window<Host>({1000, 800});
  auto editor = win.root().editor;
  std::string doc = make_document(1 << 20);
  editor.update(app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.set_text(doc, cx);
    size_t mid = e.line_ranges[e.line_ranges.size() / 2].start;
    e.select_range(mid, mid, cx);
    e.focus.focus(win.window());
  });
  app.run_until_parked();
  for (auto _ : state) {
    editor.update(app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.insert_text("x", cx); });
    win.window().draw();
    // The background recolouring of the whole text runs off the UI thread;
    // the headless backend runs it inline, so it is left out of the timing.
    state.PauseTiming();
    app.run_until_parked();
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(editor.read(app).line_ranges.size());
}
BENCHMARK(BM_KeystrokeToFrame1MB)->Unit(benchmark::kMillisecond);

// The same keystroke with the background recolouring run to its end.
void BM_KeystrokeWithRecolouring1MB(benchmark::State& state) {
  test::TestApp app;
  auto win = app.open_window<Host>({1000, 800});
  auto editor = win.root().editor;
  std::string doc = make_document(1 << 20);
  editor.update(app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.set_text(doc, cx);
    size_t mid = e.line_ranges[e.line_ranges.size() / 2].start;
    e.select_range(mid, mid, cx);
    e.focus.focus(win.window());
  });
  app.run_until_parked();
  for (auto _ : state) {
    editor.update(app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.insert_text("x", cx); });
    app.run_until_parked();
  }
}
BENCHMARK(BM_KeystrokeWithRecolouring1MB)->Unit(benchmark::kMillisecond);

void BM_CopyOf1MB(benchmark::State& state) {
  std::string doc = make_document(1 << 20);
  for (auto _ : state) {
    std::string copy = doc;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CopyOf1MB)->Unit(benchmark::kMillisecond);

void BM_SetText10MB(benchmark::State& state) {
  test::TestApp app;
  auto win = app.open_window<Host>({1000, 800});
  auto editor = win.root().editor;
  std::string doc = make_document(10 << 20);
  for (auto _ : state) {
    editor.update(app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.set_text(doc, cx); });
  }
}
BENCHMARK(BM_SetText10MB)->Unit(benchmark::kMillisecond);

// Setting the text of a 1 MB document and drawing the first frame, which
// shapes every line once (the layout lays out the whole text).
void BM_OpenAndFirstFrame1MB(benchmark::State& state) {
  test::TestApp app;
  auto win = app.open_window<Host>({1000, 800});
  auto editor = win.root().editor;
  std::string doc = make_document(1 << 20);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    std::string next = doc;
    next.back() = flip ? '\n' : ' ';
    editor.update(app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.set_text(std::move(next), cx); });
    win.window().draw();
    state.PauseTiming();
    app.run_until_parked();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenAndFirstFrame1MB)->Unit(benchmark::kMillisecond);

void BM_CopyOf10MB(benchmark::State& state) {
  std::string doc = make_document(10 << 20);
  for (auto _ : state) {
    std::string copy = doc;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CopyOf10MB)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
void BM_ColouringBuild1MB(benchmark::State& state) {
  std::string doc = make_document(1 << 20);
  auto prev = source_syntax::SourceColouring::build(doc, 1, 0, nullptr);
  for (auto _ : state) {
    auto c = source_syntax::SourceColouring::build(doc, 2, 0, &prev);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_ColouringBuild1MB)->Unit(benchmark::kMillisecond);
void BM_CodeRegions1MB(benchmark::State& state) {
  std::string doc = make_document(1 << 20);
  for (auto _ : state) {
    auto c = source_syntax::code_regions(doc);
    benchmark::DoNotOptimize(c.data());
  }
}
BENCHMARK(BM_CodeRegions1MB)->Unit(benchmark::kMillisecond);

// The heap a colouring of a 10 MB text holds once its code blocks are found
// and before any line is coloured (as a long text waits to be drawn), in MB.
void BM_ScannedColouringHeld10MB(benchmark::State& state) {
  std::string doc = make_document(10 << 20);
  auto heap = [] {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
  };
  for (auto _ : state) {
    const double before = heap();
    auto c = source_syntax::SourceColouring::scan(doc, 1, 0, nullptr);
    state.counters["held_MB"] = (heap() - before) / 1e6;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_ScannedColouringHeld10MB)->Unit(benchmark::kMillisecond);
}  // namespace
