/*
 * Checks sheet sizes, margins, view scale and text column width against tables of worked values.
 * Derived sizes are compared within a small tolerance, while two landscape widths are compared
 * exactly, to hold the order of the arithmetic.
 */
#include "page_geometry/page_geometry.h"

#include <gtest/gtest.h>

namespace rps = render_page_sheet;
using rps::Paper;
using rps::PaperSize;

TEST(PageGeometry, SheetSizesPerPaper) {
  struct Case {
    PaperSize paper;
    float width, height;
  };
  // Turning a paper swaps its sides: A4 is 720 x 1018.29 and its landscape form 1018.29 x 720, as
  // the long side is scaled by the same ratio.
  const Case cases[] = {
      {{Paper::A4}, 720.0f, 1018.2856f},
      {{Paper::Letter}, 760.0f, 983.5294f},
      {{Paper::Legal}, 760.0f, 1251.7648f},
      {{Paper::A4Landscape}, 1018.2856f, 720.0f},
      {{Paper::LetterLandscape}, 983.5294f, 760.0f},
      {{Paper::LegalLandscape}, 1251.7648f, 760.0f},
      // A custom page takes the proportions of A4.
      {{Paper::Custom, 500}, 500.0f, 500.0f * 297.0f / 210.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.paper.paper));
    EXPECT_NEAR(rps::page_width(c.paper), c.width, 1e-3);
    EXPECT_NEAR(rps::page_height(c.paper), c.height, 1e-3);
  }
  // The landscape quotient is formed first, so the widths are exact to these bits.
  EXPECT_EQ(rps::page_width({Paper::A4Landscape}), (297.0f / 210.0f) * 720.0f);
  EXPECT_EQ(rps::page_width({Paper::LegalLandscape}), (355.6f / 215.9f) * 760.0f);
}

TEST(PageGeometry, MarginsAndSettingNumbers) {
  struct Case {
    std::uint32_t preset;
    float left, right, sides;
  };
  // Each case passes custom margins 10 and 30, so the first three rows show that presets ignore
  // them. Number 9 is past the end and reads as custom, 10 + 30 = 40.
  const Case cases[] = {{0, 40, 40, 80}, {1, 80, 80, 160}, {2, 120, 120, 240}, {3, 10, 30, 40}, {9, 10, 30, 40}};
  for (const Case& c : cases) {
    const auto m = rps::PageMargins::from_setting(c.preset, 10, 30);
    EXPECT_EQ(rps::left_margin(m), c.left) << c.preset;
    EXPECT_EQ(rps::right_margin(m), c.right) << c.preset;
    EXPECT_EQ(rps::side_margins(m), c.sides) << c.preset;
  }
  EXPECT_EQ(PaperSize::from_setting(4, 0).paper, Paper::LetterLandscape);
  EXPECT_EQ(PaperSize::from_setting(12, 300).paper, Paper::Custom);
  EXPECT_FALSE(rps::paper_millimetres({Paper::Custom, 300}));
}

TEST(PageGeometry, ViewScaleAndTextColumn) {
  using rps::ViewKind;
  EXPECT_FLOAT_EQ(rps::view_scale(ViewKind::Pages, 1.5f, 1, 1) * rps::page_width({Paper::A4}), 1080.0f);
  // The two factors cancel, 0.8 * 1.25 = 1, leaving the zoom. The next two views must ignore
  // factors that do not cancel.
  EXPECT_FLOAT_EQ(rps::view_scale(ViewKind::Pages, 1.5f, 0.8f, 1.25f), 1.5f);
  EXPECT_FLOAT_EQ(rps::view_scale(ViewKind::Flow, 1.5f, 0.5f, 3), 1.5f);
  EXPECT_FLOAT_EQ(rps::view_scale(ViewKind::Source, 0.7f, 0.5f, 3), 0.7f);

  const rps::PageMargins wide{rps::MarginPreset::Wide};
  struct Case {
    float scale, custom_width, expected;
  };
  // Wide margins take 240 pixels. At scale 2 a 500 pixel page gives 2 * 260 = 520, while 400 - 240
  // = 160 and 0.5 * 260 = 130 are both raised to 240.
  const Case cases[] = {{1, 500, 260}, {2, 500, 520}, {1, 400, 240}, {0.5f, 500, 240}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(rps::text_column_width(c.scale, {Paper::Custom, c.custom_width}, wide), c.expected)
        << c.scale << " " << c.custom_width;
  // Default margins are the Normal preset: 720 - 160 = 560.
  EXPECT_FLOAT_EQ(rps::text_column_width(1, {Paper::A4}, {}), 560.0f);
}
