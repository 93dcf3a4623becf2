// The reading-error texts that every store of the system shares, for JSON and
// for YAML, so that all stores report the same problem in the same words:
//   missing field `x`
//   duplicate field `x`
//   unknown field `x`, expected `a` or `b`           (one of `a`, `b`, `c` for more)
//   unknown variant `x`, expected one of `A`, `B`, `C`
//   invalid type: string "x", expected struct BlockData
//   invalid value: integer `256`, expected u8
//   invalid length 1, expected struct X with 2 elements
//   data did not match any variant of untagged enum Version
// Descriptions of what was found: string "x", integer `5`, floating point `1.5`,
// boolean `true`, null (JSON) or unit value (YAML), sequence, map,
// unit variant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform::json {

// Expecting texts of the value readers.
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectBool = "a boolean";
inline constexpr std::string_view kExpectUnit = "unit";
inline constexpr std::string_view kExpectU8 = "u8";
inline constexpr std::string_view kExpectU16 = "u16";
inline constexpr std::string_view kExpectU32 = "u32";
inline constexpr std::string_view kExpectU64 = "u64";
inline constexpr std::string_view kExpectU128 = "u128";
inline constexpr std::string_view kExpectI32 = "i32";
inline constexpr std::string_view kExpectI64 = "i64";
inline constexpr std::string_view kExpectF32 = "f32";
inline constexpr std::string_view kExpectF64 = "f64";
inline constexpr std::string_view kExpectSequence = "a sequence";
inline constexpr std::string_view kExpectMap = "a map";
inline constexpr std::string_view kExpectFieldIdentifier = "field identifier";
inline constexpr std::string_view kExpectVariantIdentifier = "variant identifier";

inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string unknown_field(std::string_view name, std::span<const std::string_view> expected);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected);
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(size_t length, std::string_view expected);
std::string untagged_mismatch(std::string_view enum_name);

// "struct X with N elements" ("with 1 element" for one).
std::string element_count_text(std::string_view expecting, size_t count);

// Descriptions of found values.
std::string describe_string(std::string_view s);  // string "x" (quotes and control characters escaped)
std::string describe_unsigned(uint64_t u);        // integer `5`
std::string describe_signed(int64_t i);           // integer `-5`
std::string describe_float(double d);             // floating point `1.5` (whole values with ".0")
std::string describe_bool(bool b);                // boolean `true`

}  // namespace platform::json
