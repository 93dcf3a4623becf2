/*
 * Times grapheme and line splitting on short and long mixed text, and one boundary lookup and one
 * case fold on short text. Every benchmark builds its input before the loop, so only the library
 * call is timed, and hands the result to DoNotOptimize so that the call is not dropped.
 */
#include "platform/unicode/unicode.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Adds whole words, so the text never ends inside a character and may pass `bytes` by up to 6: 200
// gives 203.
std::string sample(size_t bytes) {
  std::string s;
  const char* words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "\xC3\xA9t\xC3\xA9 ", "\xE4\xB8\xAD\xE6\x96\x87 "};
  for (size_t i = 0; s.size() < bytes; ++i) s += words[i % 6];
  return s;
}

void BM_GraphemeBoundaries(benchmark::State& state) {
  std::string s = sample(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(platform::unicode::grapheme_boundaries(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_GraphemeBoundaries)->Arg(200)->Arg(100000);

void BM_LineBreaks(benchmark::State& state) {
  std::string s = sample(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(platform::unicode::line_breaks(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_LineBreaks)->Arg(200)->Arg(100000);

void BM_NextGraphemeBoundary(benchmark::State& state) {
  std::string s = sample(200);
  // Byte 25 starts the second é of the first "été ", so the answer is 27.
  for (auto _ : state) benchmark::DoNotOptimize(platform::unicode::next_grapheme_boundary(s, 25));
}
BENCHMARK(BM_NextGraphemeBoundary);

void BM_FoldCase(benchmark::State& state) {
  std::string s = sample(200);
  for (auto _ : state) benchmark::DoNotOptimize(platform::unicode::fold_case(s));
}
BENCHMARK(BM_FoldCase);

}  // namespace

BENCHMARK_MAIN();
