// A keystroke in a paragraph of a 1 MB and a 10 MB document, from the block
// editor's change to the window's next frame (edit gate, undo step, splice
// into the source, frame), beside the bare streaming parse of the same text
// in the same run; and the resident memory that 50 undo steps of typing add
// to a window holding a 10 MB document.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <malloc.h>
#include <unistd.h>

#include "../tests/window.h"
#include "resident.h"
#include "platform/markdown/markdown.h"

namespace {

using namespace nuv::editor_app;
using namespace nuv::editor_app::testing;

// Prose with the usual furniture: sections of paragraphs with emphasis,
// links and code, a list, a quote, a table and a code block.
const std::string& document(std::size_t bytes) {
  static std::map<std::size_t, std::string> cache;
  std::string& text = cache[bytes];
  if (!text.empty()) return text;
  std::string sentence =
      "The editor keeps the *source* of every block exactly as it was read, and writes back only what the user "
      "changed, so that a **large** file with [links](https://example.com/page) and `inline code` stays diffable. ";
  std::string paragraph;
  for (int i = 0; i < 4; ++i) paragraph += sentence;
  paragraph.pop_back();
  std::string chunk = "## Section heading with *emphasis*\n\n" + paragraph + "\n\n" + paragraph + "\n\n" +
                      "* first item\n* second item\n* third item\n\n" + paragraph + "\n\n" +
                      "> A quoted paragraph that spans\n> two lines of text.\n\n" +
                      "| Name | Value |\n| :--- | ---: |\n| a | 1 |\n| b | 2 |\n\n" +
                      "```cpp\nint main() {\n  return 0;\n}\n```\n\n" + paragraph + "\n\n";
  while (text.size() < bytes) text += chunk;
  return text;
}

using bench::resident_bytes;

// One window holding a document, kept across the benchmark's runs.
struct Loaded {
  std::unique_ptr<WindowFixture> f = std::make_unique<WindowFixture>();
  std::size_t target = 0;  // a paragraph in the middle
  std::size_t blocks = 0;
};

Loaded& loaded(std::size_t bytes, int window = 0) {
  static std::map<std::pair<std::size_t, int>, std::unique_ptr<Loaded>> windows;
  auto& slot = windows[{bytes, window}];
  if (slot) return *slot;
  slot = std::make_unique<Loaded>();
  slot->f->open(document(bytes), "bench.md");
  const auto& w = slot->f->w();
  slot->blocks = w.block_editors.size();
  std::size_t t = slot->blocks / 2;
  while (t < slot->blocks && slot->f->block(t).block_type.kind != nd::BlockType::Kind::Paragraph) ++t;
  slot->target = t;
  // Focus the block and draw once, so that the measured frames are warm.
  slot->f->focus_block(t);
  slot->f->type(t, slot->f->block(t).text.size(), " ");
  return *slot;
}

void BM_KeystrokeToNextFrame(benchmark::State& state) {
  Loaded& l = loaded(static_cast<std::size_t>(state.range(0)));
  WindowFixture& f = *l.f;
  std::size_t n = 0;
  for (auto _ : state) {
    // One character typed in the middle of the paragraph, then the frame.
    std::size_t at = 40 + (n++ % 200);
    f.type(l.target, at, "x");
  }
  if (f.w().markdown_source->text().find("x") == std::string::npos) state.SkipWithError("typing did not reach the source");
  state.counters["blocks"] = static_cast<double>(l.blocks);
}
BENCHMARK(BM_KeystrokeToNextFrame)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The bare streaming parse of the same text, with a sink that does nothing.
void BM_StreamingParse(benchmark::State& state) {
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  struct Sink final : platform::markdown::EventSink {
    std::size_t count = 0;
    void on_event(const platform::markdown::Event&) override { ++count; }
  } sink;
  for (auto _ : state) {
    auto result = platform::markdown::parse(text, platform::markdown::kExtended, sink);
    benchmark::DoNotOptimize(result.definitions.data());
  }
  benchmark::DoNotOptimize(sink.count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StreamingParse)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Memory of 50 undo steps of typing on a window that has just opened a 10 MB
// document: the resident memory added while typing one character in each of
// 50 neighbouring paragraphs (each keystroke one undo step), and the bytes
// of source text the 50 snapshots hold apart from the current text when the
// steps are spread over the whole document; both as multiples of the
// document's size.
void BM_UndoStepsMemory(benchmark::State& state) {
  const std::size_t bytes = 10 << 20;
  for (auto _ : state) {
    Loaded& l = loaded(bytes, 1);
    WindowFixture& f = *l.f;
    auto paragraph_from = [&](std::size_t i) {
      while (i < l.blocks && f.block(i).block_type.kind != nd::BlockType::Kind::Paragraph) ++i;
      return i < l.blocks ? i : l.target;
    };
    malloc_trim(0);
    std::size_t before = resident_bytes();
    for (std::size_t k = 0, p = l.target; k < 50; ++k, p = paragraph_from(p + 1)) f.type(p, 20, "z");
    std::size_t after = resident_bytes();
    malloc_trim(0);
    state.counters["resident_added_after_trim_x_doc"] =
        static_cast<double>(resident_bytes() > before ? resident_bytes() - before : 0) / static_cast<double>(bytes);
    state.counters["resident_added_x_doc"] =
        static_cast<double>(after > before ? after - before : 0) / static_cast<double>(bytes);
    // Spread over the document: every step in another piece of the text.
    for (std::size_t k = 0; k < 50; ++k) f.type(paragraph_from(k * (l.blocks / 50)), 20, "w");
    std::vector<const SharedText*> sources;
    for (const auto& s : f.w().history.undo_stack()) sources.push_back(&*s.source);
    state.counters["spread_source_held_x_doc"] =
        static_cast<double>(SharedText::distinct_bytes(sources, f.w().markdown_source->shared())) /
        static_cast<double>(bytes);
    state.counters["undo_steps"] = static_cast<double>(f.w().history.undo_stack().size());
    state.counters["resident_total_MB"] = static_cast<double>(resident_bytes()) / (1 << 20);
  }
}
BENCHMARK(BM_UndoStepsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
