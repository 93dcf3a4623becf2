// Completion for one keystroke: the list for the text before the caret in a
// flowchart of 200 nodes and in a Gantt chart, and the kind list on a blank
// first line.
#include <benchmark/benchmark.h>

#include <string>

#include "mermaid_authoring/completion.h"

namespace {

std::string flowchart_200() {
  std::string s = "flowchart TD\n";
  for (int i = 1; i < 200; ++i)
    s += "    n" + std::to_string((i - 1) / 3) + "[Step] --> n" + std::to_string(i) + "[Step " + std::to_string(i) + "]\n";
  return s + "    st";
}

void BM_CompletionFlowchart200(benchmark::State& state) {
  const std::string source = flowchart_200();
  for (auto _ : state) benchmark::DoNotOptimize(mermaid_authoring::completion_items(source, source.size()));
}
BENCHMARK(BM_CompletionFlowchart200)->Unit(benchmark::kMicrosecond);

void BM_CompletionGantt(benchmark::State& state) {
  std::string source = "gantt\n    title Plan\n    dateFormat YYYY-MM-DD\n    section A\n";
  for (int i = 0; i < 100; ++i) source += "    Task " + std::to_string(i) + " :2026-10-20, 2d\n";
  source += "    ti";
  for (auto _ : state) benchmark::DoNotOptimize(mermaid_authoring::completion_items(source, source.size()));
}
BENCHMARK(BM_CompletionGantt)->Unit(benchmark::kMicrosecond);

void BM_CompletionKinds(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mermaid_authoring::completion_items("se", 2));
}
BENCHMARK(BM_CompletionKinds)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
