/*
 * Checks UTF-8 text, trims it and lowers its ASCII letters. Validation and trimming both rest on
 * decode_at, which reports ill-formed input through a length of 0; callers must test that before
 * they advance, or their loops would stand still.
 */
#include "export/text_util.h"

namespace export_print::detail {

namespace {

// Decodes one character at i; len 0 when ill-formed.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  // The lead byte gives the length and the top bits, and each following byte adds six more. E4 B8
  // AD starts with 4, becomes 0x138 and ends as U+4E2D.
  unsigned char c = static_cast<unsigned char>(s[i]);
  char32_t cp;
  if (c < 0x80) {
    len = 1;
    return c;
  } else if ((c >> 5) == 6) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c >> 4) == 14) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c >> 3) == 30) {
    len = 4;
    cp = c & 0x07;
  } else {
    len = 0;
    return 0;
  }
  if (i + len > s.size()) {
    len = 0;
    return 0;
  }
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) {
      len = 0;
      return 0;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  // Rejects values written with more bytes than they need, such as C0 80 for zero, as well as
  // surrogates and anything above U+10FFFF.
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    len = 0;
    return 0;
  }
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    decode_at(s, i, len);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string_view trim_unicode(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t len = 0;
    char32_t c = decode_at(s, start, len);
    if (len == 0 || !is_white_space(c)) break;
    start += len;
  }
  std::size_t end = s.size();
  while (end > start) {
    // Step back to the start of the last character.
    std::size_t k = end - 1;
    while (k > start && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    std::size_t len = 0;
    char32_t c = decode_at(s, k, len);
    // Trimming stops at ill-formed bytes. The length must also reach exactly to end: in a space
    // followed by a stray 0x80, the space decodes but ends one byte short, so both bytes stay.
    if (len == 0 || k + len != end || !is_white_space(c)) break;
    end = k;
  }
  return s.substr(start, end - start);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace export_print::detail
