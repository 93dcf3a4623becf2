// What the block editor needs of the window's page settings and document
// style, as plain values the window pushes into every block editor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "document_style/document_style.h"

namespace block_editor {

// The paper of the document: 0 A4, 1 Letter, 2 Legal, 3 A4 landscape,
// 4 Letter landscape, 5 Legal landscape, 6 custom (with its width in pixels).
struct PaperSize {
  uint8_t variant = 0;
  float custom_width = 0;
  friend bool operator==(const PaperSize&, const PaperSize&) = default;
};

// The page margins: preset 0 (80 px of side margins in all), 1 (160 px),
// 2 (240 px) or 3 custom (its left and right margins).
struct PageMargins {
  uint8_t preset = 0;
  float left = 0, right = 0;
  friend bool operator==(const PageMargins&, const PageMargins&) = default;
};

// The page width of a paper in layout pixels: A4 720, Letter and Legal 760,
// a landscape paper its portrait width times its long-to-short side ratio,
// the custom paper its width.
float page_width(const PaperSize& paper);
// The side margins of a preset in pixels.
float side_margins(const PageMargins& margins);

// One role's typography as the block draws it (the font weight as a whole
// number); the values come from document_style::role_typography.
struct RoleTypography {
  std::string font_family;
  float font_size = 16;
  int font_weight = 400;
  float line_height = 24;
  float spacing_before = 0;
  float spacing_after = 0;
  float first_line_indent = 0;
  bool italic = false;
  friend bool operator==(const RoleTypography&, const RoleTypography&) = default;
};

// The document style the window pushes into every block: family, base size,
// preset and per-role overrides.
using DocumentStyle = document_style::DocumentStyle;

// A role's typography (0 paragraph, 1..6 headings, 7 blockquote, 8 list,
// 9 code, 10 table; other numbers are clamped into that range), unzoomed.
RoleTypography role_typography(const DocumentStyle& style, int role);

}  // namespace block_editor
