// Storage helpers that keep a block editor small: a window holds one editor
// per block, so state that most blocks never use lives on the heap only once
// it is set, and the window's settings all blocks share (document style,
// folder, footnote numbers among them) are held once.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "block_editor/neighbours.h"
#include "document_style/document_style.h"

namespace block_editor {

// An optional value kept on the heap: the size of a pointer while empty.
// Copies copy the value; the interface is the part of std::optional the
// editor uses.
template <class T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(std::nullopt_t) {}
  Boxed(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Boxed(const Boxed& o)
    requires std::is_copy_constructible_v<T>
      : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& o)
    requires std::is_copy_constructible_v<T>
  {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  Boxed& operator=(std::nullopt_t) {
    p_.reset();
    return *this;
  }
  Boxed& operator=(T value) {
    if (p_) *p_ = std::move(value);
    else p_ = std::make_unique<T>(std::move(value));
    return *this;
  }
  Boxed& operator=(std::optional<T> value) {
    if (value) *this = std::move(*value);
    else p_.reset();
    return *this;
  }

  template <class... A>
  T& emplace(A&&... args) {
    p_ = std::make_unique<T>(std::forward<A>(args)...);
    return *p_;
  }
  void reset() { p_.reset(); }

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return p_ != nullptr; }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T& value() {
    if (!p_) throw std::bad_optional_access();
    return *p_;
  }
  const T& value() const {
    if (!p_) throw std::bad_optional_access();
    return *p_;
  }

  friend bool operator==(const Boxed& a, std::nullopt_t) { return !a.p_; }
  friend bool operator==(const Boxed& a, const Boxed& b)
    requires std::equality_comparable<T>
  {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }
  friend bool operator==(const Boxed& a, const T& b)
    requires std::equality_comparable<T>
  {
    return a.p_ && *a.p_ == b;
  }

 private:
  std::unique_ptr<T> p_;
};

// The state of one kind of block (a table's grid, a diagram's preview...),
// made on the heap the first time it is asked for: the size of a pointer in
// every editor that never needs it. It is made also from const code (its
// caches are mutable), so a loop over all editors asks `find`, which never
// makes it. Copies copy the state.
template <class T>
class SidePart {
 public:
  // The state, made now when there is none yet (also from const code, which
  // can then only change its mutable caches).
  T& get() { return make(); }
  const T& get() const { return make(); }
  // The state when it was made, else none.
  T* find() { return p_ ? &*p_ : nullptr; }
  const T* find() const { return p_ ? &*p_ : nullptr; }

 private:
  T& make() const { return p_ ? *p_ : p_.emplace(); }
  mutable Boxed<T> p_;
};

// A document style shared by every copy: editors made with the same style
// hold one value. Reading gives the style; assigning a style equal to the
// last one assigned on this thread shares that one instead of copying.
class SharedStyle {
 public:
  SharedStyle();
  SharedStyle(const document_style::DocumentStyle& style) { *this = style; }
  SharedStyle& operator=(const document_style::DocumentStyle& style);

  const document_style::DocumentStyle& get() const { return *p_; }
  operator const document_style::DocumentStyle&() const { return *p_; }
  const document_style::DocumentStyle* operator->() const { return p_.get(); }
  const document_style::DocumentStyle& operator*() const { return *p_; }

  friend bool operator==(const SharedStyle& a, const SharedStyle& b) { return a.p_ == b.p_ || *a.p_ == *b.p_; }
  friend bool operator==(const SharedStyle& a, const document_style::DocumentStyle& b) { return *a.p_ == b; }

 private:
  std::shared_ptr<const document_style::DocumentStyle> p_;
};

// The folder of a document, shared by every editor given the same one: a
// window's editors hold one path between them. Reading gives the optional
// folder; assigning a folder spelt as the last one assigned on this thread
// shares that one instead of copying it.
class SharedFolder {
 public:
  using Folder = std::optional<std::filesystem::path>;
  SharedFolder() = default;
  SharedFolder(const Folder& folder) { *this = folder; }
  SharedFolder& operator=(const Folder& folder);

  const Folder& get() const;
  operator const Folder&() const { return get(); }
  explicit operator bool() const { return p_ != nullptr; }
  const std::filesystem::path& operator*() const { return **p_; }
  const std::filesystem::path* operator->() const { return &**p_; }

  // Paths compare component by component ("a//b" equals "a/b").
  friend bool operator==(const SharedFolder& a, const Folder& b) { return a.get() == b; }
  friend bool operator==(const SharedFolder& a, const SharedFolder& b) { return a.p_ == b.p_ || a.get() == b.get(); }

 private:
  // Never empty (no folder is a null pointer).
  std::shared_ptr<const Folder> p_;
};

// The footnote numbers of a document, shared by every editor given the same
// numbers: a window's editors hold one map between them. Reading gives the
// map (empty when none were given).
class SharedFootnoteNumbers {
 public:
  using Numbers = std::map<std::string, std::uint64_t>;
  SharedFootnoteNumbers() = default;
  // Shares the given numbers; empty numbers are held as none.
  explicit SharedFootnoteNumbers(std::shared_ptr<const Numbers> numbers)
      : p_(numbers && !numbers->empty() ? std::move(numbers) : nullptr) {}
  explicit SharedFootnoteNumbers(Numbers numbers)
      : SharedFootnoteNumbers(std::make_shared<const Numbers>(std::move(numbers))) {}

  const Numbers& get() const { return p_ ? *p_ : empty_numbers(); }
  operator const Numbers&() const { return get(); }

  bool empty() const { return p_ == nullptr; }
  std::size_t size() const { return get().size(); }
  Numbers::const_iterator find(const std::string& label) const { return get().find(label); }
  Numbers::const_iterator end() const { return get().end(); }
  bool contains(const std::string& label) const { return p_ && p_->contains(label); }
  std::uint64_t at(const std::string& label) const { return get().at(label); }

  friend bool operator==(const SharedFootnoteNumbers& a, const SharedFootnoteNumbers& b) {
    return a.p_ == b.p_ || a.get() == b.get();
  }
  friend bool operator==(const SharedFootnoteNumbers& a, const Numbers& b) { return a.get() == b; }

 private:
  static const Numbers& empty_numbers();
  // Null when there are no numbers.
  std::shared_ptr<const Numbers> p_;
};

// The settings a window gives every one of its block editors: appearance,
// zoom, document style, page, diagram policy, footnote numbers and folder.
struct EditorSettings {
  bool dark = false;
  bool mermaid_adapt_to_page = false;
  float zoom = 1.0f;
  // The style's base size times the zoom.
  float base_font_size = 16;
  PaperSize paper_size;
  PageMargins page_margins;
  std::pair<float, float> page_text_size{560, 660};
  std::optional<float> diagram_height_limit;
  SharedStyle document_style;
  std::string font_family;
  SharedFootnoteNumbers footnote_numbers;
  SharedFolder document_folder;
  friend bool operator==(const EditorSettings&, const EditorSettings&) = default;
};

// Editor settings held once for every editor that has the same: a window's
// editors share one record (one pointer each). The record is never changed
// in place; a change makes the record with the change, or shares one equal
// to it made lately on this thread, so that editors changed one after the
// other in the same way end up sharing again.
class SharedSettings {
 public:
  SharedSettings();
  explicit SharedSettings(const EditorSettings& settings) : SharedSettings() { adopt(settings); }
  SharedSettings(const SharedSettings& o) noexcept : p_(o.p_) { p_->refs.fetch_add(1, std::memory_order_relaxed); }
  SharedSettings& operator=(const SharedSettings& o) noexcept {
    SharedSettings copy(o);
    std::swap(p_, copy.p_);
    return *this;
  }
  ~SharedSettings() { release(p_); }

  const EditorSettings& get() const { return p_->value; }
  const EditorSettings* operator->() const { return &p_->value; }
  const EditorSettings& operator*() const { return p_->value; }
  // Applies change(EditorSettings&) to a copy of the settings and takes the
  // result (nothing is made when it is unchanged).
  template <class F>
  void change(F&& change) {
    EditorSettings next = p_->value;
    change(next);
    if (!(next == p_->value)) adopt(next);
  }
  // The same settings record (not only equal settings).
  bool shares(const SharedSettings& o) const { return p_ == o.p_; }

 private:
  struct Held {
    EditorSettings value;
    std::atomic<std::uint32_t> refs{1};
  };
  static void release(Held* h) {
    if (h->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete h;
  }
  void adopt(const EditorSettings& settings);
  Held* p_;
};

}  // namespace block_editor
