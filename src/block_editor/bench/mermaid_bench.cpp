// Fifty Mermaid blocks asked for their pictures the way their first frame
// asks: each request only hands the diagram to the background pool, so the
// frame does not wait for any diagram. Beside it, the same fifty diagrams
// rendered one after another on the calling thread.
#include <benchmark/benchmark.h>

#include "../tests/host.h"

namespace block_editor::testing {
namespace {

std::string diagram(int n) {
  std::string s = "flowchart TD\n";
  for (int i = 0; i < 12; ++i)
    s += "    N" + std::to_string(n) + "_" + std::to_string(i) + "[Step " + std::to_string(i) + "] --> N" +
         std::to_string(n) + "_" + std::to_string(i + 1) + "\n";
  return s;
}

void BM_FirstFrameRequestsOf50Diagrams(benchmark::State& state) {
  BlockFixture f;
  std::vector<Entity<BlockEditor>> editors;
  for (int n = 0; n < 50; ++n) {
    editors.push_back(f.app.app().new_entity<BlockEditor>([&](Context<BlockEditor>& c) {
      return BlockEditor(c, nd::BlockType::mermaid(), diagram(n), {}, false, PageMargins{}, nd::BlockAlignment::Left,
                         16, "System", PaperSize{6, 600});
    }));
  }
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (auto& e : editors) {
      e.update(f.app.app(), [&](BlockEditor& b, Context<BlockEditor>& cx) {
        b.change_settings([&](EditorSettings& s) {
          s.zoom = 1.0f + 0.01f * static_cast<float>(round % 2);  // a new fitting, same render
          s.dark = round % 2 == 0;                                 // a new render request
        });
        benchmark::DoNotOptimize(b.mermaid_preview(cx));
      });
    }
    state.PauseTiming();
    f.app.run_until_parked();  // the renders themselves, outside the frame
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstFrameRequestsOf50Diagrams)->Unit(benchmark::kMicrosecond);

void BM_Render50DiagramsInline(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (int n = 0; n < 50; ++n)
      benchmark::DoNotOptimize(mermaid::render(MermaidRenderKey{diagram(n), round % 2 == 0, false, {560, 660}}));
  }
}
BENCHMARK(BM_Render50DiagramsInline)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace block_editor::testing

BENCHMARK_MAIN();
