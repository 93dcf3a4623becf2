// Relative paths between documents and the files they link to.
#pragma once

#include <optional>
#include <string>

namespace url_utils {

// The path of `target` relative to the folder `base` (both canonicalised
// when they exist), or nothing when the two share no leading component.
std::optional<std::string> relative_path(const std::string& base, const std::string& target);

}  // namespace url_utils
