// Page geometry: the size of a page sheet for each paper, the side margins
// of each margin preset, the view scale of the page views and the width of a
// text column. All lengths are page-sheet pixels before zoom; every value is
// a 32-bit float computed in 32-bit arithmetic in the order written below, so
// the page views, the pagination and the export agree to the last bit.
//
// Guarantees:
// - page_width is 720 for A4, 760 for Letter and Legal; a landscape width is
//   (long side / short side) x the portrait width, the quotient formed first.
// - page_height is page width x (height mm / width mm). A custom-width paper
//   has no millimetre sides; its page is given the proportions of A4
//   (width x 297 / 210), so a custom page holds a real page of text instead
//   of nothing.
// - Nothing here fails; negative or zero inputs give plain arithmetic results
//   and callers raise widths to their own minimums.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace render_page_sheet {

// In the order the document settings number them.
enum class Paper : std::uint8_t { A4 = 0, Letter, Legal, A4Landscape, LetterLandscape, LegalLandscape, Custom };

struct PaperSize {
  Paper paper = Paper::A4;
  float custom_width = 0;  // used by Paper::Custom only
  // From the stored setting number (anything past 6 reads as custom).
  static PaperSize from_setting(std::uint32_t index, float custom_width);
  friend bool operator==(const PaperSize&, const PaperSize&) = default;
};

// In the order the document settings number them.
enum class MarginPreset : std::uint8_t { Narrow = 0, Normal, Wide, Custom };

struct PageMargins {
  MarginPreset preset = MarginPreset::Normal;
  float left = 0, right = 0;  // used by MarginPreset::Custom only
  static PageMargins from_setting(std::uint32_t index, float left, float right);
  friend bool operator==(const PageMargins&, const PageMargins&) = default;
};

// The millimetre sides (width, height) of a paper; none for custom paper.
std::optional<std::pair<float, float>> paper_millimetres(const PaperSize& paper);

// Width of a page sheet in pixels.
float page_width(const PaperSize& paper);
// Height of a page sheet in pixels (custom paper: A4 proportions).
float page_height(const PaperSize& paper);
// Height over width of the sheet.
float page_ratio(const PaperSize& paper);

// Left and right margins of a preset: narrow 40/40, normal 80/80, wide
// 120/120, custom its own values.
float left_margin(const PageMargins& margins);
float right_margin(const PageMargins& margins);
// Both sides together: 80, 160, 240 or left + right.
float side_margins(const PageMargins& margins);

// The view scale K: in the Pages view zoom x paper display factor x the
// physical-size factor; in Flow and Source the zoom alone.
enum class ViewKind : std::uint8_t { Pages, Flow, Source };
float view_scale(ViewKind view, float zoom, float paper_display_factor, float physical_factor);

// Width of a block row's text column: K x (page width - left - right), at
// least 240.
inline constexpr float kMinTextColumn = 240;
float text_column_width(float scale, const PaperSize& paper, const PageMargins& margins);

}  // namespace render_page_sheet
