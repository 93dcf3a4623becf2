// Limits against hostile diagrams (documents from remote sources render
// diagrams too). Each is checked before the work it bounds; going past one
// is answered with the engine's ParseError, never a crash or a hang.
#pragma once

#include <cstddef>

namespace plovex_diagrams::limits {

// Diagram text accepted by the entry points.
inline constexpr std::size_t kMaxSourceBytes = 1024 * 1024;
// Nesting of subgraphs, composite states and other blocks.
inline constexpr std::size_t kMaxNestingDepth = 64;
// Graph diagrams: nodes (including subgraphs) and edges.
inline constexpr std::size_t kMaxNodes = 5000;
inline constexpr std::size_t kMaxEdges = 10000;

}  // namespace plovex_diagrams::limits
