// Values that their copies share: a text and a list held once on the heap,
// copied by counting one more holder, and copied for real only when a
// holder that shares them writes to them.
//
// A block's text and style ranges are copied many times (the parse, the
// window's list, the block editors, undo snapshots); with these types the
// copies of a long document's blocks hold each text once.
//
// A text or a list made from a value is held frozen: in one allocation, a
// count of holders and the size followed by the items. Writing is explicit:
// edit() hands out a std::string / std::vector to change, the holder's own,
// which the value keeps from then on (its later copies share that one until
// one of them writes); only the values being edited pay for the second
// allocation. A shared value is never changed, so copies may be read and
// copied on other threads.
#pragma once

#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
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

// The items of a text (Value = std::string) or a list (std::vector<T>) that
// its copies share, in one of two forms, told apart by the low bit of the
// pointer:
// - frozen: one allocation, {holders, size, items[size]} (a text's items
//   followed by a NUL), never changed: the form of a value made from items;
// - editable: a box holding a real Value, handed out by edit().
// Nothing is held while there are no items (until the first edit()).
template <class Value>
class SharedItems {
 public:
  using Item = typename Value::value_type;

  SharedItems() = default;
  // A copy of n items from `first` (a pointer, or a move iterator to take
  // the items over).
  template <class It>
  SharedItems(It first, std::size_t n) : bits_(freeze(first, n)) {}
  SharedItems(const SharedItems& other) : bits_(other.bits_) { hold(); }
  SharedItems(SharedItems&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
  SharedItems& operator=(const SharedItems& other) {
    if (bits_ != other.bits_) {
      other.hold();
      release();
      bits_ = other.bits_;
    }
    return *this;
  }
  SharedItems& operator=(SharedItems&& other) noexcept {
    if (this != &other) {
      release();
      bits_ = std::exchange(other.bits_, 0);
    }
    return *this;
  }
  ~SharedItems() { release(); }

  // A text's items are followed by a NUL, also while there are none.
  const Item* data() const {
    if (bits_ == 0) {
      if constexpr (kText) return "";
      return nullptr;
    }
    return editable_form() ? editable()->value.data() : items(frozen());
  }
  std::size_t size() const {
    if (bits_ == 0) return 0;
    return editable_form() ? editable()->value.size() : frozen()->size;
  }
  bool frozen_form() const { return bits_ != 0 && !editable_form(); }

  // The value to change, made this holder's own (and editable) first. The
  // reference holds until this value is next copied, assigned or destroyed.
  Value& edit() {
    const bool alone = bits_ != 0 && count()->holders.load(std::memory_order_acquire) == 1;
    if (!editable_form() || !alone) {
      const std::uintptr_t own = reinterpret_cast<std::uintptr_t>(static_cast<Count*>(new Editable(copy(alone))));
      release();
      bits_ = own | kEditable;
    }
    return editable()->value;
  }
  // The value, moved out when this holder is its only one; empty after.
  Value take() {
    if (bits_ == 0) return Value();
    Value value = copy(count()->holders.load(std::memory_order_acquire) == 1);
    release();
    return value;
  }
  void reset() { release(); }
  bool same_as(const SharedItems& other) const { return bits_ == other.bits_; }

 private:
  static constexpr bool kText = std::is_same_v<Value, std::string>;
  static constexpr std::uintptr_t kEditable = 1;

  struct Count {
    std::atomic<std::uint32_t> holders{1};
  };
  struct Frozen : Count {
    std::uint32_t size = 0;
  };
  struct Editable : Count {
    explicit Editable(Value&& v) : value(std::move(v)) {}
    Value value;
  };
  static constexpr std::size_t kItemsAt = (sizeof(Frozen) + alignof(Item) - 1) / alignof(Item) * alignof(Item);
  static_assert(alignof(Item) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  static Item* items(Frozen* f) { return reinterpret_cast<Item*>(reinterpret_cast<char*>(f) + kItemsAt); }
  static std::size_t bytes_for(std::size_t n) { return kItemsAt + n * sizeof(Item) + (kText ? 1 : 0); }

  template <class It>
  static std::uintptr_t freeze(It first, std::size_t n) {
    if (n == 0) return 0;
    if (n > UINT32_MAX) {
      return reinterpret_cast<std::uintptr_t>(static_cast<Count*>(new Editable(Value(first, first + n)))) | kEditable;
    }
    void* raw = ::operator new(bytes_for(n));
    Frozen* f = ::new (raw) Frozen;
    f->size = static_cast<std::uint32_t>(n);
    Item* out = items(f);
    if constexpr (kText) {
      std::char_traits<char>::copy(out, first, n);
      out[n] = '\0';
    } else {
      std::size_t made = 0;
      try {
        for (; made < n; ++made, ++first) ::new (static_cast<void*>(out + made)) Item(*first);
      } catch (...) {
        while (made > 0) out[--made].~Item();
        ::operator delete(raw);
        throw;
      }
    }
    return reinterpret_cast<std::uintptr_t>(static_cast<Count*>(f));
  }
  static void destroy(std::uintptr_t bits) {
    Count* c = reinterpret_cast<Count*>(bits & ~kEditable);
    if (bits & kEditable) {
      delete static_cast<Editable*>(c);
      return;
    }
    Frozen* f = static_cast<Frozen*>(c);
    if constexpr (!std::is_trivially_destructible_v<Item>) {
      Item* at = items(f);
      for (std::uint32_t i = f->size; i > 0; --i) at[i - 1].~Item();
    }
    f->~Frozen();
    ::operator delete(static_cast<void*>(f));
  }

  // The held value as a Value, its items moved out when `steal`.
  Value copy(bool steal) {
    if (bits_ == 0) return Value();
    if (editable_form()) return steal ? std::move(editable()->value) : editable()->value;
    Frozen* f = frozen();
    Item* at = items(f);
    if (steal) return Value(std::make_move_iterator(at), std::make_move_iterator(at + f->size));
    return Value(at, at + f->size);
  }

  bool editable_form() const { return (bits_ & kEditable) != 0; }
  Count* count() const { return reinterpret_cast<Count*>(bits_ & ~kEditable); }
  Frozen* frozen() const { return static_cast<Frozen*>(count()); }
  Editable* editable() const { return static_cast<Editable*>(count()); }
  void hold() const {
    if (bits_ != 0) count()->holders.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (bits_ != 0 && count()->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(bits_);
    bits_ = 0;
  }

  std::uintptr_t bits_ = 0;
};

}  // namespace detail

// A UTF-8 text shared by its copies; reads as a std::string_view.
class SharedString {
 public:
  using value_type = char;
  using size_type = std::size_t;
  using const_iterator = const char*;
  using iterator = const_iterator;
  static constexpr size_type npos = std::string_view::npos;

  SharedString() = default;
  SharedString(std::string_view text) : items_(text.data(), text.size()) {}  // NOLINT: a text is a shared text
  SharedString(const std::string& text) : SharedString(std::string_view(text)) {}  // NOLINT
  SharedString(const char* text) : SharedString(std::string_view(text)) {}         // NOLINT

  // ---- Reading ----
  std::string_view view() const { return {items_.data(), items_.size()}; }
  operator std::string_view() const { return view(); }  // NOLINT: reads as a text

  size_type size() const { return items_.size(); }
  size_type length() const { return items_.size(); }
  bool empty() const { return items_.size() == 0; }
  const char* data() const { return items_.data(); }
  // NUL-terminated.
  const char* c_str() const { return items_.data(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  auto rbegin() const { return std::reverse_iterator<const char*>(end()); }
  auto rend() const { return std::reverse_iterator<const char*>(begin()); }
  const char& operator[](size_type i) const { return data()[i]; }
  const char& at(size_type i) const { return view().at(i); }
  const char& front() const { return *data(); }
  const char& back() const { return data()[size() - 1]; }
  std::string substr(size_type pos = 0, size_type count = npos) const { return std::string(view().substr(pos, count)); }
  template <class... A>
  size_type find(A&&... a) const { return view().find(std::forward<A>(a)...); }
  template <class... A>
  size_type rfind(A&&... a) const { return view().rfind(std::forward<A>(a)...); }
  template <class... A>
  size_type find_first_of(A&&... a) const { return view().find_first_of(std::forward<A>(a)...); }
  template <class... A>
  size_type find_last_of(A&&... a) const { return view().find_last_of(std::forward<A>(a)...); }
  template <class... A>
  size_type find_first_not_of(A&&... a) const { return view().find_first_not_of(std::forward<A>(a)...); }
  template <class... A>
  size_type find_last_not_of(A&&... a) const { return view().find_last_not_of(std::forward<A>(a)...); }
  template <class... A>
  int compare(A&&... a) const { return view().compare(std::forward<A>(a)...); }
  bool starts_with(std::string_view s) const { return view().starts_with(s); }
  bool starts_with(char c) const { return view().starts_with(c); }
  bool ends_with(std::string_view s) const { return view().ends_with(s); }
  bool ends_with(char c) const { return view().ends_with(c); }
  template <class A>
  bool contains(A&& a) const { return view().find(std::forward<A>(a)) != npos; }

  // ---- Writing ----
  // The text to change, this copy's own (see detail::SharedItems::edit).
  std::string& edit() { return items_.edit(); }
  // The text, moved out when no other copy shares it; empty after.
  std::string take() { return items_.take(); }
  void clear() { items_.reset(); }

  // Whether two copies share one buffer (an empty text has none).
  bool shares_buffer_with(const SharedString& other) const { return !empty() && items_.same_as(other.items_); }
  // Whether the text is held in one allocation with its count of holders
  // (as made from a text, until edited).
  bool frozen() const { return items_.frozen_form(); }

  template <std::same_as<SharedString> S>
  friend bool operator==(const SharedString& a, const S& b) {
    return a.items_.same_as(b.items_) || a.view() == b.view();
  }
  friend bool operator==(const SharedString& a, std::string_view b) { return a.view() == b; }
  template <std::same_as<SharedString> S>
  friend std::strong_ordering operator<=>(const SharedString& a, const S& b) {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const SharedString& a, std::string_view b) { return a.view() <=> b; }

 private:
  detail::SharedItems<std::string> items_;
};

std::ostream& operator<<(std::ostream& out, const SharedString& text);

// A list shared by its copies; reads as a std::span.
template <class T>
class SharedVector {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using const_iterator = const T*;
  using iterator = const_iterator;

  SharedVector() = default;
  SharedVector(std::vector<T> items)  // NOLINT: a list is a shared list
      : items_(std::make_move_iterator(items.begin()), items.size()) {}
  SharedVector(std::initializer_list<T> items) : items_(items.begin(), items.size()) {}  // NOLINT
  explicit SharedVector(std::span<const T> items) : items_(items.data(), items.size()) {}

  // ---- Reading ----
  std::span<const T> span() const { return {data(), size()}; }
  operator std::span<const T>() const { return span(); }  // NOLINT: reads as a list

  size_type size() const { return items_.size(); }
  bool empty() const { return items_.size() == 0; }
  const T* data() const { return items_.data(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  auto rbegin() const { return std::reverse_iterator<const T*>(end()); }
  auto rend() const { return std::reverse_iterator<const T*>(begin()); }
  const T& operator[](size_type i) const { return data()[i]; }
  const T& at(size_type i) const {
    if (i >= size()) throw std::out_of_range("SharedVector::at");
    return data()[i];
  }
  const T& front() const { return *data(); }
  const T& back() const { return data()[size() - 1]; }

  // ---- Writing ----
  // The list to change, this copy's own (see detail::SharedItems::edit).
  std::vector<T>& edit() { return items_.edit(); }
  // The list, moved out when no other copy shares it; empty after.
  std::vector<T> take() { return items_.take(); }
  void clear() { items_.reset(); }

  // Whether the list is held in one allocation with its count of holders
  // (as made from a list, until edited).
  bool frozen() const { return items_.frozen_form(); }

  template <std::same_as<SharedVector> S>
  friend bool operator==(const SharedVector& a, const S& b) {
    return a.items_.same_as(b.items_) || equal(a.span(), b.span());
  }
  friend bool operator==(const SharedVector& a, const std::vector<T>& b) { return equal(a.span(), b); }

 private:
  static bool equal(std::span<const T> a, std::span<const T> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }
  detail::SharedItems<std::vector<T>> items_;
};

}  // namespace nuv_document
