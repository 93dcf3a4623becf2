// The background preview build on large diagrams beside the document's own
// render of the same text: the cost of tying the drawing to the items (and of
// the label pass) on top of the engine's work.
#include <benchmark/benchmark.h>

#include <string>

#include "diagram_model/parse.h"
#include "plovex_diagrams/engine.h"
#include "structured_diagram_editor/preview.h"

namespace {

namespace sde = structured_diagram_editor;

// `classes` classes of three members each, chained by relationships.
std::string class_diagram(int classes) {
  // Every class has the same shape and an index in its name, so no two classes collide and the
  // text grows linearly with the argument.
  std::string s = "classDiagram\n";
  for (int i = 0; i < classes; ++i) {
    const std::string name = "C" + std::to_string(i);
    s += "    class " + name + " {\n        +int size" + std::to_string(i) + "\n        -String label\n        +run() void\n    }\n";
    // The first class has no predecessor, so 95 classes give 94 arrows, the last being C93 -->
    // C94.
    if (i > 0) s += "    C" + std::to_string(i - 1) + " --> " + name + " : uses\n";
  }
  return s;
}

// A chain of `states` states with an event on every transition.
std::string state_diagram(int states) {
  std::string s = "stateDiagram-v2\n    [*] --> S0\n";
  // The count starts at 1 because the header line already leads to S0: 50 states give 49 further
  // transitions, ending with S48 --> S49 : go49.
  for (int i = 1; i < states; ++i)
    s += "    S" + std::to_string(i - 1) + " --> S" + std::to_string(i) + " : go" + std::to_string(i) + "\n";
  return s;
}

std::string sequence_diagram(int messages) {
  std::string s = "sequenceDiagram\n    participant A\n    participant B\n    participant C\n";
  // Even steps run from A to B and odd ones from B to C, so both gaps between the lifelines are
  // used.
  for (int i = 0; i < messages; ++i) s += std::string("    ") + (i % 2 ? "B->>C" : "A->>B") + ": step " + std::to_string(i) + "\n";
  return s;
}

// Parses once, outside the timed loop, so only the preview build is measured. A text the parser
// refuses ends the benchmark with the parser's message.
void run_structured(benchmark::State& state, const std::string& source) {
  auto diagram = diagram_editing::parse_editable_diagram(source);
  if (!diagram) {
    state.SkipWithError(diagram.error().c_str());
    return;
  }
  const sde::StructuredPreviewJob job{*diagram, false};
  // DoNotOptimize keeps the compiler from dropping a result that nothing reads.
  for (auto _ : state) benchmark::DoNotOptimize(sde::preview::build_structured_preview(job));
  // The argument counts classes, states or messages; this counter reports how many items the
  // parser made of them.
  state.counters["items"] = static_cast<double>(diagram->items.size());
}

// Starts from the text on each iteration, so any parsing inside render_svg is part of the time,
// unlike in run_structured.
void run_document(benchmark::State& state, const std::string& source) {
  const auto options = sde::preview::preview_render_options(false);
  for (auto _ : state) benchmark::DoNotOptimize(plovex_diagrams::render_svg(source, options));
}

void BM_StructuredPreview_Class(benchmark::State& s) { run_structured(s, class_diagram(static_cast<int>(s.range(0)))); }
void BM_DocumentRender_Class(benchmark::State& s) { run_document(s, class_diagram(static_cast<int>(s.range(0)))); }
void BM_StructuredPreview_State(benchmark::State& s) { run_structured(s, state_diagram(static_cast<int>(s.range(0)))); }
void BM_DocumentRender_State(benchmark::State& s) { run_document(s, state_diagram(static_cast<int>(s.range(0)))); }
void BM_StructuredPreview_Sequence(benchmark::State& s) { run_structured(s, sequence_diagram(static_cast<int>(s.range(0)))); }
void BM_DocumentRender_Sequence(benchmark::State& s) { run_document(s, sequence_diagram(static_cast<int>(s.range(0)))); }

// A preview and a render benchmark are comparable only while both use the same generator and the
// same arguments, so change the sizes in pairs.
BENCHMARK(BM_StructuredPreview_Class)->Arg(30)->Arg(95)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentRender_Class)->Arg(30)->Arg(95)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StructuredPreview_State)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentRender_State)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StructuredPreview_Sequence)->Arg(100)->Arg(450)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentRender_Sequence)->Arg(100)->Arg(450)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
