/*
 * Walks, checks, converts, segments and case-maps UTF-8 text, with positions given as byte
 * offsets. The hand-written decoder sits under the UTF-8 and UTF-16 loops: it reports a length of
 * at least one for an offset inside the text, even on ill-formed bytes, so those loops advance and
 * reach the end. Segmentation and non-ASCII case mapping go to ICU, with ASCII shortcuts in front
 * of grapheme and case work that give the same answer without the library. The break iterators are
 * per-thread shared state, so text must be attached with set() before each series of queries. When
 * ICU cannot be used, the functions fall back to a coarser answer instead of reporting an error.
 */
#include "platform/unicode/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/stringpiece.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform::unicode {

namespace {

// Stands in for ill-formed input and for values that UTF-8 cannot carry. It takes three bytes in
// UTF-8 (EF BF BD) and one unit in UTF-16, so replacing a single bad byte makes UTF-8 output
// longer.
constexpr char32_t kReplacement = 0xFFFD;

// Empty text counts as ASCII. The tail of fewer than eight bytes is checked one byte at a time so
// that nothing past the end is read.
bool all_ascii(std::string_view text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    // memcpy allows a load from an unaligned address, which a pointer cast would not. Byte order
    // does not matter, because the mask tests the top bit of each byte alike.
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i)
    if (p[i] & 0x80) return false;
  return true;
}

// The cast matters where char is signed: a byte such as 0xE2 would otherwise be negative and fail
// every range comparison.
inline unsigned char byte_at(std::string_view text, size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// Whether the 8 bytes from `i` on are ASCII (each one character, one UTF-16 unit).
inline bool ascii_word_at(std::string_view text, size_t i) {
  // There is no bounds check here, so callers must first make sure that i + 8 does not pass the
  // end of the text.
  uint64_t w;
  std::memcpy(&w, text.data() + i, 8);
  return (w & 0x8080808080808080ull) == 0;
}

}  // namespace

// ---- UTF-8 ---------------------------------------------------------------

CodePoint decode(std::string_view text, size_t offset) {
  // Length 0 is returned only at or past the end. Loops that test i < size before calling can
  // therefore add the length without getting stuck.
  if (offset >= text.size()) return {0, 0, false};
  unsigned char b0 = byte_at(text, offset);
  if (b0 < 0x80) return {b0, 1, true};
  size_t need;
  // These bounds apply to the second byte only, and some lead bytes narrow them. E0 needs at least
  // A0 and F0 at least 90, which rejects overlong forms; ED stops at 9F, which rejects surrogates;
  // F4 stops at 8F, which keeps the value within U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp;
  // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or F5 and above is consumed alone, so decoding resumes at
    // the very next byte.
    return {kReplacement, 1, false};
  }
  for (size_t k = 1; k <= need; ++k) {
    // The length covers the bytes accepted so far and not the one that failed. E2 82 41 gives an
    // invalid result of length 2, and 41 is then decoded by itself as "A".
    if (offset + k >= text.size()) return {kReplacement, k, false};
    unsigned char b = byte_at(text, offset + k);
    if (b < lo || b > hi) return {kReplacement, k, false};
    // From the third byte on, the plain continuation range applies again.
    lo = 0x80;
    hi = 0xBF;
    // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
    // 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, need + 1, true};
}

// Finds the character ending at offset by stepping back over continuation bytes and decoding
// forward from there. An offset past the end is treated as the end, and offset 0 gives length 0.
CodePoint decode_before(std::string_view text, size_t offset) {
  if (offset > text.size()) offset = text.size();
  if (offset == 0) return {0, 0, false};
  unsigned char last = byte_at(text, offset - 1);
  if (last < 0x80) return {last, 1, true};
  size_t start = offset - 1;
  size_t steps = 0;
  // A UTF-8 sequence has at most three continuation bytes, so a longer walk back could not find a
  // matching lead byte.
  while (start > 0 && steps < 3 && (byte_at(text, start) & 0xC0) == 0x80) {
    --start;
    ++steps;
  }
  CodePoint cp = decode(text, start);
  // The forward result counts only if it ends exactly at offset. In C3 A9 with offset 1, decoding
  // from 0 gives length 2 instead of 1, so the single byte before offset is reported as invalid.
  if (cp.length == offset - start) return cp;
  return {kReplacement, 1, false};
}

// Surrogates and values above U+10FFFF are replaced first, so what is appended is well-formed.
// U+20AC takes the three-byte branch: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// Stops at the first ill-formed sequence and reports the offset where that sequence starts, not
// the byte inside it that failed.
std::expected<void, Utf8Error> validate_utf8(std::string_view text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0, n = text.size();
  while (i < n) {
    if (p[i] < 0x80) {
      // Runs of ASCII, most of any text, are passed eight bytes at a time.
      ++i;
      // A block containing a non-ASCII byte is left unconsumed, and the outer loop goes through it
      // again. The single step above guarantees progress even when the first block fails.
      for (uint64_t w; i + 8 <= n; i += 8) {
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) break;
      }
      continue;
    }
    CodePoint cp = decode(text, i);
    if (!cp.valid)
      return std::unexpected(Utf8Error{i, "invalid UTF-8 at byte " + std::to_string(i)});
    i += cp.length;
  }
  return {};
}

bool is_valid_utf8(std::string_view text) {
  return validate_utf8(text).has_value();
}

// Each ill-formed sequence, as measured by decode, becomes one U+FFFD, so a truncated E2 82 at the
// end yields one replacement and not two. Byte offsets into the input may not fit the result.
std::string sanitize_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  // This is only an estimate: a lone bad byte grows to three, and the string reallocates if many
  // occur.
  out.reserve(text.size() + 8);
  size_t i = 0;
  while (i < text.size()) {
    CodePoint cp = decode(text, i);
    if (cp.valid)
      out.append(text.substr(i, cp.length));
    else
      append_utf8(out, kReplacement);
    i += cp.length;
  }
  return out;
}

std::vector<char32_t> to_code_points(std::string_view text) {
  std::vector<char32_t> out;
  // The byte count is an upper bound, since each code point uses at least one byte.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    CodePoint cp = decode(text, i);
    out.push_back(cp.value);
    i += cp.length;
  }
  return out;
}

// ---- UTF-16 --------------------------------------------------------------

size_t utf16_length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    if (i + 8 <= text.size() && ascii_word_at(text, i)) {
      i += 8;
      units += 8;
      continue;
    }
    CodePoint cp = decode(text, i);
    // Code points from U+10000 up need a surrogate pair. An ill-formed sequence decodes to U+FFFD
    // and counts as one unit, which matches what to_utf16 writes.
    units += cp.value >= 0x10000 ? 2 : 1;
    i += cp.length;
  }
  return units;
}

// A byte offset inside a character counts that character in full: for C3 A9, byte 1 gives 1 unit.
// Offsets past the end give the length of the whole text.
size_t byte_to_utf16(std::string_view text, size_t byte) {
  size_t units = 0;
  for (size_t i = 0; i < text.size() && i < byte;) {
    // The block must end by the requested byte as well as by the end of the text, or units after
    // the target would be counted.
    if (i + 8 <= std::min(text.size(), byte) && ascii_word_at(text, i)) {
      i += 8;
      units += 8;
      continue;
    }
    CodePoint cp = decode(text, i);
    units += cp.value >= 0x10000 ? 2 : 1;
    i += cp.length;
  }
  return units;
}

// A unit that falls between the halves of a surrogate pair maps to the end of the character: with
// one four-byte character, unit 1 gives byte 4. Units past the end give text.size().
size_t utf16_to_byte(std::string_view text, size_t unit) {
  size_t units = 0, i = 0;
  while (i < text.size() && units < unit) {
    // The units + 8 test keeps a block from jumping over the requested unit.
    if (i + 8 <= text.size() && units + 8 <= unit && ascii_word_at(text, i)) {
      i += 8;
      units += 8;
      continue;
    }
    CodePoint cp = decode(text, i);
    units += cp.value >= 0x10000 ? 2 : 1;
    i += cp.length;
  }
  return i;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    CodePoint cp = decode(text, i);
    if (cp.value >= 0x10000) {
      // The 20 bits left after subtracting are split into two halves of ten. U+1F600 gives v =
      // 0xF600, whose high part 0x3D makes D83D and low part 0x200 makes DE00.
      char32_t v = cp.value - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp.value));
    }
    i += cp.length;
  }
  return out;
}

std::string from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Only a high surrogate directly followed by a low one forms a pair. Other surrogates,
    // including a high one at the very end, fall to the next branch and become U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra increment below skips the
      // low half, which would otherwise be read again as unpaired.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    append_utf8(out, c);
  }
  return out;
}

// ---- Segmentation ----------------------------------------------------------

namespace {

// Break iterators are costly to open; each thread keeps one of each kind and
// points it at the caller's UTF-8 text without copying it.
struct Breaker {
  // Stays null when opening failed. set() then returns false each time, and callers use their
  // fallbacks.
  UBreakIterator* it = nullptr;
  // Owned here and handed back to utext_openUTF8 on each set(), so that ICU reuses it instead of
  // allocating a new one.
  UText* utext = nullptr;
  explicit Breaker(UBreakIteratorType type) {
    UErrorCode status = U_ZERO_ERROR;
    it = ubrk_open(type, "", nullptr, 0, &status);
    if (U_FAILURE(status)) it = nullptr;
  }
  ~Breaker() {
    if (it) ubrk_close(it);
    if (utext) utext_close(utext);
  }
  Breaker(const Breaker&) = delete;
  Breaker& operator=(const Breaker&) = delete;

  // Must succeed before the iterator is queried. The iterator reads the caller's bytes in place,
  // so they must stay alive and unchanged during the queries. Its positions are int32_t byte
  // offsets, which is why longer text is refused.
  bool set(std::string_view text) {
    if (!it || text.size() > static_cast<size_t>(INT32_MAX)) return false;
    UErrorCode status = U_ZERO_ERROR;
    utext = utext_openUTF8(utext, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return false;
    ubrk_setUText(it, utext, &status);
    return U_SUCCESS(status);
  }
};

// The three accessors each return an iterator owned by the calling thread, so no lock is needed. A
// later set() on the same thread redirects that iterator, so two walks of one kind cannot be
// interleaved.
Breaker& grapheme_breaker() {
  thread_local Breaker b(UBRK_CHARACTER);
  return b;
}
Breaker& word_breaker() {
  thread_local Breaker b(UBRK_WORD);
  return b;
}
Breaker& line_breaker() {
  thread_local Breaker b(UBRK_LINE);
  return b;
}

// Between two ASCII characters there is always a grapheme boundary, except
// inside CR LF.
inline bool ascii_pair_boundary(std::string_view text, size_t offset) {
  // offset is strictly inside; both neighbours ASCII
  return !(text[offset - 1] == '\r' && text[offset] == '\n');
}

}  // namespace

namespace {
// Fallback step for when no iterator is available. It moves by at least one byte, so loops built
// on it end.
size_t next_code_point(std::string_view text, size_t offset) {
  CodePoint cp = decode(text, offset);
  return offset + (cp.length ? cp.length : 1);
}
// The offset must be above zero, or the subtraction would wrap around.
size_t previous_code_point(std::string_view text, size_t offset) {
  CodePoint cp = decode_before(text, offset);
  return offset - (cp.length ? cp.length : 1);
}
// Moves an offset inside a character to that character's end.
size_t snap_forward(std::string_view text, size_t offset) {
  // Offsets at the end or on a byte that is not a continuation byte are already in place.
  if (offset >= text.size() || (byte_at(text, offset) & 0xC0) != 0x80) return offset;
  size_t start = offset;
  for (int k = 0; k < 3 && start > 0 && (byte_at(text, start) & 0xC0) == 0x80; ++k) --start;
  CodePoint cp = decode(text, start);
  // In E2 82 AC, offset 1 moves to 3. A stray continuation byte belongs to no valid character, so
  // its offset stays as it is.
  return cp.valid && start + cp.length > offset ? start + cp.length : offset;
}
size_t clamp_native(int32_t v, size_t n) {
  if (v < 0) return n;  // UBRK_DONE
  return static_cast<size_t>(v) > n ? n : static_cast<size_t>(v);
}
}  // namespace

size_t next_grapheme_boundary(std::string_view text, size_t offset) {
  size_t n = text.size();
  if (offset >= n) return n;
  if (byte_at(text, offset) < 0x80) {
    if (offset + 1 == n) return n;
    // Both bytes have to be ASCII: in "e" followed by U+0301 the accent belongs to the same
    // grapheme, so the iterator must decide. CR LF also goes to the iterator, which keeps the two
    // together.
    if (byte_at(text, offset + 1) < 0x80 && ascii_pair_boundary(text, offset + 1)) return offset + 1;
  }
  Breaker& b = grapheme_breaker();
  if (!b.set(text)) return next_code_point(text, offset);
  // ubrk_following looks for the first boundary strictly after offset, so the result moves
  // forward.
  return clamp_native(ubrk_following(b.it, static_cast<int32_t>(offset)), n);
}

size_t previous_grapheme_boundary(std::string_view text, size_t offset) {
  size_t n = text.size();
  if (offset > n) offset = n;
  if (offset == 0) return 0;
  if (byte_at(text, offset - 1) < 0x80 && (offset == n || byte_at(text, offset) < 0x80)) {
    if (offset == 1) return 0;
    // In "a\r\n" with offset 3, the pair before offset is CR LF, so the shortcut is not taken and
    // the iterator returns 1 instead of 2.
    if (byte_at(text, offset - 2) < 0x80 && ascii_pair_boundary(text, offset - 1)) return offset - 1;
  }
  // Moving to the character's end first lets the start of that same character be found as the
  // previous boundary.
  offset = snap_forward(text, offset);
  Breaker& b = grapheme_breaker();
  if (!b.set(text)) return previous_code_point(text, offset);
  int32_t r = ubrk_preceding(b.it, static_cast<int32_t>(offset));
  return r < 0 ? 0 : static_cast<size_t>(r);
}

bool is_grapheme_boundary(std::string_view text, size_t offset) {
  size_t n = text.size();
  // Both ends count as boundaries, also in empty text, where they coincide.
  if (offset == 0 || offset == n) return true;
  if (offset > n) return false;
  if (byte_at(text, offset - 1) < 0x80 && byte_at(text, offset) < 0x80)
    return ascii_pair_boundary(text, offset);
  if ((byte_at(text, offset) & 0xC0) == 0x80 && decode_before(text, offset + 1).length > 1)
    return false;  // inside a character
  Breaker& b = grapheme_breaker();
  // Without an iterator, the remaining offsets are accepted as boundaries.
  if (!b.set(text)) return true;
  return ubrk_isBoundary(b.it, static_cast<int32_t>(offset)) != 0;
}

// The list begins with 0 and, for non-empty text, ends with the text's size, in ascending order.
// Empty text gives just {0}.
std::vector<size_t> grapheme_boundaries(std::string_view text) {
  std::vector<size_t> out;
  size_t n = text.size();
  out.reserve(n + 1);
  out.push_back(0);
  if (n == 0) return out;
  if (all_ascii(text)) {
    for (size_t i = 1; i < n; ++i)
      if (ascii_pair_boundary(text, i)) out.push_back(i);
    out.push_back(n);
    return out;
  }
  Breaker& b = grapheme_breaker();
  if (!b.set(text)) {
    for (size_t i = next_code_point(text, 0); i < n; i = next_code_point(text, i)) out.push_back(i);
    out.push_back(n);
    return out;
  }
  ubrk_first(b.it);
  for (int32_t r = ubrk_next(b.it); r != UBRK_DONE; r = ubrk_next(b.it))
    out.push_back(static_cast<size_t>(r));
  // Keeps the rule that the last entry is the end of the text, which grapheme_count relies on.
  if (out.back() != n) out.push_back(n);
  return out;
}

size_t grapheme_count(std::string_view text) {
  // N graphemes have N + 1 boundaries. "a\r\nb" gives 0, 1, 3, 4 and so 3, while empty text gives
  // {0} and so 0.
  return grapheme_boundaries(text).size() - 1;
}

// The segments cover the text from start to end without gaps, including spaces and punctuation,
// and the flag tells those from words. If the iterator cannot be used, the whole text is one
// segment flagged as a word.
std::vector<WordSegment> word_segments(std::string_view text) {
  std::vector<WordSegment> out;
  size_t n = text.size();
  if (n == 0) return out;
  Breaker& b = word_breaker();
  if (!b.set(text)) {
    out.push_back({0, n, true});
    return out;
  }
  size_t start = static_cast<size_t>(ubrk_first(b.it));
  for (int32_t r = ubrk_next(b.it); r != UBRK_DONE; r = ubrk_next(b.it)) {
    // The rule status belongs to the boundary just reached, so it describes the segment ending at
    // r and must be read before the next ubrk_next call. ICU gives spaces and most punctuation a
    // status below UBRK_WORD_NONE_LIMIT.
    int32_t status = ubrk_getRuleStatus(b.it);
    size_t end = static_cast<size_t>(r);
    out.push_back({start, end, status >= UBRK_WORD_NONE_LIMIT});
    start = end;
  }
  if (start < n) out.push_back({start, n, false});
  return out;
}

std::vector<size_t> word_boundaries(std::string_view text) {
  // Since segments are contiguous, the leading 0 plus each segment's end gives all boundaries.
  std::vector<size_t> out{0};
  for (const WordSegment& s : word_segments(text)) out.push_back(s.end);
  return out;
}

// Stops at the edges of spaces too: in "ab cd", repeated calls from 0 give 2, 3 and 5. A caller
// that wants to land on words must skip the other segments itself.
size_t next_word_boundary(std::string_view text, size_t offset) {
  size_t n = text.size();
  if (offset >= n) return n;
  Breaker& b = word_breaker();
  if (!b.set(text)) return n;
  return clamp_native(ubrk_following(b.it, static_cast<int32_t>(offset)), n);
}

size_t previous_word_boundary(std::string_view text, size_t offset) {
  size_t n = text.size();
  if (offset > n) offset = n;
  if (offset == 0) return 0;
  offset = snap_forward(text, offset);
  Breaker& b = word_breaker();
  // Without an iterator, the start of the text serves as the previous boundary, just as
  // next_word_boundary uses the end.
  if (!b.set(text)) return 0;
  int32_t r = ubrk_preceding(b.it, static_cast<int32_t>(offset));
  return r < 0 ? 0 : static_cast<size_t>(r);
}

// Lists the offsets where a line may end, leaving out 0, with a flag for breaks that are
// mandatory. "a b\nc" gives a soft break at 2, after the space, and a hard one at 4, after the
// newline.
std::vector<LineBreak> line_breaks(std::string_view text) {
  std::vector<LineBreak> out;
  size_t n = text.size();
  if (n == 0) return out;
  Breaker& b = line_breaker();
  if (!b.set(text)) {
    out.push_back({n, false});
    return out;
  }
  ubrk_first(b.it);
  for (int32_t r = ubrk_next(b.it); r != UBRK_DONE; r = ubrk_next(b.it)) {
    int32_t status = ubrk_getRuleStatus(b.it);
    out.push_back({static_cast<size_t>(r), status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT});
  }
  // Makes sure the last entry is the end of the text, so that callers can cut the final line from
  // the list alone.
  if (out.empty() || out.back().offset != n) out.push_back({n, false});
  return out;
}

// ---- Case mapping ------------------------------------------------------------

namespace {

enum class CaseOp { Lower, Upper, Fold };

// The caller must keep src within INT32_MAX, because both sizes are narrowed here. Output is
// appended to out and may be partial when false is returned, so callers discard it then. edits may
// be null when no offset mapping is wanted.
bool run_case_map(CaseOp op, std::string_view src, std::string& out, icu::Edits* edits) {
  UErrorCode status = U_ZERO_ERROR;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(src.size()));
  icu::StringPiece piece(src.data(), static_cast<int32_t>(src.size()));
  switch (op) {
    case CaseOp::Lower:
      icu::CaseMap::utf8ToLower("", 0, piece, sink, edits, status);
      break;
    case CaseOp::Upper:
      icu::CaseMap::utf8ToUpper("", 0, piece, sink, edits, status);
      break;
    case CaseOp::Fold:
      icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, piece, sink, edits, status);
      break;
  }
  return U_SUCCESS(status);
}

// ASCII letters differ by 32 between cases, so the length and each byte's position stay the same.
// Fold shares the lowercase branch, since both agree for ASCII.
std::string ascii_map(CaseOp op, std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (op == CaseOp::Upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
  }
  return out;
}

// When ICU fails or the text is too long, the result keeps its original case, but ill-formed
// sequences have still been replaced.
std::string case_map(CaseOp op, std::string_view text) {
  if (all_ascii(text)) return ascii_map(op, text);
  std::string clean = sanitize_utf8(text);
  if (clean.size() > static_cast<size_t>(INT32_MAX)) return clean;
  std::string out;
  out.reserve(clean.size());
  if (!run_case_map(op, clean, out, nullptr)) return clean;
  return out;
}

// source_offsets holds, for each byte of the result, the input byte it came from, plus a last
// entry equal to text.size(). This lets a range found in the mapped text be translated back,
// including one that reaches the end.
MappedText case_map_mapped(CaseOp op, std::string_view text) {
  MappedText result;
  if (all_ascii(text)) {
    result.text = ascii_map(op, text);
    result.source_offsets.resize(text.size() + 1);
    for (size_t i = 0; i <= text.size(); ++i) result.source_offsets[i] = i;
    return result;
  }
  // Ill-formed sequences become U+FFFD; keep where each clean byte came from.
  std::string clean;
  std::vector<size_t> clean_src;
  bool valid = is_valid_utf8(text);
  if (!valid) {
    for (size_t i = 0; i < text.size();) {
      CodePoint cp = decode(text, i);
      size_t before = clean.size();
      if (cp.valid)
        clean.append(text.substr(i, cp.length));
      else
        append_utf8(clean, kReplacement);
      // The bytes of a valid character map one to one, while the three bytes of a replacement all
      // point to the start of the bad sequence. Input 41 FF C3 89 gives 0, 1, 1, 1, 2, 3.
      for (size_t k = before; k < clean.size(); ++k) clean_src.push_back(cp.valid ? i + (k - before) : i);
      i += cp.length;
    }
  }
  std::string_view src = valid ? text : std::string_view(clean);
  // Valid text needs no table, because its offsets are already those of the input. The index must
  // be below src.size(), which is why the end entries are pushed separately.
  auto to_source = [&](size_t k) { return valid ? k : clean_src[k]; };
  icu::Edits edits;
  if (src.size() > static_cast<size_t>(INT32_MAX) || !run_case_map(op, src, result.text, &edits)) {
    // Assignment discards whatever a failed run may have written, so that text and offsets match
    // again.
    result.text = std::string(src);
    for (size_t k = 0; k < src.size(); ++k) result.source_offsets.push_back(to_source(k));
    result.source_offsets.push_back(text.size());
    return result;
  }
  result.source_offsets.reserve(result.text.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  // The fine iterator reports neighbouring changes one by one. The coarse one would merge them,
  // and a whole run would then map to its first character.
  icu::Edits::Iterator it = edits.getFineIterator();
  while (it.next(status) && U_SUCCESS(status)) {
    size_t s = static_cast<size_t>(it.sourceIndex());
    size_t new_len = static_cast<size_t>(it.newLength());
    for (size_t k = 0; k < new_len; ++k)
      result.source_offsets.push_back(to_source(it.hasChange() ? s : s + k));
  }
  // Anything the iterator did not describe (should not happen) maps to the end.
  while (result.source_offsets.size() < result.text.size()) result.source_offsets.push_back(text.size());
  result.source_offsets.push_back(text.size());
  return result;
}

}  // namespace

std::string to_lower(std::string_view text) { return case_map(CaseOp::Lower, text); }
std::string to_upper(std::string_view text) { return case_map(CaseOp::Upper, text); }
// Folding is meant for comparing text without regard to case and can go further than lowercasing:
// "ß" folds to "ss" but is left alone by to_lower.
std::string fold_case(std::string_view text) { return case_map(CaseOp::Fold, text); }
MappedText to_lower_mapped(std::string_view text) { return case_map_mapped(CaseOp::Lower, text); }
MappedText fold_case_mapped(std::string_view text) { return case_map_mapped(CaseOp::Fold, text); }

// ---- Properties ------------------------------------------------------------------

namespace {
inline UChar32 u(char32_t c) { return static_cast<UChar32>(c); }
inline int8_t category(char32_t c) { return static_cast<int8_t>(u_charType(u(c))); }
}  // namespace

// The first strongly directional character outside isolates decides. Digits, spaces and
// punctuation are passed over, so "123" followed by a Hebrew letter gives true, and text without a
// strong character gives false.
bool starts_right_to_left(std::string_view text) {
  std::size_t isolates = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // Setting bit 0x20 turns upper case into lower case, so one range test covers both. No other
      // ASCII byte lands in the range: "@" becomes 0x60 and "[" becomes 0x7B.
      if (isolates == 0 && ((b | 0x20) >= 'a' && (b | 0x20) <= 'z')) return false;
      ++i;
      continue;
    }
    const CodePoint cp = decode(text, i);
    i += std::max<std::size_t>(cp.length, 1);
    switch (u_charDirection(u(cp.value))) {
      case U_LEFT_TO_RIGHT:
        if (isolates == 0) return false;
        break;
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
        if (isolates == 0) return true;
        break;
      case U_LEFT_TO_RIGHT_ISOLATE:
      case U_RIGHT_TO_LEFT_ISOLATE:
      // Text inside an isolate does not affect the direction around it, so strong characters are
      // ignored until the depth is back at zero. An isolate that is never closed hides the rest of
      // the text.
      case U_FIRST_STRONG_ISOLATE: ++isolates; break;
      case U_POP_DIRECTIONAL_ISOLATE:
        // A closing mark without an opener is ignored; decrementing at zero would wrap and hide
        // everything after it.
        if (isolates > 0) --isolates;
        break;
      default: break;
    }
  }
  return false;
}

// Wider than is_space_separator: tabs, newlines and U+2028 are white space, but their category is
// not space separator.
bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(u(c), UCHAR_WHITE_SPACE);
}
bool is_space_separator(char32_t c) {
  if (c < 0x80) return c == ' ';
  return category(c) == U_SPACE_SEPARATOR;
}
bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_hasBinaryProperty(u(c), UCHAR_ALPHABETIC);
}
// Goes by category, so fractions and Roman numeral characters count as well as decimal digits.
// Ideographs with a numeric meaning do not, because they are classed as letters.
bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  int8_t t = category(c);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}
// The property covers more than the lowercase letter category, for example the circled letter
// U+24D0, which is classed as a symbol. Titlecase letters such as U+01C5 are neither lowercase nor
// uppercase here.
bool is_lowercase(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(u(c), UCHAR_LOWERCASE);
}
bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(u(c), UCHAR_UPPERCASE);
}
bool is_mark(char32_t c) {
  // The first combining mark is U+0300, so lower values need no lookup.
  if (c < 0x300) return false;
  int8_t t = category(c);
  return t == U_NON_SPACING_MARK || t == U_COMBINING_SPACING_MARK || t == U_ENCLOSING_MARK;
}
// Follows Unicode categories even for ASCII, where "$" and "+" are symbols and so give false.
bool is_punctuation(char32_t c) {
  int8_t t = category(c);
  return t == U_DASH_PUNCTUATION || t == U_START_PUNCTUATION || t == U_END_PUNCTUATION ||
         t == U_CONNECTOR_PUNCTUATION || t == U_OTHER_PUNCTUATION || t == U_INITIAL_PUNCTUATION ||
         t == U_FINAL_PUNCTUATION;
}
bool is_symbol(char32_t c) {
  int8_t t = category(c);
  return t == U_MATH_SYMBOL || t == U_CURRENCY_SYMBOL || t == U_MODIFIER_SYMBOL || t == U_OTHER_SYMBOL;
}
bool is_punctuation_or_symbol(char32_t c) {
  // These four ranges are the printable ASCII characters other than letters, digits and space,
  // which is what the two category tests would accept together.
  if (c < 0x80)
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
  return is_punctuation(c) || is_symbol(c);
}
bool is_default_ignorable(char32_t c) {
  // U+00AD, the soft hyphen, is the first code point with this property.
  if (c < 0xAD) return false;
  return u_hasBinaryProperty(u(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}
bool is_emoji_presentation(char32_t c) {
  if (c < 0x80) return false;
  return u_hasBinaryProperty(u(c), UCHAR_EMOJI_PRESENTATION);
}
bool is_extended_pictographic(char32_t c) {
  if (c < 0x80) return false;
  return u_hasBinaryProperty(u(c), UCHAR_EXTENDED_PICTOGRAPHIC);
}
// The 26 code points stand for the letters A to Z; a flag is written as a pair of them.
bool is_regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

std::string_view general_category(char32_t c) {
  // Indexed by ICU's category number, so the order must follow the UCharCategory values. The names
  // are static, so the returned view stays valid.
  static constexpr std::string_view kNames[U_CHAR_CATEGORY_COUNT] = {
      "Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Me", "Mc", "Nd", "Nl", "No", "Zs", "Zl", "Zp",
      "Cc", "Cf", "Co", "Cs", "Pd", "Ps", "Pe", "Pc", "Po", "Sm", "Sc", "Sk", "So", "Pi", "Pf"};
  int8_t t = category(c);
  if (t < 0 || t >= U_CHAR_CATEGORY_COUNT) return "Cn";
  return kNames[t];
}

EastAsianWidth east_asian_width(char32_t c) {
  switch (u_getIntPropertyValue(u(c), UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_AMBIGUOUS: return EastAsianWidth::Ambiguous;
    case U_EA_HALFWIDTH: return EastAsianWidth::Halfwidth;
    case U_EA_FULLWIDTH: return EastAsianWidth::Fullwidth;
    case U_EA_NARROW: return EastAsianWidth::Narrow;
    case U_EA_WIDE: return EastAsianWidth::Wide;
    default: return EastAsianWidth::Neutral;
  }
}

bool is_wide(char32_t c) {
  // Wide characters begin at U+1100, so common text avoids the property lookup. Ambiguous width is
  // not treated as wide.
  if (c < 0x1100) return false;
  auto w = east_asian_width(c);
  return w == EastAsianWidth::Wide || w == EastAsianWidth::Fullwidth;
}

}  // namespace platform::unicode
