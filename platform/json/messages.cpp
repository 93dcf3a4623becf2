/*
 * Builds the reading-error texts by plain string concatenation and keeps no state. The texts come
 * in two layers: the describe functions turn a found value into a phrase, and that phrase goes as
 * `found` into invalid_type or invalid_value, which add what was expected. The two texts for
 * unknown names share one_of for their closing list of accepted names.
 */
#include "platform/json/messages.h"

#include "platform/json/writer.h"

namespace platform::json {

namespace {

std::string quoted_name(std::string_view name) {
  std::string out = "`";
  out += name;
  out += '`';
  return out;
}

// "expected `a`", "expected `a` or `b`", "expected one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names, std::string_view none) {
  // With no names to offer, the caller's own phrase stands in: unknown_field for `x` with an empty
  // list gives "unknown field `x`, there are no fields".
  if (names.empty()) return std::string(none);
  if (names.size() == 1) return "expected " + quoted_name(names[0]);
  if (names.size() == 2) return "expected " + quoted_name(names[0]) + " or " + quoted_name(names[1]);
  std::string out = "expected one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted_name(names[i]);
  }
  return out;
}

}  // namespace

std::string missing_field(std::string_view name) { return "missing field " + quoted_name(name); }

std::string duplicate_field(std::string_view name) {
  return "duplicate field " + quoted_name(name);
}

std::string unknown_field(std::string_view name, std::span<const std::string_view> expected) {
  return "unknown field " + quoted_name(name) + ", " + one_of(expected, "there are no fields");
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
  return "unknown variant " + quoted_name(name) + ", " + one_of(expected, "there are no variants");
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  std::string out = "invalid type: ";
  out += found;
  out += ", expected ";
  out += expected;
  return out;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  std::string out = "invalid value: ";
  out += found;
  out += ", expected ";
  out += expected;
  return out;
}

std::string invalid_length(size_t length, std::string_view expected) {
  std::string out = "invalid length ";
  out += std::to_string(length);
  out += ", expected ";
  out += expected;
  return out;
}

std::string untagged_mismatch(std::string_view enum_name) {
  return "data did not match any variant of untagged enum " + std::string(enum_name);
}

std::string element_count_text(std::string_view expecting, size_t count) {
  std::string out(expecting);
  out += " with ";
  out += std::to_string(count);
  // Only a count of 1 takes the singular, so 0 gives "0 elements".
  out += count == 1 ? " element" : " elements";
  return out;
}

std::string describe_string(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "string \"";
  // Iterating as unsigned char keeps bytes from 0x80 up out of the control-character test below;
  // as signed char they would be negative, pass `c < 0x20` and break up multi-byte UTF-8
  // characters.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xF];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string describe_unsigned(uint64_t u) { return "integer `" + std::to_string(u) + "`"; }

std::string describe_signed(int64_t i) { return "integer `" + std::to_string(i) + "`"; }

std::string describe_float(double d) { return "floating point `" + format_f64(d) + "`"; }

std::string describe_bool(bool b) { return b ? "boolean `true`" : "boolean `false`"; }

}  // namespace platform::json
