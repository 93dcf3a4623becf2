/*
 * Checks the header, rules, footer and page label that add_print_furniture appends to the pages of
 * a layout, once without and once with header and footer texts.
 */
#include "export/print_furniture.h"

#include <gtest/gtest.h>

using namespace export_print;

namespace {

TEST(PrintFurniture, HeaderRulesFooterAndPageLabelOnEveryPage) {
  LaidOutDocument d;
  d.pages.resize(5);
  d.font_family = "Serif";
  d.page_width_mm = 210;
  d.page_height_mm = 297;
  d.margin_left_pt = 50;
  d.margin_right_pt = 60;
  d.scale = 0.5f;
  const float h = 297 * kPointsPerMillimetre, right = 210 * kPointsPerMillimetre - 60;

  // The furniture is added to the document in place, so the first run works on a copy and d stays
  // clean for the second.
  LaidOutDocument plain = d;
  add_print_furniture(plain);
  ASSERT_EQ(plain.pages[1].ops.size(), 2u);  // without header and footer: the footer rule and the label
  EXPECT_EQ(std::get<LineOp>(plain.pages[1].ops[0]), (LineOp{50, 18, right, 18, 0.5f, 0.8f}));
  const TextOp& label = std::get<TextOp>(plain.pages[1].ops[1]);
  EXPECT_EQ(label.text, "Page 2 of 5");
  // The label is placed by estimated width: 11 characters at size 5 (10 times the scale 0.5) times
  // 0.42 puts its start 23.1 points left of the right margin.
  EXPECT_FLOAT_EQ(label.x, right - 11 * 10 * 0.5f * 0.42f);
  EXPECT_FLOAT_EQ(label.y, 12);
  EXPECT_FLOAT_EQ(label.size, 5);
  EXPECT_EQ(label.font_family, "Serif");

  d.header = "Head";
  d.footer = "Foot";
  add_print_furniture(d);
  ASSERT_EQ(d.pages[4].ops.size(), 5u);
  const TextOp& header = std::get<TextOp>(d.pages[4].ops[0]);
  EXPECT_EQ(header.text, "Head");
  EXPECT_TRUE(header.italic);
  EXPECT_FLOAT_EQ(header.y, h - 17);
  EXPECT_EQ(std::get<LineOp>(d.pages[4].ops[1]), (LineOp{50, h - 23, right, h - 23, 0.5f, 0.8f}));
  EXPECT_EQ(std::get<TextOp>(d.pages[4].ops[3]).text, "Foot");
  EXPECT_FALSE(std::get<TextOp>(d.pages[4].ops[3]).italic);
  EXPECT_EQ(std::get<TextOp>(d.pages[4].ops[4]).text, "Page 5 of 5");
}

}  // namespace
