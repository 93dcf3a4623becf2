// The light option set the editor hands the engine, for tests and benchmarks.
#pragma once

#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::testing {

// The loop gives every palette entry a value before the named ones are replaced, so it must come
// first. Opaque white matters as well: the SVG writer then adds no backdrop.
inline RenderOptions light_options() {
  RenderOptions o;
  o.font_sizes = {18, 18, 18, 18, 18, 18};
  o.stroke_width = 1.5;
  o.padding = 20;
  for (auto& c : o.palette) c = {0x33, 0x33, 0x33, 255};
  o.palette[0] = {0xec, 0xec, 0xff, 0xb2};
  o.palette[1] = {0x93, 0x70, 0xdb, 255};
  o.palette[5] = {0xf5, 0xf3, 0xff, 0xbf};
  o.palette[14] = {0xec, 0xf2, 0xdc, 0x99};
  o.palette[15] = {0xa8, 0xae, 0x8e, 255};
  o.background = {255, 255, 255, 255};
  return o;
}

// Starts from the light set, so sizes, stroke width, padding and the palette entries not replaced
// here, 14 and 15 among them, keep their light values.
inline RenderOptions dark_options() {
  RenderOptions o = light_options();
  o.palette[0] = {0x2d, 0x2d, 0x44, 255};
  o.palette[1] = {0x7c, 0x6f, 0xbd, 255};
  o.palette[2] = {0xcd, 0xd6, 0xf4, 255};
  o.palette[3] = {0xa6, 0xad, 0xc8, 255};
  o.palette[4] = {0xba, 0xc2, 0xde, 255};
  o.palette[5] = {0x1e, 0x1e, 0x2e, 0xcc};
  o.background = {0x1e, 0x1e, 0x2e, 255};
  return o;
}

}  // namespace plovex_diagrams::testing
