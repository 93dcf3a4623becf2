/*
 * Turns vector items into flat path primitives, paints them and finds the item under a point.
 * VectorCanvas::paint asks each layer for primitives at the current scale; the layer flattens its
 * items only when its cached octave_ does not match, and the canvas then places copies of the
 * result in the window. Adding, clearing or editing items resets octave_, which forces the next
 * rebuild. Hit testing works on the original paths and does not touch that cache.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/window.h"

namespace platform::ui {

namespace {

// Flattening tolerance in device pixels.
constexpr float kTolerance = 0.25f;

// Joins the lines into one point array plus the indices where later subpaths begin: lines of 3 and
// 4 points give 7 points and the start {3}. Lines of fewer than two points are dropped, and if
// none is left the result is null, which callers must check.
std::shared_ptr<const PathGeometry> geometry_of(const std::vector<Polyline>& lines, bool closed) {
  auto g = std::make_shared<PathGeometry>();
  g->closed = closed;
  for (const Polyline& l : lines) {
    if (l.points.size() < 2) continue;
    g->subpath_starts.push_back(static_cast<uint32_t>(g->points.size()));
    g->points.insert(g->points.end(), l.points.begin(), l.points.end());
  }
  if (g->points.empty()) return nullptr;
  Point lo = g->points[0], hi = g->points[0];
  for (Point p : g->points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  g->bounds = {lo, {hi.x - lo.x, hi.y - lo.y}};
  // The first subpath starts at 0 implicitly.
  g->subpath_starts.erase(g->subpath_starts.begin());
  return g;
}

}  // namespace

void CanvasLayer::add(CanvasItem item) {
  items_.push_back(std::move(item));
  octave_.reset();
}

void CanvasLayer::clear() {
  items_.clear();
  octave_.reset();
}

// The cache is dropped now, not when an item is changed, so fetch the items anew for edits made
// after a later primitives() call.
std::vector<CanvasItem>& CanvasLayer::edit_items() {
  octave_.reset();
  return items_;
}

const std::vector<PathPrimitive>& CanvasLayer::primitives(float scale) {
  // Scales are grouped by powers of two: 3 gives octave 2, which covers scales above 2 up to 4 at
  // a tolerance of 0.25 / 4. The lower limit keeps log2 finite for a scale of 0. One octave is
  // kept at a time, and a rebuild overwrites the list returned earlier.
  int octave = static_cast<int>(std::ceil(std::log2(std::max(scale, 1e-3f))));
  if (octave_ == octave) return primitives_;
  octave_ = octave;
  ++flattenings_;
  primitives_.clear();
  // Cut for the largest scale of the range: fine enough for all of it.
  const float tolerance = kTolerance / std::ldexp(1.f, octave);
  for (const CanvasItem& item : items_) {
    auto lines = item.path.flatten({}, tolerance);
    if (lines.empty()) continue;
    std::shared_ptr<const PathGeometry> clip;
    if (item.clip) {
      clip = geometry_of(item.clip->flatten({}, tolerance), true);
      if (!clip) continue;  // an empty clip shows nothing
    }
    const VectorPaint& paint = item.paint;
    if ((paint.fill && paint.fill->a > 0) || paint.fill_gradient) {
      PathPrimitive fill;
      fill.geometry = geometry_of(lines, true);
      fill.fill = paint.fill;
      fill.fill_gradient = paint.fill_gradient;
      fill.nonzero = paint.fill_rule == FillRule::NonZero;
      fill.clip_path = clip;
      if (fill.geometry) primitives_.push_back(std::move(fill));
    }
    if (paint.stroke && paint.stroke->a > 0 && paint.stroke_width > 0) {
      PathPrimitive stroke;
      bool dashed = !paint.dashes.empty();
      auto cut = dashed ? dash(lines, paint.dashes, paint.dash_phase) : lines;
      // Dashes are open pieces; whole lines keep their own closing.
      if (dashed) {
        stroke.geometry = geometry_of(cut, false);
      } else {
        std::vector<Polyline> open, closed;
        for (auto& l : cut) (l.closed ? closed : open).push_back(l);
        if (!closed.empty() && !open.empty()) {
          // Mixed: the closed ones go as a primitive of their own.
          PathPrimitive ring;
          ring.geometry = geometry_of(closed, true);
          ring.stroke = paint.stroke;
          ring.stroke_width = paint.stroke_width;
          ring.join = paint.join;
          ring.cap = paint.cap;
          ring.miter_limit = paint.miter_limit;
          ring.clip_path = clip;
          if (ring.geometry) primitives_.push_back(std::move(ring));
          stroke.geometry = geometry_of(open, false);
        } else {
          stroke.geometry = geometry_of(cut, !closed.empty());
        }
      }
      stroke.stroke = paint.stroke;
      stroke.stroke_width = paint.stroke_width;
      stroke.join = paint.join;
      stroke.cap = paint.cap;
      stroke.miter_limit = paint.miter_limit;
      stroke.clip_path = clip;
      if (stroke.geometry) primitives_.push_back(std::move(stroke));
    }
  }
  return primitives_;
}

std::optional<uint64_t> CanvasLayer::hit_test(Point p, const Transform& t) const {
  // Runs backwards because later items are painted on top.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    const CanvasItem& item = *it;
    // Items without an id let the point through to those below.
    if (!item.id) continue;
    if (item.clip && !item.clip->fill_contains(p, t)) continue;
    const VectorPaint& paint = item.paint;
    bool filled = (paint.fill && paint.fill->a > 0) || paint.fill_gradient;
    if (filled && item.path.fill_contains(p, t, paint.fill_rule)) return item.id;
    // The dashes are not passed on, so the gaps of a dashed line count as hits.
    if (paint.stroke && paint.stroke_width > 0 && item.path.stroke_contains(p, paint.stroke_width, t)) return item.id;
  }
  return std::nullopt;
}

LayoutId VectorCanvas::request_layout(Window& window, App&) { return window.request_layout(style_, {}); }

void VectorCanvas::paint(Bounds bounds, Window& window, App&) {
  // The view transform applies first, then the shift to the element's origin.
  const Transform to_window = Transform::translate(bounds.origin.x, bounds.origin.y).then_after(transform_);
  const float scale = transform_.max_scale() * window.scale_factor();
  window.push_content_mask(bounds);
  for (const auto& layer : layers_) {
    if (!layer) continue;
    for (const PathPrimitive& prim : layer->primitives(scale)) {
      // The primitives belong to the layer's cache, so the transform is set on a copy; the
      // geometry itself is shared by pointer.
      PathPrimitive p = prim;
      p.transform = to_window;
      window.paint_path(std::move(p));
    }
  }
  window.pop_content_mask();
}

}  // namespace platform::ui
