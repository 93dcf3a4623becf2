// White-space trimming shared by the state-file readers.
#pragma once

#include <string_view>

namespace app_state {

// Removes Unicode white space (White_Space) from both ends.
std::string_view trim_white_space(std::string_view s);

}  // namespace app_state
