// A vector canvas for diagram editors and previews: layers of paths (fills,
// gradients, strokes with dashes and joins, clips) drawn under a view
// transform for zoom and pan. A layer keeps its paths flattened across
// frames: panning changes only the transform the backend draws them under,
// and they are flattened again only when the zoom leaves the range they were
// cut for or the layer changes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/element.h"
#include "platform/ui/scene.h"
#include "platform/ui/style.h"
#include "platform/ui/vector_path.h"

namespace platform::ui {

// One drawn path of a layer, in canvas units; `id` names it to hit tests
// (0: never hit).
struct CanvasItem {
  uint64_t id = 0;
  VectorPath path;
  VectorPaint paint;
  // Drawn only inside this path (non-zero rule).
  std::optional<VectorPath> clip;
};

class CanvasLayer {
 public:
  void add(CanvasItem item);
  void clear();
  const std::vector<CanvasItem>& items() const { return items_; }
  // Whether anything changes what is drawn: call after editing items().
  std::vector<CanvasItem>& edit_items();

  // The primitives (in canvas units) that draw the layer when one canvas
  // unit spans `scale` device pixels; flattened again only when `scale`
  // leaves the power-of-two range of the last flattening or the items
  // changed.
  const std::vector<PathPrimitive>& primitives(float scale);
  // How often the layer was flattened (for tests and benchmarks).
  uint64_t flattenings() const { return flattenings_; }

  // The topmost item drawn at `p` (window coordinates) when the layer is
  // drawn under `t`: its fill, or its stroke within half its width, inside
  // its clip.
  std::optional<uint64_t> hit_test(Point p, const Transform& t) const;

 private:
  std::vector<CanvasItem> items_;
  std::vector<PathPrimitive> primitives_;
  std::optional<int> octave_;  // log2 of the scale flattened for
  uint64_t flattenings_ = 0;
};

// Draws layers, bottom first, under `transform` (canvas units to the
// element's own coordinates: zoom and pan), clipped to the element.
class VectorCanvas : public Element, public Styled<VectorCanvas> {
 public:
  VectorCanvas() = default;
  Style& style_ref() { return style_; }
  VectorCanvas layer(std::shared_ptr<CanvasLayer> layer) && {
    layers_.push_back(std::move(layer));
    return std::move(*this);
  }
  VectorCanvas transform(Transform t) && {
    transform_ = t;
    return std::move(*this);
  }
  LayoutId request_layout(Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  Style style_;
  std::vector<std::shared_ptr<CanvasLayer>> layers_;
  Transform transform_;
};

inline VectorCanvas vector_canvas() { return VectorCanvas(); }

}  // namespace platform::ui
