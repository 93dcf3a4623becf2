/*
 * Checks page_geometry, which turns a paper and margins into one set of sizes in both pixels and
 * points. The scale ties the two units together: a length in points is its pixels times the scale.
 * The table width budget is the sheet width less both side margins. Lengths are compared with
 * small tolerances because they come from float arithmetic.
 */
#include <gtest/gtest.h>

#include "export/page_model.h"

using namespace export_print;

TEST(PageGeometry, A4WithNormalMargins) {
  PageGeometry g = page_geometry({PaperKind::A4}, {MarginPreset::Normal});
  // 595.28 pt across a 720 px sheet gives 0.82677, and an 80 px margin then becomes 66.14 pt.
  EXPECT_NEAR(g.scale, 0.82677, 1e-5);
  EXPECT_NEAR(g.margin_left_pt, 66.14, 0.01);
  EXPECT_NEAR(g.margin_right_pt, 66.14, 0.01);
  EXPECT_NEAR(g.text_width_pt, 462.99, 0.01);
  EXPECT_NEAR(g.body_top_pt, 795.59, 0.01);
  EXPECT_NEAR(g.text_width_px, 560, 0.01);
  EXPECT_NEAR(g.diagram_width_px, 542, 0.01);
  EXPECT_NEAR(g.table_width_budget_px, 560, 0.01);
  EXPECT_NEAR(g.diagram_height_limit_px, 720 * 297.0 / 210 - 152, 0.01);
}

TEST(PageGeometry, PapersAndMargins) {
  struct Row {
    Paper paper;
    Margins margins;
    float sheet_width, scale, width_pt, height_pt, budget;
  };
  // Turning a sheet keeps the scale and widens the pixels: Letter goes from 760 to 760 * 11 / 8.5
  // = 983.53. The budget for the custom row is 1018.29 - 10 - 30 = 978.29.
  const Row rows[] = {
      {{PaperKind::Letter}, {MarginPreset::Narrow}, 760, 0.80526f, 612, 792, 680},
      {{PaperKind::Legal}, {MarginPreset::Wide}, 760, 0.80526f, 612, 1008, 520},
      {{PaperKind::LetterLandscape}, {MarginPreset::Normal}, 983.53f, 0.80526f, 792, 612, 823.53f},
      {{PaperKind::A4Landscape}, {MarginPreset::Custom, 10, 30}, 1018.29f, 0.82677f, 841.89f, 595.28f, 978.29f},
  };
  for (const Row& r : rows) {
    PageGeometry g = page_geometry(r.paper, r.margins);
    EXPECT_NEAR(g.sheet_width_px, r.sheet_width, 0.01);
    EXPECT_NEAR(g.scale, r.scale, 1e-5);
    EXPECT_NEAR(g.page_width_pt, r.width_pt, 0.01);
    EXPECT_NEAR(g.page_height_pt, r.height_pt, 0.01);
    EXPECT_NEAR(g.table_width_budget_px, r.budget, 0.01);
  }
}

TEST(PageGeometry, CustomPaperKeepsTheA4Proportions) {
  PageGeometry g = page_geometry({PaperKind::Custom, 600}, {MarginPreset::Normal});
  EXPECT_FLOAT_EQ(g.width_mm, 210);
  EXPECT_FLOAT_EQ(g.height_mm, 297);
  EXPECT_NEAR(g.sheet_height_px, 600 * 297.0 / 210, 0.01);
  EXPECT_GT(g.diagram_height_limit_px, 0);
  // Margins wider than the sheet still leave a text width of at least 1.
  PageGeometry narrow = page_geometry({PaperKind::Custom, 100}, {MarginPreset::Wide});
  // Wide margins take 120 px a side, so 100 - 240 would be negative without the lower bound.
  EXPECT_EQ(narrow.text_width_px, 1);
  EXPECT_EQ(narrow.diagram_width_px, 1);
}
