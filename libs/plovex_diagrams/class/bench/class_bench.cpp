// Parse, lay out and write SVG for a generated class diagram of 200 classes.
#include <benchmark/benchmark.h>

#include <string>

#include "plovex_diagrams/engine.h"

namespace pd = plovex_diagrams;

// Builds the same text for the same n, so runs are comparable.
static std::string make_classes(int n) {
  std::string s = "classDiagram\n";
  for (int i = 0; i < n; ++i)
    s += "class C" + std::to_string(i) + " {\n  +int id\n  -String name\n  +run(int times) bool\n}\n";
  // Links the classes as a binary tree, each to parent (i - 1) / 2: i = 6 gives a composition from
  // C2 with cardinalities, i = 5 an inheritance from C2 labelled "owns".
  for (int i = 1; i < n; ++i)
    s += "C" + std::to_string((i - 1) / 2) + (i % 3 ? " <|-- C" : " \"1\" *-- \"many\" C") + std::to_string(i) +
         (i % 5 ? "" : " : owns") + "\n";
  // Each full 50 classes give one namespace: N0 holds C40 to C43.
  for (int k = 0; k < n / 50; ++k) {
    s += "namespace N" + std::to_string(k) + " {\n";
    for (int m = 0; m < 4; ++m) s += "  class C" + std::to_string(k * 50 + 40 + m) + "\n";
    s += "}\n";
  }
  return s;
}

static void BM_ClassToSvg(benchmark::State& state) {
  // Built outside the loop, so its cost is not timed.
  std::string src = make_classes(static_cast<int>(state.range(0)));
  pd::RenderOptions options;
  for (auto _ : state) benchmark::DoNotOptimize(pd::render_svg(src, options));
}
BENCHMARK(BM_ClassToSvg)->Arg(200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
