// The diagram magnifier: a circular lens over a fitted Mermaid picture that
// shows the part under the pointer 2.5 times larger, cut from a raster of
// the SVG made at 2.5 times the on-screen resolution.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "platform/ui/scene.h"

namespace block_editor::diagram_magnifier {

inline constexpr float kZoom = 2.5f;

struct LensParams {
  float display_width = 0, display_height = 0;  // the picture on screen
  float pointer_x = 0, pointer_y = 0;           // relative to the picture's top-left corner
  float inner_size = 0;                         // the lens diameter less 4
  float scale = 1;                              // device pixels per display pixel
  friend bool operator==(const LensParams&, const LensParams&) = default;
};

// The raster asked for: 2.5 x scale times the display size, at most 16
// million pixels and 8192 on either side.
std::pair<uint32_t, uint32_t> raster_size(float display_width, float display_height, float scale);

// The lens's top-left corner in a box of (w, h): centred on the pointer,
// kept inside the box (at 0 when the box is smaller than the lens).
std::pair<float, float> lens_origin(float box_width, float box_height, float lens, float pointer_x, float pointer_y);

// The square lens image (BGRA, transparent where the span leaves the raster).
std::shared_ptr<const platform::ui::Bitmap> build_lens_image(const platform::ui::Bitmap& raster, const LensParams& p);

}  // namespace block_editor::diagram_magnifier
