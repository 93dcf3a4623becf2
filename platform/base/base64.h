// Standard base64 (alphabet A-Z a-z 0-9 + /, with "=" padding), strict.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace platform::base {

std::string base64_encode(std::string_view bytes);

// Length of the encoded text for a number of bytes.
constexpr std::size_t base64_encoded_length(std::size_t byte_count) { return (byte_count + 2) / 3 * 4; }

// Decodes canonical standard base64: the length is a multiple of four, only
// the alphabet appears before the padding, padding is "=" or "==" at the end
// only, and the unused low bits of the last symbol are zero. No white space.
// The error names what is wrong and where.
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace platform::base
