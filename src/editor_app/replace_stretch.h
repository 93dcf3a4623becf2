// A stretch of a vector replaced by other elements in one move of the
// elements after it, and room kept for such replacements.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "platform/base/vector_room.h"

namespace nuv::editor_app {

// The `count` elements of `v` from `at` replaced by those of [from, to): the
// elements after them move once, however many come and go.
template <class T, class It>
void replace_stretch(std::vector<T>& v, std::size_t at, std::size_t count, It from, It to) {
  const std::size_t n = static_cast<std::size_t>(std::distance(from, to)), both = std::min(count, n);
  const auto start = v.begin() + static_cast<std::ptrdiff_t>(at);
  for (std::size_t k = 0; k < both; ++k, ++from) start[static_cast<std::ptrdiff_t>(k)] = *from;
  if (n > count) v.insert(start + static_cast<std::ptrdiff_t>(both), from, to);
  else v.erase(start + static_cast<std::ptrdiff_t>(n), start + static_cast<std::ptrdiff_t>(count));
}

// Room for what a long document's first edits add, by the growth rule of
// reserve_with_room: they do not move the whole array to a larger one.
template <class T>
void keep_room(std::vector<T>& v) {
  platform::base::reserve_with_room(v, v.size() + 16);
}

}  // namespace nuv::editor_app
