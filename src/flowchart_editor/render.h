// The flowchart editor's picture: the job handed to the background renderer,
// the pure render function, the matching of laid-out connections back to the
// edges of the text (so the canvas can select and edit them) and the route
// flattening used for picking and label anchors. Nothing here touches the
// UI; `render_flowchart` may run on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovex_diagrams/flowchart/flowchart.h"
#include "platform/ui/scene.h"

namespace flowchart_editor {

using DiagramPoint = plovex_diagrams::flowchart::Point;
using Polyline = std::vector<DiagramPoint>;

// The margin, in diagram units, around the drawing on every side.
inline constexpr double kRenderPadding = 16.0;
// Debounce between a render request and the render.
inline constexpr int kRenderDelayMs = 120;

inline constexpr std::string_view kUnmatchedConnection = "Layout connection could not be matched to source";

// An owned snapshot of what a render needs.
struct FlowchartRenderJob {
  std::string source;
  bool visual = false;  // the text parsed as a visual flowchart when the job was made
  bool dark = false;
};

// A successful background render.
struct RenderedFlowchart {
  std::string svg;
  std::vector<std::uint64_t> connection_edges;  // per laid-out connection: its edge index in the text
  std::optional<plovex_diagrams::flowchart::FlowchartLayout> layout;  // only for visual jobs
  std::pair<float, float> size{0, 0};                                 // image size in pixels
  std::vector<Polyline> connection_paths;  // per laid-out connection; empty when not visual
};

using RenderResult = std::expected<RenderedFlowchart, std::string>;

// The picture the editor shows (the SVG text itself is not kept).
struct FlowchartRender {
  std::vector<std::uint64_t> connection_edges;
  std::vector<Polyline> connection_paths;
  std::optional<plovex_diagrams::flowchart::FlowchartLayout> layout;
  platform::ui::ImageSource image;
  std::pair<float, float> size{0, 0};
};

// Renders a job: the visual path parses, lays out and matches connections;
// the other path renders the text as the document does. Failures read
// "Line <l>, column <c>: <message>" (or the unmatched-connection message).
RenderResult render_flowchart(const FlowchartRenderJob& job);

// For each laid-out connection in order, the first untaken edge of the text
// with the same ends and the same label (a connection without a label only
// takes an edge without one). Nothing when some connection has no match.
std::optional<std::vector<std::uint64_t>> match_connections(
    const std::vector<plovex_diagrams::flowchart::LaidOutEdge>& connections,
    const std::vector<plovex_diagrams::flowchart::FlowEdge>& edges);

// A route through `points` drawn as a uniform cubic B-spline, flattened to a
// polyline (chord tolerance 0.1, subdivision depth at most 12).
Polyline flatten_route(const std::vector<DiagramPoint>& points);

// The point at half the length of a polyline (nothing for no points).
std::optional<DiagramPoint> polyline_midpoint(const Polyline& points);

}  // namespace flowchart_editor
