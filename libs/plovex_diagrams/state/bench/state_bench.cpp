// Parse, lay out and write SVG for a generated state diagram of 200 states
// (a chain with branches, a few composites and notes).
#include <benchmark/benchmark.h>

#include <string>

#include "plovex_diagrams/engine.h"

namespace pd = plovex_diagrams;

static std::string make_states(int n) {
  std::string s = "stateDiagram-v2\n[*] --> S0\n";
  for (int i = 1; i < n; ++i)
    s += "S" + std::to_string((i - 1) / 2) + " --> S" + std::to_string(i) + (i % 4 ? "" : " : step") + "\n";
  for (int k = 0; k < n / 40; ++k) {
    std::string c = "C" + std::to_string(k);
    s += "state " + c + " {\n  [*] --> " + c + "a\n  " + c + "a --> " + c + "b\n  " + c + "b --> [*]\n}\n";
    s += "S" + std::to_string(k * 7) + " --> " + c + "\n";
    s += "note right of S" + std::to_string(k * 11) + " : remark\n";
  }
  s += "S" + std::to_string(n - 1) + " --> [*]\n";
  return s;
}

static void BM_StateToSvg(benchmark::State& state) {
  std::string src = make_states(static_cast<int>(state.range(0)));
  pd::RenderOptions options;
  for (auto _ : state) benchmark::DoNotOptimize(pd::render_svg(src, options));
}
BENCHMARK(BM_StateToSvg)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// States in 100 composites of ten with random transitions across them (a
// tenth labelled): the shape that costs the layered run and the refinement
// passes most.
static void BM_StateComposites(benchmark::State& state) {
  const int groups = 100, per = 10, links = static_cast<int>(state.range(0));
  std::string s = "stateDiagram-v2\n";
  for (int g = 0; g < groups; ++g) {
    s += "state G" + std::to_string(g) + " {\n  [*] --> s" + std::to_string(g * per) + "\n";
    for (int m = 1; m < per; ++m)
      s += "  s" + std::to_string(g * per + m - 1) + " --> s" + std::to_string(g * per + m) + "\n";
    s += "}\n";
  }
  unsigned x = 12345;
  for (int k = 0; k < links; ++k) {
    x = x * 1103515245u + 12345u;
    int u = static_cast<int>((x >> 8) % (groups * per));
    x = x * 1103515245u + 12345u;
    int v = static_cast<int>((x >> 8) % (groups * per));
    if (u != v) s += "s" + std::to_string(u) + " --> s" + std::to_string(v) + (k % 10 ? "" : " : maybe") + "\n";
  }
  pd::RenderOptions options;
  for (auto _ : state) {
    auto svg = pd::render_svg(s, options);
    if (!svg) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(svg);
  }
}
BENCHMARK(BM_StateComposites)->Arg(500)->Arg(3000)->Arg(9000)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
