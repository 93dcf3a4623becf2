// Rendering speed: a corpus of typical formulas laid out and written as SVG,
// and cache hits.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "nuv_math/bench/corpus.h"
#include "nuv_math/formula_renderer.h"

namespace {

using nuv_math::bench::corpus;

// 1,000 distinct formulas cycle through a 128-entry cache: every call lays out and writes SVG.
void BM_RenderCorpus(benchmark::State& state) {
  auto r = std::move(*nuv_math::FormulaRenderer::create());
  auto formulas = corpus();
  nuv_math::FormulaOptions o;
  std::size_t i = 0, failed = 0, svg_bytes = 0;
  for (auto _ : state) {
    o.display = (i / formulas.size()) % 2 == 1;
    auto out = r.render(formulas[i % formulas.size()], o);
    if (out) svg_bytes += (*out)->svg.size();
    else ++failed;
    benchmark::DoNotOptimize(out);
    ++i;
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()));
  state.counters["failed"] = double(failed);
  state.counters["svg_bytes_avg"] = double(svg_bytes) / double(i ? i : 1);
}
BENCHMARK(BM_RenderCorpus);

// A long formula: a polynomial of 200 terms, rendered anew each time.
void BM_RenderLongFormula(benchmark::State& state) {
  auto r = std::move(*nuv_math::FormulaRenderer::create());
  std::string tex;
  for (int k = 1; k <= 200; ++k) tex += "a_{" + std::to_string(k) + "} x^{" + std::to_string(k) + "} + ";
  tex += "c";
  nuv_math::FormulaOptions o;
  o.font_size = 64 * 4;  // small enough to stay within the layout bounds
  std::size_t svg_bytes = 0, i = 0;
  for (auto _ : state) {
    o.red = std::uint8_t(i & 255);  // a new cache key each time: the cache always misses
    o.green = std::uint8_t((i++ >> 8) & 255);
    auto out = r.render(tex, o);
    if (out) svg_bytes = (*out)->svg.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["svg_bytes"] = double(svg_bytes);
}
BENCHMARK(BM_RenderLongFormula);

void BM_CacheHit(benchmark::State& state) {
  auto r = std::move(*nuv_math::FormulaRenderer::create());
  auto formulas = corpus();
  formulas.resize(100);
  nuv_math::FormulaOptions o;
  for (const auto& f : formulas) (void)r.render(f, o);
  std::size_t i = 0;
  for (auto _ : state) {
    auto out = r.render(formulas[i++ % formulas.size()], o);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_CacheHit);

}  // namespace

BENCHMARK_MAIN();
