/*
 * Turns a pointer drag on the preview canvas into a proposed change of the diagram text.
 * begin_canvas_drag stores the current text and a hint in `canvas_drag`, update_canvas_drag finds
 * the item under the pointer and asks preview_drop what a drop there would give, and
 * end_canvas_drag passes a changed text to propose_document_move or leaves a message in `notice`.
 * The stored text ties the drag to the source it began on: once the two differ, the drag is
 * abandoned. hit_connection stands apart from this path and finds the connection route near a
 * pointer.
 */
#include "structured_diagram_editor/connection_drag.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "diagram_edit/operations.h"
#include "structured_diagram_editor/item_lookups.h"

namespace structured_diagram_editor {

namespace structured_canvas {

namespace {

// In a DropResult the string alternative is a message for the user and the CanvasEdit alternative
// an edit, so a refusal becomes a plain string here.
DropResult from_mapped(diagram_editing::MappedEditResult result) {
  if (!result) return std::move(result.error());
  return diagram_editing::CanvasEdit{std::move(result->first), std::move(result->second)};
}

DropResult from_canvas(diagram_editing::CanvasResult result) {
  if (!result) return std::move(result.error());
  return std::move(*result);
}

}  // namespace

std::string_view drop_hint(DragTarget::Kind kind) {
  return kind == DragTarget::Kind::Card ? kDropOnColumnOrCard : kDropOnNode;
}

// Works on a const diagram and only returns the outcome, so it can be asked again for each new
// target while the drag goes on.
DropResult preview_drop(const ParsedDiagram& diagram, const DragTarget& drag, std::size_t target) {
  if (!diagram) return diagram.error();
  const EditableDiagram& d = *diagram;
  switch (drag.kind) {
    case DragTarget::Kind::TransitionEnd:
      return from_mapped(diagram_editing::reconnect_transition(d, drag.index, drag.source_end, target));
    case DragTarget::Kind::RelationshipEnd:
      return from_canvas(diagram_editing::reconnect_relationship(d, drag.index, drag.source_end, target));
    case DragTarget::Kind::MessageEnd:
      return from_canvas(diagram_editing::move_message_endpoint(d, drag.index, drag.source_end, target));
    case DragTarget::Kind::Node:
      return from_mapped(diagram_editing::move_mindmap_branch(d, drag.index, target));
    case DragTarget::Kind::Card:
      return from_canvas(diagram_editing::move_kanban_card(d, drag.index, target));
  }
  return std::string(diagram_editing::kItemGone);
}

// With a = (0, 0) and b = (10, 0), the point (5, 3) gives t = 0.5 and distance 3, while (13, 4)
// gives t = 1.3, clamped to 1, and distance 5 from b.
float segment_distance(PointF p, PointF a, PointF b) {
  const float dx = b.first - a.first, dy = b.second - a.second;
  // The lower bound keeps the division below defined when a and b coincide; t is then 0 and the
  // result is the distance to a.
  const float length2 = std::max(dx * dx + dy * dy, 0.001f);
  const float t = std::clamp(((p.first - a.first) * dx + (p.second - a.second) * dy) / length2, 0.0f, 1.0f);
  const float cx = a.first + t * dx - p.first, cy = a.second + t * dy - p.second;
  return std::sqrt(cx * cx + cy * cy);
}

}  // namespace structured_canvas

namespace {

bool inside_canvas(const ui::Bounds& b, PointF p) {
  return p.first >= b.origin.x && p.first <= b.origin.x + b.size.width && p.second >= b.origin.y &&
         p.second <= b.origin.y + b.size.height;
}

bool contains(const PreviewItemRect& r, PointF s) {
  return s.first >= r.x && s.first <= r.x + r.width && s.second >= r.y && s.second <= r.y + r.height;
}

}  // namespace

void StructuredDiagramEditor::begin_canvas_drag(DragTarget target, float x, float y,
                                                ui::Context<StructuredDiagramEditor>& cx) {
  if (!gestures_allowed()) return;
  if (target.kind == DragTarget::Kind::Node) {
    if (!diagram || diagram->kind != EditableDiagramKind::Mindmap || target.index >= diagram->items.size()) return;
    const EditableItem& item = diagram->items[target.index];
    // A topic without a parent hangs under nothing, so it is not a branch that can be moved.
    if (item.kind != ItemKind::Topic || !item.parent) return;
  } else if (target.kind == DragTarget::Kind::Card) {
    if (!diagram || diagram->kind != EditableDiagramKind::Kanban || target.index >= diagram->items.size() ||
        diagram->items[target.index].kind != ItemKind::Card)
      return;
  }
  pan_anchor.reset();
  notice.clear();
  CanvasDrag drag;
  drag.snapshot = source_text;
  drag.result = std::string(structured_canvas::drop_hint(target.kind));
  drag.target = target;
  drag.start = drag.current = {x, y};
  canvas_drag = std::move(drag);
  cx.notify();
}

void StructuredDiagramEditor::update_canvas_drag(float x, float y, ui::Context<StructuredDiagramEditor>& cx) {
  if (!canvas_drag) return;
  // The drag is taken out of the editor and put back only at the end, so the early return below
  // cancels it.
  CanvasDrag drag = std::move(*canvas_drag);
  canvas_drag.reset();
  if (!gestures_allowed() || source_text != drag.snapshot) {
    cx.notify();
    return;
  }
  const PointF pointer{x, y};
  // Once set, `moved` stays set even if the pointer returns to its start. A move of 3 across and 4
  // down is exactly 5 and counts.
  if (std::hypot(x - drag.start.first, y - drag.start.second) >= structured_canvas::kDragThreshold) drag.moved = true;
  std::optional<std::size_t> found;
  if (drag.target.kind == DragTarget::Kind::MessageEnd) {
    found = hit_sequence_target(pointer);
  } else if (inside_canvas(canvas_bounds, pointer) && preview_geometry) {
    const PointF s = scene_point(pointer);
    const auto& areas = preview_geometry->hit_areas;
    // Walks from the last area to the first, so where areas 2 and 7 overlap, 7 wins. The test
    // comes before the decrement, which makes an empty list harmless.
    for (std::size_t k = areas.size(); k-- > 0 && !found;)
      if (contains(areas[k], s)) found = static_cast<std::size_t>(areas[k].item_index);
    // Columns are tried only after the hit areas, so a card lying in a column is preferred to the
    // column itself.
    if (!found && drag.target.kind == DragTarget::Kind::Card)
      for (const PreviewItemRect& column : preview_geometry->kanban_columns)
        if (contains(column, s)) {
          found = static_cast<std::size_t>(column.item_index);
          break;
        }
    // A relationship ends at an entity or class, so a hit on one of its member or attribute rows
    // is redirected to the owner. If no owner is found, there is no target.
    if (found && drag.target.kind == DragTarget::Kind::RelationshipEnd && diagram &&
        *found < diagram->items.size()) {
      const ItemKind kind = diagram->items[*found].kind;
      if (kind == ItemKind::Member || kind == ItemKind::Attribute) {
        const std::optional<std::string> owner = diagram_editing::field_owner_name(diagram->items, *found);
        found = owner ? find_entity_or_class(diagram->items, *owner) : std::nullopt;
      }
    }
  }
  if (found) {
    // The edit is worked out again only when the target changes; the result stays valid in between
    // because the source still equals the snapshot.
    if (drag.over != found) {
      drag.over = found;
      drag.result = structured_canvas::preview_drop(diagram, drag.target, *found);
    }
  } else if (drag.over) {
    drag.over.reset();
    drag.result = std::string(structured_canvas::drop_hint(drag.target.kind));
  }
  drag.current = pointer;
  canvas_drag = std::move(drag);
  cx.notify();
}

void StructuredDiagramEditor::end_canvas_drag(float x, float y, ui::Context<StructuredDiagramEditor>& cx) {
  // The release point may lie on another target than the last move did, so it is processed like a
  // move first. That call can also cancel the drag.
  update_canvas_drag(x, y, cx);
  if (!canvas_drag) return;
  CanvasDrag drag = std::move(*canvas_drag);
  canvas_drag.reset();
  // A press that never reached the threshold falls through without a notice or a change.
  if (drag.moved && gestures_allowed() && source_text == drag.snapshot) {
    if (auto* text = std::get_if<std::string>(&drag.result)) {
      notice = std::move(*text);
    } else {
      auto& change = std::get<diagram_editing::CanvasEdit>(drag.result);
      // Dropping something where it already is gives the same text, which is reported and not
      // proposed as a change.
      if (change.source != source_text) {
        propose_document_move(std::move(change), cx);
        return;
      }
      notice = std::string(drag.target.kind == DragTarget::Kind::Card ? structured_canvas::kCardOrderUnchanged
                                                                      : structured_canvas::kConnectionUnchanged);
    }
  }
  cx.notify();
}

std::optional<std::size_t> StructuredDiagramEditor::hit_connection(PointF pointer) const {
  if (preview_stale || inline_edit || !preview_geometry) return std::nullopt;
  // The pointer is made relative to the canvas and the route points are scaled and shifted to
  // match, so the hit distance is in screen units at any zoom. With zoom 2 and pan (10, 0), the
  // scene point (20, 5) lies at (50, 10).
  const PointF p{pointer.first - canvas_bounds.origin.x, pointer.second - canvas_bounds.origin.y};
  const auto& routes = preview_geometry->connections;
  for (std::size_t r = routes.size(); r-- > 0;) {
    const auto& points = routes[r].points;
    // Starting at 1 pairs each point with the one before it; a route with fewer than two points
    // has no segment and cannot be hit.
    for (std::size_t k = 1; k < points.size(); ++k) {
      const PointF a{points[k - 1].first * zoom + pan.first, points[k - 1].second * zoom + pan.second};
      const PointF b{points[k].first * zoom + pan.first, points[k].second * zoom + pan.second};
      if (structured_canvas::segment_distance(p, a, b) <= structured_canvas::kConnectionHitDistance)
        return static_cast<std::size_t>(routes[r].item_index);
    }
  }
  return std::nullopt;
}

}  // namespace structured_diagram_editor
