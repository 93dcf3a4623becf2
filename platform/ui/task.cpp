#include "platform/ui/task.h"

#include "platform/ui/detached.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::ui {

namespace detail {
namespace {

// Detached tasks by dispatcher. Kept apart from the dispatcher so that a
// backend needs nothing for them; a lock, as a task may end or be detached
// while a background thread posts.
struct DetachedTasks {
  std::mutex mutex;
  std::map<const Dispatcher*, std::map<const TaskCoreBase*, std::shared_ptr<TaskCoreBase>>> by_dispatcher;
};

DetachedTasks& detached_tasks() {
  static DetachedTasks* tasks = new DetachedTasks;  // outlives every App
  return *tasks;
}

}  // namespace

void keep_detached(Dispatcher& d, std::shared_ptr<TaskCoreBase> task) {
  auto& all = detached_tasks();
  std::lock_guard lock(all.mutex);
  const TaskCoreBase* key = task.get();
  all.by_dispatcher[&d].emplace(key, std::move(task));
}

std::shared_ptr<TaskCoreBase> release_detached(Dispatcher& d, const TaskCoreBase* task) {
  auto& all = detached_tasks();
  std::lock_guard lock(all.mutex);
  auto tasks = all.by_dispatcher.find(&d);
  if (tasks == all.by_dispatcher.end()) return nullptr;
  auto it = tasks->second.find(task);
  if (it == tasks->second.end()) return nullptr;
  auto held = std::move(it->second);
  tasks->second.erase(it);
  if (tasks->second.empty()) all.by_dispatcher.erase(tasks);
  return held;
}

void drop_detached(Dispatcher& d) {
  auto& all = detached_tasks();
  for (;;) {
    std::map<const TaskCoreBase*, std::shared_ptr<TaskCoreBase>> pending;
    {
      std::lock_guard lock(all.mutex);
      auto tasks = all.by_dispatcher.find(&d);
      if (tasks == all.by_dispatcher.end()) return;
      pending = std::move(tasks->second);
      all.by_dispatcher.erase(tasks);
    }
    // Cancelling destroys the frames, and letting go of the tasks the
    // callables they were made from; either may detach another task.
    for (auto& [key, task] : pending) {
      task->detached = false;
      if (!task->done) task->cancel();
    }
  }
}

}  // namespace detail

// A dispatcher that goes before its App let go of its tasks (or one used
// without an App) leaves none behind.
Dispatcher::~Dispatcher() { detail::drop_detached(*this); }

struct ThreadPool::State {
  std::mutex mutex;
  std::condition_variable_any ready;
  std::deque<Runnable> jobs;
  size_t running = 0;
  std::vector<std::jthread> threads;
};

ThreadPool::ThreadPool(size_t threads) : state_(std::make_shared<State>()) {
  if (threads == 0) {
    size_t cores = std::thread::hardware_concurrency();
    threads = std::max<size_t>(2, cores > 1 ? cores - 1 : 1);
  }
  for (size_t i = 0; i < threads; ++i) {
    state_->threads.emplace_back([s = state_.get()](std::stop_token stop) {
      for (;;) {
        Runnable job;
        {
          std::unique_lock lock(s->mutex);
          if (!s->ready.wait(lock, stop, [&] { return !s->jobs.empty(); })) return;
          job = std::move(s->jobs.front());
          s->jobs.pop_front();
          ++s->running;
        }
        job();
        job = nullptr;
        std::lock_guard lock(s->mutex);
        --s->running;
      }
    });
  }
}

ThreadPool::~ThreadPool() {
  for (auto& t : state_->threads) t.request_stop();
  state_->ready.notify_all();
  state_->threads.clear();  // joins
}

size_t ThreadPool::unfinished() const {
  std::lock_guard lock(state_->mutex);
  return state_->jobs.size() + state_->running;
}

void ThreadPool::post(Runnable run) {
  {
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(run));
  }
  state_->ready.notify_one();
}

namespace detail {

namespace {
thread_local Dispatcher* g_dispatcher = nullptr;
}

Dispatcher* current_dispatcher() { return g_dispatcher; }
void set_current_dispatcher(Dispatcher* d) { g_dispatcher = d; }

TaskCoreBase::TaskCoreBase() : dispatcher(g_dispatcher) {}
TaskCoreBase::~TaskCoreBase() = default;

void TaskCoreBase::cancel() { cancelled = true; }

void TaskCoreBase::finish() {
  done = true;
  if (auto w = waiter.lock()) {
    if (dispatcher) {
      dispatcher->post([weak = std::weak_ptr<TaskCoreBase>(w)] {
        if (auto c = weak.lock()) c->resume();
      });
    } else {
      w->resume();
    }
  }
  if (detached) {
    detached = false;
    // The hold goes last: it may be all that keeps this task.
    auto release = dispatcher ? release_detached(*dispatcher, this) : std::move(self_ref);
  }
}

void TaskCoreBase::detach() {
  if (done || detached) return;
  detached = true;
  if (dispatcher) keep_detached(*dispatcher, shared_from_this());
  else self_ref = shared_from_this();
}

}  // namespace detail

Task<void> ForegroundExecutor::timer(Duration delay) const {
  auto core = std::make_shared<detail::TaskCore<void>>();
  core->dispatcher = d_;
  if (!d_) return Task<void>(std::move(core));
  d_->post_after(delay, [weak = std::weak_ptr<detail::TaskCore<void>>(core)] {
    auto c = weak.lock();
    if (!c || c->cancelled || c->done) return;
    c->value.emplace();
    c->finish();
  });
  return Task<void>(std::move(core));
}

}  // namespace platform::ui
