#pragma once

namespace platform::text {

// A colour as hue (0..1), saturation (0..1), lightness (0..1) and alpha (0..1).
struct Hsla {
  float h = 0, s = 0, l = 0, a = 0;
  friend bool operator==(const Hsla&, const Hsla&) = default;
};

}  // namespace platform::text
