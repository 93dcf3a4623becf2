// A forward iterator over a container read by place, for the containers that
// hold their elements in blocks or make them when read: it is the container
// and a place, and reads `container[place]`.
#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

namespace platform::base {

template <class Container>
class IndexIterator {
 public:
  using reference = decltype(std::declval<const Container&>()[std::size_t{}]);
  using value_type = std::remove_cvref_t<reference>;
  using difference_type = std::ptrdiff_t;
  using iterator_concept = std::forward_iterator_tag;
  // The standard library's older algorithms take it as a forward iterator
  // only when it reads references.
  using iterator_category =
      std::conditional_t<std::is_reference_v<reference>, std::forward_iterator_tag, std::input_iterator_tag>;

  IndexIterator() = default;
  IndexIterator(const Container* container, std::size_t at) : container_(container), at_(at) {}

  reference operator*() const { return (*container_)[at_]; }
  auto operator->() const
    requires std::is_reference_v<reference>
  {
    return &(*container_)[at_];
  }
  IndexIterator& operator++() {
    ++at_;
    return *this;
  }
  IndexIterator operator++(int) {
    IndexIterator was = *this;
    ++at_;
    return was;
  }
  friend IndexIterator operator+(IndexIterator it, difference_type n) {
    it.at_ = static_cast<std::size_t>(static_cast<difference_type>(it.at_) + n);
    return it;
  }
  friend difference_type operator-(const IndexIterator& a, const IndexIterator& b) {
    return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
  }
  friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.at_ == b.at_; }

 private:
  const Container* container_ = nullptr;
  std::size_t at_ = 0;
};

}  // namespace platform::base
