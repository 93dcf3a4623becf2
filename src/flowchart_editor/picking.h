// Picking on the flowchart canvas: which node or connection of the last
// render lies under a point. Nodes are tested by their drawn outline (the
// diamond, the rounded corners of a Start / End box, else the box), topmost
// (last laid out) first; connections by the distance to their flattened
// route, measured in screen pixels so the tolerance is the same at every
// zoom, with a labelled connection also picked inside its label box.
// Everything here is pure; `FlowchartEditor::hit_test` maps window points
// into diagram units and refuses while the picture is stale or failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "flowchart_editor/flowchart_editor.h"
#include "flowchart_editor/render.h"

namespace flowchart_editor::picking {

// Screen pixels within which a connection line is picked.
inline constexpr double kConnectionTolerance = 7.0;
// Largest corner radius of a rounded box, in diagram units.
inline constexpr double kCornerRadius = 5.0;

// Whether the diagram point (x, y) is inside the node's drawn outline.
bool node_contains(const plovex_diagrams::flowchart::LaidOutNode& node, double x, double y);

// Distance from p to the segment a..b (to its nearest point).
double distance_to_segment(DiagramPoint p, DiagramPoint a, DiagramPoint b);
// Smallest distance from p to any segment of the polyline; nothing for a
// polyline of fewer than two points.
std::optional<double> distance_to_polyline(const Polyline& line, DiagramPoint p);

// The label box of a laid-out connection (centred on its middle route
// point), when it has a label that is not blank, route points and a size.
std::optional<DiagramBox> connection_label_box(const plovex_diagrams::flowchart::LaidOutEdge& connection);

struct Pick {
  enum class Kind : std::uint8_t { Nothing, Node, Row };
  Kind kind = Kind::Nothing;
  std::size_t index = 0;  // node index in the layout, or connection row
};

// What lies under the diagram point p in `render` drawn at `zoom`: the
// topmost node containing it, else the nearest connection within the
// tolerance (later rows win ties).
Pick pick(const FlowchartRender& render, DiagramPoint p, double zoom);

}  // namespace flowchart_editor::picking
