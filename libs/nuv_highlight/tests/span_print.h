// Readable failure output for highlight spans in tests.
#pragma once

#include <ostream>

#include "nuv_highlight/service.h"

namespace highlight {
inline void PrintTo(const HighlightSpan& s, std::ostream* os) { *os << describe_span(s); }
}  // namespace highlight
