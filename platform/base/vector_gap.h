// Opening and closing a gap in a long array. Putting an element near the top
// of an array of millions moves every element after it: the move is cut into
// a few parts that move side by side, each within its own stretch.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "platform/base/side_by_side.h"

namespace platform::base {

namespace detail {

// How many parts a move of `count` elements of `size` bytes each is cut
// into: one for a short move; each part at least 4 MB, and twice `gap`.
inline std::size_t move_parts(std::size_t count, std::size_t size, std::size_t gap) {
  constexpr std::size_t kLeastBytes = std::size_t{4} << 20;
  return part_count(count, std::max(std::max<std::size_t>(kLeastBytes / size, 1), 2 * gap));
}

}  // namespace detail

// Makes room for `gap` elements at `at` (up to v.size()): the elements from
// `at` on move `gap` places later, and those left at [at, at + gap) are
// moved-from, for the caller to assign.
template <class V>
void open_gap(V& v, std::size_t at, std::size_t gap) {
  using T = typename V::value_type;
  if (gap == 0) return;
  const std::size_t n = v.size(), count = n - at;
  v.resize(n + gap);
  T* data = v.data();
  const std::size_t parts = detail::move_parts(count, sizeof(T), gap);
  if (parts < 2) {
    std::move_backward(data + at, data + n, data + n + gap);
    return;
  }
  // Each part moves within its own stretch all but its last `gap`
  // elements, which it keeps aside; once every part is done they go to the
  // head of the next stretch, moved on already (or to the array's new end).
  std::vector<std::vector<T>> aside(parts);
  auto end_of = [&](std::size_t p) { return at + count * (p + 1) / parts; };
  side_by_side(parts, parts, [&](std::size_t p) {
    T* first = data + at + count * p / parts;
    T* last = data + end_of(p);
    aside[p].assign(std::make_move_iterator(last - gap), std::make_move_iterator(last));
    std::move_backward(first, last - gap, last);
  });
  for (std::size_t p = 0; p < parts; ++p) std::move(aside[p].begin(), aside[p].end(), data + end_of(p));
}

// Takes out the `gap` elements at `at`: those after them move `gap` places
// earlier, and the array shrinks.
template <class V>
void close_gap(V& v, std::size_t at, std::size_t gap) {
  using T = typename V::value_type;
  if (gap == 0) return;
  const std::size_t n = v.size(), from = at + gap, count = n - from;
  T* data = v.data();
  const std::size_t parts = detail::move_parts(count, sizeof(T), gap);
  if (parts < 2) {
    std::move(data + from, data + n, data + at);
  } else {
    // Each part moves within its own stretch all but its first `gap`
    // elements, which it keeps aside for the tail of the stretch before.
    std::vector<std::vector<T>> aside(parts);
    auto start_of = [&](std::size_t p) { return from + count * p / parts; };
    side_by_side(parts, parts, [&](std::size_t p) {
      T* first = data + start_of(p);
      T* last = data + start_of(p + 1);
      aside[p].assign(std::make_move_iterator(first), std::make_move_iterator(first + gap));
      std::move(first + gap, last, first);
    });
    for (std::size_t p = 0; p < parts; ++p) std::move(aside[p].begin(), aside[p].end(), data + start_of(p) - gap);
  }
  v.resize(n - gap);
}

}  // namespace platform::base
