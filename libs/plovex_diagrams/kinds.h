// The dispatcher's table of diagram kinds. A kind is registered with one line
// in kinds.cpp naming its header keyword and its pipeline; kinds without a
// pipeline answer with the engine's "unsupported" error.
//
// A pipeline receives the masked text (byte offsets equal to the user's text),
// the render options and the caller's direction override, and returns the
// kind's Scene or its reader's ParseError unchanged.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "plovex_diagrams/engine.h"

namespace plovex_diagrams {

using KindPipeline = std::expected<Scene, ParseError> (*)(std::string_view masked_text, const RenderOptions& options,
                                                          std::uint8_t direction_override);

// A kind whose drawing cannot fail once its text is read may register its
// reader alone: it answers exactly as the pipeline would, without drawing.
using KindCheck = std::expected<void, ParseError> (*)(std::string_view masked_text);

struct KindEntry {
  std::string_view keyword;  // first-line prefix, compared case-sensitively
  DiagramKind kind;
  KindPipeline pipeline;  // nullptr: not rendered by this build
  KindCheck check = nullptr;  // nullptr: the check runs the pipeline
};

// In detection order.
std::span<const KindEntry> kind_table();

}  // namespace plovex_diagrams
