// Select all and copy of a 10 MB document in a headless window (the block
// clipboard's text and record on the clipboard), and the paste of 1 MB of
// plain text into a paragraph up to the window's next frame. In a 100 MB
// document in Flow: Shift+Down from the middle, a key at a time, and a
// paragraph's line selected (Home, Shift+End) and deleted with BackSpace,
// each key to the window's next frame, and the undo of that deletion.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../../editor_app/tests/window.h"
#include "app_runtime/key_map.h"
#include "editor_app_selection/selection.h"

namespace {

using namespace nuv::editor_app;
using namespace nuv::editor_app::testing;

std::string document(std::size_t bytes) {
  std::string sentence =
      "The editor keeps the *source* of every block exactly as it was read, and writes back only what the user "
      "changed, so that a **large** file with [links](https://example.com/page) and `inline code` stays diffable. ";
  std::string paragraph;
  for (int i = 0; i < 4; ++i) paragraph += sentence;
  paragraph.pop_back();
  std::string chunk = "## Section heading with *emphasis*\n\n" + paragraph + "\n\n" +
                      "* first item\n* second item\n* third item\n\n" + paragraph + "\n\n" +
                      "> A quoted paragraph that spans\n> two lines of text.\n\n" +
                      "| Name | Value |\n| :--- | ---: |\n| a | 1 |\n| b | 2 |\n\n" +
                      "```cpp\nint main() {\n  return 0;\n}\n```\n\n";
  std::string text;
  while (text.size() < bytes) text += chunk;
  return text;
}

std::unique_ptr<WindowFixture> window_with(const std::string& text) {
  auto f = std::make_unique<WindowFixture>();
  if (!f->app.app().has_global<EditorAppHooks>()) f->app.app().set_global(EditorAppHooks{});
  selection::install_selection(f->app.app());
  app_runtime::install_key_map(f->app.app());
  f->open(text, "bench.md");
  return f;
}

// One 10 MB document shared by the benchmarks below.
WindowFixture* large_window() {
  static std::unique_ptr<WindowFixture> f = window_with(document(10u << 20));
  return f.get();
}

void BM_SelectAllAndCopy10MB(benchmark::State& state) {
  WindowFixture* f = large_window();
  // The events Ctrl+A and Ctrl+C make in the focused block, each time from
  // a document without a selection.
  for (auto _ : state) {
    state.PauseTiming();
    f->emit(1, block_editor::BlockEditorEvent{block_editor::events::ClearDocumentSelection{}});
    state.ResumeTiming();
    f->emit(1, block_editor::BlockEditorEvent{block_editor::events::SelectAllBlocks{}});
    f->emit(1, block_editor::BlockEditorEvent{block_editor::events::CopySelection{}});
  }
  const auto item = f->app.clipboard().read();
  if (!item || !item->metadata() || item->text()->size() < (9u << 20)) state.SkipWithError("nothing was copied");
  state.counters["blocks"] = static_cast<double>(f->block_count());
}
BENCHMARK(BM_SelectAllAndCopy10MB)->Unit(benchmark::kMillisecond);

// The two halves of the above on their own.
void BM_SelectAll10MB(benchmark::State& state) {
  WindowFixture* f = large_window();
  for (auto _ : state) {
    state.PauseTiming();
    f->emit(1, block_editor::BlockEditorEvent{block_editor::events::ClearDocumentSelection{}});
    state.ResumeTiming();
    f->emit(1, block_editor::BlockEditorEvent{block_editor::events::SelectAllBlocks{}});
  }
}
BENCHMARK(BM_SelectAll10MB)->Unit(benchmark::kMillisecond);

void BM_CopySelectedAll10MB(benchmark::State& state) {
  WindowFixture* f = large_window();
  f->emit(1, block_editor::BlockEditorEvent{block_editor::events::SelectAllBlocks{}});
  for (auto _ : state) f->emit(1, block_editor::BlockEditorEvent{block_editor::events::CopySelection{}});
}
BENCHMARK(BM_CopySelectedAll10MB)->Unit(benchmark::kMillisecond);

// The floor for the above: the 10 MB source copied into one string and
// written to the clipboard as one text entry.
void BM_PeerCopySource10MB(benchmark::State& state) {
  WindowFixture* f = large_window();
  for (auto _ : state) {
    std::string text = f->w().markdown_source->text();
    f->app.clipboard().write(platform::ui::ClipboardItem::text(std::move(text)));
  }
}
BENCHMARK(BM_PeerCopySource10MB)->Unit(benchmark::kMillisecond);

WindowFixture* huge_window() {
  static std::unique_ptr<WindowFixture> f = [] {
    auto w = window_with(document(100u << 20));
    w->win->update([](EditorApp& e, platform::ui::Window&, platform::ui::Context<EditorApp>& cx) {
      e.view_mode = ViewMode::Flow;
      cx.notify();
    });
    w->app.run_until_parked();
    return w;
  }();
  return f.get();
}

// A paragraph in the middle of the 100 MB document (one with text after
// it), scrolled into view with the caret at `offset`.
std::size_t middle_paragraph(WindowFixture& f, std::size_t offset) {
  std::size_t at = 0;
  for (std::size_t i = f.block_count() / 2; i + 1 < f.block_count(); ++i)
    if (f.block(i).block_type.kind == nuv_document::BlockType::Kind::Paragraph && f.block(i).text.size() > 100) {
      at = i;
      break;
    }
  f.win->update([&](EditorApp& e, platform::ui::Window& w, platform::ui::Context<EditorApp>& cx) {
    selection::collapse_block_selections(e, std::nullopt, cx.app());
    e.reveal_block(at, w, cx);
  });
  f.focus_block(at);
  f.edit(at, [&](block_editor::BlockEditor& e, platform::ui::Context<block_editor::BlockEditor>& c,
                 platform::ui::Window&) { e.set_caret(offset, c); });
  return at;
}

void BM_ShiftDown100MB(benchmark::State& state) {
  WindowFixture& f = *huge_window();
  std::size_t keys = 0;
  for (auto _ : state) {
    if (keys++ % 20 == 0) {
      state.PauseTiming();
      middle_paragraph(f, 0);
      state.ResumeTiming();
    }
    f.win->keystrokes("shift-down");
  }
  if (!f.w().cross_block_selection) state.SkipWithError("nothing was selected");
  state.counters["blocks"] = static_cast<double>(f.block_count());
}
BENCHMARK(BM_ShiftDown100MB)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_SelectParagraphBackSpace100MB(benchmark::State& state) {
  WindowFixture& f = *huge_window();
  std::size_t at = 0, before = 0;
  const std::size_t blocks = f.block_count();
  for (auto _ : state) {
    state.PauseTiming();
    at = middle_paragraph(f, 5);
    before = f.block(at).text.size();
    f.win->keystrokes("home shift-end");
    state.ResumeTiming();
    f.win->keystrokes("backspace");
  }
  // Shift+End selects to the end of the paragraph's first line.
  if (f.block_count() != blocks || f.block(at).text.size() >= before) state.SkipWithError("nothing was deleted");
}
BENCHMARK(BM_SelectParagraphBackSpace100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// Undo of a line deleted there (the selection's BackSpace above), to the
// next frame.
void BM_UndoSelectionDelete100MB(benchmark::State& state) {
  WindowFixture& f = *huge_window();
  std::size_t at = 0, before = 0;
  for (auto _ : state) {
    state.PauseTiming();
    at = middle_paragraph(f, 5);
    before = f.block(at).text.size();
    f.win->keystrokes("home shift-end backspace");
    state.ResumeTiming();
    f.undo();
    f.app.run_until_parked();
  }
  if (f.block(at).text.size() != before) state.SkipWithError("the undo did not bring the text back");
}
BENCHMARK(BM_UndoSelectionDelete100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PastePlainText1MBToNextFrame(benchmark::State& state) {
  std::string text;
  for (std::size_t i = 0; text.size() < (1u << 20); ++i) text += "plain line " + std::to_string(i) + " of pasted words\n";
  auto f = window_with("Before the caret after it.\n\nNext paragraph.\n");
  for (auto _ : state) {
    state.PauseTiming();
    f->open("Before the caret after it.\n\nNext paragraph.\n", "bench.md");
    f->app.clipboard().write(platform::ui::ClipboardItem::text(text));
    f->focus_block(0);
    f->edit(0, [](block_editor::BlockEditor& e, platform::ui::Context<block_editor::BlockEditor>& c,
                  platform::ui::Window&) { e.set_caret(11, c); });
    state.ResumeTiming();
    f->win->keystrokes("ctrl-v");
  }
  if (f->w().status_message != selection::kPastedText) state.SkipWithError("the paste did not happen");
  state.counters["blocks"] = static_cast<double>(f->block_count());
}
BENCHMARK(BM_PastePlainText1MBToNextFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
BENCHMARK_MAIN();
