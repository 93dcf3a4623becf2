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
BENCHMARK(BM_StateToSvg)->Arg(200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
