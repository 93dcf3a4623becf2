// The debounced background build that both diagram editors run for their
// pictures: wait a little, give up when the editor is gone or a newer request
// superseded this one, build on the background executor, hand the result back
// on the editor's thread.
#pragma once

#include <chrono>
#include <utility>

#include "platform/ui/ui.h"

namespace flowchart_editor {

// `still_current(editor)` tells whether this request is the latest one;
// `build(job)` runs off the editor's thread; `apply(editor, result, cx)`
// receives what it built.
template <class Editor, class Job, class Build, class StillCurrent, class Apply>
platform::ui::Task<void> debounced_build(platform::ui::WeakEntity<Editor> self, platform::ui::AsyncApp async,
                                         std::chrono::milliseconds delay, Job job, Build build,
                                         StillCurrent still_current, Apply apply) {
  co_await async.timer(delay);
  auto current = self.update(async, [&still_current](Editor& e, platform::ui::Context<Editor>&) {
    return still_current(e);
  });
  if (!current || !*current) co_return;  // closed, or superseded by a newer request
  auto building = async.background().spawn([job = std::move(job), build] { return build(job); });
  auto result = co_await std::move(building);
  self.update(async, [&result, &apply](Editor& e, platform::ui::Context<Editor>& c) { apply(e, std::move(result), c); });
}

}  // namespace flowchart_editor
