// Where a popover (menu, tooltip, completion list) goes next to what opened
// it. A popover opens on its preferred side of the anchor and flips to the
// opposite side when it does not fit there and fits better on the other;
// across that side it starts at the anchor's start edge, then aligns with the
// anchor's end edge when it would leave the window, and finally shifts to stay
// inside. A point anchor (zero size, such as the pointer of a context menu)
// therefore opens down-right of the point, and up or left of it near the
// bottom or right edge, never under the pointer. A popover larger than the
// window is pinned to its top-left corner.
#pragma once

#include "platform/ui/geometry.h"

namespace platform::ui {

enum class PopoverSide : uint8_t { Below, Above, Right, Left };

struct PopoverPlacement {
  Bounds bounds;
  PopoverSide side = PopoverSide::Below;  // the side it was placed on
  friend bool operator==(const PopoverPlacement&, const PopoverPlacement&) = default;
};

// `gap`: space between the anchor and the popover on the main axis.
PopoverPlacement place_popover(Bounds anchor, Size size, Size window, PopoverSide preferred, float gap = 0);

}  // namespace platform::ui
