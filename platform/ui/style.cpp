/*
 * Converts packed RGB integers to the HSLA colours that styles use, and resolves text styles:
 * refine overlays the fields that are set, and line_height_px turns the resulting length into
 * pixels.
 */
#include "platform/ui/style.h"

#include <algorithm>

namespace platform::ui {

Hsla hsla(float h, float s, float l, float a) { return {h, s, l, a}; }

Hsla rgba(uint32_t v) {
  float r = static_cast<float>((v >> 24) & 0xff) / 255.f;
  float g = static_cast<float>((v >> 16) & 0xff) / 255.f;
  float b = static_cast<float>((v >> 8) & 0xff) / 255.f;
  float a = static_cast<float>(v & 0xff) / 255.f;
  float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  float l = (mx + mn) / 2, h = 0, s = 0;
  // Greys skip this block, where `d` would be a zero divisor, and keep hue and saturation 0. For
  // 0x336699FF the channels are 0.2, 0.4 and 0.6, giving l = 0.4, s = 0.4 / 0.8 = 0.5 and h = 3.5
  // / 6, about 0.583.
  if (mx != mn) {
    float d = mx - mn;
    s = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
    // Adding 6 when green is below blue keeps the hue from going negative.
    if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
  }
  return {h, s, l, a};
}

Hsla rgb(uint32_t v) { return rgba((v << 8) | 0xff); }

void TextStyle::refine(const TextStyleRefinement& r) {
  if (r.font_family) font_family = *r.font_family;
  if (r.font_size) font_size = *r.font_size;
  if (r.font_weight) font_weight = *r.font_weight;
  if (r.italic) italic = *r.italic;
  if (r.color) color = *r.color;
  if (r.line_height) line_height = *r.line_height;
  if (r.align) align = *r.align;
  if (r.white_space) white_space = *r.white_space;
  if (r.ellipsis) ellipsis = *r.ellipsis;
  if (r.underline) underline = *r.underline;
  if (r.strikethrough) strikethrough = *r.strikethrough;
}

float TextStyle::line_height_px(float rem_size) const {
  switch (line_height.kind) {
    case Length::Kind::Px: return line_height.value;
    case Length::Kind::Rem: return line_height.value * rem_size;
    case Length::Kind::Percent: return line_height.value / 100 * font_size;
    // Auto has no number to scale, so it uses the same factor as the default of 130 percent.
    default: return font_size * 1.3f;
  }
}

}  // namespace platform::ui
