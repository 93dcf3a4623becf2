// Preview geometry of sequence diagrams. Items are tied to the drawing mostly
// by order, so any disagreement in counts or fragment types refuses the whole
// geometry with a message rather than tying clicks to the wrong items.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "diagram_model/model.h"
#include "structured_diagram_editor/preview.h"

namespace structured_diagram_editor::sequence_structure_preview {

using IndexedItem = std::pair<std::size_t, diagram_editing::EditableItem>;
using ScenePoint = std::pair<double, double>;

inline constexpr std::size_t kSelfMessageCurvePoints = 25;

SceneResult build_sequence_preview(const StructuredPreviewJob& job, const plovex_diagrams::RenderOptions& options,
                                   float padding, std::vector<PreviewItemRect>& hit_areas,
                                   std::vector<PreviewConnection>& connections, std::vector<PreviewItemRect>& lifelines,
                                   std::vector<PreviewItemRect>& activations);

std::vector<IndexedItem> block_items(const std::vector<diagram_editing::EditableItem>& items);
// The Branch items whose parent is the Block item `block`, in item order.
std::vector<IndexedItem> branch_items(const std::vector<diagram_editing::EditableItem>& items, std::size_t block);
std::vector<std::size_t> item_indices_of_kind(const std::vector<diagram_editing::EditableItem>& items,
                                              diagram_editing::ItemKind kind);

// `count` points of the cubic Bezier p0..p3 at t = i / (count - 1).
std::vector<ScenePoint> curve_points(ScenePoint p0, ScenePoint p1, ScenePoint p2, ScenePoint p3, std::size_t count);
// The loop of a self-message leaving the lifeline at (x, y): 25 points.
std::vector<ScenePoint> self_message_curve(double x, double y);
std::vector<PointF> to_preview_points(const std::vector<ScenePoint>& points, float padding);

}  // namespace structured_diagram_editor::sequence_structure_preview
