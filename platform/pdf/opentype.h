// Reading the metrics of an OpenType / TrueType font program from its bytes
// (face 0 of a collection): units per em, the head bounding box, ascender,
// descender and capital height as the OpenType rules choose them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::pdf {

struct FontProgramMetrics {
  std::uint16_t units_per_em = 0;
  std::int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;  // head table
  // The ascender and descender: the OS/2 typographic values when OS/2 is
  // version 4 or later with USE_TYPO_METRICS set; otherwise hhea, then the
  // OS/2 typographic value where hhea has 0, then the Windows values.
  int ascender = 0;
  int descender = 0;  // negative below the baseline
  // OS/2 sCapHeight from version 2 on (when the table holds it), else the ascender.
  int cap_height = 0;
  bool has_glyf = false;  // TrueType outlines (embeddable as FontFile2)
};

// Nothing when the bytes are not a font program with head and hhea tables
// and a units-per-em above 0.
std::optional<FontProgramMetrics> read_font_metrics(std::string_view bytes);

}  // namespace platform::pdf
