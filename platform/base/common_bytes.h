// How many bytes two texts share at their start and at their end, compared
// a page at a time and then a byte: what an edit left alone, found without
// walking all of a long text byte by byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace platform::base {

// How many bytes `a` and `b` share at their start.
inline std::size_t common_head(std::string_view a, std::string_view b) {
  constexpr std::size_t kStep = 4096;
  const std::size_t limit = std::min(a.size(), b.size());
  std::size_t at = 0;
  while (at + kStep <= limit && std::memcmp(a.data() + at, b.data() + at, kStep) == 0) at += kStep;
  while (at < limit && a[at] == b[at]) ++at;
  return at;
}

// How many bytes `a` and `b` share at their end, at most `limit`.
inline std::size_t common_tail(std::string_view a, std::string_view b, std::size_t limit) {
  constexpr std::size_t kStep = 4096;
  std::size_t n = 0;
  while (n + kStep <= limit &&
         std::memcmp(a.data() + a.size() - n - kStep, b.data() + b.size() - n - kStep, kStep) == 0)
    n += kStep;
  while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

}  // namespace platform::base
