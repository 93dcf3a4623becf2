/*
 * Turns parsed YAML nodes into typed values, or into errors carrying a message, a path and the
 * node's line and column. resolve() decides from a scalar's tag, style and text whether it is a
 * null, boolean, integer, float or string; the numeric and boolean readers accept or refuse by
 * that result, and describe() words it for messages. read_string() and read_unit_variant() use the
 * raw text instead. read_record() matches a mapping's keys against a list of fields and keeps
 * pointers to the values, which the caller then reads one by one with child paths.
 */
#include "platform/yaml/read.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace platform::yaml {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits of `s` in `base` (non-empty) into `out`; false on a bad digit.
// `overflow` is set when the value does not fit 64 bits.
bool parse_digits(std::string_view s, unsigned base, uint64_t& out, bool& overflow) {
  if (s.empty()) return false;
  out = 0;
  overflow = false;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    if (d >= base) return false;
    // After an overflow the loop goes on checking digits, so a false result still means "not a
    // number" and not "too large".
    if (!overflow) {
      // Tests out * base + d against the maximum without computing it. In base 10 with out =
      // 1844674407370955161, a 5 gives a limit equal to out and fits, while a 6 lowers the limit
      // by one and overflows.
      if (out > (UINT64_MAX - d) / base) {
        overflow = true;
      } else {
        out = out * base + d;
      }
    }
  }
  return true;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool is_float_text(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t int_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
  }
  // A lone "." or sign is text, while "1." and ".5" are floats.
  if (int_digits == 0 && frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // The whole text must match, because to_double() does not check where from_chars stopped and
  // would read "1.5abc" as 1.5.
  return i == s.size();
}

double to_double(std::string_view s) {
  // from_chars accepts a leading minus but not a plus.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double d = 0.0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), d);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large reads as infinite, too small as zero: decide by the exponent's size.
    bool negative = !s.empty() && s[0] == '-';
    size_t e = s.find_first_of("eE");
    bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  return d;
}

std::unexpected<Error> type_error(const Node& n, std::string_view path, std::string_view expected) {
  return std::unexpected(error_at(n, path, json::invalid_type(describe(n), expected)));
}

std::expected<uint64_t, Error> read_unsigned(const Node& n, std::string_view path, uint64_t max,
                                             std::string_view expected) {
  if (!n.is_scalar()) return type_error(n, path, expected);
  Resolved r = resolve(n);
  if (r.type != ScalarType::Int) return type_error(n, path, expected);
  // A number of the right kind but outside the range is reported as an invalid value, not an
  // invalid type: 300 and -1 for a u8 both end here. "-0" passes, since resolve() clears its
  // negative flag.
  if (r.negative || r.magnitude > max) {
    return std::unexpected(error_at(n, path, json::invalid_value(describe(n), expected)));
  }
  return r.magnitude;
}

}  // namespace

// The root has an empty path, so its children get no leading dot: "" and "a" give "a", then "a"
// and "b" give "a.b".
std::string child_path(std::string_view parent, std::string_view key) {
  if (parent.empty()) return std::string(key);
  std::string out(parent);
  out += '.';
  out += key;
  return out;
}

std::string index_path(std::string_view parent, size_t index) {
  std::string out(parent);
  out += '[';
  out += std::to_string(index);
  out += ']';
  return out;
}

Error error_at(const Node& at, std::string_view path, std::string message) {
  return Error{std::move(message), std::string(path), at.line(), at.column()};
}

// The order of tests matters: an explicit string tag wins over everything, null comes before the
// style test, and quoted or block text stops there. Returning `r` unchanged means string.
Resolved resolve(const Node& n) {
  Resolved r;
  if (!n.is_scalar()) return r;
  if (n.tag() == "tag:yaml.org,2002:str") return r;
  if (n.is_null()) {
    r.type = ScalarType::Null;
    return r;
  }
  if (n.style() != Style::Plain) return r;
  std::string_view s = n.text();
  if (s == "true" || s == "True" || s == "TRUE") {
    r.type = ScalarType::Bool;
    r.boolean = true;
    return r;
  }
  if (s == "false" || s == "False" || s == "FALSE") {
    r.type = ScalarType::Bool;
    return r;
  }
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // Integers.
  unsigned base = 10;
  std::string_view digits = body;
  // The size test keeps a bare "0x" as text. A leading zero alone does not mean octal: "017" is
  // 17, "0o17" is 15. A sign may precede a prefix, so "-0x1F" is -31.
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
    base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
    digits = body.substr(2);
  }
  uint64_t magnitude = 0;
  bool overflow = false;
  if (parse_digits(digits, base, magnitude, overflow) && (base != 10 || !digits.empty())) {
    // Integers span -2^63 to 2^64-1, the union of the signed and unsigned 64-bit ranges; the
    // readers narrow it further.
    bool fits = !overflow && (!negative || magnitude <= static_cast<uint64_t>(INT64_MAX) + 1);
    if (fits) {
      r.type = ScalarType::Int;
      // Minus zero is not negative as an integer, so unsigned readers take it, but `number` below
      // keeps it as -0.0 for the float readers.
      r.negative = negative && magnitude != 0;
      r.magnitude = magnitude;
      r.number = negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
      return r;
    }
    // A decimal integer too large for 64 bits becomes a float, so read_f64() accepts
    // 18446744073709551616 while read_u64() reports a wrong type.
    if (base == 10) {
      r.type = ScalarType::Float;
      r.number = to_double(s);
      return r;
    }
    return r;  // an oversized hexadecimal, octal or binary integer stays text
  }
  // Infinity and not-a-number.
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    r.type = ScalarType::Float;
    r.number = negative ? -HUGE_VAL : HUGE_VAL;
    return r;
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    r.type = ScalarType::Float;
    r.number = std::numeric_limits<double>::quiet_NaN();
    return r;
  }
  if (is_float_text(s)) {
    r.type = ScalarType::Float;
    r.number = to_double(s);
  }
  return r;
}

std::string describe(const Node& n) {
  if (n.is_sequence()) return "sequence";
  if (n.is_mapping()) return "map";
  Resolved r = resolve(n);
  switch (r.type) {
    case ScalarType::Null:
      return "unit value";
    case ScalarType::Bool:
      return json::describe_bool(r.boolean);
    case ScalarType::Int:
      if (r.negative) {
        // The sign is written by hand because the magnitude is stored unsigned, which also covers
        // -2^63.
        return "integer `-" + std::to_string(r.magnitude) + "`";
      }
      return json::describe_unsigned(r.magnitude);
    case ScalarType::Float:
      return json::describe_float(r.number);
    case ScalarType::String:
      return json::describe_string(n.text());
  }
  return {};
}

// The record points into `node`, so the node must outlive it. Slots follow the order of
// spec.fields, and a null slot marks an optional field that was absent.
std::expected<Record, Error> read_record(const Node& node, const RecordSpec& spec,
                                         std::string_view path) {
  Record record;
  record.path_ = std::string(path);
  record.fields_.assign(spec.fields.size(), nullptr);
  record.names_.reserve(spec.fields.size());
  for (const Field& f : spec.fields) record.names_.push_back(f.name);
  // An empty node may stand for a mapping without entries; required fields are still checked below
  // and reported as missing.
  const bool empty = spec.empty_is_empty_mapping && node.is_empty_plain();
  if (!empty) {
    if (!node.is_mapping()) return type_error(node, path, spec.expecting);
    for (size_t e = 0; e < node.entry_count(); ++e) {
      const Node& key = node.key(e);
      if (!key.is_scalar()) return type_error(key, path, json::kExpectFieldIdentifier);
      size_t index = spec.fields.size();
      for (size_t i = 0; i < spec.fields.size(); ++i) {
        // Keys are compared by raw text, so quoting does not matter and a key such as 1 or true
        // can name a field.
        if (spec.fields[i].name == key.text()) {
          index = i;
          break;
        }
      }
      if (index == spec.fields.size()) {
        if (spec.refuse_unknown) {
          return std::unexpected(error_at(key, path, json::unknown_field(key.text(), record.names_)));
        }
        // Unknown keys are skipped with their values unread, so repeats of them go unnoticed too.
        continue;
      }
      // A filled slot means the key came earlier. This catches repeats even when the parser was
      // told to let duplicate keys through.
      if (record.fields_[index] != nullptr) {
        return std::unexpected(error_at(key, path, json::duplicate_field(key.text())));
      }
      record.fields_[index] = &node.value(e);
    }
  }
  // Runs after all entries, so an unknown or duplicate key is reported before a missing field. The
  // first missing field in spec order is named, at the mapping's own position because it has no
  // key to point to.
  for (size_t i = 0; i < spec.fields.size(); ++i) {
    if (record.fields_[i] == nullptr && spec.fields[i].presence == Presence::Required) {
      return std::unexpected(error_at(node, path, json::missing_field(spec.fields[i].name)));
    }
  }
  return record;
}

// Returns the text as written without resolving it, so an unquoted 1.0 or true reads as "1.0" or
// "true".
std::expected<std::string, Error> read_string(const Node& n, std::string_view path) {
  if (!n.is_scalar()) return type_error(n, path, json::kExpectString);
  return n.text();
}

// Only the plain spellings that resolve() knows are taken; a quoted "true" or a plain yes is a
// type error.
std::expected<bool, Error> read_bool(const Node& n, std::string_view path) {
  if (!n.is_scalar()) return type_error(n, path, json::kExpectBool);
  Resolved r = resolve(n);
  if (r.type != ScalarType::Bool) return type_error(n, path, json::kExpectBool);
  return r.boolean;
}

std::expected<uint8_t, Error> read_u8(const Node& n, std::string_view path) {
  auto r = read_unsigned(n, path, UINT8_MAX, json::kExpectU8);
  if (!r) return std::unexpected(std::move(r.error()));
  // The cast loses nothing, because read_unsigned() has already held the value to UINT8_MAX.
  return static_cast<uint8_t>(*r);
}

std::expected<uint32_t, Error> read_u32(const Node& n, std::string_view path) {
  auto r = read_unsigned(n, path, UINT32_MAX, json::kExpectU32);
  if (!r) return std::unexpected(std::move(r.error()));
  return static_cast<uint32_t>(*r);
}

std::expected<uint64_t, Error> read_u64(const Node& n, std::string_view path) {
  return read_unsigned(n, path, UINT64_MAX, json::kExpectU64);
}

std::expected<int64_t, Error> read_i64(const Node& n, std::string_view path) {
  if (!n.is_scalar()) return type_error(n, path, json::kExpectI64);
  Resolved r = resolve(n);
  if (r.type != ScalarType::Int) return type_error(n, path, json::kExpectI64);
  // Only the positive side needs a test, as resolve() admits negative magnitudes up to 2^63 at
  // most.
  if (!r.negative && r.magnitude > static_cast<uint64_t>(INT64_MAX)) {
    return std::unexpected(error_at(n, path, json::invalid_value(describe(n), json::kExpectI64)));
  }
  // Negating while still unsigned avoids signed overflow at the lowest value: 0 - 2^63 wraps to
  // 2^63, which converts to INT64_MIN, and 0 - 5 becomes -5.
  return r.negative ? static_cast<int64_t>(0 - r.magnitude) : static_cast<int64_t>(r.magnitude);
}

std::expected<double, Error> read_f64(const Node& n, std::string_view path) {
  if (!n.is_scalar()) return type_error(n, path, json::kExpectF64);
  Resolved r = resolve(n);
  // Integers are accepted as well, so 20 reads as 20.0; those beyond 2^53 may be rounded.
  if (r.type != ScalarType::Int && r.type != ScalarType::Float) {
    return type_error(n, path, json::kExpectF64);
  }
  return r.number;
}

std::expected<float, Error> read_f32(const Node& n, std::string_view path) {
  if (!n.is_scalar()) return type_error(n, path, json::kExpectF32);
  Resolved r = resolve(n);
  if (r.type != ScalarType::Int && r.type != ScalarType::Float) {
    return type_error(n, path, json::kExpectF32);
  }
  return static_cast<float>(r.number);
}

// Returns the position of the matching name, so the order of `names` must agree with whatever the
// caller indexes by it. Matching is exact and case-sensitive, on the raw text.
std::expected<size_t, Error> read_unit_variant(const Node& n, std::string_view path,
                                               std::span<const std::string_view> names) {
  if (!n.is_scalar()) return type_error(n, path, json::kExpectVariantIdentifier);
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == n.text()) return i;
  }
  return std::unexpected(error_at(n, path, json::unknown_variant(n.text(), names)));
}

}  // namespace platform::yaml
