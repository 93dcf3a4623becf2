// User journeys: the line reader (sections of scored tasks with actors) and
// the renderer (section bands, task boxes, score faces, actor legend).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::journey {

// Against hostile texts: sections and tasks together.
inline constexpr std::size_t kMaxTasks = 5000;

struct JourneyTask {
  std::string name;
  std::vector<std::string> actors;
  std::uint8_t score = 3;
  bool operator==(const JourneyTask&) const = default;
};

struct JourneySection {
  std::string name;
  std::vector<JourneyTask> tasks;
  bool operator==(const JourneySection&) const = default;
};

struct JourneyDiagram {
  std::vector<JourneySection> sections;
  std::optional<std::string> title;
  bool operator==(const JourneyDiagram&) const = default;
};

std::expected<JourneyDiagram, ParseError> parse(std::string_view text);
// Distinct actor names in order of first appearance.
std::vector<std::string> actor_names(const JourneyDiagram& diagram);
Scene render(const JourneyDiagram& diagram, const RenderOptions& options);

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override);

}  // namespace plovex_diagrams::journey
