#include "nuv_editor/text_offsets.h"

#include <algorithm>

namespace text_offsets {

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length of the character starting at `i` (at least 1, within the text).
size_t char_length_at(std::string_view s, size_t i) {
  size_t j = i + 1;
  while (j < s.size() && is_continuation(s[j])) ++j;
  return j - i;
}

// Start of the character ending at `end` (which is a boundary), not before `floor`.
size_t char_start_before(std::string_view s, size_t end, size_t floor) {
  size_t i = end - 1;
  while (i > floor && is_continuation(s[i])) --i;
  return i;
}

size_t to_boundary(std::string_view s, size_t x) {
  x = std::min(x, s.size());
  while (x > 0 && x < s.size() && is_continuation(s[x])) --x;
  return x;
}

}  // namespace

std::pair<size_t, size_t> map_offset_across_edit(std::string_view old_text, std::string_view new_text, size_t first,
                                                 size_t second) {
  // Common prefix, whole characters at a time.
  size_t p = 0;
  while (p < old_text.size() && p < new_text.size()) {
    size_t a = char_length_at(old_text, p);
    size_t b = char_length_at(new_text, p);
    if (a != b || old_text.compare(p, a, new_text, p, b) != 0) break;
    p += a;
  }
  // Common suffix, never entering the prefix of either text.
  size_t s = 0;
  while (old_text.size() - s > p && new_text.size() - s > p) {
    size_t oe = old_text.size() - s;
    size_t ne = new_text.size() - s;
    size_t os = char_start_before(old_text, oe, p);
    size_t ns = char_start_before(new_text, ne, p);
    if (oe - os != ne - ns || old_text.compare(os, oe - os, new_text, ns, ne - ns) != 0) break;
    s += oe - os;
  }
  const size_t d = old_text.size() - s;
  const size_t f = new_text.size() - s;
  auto map = [&](size_t x) -> size_t {
    size_t y;
    if (old_text.empty()) {
      y = new_text.size();
    } else if (x < p) {
      y = x;
    } else if (x < d) {
      y = std::min(x, f);
    } else {
      // x + new length - old length, without going below zero.
      y = x + new_text.size() >= old_text.size() ? x + new_text.size() - old_text.size() : 0;
    }
    return to_boundary(new_text, y);
  };
  size_t a = map(first);
  size_t b = map(second);
  return {std::min(a, b), std::max(a, b)};
}

}  // namespace text_offsets
