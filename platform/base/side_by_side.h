// Running independent pieces of work on several threads at once.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::base {

// Runs f(0) .. f(count - 1) side by side: the calling thread and up to
// `threads` - 1 others take them in order, each the next one left as soon as
// it is free (0 threads: one per piece). When no further thread can be
// started, fewer take the work. An exception thrown by one piece is thrown
// again once all are over.
template <class F>
void side_by_side(std::size_t count, std::size_t threads, F&& f) {
  if (count == 0) return;
  std::vector<std::exception_ptr> failures(count);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k = next.fetch_add(1); k < count; k = next.fetch_add(1)) {
      try {
        f(k);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    }
  };
  const std::size_t workers = threads == 0 ? count : std::clamp<std::size_t>(threads, 1, count);
  std::vector<std::thread> helpers;
  helpers.reserve(workers - 1);
  for (std::size_t k = 1; k < workers; ++k) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
  for (const std::exception_ptr& e : failures) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace platform::base
