// The tracked structural keys the typing and view benchmarks time in a
// rich document that is one long bulleted list: a Return at an item's end,
// the BackSpace that joins the empty item back, the undo of a Return and its
// redo. The keys that set up each timed one, and put it back, are not timed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "../tests/window.h"

namespace nuv::editor_app {

enum TrackedKey { TrackedReturn = 0, TrackedJoin = 1, TrackedUndo = 2, TrackedRedo = 3 };

// A rich document of about `bytes`: front matter, a heading, one list.
inline std::string long_tracked_list(std::size_t bytes) {
  std::string text = "---\ntitle: Big\n---\n# Big\n\n";
  for (std::size_t k = 0; text.size() < bytes; ++k)
    text += "- item " + std::to_string(k) + " the quick brown fox jumps over the lazy dog\n";
  return text;
}

// Times `key` at block 5 of `f`'s document (tracking on), each round ended
// by `settle` (the work after the key that the benchmark counts).
template <class Settle>
void time_tracked_key(benchmark::State& state, testing::WindowFixture& f, TrackedKey key, Settle settle) {
  const std::size_t at = 5;
  const std::size_t end = f.block(at).text.size();
  auto split = [&] { f.emit(at, block_editor::events::SplitBlock{end}); };
  // The first tracked key after opening, untimed.
  split();
  settle();
  f.undo();
  settle();
  const std::string before = f.source();
  for (auto _ : state) {
    state.PauseTiming();
    if (key != TrackedReturn) split();
    if (key == TrackedRedo) f.undo();
    settle();
    state.ResumeTiming();
    switch (key) {
      case TrackedReturn: split(); break;
      case TrackedJoin: f.emit(at + 1, block_editor::events::MergeWithPrevious{}); break;
      case TrackedUndo: f.undo(); break;
      case TrackedRedo: f.redo(); break;
    }
    settle();
    state.PauseTiming();
    if (key == TrackedReturn || key == TrackedRedo) f.undo();
    settle();
    state.ResumeTiming();
  }
  if (!f.w().review_state.tracking) state.SkipWithError("tracking went off");
  if (f.source() != before) state.SkipWithError("the keys did not give the text back");
  state.counters["blocks"] = static_cast<double>(f.block_count());
}

}  // namespace nuv::editor_app
