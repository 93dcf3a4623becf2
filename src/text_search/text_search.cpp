#include "text_search/text_search.h"

#include "platform/unicode/unicode.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace text_search {

namespace uni = platform::unicode;

namespace {

// ---- Lower-casing one character at a time ----------------------------------

// Lower-case forms of the code points below this bound are remembered for the
// life of the process; almost every lower-case mapping is one code point.
constexpr char32_t kCachedCodePoints = 0x20000;
constexpr uint32_t kUnknown = 0;
constexpr uint32_t kSeveral = 0xFFFFFFFFu;  // maps to more than one code point

std::atomic<uint32_t> g_lower_cache[kCachedCodePoints];

// The full lower-case form of one character, with no context (a capital sigma
// is always the medial form).
std::string lower_of(char32_t c) { return uni::to_lower(uni::encode_utf8(c)); }

// Classifies the lower-case form: one code point (returned + 1) or several.
uint32_t classify_lower(char32_t c) {
  std::string lower = lower_of(c);
  uni::CodePoint first = uni::decode(lower, 0);
  if (first.length == lower.size() && first.valid) return static_cast<uint32_t>(first.value) + 1;
  return kSeveral;
}

inline uint32_t lower_entry(char32_t c) {
  if (c >= kCachedCodePoints) return classify_lower(c);
  // Racing threads store the same value, so relaxed order is enough.
  uint32_t entry = g_lower_cache[c].load(std::memory_order_relaxed);
  if (entry == kUnknown) {
    entry = classify_lower(c);
    g_lower_cache[c].store(entry, std::memory_order_relaxed);
  }
  return entry;
}

// Lower-case forms of the two-byte characters (U+0080 to U+07FF) that lower-case
// to another two-byte character, as that character; 0 for the others.
const std::array<uint16_t, 0x800>& two_byte_lower() {
  static const auto table = [] {
    std::array<uint16_t, 0x800> t{};
    for (char32_t c = 0x80; c < 0x800; ++c) {
      uint32_t entry = lower_entry(c);
      if (entry != kSeveral && entry - 1 >= 0x80 && entry - 1 < 0x800) t[c] = static_cast<uint16_t>(entry - 1);
    }
    return t;
  }();
  return table;
}

inline bool is_ascii_upper(unsigned char c) { return static_cast<unsigned char>(c - 'A') < 26; }

// Lower-cases ASCII letters and copies every other byte, eight bytes at a
// time.
void lower_ascii_letters(char* dst, const char* src, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t x;
    std::memcpy(&x, src + k, 8);
    const uint64_t low7 = x & ~kHigh;
    const uint64_t at_least_a = low7 + kOnes * (0x80 - 'A');      // high bit: byte >= 'A'
    const uint64_t beyond_z = low7 + kOnes * (0x80 - 'Z' - 1);     // high bit: byte > 'Z'
    const uint64_t upper = at_least_a & ~beyond_z & ~x & kHigh;    // ASCII capitals
    x |= upper >> 2;
    std::memcpy(dst + k, &x, 8);
  }
  for (; k < n; ++k) {
    auto c = static_cast<unsigned char>(src[k]);
    dst[k] = static_cast<char>(c | (is_ascii_upper(c) ? 0x20 : 0));
  }
}

// The end of the run of ASCII bytes that starts at `i`.
size_t ascii_run_end(const char* p, size_t i, size_t n) {
  while (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes a well-formed multi-byte character at `i` (the lead byte is not
// ASCII); a length of 0 means ill-formed, left to the platform decoder.
uni::CodePoint decode_multibyte(const unsigned char* p, size_t i, size_t n) {
  const unsigned char b0 = p[i];
  if (b0 >= 0xC2 && b0 < 0xE0) {
    if (i + 1 < n && is_continuation(p[i + 1]))
      return {static_cast<char32_t>(((b0 & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu)), 2, true};
  } else if (b0 >= 0xE0 && b0 < 0xF0) {
    if (i + 2 < n && is_continuation(p[i + 1]) && is_continuation(p[i + 2]) && (b0 != 0xE0 || p[i + 1] >= 0xA0) &&
        (b0 != 0xED || p[i + 1] < 0xA0))
      return {static_cast<char32_t>(((b0 & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu)), 3,
              true};
  } else if (b0 >= 0xF0 && b0 < 0xF5) {
    if (i + 3 < n && is_continuation(p[i + 1]) && is_continuation(p[i + 2]) && is_continuation(p[i + 3]) &&
        (b0 != 0xF0 || p[i + 1] >= 0x90) && (b0 != 0xF4 || p[i + 1] < 0x90))
      return {static_cast<char32_t>(((b0 & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) | ((p[i + 2] & 0x3Fu) << 6) |
                                    (p[i + 3] & 0x3Fu)),
              4, true};
  }
  return {};
}

// Writes the UTF-8 form of a scalar value; returns its length.
size_t encode(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Where lowered offsets come from: from `lowered` on, lowered and source
// offsets advance together starting at `source`, until the next checkpoint.
struct Checkpoint {
  size_t lowered = 0;
  size_t source = 0;
};

// A lower-cased text and the map from its character boundaries back to the
// searched text, kept sparse: checkpoints where the two lengths drift apart,
// and the boundaries that fall inside the expansion of a single character.
struct LoweredText {
  std::string text;
  std::vector<Checkpoint> checkpoints{Checkpoint{}};
  std::vector<size_t> inside_expansion;  // sorted lowered offsets

  // The searched-text offset of a lowered character boundary, or nothing
  // when it lies inside one character's expansion.
  std::optional<size_t> source_offset(size_t lowered) const {
    if (std::binary_search(inside_expansion.begin(), inside_expansion.end(), lowered)) return std::nullopt;
    auto it = std::upper_bound(checkpoints.begin(), checkpoints.end(), lowered,
                               [](size_t value, const Checkpoint& c) { return value < c.lowered; });
    const Checkpoint& c = *std::prev(it);
    return c.source + (lowered - c.lowered);
  }
};

// No lower-case form is more than three times as long as its character (an
// ill-formed byte becomes the three bytes of U+FFFD).
constexpr size_t kMaxGrowth = 3;
// The text is lower-cased in pieces of this many bytes, so that the buffer
// grows with what is written rather than with the worst case.
constexpr size_t kPieceBytes = 1 << 16;

// Lower-cases `text`; with `with_map` false only the text is built.
LoweredText lower_text(std::string_view text, bool with_map) {
  LoweredText out;
  const size_t n = text.size();
  const char* src = text.data();
  const auto* bytes = reinterpret_cast<const unsigned char*>(src);
  const auto& two_bytes = two_byte_lower();
  out.text.reserve(n + n / 16 + 16);
  size_t i = 0, w = 0;
  while (i < n) {
    const size_t piece_end = std::min(n, i + kPieceBytes);
    // A character may run up to three bytes past the piece's end.
    const size_t budget = w + (piece_end - i + 3) * kMaxGrowth;
    out.text.resize_and_overwrite(budget, [&](char* dst, size_t) {
      while (i < piece_end) {
        const unsigned char b0 = bytes[i];
        if (b0 < 0x80) {
          const size_t run_end = ascii_run_end(src, i, piece_end);
          lower_ascii_letters(dst + w, src + i, run_end - i);
          w += run_end - i;
          i = run_end;
          continue;
        }
        // Runs of two-byte letters (Latin, Greek, Cyrillic, Hebrew, Arabic ...)
        // keep their length.
        while (i + 1 < piece_end && bytes[i] >= 0xC2 && bytes[i] < 0xE0 && (bytes[i + 1] & 0xC0) == 0x80) {
          const uint16_t lower = two_bytes[((bytes[i] & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu)];
          if (lower == 0) break;
          dst[w] = static_cast<char>(0xC0 | (lower >> 6));
          dst[w + 1] = static_cast<char>(0x80 | (lower & 0x3F));
          w += 2;
          i += 2;
        }
        if (i >= piece_end || bytes[i] < 0x80) continue;
        uni::CodePoint cp = decode_multibyte(bytes, i, n);
        const size_t lowered_start = w;
        if (!cp.valid) {
          cp = uni::decode(text, i);
          w += encode(U'\uFFFD', dst + w);
        } else {
          uint32_t entry = lower_entry(cp.value);
          if (entry != kSeveral) {
            w += encode(static_cast<char32_t>(entry - 1), dst + w);
          } else {
            std::string lower = lower_of(cp.value);
            std::memcpy(dst + w, lower.data(), lower.size());
            w += lower.size();
            if (with_map) {
              // Every character of the expansion after the first starts inside it.
              for (size_t k = uni::decode(lower, 0).length; k < lower.size(); k += uni::decode(lower, k).length)
                out.inside_expansion.push_back(lowered_start + k);
            }
          }
        }
        i += cp.length;
        if (with_map && w - lowered_start != cp.length) out.checkpoints.push_back(Checkpoint{w, i});
      }
      return w;
    });
  }
  return out;
}

bool is_ascii(std::string_view s) { return ascii_run_end(s.data(), 0, s.size()) == s.size(); }

// Whether the text holds a character other than an ASCII one whose lower-case
// form holds an ASCII byte: the Kelvin sign (to "k") and the capital I with
// dot above (to "i" and a combining dot).
bool has_ascii_lowering(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (const void* hit = std::memchr(p, 0xC4, n); hit; ) {
    size_t at = static_cast<size_t>(static_cast<const unsigned char*>(hit) - p);
    if (at + 1 < n && p[at + 1] == 0xB0) return true;
    hit = at + 1 < n ? std::memchr(p + at + 1, 0xC4, n - at - 1) : nullptr;
  }
  for (const void* hit = std::memchr(p, 0x84, n); hit; ) {
    size_t at = static_cast<size_t>(static_cast<const unsigned char*>(hit) - p);
    if (at > 0 && at + 1 < n && p[at - 1] == 0xE2 && p[at + 1] == 0xAA) return true;
    hit = at + 1 < n ? std::memchr(p + at + 1, 0x84, n - at - 1) : nullptr;
  }
  return false;
}

// Non-overlapping occurrences of `needle` in `hay`, left to right.
template <typename OnHit>
void scan(std::string_view hay, std::string_view needle, OnHit on_hit) {
  const char* base = hay.data();
  size_t from = 0;
  while (from + needle.size() <= hay.size()) {
    const void* hit = memmem(base + from, hay.size() - from, needle.data(), needle.size());
    if (!hit) break;
    size_t start = static_cast<size_t>(static_cast<const char*>(hit) - base);
    on_hit(start, start + needle.size());
    from = start + needle.size();
  }
}

// ---- Mapping offsets through a replace-all ---------------------------------

// The replaced matches with, for each, the total length change of the
// matches before it.
class OffsetShift {
 public:
  OffsetShift(const std::vector<Match>& matches, size_t replacement_size)
      : matches_(matches), r_(replacement_size) {
    before_.reserve(matches.size() + 1);
    std::ptrdiff_t total = 0;
    before_.push_back(0);
    for (const Match& m : matches) {
      total += static_cast<std::ptrdiff_t>(r_) - static_cast<std::ptrdiff_t>(m.end - m.start);
      before_.push_back(total);
    }
  }

  // Where a position lands. `inside` gives the landing place, relative to the
  // match start, of a position strictly inside a match.
  template <typename InsideRule>
  size_t map(size_t x, InsideRule inside) const {
    // k: the first match that ends after x; every earlier one lies wholly before x.
    auto it = std::upper_bound(matches_.begin(), matches_.end(), x,
                               [](size_t value, const Match& m) { return value < m.end; });
    size_t k = static_cast<size_t>(it - matches_.begin());
    std::ptrdiff_t shift = before_[k];
    if (k < matches_.size() && matches_[k].start < x)
      return static_cast<size_t>(static_cast<std::ptrdiff_t>(matches_[k].start + inside()) + shift);
    return static_cast<size_t>(static_cast<std::ptrdiff_t>(x) + shift);
  }

  size_t map_start(size_t x) const { return map(x, [&] { return r_; }); }
  size_t map_end(size_t x) const { return map(x, [] { return size_t{0}; }); }

 private:
  const std::vector<Match>& matches_;
  size_t r_;
  std::vector<std::ptrdiff_t> before_;
};

size_t to_boundary(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
    --offset;
  return offset;
}

}  // namespace

Finder::Finder(std::string_view query) {
  if (query.empty()) return;
  needle_ = lower_text(query, false).text;
  ascii_needle_ = is_ascii(needle_);
}

std::vector<Match> Finder::find(std::string_view text) const {
  std::vector<Match> matches;
  if (needle_.empty() || text.size() * kMaxGrowth < needle_.size()) return matches;
  if (ascii_needle_ && !has_ascii_lowering(text)) {
    // Only ASCII characters lower-case to ASCII bytes here, and they keep
    // their length: the search runs over the text with its ASCII letters
    // lower-cased, whose offsets are the text's own.
    // The size is taken from the text: GCC 12 passes the capacity to the
    // callback, not the requested size.
    hay_.resize_and_overwrite(text.size(), [&](char* dst, size_t) {
      lower_ascii_letters(dst, text.data(), text.size());
      return text.size();
    });
    scan(hay_, needle_, [&](size_t start, size_t end) { matches.push_back(Match{start, end}); });
    return matches;
  }
  const LoweredText hay = lower_text(text, true);
  scan(hay.text, needle_, [&](size_t start, size_t end) {
    std::optional<size_t> source_start = hay.source_offset(start);
    std::optional<size_t> source_end = hay.source_offset(end);
    if (source_start && source_end) matches.push_back(Match{*source_start, *source_end});
  });
  return matches;
}

std::vector<Match> find_matches(std::string_view text, std::string_view query) { return Finder(query).find(text); }

std::optional<DocumentMatch> next_match(std::span<const DocumentMatch> matches, size_t current_block,
                                        size_t selection_start, size_t selection_end,
                                        Direction direction) {
  if (matches.empty()) return std::nullopt;
  if (direction == Direction::Forward) {
    for (const DocumentMatch& m : matches)
      if (m.block > current_block || (m.block == current_block && m.start >= selection_end)) return m;
    return matches.front();
  }
  for (auto it = matches.rbegin(); it != matches.rend(); ++it)
    if (it->block < current_block || (it->block == current_block && it->end <= selection_start)) return *it;
  return matches.back();
}

namespace {

std::optional<Replacement> replace_found(const Finder& finder, std::string_view text,
                                         std::span<const StyleRange> ranges, size_t selection_start,
                                         size_t selection_end, std::string_view replacement) {
  const std::vector<Match> matches = finder.find(text);
  if (matches.empty()) return std::nullopt;

  Replacement out;
  size_t removed = 0;
  for (const Match& m : matches) removed += m.end - m.start;
  out.text.reserve(text.size() - removed + matches.size() * replacement.size());
  size_t copied = 0;
  for (const Match& m : matches) {
    out.text.append(text.substr(copied, m.start - copied));
    out.text.append(replacement);
    copied = m.end;
  }
  out.text.append(text.substr(copied));

  const OffsetShift shift(matches, replacement.size());
  out.ranges.reserve(ranges.size());
  for (const StyleRange& range : ranges) {
    size_t start = shift.map_start(range.range.start);
    size_t end = shift.map_end(range.range.end);
    if (start >= end) continue;
    StyleRange moved = range;
    moved.range = TextRange{start, end};
    out.ranges.push_back(std::move(moved));
  }

  // A selection that starts inside a match starts at the replacement; a caret
  // inside a match goes after it.
  const bool caret = !(selection_start < selection_end);
  const size_t r = replacement.size();
  size_t s = shift.map(selection_start, [&] { return caret ? r : size_t{0}; });
  size_t e = shift.map_start(selection_end);
  out.selection_start = to_boundary(out.text, s);
  out.selection_end = to_boundary(out.text, e);
  return out;
}

}  // namespace

std::optional<Replacement> replace_matches(std::string_view text, std::span<const StyleRange> ranges,
                                           size_t selection_start, size_t selection_end,
                                           std::string_view query, std::string_view replacement) {
  return replace_found(Finder(query), text, ranges, selection_start, selection_end, replacement);
}

std::vector<std::optional<Replacement>> replace_in_blocks(std::vector<BlockData>& blocks,
                                                          std::span<const TextRange> selections,
                                                          std::string_view query,
                                                          std::string_view replacement) {
  const size_t visited = std::min(blocks.size(), selections.size());
  const Finder finder(query);
  std::vector<std::optional<Replacement>> results;
  results.reserve(visited);
  for (size_t i = 0; i < visited; ++i) {
    BlockData& block = blocks[i];
    std::optional<Replacement> done =
        replace_found(finder, block.text, block.ranges, selections[i].start, selections[i].end, replacement);
    if (done) {
      block.text = done->text;
      block.ranges = done->ranges;
    }
    results.push_back(std::move(done));
  }
  return results;
}

}  // namespace text_search
