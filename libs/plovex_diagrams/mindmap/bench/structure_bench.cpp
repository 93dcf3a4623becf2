// Render time (text to SVG) of the structure diagram kinds at 200 elements,
// and of the laid-out kinds at the limits their readers accept.
#include <benchmark/benchmark.h>

#include <string>

#include "plovex_diagrams/engine.h"
#include "../../tests/test_options.h"

namespace {

// Measures how long diagram texts take to become SVG, using texts generated in memory. Each
// builder returns one text in the syntax of its kind, and the matching benchmark function passes
// it to a shared loop that renders it repeatedly. The text is built before the timed loop starts,
// so string building is not part of the result. Builders use loop counters and fixed arithmetic
// instead of random numbers, which keeps the input the same from run to run.
std::string num(int i) { return std::to_string(i); }

// Indentation carries the tree: branches at two spaces, leaves at four. That gives 1 + 10 x (1 +
// 19) = 201 topics.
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
    // Ten sections of ten periods with two events each make the 200 events; the years run from
    // 2000 to 2099 without repeats.
    for (int p = 0; p < 10; ++p) t += num(2000 + s * 10 + p) + " : First " + num(p) + " : Second " + num(p) + "\n";
  }
  return t;
}

// 8 groups, 180 services and 12 junctions make 200 items. The 179 edges chain the services in
// order, and i % 8 puts neighbours in the chain into different groups, so the edges cross group
// borders.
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
    // i % 6 walks the scores 0 to 5, and i % 7 gives seven actors besides "Me".
    for (int i = 0; i < 20; ++i) t += "Task " + num(i) + ": " + num(i % 6) + ": Me, Actor " + num(i % 7) + "\n";
  }
  return t;
}

std::string gitgraph_text() {
  std::string t = "gitGraph\n";
  for (int i = 0; i < 200; ++i) {
    // Works in rounds of 20: at i = 5 branch b5 opens and commit c5 follows, at i = 15 main is
    // checked out and b5 (15 - 10) is merged with tag v15. The else belongs to the second test
    // only, so a round has 19 commits and one merge.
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

// At the limits: 5000 blocks with 10000 edges (a third labelled), 2000
// architecture items with 5000 edges, 2000 mindmap topics and 5000 Ishikawa
// items.
std::string block_caps_text() {
  std::string t = "block-beta\ncolumns 70\n";
  // Both conditionals test the same i % 7 == 3, so the closing brackets match the opening ones.
  for (int i = 0; i < 5000; ++i) t += "b" + num(i) + (i % 7 == 3 ? "((\"Round " : "[\"Block ") + num(i) + (i % 7 == 3 ? "\"))\n" : "\"]\n");
  for (int i = 0; i < 10000; ++i) {
    // Both factors share no divisor with 5000, so the 10000 edges use each block twice as source
    // and twice as target. The + 13 rules out self-loops: the factors differ by 96810, a multiple
    // of 10, so a and b never coincide. The largest product, 9999 x 104729, is about 1.05 billion
    // and still fits a 32-bit int.
    const int a = (i * 7919) % 5000, b = (i * 104729 + 13) % 5000;
    t += "b" + num(a) + (i % 3 == 0 ? " -- \"label " + num(i) + "\" --> " : " --> ") + "b" + num(b) + "\n";
  }
  return t;
}

std::string architecture_caps_text() {
  std::string t = "architecture-beta\n";
  for (int g = 0; g < 100; ++g) t += "group g" + num(g) + "(cloud)[Group " + num(g) + "]\n";
  for (int i = 0; i < 1800; ++i) t += "service s" + num(i) + "(server)[Service " + num(i) + "] in g" + num(i % 100) + "\n";
  for (int i = 0; i < 100; ++i) t += "junction j" + num(i) + "\n";
  // The same scattering over 1800 services; junctions get no edges here.
  for (int i = 0; i < 5000; ++i) t += "s" + num((i * 7919) % 1800) + ":R --> L:s" + num((i * 104729 + 13) % 1800) + "\n";
  return t;
}

std::string mindmap_caps_text() {
  std::string t = "mindmap\nRoot topic\n";
  for (int b = 0; b < 19; ++b) {
    t += "  Branch " + num(b) + "\n";
    for (int m = 0; m < 10; ++m) {
      t += "    Topic " + num(b) + "." + num(m) + "\n";
      for (int l = 0; l < 9; ++l) t += "      Leaf " + num(b) + "." + num(m) + "." + num(l) + "\n";
    }
  }
  // Flat topics that fill up the count; with the 19 branches the root gets 98 children to divide
  // between its two sides.
  for (int e = 0; e < 79; ++e) t += "  Extra " + num(e) + "\n";
  return t;  // 1 + 19 x (1 + 10 x 10) + 79 = 1999 topics
}

std::string ishikawa_caps_text() {
  std::string t = "ishikawa\nEffect\n";
  for (int c = 0; c < 100; ++c) {
    t += "Category " + num(c) + "\n";
    for (int k = 0; k < 16; ++k) {
      t += "  Cause " + num(k) + "\n";
      for (int s = 0; s < 2; ++s) t += "    Sub " + num(s) + "\n";
    }
  }
  return t;  // 1 + 100 x 49 = 4901 items
}

void run(benchmark::State& state, const std::string& text);

// Times the whole path from text to SVG. A failed render is reported as an error, so a text the
// reader refuses does not pass for a fast result. DoNotOptimize keeps the compiler from dropping
// the unused SVG.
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
void BM_BlockAtLimits(benchmark::State& s) { run(s, block_caps_text()); }
void BM_ArchitectureAtLimits(benchmark::State& s) { run(s, architecture_caps_text()); }
void BM_MindmapAtLimits(benchmark::State& s) { run(s, mindmap_caps_text()); }
void BM_IshikawaAtLimits(benchmark::State& s) { run(s, ishikawa_caps_text()); }

}  // namespace

BENCHMARK(BM_Mindmap200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Timeline200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Architecture200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Block200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Journey200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitGraph200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ishikawa200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockAtLimits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchitectureAtLimits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MindmapAtLimits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IshikawaAtLimits)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
