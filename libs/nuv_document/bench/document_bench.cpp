// Parsing a 10 MB Markdown document into blocks beside the bare event parse of
// the same text, and writing the blocks back.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "nuv_document/lib.h"
#include "nuv_document/parse_internal.h"
#include "platform/markdown/markdown.h"

namespace {

const std::string& document() {
  static const std::string text = [] {
    const std::string chunk =
        "# Chapter heading with *emphasis*\n\n"
        "A paragraph with **strong text**, *emphasis*, `inline code`, a [link](https://example.com/page \"Title\")\n"
        "and a bare address www.example.org/path, an e-mail person@example.com and some math $x^2+y^2$.\n"
        "It continues on a second line with a footnote[^1] and ~~struck~~ words.\n\n"
        "* first item\n* second item with [a reference][ref]\n  * nested item\n  * another nested item\n"
        "* third item\n\n"
        "1. ordered one\n2. ordered two\n3. ordered three\n\n"
        "- [ ] open task\n- [x] done task\n\n"
        "> A quoted paragraph that spans\n> two lines of text.\n\n"
        "| Name | Value | Note |\n| :--- | :---: | ---: |\n| a | 1 | *x* |\n| b | 2 | `y` |\n\n"
        "```cpp\nint main() {\n  return 0;\n}\n```\n\n"
        "![An image](images/picture.png \"nuv-width=50%\")\n\n"
        "---\n\n"
        "[^1]: The footnote text.\n\n"
        "[ref]: https://example.com/reference\n\n";
    // Every copy of the chunk has its own footnote and reference labels.
    std::string out;
    out.reserve(10 * 1024 * 1024 + 2 * chunk.size());
    for (int copy = 0; out.size() < 10 * 1024 * 1024; ++copy) {
      std::string labelled = chunk;
      std::string suffix = std::to_string(copy);
      for (std::string_view label : {"[^1]", "[ref]"}) {
        std::string renamed = std::string(label.substr(0, label.size() - 1)) + suffix + "]";
        for (std::size_t at = labelled.find(label); at != std::string::npos; at = labelled.find(label, at + renamed.size()))
          labelled.replace(at, label.size(), renamed);
      }
      out += labelled;
    }
    return out;
  }();
  return text;
}

// Every benchmark runs its work once before it starts timing: the first run
// in a process pays for fresh memory pages, several times the work itself on
// some machines, and an editor parses with its memory already in use. The
// figures are averages over at least two seconds.
constexpr double kMinSeconds = 2.0;

void BM_EventParse(benchmark::State& state) {
  const std::string& text = document();
  benchmark::DoNotOptimize(platform::markdown::parse(text, platform::markdown::kExtended).events.data());
  for (auto _ : state) {
    auto result = platform::markdown::parse(text, platform::markdown::kExtended);
    benchmark::DoNotOptimize(result.events.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EventParse)->Unit(benchmark::kMillisecond)->MinTime(kMinSeconds);

// The same parse with every event handed to a sink that does nothing: the
// parser's own share of a streaming parse.
void BM_EventParseStreaming(benchmark::State& state) {
  struct Discard final : platform::markdown::EventSink {
    void on_event(const platform::markdown::Event& event) override { benchmark::DoNotOptimize(event.start); }
  } sink;
  const std::string& text = document();
  benchmark::DoNotOptimize(platform::markdown::parse(text, platform::markdown::kExtended, sink).definitions.data());
  for (auto _ : state) {
    auto result = platform::markdown::parse(text, platform::markdown::kExtended, sink);
    benchmark::DoNotOptimize(result.definitions.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EventParseStreaming)->Unit(benchmark::kMillisecond)->MinTime(kMinSeconds);

void BM_ParseDocument(benchmark::State& state) {
  const std::string& text = document();
  benchmark::DoNotOptimize(nuv_document::parse_markdown(text, false).blocks.data());
  for (auto _ : state) {
    auto doc = nuv_document::parse_markdown(text, false);
    benchmark::DoNotOptimize(doc.blocks.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond)->MinTime(kMinSeconds);

// A list nested by indentation, each item one level deeper than the one
// before, down to the given depth and up again in steps until about 10 MB:
// the bytes per second should be those of the flat document, not fall with
// the depth.
void BM_ParseDeeplyNestedList(benchmark::State& state) {
  const auto depth = static_cast<std::size_t>(state.range(0));
  std::string text;
  for (std::size_t i = 0; text.size() < 10 * 1024 * 1024; ++i)
    text += std::string(2 * (i % depth), ' ') + "- item " + std::to_string(i) + "\n";
  benchmark::DoNotOptimize(nuv_document::parse_markdown(text, false).blocks.data());
  for (auto _ : state) {
    auto doc = nuv_document::parse_markdown(text, false);
    benchmark::DoNotOptimize(doc.blocks.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseDeeplyNestedList)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond)->MinTime(kMinSeconds);

// The peer of the above: the same parse kept in one piece on one thread.
void BM_ParseDocumentInOnePiece(benchmark::State& state) {
  nuv_document::parts::Settings& settings = nuv_document::parts::settings();
  const nuv_document::parts::Settings saved = settings;
  settings.min_bytes = SIZE_MAX;
  const std::string& text = document();
  benchmark::DoNotOptimize(nuv_document::parse_markdown(text, false).blocks.data());
  for (auto _ : state) {
    auto doc = nuv_document::parse_markdown(text, false);
    benchmark::DoNotOptimize(doc.blocks.data());
  }
  settings = saved;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseDocumentInOnePiece)->Unit(benchmark::kMillisecond)->MinTime(kMinSeconds);

// What a parse holds once it is made, in heap bytes in use with the parse
// alive less those before it, as a multiple of the text: the 10 MB document
// (0) and a list nested 100,000 deep (1). Counts the bytes the allocator
// hands out, not its own overhead.
std::size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void BM_ParsedDocumentHeld(benchmark::State& state) {
  std::string deep;
  if (state.range(0) == 1) {
    for (int i = 0; i < 100000; ++i) deep += "- ";
    deep += "x\n";
  }
  const std::string& text = state.range(0) == 1 ? deep : document();
  double held = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    auto doc = nuv_document::parse_markdown(text, false);
    const std::size_t after = heap_in_use();
    held = static_cast<double>(after > before ? after - before : 0);
    benchmark::DoNotOptimize(doc.blocks.data());
  }
  state.counters["held_MB"] = held / (1 << 20);
  state.counters["held_x_text"] = held / static_cast<double>(text.size());
}
BENCHMARK(BM_ParsedDocumentHeld)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both parses taken in turn, each iteration timing one of each, so that a
// machine whose speed drifts during the run slows both alike. Reports the
// median time of each and the ratio of the medians.
void BM_ParseDocumentBesideEventParse(benchmark::State& state) {
  struct Discard final : platform::markdown::EventSink {
    void on_event(const platform::markdown::Event& event) override { benchmark::DoNotOptimize(event.start); }
  } sink;
  const std::string& text = document();
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  std::vector<double> events;
  std::vector<double> blocks;
  benchmark::DoNotOptimize(nuv_document::parse_markdown(text, false).blocks.data());
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    {
      auto result = platform::markdown::parse(text, platform::markdown::kExtended, sink);
      benchmark::DoNotOptimize(result.definitions.data());
    }
    Clock::time_point t1 = Clock::now();
    {
      auto doc = nuv_document::parse_markdown(text, false);
      benchmark::DoNotOptimize(doc.blocks.data());
    }
    Clock::time_point t2 = Clock::now();
    events.push_back(seconds(t1 - t0));
    blocks.push_back(seconds(t2 - t1));
    state.SetIterationTime(seconds(t2 - t0));
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  double event_median = median(events);
  double block_median = median(blocks);
  state.counters["event_parse_ms"] = event_median * 1e3;
  state.counters["block_parse_ms"] = block_median * 1e3;
  state.counters["ratio"] = block_median / event_median;
}
BENCHMARK(BM_ParseDocumentBesideEventParse)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2 * kMinSeconds);

void BM_WriteDocument(benchmark::State& state) {
  const std::string& text = document();
  auto doc = nuv_document::parse_markdown(text, false);
  benchmark::DoNotOptimize(nuv_document::write_markdown(doc.blocks, true, false).data());
  for (auto _ : state) {
    std::string out = nuv_document::write_markdown(doc.blocks, true, false);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteDocument)->Unit(benchmark::kMillisecond)->MinTime(kMinSeconds);

}  // namespace
