#include "platform/ui/task.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::ui {

Dispatcher::~Dispatcher() = default;

struct ThreadPool::State {
  std::mutex mutex;
  std::condition_variable_any ready;
  std::deque<Runnable> jobs;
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
        }
        job();
      }
    });
  }
}

ThreadPool::~ThreadPool() {
  for (auto& t : state_->threads) t.request_stop();
  state_->ready.notify_all();
  state_->threads.clear();  // joins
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
    auto release = std::move(self_ref);
  }
}

void TaskCoreBase::detach() {
  if (done) return;
  detached = true;
  self_ref = shared_from_this();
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
