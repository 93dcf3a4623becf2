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

// Where a hard line's graphemes lie and how rows may break between them:
// what its text alone decides.
struct Segmentation {
  std::vector<size_t> clusters;       // grapheme boundaries 0 .. text.size()
  std::vector<uint8_t> break_before;  // per grapheme: a row may start at it
  std::vector<uint8_t> hangs;         // per grapheme: a space that hangs at a row end
  std::vector<uint8_t> levels;        // per grapheme: bidirectional embedding level; empty when all 0
  bool rtl = false;                   // paragraph direction
};

// A hard line's text and its segmentation, shared by its shaping and every
// scaling of it.
struct SegmentedLine {
  std::string text;
  Segmentation segmentation;
};

struct LineLayout {
  explicit LineLayout(std::shared_ptr<const SegmentedLine> line)
      : segmented(std::move(line)),
        text(segmented->text),
        clusters(segmented->segmentation.clusters),
        break_before(segmented->segmentation.break_before),
        hangs(segmented->segmentation.hangs),
        levels(segmented->segmentation.levels),
        rtl(segmented->segmentation.rtl) {}

  std::shared_ptr<const SegmentedLine> segmented;
  const std::string& text;
  const std::vector<size_t>& clusters;       // grapheme boundaries 0 .. text.size()
  const std::vector<uint8_t>& break_before;  // per grapheme: a row may start at it
  const std::vector<uint8_t>& hangs;         // per grapheme: a space that hangs at a row end
  const std::vector<uint8_t>& levels;        // per grapheme: bidirectional embedding level; empty when all 0
  const bool rtl;                            // paragraph direction
  float font_size = 0;
  float ascent = 0, descent = 0;
  std::vector<TextRun> runs;          // clipped to the line
  std::vector<ShapedGlyph> glyphs;    // logical order, cluster offsets non-decreasing
  std::vector<float> cluster_x;       // unwrapped x at each boundary
  float underline_position = 0, underline_thickness = 0;  // of the first run's font, px
};

// One hard line shaped at no particular size, as a backend shapes it. The
// glyphs a shaper picks and their positions in the units of their faces
// depend only on the text and on the font of each byte: not on the size (the
// faces are shaped unhinted, at their own units per em), nor on the colours
// or lines of the runs, nor on how runs of one font are split. One shaping
// so serves every size and every painting of the text.
struct LineShaping {
  // A face the glyphs are drawn from: its sizes are its units / units_per_em em.
  struct Face {
    float units_per_em = 1;
    bool synthetic_bold = false;  // each glyph with an advance is widened by size / 24
  };
  // The primary face of a run: the line's ascent and descent are the largest
  // of its runs', its underline the first run's.
  struct RunFace {
    float units_per_em = 1;
    float ascent = 0, descent = 0;
    float underline_position = 0, underline_thickness = 0;
  };
  struct Glyph {
    FontId font;
    uint32_t id = 0;
    uint32_t face = 0;  // index into faces
    size_t index = 0;   // cluster byte offset
    float advance = 0, dx = 0, y = 0;  // in the face's units; y downwards positive
  };
  std::shared_ptr<const SegmentedLine> line;
  std::vector<Glyph> glyphs;  // logical order, cluster offsets non-decreasing
  std::vector<Face> faces;
  std::vector<RunFace> run_faces;
};

// A shaping of `text` for a backend to fill in: the text and its
// segmentation are set, the glyphs and faces are not.
std::shared_ptr<LineShaping> start_shaping(std::string_view text);

// The line shaped at `font_size` and painted with `runs` (which cover it with
// the fonts it was shaped with).
std::shared_ptr<LineLayout> scale_line(const LineShaping& shaping, float font_size, std::vector<TextRun> runs);

// Bidirectional embedding levels of `text` per byte (empty when the text is
// all left-to-right); `rtl` receives the paragraph direction.
std::vector<uint8_t> bidi_levels(std::string_view text, bool& rtl);

// The grapheme boundaries, break opportunities, hanging spaces and
// bidirectional levels of one hard line.
Segmentation segment(std::string_view text);
// Fills cluster_x from the glyph advances; a glyph spanning several graphemes
// (a ligature) shares its advance equally between them.
void measure_clusters(LineLayout& line);
// Wraps the shaped line.
Line wrap(std::shared_ptr<const LineLayout> shaped, std::vector<InlineBox> boxes, float first_line_x,
          std::optional<float> wrap_width);

}  // namespace platform::text::detail
