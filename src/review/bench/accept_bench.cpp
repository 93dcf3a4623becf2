// Settling many tracked changes in a large rich document: a 1 MB document
// of short paragraphs with 1,000 pending Modified changes, all accepted one
// after another (as the tracked-changes page does, one click per change),
// and the same list rejected one after another. The window here keeps its
// blocks as plain values and rewrites the front matter of its cached 1 MB
// source after every action with the review lists' front-matter rewriter
// (entry lines spliced in place, the whole block written by the document
// model when the source is not as the last rewrite left it). It runs with
// the editor's allocator set-up.
//
// BM_AcceptAllChanges measures the review model's part: the window's own
// undo snapshots are counted, not captured. BM_AcceptAllChangesWithSnapshots
// adds whole-document snapshots (two per action) as a plain copying window
// would take them.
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

// A window whose undo steps are counted rather than captured.
class ModelOnlyWindow : public FakeWindow {
 public:
  explicit ModelOnlyWindow(FakeWindow w) : FakeWindow(std::move(w)) {}
  void push_undo_snapshot() override { ++undo_steps; }
  void refresh_history_baseline() override {}
  std::size_t undo_steps = 0;
};

// The same without the front-matter rewrite: the review operations alone.
class ReviewOnlyWindow : public ModelOnlyWindow {
 public:
  explicit ReviewOnlyWindow(FakeWindow w) : ModelOnlyWindow(std::move(w)) {}
  void mark_dirty_and_refresh_source() override { dirty = true; }
};

// A window with one pending Modified change spread evenly over the blocks.
FakeWindow window_with_changes() {
  FakeWindow w = FakeWindow::open(large_document());
  w.name = "Bench";
  review::toggle_change_tracking(w.review, w);
  const std::size_t step = w.blocks.size() / kChanges;
  for (std::size_t i = 0; i < kChanges; ++i) {
    std::size_t b = i * step;
    nuv_document::BlockData edited = w.blocks[b];
    edited.text.edit() += " Edited.";
    w.blocks[b] = edited;
    ++w.revision;
    review::track_edited_blocks(w.review, w, b, edited);
  }
  w.mark_dirty_and_refresh_source();
  w.undo_stack.clear();
  return w;
}

void BM_AcceptAllChanges(benchmark::State& state) {
  const ModelOnlyWindow prepared(window_with_changes());
  for (auto _ : state) {
    state.PauseTiming();
    ModelOnlyWindow w = prepared;
    state.ResumeTiming();
    while (!w.review.state.changes.empty()) review::accept_tracked_change(w.review, w, 0);
    benchmark::DoNotOptimize(w.source);
  }
  state.counters["changes"] = static_cast<double>(kChanges);
  state.counters["source_bytes"] = static_cast<double>(prepared.source->size());
}
BENCHMARK(BM_AcceptAllChanges)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AcceptAllChangesReviewOnly(benchmark::State& state) {
  const ReviewOnlyWindow prepared(window_with_changes());
  for (auto _ : state) {
    state.PauseTiming();
    ReviewOnlyWindow w = prepared;
    state.ResumeTiming();
    while (!w.review.state.changes.empty()) review::accept_tracked_change(w.review, w, 0);
    benchmark::DoNotOptimize(w.review.state);
  }
}
BENCHMARK(BM_AcceptAllChangesReviewOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AcceptAllChangesWithSnapshots(benchmark::State& state) {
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
}
BENCHMARK(BM_AcceptAllChangesWithSnapshots)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RejectAllChanges(benchmark::State& state) {
  const ModelOnlyWindow prepared(window_with_changes());
  for (auto _ : state) {
    state.PauseTiming();
    ModelOnlyWindow w = prepared;
    state.ResumeTiming();
    while (!w.review.state.changes.empty())
      review::reject_tracked_change(w.review, w, w.review.state.changes.size() - 1);
    benchmark::DoNotOptimize(w.source);
  }
}
BENCHMARK(BM_RejectAllChanges)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
