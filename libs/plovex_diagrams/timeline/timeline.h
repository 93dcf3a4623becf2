// Timelines: the line reader (title, sections, periods with events) and the
// fixed-grid renderer in the LR and TB arrangements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams {
// Splits at every `sep`, trims each piece and drops the empty ones.
std::vector<std::string> split_trimmed(std::string_view text, char sep);
}  // namespace plovex_diagrams

namespace plovex_diagrams::timeline {

// Against hostile texts: sections, periods and events together.
inline constexpr std::size_t kMaxItems = 5000;

// Equality is defaulted, so two periods are equal only when their text matches and their events
// match one by one in the same order.
struct TimelinePeriod {
  std::string text;
  std::vector<std::string> events;
  bool operator==(const TimelinePeriod&) const = default;
};

// An absent name and an empty name are different values: a section with no name does not compare
// equal to one whose name is "".
struct TimelineSection {
  std::vector<TimelinePeriod> periods;
  std::optional<std::string> name;
  bool operator==(const TimelineSection&) const = default;
};

// The result owns its strings, so a diagram stays usable after the text it was read from is gone.
struct TimelineDiagram {
  std::vector<TimelineSection> sections;
  std::optional<std::string> title;
  Direction direction = Direction::LR;
  bool operator==(const TimelineDiagram&) const = default;
};

std::expected<TimelineDiagram, ParseError> parse(std::string_view text);

// The three reference types are separate structs so that the variant below can tell them apart:
// SectionRef{0} and PeriodRef{0} hold the same number but compare unequal as TimelineItemRef.
struct SectionRef {
  std::size_t section = 0;
  bool operator==(const SectionRef&) const = default;
};
struct PeriodRef {
  std::size_t period = 0;
  bool operator==(const PeriodRef&) const = default;
};
// Holds two numbers because an event is addressed through its period; neither this type nor
// PeriodRef carries the section.
struct EventRef {
  std::size_t period = 0;
  std::size_t event = 0;
  bool operator==(const EventRef&) const = default;
};
using TimelineItemRef = std::variant<SectionRef, PeriodRef, EventRef>;

// A default-built region refers to SectionRef{0}, the first alternative of the variant, not to
// "nothing". Equality compares the doubles exactly, without a tolerance.
struct TimelineRegion {
  TimelineItemRef item;
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const TimelineRegion&) const = default;
};

struct LabelledBox {
  double x = 0, y = 0, width = 0, height = 0;
  Rgba colour;
  bool filled = false;
};

void push_title(Scene& scene, double x, double y, std::string_view title, double size, Rgba colour);
// Both scene and regions are passed by mutable reference, so the same two objects can collect the
// output of many calls.
void push_labelled_box(Scene& scene, std::vector<TimelineRegion>& regions, TimelineItemRef item, const LabelledBox& box,
                       std::string_view label, const RenderOptions& options);

std::pair<Scene, std::vector<TimelineRegion>> render(const TimelineDiagram& diagram, const RenderOptions& options);
Scene render_entry(const TimelineDiagram& diagram, const RenderOptions& options);

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override);

}  // namespace plovex_diagrams::timeline
