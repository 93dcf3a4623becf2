// One edit on a diagram of about 1,000 lines, final parse included.
#include <benchmark/benchmark.h>

#include "diagram_edit/operations.h"
#include "diagram_model/parse.h"
#include "plovex_diagrams/engine.h"

namespace {

using namespace diagram_editing;

// 400 items with a comment or blank line between them.
std::string large_mindmap() {
  // The two header lines and 400 pairs of lines make 802 lines. An i divisible by 4 writes a
  // branch at indent 4 and the next three write leaves at indent 6, which gives 100 branches of
  // three leaves.
  std::string s = "mindmap\n  Root\n";
  for (int i = 0; i < 400; ++i) {
    s += (i % 4 == 0 ? "    Branch " : "      Leaf ") + std::to_string(i) + "\n";
    s += i % 2 ? "    %% note\n" : "\n";
  }
  return s;
}

// A section line comes before every 20th task, so 20 sections hold 20 tasks each and the text has
// 2 + 20 + 800 = 822 lines. Each task has its own id, t0 to t399, and a fixed start date, so none
// refers to another.
std::string large_gantt() {
  std::string s = "gantt\n    dateFormat YYYY-MM-DD\n";
  for (int i = 0; i < 400; ++i) {
    if (i % 20 == 0) s += "    section S" + std::to_string(i) + "\n";
    s += "    Task " + std::to_string(i) + " :t" + std::to_string(i) + ", 2026-01-01, 1d\n";
    s += i % 2 ? "    %% note\n" : "\n";
  }
  return s;
}

// The relationships form a ring: E0 links to E1 and so on, and the modulo takes E99 back to E0.
// Two relationships therefore name each entity, also the one that is renamed or deleted. One
// header and 100 rounds of six lines make 601.
std::string large_er() {
  std::string s = "erDiagram\n";
  for (int i = 0; i < 100; ++i) {
    s += "    E" + std::to_string(i) + " {\n        int id PK\n        string name\n    }\n";
    s += "    E" + std::to_string(i) + " ||--o{ E" + std::to_string((i + 1) % 100) + " : links\n\n";
  }
  return s;
}

// A round writes a composite state with inner transitions and a note, then a plain state that
// points at it. Names come from the round, such as C7, C7a, C7b and C7x. One header and 50 rounds
// of nine lines make 451.
std::string large_state() {
  std::string s = "stateDiagram-v2\n";
  for (int i = 0; i < 50; ++i) {
    const std::string c = "C" + std::to_string(i);
    s += "    state " + c + " {\n        [*] --> " + c + "a\n        " + c + "a --> " + c + "b : go\n";
    s += "        note right of " + c + "b : done\n    }\n    %% part " + std::to_string(i) + "\n";
    s += "    state " + c + "x\n    " + c + "x --> " + c + "\n\n";
  }
  return s;
}

// Three header lines and 90 rounds of seven lines make 633. A round is a loop with two messages,
// followed by a comment and a note outside the loop.
std::string large_sequence() {
  std::string s = "sequenceDiagram\n    participant A\n    participant B\n";
  for (int i = 0; i < 90; ++i) {
    s += "    loop L" + std::to_string(i) + "\n        A->>B: ping " + std::to_string(i) + "\n";
    s += "        B-->>A: pong\n    end\n    %% round\n    Note over A,B: n" + std::to_string(i) + "\n\n";
  }
  return s;
}

// The classes form a ring like the entities above, with C79 pointing back to C0, so each class is
// named by two relationships. One header and 80 rounds of seven lines make 561.
std::string large_class() {
  std::string s = "classDiagram\n";
  for (int i = 0; i < 80; ++i) {
    const std::string c = "C" + std::to_string(i);
    s += "    class " + c + " {\n        +int id\n        +name() String\n    }\n";
    s += "    " + c + " --> C" + std::to_string((i + 1) % 80) + " : next\n    %% c\n\n";
  }
  return s;
}

// Parses once, before timing starts, then applies the same operation to the same const diagram in
// each iteration, so edits do not pile up. A source that does not parse marks the benchmark as
// failed instead of timing nothing.
void run(benchmark::State& state, const std::string& source, const DiagramEditOperation& op) {
  const auto d = parse_editable_diagram(source);
  if (!d) {
    state.SkipWithError(d.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto r = apply_operation(*d, op);
    benchmark::DoNotOptimize(r);
  }
  state.counters["lines"] = static_cast<double>(std::count(source.begin(), source.end(), '\n'));
}

void BM_MindmapAddTopic(benchmark::State& s) { run(s, large_mindmap(), AddItem{1, ItemKind::Topic}); }
void BM_MindmapOutdent(benchmark::State& s) { run(s, large_mindmap(), IndentItem{3, false}); }
// Values are positional: slot 1 is the start date and slot 3 the id of a task to follow, left
// empty because a date is given.
void BM_GanttRename(benchmark::State& s) { run(s, large_gantt(), ApplyProperties{{"Renamed", "2026-01-02", "2d", ""}, 5}); }
void BM_GanttMoveSection(benchmark::State& s) { run(s, large_gantt(), MoveItem{0, true}); }
void BM_ErRenameEntity(benchmark::State& s) { run(s, large_er(), ApplyProperties{{"RENAMED"}, 0}); }
void BM_ErDeleteEntity(benchmark::State& s) { run(s, large_er(), DeleteItem{0}); }
void BM_StateAddInComposite(benchmark::State& s) { run(s, large_state(), AddItem{0, ItemKind::State}); }
void BM_StateDeleteComposite(benchmark::State& s) { run(s, large_state(), DeleteItem{0}); }
void BM_SequenceMoveBlock(benchmark::State& s) { run(s, large_sequence(), MoveItem{2, true}); }
void BM_SequenceAddParticipant(benchmark::State& s) { run(s, large_sequence(), AddItem{std::nullopt, ItemKind::Participant}); }
void BM_ClassRenameClass(benchmark::State& s) { run(s, large_class(), ApplyProperties{{"Renamed", "", "", ""}, 0}); }
void BM_ClassDeleteClass(benchmark::State& s) { run(s, large_class(), DeleteItem{0}); }

// Reading the same texts into items (parse, structure check and the engine's
// render check).
void parse_only(benchmark::State& state, const std::string& source) {
  // Unlike in run, the parse itself is what is timed here, including the destruction of its
  // result.
  for (auto _ : state) benchmark::DoNotOptimize(parse_editable_diagram(source));
  state.counters["lines"] = static_cast<double>(std::count(source.begin(), source.end(), '\n'));
}
void BM_ParseState(benchmark::State& s) { parse_only(s, large_state()); }
void BM_ParseSequence(benchmark::State& s) { parse_only(s, large_sequence()); }
void BM_ParseClass(benchmark::State& s) { parse_only(s, large_class()); }
// Renders the text that BM_ParseState reads, so the two times can be set against each other.
void BM_StateEngineRender(benchmark::State& s) {
  const std::string source = large_state();
  for (auto _ : s) benchmark::DoNotOptimize(plovex_diagrams::render(source, plovex_diagrams::RenderOptions{}));
}
void BM_ClassEngineRender(benchmark::State& s) {
  const std::string source = large_class();
  for (auto _ : s) benchmark::DoNotOptimize(plovex_diagrams::render(source, plovex_diagrams::RenderOptions{}));
}
// Benchmarks run in the order they are registered, and the shared unit keeps their times
// comparable.
BENCHMARK(BM_StateEngineRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassEngineRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateAddInComposite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateDeleteComposite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SequenceMoveBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SequenceAddParticipant)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassRenameClass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassDeleteClass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseSequence)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseClass)->Unit(benchmark::kMicrosecond);

// The engine's own render of the same text, which the final check runs.
void BM_MindmapEngineRender(benchmark::State& s) {
  const std::string source = large_mindmap();
  for (auto _ : s) benchmark::DoNotOptimize(plovex_diagrams::render(source, plovex_diagrams::RenderOptions{}));
}
BENCHMARK(BM_MindmapEngineRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MindmapAddTopic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MindmapOutdent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GanttRename)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GanttMoveSection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ErRenameEntity)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ErDeleteEntity)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
