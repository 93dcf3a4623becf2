#pragma once

// Internal to platform/text: one shaped hard line before wrapping, shared by
// every wrapping of it (plain, with inline boxes, with a first-line offset).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text_system.h"

namespace platform::text::detail {

struct ShapedGlyph {
  FontId font;
  uint32_t id = 0;
  float x = 0;        // pen x in the unwrapped line (logical order)
  float y = 0;        // downwards positive
  float advance = 0;
  size_t index = 0;   // cluster byte offset
  float dx = 0;       // drawn this far right of its pen position in its run's direction
};

struct LineLayout {
  std::string text;
  float font_size = 0;
  float ascent = 0, descent = 0;
  std::vector<TextRun> runs;          // clipped to the line
  std::vector<ShapedGlyph> glyphs;    // logical order, cluster offsets non-decreasing
  std::vector<size_t> clusters;       // grapheme boundaries 0 .. text.size()
  std::vector<float> cluster_x;       // unwrapped x at each boundary
  std::vector<uint8_t> break_before;  // per grapheme: a row may start at it
  std::vector<uint8_t> hangs;         // per grapheme: a space that hangs at a row end
  std::vector<uint8_t> levels;        // per grapheme: bidirectional embedding level; empty when all 0
  bool rtl = false;                   // paragraph direction
  float underline_position = 0, underline_thickness = 0;  // of the first run's font, px
};

// Bidirectional embedding levels of `text` per byte (empty when the text is
// all left-to-right); `rtl` receives the paragraph direction.
std::vector<uint8_t> bidi_levels(std::string_view text, bool& rtl);

// Fills clusters, break_before and hangs from the text.
void segment(LineLayout& line);
// Fills cluster_x from the glyph advances; a glyph spanning several graphemes
// (a ligature) shares its advance equally between them.
void measure_clusters(LineLayout& line);
// Wraps the shaped line.
Line wrap(std::shared_ptr<const LineLayout> shaped, std::vector<InlineBox> boxes, float first_line_x,
          std::optional<float> wrap_width);

}  // namespace platform::text::detail
