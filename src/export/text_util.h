// Small text helpers shared by the export modules.
#pragma once

#include <string>
#include <string_view>

namespace export_print::detail {

bool is_valid_utf8(std::string_view s);
// Trims Unicode white space (White_Space property) from both ends.
std::string_view trim_unicode(std::string_view s);
// ASCII lower case.
std::string ascii_lower(std::string_view s);
// The value of a hexadecimal digit, or -1.
inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace export_print::detail
