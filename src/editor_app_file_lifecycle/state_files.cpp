// The per-user state files that opening, saving and moving a document
// record (the last opened path and the recent documents), written on the
// background pool one after another.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "app_state/recent_files.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"

namespace nuv::file_lifecycle {

namespace {

// The writes asked for and not yet done, run one at a time in the order
// they were queued: by one job on the pool at a time, or by a caller that
// waits for them all.
struct StateFileLane {
  std::mutex mutex;
  std::condition_variable idle;
  std::deque<std::function<void()>> writes;
  bool posted = false;   // a job on the pool will take the queued writes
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

struct StateFiles {
  std::shared_ptr<StateFileLane> lane = std::make_shared<StateFileLane>();
};

std::shared_ptr<StateFileLane> lane_of(ui::App& app) {
  if (!app.has_global<StateFiles>()) app.set_global(StateFiles{});
  return app.global<StateFiles>().lane;
}

void queue_state_write(ui::App& app, std::function<void()> write) {
  std::shared_ptr<StateFileLane> lane = lane_of(app);
  {
    std::lock_guard lock(lane->mutex);
    lane->writes.push_back(std::move(write));
    if (lane->posted) return;
    lane->posted = true;
  }
  app.background()
      .spawn([lane] {
        std::unique_lock lock(lane->mutex);
        lane->run_queued(lock);
        lane->posted = false;
      })
      .detach();
}

}  // namespace

void record_opened_document(ui::App& app, std::string path) {
  queue_state_write(app, [path = std::move(path)] {
    app_state::write_last_opened_path(path);
    (void)app_state::add_recent_file(path);
  });
}

void record_saved_document(ui::App& app, std::string path) {
  // Files that already say so are not written (and flushed) again on every save.
  queue_state_write(app, [path = std::move(path)] {
    const std::string canonical = app_state::canonical_path(path);
    if (app_state::read_last_opened_path() != canonical) app_state::write_last_opened_path(path);
    auto list = app_state::recent_files_path();
    std::vector<std::string> recent = list ? app_state::read_recent_files(*list) : std::vector<std::string>{};
    if (recent.empty() || recent.front() != canonical) (void)app_state::add_recent_file(path);
  });
}

void record_last_opened_path(ui::App& app, std::string path) {
  queue_state_write(app, [path = std::move(path)] { app_state::write_last_opened_path(path); });
}

void finish_state_file_writes(ui::App& app) {
  StateFiles* files = app.try_global<StateFiles>();
  if (!files) return;
  std::shared_ptr<StateFileLane> lane = files->lane;
  std::unique_lock lock(lane->mutex);
  lane->run_queued(lock);
}

}  // namespace nuv::file_lifecycle
