// The line index of the Source editor's text, held compactly: one offset a
// line, four bytes each while the text is shorter than 4 GiB.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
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
  // Adds `delta` to entries [first, last) (none may fall below zero).
  void add(size_t first, size_t last, int64_t delta);
  // The last entry at or below `value` (0 when there is none).
  size_t last_at_or_below(uint64_t value) const;
  // The same among entries [first, last) (`first` when there is none).
  size_t last_at_or_below(uint64_t value, size_t first, size_t last) const;

  friend bool operator==(const Offsets& a, const Offsets& b);

 private:
  // Makes room for `value`: the entries go to eight bytes each when it needs them.
  void fit(uint64_t value);

  bool wide_ = false;
  std::vector<uint32_t> narrow_;
  std::vector<uint64_t> wide_values_;
};

// The lines of a text separated by U+000A: where each starts, and the
// text's length (a line ends one byte before the next one starts). The
// starts after the last edit are held as they were and moved on reading,
// so that typing in one place moves no line after it.
class LineIndex {
 public:
  // The one empty line of an empty text.
  LineIndex() : starts_{0} {}
  explicit LineIndex(std::string_view text) { assign(text); }

  size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  LineRange operator[](size_t i) const { return {start(i), i + 1 < starts_.size() ? start(i + 1) - 1 : end_}; }
  LineRange back() const { return (*this)[size() - 1]; }
  // The line holding byte `offset` (the last line for offsets past the end).
  size_t line_of(uint64_t offset) const;

  void assign(std::string_view text);
  // Lines [first, last) of the index become the lines of `text` from
  // `begin`, the start of line `first`, to `end`; the lines after move with
  // the change of length. `text` is the whole new text, `length` bytes long
  // (none: its size), or a later one alike up to the lines read. Returns how
  // many lines took the place of the old ones.
  size_t replace_lines(size_t first, size_t last, std::string_view text, uint64_t begin, uint64_t end,
                       std::optional<uint64_t> length = std::nullopt);

  std::vector<LineRange> ranges() const;
  friend bool operator==(const LineIndex& a, const std::vector<LineRange>& b) { return a.ranges() == b; }

 private:
  uint64_t start(size_t i) const {
    return i >= moved_from_ ? static_cast<uint64_t>(static_cast<int64_t>(starts_[i]) + moved_by_) : starts_[i];
  }
  // Entries from `moved_from_` on are `moved_by_` behind the starts they hold.
  void settle();

  Offsets starts_;
  uint64_t end_ = 0;
  size_t moved_from_ = static_cast<size_t>(-1);
  int64_t moved_by_ = 0;
};

// The UTF-16 offset at which each line of a LineIndex starts, held as how far
// it lags behind the line's byte start: the bytes of the lines before it
// beyond their UTF-16 units. The lag is kept only at the lines where it
// changes, so that lines of ASCII text cost nothing.
class Utf16LineStarts {
 public:
  // `lines` lines, each lagging as the one before it by `extra(k)`, the
  // bytes beyond the UTF-16 units of line k (for k below lines - 1).
  template <class Extra>
  void assign(size_t lines, Extra&& extra) {
    lines_ = lines;
    steps_.clear();
    int64_t lag = 0;
    for (size_t k = 1; k < lines; ++k)
      if (const int64_t e = extra(k - 1)) steps_.push_back({k, lag += e});
  }
  // Lines [first, old_end) became lines [first, first + count), of `lines`
  // in all now; `extra` is as for assign over the new lines. The lines
  // after them keep their own lags, moved by the change.
  template <class Extra>
  void replace_lines(size_t first, size_t old_end, size_t count, size_t lines, Extra&& extra) {
    const int64_t old_after = lag(old_end);
    const auto from = first_step_after(first), after = first_step_after(old_end);
    // The steps of the replaced lines are counted again where they stand;
    // those after them move only when the lines or lags before them changed.
    std::vector<Step> fresh;
    int64_t now = lag(first);
    for (size_t k = first + 1; k <= first + count && k < lines; ++k)
      if (const int64_t e = extra(k - 1)) fresh.push_back({k, now += e});
    const auto begin = steps_.begin();
    const size_t kept = std::min(fresh.size(), after - from);
    std::copy(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(kept), begin + static_cast<std::ptrdiff_t>(from));
    if (fresh.size() > kept)
      steps_.insert(begin + static_cast<std::ptrdiff_t>(from + kept), fresh.begin() + static_cast<std::ptrdiff_t>(kept), fresh.end());
    else
      steps_.erase(begin + static_cast<std::ptrdiff_t>(from + kept), begin + static_cast<std::ptrdiff_t>(after));
    const int64_t moved = now - old_after;
    const auto lines_moved = static_cast<int64_t>(count) - static_cast<int64_t>(old_end - first);
    if (moved != 0 || lines_moved != 0)
      for (auto it = steps_.begin() + static_cast<std::ptrdiff_t>(from + fresh.size()); it != steps_.end(); ++it)
        it->line = static_cast<size_t>(static_cast<int64_t>(it->line) + lines_moved), it->lag += moved;
    lines_ = lines;
  }

  size_t size() const { return lines_; }
  // The UTF-16 start of line `line` of `index`.
  uint64_t start(size_t line, const LineIndex& index) const {
    return static_cast<uint64_t>(static_cast<int64_t>(index[line].start) - lag(line));
  }
  // The last line of `index` starting at or below UTF-16 offset `unit` (0
  // when there is none).
  size_t line_at_unit(uint64_t unit, const LineIndex& index) const;

  friend bool operator==(const Utf16LineStarts&, const Utf16LineStarts&) = default;

 private:
  // From line `line` on (until the next step), the lines lag by `lag`.
  struct Step {
    size_t line = 0;
    int64_t lag = 0;
    friend bool operator==(const Step&, const Step&) = default;
  };
  int64_t lag(size_t line) const;
  size_t first_step_after(size_t line) const;

  std::vector<Step> steps_;
  size_t lines_ = 1;
};

// The line index of a text, as ranges.
std::vector<LineRange> line_index(std::string_view text);

}  // namespace source_editor
