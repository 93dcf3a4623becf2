// The detached tasks of a dispatcher. A detached task has no handle, so its
// dispatcher holds it until it ends; the App drops the ones still waiting
// (on a timer, a dialog, a job) when it shuts down, so that their frames and
// what those hold (entities, windows, the callable they were made from) go
// with it.
#pragma once

#include <memory>

#include "platform/ui/task.h"

namespace platform::ui::detail {

void keep_detached(Dispatcher& d, std::shared_ptr<TaskCoreBase> task);
// Hands back the hold on a detached task that has ended (empty if none).
std::shared_ptr<TaskCoreBase> release_detached(Dispatcher& d, const TaskCoreBase* task);
// Cancels every detached task of `d` still pending, destroying its suspended
// frame; tasks detached while they go are dropped too.
void drop_detached(Dispatcher& d);

}  // namespace platform::ui::detail
