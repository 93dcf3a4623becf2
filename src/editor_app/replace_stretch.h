// A stretch of an array replaced by other elements in one move of the
// elements after it, and room kept for such replacements.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/base/vector_gap.h"
#include "platform/base/vector_room.h"

namespace nuv::editor_app {

// The `count` elements of `v` (a vector or a string) from `at` replaced by
// those of [from, to): the elements after them move once, however many come
// and go, a long array in a few parts at once.
template <class V, class It>
void replace_stretch(V& v, std::size_t at, std::size_t count, It from, It to) {
  const std::size_t n = static_cast<std::size_t>(std::distance(from, to)), both = std::min(count, n);
  for (std::size_t k = 0; k < both; ++k, ++from) v[at + k] = *from;
  if (n > count) {
    platform::base::open_gap(v, at + both, n - both);
    for (std::size_t k = both; k < n; ++k, ++from) v[at + k] = *from;
  } else {
    platform::base::close_gap(v, at + n, count - n);
  }
}

// `value` put at `at`, and the element at `at` taken out, as by insert and
// erase, a long array moved in a few parts at once.
template <class V, class T>
void insert_at(V& v, std::size_t at, T&& value) {
  platform::base::open_gap(v, at, 1);
  v[at] = std::forward<T>(value);
}
template <class V>
void erase_at(V& v, std::size_t at) {
  platform::base::close_gap(v, at, 1);
}

// Room for what a long document's first edits add, by the growth rule of
// reserve_with_room: they do not move the whole array to a larger one.
template <class T>
void keep_room(std::vector<T>& v) {
  platform::base::reserve_with_room(v, v.size() + 16);
}

}  // namespace nuv::editor_app
