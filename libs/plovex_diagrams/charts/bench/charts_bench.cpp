// Each chart kind with 500 data items through the engine: text to Scene, and
// text to SVG.
#include <benchmark/benchmark.h>

#include <string>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/tests/test_options.h"

namespace pd = plovex_diagrams;

namespace {

// Charts made of several series split this number: the XY chart and the Venn diagram use 250 +
// 250, the radar chart 25 curves of 20 values.
constexpr int kItems = 500;

std::string n(int i) { return std::to_string(i); }

// Each task but the first starts after the one before it, so the dates form one chain of 500
// links. Durations cycle through 1 to 5 days, 1500 days in all.
std::string gantt() {
  std::string s = "gantt\ntitle Plan\n";
  for (int i = 0; i < kItems; ++i) {
    if (i % 50 == 0) s += "section S" + n(i) + "\n";
    s += "Task " + n(i) + " :t" + n(i) + ", " + (i ? "after t" + n(i - 1) : std::string("2024-01-01")) + ", " +
         n(1 + i % 5) + "d\n";
  }
  return s;
}

std::string pie() {
  std::string s = "pie showData title Shares\n";
  for (int i = 0; i < kItems; ++i) s += "\"Slice " + n(i) + "\" : " + n(1 + i % 17) + "\n";
  return s;
}

// A column line comes before every 25th card, starting with the first, so each card has a column
// to belong to. That makes 20 columns.
std::string kanban() {
  std::string s = "kanban\n";
  for (int i = 0; i < kItems; ++i) {
    if (i % 25 == 0) s += "  col" + n(i) + "[Column " + n(i) + "]\n";
    s += "    c" + n(i) + "[Card " + n(i) + "]@{ priority: 'High', assigned: ana, ticket: T-" + n(i) + " }\n";
  }
  return s;
}

// Field widths cycle through 1 to 24 bits and add up to 6210 bits, or 195 rows of 32, far below
// kMaxPacketRows.
std::string packet() {
  std::string s = "packet-beta\ntitle Frame\n";
  for (int i = 0; i < kItems; ++i) s += "+" + n(1 + i % 24) + ": \"Field " + n(i) + "\"\n";
  return s;
}

// The coordinates are put together from digits and so stay below 1: i = 23 gives [0.32, 0.5]. The
// three remainders repeat together only after 630 items, so no two of the 500 points coincide.
std::string quadrant() {
  std::string s = "quadrantChart\ntitle Reach\nx-axis Low --> High\ny-axis Small --> Big\n";
  for (int i = 0; i < kItems; ++i) s += "P" + n(i) + ": [0." + n(i % 10) + n(i % 7) + ", 0." + n(i % 9) + "]\n";
  return s;
}

// Sources are N0 to N59 and targets N60 to N149, so no flow can close a cycle. The pairs repeat
// after 180 items, which means later flows join nodes that are already linked.
std::string sankey() {
  std::string s = "sankey-beta\n";
  for (int i = 0; i < kItems; ++i) s += "N" + n(i % 60) + ",N" + n(60 + i % 90) + "," + n(1 + i % 13) + "\n";
  return s;
}

std::string treemap() {
  std::string s = "treemap-beta\n";
  for (int i = 0; i < kItems; ++i) {
    if (i % 20 == 0) s += "\"Group " + n(i) + "\"\n";
    s += "    \"Leaf " + n(i) + "\": " + n(1 + i % 31) + "\n";
  }
  return s;
}

// The three loops must keep the same count, so that the bars and the line have one value per
// category. Values stay between 0 and 96, within the axis range.
std::string xychart() {
  std::string s = "xychart-beta\ntitle Sales\nx-axis [";
  for (int i = 0; i < 250; ++i) s += (i ? ", m" : "m") + n(i);
  s += "]\ny-axis Revenue 0 --> 100\nbar [";
  for (int i = 0; i < 250; ++i) s += (i ? ", " : "") + n(i % 97);
  s += "]\nline [";
  for (int i = 0; i < 250; ++i) s += (i ? ", " : "") + n((i * 7) % 97);
  return s + "]\n";
}

std::string radar() {
  std::string s = "radar-beta\ntitle Skills\naxis ";
  for (int i = 0; i < 20; ++i) s += (i ? ", a" : "a") + n(i);
  s += "\n";
  for (int c = 0; c < 25; ++c) {
    s += "curve c" + n(c) + "{";
    for (int i = 0; i < 20; ++i) s += (i ? ", " : "") + n((c + i) % 11);
    s += "}\n";
  }
  return s;
}

// Sets are written before the unions that name them. The remainder closes the ring by joining S249
// to S0.
std::string venn() {
  std::string s = "venn-beta\ntitle Sets\n";
  for (int i = 0; i < 250; ++i) s += "set S" + n(i) + "[\"Set " + n(i) + "\"]:" + n(1 + i % 9) + "\n";
  for (int i = 0; i < 250; ++i) s += "union S" + n(i) + ", S" + n((i + 1) % 250) + "[\"U" + n(i) + "\"]\n";
  return s;
}

// Indents run from 0 to 10 spaces and drop back to 0, giving chains of six nested nodes.
std::string treeview() {
  std::string s = "treeView-beta\n";
  for (int i = 0; i < kItems; ++i) s += std::string(static_cast<std::size_t>(2 * (i % 6)), ' ') + "node" + n(i) + "\n";
  return s;
}

// At the limit of 20000 items: Sankey flows, quadrant points, Venn sets and
// unions.
constexpr int kLimit = 20000;

// Flows run from one layer to the next, n0 to n4, so there are no cycles; i = 1 gives
// "n1_119,n2_29,2". The largest product, 19999 * 104729, still fits a 32-bit int, but a kLimit
// above 20506 would overflow it.
std::string sankey_limit() {
  std::string s = "sankey-beta\n";
  for (int i = 0; i < kLimit; ++i) {
    const int layer = i % 4;
    s += "n" + n(layer) + "_" + n((i * 7919) % 300) + ",n" + n(layer + 1) + "_" + n((i * 104729) % 300) + "," + n(1 + i % 9) + "\n";
  }
  return s;
}

// Exponent notation keeps the values between 0 and 0.999: i = 1 gives [919e-3, 729e-3]. Both
// coordinates repeat every 1000 items, so each position holds 20 points.
std::string quadrant_limit() {
  std::string s = "quadrantChart\ntitle Many\nx-axis Low --> High\ny-axis Low --> High\n";
  for (int i = 0; i < kLimit; ++i)
    s += "P" + n(i) + ": [" + n((i * 7919) % 1000) + "e-3, " + n((i * 104729) % 1000) + "e-3]\n";
  return s;
}

// Makes 10000 sets and 9999 unions, one item below the limit. The unions form an open chain, and
// the loop stops early so that none names a set that was not written.
std::string venn_limit() {
  std::string s = "venn-beta\ntitle Many\n";
  for (int i = 0; i < kLimit / 2; ++i) s += "set S" + n(i) + "[\"Set " + n(i) + "\"]:" + n(5 + i % 20) + "\n";
  for (int i = 0; i + 1 < kLimit / 2; ++i) s += "union S" + n(i) + ",S" + n(i + 1) + "[\"U" + n(i) + "\"]\n";
  return s;
}

// The text and the options are made before the loop and stay out of the timing. A text that fails
// to render is reported as an error with its message.
void render_scene(benchmark::State& state, std::string (*make)()) {
  const std::string text = make();
  const pd::RenderOptions options = pd::testing::light_options();
  for (auto _ : state) {
    auto scene = pd::render(text, options);
    if (!scene) state.SkipWithError(scene.error().to_string().c_str());
    benchmark::DoNotOptimize(scene);
  }
}

// Same loop as render_scene but ending in SVG text, so the two timings of one chart can be set
// side by side.
void render_svg(benchmark::State& state, std::string (*make)()) {
  const std::string text = make();
  const pd::RenderOptions options = pd::testing::light_options();
  for (auto _ : state) {
    auto svg = pd::render_svg(text, options);
    if (!svg) state.SkipWithError(svg.error().to_string().c_str());
    benchmark::DoNotOptimize(svg);
  }
}

}  // namespace

// The second argument is the label shown in the report, the third the generator passed as `make`.
BENCHMARK_CAPTURE(render_svg, gantt, gantt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_svg, pie, pie)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_svg, kanban, kanban)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_svg, packet, packet)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_svg, quadrant, quadrant)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_svg, sankey, sankey)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_svg, treemap, treemap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_svg, xychart, xychart)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_svg, radar, radar)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_svg, venn, venn)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_svg, treeview, treeview)->Unit(benchmark::kMillisecond);

// The charts at the item limit are timed to SVG only.
BENCHMARK_CAPTURE(render_svg, sankey_limit, sankey_limit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_svg, quadrant_limit, quadrant_limit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_svg, venn_limit, venn_limit)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(render_scene, gantt, gantt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_scene, pie, pie)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_scene, kanban, kanban)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_scene, packet, packet)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_scene, quadrant, quadrant)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_scene, sankey, sankey)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_scene, treemap, treemap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_scene, xychart, xychart)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_scene, radar, radar)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_scene, venn, venn)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render_scene, treeview, treeview)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
