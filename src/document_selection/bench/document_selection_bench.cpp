// Copying every block of a large document to the block clipboard, and the
// paste of a large plain text into a paragraph.
#include <benchmark/benchmark.h>

#include "document_selection/clipboard.h"

namespace {

namespace ds = document_selection;
namespace nd = nuv_document;

// Sizes count text only, and the total passes `bytes` by less than one block. Callers that use the
// last block need `bytes` above zero.
std::vector<nd::BlockData> document_of(std::size_t bytes) {
  std::vector<nd::BlockData> blocks;
  std::size_t total = 0;
  for (std::size_t i = 0; total < bytes; ++i) {
    nd::BlockData b;
    // Of every ten blocks one is a heading, one a bullet item and eight keep the default type.
    if (i % 10 == 0) b.block_type = nd::BlockType::heading(2);
    else if (i % 10 == 5) b.block_type = nd::BlockType::bullet_list(0);
    b.text = "Paragraph " + std::to_string(i) + " with some words that fill a line of text, and a bit more of them.";
    // Bytes 0 to 9 cover the word "Paragraph". Every third block has this range, whatever its
    // type: block 15 is a bullet item with bold text.
    if (i % 3 == 0) b.ranges.edit().push_back({{0, 9}, nd::InlineStyle::of(nd::InlineStyle::Kind::Bold)});
    total += b.text.size();
    blocks.push_back(std::move(b));
  }
  return blocks;
}

void BM_CopyAllOf10MB(benchmark::State& state) {
  const auto blocks = document_of(10u << 20);
  // Runs from the first byte to the end of the last text, so every block is taken whole.
  ds::DocumentSelection all{{0, 0}, {blocks.size() - 1, blocks.back().text.size()}};
  for (auto _ : state) benchmark::DoNotOptimize(ds::copy_to_block_clipboard(all, blocks));
}
BENCHMARK(BM_CopyAllOf10MB)->Unit(benchmark::kMillisecond);

void BM_ReadBackRecordOf10MB(benchmark::State& state) {
  const auto blocks = document_of(10u << 20);
  ds::DocumentSelection all{{0, 0}, {blocks.size() - 1, blocks.back().text.size()}};
  // Made outside the timed loop, so only reading is measured. Text and metadata must come from the
  // same copy, or the record is refused.
  const auto entry = ds::copy_to_block_clipboard(all, blocks);
  for (auto _ : state) benchmark::DoNotOptimize(ds::read_block_clipboard(entry->text, entry->metadata));
}
BENCHMARK(BM_ReadBackRecordOf10MB)->Unit(benchmark::kMillisecond);

void BM_PastePlain1MB(benchmark::State& state) {
  std::string text;
  for (std::size_t i = 0; text.size() < (1u << 20); ++i) text += "plain line " + std::to_string(i) + " of pasted words\n";
  const std::vector<nd::BlockData> blocks = {nd::BlockData{{}, "before after", {}, nd::BlockAlignment::Left}};
  // Both ends sit at offset 7, just before "after": the paste splits the paragraph and replaces
  // nothing.
  for (auto _ : state) benchmark::DoNotOptimize(ds::paste_plain_text(blocks, {{0, 7}, {0, 7}}, text));
}
BENCHMARK(BM_PastePlain1MB)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
