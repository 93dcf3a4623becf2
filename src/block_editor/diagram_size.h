// The size a Mermaid block draws its diagram at: as large as makes its
// labels the size of the body text, made smaller to fit the block's width
// (and, in Pages, the page's height), never larger.
#pragma once

#include <utility>

#include "block_editor/mermaid_preview.h"

namespace block_editor::mermaid {

// The size of a rendered diagram's label text, in SVG user units (the
// editor's diagram theme sets every text size to it).
inline constexpr float kLabelFontSize = 18.0f;

// The scale at which a diagram's labels are as large as body text of
// `body_font_size` (unzoomed page pixels).
float text_scale(float body_font_size);

// The size the picture is laid out at, from its natural size. Fitted, it is
// drawn at `text_scale` times the zoom, made smaller to fit the available
// width and height (+infinity in Flow); not fitted, at its natural size
// times 1.25 (640 x 180 without a viewBox).
std::pair<float, float> display_size(float natural_width, float natural_height, bool has_view_box, bool fit,
                                     float zoom, float available_width, float available_height, float text_scale);

// The preview result of a finished render at the given fitting bounds.
MermaidPreviewResult preview_result(const MermaidRendered& rendered, bool fit, float zoom, float available_width,
                                    float available_height, float text_scale);

}  // namespace block_editor::mermaid
