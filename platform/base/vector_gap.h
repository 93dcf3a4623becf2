// Opening and closing a gap in a long array. Putting an element near the top
// of an array of millions moves every element after it: the move is cut into
// a few parts that move side by side, each within its own stretch.
//
// Elements that are handles (a pointer or two to what they hold, nothing
// pointing back at the element itself) move as bytes, as plain values do,
// rather than one move assignment each: a type says it is such a handle by
// declaring `using moves_as_bytes = void;`, which promises that
// - its bytes copied to another place are the same value there, the place
//   left then being overwritten or made anew without its destructor running;
// - a default-made value holds nothing (its destructor frees nothing).
// The standard library's owning pointers are such handles too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/base/side_by_side.h"

namespace platform::base {

template <class T>
inline constexpr bool kMarkedToMoveAsBytes = requires { typename T::moves_as_bytes; };
template <class T>
inline constexpr bool kMarkedToMoveAsBytes<std::shared_ptr<T>> = true;
template <class T>
inline constexpr bool kMarkedToMoveAsBytes<std::unique_ptr<T>> = true;

// A type whose values move as bytes (see above); plain values need no mark.
template <class T>
concept MovesAsBytes =
    !std::is_trivially_copyable_v<T> && kMarkedToMoveAsBytes<T> && std::is_nothrow_default_constructible_v<T>;

namespace detail {

// How many parts a move of `count` elements of `size` bytes each is cut
// into: one for a short move; each part at least 4 MB, and twice `gap`.
inline std::size_t move_parts(std::size_t count, std::size_t size, std::size_t gap) {
  constexpr std::size_t kLeastBytes = std::size_t{4} << 20;
  return part_count(count, std::max(std::max<std::size_t>(kLeastBytes / size, 1), 2 * gap));
}

// Moves the `count` elements from `at` `gap` places later, into room that
// the array holds already; those left at [at, at + gap) are moved-from.
template <class T>
void move_later(T* data, std::size_t at, std::size_t count, std::size_t gap) {
  const std::size_t n = at + count;
  const std::size_t parts = move_parts(count, sizeof(T), gap);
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

// Moves the `count` elements from `from` `gap` places earlier, over
// elements already moved from.
template <class T>
void move_earlier(T* data, std::size_t from, std::size_t count, std::size_t gap) {
  const std::size_t at = from - gap, n = from + count;
  const std::size_t parts = move_parts(count, sizeof(T), gap);
  if (parts < 2) {
    std::move(data + from, data + n, data + at);
    return;
  }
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

template <class T>
unsigned char* bytes_of(T* data) {
  return reinterpret_cast<unsigned char*>(static_cast<void*>(data));
}

}  // namespace detail

// Makes room for `gap` elements at `at` (up to v.size()): the elements from
// `at` on move `gap` places later, and those left at [at, at + gap) are
// moved-from (default-made for a type that moves as bytes), for the caller
// to assign.
template <class V>
void open_gap(V& v, std::size_t at, std::size_t gap) {
  using T = typename V::value_type;
  if (gap == 0) return;
  const std::size_t n = v.size(), count = n - at;
  v.resize(n + gap);
  T* data = v.data();
  if constexpr (MovesAsBytes<T>) {
    // The default-made values at the new end hold nothing: the bytes moved
    // there overwrite them, and the places left take default-made values
    // over the bytes that moved on.
    detail::move_later(detail::bytes_of(data), at * sizeof(T), count * sizeof(T), gap * sizeof(T));
    for (std::size_t k = at; k < at + gap; ++k) ::new (static_cast<void*>(data + k)) T();
  } else {
    detail::move_later(data, at, count, gap);
  }
}

// Takes out the `gap` elements at `at`: those after them move `gap` places
// earlier, and the array shrinks.
template <class V>
void close_gap(V& v, std::size_t at, std::size_t gap) {
  using T = typename V::value_type;
  if (gap == 0) return;
  const std::size_t n = v.size(), from = at + gap, count = n - from;
  T* data = v.data();
  if constexpr (MovesAsBytes<T>) {
    // The values taken out let go of what they hold, and the bytes after
    // them move over them; the places left at the end take default-made
    // values over the bytes that moved on, which the shrink then ends.
    for (std::size_t k = at; k < from; ++k) data[k] = T();
    detail::move_earlier(detail::bytes_of(data), from * sizeof(T), count * sizeof(T), gap * sizeof(T));
    for (std::size_t k = n - gap; k < n; ++k) ::new (static_cast<void*>(data + k)) T();
  } else {
    detail::move_earlier(data, from, count, gap);
  }
  v.resize(n - gap);
}

}  // namespace platform::base
