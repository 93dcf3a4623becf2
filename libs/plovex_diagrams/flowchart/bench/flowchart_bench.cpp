// Parse, lay out and write SVG for generated flowcharts of growing size
// (about 1.5 links per node, a few subgraphs and labels).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/flowchart/flowchart.h"
#include "plovex_diagrams/svg_writer.h"

namespace pd = plovex_diagrams;

static std::string make_flowchart(int nodes) {
  std::mt19937 rng(1234);
  std::string s = "flowchart TD\n";
  for (int i = 0; i < nodes; ++i) s += "  n" + std::to_string(i) + "[Node " + std::to_string(i) + "]\n";
  for (int k = 0; k < nodes * 3 / 2; ++k) {
    int u = static_cast<int>(rng() % nodes);
    int v = std::min(nodes - 1, u + 1 + static_cast<int>(rng() % 8));
    if (u == v) continue;
    s += "  n" + std::to_string(u) + (k % 5 == 0 ? " -->|yes| n" : " --> n") + std::to_string(v) + "\n";
  }
  for (int g = 0; g < nodes / 50; ++g) {
    s += "  subgraph g" + std::to_string(g) + "\n";
    for (int m = 0; m < 5; ++m) s += "    n" + std::to_string(g * 50 + m) + "\n";
    s += "  end\n";
  }
  return s;
}

static void BM_FlowchartToSvg(benchmark::State& state) {
  std::string src = make_flowchart(static_cast<int>(state.range(0)));
  pd::RenderOptions options;
  for (auto _ : state) {
    auto svg = pd::render_svg(src, options);
    benchmark::DoNotOptimize(svg);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FlowchartToSvg)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

// Nodes in subgraphs of equal size (every fifth subgraph holds the next
// four), with chains inside the subgraphs and random links across them.
static std::string make_compound_flowchart(int nodes, int groups, int links) {
  std::mt19937 rng(99);
  const int per = nodes / groups;
  std::string s = "flowchart TD\n";
  auto body = [&](int g, const std::string& indent) {
    s += indent + "subgraph g" + std::to_string(g) + "[Group " + std::to_string(g) + "]\n";
    for (int m = 0; m < per; ++m) {
      int i = g * per + m;
      s += indent + "  n" + std::to_string(i) + "[Step " + std::to_string(i) + "]";
      if (m > 0) s += " --> n" + std::to_string(i - 1);
      s += "\n";
    }
  };
  for (int g = 0; g < groups; g += 5) {
    body(g, "  ");
    for (int j = 1; j < 5 && g + j < groups; ++j) {
      body(g + j, "    ");
      s += "    end\n";
    }
    s += "  end\n";
  }
  for (int k = 0; k < links; ++k) {
    int u = static_cast<int>(rng() % nodes), v = static_cast<int>(rng() % nodes);
    if (u != v) s += "  n" + std::to_string(u) + " --> n" + std::to_string(v) + "\n";
  }
  return s;
}

static void BM_FlowchartCompound(benchmark::State& state) {
  std::string src = make_compound_flowchart(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                           static_cast<int>(state.range(2)));
  pd::RenderOptions options;
  for (auto _ : state) {
    auto svg = pd::render_svg(src, options);
    if (!svg) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(svg);
  }
}
// 2,000 nodes in 100 subgraphs; and near the engine's caps (5,000 nodes and
// subgraphs, 10,000 links): 4,500 nodes in 250 subgraphs, 9,250 links.
BENCHMARK(BM_FlowchartCompound)
    ->Args({2000, 100, 1000})
    ->Args({4500, 250, 5000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// 200 subgraphs of ten nodes each, in the shapes that cost the layered run
// most: flat, nested as deep as the reader allows, and each with its own
// direction; chains inside, random links across (a tenth of them labelled).
static std::string make_many_subgraphs(int shape, int groups, int per, int links) {
  std::mt19937 rng(7);
  std::string s = "flowchart TD\n";
  const int depth = shape == 1 ? 60 : 1;
  for (int g = 0; g < groups; ++g) {
    s += "subgraph g" + std::to_string(g) + "[Group " + std::to_string(g) + "]\n";
    if (shape == 2) s += (g % 2 ? "direction LR\n" : "direction TB\n");
    for (int m = 0; m < per; ++m) {
      int i = g * per + m;
      s += "  n" + std::to_string(i) + "[Step " + std::to_string(i) + "]";
      if (m > 0) s += " --> n" + std::to_string(i - 1);
      s += "\n";
    }
    if ((g + 1) % depth == 0 || g + 1 == groups)
      for (int k = g % depth; k >= 0; --k) s += "end\n";
  }
  const int nodes = groups * per;
  for (int k = 0; k < links; ++k) {
    int u = static_cast<int>(rng() % nodes), v = static_cast<int>(rng() % nodes);
    if (u != v) s += "n" + std::to_string(u) + (k % 10 == 0 ? " -->|maybe| n" : " --> n") + std::to_string(v) + "\n";
  }
  return s;
}

static void BM_FlowchartManySubgraphs(benchmark::State& state) {
  std::string src = make_many_subgraphs(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                        static_cast<int>(state.range(2)), static_cast<int>(state.range(3)));
  pd::RenderOptions options;
  for (auto _ : state) {
    auto svg = pd::render_svg(src, options);
    if (!svg) state.SkipWithError(svg.error().to_string().c_str());
    benchmark::DoNotOptimize(svg);
  }
}
// Shape 0 flat, 1 nested 60 deep, 2 each with its own direction; then
// subgraphs, nodes per subgraph, links across. The last rows reach the
// reader's caps (5,000 nodes and subgraphs, 10,000 links).
BENCHMARK(BM_FlowchartManySubgraphs)
    ->Args({0, 200, 10, 1000})
    ->Args({1, 200, 10, 1000})
    ->Args({2, 200, 10, 1000})
    ->Args({0, 200, 23, 5000})
    ->Args({1, 200, 23, 5000})
    ->Args({2, 200, 23, 5000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

static void BM_FlowchartParseOnly(benchmark::State& state) {
  std::string src = make_flowchart(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(pd::flowchart::parse(src));
}
BENCHMARK(BM_FlowchartParseOnly)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
