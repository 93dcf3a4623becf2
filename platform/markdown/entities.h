#pragma once

#include <string_view>

namespace platform::markdown::detail {

// The UTF-8 text of an HTML5 named character reference (name without "&" and
// ";"), or an empty view for an unknown name.
std::string_view lookup_entity(std::string_view name);

}  // namespace platform::markdown::detail
