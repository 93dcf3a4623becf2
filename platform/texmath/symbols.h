#pragma once
// Command and character tables of the TeX parser.
#include <cstdint>
#include <string_view>

#include "platform/texmath/internal.h"

namespace platform::texmath {

struct Symbol {
  char32_t cp;
  Cls cls;
  std::uint8_t limits;  // big operators: 1 = limits in display style
};

// A symbol command (\alpha, \leq, \sum ...) without the backslash.
const Symbol* find_symbol(std::string_view name);
// The class of a character typed directly.
Cls char_class(char32_t cp);
// The negated form of a relation, or 0.
char32_t negated(char32_t cp);
// Named colours; false when unknown.
bool find_color(std::string_view name, std::uint32_t& rgb);
// A delimiter after \left, \right, \middle or \big: a command name or a character.
bool delimiter_command(std::string_view name, char32_t& cp);

}  // namespace platform::texmath
