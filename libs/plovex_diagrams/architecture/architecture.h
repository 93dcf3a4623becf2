// Architecture diagrams: the forgiving line reader (groups, services,
// junctions, edges with sides) and the renderer that arranges services and
// junctions with the force-directed layout, sets them on a grid (a block of
// cells per group) and draws group frames, edges routed between the cells,
// services and junctions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::architecture {

// Against hostile texts: groups, services and junctions together, and edges.
inline constexpr std::size_t kMaxItems = 2000;
inline constexpr std::size_t kMaxEdges = 5000;

enum class ArchitectureSide : std::uint8_t { Left = 0, Bottom = 1, Right = 2, Top = 3 };

struct ArchitectureGroup {
  std::string id, icon, title;
  std::optional<std::string> parent;
  bool operator==(const ArchitectureGroup&) const = default;
};
using ArchitectureService = ArchitectureGroup;

struct ArchitectureJunction {
  std::string id;
  std::optional<std::string> parent;
  bool operator==(const ArchitectureJunction&) const = default;
};

struct ArchitectureEdge {
  std::string from, to;
  bool arrow_at_from = false, arrow_at_to = false;
  ArchitectureSide from_side = ArchitectureSide::Left, to_side = ArchitectureSide::Left;
  bool operator==(const ArchitectureEdge&) const = default;
};

struct ArchitectureDiagram {
  std::vector<ArchitectureGroup> groups;
  std::vector<ArchitectureService> services;
  std::vector<ArchitectureJunction> junctions;
  std::vector<ArchitectureEdge> edges;
  bool operator==(const ArchitectureDiagram&) const = default;
};

std::expected<ArchitectureDiagram, ParseError> parse(std::string_view text);
// "id:S" or "S:id" with an optional "{...}" group modifier dropped.
std::optional<std::pair<std::string, ArchitectureSide>> parse_endpoint(std::string_view text);

// Services, then junctions.
std::vector<std::string> node_ids(const ArchitectureDiagram& diagram);
// Direct members: services, then junctions, whose parent is the group.
std::vector<std::string> group_members(const ArchitectureDiagram& diagram, std::string_view group_id);
// The text drawn for an icon name.
std::string icon_glyph(std::string_view icon);

Scene render(const ArchitectureDiagram& diagram, const RenderOptions& options);

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override);

}  // namespace plovex_diagrams::architecture
