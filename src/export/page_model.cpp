/*
 * Derives a page's geometry in two units, page-sheet pixels and PDF points, from the paper and the
 * margins. page_geometry combines the millimetre size from paper_mm with the pixel width from
 * sheet_width; their ratio gives the scale that turns pixel distances into points. No state is
 * kept between calls.
 */
#include "export/page_model.h"

#include <algorithm>

namespace export_print {

namespace {

struct PaperRow {
  float width_mm, height_mm;
};

PaperRow paper_mm(PaperKind kind) {
  switch (kind) {
    case PaperKind::Letter: return {215.9f, 279.4f};
    case PaperKind::Legal: return {215.9f, 355.6f};
    case PaperKind::A4Landscape: return {297.0f, 210.0f};
    case PaperKind::LetterLandscape: return {279.4f, 215.9f};
    case PaperKind::LegalLandscape: return {355.6f, 215.9f};
    case PaperKind::A4:
    // Custom has no millimetre size of its own and shares the A4 result below the switch.
    case PaperKind::Custom: break;
  }
  return {210.0f, 297.0f};
}

}  // namespace

float sheet_width(const Paper& paper) {
  switch (paper.kind) {
    case PaperKind::A4: return 720.0f;
    case PaperKind::Letter:
    case PaperKind::Legal: return 760.0f;
    case PaperKind::A4Landscape: return 720.0f * 297.0f / 210.0f;
    case PaperKind::LetterLandscape: return 760.0f * 279.4f / 215.9f;
    case PaperKind::LegalLandscape: return 760.0f * 355.6f / 215.9f;
    case PaperKind::Custom: return paper.custom_width;
  }
  return 720.0f;
}

PageGeometry page_geometry(const Paper& paper, const Margins& margins) {
  PageGeometry g;
  PaperRow mm = paper_mm(paper.kind);
  g.width_mm = mm.width_mm;
  g.height_mm = mm.height_mm;
  g.sheet_width_px = sheet_width(paper);
  // A custom sheet 1000 px wide becomes about 1414 px tall, from 297 / 210.
  g.sheet_height_px = g.sheet_width_px * g.height_mm / g.width_mm;
  // For A4 this is 210 * 2.83465 / 720, about 0.827 points per pixel. A custom width of 0 gives
  // scale 0 instead of a division by zero.
  g.scale = g.sheet_width_px > 0 ? g.width_mm * kPointsPerMillimetre / g.sheet_width_px : 0.0f;
  g.page_width_pt = g.width_mm * kPointsPerMillimetre;
  g.page_height_pt = g.height_mm * kPointsPerMillimetre;
  switch (margins.preset) {
    case MarginPreset::Narrow: g.margin_left_px = g.margin_right_px = 40; break;
    case MarginPreset::Normal: g.margin_left_px = g.margin_right_px = 80; break;
    case MarginPreset::Wide: g.margin_left_px = g.margin_right_px = 120; break;
    case MarginPreset::Custom:
      g.margin_left_px = margins.custom_left;
      g.margin_right_px = margins.custom_right;
      break;
  }
  g.margin_left_pt = g.margin_left_px * g.scale;
  g.margin_right_pt = g.margin_right_px * g.scale;
  g.text_width_pt = g.page_width_pt - g.margin_left_pt - g.margin_right_px * g.scale;
  g.right_edge_pt = g.margin_left_pt + g.text_width_pt;
  // A4 with normal margins leaves 720 - 160 = 560 px. Margins wider than the sheet would go
  // negative, so the width stops at 1.
  g.text_width_px = std::max(g.scale > 0 ? g.text_width_pt / g.scale : 0.0f, 1.0f);
  g.diagram_width_px = std::max(g.text_width_px - 18.0f, 1.0f);
  g.table_width_budget_px = g.sheet_width_px - (g.margin_left_px + g.margin_right_px);
  g.diagram_height_limit_px = g.sheet_height_px - 152.0f;
  g.body_top_pt = g.page_height_pt - 56.0f * g.scale;
  return g;
}

}  // namespace export_print
