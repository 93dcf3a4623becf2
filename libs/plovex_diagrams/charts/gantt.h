// Gantt charts: sections of tasks on a time axis in a simple calendar (every
// year 365 days, every month 30 days).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::gantt {

enum class GanttTaskTag : std::uint8_t { Done = 0, Active = 1, Crit = 2, Milestone = 3 };

// For After, the text is the id or name of another task without the word "after". For Date it is
// the date as written, and for Unspecified it is not read.
struct GanttStart {
  enum class Kind : std::uint8_t { Date = 0, After = 1, Unspecified = 2 };
  Kind kind = Kind::Unspecified;
  std::string text;
  bool operator==(const GanttStart&) const = default;
};

// Text is kept as written, such as "3d" or "2024-01-05", and render works out the day. Unspecified
// means one day after the start.
struct GanttEnd {
  enum class Kind : std::uint8_t { Date = 0, Duration = 1, Unspecified = 2 };
  Kind kind = Kind::Unspecified;
  std::string text;
  bool operator==(const GanttEnd&) const = default;
};

// The id is optional; a task without one can still be referred to by its name.
struct GanttTask {
  std::string name;
  std::optional<std::string> id;
  std::vector<GanttTaskTag> tags;
  GanttStart start;
  GanttEnd end;
  bool operator==(const GanttTask&) const = default;
};

struct GanttSection {
  // Empty for tasks that stand before the first section line. A section line with no text gives an
  // empty but present name, and such a section is kept.
  std::optional<std::string> name;
  std::vector<GanttTask> tasks;
  bool operator==(const GanttSection&) const = default;
};

struct GanttChart {
  std::string date_format = "YYYY-MM-DD";
  std::optional<std::string> title;
  std::optional<std::string> axis_format;
  std::vector<GanttSection> sections;
  bool operator==(const GanttChart&) const = default;
};

// A rectangle given by its centre and size. The index is the section's position for Section, and
// the task's position over all sections for Task.
struct GanttRegion {
  enum class Kind : std::uint8_t { Section = 0, Task = 1 };
  Kind kind = Kind::Section;
  std::size_t index = 0;
  double cx = 0, cy = 0, width = 0, height = 0;
  bool operator==(const GanttRegion&) const = default;
};

std::expected<GanttChart, ParseError> parse(std::string_view text);
GanttTask parse_task_line(std::string_view line);
std::vector<std::string> split_task_fields(std::string_view text);
bool looks_like_duration(std::string_view text);
bool looks_like_date(std::string_view text);

// Calendar days with day 0 on 2000-01-01; the count wraps at 32 bits.
std::int32_t day_number(std::string_view text);

std::pair<Scene, std::vector<GanttRegion>> render(const GanttChart& chart, const RenderOptions& options);
Scene render_scene(const GanttChart& chart, const RenderOptions& options);

}  // namespace plovex_diagrams::gantt
