/*
 * Parses and lays out the masked source of a state diagram, links the drawn nodes and edges to
 * editor items, and returns the rendered scene. Links rest on ids, state names and note text
 * rather than on order, so an ambiguous or unmatched element is left out while the rest of the
 * preview stands. Nodes are handled before edges, and the caller's vectors are filled directly,
 * after the masking and parsing steps that can return early.
 */
#include "structured_diagram_editor/state_preview.h"

#include <algorithm>
#include <optional>
#include <string>

namespace structured_diagram_editor::state_preview {

namespace {

using diagram_editing::EditableItem;
using diagram_editing::ItemKind;
namespace ps = plovex_diagrams::state;

constexpr std::string_view kStartEnd = "Start / End";

const std::string& value_or_empty(const EditableItem& item, std::size_t i) {
  // The shared static string gives the returned reference something lasting to point to when the
  // value is absent.
  static const std::string empty;
  return i < item.values.size() ? item.values[i] : empty;
}

std::optional<std::size_t> single_match(const std::vector<EditableItem>& items, const ps::StateLayoutNode& node) {
  std::optional<std::size_t> match;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!node_matches_item(node, items[i])) continue;
    // A second match settles that the node is ambiguous, so no item is chosen rather than the
    // first one.
    if (match) return std::nullopt;
    match = i;
  }
  return match;
}

}  // namespace

bool node_matches_item(const ps::StateLayoutNode& node, const EditableItem& item) {
  switch (item.kind) {
    case ItemKind::State:
    case ItemKind::CompositeState: return item.id == node.id;
    case ItemKind::StateNote:
      // A note attached to "Idle" matches node id "Idle-note". Two notes on one state yield the
      // same id, so the text must agree as well to tell them apart.
      return value_or_empty(item, 0) + "-note" == node.id && value_or_empty(item, 2) == node.text;
    default: return false;
  }
}

bool endpoint_matches(const std::vector<EditableItem>& items, const EditableItem& item, EndpointSide side,
                      std::string_view end_id) {
  const std::string& name = value_or_empty(item, side == EndpointSide::From ? 0 : 1);
  if (name == kStartEnd) {
    // Pseudo-states are scoped by the enclosing item: inside a parent with id "Active" the start
    // is "Active.[*]_start", at the top level just "[*]_start". A parent index out of range is
    // treated as top level.
    std::string prefix;
    if (item.parent && *item.parent < items.size()) prefix = items[*item.parent].id + ".";
    return end_id == prefix + (side == EndpointSide::From ? "[*]_start" : "[*]_end");
  }
  if (end_id == name) return true;
  // The inner names are crossed compared with the case above: a transition from "Active" leaves
  // through "Active.[*]_end", and one to "Active" arrives at "Active.[*]_start".
  return end_id == name + (side == EndpointSide::From ? ".[*]_end" : ".[*]_start");
}

SceneResult build_state_preview(const StructuredPreviewJob& job, const plovex_diagrams::RenderOptions& options,
                                float padding, std::vector<PreviewItemRect>& hit_areas,
                                std::vector<PreviewConnection>& connections) {
  auto masked = preview::masked_engine_source(job.diagram.source);
  if (!masked) return std::unexpected(masked.error());
  auto diagram = ps::parse(*masked);
  if (!diagram) return std::unexpected(preview::engine_error_text(job.diagram.source, diagram.error()));
  const ps::StateLayout layout = ps::layout_default(*diagram, options);
  const auto& items = job.diagram.items;

  // Two passes put the composites' areas ahead of those of all other nodes, whatever order the
  // layout lists them in.
  for (bool composites : {true, false}) {
    for (const ps::StateLayoutNode& node : layout.nodes) {
      if (node.is_composite != composites) continue;
      auto item = single_match(items, node);
      if (!item) continue;
      // The top edge below still comes from the full height, so the band lies at the top of the
      // composite. One 200 high is cut to 24, or 32 with the margin of 4 on each side; one 18 high
      // stays at 18, or 26 with margins.
      const double height = node.is_composite ? std::min(node.height, 24.0) : node.height;
      hit_areas.push_back(PreviewItemRect{*item, static_cast<float>(node.cx - node.width / 2) + padding - 4,
                                          static_cast<float>(node.cy - node.height / 2) + padding - 4,
                                          static_cast<float>(node.width) + 8, static_cast<float>(height) + 8});
    }
  }

  for (const ps::StateLayoutEdge& edge : layout.edges) {
    std::optional<std::size_t> match;
    bool several = false;
    // Only the two ends are compared, so two transitions between the same states both match and
    // the edge gets no connection. The search stops at the second match.
    for (std::size_t i = 0; i < items.size() && !several; ++i) {
      if (items[i].kind != ItemKind::Transition) continue;
      if (!endpoint_matches(items, items[i], EndpointSide::From, edge.from) ||
          !endpoint_matches(items, items[i], EndpointSide::To, edge.to))
        continue;
      if (match) several = true;
      match = i;
    }
    // A route needs at least two points to form a line.
    if (!match || several || edge.points.size() < 2) continue;
    PreviewConnection connection{*match, {}};
    connection.points.reserve(edge.points.size());
    for (const ps::XY& p : edge.points)
      connection.points.emplace_back(static_cast<float>(p.x) + padding, static_cast<float>(p.y) + padding);
    connections.push_back(std::move(connection));
  }

  return ps::render(layout, options);
}

}  // namespace structured_diagram_editor::state_preview
