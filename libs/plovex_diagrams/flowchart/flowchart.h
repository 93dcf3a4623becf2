// Flowcharts ("flowchart" / "graph" headers): the parsed model, the reader,
// the layout over the layered graph layout, and the scene renderer.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"
#include "plovex_diagrams/style.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::flowchart {

// Node outline code (one byte; values above 13 are drawn as rounded boxes).
// The reader produces 0..8 and 11..13; 9 and 10 are drawn when a model holds them.
enum class NodeShape : std::uint8_t {
  Rect = 0,               // [text] or no brackets
  Rounded = 1,            // (text)
  Stadium = 2,            // ([text])
  Subroutine = 3,         // [[text]]
  Cylinder = 4,           // [(text)]
  Circle = 5,             // ((text))
  DoubleCircle = 6,       // (((text)))
  Diamond = 7,            // {text}
  Hexagon = 8,            // {{text}}
  Trapezoid = 9,
  InvertedTrapezoid = 10,
  LeanRight = 11,         // [/text/] or [/text\]
  LeanLeft = 12,          // [\text\] or [\text/]
  Asymmetric = 13,        // >text]
};

enum class EdgeStroke : std::uint8_t { Solid = 0, Thick = 1, Dotted = 2 };
enum class EdgeMarker : std::uint8_t { Arrow = 0, Circle = 1, Cross = 2, None = 3 };

struct FlowNode {
  std::string id;
  std::string label;  // shape text (markup kept) or the id
  std::vector<std::string> classes;
  NodeShape shape = NodeShape::Rect;
  bool operator==(const FlowNode&) const = default;
};

struct FlowEdge {
  std::string from;
  std::string to;
  std::optional<std::string> label;
  std::int32_t length = 1;
  EdgeStroke stroke = EdgeStroke::Solid;
  EdgeMarker start = EdgeMarker::None;
  EdgeMarker end = EdgeMarker::Arrow;
  bool operator==(const FlowEdge&) const = default;
};

struct FlowSubgraph {
  std::string id;
  std::vector<std::string> nodes;      // mentioned directly in the body, each once
  std::vector<std::string> subgraphs;  // opened directly in the body
  std::string title;
  std::optional<Direction> direction;
  bool operator==(const FlowSubgraph&) const = default;
};

struct LinkStyle {
  std::vector<std::uint64_t> indices;
  std::vector<StyleProperty> properties;
  bool is_default = false;
  bool operator==(const LinkStyle&) const = default;
};

struct FlowchartDiagram {
  Direction direction = Direction::TB;
  std::vector<FlowNode> nodes;
  std::vector<FlowEdge> edges;
  std::vector<FlowSubgraph> subgraphs;  // a parent before the subgraphs nested in it
  std::vector<ClassDef> class_defs;
  std::vector<StyleStatement> styles;
  std::vector<LinkStyle> link_styles;
  bool operator==(const FlowchartDiagram&) const = default;
};

// Reads a flowchart; every failure is UnexpectedToken at the byte where
// reading stopped (the size limits answer Unsupported).
std::expected<FlowchartDiagram, ParseError> parse(std::string_view text);

// --- layout ---

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct LaidOutNode {
  std::optional<ResolvedStyle> style;
  std::string id;
  std::string label;  // display text
  double x = 0, y = 0, width = 0, height = 0;  // centre and size
  NodeShape shape = NodeShape::Rect;
};

struct LaidOutEdge {
  std::optional<std::pair<double, double>> label_size;  // measured width x 1.15, height
  std::optional<ResolvedStyle> style;
  std::string from;
  std::string to;
  std::vector<Point> points;
  std::optional<std::string> label;
  EdgeStroke stroke = EdgeStroke::Solid;
  EdgeMarker start = EdgeMarker::None;
  EdgeMarker end = EdgeMarker::Arrow;
};

struct SubgraphFrame {
  std::string id;
  std::optional<std::string> title;
  double x = 0, y = 0, width = 0, height = 0;
};

struct FlowchartLayout {
  std::vector<LaidOutNode> nodes;  // model order
  std::vector<LaidOutEdge> edges;  // layout edge order
  std::vector<std::optional<Point>> label_positions;  // one per edge
  std::vector<SubgraphFrame> frames;  // model subgraph order
  double width = 0;
  double height = 0;
};

// `layout_with_metrics` with the default text metrics.
FlowchartLayout layout(const FlowchartDiagram& diagram, const RenderOptions& options);
FlowchartLayout layout_with_metrics(const FlowchartDiagram& diagram, const RenderOptions& options,
                                    const TextMetrics& metrics);

// Index list of a "linkStyle" statement: split at ",", trimmed, unsigned
// 64-bit values (an optional leading "+"); pieces that do not read are skipped.
std::vector<std::uint64_t> parse_link_style_indices(std::string_view text);

// Edge label text with its line-break tags turned into "\n".
std::string edge_label_text(std::string_view text);

// Node size handed to the layered layout for a measured label of w x h.
std::pair<double, double> node_size(NodeShape shape, double label_width, double label_height);

// Where a node's label is centred (below the centre for a cylinder).
Point label_point(NodeShape shape, double cx, double cy, double w);

// Where an edge ending at a node meets its drawn outline; (px, py) is the
// neighbouring route point. No point for box-like shapes.
std::optional<Point> clip_to_shape(NodeShape shape, double cx, double cy, double w, double h, double px, double py);

// --- rendering ---

// Frames (largest first), edges, edge labels, then nodes with their labels.
Scene render(const FlowchartLayout& layout, const RenderOptions& options);

// Pushes the outline primitives of one node with `style`.
void draw_shape(Scene& scene, NodeShape shape, double cx, double cy, double w, double h, const ShapeStyle& style);

// The dispatcher's pipeline for flowcharts.
std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override);

}  // namespace plovex_diagrams::flowchart
