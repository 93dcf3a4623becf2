// Runs a piece of a test on a thread of its own with a small stack, so that
// a walk whose stack use grows with its input fails on a small input (the
// process ends) instead of passing until a large one comes.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>

#if defined(_WIN32)
#include <thread>
#else
#include <pthread.h>
#endif

namespace nuv_document::testing_support {

inline constexpr std::size_t kSmallStack = 256 * 1024;

// Calls `work` on a thread with a stack of `stack_bytes`; an exception it
// throws is thrown again here.
inline void run_with_small_stack(const std::function<void()>& work, std::size_t stack_bytes = kSmallStack) {
  struct Call {
    const std::function<void()>* work;
    std::exception_ptr error;
  } call{&work, nullptr};
#if defined(_WIN32)
  // Here the work runs on a thread of the default stack size.
  (void)stack_bytes;
  std::thread([&] {
    try {
      work();
    } catch (...) {
      call.error = std::current_exception();
    }
  }).join();
#else
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) throw std::runtime_error("no thread attributes");
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  int made = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        auto* c = static_cast<Call*>(arg);
        try {
          (*c->work)();
        } catch (...) {
          c->error = std::current_exception();
        }
        return nullptr;
      },
      &call);
  pthread_attr_destroy(&attr);
  if (made != 0) throw std::runtime_error("no thread with a small stack");
  pthread_join(thread, nullptr);
#endif
  if (call.error) std::rethrow_exception(call.error);
}

}  // namespace nuv_document::testing_support
