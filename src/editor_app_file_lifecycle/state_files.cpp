#include "editor_app_file_lifecycle/state_files.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "app_state/recent_files.h"

namespace nuv::file_lifecycle {

// The writes asked for and not yet done.
struct StateFileQueue::Lane {
  std::mutex mutex;
  std::condition_variable idle;
  std::deque<std::function<void()>> writes;
  bool posted = false;   // a job will take the queued writes
  bool writing = false;  // a write is being done

  // Does the queued writes until none is left; a write being done elsewhere
  // is waited for first, so that two never overlap and none overtakes one
  // queued before it.
  void run_queued(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      idle.wait(lock, [&] { return !writing; });
      if (writes.empty()) return;
      std::function<void()> write = std::move(writes.front());
      writes.pop_front();
      writing = true;
      lock.unlock();
      write();
      write = nullptr;
      lock.lock();
      writing = false;
      idle.notify_all();
    }
  }
};

StateFileQueue::StateFileQueue(Post post) : lane_(std::make_shared<Lane>()), post_(std::move(post)) {}

void StateFileQueue::queue(std::function<void()> write) {
  {
    std::lock_guard lock(lane_->mutex);
    lane_->writes.push_back(std::move(write));
    if (lane_->posted) return;
    lane_->posted = true;
  }
  post_([lane = lane_] {
    std::unique_lock lock(lane->mutex);
    lane->run_queued(lock);
    lane->posted = false;
  });
}

void StateFileQueue::finish() {
  std::unique_lock lock(lane_->mutex);
  lane_->run_queued(lock);
}

namespace {

struct StateFiles {
  std::shared_ptr<StateFileQueue> queue;
};

StateFileQueue& queue_of(ui::App& app) {
  if (!app.has_global<StateFiles>()) {
    ui::BackgroundExecutor pool = app.background();
    app.set_global(StateFiles{std::make_shared<StateFileQueue>(
        [pool](std::function<void()> job) mutable { pool.spawn(std::move(job)).detach(); })});
  }
  return *app.global<StateFiles>().queue;
}

}  // namespace

void record_opened_document(ui::App& app, std::string path) {
  queue_of(app).queue([path = std::move(path)] {
    app_state::write_last_opened_path(path);
    (void)app_state::add_recent_file(path);
  });
}

void record_saved_document(ui::App& app, std::string path) {
  // Files that already say so are not written (and flushed) again on every save.
  queue_of(app).queue([path = std::move(path)] {
    const std::string canonical = app_state::canonical_path(path);
    if (app_state::read_last_opened_path() != canonical) app_state::write_last_opened_path(path);
    auto list = app_state::recent_files_path();
    std::vector<std::string> recent = list ? app_state::read_recent_files(*list) : std::vector<std::string>{};
    if (recent.empty() || recent.front() != canonical) (void)app_state::add_recent_file(path);
  });
}

void record_last_opened_path(ui::App& app, std::string path) {
  queue_of(app).queue([path = std::move(path)] { app_state::write_last_opened_path(path); });
}

void finish_state_file_writes(ui::App& app) {
  if (StateFiles* files = app.try_global<StateFiles>()) files->queue->finish();
}

}  // namespace nuv::file_lifecycle
