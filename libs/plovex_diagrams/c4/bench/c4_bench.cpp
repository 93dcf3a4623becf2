/*
 * Times the drawing of generated C4 texts, from source text to finished SVG in one benchmark and
 * to the scene in the other. The texts are built before the timed loops, so only the engine's work
 * is measured. The second benchmark also reports how many relationships could not be routed, since
 * a faster run may simply have given up on more of them.
 */
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <variant>

#include "plovex_diagrams/engine.h"
#include "../../tests/test_options.h"

namespace {
// 60 elements: 12 loose, four boundaries of 12; one relationship per element.
// With `far`, each relationship crosses the drawing; otherwise it links
// neighbouring elements, as architecture diagrams mostly do.
std::string big_diagram(bool far) {
  std::string t = "C4Container\ntitle Sixty elements\n";
  auto element = [&](int i) {
    const char* macros[] = {"Person", "System", "Container", "ContainerDb", "Component", "ContainerQueue"};
    std::string m = macros[i % 6];
    t += m + "(e" + std::to_string(i) + ", Element " + std::to_string(i) + ", Tech, Description of " +
         std::to_string(i) + ")\n";
  };
  for (int i = 0; i < 12; ++i) element(i);
  for (int b = 0; b < 4; ++b) {
    t += "System_Boundary(b" + std::to_string(b) + ", Boundary " + std::to_string(b) + ") {\n";
    // The first 12 numbers went to the loose elements, so boundary b holds 12 + 12b onward: the
    // last one ends at 59.
    for (int i = 0; i < 12; ++i) element(12 + b * 12 + i);
    t += "}\n";
  }
  for (int i = 0; i < 60; ++i) {
    // Far: 0 goes to 3, 1 to 10, 2 to 17. Near: 0 goes to 1, 1 to 2, 2 to 5; the remainder wraps
    // 59 round to 2.
    int to = far ? (i * 7 + 3) % 60 : (i % 3 == 2 ? i + 3 : i + 1) % 60;
    t += "Rel(e" + std::to_string(i) + ", e" + std::to_string(to) + ", Calls " + std::to_string(i) + ")\n";
  }
  return t;
}

void BM_C4RenderSvg(benchmark::State& state) {
  const std::string text = big_diagram(state.range(0) != 0);
  const auto options = plovex_diagrams::testing::light_options();
  for (auto _ : state) {
    auto svg = plovex_diagrams::render_svg(text, options);
    benchmark::DoNotOptimize(svg);
  }
}
BENCHMARK(BM_C4RenderSvg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// `elements` must be above zero because it is a divisor. With an even count no container calls
// itself, as 6i + 3 is odd. Past `elements` relationships the pairs repeat: with 300, number 300
// links c0 to c3 just as number 0 does.
std::string containers(int elements, int relationships) {
  std::string t = "C4Container\n";
  for (int i = 0; i < elements; ++i)
    t += "Container(c" + std::to_string(i) + ", \"Service " + std::to_string(i) + "\", \"Go\", \"Does things\")\n";
  for (int i = 0; i < relationships; ++i)
    t += "Rel(c" + std::to_string(i % elements) + ", c" + std::to_string((i * 7 + 3) % elements) + ", \"calls\")\n";
  return t;
}

// Relationships drawn as straight lines with a warning, in the last scene.
void count_unplaced(benchmark::State& state, const plovex_diagrams::Scene& scene) {
  // Fallbacks are recognised by the opening words of their warning text, so a change of that
  // wording in the renderer would leave this counter at zero.
  int unplaced = 0;
  for (const auto& item : scene.items)
    if (const auto* text = std::get_if<plovex_diagrams::Text>(&item.value))
      if (text->text.starts_with("Unable to place relationship")) ++unplaced;
  state.counters["unplaced"] = unplaced;
}

// Many containers with relationships that cross the drawing: 40 with 60,
// 200 with 200 (every one routed), and the reader's caps, 300 with 600.
void BM_C4Containers(benchmark::State& state) {
  const std::string t = containers(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const auto options = plovex_diagrams::testing::light_options();
  // Stays empty until a render succeeds; the count is taken after the loop, outside the timing.
  std::optional<plovex_diagrams::Scene> last;
  for (auto _ : state) {
    auto scene = plovex_diagrams::render(t, options);
    if (!scene) {
      state.SkipWithError("render failed");
      return;
    }
    benchmark::DoNotOptimize(scene);
    last = std::move(*scene);
  }
  if (last) count_unplaced(state, *last);
}
// The iteration count is fixed at 10, so the library does not choose one from the running time.
BENCHMARK(BM_C4Containers)->Args({40, 60})->Args({200, 200})->Args({300, 600})->Unit(benchmark::kMillisecond)->Iterations(10);
}  // namespace

BENCHMARK_MAIN();
