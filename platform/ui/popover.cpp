#include "platform/ui/popover.h"

namespace platform::ui {
namespace {

// One axis: [start, end) of the anchor, the popover's extent and the window's.
struct Span {
  float start, end;
};

// Main axis: after the anchor (`forward`) or before it; flips when the
// preferred side lacks room and the other side has more.
float place_main(Span anchor, float extent, float window, float gap, bool& forward) {
  float after = window - (anchor.end + gap), before = anchor.start - gap;
  bool fits_preferred = extent <= (forward ? after : before);
  if (!fits_preferred && (forward ? before : after) > (forward ? after : before)) forward = !forward;
  float pos = forward ? anchor.end + gap : anchor.start - gap - extent;
  return std::clamp(pos, 0.f, std::max(0.f, window - extent));
}

// Cross axis: the anchor's start edge, else its end edge, else shifted in.
float place_cross(Span anchor, float extent, float window) {
  float pos = anchor.start;
  if (pos + extent > window) pos = anchor.end - extent;
  return std::clamp(pos, 0.f, std::max(0.f, window - extent));
}

}  // namespace

PopoverPlacement place_popover(Bounds anchor, Size size, Size window, PopoverSide preferred, float gap) {
  bool vertical = preferred == PopoverSide::Below || preferred == PopoverSide::Above;
  bool forward = preferred == PopoverSide::Below || preferred == PopoverSide::Right;
  Span ax{anchor.left(), anchor.right()}, ay{anchor.top(), anchor.bottom()};
  PopoverPlacement out;
  out.bounds.size = size;
  if (vertical) {
    out.bounds.origin.y = place_main(ay, size.height, window.height, gap, forward);
    out.bounds.origin.x = place_cross(ax, size.width, window.width);
    out.side = forward ? PopoverSide::Below : PopoverSide::Above;
  } else {
    out.bounds.origin.x = place_main(ax, size.width, window.width, gap, forward);
    out.bounds.origin.y = place_cross(ay, size.height, window.height);
    out.side = forward ? PopoverSide::Right : PopoverSide::Left;
  }
  return out;
}

}  // namespace platform::ui
