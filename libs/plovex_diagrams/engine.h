// The diagram engine's front door: detection of the diagram kind, and the
// entry points that turn the text of one diagram into a Scene or SVG text.
// Pure functions: no I/O, no global state, no threads; safe to call from any
// thread, also concurrently.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams {

// Numbers are fixed: callers store and compare them.
enum class DiagramKind : std::uint8_t {
  Flowchart = 0,
  State = 1,
  Sequence = 2,
  Class = 3,
  Er = 4,
  Requirement = 5,
  Pie = 6,
  Timeline = 7,
  Kanban = 8,
  Gantt = 9,
  GitGraph = 10,
  XyChart = 11,
  Mindmap = 12,
  Sankey = 13,
  Packet = 14,
  Quadrant = 15,
  Venn = 16,
  Radar = 17,
  Journey = 18,
  TreeView = 19,
  Ishikawa = 20,
  Treemap = 21,
  Block = 22,
  C4 = 23,
  Architecture = 24,
  Unknown = 25,
};

// `render_with_direction` with no override.
std::expected<Scene, ParseError> render(std::string_view text, const RenderOptions& options);

// Masks the metadata, detects the kind and runs its pipeline. The override
// (a Direction value, or kNoDirectionOverride) replaces the direction of a
// horizontal (LR or RL) flowchart only.
std::expected<Scene, ParseError> render_with_direction(std::string_view text, const RenderOptions& options,
                                                       std::uint8_t direction_override);

// Whether `render` succeeds for `text`: nothing, or the error `render` would
// return. Kinds whose drawing cannot fail once their text is read stop after
// reading it; the others are rendered.
std::expected<void, ParseError> check_renders(std::string_view text, const RenderOptions& options);

// `render`, then the SVG writer with the options' padding, stroke width and
// palette slot 3 as line colour.
std::expected<std::string, ParseError> render_svg(std::string_view text, const RenderOptions& options);

// Masks the text and detects its kind; an unclosed metadata block gives
// Unknown, never an error.
DiagramKind detect_kind(std::string_view text);

// Detection over an already masked text: the first line that is neither
// blank nor a "%%" comment decides alone.
DiagramKind detect_masked_kind(std::string_view masked);

}  // namespace plovex_diagrams
