// The strokes painted over the structured preview image: the rubber band of a
// drag, the selected connection's route and the selected pie slice's outline;
// and the mapping from item indices to the editor's stable item keys. The
// captured coordinates are relative to the preview canvas; each paint adds
// the canvas bounds' origin.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/elements.h"
#include "platform/ui/scene.h"
#include "structured_diagram_editor/preview.h"

namespace structured_diagram_editor::connection_drag {

namespace ui = platform::ui;

inline constexpr int kSliceOutlineSegments = 80;

struct DragLine {
  ui::Hsla colour;
  PointF start{0, 0};
  PointF end{0, 0};
};

struct ConnectionPath {
  std::vector<PointF> points;
  ui::Hsla colour;
};

struct SliceOutline {
  ui::Hsla colour;
  PointF centre{0, 0};
  double start_angle = 0, end_angle = 0;  // radians
  float radius = 0;
};

// The stroked path of each routine inside `bounds`; nothing when the path has
// no segment to draw.
std::optional<ui::PathPrimitive> drag_line_path(const DragLine& line, ui::Bounds bounds);
std::optional<ui::PathPrimitive> connection_path(const ConnectionPath& path, ui::Bounds bounds);
std::optional<ui::PathPrimitive> slice_outline_path(const SliceOutline& outline, ui::Bounds bounds);

void paint_drag_line(const DragLine& line, ui::Bounds bounds, ui::Window& window);
void paint_connection_path(const ConnectionPath& path, ui::Bounds bounds, ui::Window& window);
void paint_slice_outline(const SliceOutline& outline, ui::Bounds bounds, ui::Window& window);

// Layers that fill their positioned parent and paint one routine.
ui::AnyElement drag_line_layer(DragLine line);
ui::AnyElement connection_path_layer(ConnectionPath path);
ui::AnyElement slice_outline_layer(SliceOutline outline);

// The keys at the given indices, in the order of the indices (indices past
// the key list are skipped).
std::vector<std::uint64_t> item_keys_for_indices(const std::vector<std::size_t>& indices,
                                                 const std::vector<std::uint64_t>& keys);

}  // namespace structured_diagram_editor::connection_drag
