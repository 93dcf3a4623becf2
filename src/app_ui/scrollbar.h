// The scrollbar on the right edge of the document area.
#pragma once

#include <utility>
#include <variant>

#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace scrollbar {

namespace ui = platform::ui;

// Rows of measured heights, or a plain scrolling area.
using ScrollSource = std::variant<ui::ListState, ui::ScrollHandle>;

struct Drag {
  bool dragging = false;
  float grab_offset = 0;
  float visible_fraction = 0;
};

inline constexpr float kWidth = 14;
inline constexpr float kTrackInset = 4;
inline constexpr float kThumbInset = 4;
inline constexpr float kThumbWidth = 6;
inline constexpr float kMinThumb = 32;
inline constexpr float kThumbRadius = 3;
inline constexpr float kWheelLine = 24;

// (position fraction, visible fraction).
std::pair<float, float> scroll_metrics(const ScrollSource& source);
// Positive distances move the content down (towards the document's top).
void scroll_by(const ScrollSource& source, float distance);
void set_position(const ScrollSource& source, float fraction, float visible_fraction);

ui::AnyElement document_scrollbar(ScrollSource source, const theme::InterfacePalette& palette);

}  // namespace scrollbar
