// Requirement diagrams ("requirementDiagram" header): the parsed model, the
// reader, the layout over the layered graph layout, and the renderer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plovex_diagrams/er/er.h"
#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"
#include "plovex_diagrams/style.h"

namespace plovex_diagrams::requirement {

enum class RiskLevel : std::uint8_t { Low = 0, Medium = 1, High = 2, None = 3 };
enum class VerifyMethod : std::uint8_t { Analysis = 0, Demonstration = 1, Inspection = 2, Test = 3, None = 4 };
enum class RequirementKind : std::uint8_t {
  Requirement = 0,
  Functional = 1,
  Interface = 2,
  Performance = 3,
  Physical = 4,
  DesignConstraint = 5,
};
enum class RelationKind : std::uint8_t {
  Contains = 0,
  Copies = 1,
  Derives = 2,
  Satisfies = 3,
  Verifies = 4,
  Refines = 5,
  Traces = 6,
};

struct Requirement {
  std::string name;
  std::vector<std::string> classes;
  std::optional<std::string> id;
  std::optional<std::string> text;
  RiskLevel risk = RiskLevel::None;
  VerifyMethod verify_method = VerifyMethod::None;
  RequirementKind kind = RequirementKind::Requirement;
  bool operator==(const Requirement&) const = default;
};

struct RequirementElement {
  std::string name;
  std::vector<std::string> classes;
  std::optional<std::string> type;
  std::optional<std::string> docref;
  bool operator==(const RequirementElement&) const = default;
};

struct RequirementRelationship {
  std::string source;
  std::string target;
  RelationKind kind = RelationKind::Contains;
  bool operator==(const RequirementRelationship&) const = default;
};

struct RequirementDiagram {
  std::vector<Requirement> requirements;
  std::vector<RequirementElement> elements;
  std::vector<RequirementRelationship> relationships;
  std::vector<ClassDef> class_defs;
  std::vector<StyleStatement> styles;
  Direction direction = Direction::TB;
  bool operator==(const RequirementDiagram&) const = default;
};

// Only a missing header is a reading error; going past the engine's size
// limits answers Unsupported.
std::expected<RequirementDiagram, ParseError> parse(std::string_view text);

RiskLevel parse_risk(std::string_view text);
// One relation word ("contains" ... "traces"); the cursor stays on failure.
std::optional<RelationKind> parse_relation_kind(tokens::Cursor& c);
// The text up to the next LF, trimmed; the cursor moves past the LF.
std::string_view read_block_line(tokens::Cursor& c);

// "Requirement", "Functional Requirement", ...
const char* kind_display_name(RequirementKind k);
// "contains", "copies", ...
const char* relation_word(RelationKind k);

// --- layout ---

struct RequirementNodeLayout {
  std::optional<ResolvedStyle> style;  // always none
  std::string name;
  std::string display_name;
  std::vector<std::string> lines;
  double cx = 0, cy = 0, width = 0, height = 0;
};

struct RequirementLayout {
  std::vector<RequirementNodeLayout> nodes;  // one per distinct name, by name
  std::vector<er::RelationEdge> edges;       // relationship order
  double width = 0;
  double height = 0;
};

// Box texts are measured at the sizes drawn: the title at text size 1, the
// detail lines and relationship labels at text size 2.
RequirementLayout layout(const RequirementDiagram& diagram, const RenderOptions& options);

// The detail lines under a block's name.
std::vector<std::string> requirement_lines(const Requirement& r);
std::vector<std::string> element_lines(const RequirementElement& e);

// --- rendering ---

Scene render(const RequirementLayout& layout, const RenderOptions& options);

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override);

}  // namespace plovex_diagrams::requirement
