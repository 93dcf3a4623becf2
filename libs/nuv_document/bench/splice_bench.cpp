// A single-block text edit spliced into a large document, beside the bare
// event parse of the same text, for 1 MB and 10 MB documents.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"
#include "platform/markdown/markdown.h"

namespace {

const std::string& document(std::size_t bytes) {
  static std::map<std::size_t, std::string> cache;
  auto& text = cache[bytes];
  if (!text.empty()) return text;
  const std::string chunk =
      "## Section heading with *emphasis*\n\n"
      "A paragraph with **strong text**, *emphasis*, `inline code` and a [link](https://example.com/page).\n"
      "It continues on a second line with ~~struck~~ words and math $x^2$.\n\n"
      "* first item\n* second item\n  * nested item\n* third item\n\n"
      "1. ordered one\n2. ordered two\n\n"
      "> A quoted paragraph that spans\n> two lines of text.\n\n"
      "| Name | Value |\n| :--- | ---: |\n| a | 1 |\n| b | 2 |\n\n"
      "```cpp\nint main() {\n  return 0;\n}\n```\n\n"
      "Plain closing paragraph of the page.\n\n";
  while (text.size() < bytes) text += chunk;
  return text;
}

void BM_EventParse(benchmark::State& state) {
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto result = platform::markdown::parse(text, platform::markdown::kExtended);
    benchmark::DoNotOptimize(result.events.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EventParse)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The same parse handing each event to a sink that does nothing.
void BM_EventParseStreaming(benchmark::State& state) {
  struct Sink final : platform::markdown::EventSink {
    std::size_t count = 0;
    void on_event(const platform::markdown::Event&) override { ++count; }
  } sink;
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto result = platform::markdown::parse(text, platform::markdown::kExtended, sink);
    benchmark::DoNotOptimize(result.definitions.data());
  }
  benchmark::DoNotOptimize(sink.count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EventParseStreaming)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The editor holds the blocks; a word typed into a paragraph in the middle
// of the document is spliced into the source.
void BM_SpliceTextEdit(benchmark::State& state) {
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  std::vector<nuv_document::BlockData> blocks =
      nuv_document::parse_markdown_with_mode(text, nuv_document::kAlignedMode).blocks;
  std::size_t target = blocks.size() / 2;
  while (target < blocks.size() && (blocks[target].block_type.kind != nuv_document::BlockType::Kind::Paragraph ||
                                    !blocks[target].ranges.empty()))
    ++target;
  blocks.at(target).text += " typed";
  for (auto _ : state) {
    auto result = nuv_document::source_document::apply_block_edits(text, blocks, nuv_document::kAlignedMode);
    if (!std::holds_alternative<nuv_document::SourceEdit>(result)) state.SkipWithError("edit was not applied");
    benchmark::DoNotOptimize(&result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SpliceTextEdit)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// A styled paragraph takes the general rewrite and its read-back check.
void BM_SpliceStyledEdit(benchmark::State& state) {
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  std::vector<nuv_document::BlockData> blocks =
      nuv_document::parse_markdown_with_mode(text, nuv_document::kAlignedMode).blocks;
  std::size_t target = blocks.size() / 2;
  while (target < blocks.size() && (blocks[target].block_type.kind != nuv_document::BlockType::Kind::Paragraph ||
                                    blocks[target].ranges.empty()))
    ++target;
  blocks.at(target).text += " typed";
  for (auto _ : state) {
    auto result = nuv_document::source_document::apply_block_edits(text, blocks, nuv_document::kAlignedMode);
    if (!std::holds_alternative<nuv_document::SourceEdit>(result)) state.SkipWithError("edit was not applied");
    benchmark::DoNotOptimize(&result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SpliceStyledEdit)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
