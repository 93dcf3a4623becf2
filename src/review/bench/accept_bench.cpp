// Settling many tracked changes in a large rich document: a 1 MB document
// of short paragraphs with 1,000 pending Modified changes, all accepted one
// after another (as the tracked-changes page does, one click per change),
// and the same list rejected one after another. The window here keeps its
// blocks as plain values and its undo steps as whole snapshots, and
// rewrites the front matter of the cached source after every action.
#include <benchmark/benchmark.h>

#include <string>

#include "nuv_document/lib.h"
#include "review/changes.h"
#include "review/tests/fake_window.h"
#include "review/tracking.h"

namespace {

using review::testing::FakeWindow;

constexpr std::size_t kDocumentBytes = 1 << 20;
constexpr std::size_t kChanges = 1000;

std::string large_document() {
  std::string text = "---\ntitle: Large\n---\n";
  for (std::size_t i = 0; text.size() < kDocumentBytes; ++i)
    text += "Paragraph " + std::to_string(i) + " holds a sentence of plain words with *some* emphasis in it.\n\n";
  return text;
}

// A window with one pending Modified change on every tenth block.
FakeWindow window_with_changes() {
  FakeWindow w = FakeWindow::open(large_document());
  w.name = "Bench";
  review::toggle_change_tracking(w.review, w);
  const std::size_t step = w.blocks.size() / kChanges;
  for (std::size_t i = 0; i < kChanges; ++i) {
    std::size_t b = i * step;
    nuv_document::BlockData edited = w.blocks[b];
    edited.text += " Edited.";
    w.blocks[b] = edited;
    review::track_edited_blocks(w.review, w, b, edited);
  }
  w.mark_dirty_and_refresh_source();
  w.undo_stack.clear();
  return w;
}

void BM_AcceptAllChanges(benchmark::State& state) {
  const FakeWindow prepared = window_with_changes();
  for (auto _ : state) {
    state.PauseTiming();
    FakeWindow w = prepared;
    state.ResumeTiming();
    while (!w.review.state.changes.empty()) {
      review::accept_tracked_change(w.review, w, 0);
      w.undo_stack.clear();  // the bench measures the actions, not a growing history
    }
    benchmark::DoNotOptimize(w.source);
  }
  state.counters["changes"] = static_cast<double>(kChanges);
}
BENCHMARK(BM_AcceptAllChanges)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RejectAllChanges(benchmark::State& state) {
  const FakeWindow prepared = window_with_changes();
  for (auto _ : state) {
    state.PauseTiming();
    FakeWindow w = prepared;
    state.ResumeTiming();
    while (!w.review.state.changes.empty()) {
      review::reject_tracked_change(w.review, w, w.review.state.changes.size() - 1);
      w.undo_stack.clear();
    }
    benchmark::DoNotOptimize(w.source);
  }
}
BENCHMARK(BM_RejectAllChanges)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
