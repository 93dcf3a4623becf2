// Expanding the definitions a formula makes for itself (\newcommand,
// \renewcommand, \providecommand, \def with undelimited parameters,
// \DeclareMathOperator) before it is parsed.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace platform::texmath {

// The formula with its definitions removed and their uses replaced, or
// nothing when the formula defines nothing. Errors: "macro expansion is
// nested too deeply", "macro expansion is too large", "malformed: \name",
// "unsupported: \def with parameters delimited by text".
std::expected<std::optional<std::string>, std::string> expand_macros(std::string_view tex);

}  // namespace platform::texmath
