/*
 * Times the layered and the force-directed layout on generated graphs of several sizes. Each
 * iteration rebuilds its input, so building is part of the measured time.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "platform/graph_layout/graph_layout.h"

namespace gl = platform::graph_layout;

static void BM_LayeredRandom(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::mt19937 rng(42);
    gl::Graph g;
    for (int i = 0; i < n; ++i) g.add_node(60 + static_cast<double>(rng() % 60), 38);
    for (int k = 0; k < n * 3 / 2; ++k) {
      int u = static_cast<int>(rng() % n);
      // Targets are clamped to the last node: with n = 50, u = 47 and a draw of 5 give 53, cut to
      // 49. For u = n - 1 the edge is a self-loop.
      int v = std::min(n - 1, u + 1 + static_cast<int>(rng() % 6));
      g.add_edge(u, v);
    }
    g.run({});
    benchmark::DoNotOptimize(g.node(0).x);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_LayeredRandom)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

static void BM_Force(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    std::vector<gl::ForceNode> nodes;
    std::vector<std::pair<std::size_t, std::size_t>> edges;
    for (std::size_t i = 0; i < n; ++i) nodes.push_back({i, static_cast<double>(i % 10) * 30, static_cast<double>(i / 10) * 30, 60, 30, 0, 0, i == 0});
    // Gives each node up to three children: 1 to 3 hang on 0, 4 to 6 on 1.
    for (std::size_t i = 1; i < n; ++i) edges.push_back({(i - 1) / 3, i});
    gl::force_layout(nodes, edges, {});
    benchmark::DoNotOptimize(nodes[1].x);
  }
}
BENCHMARK(BM_Force)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
