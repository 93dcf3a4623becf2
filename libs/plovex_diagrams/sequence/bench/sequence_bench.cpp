/*
 * Times one large generated sequence diagram, rendered once to SVG text and once to a scene. Both
 * benchmarks build the text and the options before the timed loop, so the loop holds the render
 * call alone, and the gap between the two results approximates the cost of writing SVG.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/svg_writer.h"
#include "../../tests/test_options.h"

namespace {
// 50 participants, 500 messages with blocks, notes and activations.
std::string big_diagram() {
  std::string t = "sequenceDiagram\nautonumber\n";
  for (int p = 0; p < 50; ++p) t += "participant P" + std::to_string(p) + " as Participant number " + std::to_string(p) + "\n";
  for (int m = 0; m < 500; ++m) {
    // The indices before the modulo differ by 6m + 5, which is odd and so no multiple of 50: no
    // message goes from a participant to itself.
    int a = (m * 7) % 50, b = (m * 13 + 5) % 50;
    // Opened at 0, 50, 100 and closed at 49, 99, 149, so the loops follow one another without
    // nesting.
    if (m % 50 == 0) t += "loop round " + std::to_string(m) + "\n";
    t += "P" + std::to_string(a) + (m % 3 ? "->>" : "-->>") + (m % 10 == 0 ? "+" : "") + "P" + std::to_string(b) +
         ": message " + std::to_string(m) + "\n";
    if (m % 25 == 0) t += "Note over P" + std::to_string(a) + ",P" + std::to_string(b) + ": note " + std::to_string(m) + "\n";
    if (m % 50 == 49) t += "end\n";
  }
  return t;
}

void BM_SequenceRenderSvg(benchmark::State& state) {
  const std::string text = big_diagram();
  const auto options = plovex_diagrams::testing::light_options();
  for (auto _ : state) {
    auto svg = plovex_diagrams::render_svg(text, options);
    benchmark::DoNotOptimize(svg);
  }
}
BENCHMARK(BM_SequenceRenderSvg)->Unit(benchmark::kMillisecond);

// The same without the SVG writing: parse, layout and scene only.
void BM_SequenceScene(benchmark::State& state) {
  const std::string text = big_diagram();
  const auto options = plovex_diagrams::testing::light_options();
  for (auto _ : state) {
    auto scene = plovex_diagrams::render(text, options);
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK(BM_SequenceScene)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
