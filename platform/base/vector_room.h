// Room kept in an array that grows one element at a time.
#pragma once

#include <cstddef>
#include <vector>

namespace platform::base {

// Makes `v` able to hold `size` elements. When it must grow for them it
// takes room for an eighth more, so that the elements a long array gains
// afterwards do not move all of it to a larger one at once.
template <class T>
void reserve_with_room(std::vector<T>& v, std::size_t size) {
  if (v.capacity() < size) v.reserve(size + size / 8);
}

}  // namespace platform::base
