// The grammars built into the program: the tm-grammars package's, in the
// engine's compact form (a bundle made at build time, see internal.h).
#pragma once

#include <string_view>

namespace platform::textmate {

std::string_view bundled_compact_grammars();

}  // namespace platform::textmate
