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

}  // namespace export_print::detail
