// The visual flowchart model: a simple Mermaid flowchart (one header, node
// statements and single edges «A --> B» or «A -->|label| B») read into nodes
// and numbered edges, each tied to the exact byte ranges of the text that
// wrote it. Anything outside that subset is refused with a sentence that
// sends the user to Source; parsing never changes the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagram_model/text_rules.h"

namespace flowchart {

// Byte offsets into the UTF-8 source; end exclusive.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool contains(std::size_t offset) const { return offset >= start && offset < end; }
  bool operator==(const ByteRange&) const = default;
};

// The shapes the visual editor offers (not the engine's shape list).
enum class NodeShape : std::uint8_t { Process = 0, Decision = 1, StartEnd = 2 };

// "Process", "Decision" or "Start / End".
std::string_view node_shape_name(NodeShape shape);

struct FlowchartNode {
  std::optional<ByteRange> definition;  // id start to closing bracket, when a label was written
  std::string id;
  std::string label;  // plain text, line breaks as line feeds; the id when there is no definition
  NodeShape shape = NodeShape::Process;
  bool operator==(const FlowchartNode&) const = default;
};

struct FlowchartEdge {
  std::string source;
  std::string target;
  std::string label;  // empty: no condition
  ByteRange statement;
  ByteRange arrow;        // first "-" of the arrow up to the target text
  ByteRange target_span;  // target id and its bracketed label, if written there
  ByteRange source_span;
  bool operator==(const FlowchartEdge&) const = default;
};

inline constexpr std::size_t MAX_VISUAL_NODES = 500;
inline constexpr std::size_t MAX_VISUAL_EDGES = 1000;

inline constexpr std::string_view kConnectionGone = "Connection no longer exists.";
inline constexpr std::string_view kNodeGone = "Node no longer exists.";

struct FlowchartModel {
  std::string source;
  std::vector<FlowchartNode> nodes;  // in order of first appearance
  std::vector<FlowchartEdge> edges;  // in text order; an edge is known by its index
  std::string direction;             // "TD", "TB", "BT", "LR" or "RL" as written
  ByteRange direction_span;

  // The edge at `index`, or "Connection no longer exists.".
  std::expected<const FlowchartEdge*, std::string> edge(std::size_t index) const;
  const FlowchartNode* find_node(std::string_view id) const;
};

struct NodeRef {
  std::string id;
  ByteRange range;
};

std::expected<FlowchartModel, std::string> parse_visual_flowchart(std::string_view source);

// The trimmed, non-blank statements of a flowchart text ("%%" comments
// skipped; ";" and line feeds end statements outside labels and brackets).
std::expected<std::vector<ByteRange>, std::string> split_statements(std::string_view source);

// Reads one node at `cursor` (moved past it) and adds or completes its record.
std::expected<NodeRef, std::string> parse_node_ref(std::string_view source, std::size_t& cursor,
                                                   std::size_t statement_end, std::vector<FlowchartNode>& nodes);

// Escapes first, then label markup and character references.
std::string normalize_label(std::string_view raw);

// `base` when no word of the source equals it, else base2, base3, ...
// (the diagram editors' shared rule).
using diagram_editing::unique_id;

}  // namespace flowchart
