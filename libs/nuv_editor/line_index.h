// The line index of the Source editor's text, held compactly: one offset a
// line, four bytes each while the text is shorter than 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace source_editor {

struct LineRange {
  uint64_t start = 0, end = 0;
  friend bool operator==(const LineRange&, const LineRange&) = default;
};

// Non-decreasing offsets, in four bytes each until one needs eight.
class Offsets {
 public:
  Offsets() = default;
  Offsets(std::initializer_list<uint64_t> values);

  size_t size() const { return wide_ ? wide_values_.size() : narrow_.size(); }
  bool empty() const { return size() == 0; }
  uint64_t operator[](size_t i) const { return wide_ ? wide_values_[i] : narrow_[i]; }
  uint64_t back() const { return (*this)[size() - 1]; }

  void reserve(size_t n);
  void push_back(uint64_t value);
  void set(size_t i, uint64_t value);
  void assign(size_t n, uint64_t value);
  // `n` entries of `value` before entry `at`.
  void insert(size_t at, size_t n, uint64_t value);
  void erase(size_t first, size_t last);
  // Entries [first, last) become `values`.
  void replace(size_t first, size_t last, std::span<const uint64_t> values);
  // Adds `delta` to every entry from `from` on (none may fall below zero).
  void shift(size_t from, int64_t delta);
  // The last entry at or below `value` (0 when there is none).
  size_t last_at_or_below(uint64_t value) const;

  friend bool operator==(const Offsets& a, const Offsets& b);

 private:
  // Makes room for `value`: the entries go to eight bytes each when it needs them.
  void fit(uint64_t value);

  bool wide_ = false;
  std::vector<uint32_t> narrow_;
  std::vector<uint64_t> wide_values_;
};

// The lines of a text separated by U+000A: where each starts, and the
// text's length (a line ends one byte before the next one starts).
class LineIndex {
 public:
  // The one empty line of an empty text.
  LineIndex() : starts_{0} {}
  explicit LineIndex(std::string_view text) { assign(text); }

  size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  LineRange operator[](size_t i) const { return {starts_[i], i + 1 < starts_.size() ? starts_[i + 1] - 1 : end_}; }
  LineRange back() const { return (*this)[size() - 1]; }
  // The line holding byte `offset` (the last line for offsets past the end).
  size_t line_of(uint64_t offset) const { return starts_.last_at_or_below(offset); }

  void assign(std::string_view text);
  // Lines [first, last) of the index become the lines of `text` from
  // `begin`, the start of line `first`, to `end`; the lines after move with
  // the change of length. `text` is the whole new text. Returns how many
  // lines took the place of the old ones.
  size_t replace_lines(size_t first, size_t last, std::string_view text, uint64_t begin, uint64_t end);

  std::vector<LineRange> ranges() const;
  friend bool operator==(const LineIndex& a, const std::vector<LineRange>& b) { return a.ranges() == b; }

 private:
  Offsets starts_;
  uint64_t end_ = 0;
};

// The line index of a text, as ranges.
std::vector<LineRange> line_index(std::string_view text);

}  // namespace source_editor
