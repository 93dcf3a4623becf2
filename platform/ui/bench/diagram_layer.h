// The canvas scene the framework and painter benchmarks share.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/canvas.h"
#include "platform/ui/style.h"

namespace platform::ui::bench {

// A diagram of 2,000 paths: 500 boxes (fill and outline are one path each,
// as items), 500 curved dashed edges and 500 arrowheads.
inline std::shared_ptr<CanvasLayer> diagram_layer() {
  auto layer = std::make_shared<CanvasLayer>();
  for (int i = 0; i < 500; ++i) {
    // The grid has 25 columns and 20 rows, spaced 120 by 90; the integer division picks the row,
    // so i = 26 gives x = 120, y = 90.
    float x = static_cast<float>(i % 25) * 120, y = static_cast<float>(i / 25) * 90;
    VectorPath box;
    box.move_to({x + 8, y}).line_to({x + 72, y}).quad_to({x + 80, y}, {x + 80, y + 8}).line_to({x + 80, y + 40})
        .quad_to({x + 80, y + 48}, {x + 72, y + 48}).line_to({x + 8, y + 48}).quad_to({x, y + 48}, {x, y + 40})
        .line_to({x, y + 8}).quad_to({x, y}, {x + 8, y}).close();
    VectorPaint fill;
    fill.fill_gradient = Gradient::linear({x, y}, {x, y + 48}, {{0, rgb(0xf4f6ff)}, {1, rgb(0xd8def8)}});
    // Fill and outline share the id i + 1, so a hit on either names the same box; the fill is
    // added first because later items are painted on top.
    layer->add({static_cast<uint64_t>(i + 1), box, fill, std::nullopt});
    VectorPaint outline;
    outline.stroke = rgb(0x3050a0);
    outline.stroke_width = 1.5f;
    outline.join = LineJoin::Miter;
    layer->add({static_cast<uint64_t>(i + 1), box, outline, std::nullopt});
    VectorPath edge;
    Point from{x + 80, y + 24}, to{x + 120, y + 60};
    edge.move_to(from).cubic_to({x + 100, y + 24}, {x + 100, y + 60}, to);
    VectorPaint line;
    line.stroke = rgb(0x404040);
    line.stroke_width = 1.2f;
    line.dashes = {4, 3};
    // Edge and arrowhead share an id from 10000 up, clear of the box ids 1 to 500.
    layer->add({static_cast<uint64_t>(10000 + i), edge, line, std::nullopt});
    VectorPaint head;
    head.fill = rgb(0x404040);
    // The curve's last control point is level with its end, so passing both makes the head point
    // along the edge's final direction.
    layer->add({static_cast<uint64_t>(10000 + i), arrowhead({x + 100, y + 60}, to, 8, 6), head, std::nullopt});
  }
  return layer;
}

}  // namespace platform::ui::bench
