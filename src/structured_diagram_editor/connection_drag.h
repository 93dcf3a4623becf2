// Drags on the preview canvas: a connection end onto another node, a
// mindmap topic under another topic, a kanban card onto a column or card.
// While the pointer moves the model is asked what the text would become;
// on release the change is proposed to the document.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "diagram_edit/canvas.h"
#include "structured_diagram_editor/structured_editor.h"

namespace structured_diagram_editor::structured_canvas {

inline constexpr std::string_view kDropOnColumnOrCard = "Drop onto a column or card.";
inline constexpr std::string_view kDropOnNode = "Drop onto a node to choose its new connection.";
inline constexpr std::string_view kCardOrderUnchanged = "Card order unchanged.";
inline constexpr std::string_view kConnectionUnchanged = "Connection unchanged.";
// Pixels the pointer must travel before a release counts as a drop.
inline constexpr float kDragThreshold = 5.0f;
// Screen distance within which a connection route is hit.
inline constexpr float kConnectionHitDistance = 7.0f;

using DropResult = std::variant<std::string, diagram_editing::CanvasEdit>;

// The hint shown while a drag of this kind has no target.
std::string_view drop_hint(DragTarget::Kind kind);

// What dropping the dragged thing on `target` would do: the new text with
// its item map, or the refusal (the parse refusal without a diagram).
DropResult preview_drop(const ParsedDiagram& diagram, const DragTarget& drag, std::size_t target);

// Distance from a point to a segment (projection clamped to the segment).
float segment_distance(PointF p, PointF a, PointF b);

}  // namespace structured_diagram_editor::structured_canvas
