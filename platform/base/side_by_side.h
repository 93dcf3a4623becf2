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

// How many parts a pass over `n` elements is cut into to run side by side:
// each at least `least` long, at most four, and no more than the machine's
// threads (one for a short pass).
inline std::size_t part_count(std::size_t n, std::size_t least) {
  constexpr std::size_t kMostParts = 4;
  // Read once: the count is read from the system's files each time it is asked.
  static const std::size_t threads = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
  return std::clamp<std::size_t>(n / std::max<std::size_t>(least, 1), 1, std::min(kMostParts, threads));
}

// Runs f(part, from, to) over [0, n) cut into `parts` stretches in order,
// side by side; one part runs on the calling thread alone.
template <class F>
void in_parts(std::size_t n, std::size_t parts, F&& f) {
  if (parts < 2) return f(std::size_t{0}, std::size_t{0}, n);
  side_by_side(parts, parts, [&](std::size_t p) { f(p, n * p / parts, n * (p + 1) / parts); });
}

}  // namespace platform::base
