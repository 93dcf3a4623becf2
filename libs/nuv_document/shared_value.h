// Values that their copies share: a text and a list held once on the heap,
// copied by counting one more holder, and copied for real only when a
// holder that shares them writes to them.
//
// A block's text and style ranges are copied many times (the parse, the
// window's list, the block editors, undo snapshots); with these types the
// copies of a long document's blocks hold each text once.
//
// Reading goes through the read API of std::string / std::vector, or the
// const reference to the held value. Writing is explicit: edit() hands out
// the value to change, made the holder's own first. A shared value is never
// changed, so copies may be read and copied on other threads.
#pragma once

#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nuv_document {

namespace detail {

// A value on the heap with a count of its holders; none while the value is
// empty (or, for a value that cannot be empty, until it is first edited).
template <class T>
class SharedBox {
 public:
  SharedBox() = default;
  explicit SharedBox(T&& value) : held_(value.empty() ? nullptr : new Held(std::move(value))) {}
  explicit SharedBox(const T& value) : held_(value.empty() ? nullptr : new Held(value)) {}
  SharedBox(const SharedBox& other) : held_(other.held_) { hold(); }
  SharedBox(SharedBox&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
  SharedBox& operator=(const SharedBox& other) {
    if (held_ != other.held_) {
      release();
      held_ = other.held_;
      hold();
    }
    return *this;
  }
  SharedBox& operator=(SharedBox&& other) noexcept {
    if (this != &other) {
      release();
      held_ = std::exchange(other.held_, nullptr);
    }
    return *this;
  }
  ~SharedBox() { release(); }

  const T& get() const { return held_ ? held_->value : empty(); }
  // The value to change, made this holder's own first. The reference holds
  // until this box is next copied, assigned or destroyed.
  T& edit() {
    if (!held_) {
      held_ = new Held(T());
    } else if (held_->holders.load(std::memory_order_acquire) != 1) {
      Held* own = new Held(held_->value);
      release();
      held_ = own;
    }
    return held_->value;
  }
  // The value, moved out when this box is its only holder; empty after.
  T take() {
    if (!held_) return T();
    if (held_->holders.load(std::memory_order_acquire) != 1) {
      T copy = held_->value;
      release();
      return copy;
    }
    T value = std::move(held_->value);
    release();
    return value;
  }
  void reset() { release(); }
  bool same_as(const SharedBox& other) const { return held_ == other.held_; }
  bool holds_value() const { return held_ != nullptr; }

 private:
  struct Held {
    explicit Held(T&& v) : value(std::move(v)) {}
    explicit Held(const T& v) : value(v) {}
    T value;
    std::atomic<std::uint32_t> holders{1};
  };
  static const T& empty() {
    static const T kEmpty;
    return kEmpty;
  }
  void hold() {
    if (held_) held_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (held_ && held_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete held_;
    held_ = nullptr;
  }
  Held* held_ = nullptr;
};

}  // namespace detail

// A UTF-8 text shared by its copies; reads as a std::string.
class SharedString {
 public:
  using value_type = char;
  using size_type = std::size_t;
  using const_iterator = std::string::const_iterator;
  using iterator = const_iterator;
  static constexpr size_type npos = std::string::npos;

  SharedString() = default;
  SharedString(std::string text) : box_(std::move(text)) {}           // NOLINT: a text is a shared text
  SharedString(const char* text) : box_(std::string(text)) {}          // NOLINT
  SharedString(std::string_view text) : box_(std::string(text)) {}     // NOLINT

  // ---- Reading ----
  const std::string& str() const { return box_.get(); }
  operator const std::string&() const { return box_.get(); }       // NOLINT: reads as a std::string
  operator std::string_view() const { return box_.get(); }         // NOLINT

  size_type size() const { return str().size(); }
  size_type length() const { return str().size(); }
  bool empty() const { return str().empty(); }
  const char* data() const { return str().data(); }
  const char* c_str() const { return str().c_str(); }
  const_iterator begin() const { return str().begin(); }
  const_iterator end() const { return str().end(); }
  const_iterator cbegin() const { return str().cbegin(); }
  const_iterator cend() const { return str().cend(); }
  auto rbegin() const { return str().rbegin(); }
  auto rend() const { return str().rend(); }
  const char& operator[](size_type i) const { return str()[i]; }
  const char& at(size_type i) const { return str().at(i); }
  const char& front() const { return str().front(); }
  const char& back() const { return str().back(); }
  std::string substr(size_type pos = 0, size_type count = npos) const { return str().substr(pos, count); }
  template <class... A>
  size_type find(A&&... a) const { return str().find(std::forward<A>(a)...); }
  template <class... A>
  size_type rfind(A&&... a) const { return str().rfind(std::forward<A>(a)...); }
  template <class... A>
  size_type find_first_of(A&&... a) const { return str().find_first_of(std::forward<A>(a)...); }
  template <class... A>
  size_type find_last_of(A&&... a) const { return str().find_last_of(std::forward<A>(a)...); }
  template <class... A>
  size_type find_first_not_of(A&&... a) const { return str().find_first_not_of(std::forward<A>(a)...); }
  template <class... A>
  size_type find_last_not_of(A&&... a) const { return str().find_last_not_of(std::forward<A>(a)...); }
  template <class... A>
  int compare(A&&... a) const { return str().compare(std::forward<A>(a)...); }
  template <class A>
  bool starts_with(A&& a) const { return str().starts_with(std::forward<A>(a)); }
  template <class A>
  bool ends_with(A&& a) const { return str().ends_with(std::forward<A>(a)); }
  template <class A>
  bool contains(A&& a) const { return str().find(std::forward<A>(a)) != npos; }

  // ---- Writing ----
  // The text to change, this copy's own (see detail::SharedBox::edit).
  std::string& edit() { return box_.edit(); }
  // The text, moved out when no other copy shares it; empty after.
  std::string take() { return box_.take(); }
  void clear() { box_.reset(); }

  // Whether two copies share one buffer (an empty text has none).
  bool shares_buffer_with(const SharedString& other) const { return !empty() && box_.same_as(other.box_); }

  template <std::same_as<SharedString> S>
  friend bool operator==(const SharedString& a, const S& b) {
    return a.box_.same_as(b.box_) || a.str() == b.str();
  }
  friend bool operator==(const SharedString& a, std::string_view b) { return std::string_view(a.str()) == b; }
  template <std::same_as<SharedString> S>
  friend std::strong_ordering operator<=>(const SharedString& a, const S& b) {
    return a.str() <=> b.str();
  }
  friend std::strong_ordering operator<=>(const SharedString& a, std::string_view b) {
    return std::string_view(a.str()) <=> b;
  }

 private:
  detail::SharedBox<std::string> box_;
};

std::ostream& operator<<(std::ostream& out, const SharedString& text);

// A list shared by its copies; reads as a std::vector.
template <class T>
class SharedVector {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;

  SharedVector() = default;
  SharedVector(std::vector<T> items) : box_(std::move(items)) {}                // NOLINT: a list is a shared list
  SharedVector(std::initializer_list<T> items) : box_(std::vector<T>(items)) {}  // NOLINT

  // ---- Reading ----
  const std::vector<T>& list() const { return box_.get(); }
  operator const std::vector<T>&() const { return box_.get(); }  // NOLINT: reads as a std::vector
  operator std::span<const T>() const { return box_.get(); }     // NOLINT

  size_type size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const T* data() const { return list().data(); }
  const_iterator begin() const { return list().begin(); }
  const_iterator end() const { return list().end(); }
  const_iterator cbegin() const { return list().cbegin(); }
  const_iterator cend() const { return list().cend(); }
  auto rbegin() const { return list().rbegin(); }
  auto rend() const { return list().rend(); }
  const T& operator[](size_type i) const { return list()[i]; }
  const T& at(size_type i) const { return list().at(i); }
  const T& front() const { return list().front(); }
  const T& back() const { return list().back(); }

  // ---- Writing ----
  // The list to change, this copy's own (see detail::SharedBox::edit).
  std::vector<T>& edit() { return box_.edit(); }
  // The list, moved out when no other copy shares it; empty after.
  std::vector<T> take() { return box_.take(); }
  void clear() { box_.reset(); }

  template <std::same_as<SharedVector> S>
  friend bool operator==(const SharedVector& a, const S& b) {
    return a.box_.same_as(b.box_) || a.list() == b.list();
  }
  friend bool operator==(const SharedVector& a, const std::vector<T>& b) { return a.list() == b; }

 private:
  detail::SharedBox<std::vector<T>> box_;
};

}  // namespace nuv_document
