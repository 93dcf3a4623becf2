// Parsing and writing documents of one very long block of a hard kind (bare
// addresses, entities, nested emphasis and links, short references, a long
// line of block markers, a wide table, a deep list) at a size and at twice
// that size. Each iteration times one of each in turn; the counters are the
// median times and their ratio, which stays near 2 while the cost grows in
// step with the size.
//
// The smaller size is 160 KB; NUV_LONG_BLOCK_KB sets another.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/long_block_texts.h"
#include "nuv_document/lib.h"

namespace {

namespace lb = nuv_document::long_blocks;

std::size_t small_size() {
  const char* kb = std::getenv("NUV_LONG_BLOCK_KB");
  std::size_t value = kb ? static_cast<std::size_t>(std::strtoul(kb, nullptr, 10)) : 0;
  return (value > 0 ? value : 160) * 1024;
}

double median(std::vector<double>& v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// `work` of the text and of the text twice as large, taken in turn.
template <class Prepare, class Work>
void measure_doubling(benchmark::State& state, const lb::Pattern& pattern, Prepare prepare, Work work) {
  using Clock = std::chrono::steady_clock;
  auto small = prepare(pattern.make(small_size()));
  auto large = prepare(pattern.make(2 * small_size()));
  std::vector<double> small_times, large_times;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    work(small);
    Clock::time_point t1 = Clock::now();
    work(large);
    Clock::time_point t2 = Clock::now();
    small_times.push_back(std::chrono::duration<double>(t1 - t0).count());
    large_times.push_back(std::chrono::duration<double>(t2 - t1).count());
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
  }
  double s = median(small_times);
  double l = median(large_times);
  state.counters["small_ms"] = s * 1e3;
  state.counters["large_ms"] = l * 1e3;
  state.counters["ratio"] = l / s;
}

void parse_doubling(benchmark::State& state, const lb::Pattern& pattern) {
  measure_doubling(
      state, pattern, [](std::string text) { return text; },
      [](const std::string& text) {
        auto doc = nuv_document::parse_markdown(text, true);
        benchmark::DoNotOptimize(doc.blocks.data());
      });
}

// Writing as a save does: with front matter, alignment comments and the
// structure tree.
void write_doubling(benchmark::State& state, const lb::Pattern& pattern) {
  measure_doubling(
      state, pattern, [](const std::string& text) { return nuv_document::parse_markdown(text, true); },
      [](const nuv_document::ParsedDocument& doc) {
        std::string out = nuv_document::document_to_markdown(nuv_document::FrontMatter{}, doc.blocks,
                                                             doc.structure, true);
        benchmark::DoNotOptimize(out.data());
      });
}

const bool registered = [] {
  for (const lb::Pattern& pattern : lb::patterns()) {
    std::string name(pattern.name);
    benchmark::RegisterBenchmark(("BM_ParseDoubling/" + name).c_str(), parse_doubling, pattern)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(0.5);
    benchmark::RegisterBenchmark(("BM_WriteDoubling/" + name).c_str(), write_doubling, pattern)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(0.5);
  }
  return true;
}();

}  // namespace
