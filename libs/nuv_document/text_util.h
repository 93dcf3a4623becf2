// Small UTF-8 helpers shared by the document model's sources (not installed
// for callers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/unicode/unicode.h"

namespace nuv_document::detail {

// The start of the line that holds byte `at` (the byte after the line feed
// before it, or 0).
inline std::size_t line_start(std::string_view s, std::size_t at) {
  if (at == 0) return 0;
  const std::size_t feed = s.rfind('\n', at - 1);
  return feed == std::string_view::npos ? 0 : feed + 1;
}

inline bool is_ascii_white(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); }

// Unicode White_Space.
inline bool is_white(char32_t c) {
  if (c < 0x80) return is_ascii_white(static_cast<unsigned char>(c));
  return platform::unicode::is_white_space(c);
}

struct Decoded {
  char32_t c = 0;
  std::size_t len = 0;
};

inline Decoded decode_at(std::string_view text, std::size_t at) {
  unsigned char b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return {b, 1};
  auto cp = platform::unicode::decode(text, at);
  return {cp.value, cp.length == 0 ? 1 : cp.length};
}

inline Decoded decode_before(std::string_view text, std::size_t at) {
  unsigned char b = static_cast<unsigned char>(text[at - 1]);
  if (b < 0x80) return {b, 1};
  auto cp = platform::unicode::decode_before(text, at);
  return {cp.value, cp.length == 0 ? 1 : cp.length};
}

inline bool is_char_boundary(std::string_view text, std::size_t at) {
  if (at == 0 || at >= text.size()) return at <= text.size();
  return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// Trims Unicode white space from both ends.
inline std::string_view trim_white(std::string_view s) {
  // Most texts start and end with a printable ASCII character.
  auto plain = [](char c) { return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x80; };
  if (s.empty() || (plain(s.front()) && plain(s.back()))) return s;
  std::size_t a = 0, b = s.size();
  while (a < b) {
    auto d = decode_at(s, a);
    if (!is_white(d.c)) break;
    a += d.len;
  }
  while (b > a) {
    auto d = decode_before(s, b);
    if (!is_white(d.c)) break;
    b -= d.len;
  }
  return s.substr(a, b - a);
}

inline bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// An unsigned decimal number: optional "+", digits only, fits in 64 bits.
inline bool parse_unsigned(std::string_view s, std::uint64_t& out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

inline std::uint64_t rotl32(std::uint64_t v) { return (v << 32) | (v >> 32); }

}  // namespace nuv_document::detail
