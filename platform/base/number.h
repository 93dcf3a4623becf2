// Decimal text for floating-point numbers and strict number parsing.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace platform::base {

// The shortest decimal text that reads back as the same value, written
// without an exponent and without a fraction when the value is whole:
// 14 -> "14", 10.5 -> "10.5", 1e-7 -> "0.0000001", 1e21 -> "1000000000000000000000".
// Negative zero is "-0"; infinities are "inf" and "-inf"; NaN is "NaN".
std::string format_float(float value);
std::string format_double(double value);

// Reads a decimal number in the usual syntax: an optional "+" or "-", digits
// with an optional fraction (".5" and "5." are accepted), an optional
// exponent ("e" or "E", optional sign, digits); or "inf", "infinity" or "nan"
// in any letter case after the optional sign. Values too large become
// infinity and values too small become zero. No white space is accepted.
std::expected<float, std::string> parse_float(std::string_view text);
std::expected<double, std::string> parse_double(std::string_view text);

// Reads a decimal integer: an optional "-" (signed only) or "+", then ASCII
// digits; no white space; out-of-range values are errors.
std::expected<std::int64_t, std::string> parse_int64(std::string_view text);
std::expected<std::uint64_t, std::string> parse_uint64(std::string_view text);

}  // namespace platform::base
