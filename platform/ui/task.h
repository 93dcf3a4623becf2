// Tasks and executors. A Task<T> is the handle of work that ends on the UI
// thread: a coroutine, a background job, a timer or an answer a backend gives
// later. Dropping a Task cancels it: a suspended coroutine frame is destroyed
// with what it awaits, a background job gets a stop request and its result is
// discarded. `detach()` lets the work run to its end without a handle.
#pragma once

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform::ui {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;
using Runnable = std::move_only_function<void()>;

// What a backend provides to run work: the UI-thread queue (thread-safe
// posting, run next turn), single-shot timers on the UI thread, and the
// background pool.
class Dispatcher {
 public:
  virtual ~Dispatcher();
  virtual void post(Runnable run) = 0;
  virtual void post_after(Duration delay, Runnable run) = 0;
  virtual void post_background(Runnable run) = 0;
  virtual TimePoint now() const = 0;
};

// A pool of max(2, cores - 1) threads for background work.
class ThreadPool {
 public:
  explicit ThreadPool(size_t threads = 0);
  ~ThreadPool();
  void post(Runnable run);
  // Jobs posted and not yet finished (queued or running).
  size_t unfinished() const;
  struct State;
 private:
  std::shared_ptr<State> state_;
};

namespace detail {

// The dispatcher of the App running on this thread.
Dispatcher* current_dispatcher();
void set_current_dispatcher(Dispatcher* d);

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

class TaskCoreBase : public std::enable_shared_from_this<TaskCoreBase> {
 public:
  TaskCoreBase();
  virtual ~TaskCoreBase();
  // Starts a coroutine that has not run yet (no-op otherwise).
  virtual void start() {}
  // Resumes a suspended coroutine (no-op for other tasks).
  virtual void resume() {}
  virtual void cancel();
  // Marks the work done and schedules the awaiting coroutine.
  void finish();
  void detach();

  bool done = false;
  bool cancelled = false;
  bool detached = false;
  std::weak_ptr<TaskCoreBase> waiter;
  Dispatcher* dispatcher = nullptr;
  std::shared_ptr<void> keep_alive;  // e.g. the callable a coroutine was made from
  std::shared_ptr<TaskCoreBase> self_ref;
};

template <class T>
class TaskCore : public TaskCoreBase {
 public:
  std::optional<Stored<T>> value;
};

// Cancels a background job when its task is dropped.
template <class T>
class JobCore : public TaskCore<T> {
 public:
  std::stop_source stop;
  void cancel() override {
    TaskCore<T>::cancel();
    stop.request_stop();
  }
};

template <class T>
class CoroCore final : public TaskCore<T> {
 public:
  std::coroutine_handle<> handle;
  bool started = false, running = false, cancel_pending = false;
  ~CoroCore() override {
    if (handle) handle.destroy();
  }
  void start() override {
    if (started) return;
    started = true;
    resume();
  }
  void resume() override {
    if (this->cancelled || !handle || handle.done()) return;
    auto keep = this->shared_from_this();
    running = true;
    handle.resume();
    running = false;
    if (cancel_pending) destroy_frame();
  }
  void cancel() override {
    TaskCore<T>::cancel();
    if (running) cancel_pending = true;
    else destroy_frame();
  }
  void destroy_frame() {
    auto h = std::exchange(handle, {});
    if (h) h.destroy();
  }
};

struct PromiseLink {
  TaskCoreBase* core = nullptr;
};

struct FinalAwaiter {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const noexcept {
    h.promise().core->finish();
  }
  void await_resume() const noexcept {}
};

}  // namespace detail

template <class T>
class Task;

namespace detail {

template <class T>
struct PromiseBase : PromiseLink {
  std::suspend_always initial_suspend() noexcept { return {}; }
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { std::terminate(); }
  Task<T> get_return_object();
};

template <class T>
struct Promise : PromiseBase<T> {
  template <class U>
  void return_value(U&& v) {
    static_cast<TaskCore<T>*>(this->core)->value.emplace(std::forward<U>(v));
  }
};

template <>
struct Promise<void> : PromiseBase<void> {
  void return_void() { static_cast<TaskCore<void>*>(this->core)->value.emplace(); }
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using value_type = T;

  Task() = default;
  explicit Task(std::shared_ptr<detail::TaskCore<T>> core) : core_(std::move(core)) {}
  Task(Task&&) noexcept = default;
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      cancel();
      core_ = std::move(o.core_);
    }
    return *this;
  }
  ~Task() { cancel(); }

  // A task that is already done with `value`.
  template <class U = T>
    requires(!std::is_void_v<U>)
  static Task ready(U value) {
    auto c = std::make_shared<detail::TaskCore<T>>();
    c->value.emplace(std::move(value));
    c->done = true;
    return Task(std::move(c));
  }
  static Task ready()
    requires std::is_void_v<T>
  {
    auto c = std::make_shared<detail::TaskCore<T>>();
    c->value.emplace();
    c->done = true;
    return Task(std::move(c));
  }

  bool valid() const { return core_ != nullptr; }
  bool is_ready() const { return core_ && core_->done; }
  // The result once ready.
  const detail::Stored<T>& result() const { return *core_->value; }
  detail::Stored<T> take() { return std::move(*core_->value); }

  // Keeps the work running without this handle.
  void detach() {
    if (core_) core_->detach();
    core_.reset();
  }
  // Cancels now (same as dropping the task).
  void cancel() {
    if (core_) {
      auto c = std::move(core_);
      if (!c->done) c->cancel();
    }
  }

  struct Awaiter {
    std::shared_ptr<detail::TaskCore<T>> core;
    bool await_ready() const noexcept { return core->done; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
      core->waiter = h.promise().core->weak_from_this();
      core->start();
    }
    T await_resume() {
      if constexpr (!std::is_void_v<T>) return std::move(*core->value);
    }
  };
  // Awaiting an empty task waits forever (until the awaiting flow is dropped).
  Awaiter operator co_await() && { return Awaiter{core_ ? core_ : std::make_shared<detail::TaskCore<T>>()}; }
  Awaiter operator co_await() & { return Awaiter{core_ ? core_ : std::make_shared<detail::TaskCore<T>>()}; }

  const std::shared_ptr<detail::TaskCore<T>>& core() const { return core_; }

 private:
  std::shared_ptr<detail::TaskCore<T>> core_;
};

namespace detail {
template <class T>
Task<T> PromiseBase<T>::get_return_object() {
  auto c = std::make_shared<CoroCore<T>>();
  c->handle = std::coroutine_handle<Promise<T>>::from_promise(static_cast<Promise<T>&>(*this));
  this->core = c.get();
  return Task<T>(std::move(c));
}

template <class R>
struct TaskResult;
template <class R>
struct TaskResult<Task<R>> {
  using type = R;
};
}  // namespace detail

// Completes a Task later (a dialog answer, a backend event). Call on the UI
// thread.
template <class T>
class TaskCompleter {
 public:
  TaskCompleter() = default;
  explicit TaskCompleter(std::shared_ptr<detail::TaskCore<T>> core) : core_(std::move(core)) {}
  // True when the task was dropped: the work may stop.
  bool is_cancelled() const { return !core_ || core_->cancelled; }
  template <class... U>
  void complete(U&&... v) {
    if (!core_ || core_->cancelled || core_->done) return;
    core_->value.emplace(std::forward<U>(v)...);
    core_->finish();
  }

 private:
  std::shared_ptr<detail::TaskCore<T>> core_;
};

template <class T>
std::pair<Task<T>, TaskCompleter<T>> make_task_completer() {
  auto c = std::make_shared<detail::TaskCore<T>>();
  return {Task<T>(c), TaskCompleter<T>(c)};
}

// Runs work on the background pool; the task completes on the UI thread.
//
// GCC 12 mishandles a capturing lambda that is a temporary inside a
// co_await expression (its captures are destroyed twice), so start the job
// in its own statement:
//   auto job = cx.background().spawn([snap = std::move(snap)] { return export_pdf(snap); });
//   auto pdf = co_await std::move(job);
class BackgroundExecutor {
 public:
  explicit BackgroundExecutor(Dispatcher* d) : d_(d) {}

  template <class Fn>
  auto spawn(Fn&& fn) {
    using F = std::decay_t<Fn>;
    F f(std::forward<Fn>(fn));
    constexpr bool with_stop = std::is_invocable_v<F&, std::stop_token>;
    using R = std::conditional_t<with_stop, std::invoke_result<F&, std::stop_token>,
                                 std::invoke_result<F&>>::type;
    auto core = std::make_shared<detail::JobCore<R>>();
    core->dispatcher = d_;
    Dispatcher* d = d_;
    if (!d) return Task<R>(std::move(core));  // no App: never completes
    d_->post_background([core, d, f = std::move(f), token = core->stop.get_token()]() mutable {
      if (token.stop_requested()) return;
      auto deliver = [&](auto run) {
        d->post([core, run = std::move(run)]() mutable {
          if (core->cancelled || core->done) return;
          run();
          core->finish();
        });
      };
      if constexpr (std::is_void_v<R>) {
        if constexpr (with_stop) f(token); else f();
        deliver([core] { core->value.emplace(); });
      } else {
        R r = [&] { if constexpr (with_stop) return f(token); else return f(); }();
        deliver([core, r = std::move(r)]() mutable { core->value.emplace(std::move(r)); });
      }
    });
    return Task<R>(std::move(core));
  }

  Dispatcher* dispatcher() const { return d_; }

 private:
  Dispatcher* d_;
};

// Runs coroutines on the UI thread; a spawned coroutine starts next turn.
class ForegroundExecutor {
 public:
  explicit ForegroundExecutor(Dispatcher* d) : d_(d) {}

  template <class R>
  Task<R> spawn(Task<R> task, std::shared_ptr<void> keep_alive = {}) {
    if (!task.core()) return task;
    task.core()->keep_alive = std::move(keep_alive);
    std::weak_ptr<detail::TaskCore<R>> weak = task.core();
    d_->post([weak] {
      if (auto c = weak.lock()) c->start();
    });
    return task;
  }
  // A task done after `delay` (a single-shot timer).
  Task<void> timer(Duration delay) const;
  Dispatcher* dispatcher() const { return d_; }

 private:
  Dispatcher* d_;
};

}  // namespace platform::ui
