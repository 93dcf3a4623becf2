/*
 * Support routines for the parser: an arena that holds copied text and table alignments, UTF-8
 * decoding and encoding, character classes, and the folding of link labels into comparable keys.
 * The arena hands out raw bytes from reusable fixed-size chunks, and its views stay valid until it
 * is cleared. The decoders turn malformed input into U+FFFD instead of failing, and the label code
 * builds on them before passing non-ASCII text to ICU for case folding.
 */
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstring>

#include "platform/markdown/internal.h"

namespace platform::markdown {

namespace {
constexpr std::size_t kChunkSize = 64 * 1024;
}

// Requests above 16384 bytes get a block of their own and leave the current chunk untouched.
// Smaller ones are cut from the chunk. When one doesn't fit, the rest of the chunk is given up,
// which is always less than 16384 bytes.
char* Storage::allocate(std::size_t size) {
  if (size > kChunkSize / 4) {
    big_.push_back(std::make_unique<char[]>(size));
    return big_.back().get();
  }
  if (size > left_) {
    // After clear() the old chunks are still in the list, so a new one is made only when all of
    // them are in use again.
    if (used_chunks_ == chunks_.size()) chunks_.push_back(std::make_unique<char[]>(kChunkSize));
    cursor_ = chunks_[used_chunks_++].get();
    left_ = kChunkSize;
  }
  char* p = cursor_;
  cursor_ += size;
  left_ -= size;
  return p;
}

std::string_view Storage::copy(std::string_view text) {
  if (text.empty()) return {};
  char* p = allocate(text.size());
  std::memcpy(p, text.data(), text.size());
  return {p, text.size()};
}

std::span<const Alignment> Storage::copy(std::span<const Alignment> alignments) {
  if (alignments.empty()) return {};
  char* p = allocate(alignments.size() * sizeof(Alignment));
  std::memcpy(p, alignments.data(), alignments.size() * sizeof(Alignment));
  return {reinterpret_cast<const Alignment*>(p), alignments.size()};
}

// Frees the big blocks but keeps the chunks for reuse. Zeroing left_ makes the next small request
// fetch the first chunk, so views handed out earlier must no longer be read.
void Storage::clear() {
  big_.clear();
  used_chunks_ = 0;
  left_ = 0;
  cursor_ = nullptr;
}

namespace detail {

// Needs pos < s.size(); len may be null. Bad lead bytes, truncated sequences and wrong
// continuation bytes all give U+FFFD with length 1, so a scanning caller always moves on and
// resumes at the very next byte.
std::uint32_t decode_utf8(std::string_view s, std::size_t pos, std::size_t* len) {
  const auto b = static_cast<unsigned char>(s[pos]);
  std::size_t n = 1;
  std::uint32_t cp = b;
  if (b >= 0xC0 && b < 0xE0) {
    n = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b < 0xF0) {
    n = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b < 0xF8) {
    n = 4;
    cp = b & 0x07;
  } else if (b >= 0x80) {
    if (len) *len = 1;
    return 0xFFFD;
  }
  if (pos + n > s.size()) {
    if (len) *len = 1;
    return 0xFFFD;
  }
  for (std::size_t i = 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[pos + i]);
    if ((c & 0xC0) != 0x80) {
      if (len) *len = 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  if (len) *len = n;
  return cp;
}

// Start of text counts as a line feed. Otherwise it steps back over at most three continuation
// bytes and decodes forward from there.
std::uint32_t decode_utf8_before(std::string_view s, std::size_t pos) {
  if (pos == 0) return '\n';
  std::size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  std::size_t len = 0;
  const std::uint32_t cp = decode_utf8(s, start, &len);
  // The decoded character must end exactly at pos. For "a\x80" with pos 2, decoding starts at 'a'
  // and ends at 1, so the stray byte yields U+FFFD.
  if (start + len != pos) return 0xFFFD;
  return cp;
}

bool is_unicode_whitespace(std::uint32_t cp) {
  // Tab and the line endings are control characters to ICU, not space separators, hence the
  // explicit ASCII list.
  if (cp < 0x80) return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f';
  return u_charType(static_cast<UChar32>(cp)) == U_SPACE_SEPARATOR;
}

bool is_unicode_punctuation(std::uint32_t cp) {
  if (cp < 0x80) {
    return (cp >= 0x21 && cp <= 0x2F) || (cp >= 0x3A && cp <= 0x40) || (cp >= 0x5B && cp <= 0x60) ||
           (cp >= 0x7B && cp <= 0x7E);
  }
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
      return true;
    default:
      return false;
  }
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace detail

// Labels match when their results are equal: " Foo\n BAR " gives "foo bar". A label of white space
// only gives an empty string.
std::string normalize_label(std::string_view label) {
  // Collapse white space runs to one space and trim.
  std::string collapsed;
  collapsed.reserve(label.size());
  bool ascii = true;
  bool pending_space = false;
  for (std::size_t i = 0; i < label.size();) {
    const auto c = static_cast<unsigned char>(label[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      pending_space = true;
      ++i;
      continue;
    }
    std::size_t len = 1;
    std::uint32_t cp = c;
    if (c >= 0x80) {
      cp = detail::decode_utf8(label, i, &len);
      if (detail::is_unicode_whitespace(cp)) {
        pending_space = true;
        i += len;
        continue;
      }
      ascii = false;
    }
    // The space is written only once a further character arrives, which drops trailing runs; the
    // empty check drops leading ones.
    if (pending_space && !collapsed.empty()) collapsed += ' ';
    pending_space = false;
    collapsed.append(label.substr(i, len));
    i += len;
  }
  if (ascii) {
    for (char& ch : collapsed) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return collapsed;
  }
  UErrorCode status = U_ZERO_ERROR;
  // UTF-16 never needs more units than the UTF-8 had bytes; the extra one leaves room for the
  // terminator.
  std::vector<UChar> utf16(collapsed.size() + 1);
  int32_t n16 = 0;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &n16, collapsed.data(),
                       static_cast<int32_t>(collapsed.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return collapsed;
  // Full case folding can lengthen text, as with "ß" to "ss", up to three units for one.
  std::vector<UChar> folded(static_cast<std::size_t>(n16) * 3 + 4);
  status = U_ZERO_ERROR;
  const int32_t nf = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), utf16.data(), n16,
                                   U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return collapsed;
  std::string out(static_cast<std::size_t>(nf) * 3 + 4, '\0');
  int32_t n8 = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &n8, folded.data(), nf, &status);
  if (U_FAILURE(status)) return collapsed;
  out.resize(static_cast<std::size_t>(n8));
  return out;
}

}  // namespace platform::markdown
