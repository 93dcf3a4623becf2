/*
 * Draws the document's scrollbar and turns presses, drags and the wheel into scrolling. In each
 * frame the canvas's first callback measures the source into a Geometry, and the second paints the
 * thumb from it and registers the mouse handlers. Those handlers change the source through
 * set_position or scroll_by and request a refresh, which moves the thumb. The drag state lives in
 * the window's element state, because Geometry and the handlers are rebuilt with every paint.
 */
#include "app_ui/scrollbar.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace scrollbar {

namespace {
constexpr float kPastTheEnd = 1e9f;
}  // namespace

// An area is measured in pixels, with an offset that runs from 0 down to -max_offset: a 200 px
// view with 600 px of overflow at offset -300 gives position 0.5 and visible 200 / 800 = 0.25. A
// list is measured in rows, as fractional indexes of the view's top (s) and bottom (e).
std::pair<float, float> scroll_metrics(const ScrollSource& source) {
  if (auto* area = std::get_if<ui::ScrollHandle>(&source)) {
    const float v = area->bounds().size.height, m = area->max_offset().y, y = area->offset().y;
    const float position = m > 0 ? -y / m : 0;
    const float visible = m + v > 0 ? v / (m + v) : 1;
    return {position, visible};
  }
  const auto& list = std::get<ui::ListState>(source);
  const size_t n = list.item_count();
  const ui::ListOffset top = list.logical_scroll_top();
  const size_t i = top.item_ix;
  float s = static_cast<float>(i);
  if (auto b = list.bounds_for_item(i); b && b->size.height > 0) s += top.offset_in_item / b->size.height;
  const float bottom = list.viewport_bounds().bottom();
  float e = s;
  // Walks down from the top row until one is cut by the view's bottom or has no bounds. With rows
  // of 50 and 30 px in turn and a 200 px view, rows 0 to 3 fill 160 px and 40 of row 4's 50 px
  // show, so e is 4.8. A row of zero height counts as whole, which avoids dividing by zero.
  for (size_t k = i; k < n; ++k) {
    auto b = list.bounds_for_item(k);
    if (!b || b->top() >= bottom) break;
    const float part = b->size.height > 0 ? std::clamp((bottom - b->top()) / b->size.height, 0.0f, 1.0f) : 1.0f;
    e = static_cast<float>(k) + part;
    if (part < 1) break;
  }
  const float w = std::max(e - s, 0.0f);
  // The number of rows out of view, which is also the top index at the very end: when e reaches n,
  // r equals s and the position is 1. An empty list reports position 0 and visible 1, so it gets
  // no thumb.
  const float r = std::max(static_cast<float>(n) - w, 0.0f);
  return {r > 0 ? s / r : 0, n > 0 ? w / static_cast<float>(n) : 1};
}

void scroll_by(const ScrollSource& source, float distance) {
  if (auto* area = std::get_if<ui::ScrollHandle>(&source)) {
    // Copies of a handle share one scroll state, so setting the offset on the copy moves the real
    // area.
    auto area_copy = *area;
    ui::Point o = area_copy.offset();
    o.y = std::clamp(o.y + distance, -area_copy.max_offset().y, 0.0f);
    area_copy.set_offset(o);
    return;
  }
  auto list = std::get<ui::ListState>(source);
  // The list counts distance the other way: positive moves towards the document's end.
  list.scroll_by(-distance);
}

void set_position(const ScrollSource& source, float fraction, float visible_fraction) {
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  if (auto* area = std::get_if<ui::ScrollHandle>(&source)) {
    auto area_copy = *area;
    area_copy.set_offset({area_copy.offset().x, -(f * area_copy.max_offset().y)});
    return;
  }
  auto list = std::get<ui::ListState>(source);
  const size_t n = list.item_count();
  if (f >= 1) {
    // The end of the list: past the last row's bottom, which the list pulls
    // back to the viewport's bottom when it lays the rows out.
    if (n == 0) return;
    list.scroll_to({n - 1, kPastTheEnd});
    return;
  }
  // Inverse of the list branch in scroll_metrics: the rows out of view times the fraction give the
  // top row. With 40 rows, 0.12 visible and f = 0.5, q is 17.6, so row 17 goes to the top,
  // scrolled by 0.6 of its height, or by nothing if its height is unknown. A visible_fraction
  // above 1 makes q negative, which must not be cast to size_t.
  const float q = (1 - visible_fraction) * static_cast<float>(n) * f;
  const size_t k = q < 0 ? 0 : static_cast<size_t>(std::floor(q));
  const float offset = (q - std::floor(q)) * list.item_height(k).value_or(0);
  list.scroll_to({k, q < 0 ? 0 : offset});
}

namespace {

// Passed from the measuring callback to the painting one. An empty thumb means there is nothing to
// scroll; then nothing is painted and no handler is registered.
struct Geometry {
  float position = 0, visible = 1;
  ui::Point track_origin;
  float track_length = 0;
  std::optional<ui::Bounds> thumb;
  // Where presses and the wheel reach the bar: not under a popup drawn over it.
  ui::Hitbox hitbox;
};

// The track limit is applied last, so it wins over the minimum: 0.05 of a 200 px track gives 32,
// but a 20 px track gives 20.
float thumb_length(float visible, float track) { return std::min(std::max(visible * track, kMinThumb), track); }

}  // namespace

ui::AnyElement document_scrollbar(ScrollSource source, const theme::InterfacePalette& palette) {
  const ui::Hsla idle = palette[theme::Slot::text_muted], active = palette[theme::Slot::accent];
  auto bar = ui::canvas<Geometry>(
                 [source](ui::Bounds b, ui::Window& w, ui::App&) {
                   Geometry g;
                   std::tie(g.position, g.visible) = scroll_metrics(source);
                   g.track_origin = {b.origin.x, b.origin.y + kTrackInset};
                   g.track_length = std::max(b.size.height - 2 * kTrackInset, 0.0f);
                   if (g.visible >= 1 || g.track_length <= 0) return g;
                   g.hitbox = w.insert_hitbox(b, true);
                   const float t = thumb_length(g.visible, g.track_length);
                   const float p = std::clamp(g.position, 0.0f, 1.0f);
                   // The thumb travels only the track length left over by its own. A 208 px bar
                   // has a 200 px track; a 50 px thumb then travels 150 px, and position 0.5 puts
                   // it 75 px down.
                   g.thumb = ui::Bounds{{b.origin.x + kThumbInset, g.track_origin.y + p * (g.track_length - t)},
                                        {kThumbWidth, t}};
                   return g;
                 },
                 [source, idle, active](ui::Bounds, Geometry& g, ui::Window& w, ui::App&) {
                   w.push_element_id("document-scrollbar-drag");
                   auto drag = w.element_state<Drag>(w.current_global_id());
                   w.pop_element_id();
                   if (!g.thumb) return;
                   ui::QuadPrimitive q;
                   q.bounds = *g.thumb;
                   q.background = drag->dragging ? active : idle;
                   q.corner_radii = ui::Corners::all(kThumbRadius);
                   w.paint_quad(q);
                   const ui::Bounds thumb = *g.thumb;
                   const float track_top = g.track_origin.y, track = g.track_length, visible = g.visible;
                   const ui::Hitbox hitbox = g.hitbox;
                   w.on_mouse<ui::MouseDownEvent>([=](const ui::MouseDownEvent& e, ui::DispatchPhase phase,
                                                      ui::Window& win, ui::App& app) {
                     if (phase != ui::DispatchPhase::Bubble || e.button != ui::MouseButton::Left ||
                         !hitbox.is_hovered(win))
                       return;
                     const float t = thumb.size.height;
                     // A press on the thumb keeps the grabbed point under the pointer, while a
                     // press elsewhere on the bar centres the thumb there.
                     drag->grab_offset = thumb.contains(e.position) ? e.position.y - thumb.top() : t / 2;
                     drag->dragging = true;
                     // Fixed for the whole drag, because the share of visible rows changes as rows
                     // of other heights scroll in, which would shift the mapping from pointer to
                     // position.
                     drag->visible_fraction = visible;
                     if (track - t > 0) set_position(source, (e.position.y - track_top - drag->grab_offset) / (track - t), visible);
                     win.refresh();
                     app.stop_propagation();
                   });
                   w.on_mouse<ui::MouseMoveEvent>([=](const ui::MouseMoveEvent& e, ui::DispatchPhase phase,
                                                      ui::Window& win, ui::App& app) {
                     // Handled in the capture phase without a hitbox test, so a drag goes on when
                     // the pointer leaves the bar.
                     if (phase != ui::DispatchPhase::Capture || !drag->dragging) return;
                     // The button is no longer held, so the release did not reach this handler;
                     // the drag ends here instead of following the bare pointer.
                     if (e.pressed_button != ui::MouseButton::Left) {
                       drag->dragging = false;
                       win.refresh();
                       return;
                     }
                     const float t = thumb_length(drag->visible_fraction, track);
                     if (track - t > 0)
                       set_position(source, (e.position.y - track_top - drag->grab_offset) / (track - t),
                                    drag->visible_fraction);
                     win.refresh();
                     app.stop_propagation();
                   });
                   w.on_mouse<ui::MouseUpEvent>([=](const ui::MouseUpEvent& e, ui::DispatchPhase phase,
                                                    ui::Window& win, ui::App& app) {
                     if (phase != ui::DispatchPhase::Capture || e.button != ui::MouseButton::Left) return;
                     const bool was = drag->dragging;
                     drag->dragging = false;
                     // Only a release that ends a drag is swallowed; others go on to the rest of
                     // the window.
                     if (was) {
                       win.refresh();
                       app.stop_propagation();
                     }
                   });
                   w.on_mouse<ui::ScrollWheelEvent>([=](const ui::ScrollWheelEvent& e, ui::DispatchPhase phase,
                                                        ui::Window& win, ui::App& app) {
                     if (phase != ui::DispatchPhase::Bubble || !hitbox.is_hovered(win)) return;
                     float dy = e.delta.y;
                     // Line deltas become pixels: 3 lines scroll by 72 px.
                     if (e.in_lines) dy *= kWheelLine;
                     scroll_by(source, dy);
                     win.refresh();
                     app.stop_propagation();
                   });
                 })
                 .size_full();
  return ui::div()
      .id("document-scrollbar")
      .absolute()
      .top(ui::px(0))
      .right(ui::px(0))
      .bottom(ui::px(0))
      .w(ui::px(kWidth))
      .child(std::move(bar));
}

}  // namespace scrollbar
