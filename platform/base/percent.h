// Percent-encoding and -decoding of text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace platform::base {

// Each "%" followed by two hexadecimal digits becomes that byte; anything
// else, including a "%" without two hexadecimal digits, is kept as it is.
std::string percent_decode(std::string_view text);

// Like percent_decode, but a "%" that is not followed by two hexadecimal
// digits is an error.
std::expected<std::string, std::string> percent_decode_strict(std::string_view text);

// Encodes every byte except ASCII letters, digits and the bytes listed in
// `keep` as "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view bytes, std::string_view keep);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace platform::base
