#include <gtest/gtest.h>

#include "block_editor/neighbours.h"
#include "text_layout/text_layout.h"

namespace {

namespace tl = text_layout;
namespace nd = nuv_document;
namespace rps = render_page_sheet;
namespace pt = platform::text;
using BT = nd::BlockType;

// The document style at a base size of 16; its roles give the line heights
// and spacings. The fake font is 0.5 em per character (8 px at 16 px).
const block_editor::DocumentStyle kStyle{"System", 16, std::nullopt, {}};

document_style::RoleTypography role(document_style::StyleRole r) { return document_style::role_typography(kStyle, r); }
float spacing(const document_style::RoleTypography& t) { return t.spacing_before + t.spacing_after; }
const rps::PaperSize kA4{};
const rps::PageMargins kNormal{};

class MeasureTest : public ::testing::Test {
 protected:
  float measure(const BT& type, std::string_view text = "", std::optional<std::pair<float, float>> image = {},
                rps::PaperSize paper = kA4) {
    const tl::BlockSource block{type, text, {}, kStyle, false, false, image};
    return tl::measure_block(block, false, paper, kNormal, *text_system);
  }
  std::shared_ptr<pt::TextSystem> text_system = pt::make_fake_text_system();
};

TEST(PageTextWidth, IndentsAndMinimum) {
  struct Case {
    BT type;
    float width;
  };
  const Case cases[] = {
      {BT::paragraph(), 560},
      {BT::bullet_list(2), 484},
      {BT::ordered_list(1, 3), 500},
      {BT::task_list(0, 4, false), 508},
      {BT::task_list(1, std::nullopt, true), 508},
      {BT::blockquote(), 544},
      {BT::code_block(), 536},  // the code stands 12 px off each side of its panel
  };
  for (const Case& c : cases)
    EXPECT_EQ(tl::page_text_width(c.type, kA4, kNormal), c.width) << static_cast<int>(c.type.kind);
  const rps::PageMargins huge{rps::MarginPreset::Custom, 400, 400};
  EXPECT_EQ(tl::page_text_width(BT::bullet_list(0), kA4, huge), 1.0f);
}

TEST(PageTextWidth, RolesAndPlaceholders) {
  using R = document_style::StyleRole;
  EXPECT_EQ(tl::style_role(BT::heading(3)), R::Heading3);
  EXPECT_EQ(tl::style_role(BT::task_list(0, std::nullopt, false)), R::List);
  EXPECT_EQ(tl::style_role(BT::fenced_code_block("c")), R::Code);
  EXPECT_EQ(tl::style_role(BT::mermaid()), R::Paragraph);
  EXPECT_EQ(tl::style_role(BT::footnote_definition("a")), R::Paragraph);
  EXPECT_EQ(tl::placeholder_text(BT::heading(2)), "Heading 2");
  EXPECT_EQ(tl::placeholder_text(BT::blockquote()), "Quote");
  EXPECT_EQ(tl::placeholder_text(BT::code_block()), "Type code here...");
  EXPECT_EQ(tl::placeholder_text(BT::paragraph()), "\u200B");
}

TEST_F(MeasureTest, RulesAndImages) {
  for (rps::PaperSize paper : {kA4, rps::PaperSize{rps::Paper::LegalLandscape}, rps::PaperSize{rps::Paper::Custom, 90}})
    EXPECT_EQ(measure(BT::horizontal_rule(), "", {}, paper), 22.0f);

  struct Case {
    std::optional<std::uint8_t> percent;
    std::string_view caption;
    std::optional<std::pair<float, float>> pixels;
    float height;
  };
  const Case cases[] = {
      {std::nullopt, "", std::nullopt, 560 / 1.7777778f},
      {100, " caption ", std::nullopt, 560 / 1.7777778f + 24},
      {10, "", std::nullopt, 112.5f},
      {5, "", std::nullopt, 112.5f},   // raised to 10 %
      {150, "", std::nullopt, 560 / 1.7777778f},  // lowered to 100 %
      {std::nullopt, "", std::pair{1000.0f, 500.0f}, 280},
      {50, "", std::pair{1000.0f, 4000.0f}, 420},  // 1.5 x the 280 px target
      {std::nullopt, "\u3000", std::nullopt, 560 / 1.7777778f},  // white space is no caption
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    EXPECT_NEAR(measure(BT::image("a.png", c.percent), c.caption, c.pixels), c.height, 0.01);
  }
}

TEST_F(MeasureTest, TextBlocksAndPlaceholders) {
  using R = document_style::StyleRole;
  const document_style::RoleTypography p = role(R::Paragraph), h2 = role(R::Heading2);
  EXPECT_FLOAT_EQ(measure(BT::paragraph()), p.line_height + spacing(p));  // one line of the zero-width space
  EXPECT_FLOAT_EQ(measure(BT::heading(2)), h2.line_height + spacing(h2));  // one line of "Heading 2"
  std::string words;
  for (int i = 0; i < 30; ++i) words += "aaaa ";
  // 14 words fit a 560 px line at 8 px a character: three lines.
  EXPECT_FLOAT_EQ(measure(BT::paragraph(), words), 3 * p.line_height + spacing(p));
  // The same text in a list item at indent 2 (484 px) needs three lines too,
  // found at the item's own width.
  const tl::PageTextContext context{kA4, tl::block_typography(kStyle, BT::bullet_list(2)), kNormal, false};
  const auto lines = tl::page_line_ranges(words, BT::bullet_list(2), {}, context, *text_system);
  EXPECT_EQ(lines, tl::line_ranges(words, {}, false, context.typography, 484, *text_system));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].end, 60u);  // 12 words of 5 bytes at 484 px
}

TEST_F(MeasureTest, TablesAndDiagrams) {
  const BT table = BT::table({}, {{}, {"x"}, {"aaaa bbbb cccc dddd"}}, {});
  const tl::BlockSource block{table, "", {}, kStyle, false, false, std::nullopt};
  const tl::TableRowHeights rows =
      tl::table_row_heights(block, table.headers(), table.rows(), kA4, kNormal, *text_system);
  const document_style::RoleTypography t = role(document_style::StyleRole::Table);
  const float lh = t.line_height;
  EXPECT_FLOAT_EQ(rows.header_height, lh + 13);
  ASSERT_EQ(rows.row_heights.size(), 3u);
  EXPECT_FLOAT_EQ(rows.row_heights[0], lh + 9);  // a row without cells
  EXPECT_FLOAT_EQ(rows.row_heights[1], lh + 9);
  EXPECT_FLOAT_EQ(rows.row_heights[2], lh + 9);
  EXPECT_NEAR(measure(table), (lh + 13) + 3 * (lh + 9) + 30 + spacing(t), 1e-3);

  // A narrow page wraps the long cell: 4 words of 5 bytes at 7.2 px (the
  // table's 14.4 px text) in a column of 100 px (84 px of text) take two lines.
  const rps::PageMargins narrow_column{rps::MarginPreset::Custom, 310, 310};
  const BT one = BT::table({"h"}, {{"aaaa bbbb cccc dddd"}}, {});
  const tl::BlockSource one_block{one, "", {}, kStyle, false, false, std::nullopt};
  const auto wrapped = tl::table_row_heights(one_block, one.headers(), one.rows(), kA4, narrow_column, *text_system);
  ASSERT_EQ(wrapped.row_heights.size(), 1u);
  EXPECT_FLOAT_EQ(wrapped.row_heights[0], 2 * lh + 9);

  // A diagram that cannot be drawn measures 230 px plus the paragraph spacing.
  EXPECT_EQ(measure(BT::mermaid(), "this is not a diagram"), 230 + 8);
}

}  // namespace
