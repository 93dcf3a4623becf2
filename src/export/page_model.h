// The laid-out pages that PDF export and printing draw: positioned drawing
// operations per page, the heading anchors and clickable link areas of the
// document, and the page geometry derived from the paper and the margins.
//
// All output coordinates are PDF points (1/72 inch), origin at the lower-left
// corner of the page, y growing upwards. Design distances are page-sheet
// pixels, converted with the page's scale (points per pixel).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "nuv_document/block.h"
#include "nuv_highlight/service.h"

namespace export_print {

// Where a link of the exported document leads: a heading of the same
// document (by its anchor slug), a web or mail address, or nowhere.
struct PdfLinkInternal {
  std::string anchor;
  bool operator==(const PdfLinkInternal&) const = default;
};
struct PdfLinkExternal {
  std::string uri;
  bool operator==(const PdfLinkExternal&) const = default;
};
struct PdfLinkNone {
  bool operator==(const PdfLinkNone&) const = default;
};
using PdfLinkTarget = std::variant<PdfLinkInternal, PdfLinkExternal, PdfLinkNone>;

// The link destination of one heading on the laid-out pages; y is the
// heading's top (after its space before), in points from the page bottom.
struct HeadingAnchor {
  std::string anchor;
  std::uint64_t page = 0;
  float y = 0;
  bool operator==(const HeadingAnchor&) const = default;
};

// One clickable area; the target is internal or external, never none.
struct LinkArea {
  std::variant<PdfLinkInternal, PdfLinkExternal> target;
  std::uint64_t page = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const LinkArea&) const = default;
};

// Drawing operations, in the order of their kinds.
struct LineOp {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 0, gray = 0;
  bool operator==(const LineOp&) const = default;
};
struct RectOp {
  std::optional<float> fill;    // gray
  std::optional<float> stroke;  // gray
  float x = 0, y = 0, w = 0, h = 0;  // (x, y) is the lower-left corner
  bool operator==(const RectOp&) const = default;
};
struct ImageOp {
  std::string bytes;  // the encoded raster file as read
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const ImageOp&) const = default;
};
struct SvgOp {
  std::string svg;  // a normalized SVG document
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const SvgOp&) const = default;
};
struct TextOp {
  std::string text;  // never holds a line break
  std::string font_family;
  float size = 0;                         // points
  std::array<float, 3> color{0, 0, 0};    // r, g, b in 0..1
  float x = 0, y = 0;                     // start of the baseline
  bool bold = false;
  bool italic = false;
  // Right-to-left text: where its baseline ends. The PDF writer places the
  // text by the width its own fonts give it, so that it ends there.
  std::optional<float> end_x;
  bool operator==(const TextOp&) const = default;
};
using PageOp = std::variant<LineOp, RectOp, ImageOp, SvgOp, TextOp>;

struct LaidOutPage {
  std::vector<PageOp> ops;  // later operations paint over earlier ones
  bool operator==(const LaidOutPage&) const = default;
};

struct LaidOutDocument {
  std::vector<LaidOutPage> pages;  // never empty
  std::string title;
  std::vector<HeadingAnchor> anchors;
  std::vector<LinkArea> links;
  std::string header;  // trimmed
  std::string footer;  // trimmed
  std::string font_family;
  float page_width_mm = 0;
  float page_height_mm = 0;
  float margin_left_pt = 0;
  float margin_right_pt = 0;
  float scale = 0;  // points per page-sheet pixel
  bool operator==(const LaidOutDocument&) const = default;
};

// One block (or fragment of a block) as the drawing rules receive it.
struct BlockToDraw {
  nuv_document::BlockData block;
  bool first = true;  // starts the block: its space before applies
  bool last = true;   // ends the block: its space after applies
  std::optional<std::string> anchor;                       // heading blocks drawn whole
  std::vector<highlight::HighlightSpan> highlight_spans;   // code blocks
  // Table fragments: the column widths (pixels), the rows [first_row,
  // end_row) and, for a row split over pages, its lines [first_line, end_line).
  std::vector<float> column_widths;
  std::size_t first_row = 0, end_row = 0;
  std::optional<std::pair<std::size_t, std::size_t>> lines;
};

// ---- Page geometry ----

enum class PaperKind : std::uint8_t { A4, Letter, Legal, A4Landscape, LetterLandscape, LegalLandscape, Custom };

struct Paper {
  PaperKind kind = PaperKind::A4;
  float custom_width = 0;  // page-sheet pixels, for Custom
};

enum class MarginPreset : std::uint8_t { Narrow, Normal, Wide, Custom };

struct Margins {
  MarginPreset preset = MarginPreset::Normal;
  float custom_left = 0, custom_right = 0;  // pixels, for Custom
};

inline constexpr float kPointsPerMillimetre = 2.83465f;

struct PageGeometry {
  float width_mm = 0, height_mm = 0;
  float sheet_width_px = 0, sheet_height_px = 0;
  float scale = 0;  // points per pixel
  float page_width_pt = 0, page_height_pt = 0;
  float margin_left_px = 0, margin_right_px = 0;
  float margin_left_pt = 0, margin_right_pt = 0;
  float text_width_pt = 0;
  float right_edge_pt = 0;
  float text_width_px = 0;          // at least 1
  float diagram_width_px = 0;       // text width - 18, at least 1
  float table_width_budget_px = 0;  // sheet width - both margins
  float diagram_height_limit_px = 0;
  float body_top_pt = 0;            // top of the first item on every page
};

// The page-sheet width in pixels: A4 720, Letter and Legal 760, landscape
// papers their portrait width times long side / short side, the custom
// paper its stored width.
float sheet_width(const Paper& paper);

// The geometry of a page. The custom-width paper is laid out as an A4 page
// (210 x 297 mm) whose sheet is its stored width wide and as tall as that
// width keeps the A4 proportions, so that it has a usable height.
PageGeometry page_geometry(const Paper& paper, const Margins& margins);

}  // namespace export_print
