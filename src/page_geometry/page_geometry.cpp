/*
 * Turns paper and margin settings into sheet sizes, margins and text widths. Setting numbers are
 * first clamped into enum values, and the remaining functions switch on those. Height is derived
 * from width and ratio, and the text column from width, margins and scale. Nothing is stored, so
 * calls may come in any order.
 */
#include "page_geometry/page_geometry.h"

#include <algorithm>

namespace render_page_sheet {

namespace {

constexpr float kA4Width = 720;
constexpr float kLetterWidth = 760;
// The A4 proportions given to a custom-width page.
constexpr float kCustomHeightMm = 297;
constexpr float kCustomWidthMm = 210;

}  // namespace

// Clamping comes before the cast, so 12 becomes 6, Custom. The width is kept for named papers too:
// page_width ignores it there, but equality still compares it.
PaperSize PaperSize::from_setting(std::uint32_t index, float custom_width) {
  return PaperSize{static_cast<Paper>(std::min<std::uint32_t>(index, 6)), custom_width};
}

PageMargins PageMargins::from_setting(std::uint32_t index, float left, float right) {
  return PageMargins{static_cast<MarginPreset>(std::min<std::uint32_t>(index, 3)), left, right};
}

std::optional<std::pair<float, float>> paper_millimetres(const PaperSize& paper) {
  switch (paper.paper) {
    case Paper::A4: return std::pair{210.0f, 297.0f};
    case Paper::Letter: return std::pair{215.9f, 279.4f};
    case Paper::Legal: return std::pair{215.9f, 355.6f};
    case Paper::A4Landscape: return std::pair{297.0f, 210.0f};
    case Paper::LetterLandscape: return std::pair{279.4f, 215.9f};
    case Paper::LegalLandscape: return std::pair{355.6f, 215.9f};
    case Paper::Custom: break;
  }
  return std::nullopt;
}

float page_width(const PaperSize& paper) {
  switch (paper.paper) {
    case Paper::A4: return kA4Width;
    case Paper::Letter:
    case Paper::Legal: return kLetterWidth;
    // The parentheses matter: multiplying first could round differently and change the last bits.
    case Paper::A4Landscape: return (297.0f / 210.0f) * kA4Width;
    case Paper::LetterLandscape: return (279.4f / 215.9f) * kLetterWidth;
    case Paper::LegalLandscape: return (355.6f / 215.9f) * kLetterWidth;
    case Paper::Custom: break;
  }
  return paper.custom_width;
}

float page_ratio(const PaperSize& paper) {
  // A4 gives 297 / 210, about 1.414, and A4 landscape the inverse, about 0.707.
  if (auto mm = paper_millimetres(paper)) return mm->second / mm->first;
  return kCustomHeightMm / kCustomWidthMm;
}

float page_height(const PaperSize& paper) { return page_width(paper) * page_ratio(paper); }

float left_margin(const PageMargins& margins) {
  switch (margins.preset) {
    case MarginPreset::Narrow: return 40;
    case MarginPreset::Normal: return 80;
    case MarginPreset::Wide: return 120;
    case MarginPreset::Custom: break;
  }
  return margins.left;
}

float right_margin(const PageMargins& margins) {
  // Presets are symmetric, so the left value serves both sides.
  return margins.preset == MarginPreset::Custom ? margins.right : left_margin(margins);
}

float side_margins(const PageMargins& margins) { return left_margin(margins) + right_margin(margins); }

float view_scale(ViewKind view, float zoom, float paper_display_factor, float physical_factor) {
  return view == ViewKind::Pages ? zoom * paper_display_factor * physical_factor : zoom;
}

float text_column_width(float scale, const PaperSize& paper, const PageMargins& margins) {
  const float w = scale * (page_width(paper) - left_margin(margins) - right_margin(margins));
  // The minimum applies after scaling, so a small zoom cannot narrow the column below it. A NaN
  // width fails the comparison and is returned as it is.
  return w <= kMinTextColumn ? kMinTextColumn : w;
}

}  // namespace render_page_sheet
