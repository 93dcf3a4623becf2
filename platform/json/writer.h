// JSON writing: compact text or pretty text with a two-space indent, keys in
// the order given.
//
// Strings are escaped the one way every store shares: quotation mark and
// backslash get a backslash; U+0008, U+0009, U+000A, U+000C, U+000D become
// \b \t \n \f \r; every other byte below 0x20 becomes \u00 and two lower-case
// hex digits; everything else (U+007F, non-ASCII, "/") is written as its UTF-8
// bytes. Bytes that are not UTF-8 are written as U+FFFD; a caller whose format
// must fail instead checks `is_valid_utf8` first (kInvalidPathText).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"

namespace platform::json {

// The writer's refusal of a path that has no UTF-8 form.
inline constexpr std::string_view kInvalidPathText = "path contains invalid UTF-8 characters";

enum class Layout : uint8_t {
  Compact,  // no white space between tokens
  Pretty,   // one member or element per line, two spaces per level, "key": value
};

class Writer {
 public:
  explicit Writer(Layout layout = Layout::Compact) : layout_(layout) {}

  void reserve(size_t bytes) { out_.reserve(bytes); }

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  // The next member's name; the member's value follows.
  Writer& key(std::string_view name);

  Writer& null();
  Writer& boolean(bool b);
  Writer& string(std::string_view s);
  Writer& unsigned_number(uint64_t u);
  Writer& signed_number(int64_t i);
  Writer& u128(unsigned __int128 u);
  // Shortest text that reads back as the same double; whole values carry
  // ".0" (14 -> 14.0). Non-finite values are written as null.
  Writer& f64(double d);
  // The same for a 32-bit float: shortest text that reads back as the same float.
  Writer& f32(float f);
  // A whole tree; numbers as they were read (a BigInteger by its digits).
  Writer& value(const Value& v);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void newline_indent();

  Layout layout_;
  std::string out_;
  std::vector<uint32_t> counts_;  // elements written per open container
  bool after_key_ = false;
};

// The text of a tree.
std::string to_text(const Value& v, Layout layout = Layout::Compact);

// Appends `s` as a JSON string (with its quotes) to `out`.
void append_string(std::string& out, std::string_view s);

// Shortest round-trip texts, used by the JSON and the YAML writers.
// `point_for_whole` adds ".0" to a whole number (14 -> "14.0").
// Non-finite values give "inf", "-inf" or "NaN" (callers map them).
std::string format_f64(double d, bool point_for_whole = true);
std::string format_f32(float f, bool point_for_whole = true);
std::string format_u128(unsigned __int128 u);

}  // namespace platform::json
