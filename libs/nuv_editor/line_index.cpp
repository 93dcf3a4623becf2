#include "nuv_editor/line_index.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace source_editor {

namespace {

constexpr uint64_t kNarrowMax = std::numeric_limits<uint32_t>::max();

// The start of every line of text[begin, end) but the first, after `begin`.
template <typename F>
void for_each_line_break(std::string_view text, uint64_t begin, uint64_t end, F&& f) {
  const char* base = text.data();
  uint64_t at = begin;
  while (at < end) {
    const void* hit = std::memchr(base + at, '\n', end - at);
    if (!hit) break;
    at = static_cast<uint64_t>(static_cast<const char*>(hit) - base) + 1;
    f(at);
  }
}

}  // namespace

Offsets::Offsets(std::initializer_list<uint64_t> values) {
  reserve(values.size());
  for (uint64_t v : values) push_back(v);
}

void Offsets::fit(uint64_t value) {
  if (wide_ || value <= kNarrowMax) return;
  wide_values_.assign(narrow_.begin(), narrow_.end());
  narrow_ = {};
  wide_ = true;
}

void Offsets::reserve(size_t n) {
  if (wide_) wide_values_.reserve(n);
  else narrow_.reserve(n);
}

void Offsets::push_back(uint64_t value) {
  fit(value);
  if (wide_) wide_values_.push_back(value);
  else narrow_.push_back(static_cast<uint32_t>(value));
}

void Offsets::set(size_t i, uint64_t value) {
  fit(value);
  if (wide_) wide_values_[i] = value;
  else narrow_[i] = static_cast<uint32_t>(value);
}

void Offsets::assign(size_t n, uint64_t value) {
  fit(value);
  if (wide_) wide_values_.assign(n, value);
  else narrow_.assign(n, static_cast<uint32_t>(value));
}

void Offsets::insert(size_t at, size_t n, uint64_t value) {
  fit(value);
  if (wide_) wide_values_.insert(wide_values_.begin() + static_cast<std::ptrdiff_t>(at), n, value);
  else narrow_.insert(narrow_.begin() + static_cast<std::ptrdiff_t>(at), n, static_cast<uint32_t>(value));
}

void Offsets::erase(size_t first, size_t last) {
  if (wide_)
    wide_values_.erase(wide_values_.begin() + static_cast<std::ptrdiff_t>(first),
                       wide_values_.begin() + static_cast<std::ptrdiff_t>(last));
  else
    narrow_.erase(narrow_.begin() + static_cast<std::ptrdiff_t>(first), narrow_.begin() + static_cast<std::ptrdiff_t>(last));
}

void Offsets::replace(size_t first, size_t last, std::span<const uint64_t> values) {
  for (uint64_t v : values) fit(v);
  const size_t common = std::min(values.size(), last - first);
  // The entries replaced where they stand; then the rest go in or out.
  for (size_t k = 0; k < common; ++k) set(first + k, values[k]);
  if (values.size() > common) {
    insert(first + common, values.size() - common, 0);
    for (size_t k = common; k < values.size(); ++k) set(first + k, values[k]);
  } else {
    erase(first + common, last);
  }
}

void Offsets::shift(size_t from, int64_t delta) { add(from, size(), delta); }

void Offsets::add(size_t first, size_t last, int64_t delta) {
  if (delta == 0 || first >= last) return;
  if (delta > 0) fit((*this)[last - 1] + static_cast<uint64_t>(delta));
  auto move = [&](auto& values) {
    using T = typename std::decay_t<decltype(values)>::value_type;
    for (auto it = values.begin() + static_cast<std::ptrdiff_t>(first); it != values.begin() + static_cast<std::ptrdiff_t>(last); ++it)
      *it = static_cast<T>(static_cast<int64_t>(*it) + delta);
  };
  if (wide_) move(wide_values_);
  else move(narrow_);
}

size_t Offsets::last_at_or_below(uint64_t value, size_t first, size_t last) const {
  auto find = [&](const auto& values) {
    auto begin = values.begin() + static_cast<std::ptrdiff_t>(first);
    auto it = std::upper_bound(begin, values.begin() + static_cast<std::ptrdiff_t>(last), value);
    return it == begin ? first : static_cast<size_t>(it - values.begin()) - 1;
  };
  return wide_ ? find(wide_values_) : find(narrow_);
}

size_t Offsets::last_at_or_below(uint64_t value) const { return last_at_or_below(value, 0, size()); }

bool operator==(const Offsets& a, const Offsets& b) {
  if (a.size() != b.size()) return false;
  if (a.wide_ == b.wide_) return a.wide_ ? a.wide_values_ == b.wide_values_ : a.narrow_ == b.narrow_;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

void LineIndex::assign(std::string_view text) {
  starts_ = Offsets{};
  moved_from_ = static_cast<size_t>(-1);
  moved_by_ = 0;
  // One line more than line feeds, in room made for them all at once, and
  // for an eighth more, which the lines an edit adds take without moving
  // the whole index.
  size_t breaks = 0;
  for_each_line_break(text, 0, text.size(), [&](uint64_t) { ++breaks; });
  starts_.reserve(breaks + 1 + breaks / 8);
  starts_.push_back(0);
  for_each_line_break(text, 0, text.size(), [&](uint64_t at) { starts_.push_back(at); });
  end_ = text.size();
}

size_t LineIndex::line_of(uint64_t offset) const {
  if (moved_from_ >= starts_.size()) return starts_.last_at_or_below(offset);
  // The entries before the moved ones hold their starts.
  if (offset < start(moved_from_)) return starts_.last_at_or_below(offset, 0, moved_from_);
  const auto held = static_cast<int64_t>(offset) - moved_by_;
  return starts_.last_at_or_below(static_cast<uint64_t>(held), moved_from_, starts_.size());
}

void LineIndex::settle() {
  if (moved_from_ < starts_.size()) starts_.add(moved_from_, starts_.size(), moved_by_);
  moved_from_ = static_cast<size_t>(-1);
  moved_by_ = 0;
}

size_t LineIndex::replace_lines(size_t first, size_t last, std::string_view text, uint64_t begin, uint64_t end,
                                std::optional<uint64_t> length) {
  // Entries the edit leaves after those still to be moved would have to be
  // moved back: all are moved first.
  if (moved_from_ < starts_.size() && moved_from_ > last) settle();
  // The entries before the edit that are still to be moved are moved now.
  if (moved_from_ < first) {
    starts_.add(moved_from_, first, moved_by_);
    moved_from_ = first;
  }
  // Where the line after the replaced ones started, and where it starts now.
  const bool tail = last < starts_.size();
  const uint64_t old_next = tail ? start(last) : 0;
  std::vector<uint64_t> fresh{begin};
  for_each_line_break(text, begin, end, [&](uint64_t at) { fresh.push_back(at); });
  // The entries of the replaced lines are read again; those after them keep
  // what they hold and are moved by the change of length on reading.
  const int64_t held_by = moved_from_ < starts_.size() ? moved_by_ : 0;
  starts_.replace(first, last, fresh);
  if (tail) {
    moved_from_ = first + fresh.size();
    moved_by_ = held_by + static_cast<int64_t>(end + 1) - static_cast<int64_t>(old_next);
  } else {
    moved_from_ = static_cast<size_t>(-1);
    moved_by_ = 0;
  }
  end_ = length.value_or(text.size());
  return fresh.size();
}

std::vector<LineRange> LineIndex::ranges() const {
  std::vector<LineRange> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
  return out;
}

size_t Utf16LineStarts::first_step_after(size_t line) const {
  return static_cast<size_t>(std::upper_bound(steps_.begin(), steps_.end(), line,
                                              [](size_t l, const Step& s) { return l < s.line; }) -
                             steps_.begin());
}

int64_t Utf16LineStarts::lag(size_t line) const {
  const size_t after = first_step_after(line);
  return after == 0 ? 0 : steps_[after - 1].lag;
}

size_t Utf16LineStarts::line_at_unit(uint64_t unit, const LineIndex& index) const {
  // The starts grow line by line (every line break is a unit).
  size_t low = 0, high = std::min(lines_, index.size());
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (start(mid, index) <= unit) low = mid + 1;
    else high = mid;
  }
  return low == 0 ? 0 : low - 1;
}

std::vector<LineRange> line_index(std::string_view text) { return LineIndex(text).ranges(); }

}  // namespace source_editor
