// Render time (text to SVG) of the structure diagram kinds at 200 elements.
#include <benchmark/benchmark.h>

#include <string>

#include "plovex_diagrams/engine.h"
#include "../../tests/test_options.h"

namespace {

std::string num(int i) { return std::to_string(i); }

std::string mindmap_text() {
  std::string t = "mindmap\nRoot topic\n";
  for (int b = 0; b < 10; ++b) {
    t += "  Branch " + num(b) + "\n";
    for (int l = 0; l < 19; ++l) t += "    Leaf " + num(b) + "." + num(l) + "\n";
  }
  return t;
}

std::string timeline_text() {
  std::string t = "timeline\ntitle Two hundred\n";
  for (int s = 0; s < 10; ++s) {
    t += "section Part " + num(s) + "\n";
    for (int p = 0; p < 10; ++p) t += num(2000 + s * 10 + p) + " : First " + num(p) + " : Second " + num(p) + "\n";
  }
  return t;
}

std::string architecture_text() {
  std::string t = "architecture-beta\n";
  for (int g = 0; g < 8; ++g) t += "group g" + num(g) + "(cloud)[Group " + num(g) + "]\n";
  for (int i = 0; i < 180; ++i) t += "service s" + num(i) + "(server)[Service " + num(i) + "] in g" + num(i % 8) + "\n";
  for (int i = 0; i < 12; ++i) t += "junction j" + num(i) + "\n";
  for (int i = 1; i < 180; ++i) t += "s" + num(i - 1) + ":R --> L:s" + num(i) + "\n";
  return t;
}

std::string block_text() {
  std::string t = "block-beta\ncolumns 10\n";
  for (int i = 0; i < 200; ++i) t += "b" + num(i) + "[\"Block " + num(i) + "\"]\n";
  for (int i = 1; i < 200; ++i) t += "b" + num(i - 1) + " --> b" + num(i) + "\n";
  return t;
}

std::string journey_text() {
  std::string t = "journey\ntitle Long day\n";
  for (int s = 0; s < 10; ++s) {
    t += "section Part " + num(s) + "\n";
    for (int i = 0; i < 20; ++i) t += "Task " + num(i) + ": " + num(i % 6) + ": Me, Actor " + num(i % 7) + "\n";
  }
  return t;
}

std::string gitgraph_text() {
  std::string t = "gitGraph\n";
  for (int i = 0; i < 200; ++i) {
    if (i % 20 == 5) t += "branch b" + num(i) + "\n";
    if (i % 20 == 15) t += "checkout main\nmerge b" + num(i - 10) + " tag: \"v" + num(i) + "\"\n";
    else t += "commit id: \"c" + num(i) + "\"\n";
  }
  return t;
}

std::string ishikawa_text() {
  std::string t = "ishikawa\nEffect\n";
  for (int c = 0; c < 20; ++c) {
    t += "Category " + num(c) + "\n";
    for (int k = 0; k < 3; ++k) {
      t += "  Cause " + num(k) + "\n";
      for (int s = 0; s < 2; ++s) t += "    Sub " + num(s) + "\n";
    }
  }
  return t;
}

void run(benchmark::State& state, const std::string& text) {
  auto options = plovex_diagrams::testing::light_options();
  for (auto _ : state) {
    auto svg = plovex_diagrams::render_svg(text, options);
    if (!svg) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(svg);
  }
}

void BM_Mindmap200(benchmark::State& s) { run(s, mindmap_text()); }
void BM_Timeline200(benchmark::State& s) { run(s, timeline_text()); }
void BM_Architecture200(benchmark::State& s) { run(s, architecture_text()); }
void BM_Block200(benchmark::State& s) { run(s, block_text()); }
void BM_Journey200(benchmark::State& s) { run(s, journey_text()); }
void BM_GitGraph200(benchmark::State& s) { run(s, gitgraph_text()); }
void BM_Ishikawa200(benchmark::State& s) { run(s, ishikawa_text()); }

}  // namespace

BENCHMARK(BM_Mindmap200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Timeline200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Architecture200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Block200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Journey200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitGraph200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ishikawa200)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
