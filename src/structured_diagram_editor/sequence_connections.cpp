// Sequence message ends: the participant under the pointer while a message
// end is dragged, and the arrow-key step to the neighbouring participant.
#include <cmath>
#include <utility>

#include "diagram_edit/canvas.h"
#include "structured_diagram_editor/structured_editor.h"

namespace structured_diagram_editor {

// Tests the canvas bounds with the raw pointer, then works in scene coordinates. A participant's
// box wins over any lifeline, and the first box containing the point is taken; only when no box is
// hit does the nearest lifeline within reach count.
std::optional<std::size_t> StructuredDiagramEditor::hit_sequence_target(PointF pointer) const {
  const ui::Bounds& b = canvas_bounds;
  if (pointer.first < b.origin.x || pointer.first > b.origin.x + b.size.width || pointer.second < b.origin.y ||
      pointer.second > b.origin.y + b.size.height)
    return std::nullopt;
  if (!diagram || !preview_geometry) return std::nullopt;
  const PointF s = scene_point(pointer);
  for (const PreviewItemRect& r : preview_geometry->hit_areas) {
    if (r.item_index >= diagram->items.size() || diagram->items[r.item_index].kind != ItemKind::Participant) continue;
    if (s.first >= r.x && s.first <= r.x + r.width && s.second >= r.y && s.second <= r.y + r.height)
      return static_cast<std::size_t>(r.item_index);
  }
  // The reach grows when zoomed out but never drops below 10 scene units: zoom 0.5 gives 20, while
  // zoom 2 would give 5 and is raised to 10. A zoom of 0 counts as 1 to avoid dividing by zero.
  const float reach = std::max(10.0f / (zoom == 0.0f ? 1.0f : zoom), 10.0f);
  std::optional<std::size_t> best;
  float best_distance = 0;
  for (const PreviewItemRect& r : preview_geometry->lifelines) {
    if (s.second < r.y || s.second > r.y + r.height) continue;
    const float distance = std::fabs(s.first - (r.x + r.width * 0.5f));
    if (distance > reach) continue;
    // The strict comparison keeps the earlier lifeline when two are equally near.
    if (!best || distance < best_distance) {
      best = static_cast<std::size_t>(r.item_index);
      best_distance = distance;
    }
  }
  return best;
}

void StructuredDiagramEditor::step_message_endpoint(std::size_t message, bool sender, bool forward,
                                                    ui::Context<StructuredDiagramEditor>& cx) {
  if (!gestures_allowed() || !diagram || diagram->kind != EditableDiagramKind::Sequence ||
      message >= diagram->items.size() || diagram->items[message].kind != ItemKind::Message)
    return;
  const EditableItem& item = diagram->items[message];
  // A message item holds its sender's id in values[0] and its recipient's in values[1].
  const std::size_t value = sender ? 0 : 1;
  if (value >= item.values.size()) return;
  std::vector<std::size_t> participants;
  for (std::size_t i = 0; i < diagram->items.size(); ++i)
    if (diagram->items[i].kind == ItemKind::Participant) participants.push_back(i);
  std::optional<std::size_t> current;
  for (std::size_t k = 0; k < participants.size() && !current; ++k)
    if (diagram->items[participants[k]].id == item.values[value]) current = k;
  // An end whose id belongs to no participant has no neighbour to step to, so nothing changes.
  if (!current) return;
  // Stepping stops at the edges instead of wrapping: with three participants, forward from
  // position 2 and back from position 0 do nothing. This also keeps the unsigned subtraction below
  // from underflowing.
  if (forward ? *current + 1 >= participants.size() : *current == 0) return;
  const std::size_t next = participants[forward ? *current + 1 : *current - 1];
  auto result = diagram_editing::move_message_endpoint(*diagram, message, sender, next);
  if (!result) {
    notice = std::move(result.error());
    cx.notify();
    return;
  }
  propose_document_move(std::move(*result), cx);
}

}  // namespace structured_diagram_editor
