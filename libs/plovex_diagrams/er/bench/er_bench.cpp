// Parse, lay out and write SVG for a generated ER diagram of 200 entities.
#include <benchmark/benchmark.h>

#include <string>

#include "plovex_diagrams/engine.h"

namespace pd = plovex_diagrams;

// Links entity i to (i - 1) / 2, which forms a binary tree with n - 1 relationships; those whose
// number divides by 4 get a label.
static std::string make_er(int n) {
  std::string s = "erDiagram\n";
  for (int i = 0; i < n; ++i)
    s += "  E" + std::to_string(i) + " {\n    string id PK\n    int value\n    string note \"text\"\n  }\n";
  for (int i = 1; i < n; ++i)
    s += "  E" + std::to_string((i - 1) / 2) + " ||--o{ E" + std::to_string(i) + (i % 4 ? "" : " : owns") + "\n";
  return s;
}

// The source is built before the loop, so only the rendering is timed.
static void BM_ErToSvg(benchmark::State& state) {
  std::string src = make_er(static_cast<int>(state.range(0)));
  pd::RenderOptions options;
  for (auto _ : state) benchmark::DoNotOptimize(pd::render_svg(src, options));
}
BENCHMARK(BM_ErToSvg)->Arg(200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
