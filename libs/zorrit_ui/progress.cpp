/*
 * Turns a value, a state and a theme into a drawn progress bar with matching text and
 * accessibility data. The setters fill in the bar, the const queries derive texts, colour and
 * segment from it, and render consumes it, calling those queries so that picture and accessibility
 * node agree. A bar without a value can sweep a segment across the track; the start time of the
 * sweep lives in window element state, since rendering uses up the bar object.
 */
#include "zorrit_ui/progress.h"

#include <algorithm>
#include <cmath>

namespace zorrit_ui::progress {

namespace ui = platform::ui;

namespace {
// The sweep covers the track plus one segment length (1 + 0.3 = 1.3), which lets the segment enter
// and leave completely.
constexpr float kSegment = 0.3f;
constexpr float kTravel = 1.3f;

struct Clock {
  ui::TimePoint start;
};
}  // namespace

// The height is read from the member theme_, since the parameter has been moved from by then;
// theme_ must stay declared before height_.
ProgressBar::ProgressBar(ui::ElementId id, theme::Theme theme)
    : id_(std::move(id)), theme_(std::move(theme)), height_(theme_.progress_height) {}

ProgressBar ProgressBar::value(float v) && {
  // std::clamp cannot bring NaN into range, so it is caught first. NaN still counts as a value and
  // gives an empty bar, not a sweeping one.
  value_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
  return std::move(*this);
}

bool ProgressBar::busy() const {
  return !unavailable_ && state_ == ProgressState::Normal && (!value_ || *value_ < 1.0f);
}

// Stricter than busy: a bar at 0.5 is busy but does not animate, because the sweep is for bars
// without a value.
bool ProgressBar::animating() const {
  return !unavailable_ && state_ == ProgressState::Normal && !value_ && animated_ && theme_.motion;
}

std::string ProgressBar::status_text() const {
  if (unavailable_) return "Unavailable";
  switch (state_) {
    case ProgressState::Paused: return "Paused";
    case ProgressState::Error: return "Error";
    case ProgressState::Normal: break;
  }
  return value_ && *value_ == 1.0f ? "Complete" : "In progress";
}

std::string ProgressBar::value_text() const {
  const bool plain = state_ == ProgressState::Normal && !unavailable_;
  if (value_ && show_value_) {
    // Rounded down so that unfinished work never reads 100%: 0.999 shows 99%.
    const std::string p = std::to_string(static_cast<int>(std::floor(*value_ * 100))) + "%";
    return plain ? p : p + " \xC2\xB7 " + status_text();
  }
  return plain ? std::string() : status_text();
}

ui::Hsla ProgressBar::fill_color() const {
  if (unavailable_) return theme_.disabled;
  switch (state_) {
    case ProgressState::Paused: return theme_.progress_paused;
    case ProgressState::Error: return theme_.progress_error;
    case ProgressState::Normal: break;
  }
  return theme_.progress_fill;
}

std::optional<float> ProgressBar::reported_value() const {
  if (!value_) return std::nullopt;
  float v = std::round(*value_ * 10000.0f) / 100.0f;
  // 0.99996 rounds to 10000 and then 100; the cap keeps 100 for a value that has really reached 1.
  if (*value_ < 1.0f) v = std::min(v, 99.99f);
  return v;
}

Segment ProgressBar::segment(std::optional<double> seconds) const {
  if (value_) return {0, *value_};
  // With no time to go by, the midpoint puts the segment at 0.5 * 1.3 - 0.3 = 0.35 to 0.65,
  // centred on the track.
  double f = 0.5;
  if (seconds && theme_.progress_sweep_period > 0) {
    const double x = *seconds / theme_.progress_sweep_period;
    f = x - std::floor(x);
  }
  // At f = 0 the segment spans -0.3 to 0, and near f = 1 it starts close to 1, so clamping empties
  // it at both ends and the jump back to the start is not seen.
  const float s = static_cast<float>(f) * kTravel - kSegment;
  return {std::clamp(s, 0.0f, 1.0f), std::clamp(s + kSegment, 0.0f, 1.0f)};
}

ui::AnyElement ProgressBar::render(ui::Window& window, ui::App&) && {
  const auto& t = theme_;
  const bool anim = animating();
  std::optional<double> seconds;
  if (anim) {
    // The ids are pushed just long enough to form a key for the clock and popped at once, leaving
    // the window's id stack as it was for the elements built below.
    window.push_element_id(id_);
    window.push_element_id("clock");
    const ui::GlobalElementId gid = window.current_global_id();
    window.pop_element_id();
    window.pop_element_id();
    const ui::TimePoint now = window.app().now();
    auto clock = window.element_state<Clock>(gid, [&] { return Clock{now}; });
    seconds = std::chrono::duration<double>(now - clock->start).count();
  }
  const std::string value_text_ = value_text();
  const ui::Hsla text_color = unavailable_ ? t.disabled : t.text;

  ui::AccessNode node;
  node.role = "progress indicator";
  node.name = label_ ? *label_ : "Progress";
  node.disabled = unavailable_;
  node.busy = busy();
  node.description = status_text();
  if (auto v = reported_value()) {
    node.numeric_value = *v;
    node.min_value = 0;
    node.max_value = 100;
  }

  ui::Div outer = ui::div()
                      .id(id_)
                      .w_full()
                      .min_w(ui::px(0))
                      .flex_col()
                      .gap(ui::px(8))
                      .font_family(t.family())
                      .text_size(t.type_scale.body)
                      .text_color(text_color)
                      .accessibility(node);
  if (label_ || !value_text_.empty()) {
    ui::Div first = ui::div().id("progress-label").flex_1().min_w(ui::px(0)).overflow_hidden().whitespace_nowrap().text_ellipsis();
    if (label_) first = std::move(first).child(ui::text(*label_));
    outer = std::move(outer).child(
        ui::div()
            .flex_row()
            .items_center()
            .justify_between()
            .gap(ui::px(12))
            .child(std::move(first))
            .child(ui::div()
                       .id("progress-value")
                       .flex_none()
                       .text_color(unavailable_ ? t.disabled : t.text_muted)
                       .child(ui::text(value_text_))));
  }
  const Segment seg = segment(seconds);
  const ui::Hsla fill = fill_color(), track = t.progress_track;
  const float radius_cap = t.progress_radius;
  struct Paint {};
  auto canvas = ui::canvas<Paint>([](ui::Bounds, ui::Window&, ui::App&) { return Paint{}; },
                                  [seg, fill, track, radius_cap, anim](ui::Bounds b, Paint&, ui::Window& w, ui::App&) {
                                    const ui::Bounds mask = w.content_mask();
                                    // A bar wholly outside the mask returns here, ahead of the
                                    // frame request below, and so stops asking for frames.
                                    if (b.right() <= mask.left() || b.left() >= mask.right() ||
                                        b.bottom() <= mask.top() || b.top() >= mask.bottom())
                                      return;
                                    const float h = b.size.height, width = b.size.width;
                                    ui::QuadPrimitive q;
                                    q.bounds = b;
                                    q.background = track;
                                    q.corner_radii = ui::Corners::all(std::min(h / 2, radius_cap));
                                    w.paint_quad(q);
                                    if (seg.end > seg.start) {
                                      const float fw = width * (seg.end - seg.start);
                                      ui::QuadPrimitive f;
                                      f.bounds = {{b.origin.x + width * seg.start, b.origin.y}, {fw, h}};
                                      f.background = fill;
                                      // Half the shorter side limits the rounding, so a sliver 2
                                      // wide in a bar 4 high gets at most radius 1.
                                      f.corner_radii = ui::Corners::all(std::min(std::min(fw, h) / 2, radius_cap));
                                      w.paint_quad(f);
                                    }
                                    if (anim) w.request_animation_frame();
                                  })
                    .w_full()
                    .h(ui::px(height_));
  return std::move(outer).child(ui::div().id("progress-track").w_full().child(std::move(canvas)));
}

}  // namespace zorrit_ui::progress
