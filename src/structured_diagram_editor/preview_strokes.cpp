/*
 * Turns captured strokes into stroked paths, wraps them in full-size canvas layers, and looks up
 * item keys by index. A layer owns its record; when it paints, the paint routine asks the matching
 * path builder for a path in the current bounds and hands it to the window, or paints nothing when
 * the builder returns none. The bounds' origin is added only at that moment, so a record stays
 * usable when the canvas moves.
 */
#include "structured_diagram_editor/preview_strokes.h"

#include <cmath>
#include <functional>
#include <utility>

namespace structured_diagram_editor::connection_drag {

namespace {

ui::Point at(ui::Bounds bounds, PointF p) { return {bounds.left() + p.first, bounds.top() + p.second}; }

ui::PathPrimitive stroked(std::vector<ui::Point> points, ui::Hsla colour, float width) {
  ui::PathPrimitive p;
  p.points = std::move(points);
  p.stroke = colour;
  p.stroke_width = width;
  return p;
}

template <class Record>
ui::AnyElement layer(Record record, void (*paint)(const Record&, ui::Bounds, ui::Window&)) {
  // The record moves into the paint closure, so the layer holds no reference to the caller's data.
  // Nothing needs preparing before the paint, hence the dummy 0 that the paint callback ignores.
  return ui::AnyElement(ui::canvas<int>([](ui::Bounds, ui::Window&, ui::App&) { return 0; },
                                        [record = std::move(record), paint](ui::Bounds b, int&, ui::Window& w, ui::App&) {
                                          paint(record, b, w);
                                        })
                            .absolute()
                            .top(ui::px(0))
                            .left(ui::px(0))
                            .size_full());
}

}  // namespace

std::optional<ui::PathPrimitive> drag_line_path(const DragLine& line, ui::Bounds bounds) {
  if (line.start == line.end) return std::nullopt;  // no segment: nothing to see
  return stroked({at(bounds, line.start), at(bounds, line.end)}, line.colour, 2.0f);
}

std::optional<ui::PathPrimitive> connection_path(const ConnectionPath& path, ui::Bounds bounds) {
  // A single point makes no segment, so it counts as empty too.
  if (path.points.size() < 2) return std::nullopt;
  std::vector<ui::Point> points;
  points.reserve(path.points.size());
  for (const PointF& p : path.points) points.push_back(at(bounds, p));
  return stroked(std::move(points), path.colour, 2.0f);
}

std::optional<ui::PathPrimitive> slice_outline_path(const SliceOutline& outline, ui::Bounds bounds) {
  const ui::Point centre = at(bounds, outline.centre);
  std::vector<ui::Point> points;
  // 80 segments need 81 arc points, and the centre comes first and last: 83 points.
  points.reserve(kSliceOutlineSegments + 3);
  points.push_back(centre);
  const double sweep = outline.end_angle - outline.start_angle;
  for (int i = 0; i <= kSliceOutlineSegments; ++i) {
    // Both ends are included: for a slice from 0 to 1.6 radians, i = 0 gives 0, i = 40 gives 0.8
    // and i = 80 gives 1.6.
    const double a = outline.start_angle + i * sweep / kSliceOutlineSegments;
    points.push_back({centre.x + outline.radius * static_cast<float>(std::cos(a)),
                      centre.y + outline.radius * static_cast<float>(std::sin(a))});
  }
  points.push_back(centre);
  return stroked(std::move(points), outline.colour, 3.0f);
}

void paint_drag_line(const DragLine& line, ui::Bounds bounds, ui::Window& window) {
  if (auto p = drag_line_path(line, bounds)) window.paint_path(std::move(*p));
}

void paint_connection_path(const ConnectionPath& path, ui::Bounds bounds, ui::Window& window) {
  if (auto p = connection_path(path, bounds)) window.paint_path(std::move(*p));
}

void paint_slice_outline(const SliceOutline& outline, ui::Bounds bounds, ui::Window& window) {
  if (auto p = slice_outline_path(outline, bounds)) window.paint_path(std::move(*p));
}

ui::AnyElement drag_line_layer(DragLine line) { return layer(std::move(line), &paint_drag_line); }
ui::AnyElement connection_path_layer(ConnectionPath path) { return layer(std::move(path), &paint_connection_path); }
ui::AnyElement slice_outline_layer(SliceOutline outline) { return layer(std::move(outline), &paint_slice_outline); }

std::vector<std::uint64_t> item_keys_for_indices(const std::vector<std::size_t>& indices,
                                                 const std::vector<std::uint64_t>& keys) {
  std::vector<std::uint64_t> out;
  out.reserve(indices.size());
  // Indices {2, 0, 9} with keys {10, 11, 12} give {12, 10}. The result can be shorter than the
  // index list, so positions in the two need not line up; a repeated index repeats its key.
  for (std::size_t index : indices)
    if (index < keys.size()) out.push_back(keys[index]);
  return out;
}

}  // namespace structured_diagram_editor::connection_drag
