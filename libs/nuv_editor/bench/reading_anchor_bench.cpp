// The reading position taken at the end of a long document without headings
// (the window takes one a moment after each edit): a list of items and the
// same lines as paragraphs, 10,000 and 1,000,000 blocks.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "nuv_document/lib.h"
#include "nuv_editor/reading_anchor.h"

namespace {

const std::vector<nuv_document::BlockData>& blocks_of(std::size_t count, bool list) {
  static std::vector<nuv_document::BlockData> held;
  static std::pair<std::size_t, bool> made{0, false};
  if (made != std::pair{count, list}) {
    std::string text;
    for (std::size_t k = 0; k < count; ++k)
      text += (list ? "- " : "") + std::string("words of line ") + std::to_string(k) + (list ? "\n" : "\n\n");
    held = nuv_document::parse_markdown(text, false).blocks;
    made = {count, list};
  }
  return held;
}

void BM_AnchorAtTheEnd(benchmark::State& state) {
  const auto& blocks = blocks_of(static_cast<std::size_t>(state.range(0)), state.range(1) == 0);
  for (auto _ : state) benchmark::DoNotOptimize(reading_anchor::anchor_for_block(blocks, blocks.size() - 1, 0));
  state.counters["blocks"] = static_cast<double>(blocks.size());
}
BENCHMARK(BM_AnchorAtTheEnd)
    ->ArgNames({"blocks", "list0_paragraphs1"})
    ->ArgsProduct({{10'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

