// Front-matter helpers shared between the reader and the writer (not for
// callers).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "nuv_document/block.h"

namespace nuv_document::detail {

// Whether the reader takes this key line (without its line break) into the
// record: a comment, revision, font family or base font size that reads, or
// a style_preset or style_snapshot field. The writer drops such lines and
// writes them again from the record; every other line keeps its bytes.
bool is_read_managed_line(std::string_view line);

// escape_field and format_revision_entry, appended to `out`.
void append_escaped_field(std::string& out, std::string_view text);
void append_revision_entry(std::string& out, const FrontMatterRevision& revision);

inline constexpr auto kFieldSpecial = [] {
  struct Table {
    bool is[256] = {};
    constexpr bool operator[](unsigned char c) const { return is[c]; }
  } t;
  t.is[static_cast<unsigned char>('\\')] = t.is[static_cast<unsigned char>('|')] = true;
  t.is[static_cast<unsigned char>('\r')] = t.is[static_cast<unsigned char>('\n')] = true;
  return t;
}();

// The first backslash, bar, carriage return or line feed in [p, end), or end;
// `lo` (at most p) is the start of the readable bytes.
inline const char* next_field_special(const char* lo, const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i backslash = _mm_set1_epi8('\\'), bar = _mm_set1_epi8('|'), cr = _mm_set1_epi8('\r'),
                lf = _mm_set1_epi8('\n');
  auto hits = [&](const char* at) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, bar)),
                               _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  };
  while (end - p >= 16) {
    if (unsigned mask = hits(p)) return p + __builtin_ctz(mask);
    p += 16;
  }
  if (p < end && end - lo >= 16) {
    // The last bytes, read as the final sixteen of the range.
    unsigned mask = hits(end - 16) >> (16 - (end - p));
    return mask ? p + __builtin_ctz(mask) : end;
  }
#else
  (void)lo;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  auto has_zero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if (has_zero(w ^ (kOnes * '\\')) || has_zero(w ^ (kOnes * '|')) || has_zero(w ^ (kOnes * '\r')) ||
        has_zero(w ^ (kOnes * '\n')))
      break;
    p += 8;
  }
#endif
  while (p < end && !kFieldSpecial[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// The two-byte escape of a character that next_field_special stops at.
inline std::string_view field_escape(char c) {
  switch (c) {
    case '\\': return "\\\\";
    case '|': return "\\|";
    case '\r': return "\\r";
    default: return "\\n";
  }
}

}  // namespace nuv_document::detail
