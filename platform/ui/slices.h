// Work done on an entity a slice at a time between frames, so that frames
// and input get their turn in between.
#pragma once

#include <chrono>

#include "platform/ui/app.h"

namespace platform::ui {

// Work done on an entity a slice at a time between frames: `step` (T&,
// Context<T>&) does at most a slice's worth (kSliceBudget) and returns whether
// work is left; frames and input get their turn before every slice. Ends
// when no work is left or the entity is gone.
inline constexpr std::chrono::milliseconds kSliceBudget{6};
template <class T, class Step>
Task<void> run_in_slices(WeakEntity<T> self, AsyncApp async, Step step) {
  for (;;) {
    co_await async.background().spawn([] {});
    auto more = self.update(async, step);
    if (!more || !*more) co_return;
  }
}

}  // namespace platform::ui
