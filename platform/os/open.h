// Handing a web address or a local file to the desktop's default handler.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace platform::os {

// What the program may do with a target the user asked to open.
enum class OpenDecision {
    Open,     // http, https, mailto and xmpp addresses; local documents and images
    Confirm,  // other schemes and other local files: ask the user first
    Refuse,   // empty, control characters, or script and data addresses
};

// Classifies a target (trimmed of white space at both ends). A target with
// a scheme of two or more characters is an address; anything else, and a
// "file:" address, is a local path whose extension decides.
OpenDecision classify_open_target(std::string_view target);

// The single argument handed to the handler: an address as written, or a
// scheme-less target made an absolute path and written as a "file://" URI,
// so it never begins with "-". An error for a target that is refused.
std::expected<std::string, std::string> open_target_argument(std::string_view target);

// Starts `xdg-open` with that argument (an argument vector, no shell) and
// does not wait for it. Does not ask the user: callers classify first.
std::expected<void, std::string> open_with_default_handler(std::string_view target);

}  // namespace platform::os
