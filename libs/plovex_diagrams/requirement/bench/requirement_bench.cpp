// Parse, lay out and write SVG for a generated requirement diagram of 200 blocks.
#include <benchmark/benchmark.h>

#include <string>

#include "plovex_diagrams/engine.h"

namespace pd = plovex_diagrams;

// Every third block, from r2 on, is an element and the rest are requirements: 66 and 134 for n =
// 200.
static std::string make_requirements(int n) {
  std::string s = "requirementDiagram\n";
  for (int i = 0; i < n; ++i) {
    if (i % 3 == 2) {
      s += "element r" + std::to_string(i) + " {\n  type: simulation\n  docref: doc" + std::to_string(i) + "\n}\n";
    } else {
      s += "requirement r" + std::to_string(i) + " {\n  id: " + std::to_string(i) +
           "\n  text: the system shall do thing " + std::to_string(i) + "\n  risk: high\n  verifymethod: test\n}\n";
    }
  }
  // Block i hangs from block (i - 1) / 2, a binary tree: r0 leads to r1 and r2, r1 to r3 and r4.
  for (int i = 1; i < n; ++i) s += "r" + std::to_string((i - 1) / 2) + " - derives -> r" + std::to_string(i) + "\n";
  return s;
}

static void BM_RequirementToSvg(benchmark::State& state) {
  // The source is built before the loop, so only rendering is timed.
  std::string src = make_requirements(static_cast<int>(state.range(0)));
  pd::RenderOptions options;
  for (auto _ : state) benchmark::DoNotOptimize(pd::render_svg(src, options));
}
BENCHMARK(BM_RequirementToSvg)->Arg(200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
