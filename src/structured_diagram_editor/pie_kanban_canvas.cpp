// Pie and kanban on the canvas: which slice lies under the pointer, and a
// card moved to the end of another column.
#include <cmath>
#include <numbers>
#include <utility>

#include "diagram_edit/canvas.h"
#include "structured_diagram_editor/structured_editor.h"

namespace structured_diagram_editor {

// Tests distance from the centre first, then the angle measured from the slice's start. The
// preview padding is taken off because slice centres do not include it.
std::optional<std::size_t> StructuredDiagramEditor::hit_pie_slice(PointF pointer) const {
  if (preview_stale || inline_edit || preview_error || !preview_geometry) return std::nullopt;
  const PointF s = scene_point(pointer);
  constexpr double kTurn = 2.0 * std::numbers::pi;
  for (const PreviewPieSlice& slice : preview_geometry->pie_slices) {
    const double dx = s.first - slice.pie_center.first - kPreviewPadding;
    const double dy = s.second - slice.pie_center.second - kPreviewPadding;
    if (std::hypot(dx, dy) > slice.radius) continue;
    // Wrapping into one turn handles slices that cross the zero angle. For a slice from 4.7 to 7.0
    // and a pointer at 0.5, the difference of -4.2 becomes about 2.08, below the span of 2.3, so
    // it hits.
    double angle = std::fmod(std::atan2(dy, dx) - slice.start_angle, kTurn);
    if (angle < 0) angle += kTurn;
    if (angle < slice.end_angle - slice.start_angle) return static_cast<std::size_t>(slice.item_index);
  }
  return std::nullopt;
}

// Only proposes the move; a card or target that move_kanban_card rejects ends as a status message.
void StructuredDiagramEditor::move_card_to_column(std::size_t card, std::size_t target,
                                                  ui::Context<StructuredDiagramEditor>& cx) {
  if (!gestures_allowed() || blocked_by_pending_edit(cx)) return;
  if (!diagram) {
    set_status(diagram.error(), cx);
    return;
  }
  auto result = diagram_editing::move_kanban_card(*diagram, card, target);
  if (!result) {
    set_status(std::move(result.error()), cx);
    return;
  }
  propose_document_move(std::move(*result), cx);
}

}  // namespace structured_diagram_editor
