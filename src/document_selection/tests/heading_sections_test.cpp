/*
 * Checks which blocks, and which stretch of Markdown source, belong to the heading above a given
 * block.
 */
#include "document_selection/heading_sections.h"

#include <gtest/gtest.h>

#include "nuv_document/lib.h"

namespace flow_actions {
namespace {

TEST(HeadingSections, SectionsByBlock) {
  // The blocks are intro 0, One 1, para 2, Three 3, sub 4, One 5 and last 6. End indices are
  // exclusive: the section from 1 runs past the level 3 heading and stops at 5, the next level 1
  // heading.
  const std::string text = "intro\n\n# One\n\npara\n\n### Three\n\nsub\n\n# One\n\nlast";
  const nd::ParsedDocument doc = nd::parse_markdown_with_mode(text, nd::kExtendedMode);
  ASSERT_EQ(doc.blocks.size(), 7u);
  struct Case {
    std::size_t index;
    std::optional<std::pair<std::size_t, std::size_t>> want;
  } cases[] = {{0, std::nullopt}, {1, std::pair{1, 5}}, {2, std::pair{1, 5}}, {4, std::pair{3, 5}}, {6, std::pair{5, 7}}};
  for (const Case& c : cases) {
    auto s = heading_section_at(doc.blocks, c.index);
    ASSERT_EQ(s.has_value(), c.want.has_value()) << c.index;
    if (s) {
      EXPECT_EQ(std::pair(s->start_block, s->end_block), *c.want) << c.index;
    }
  }
  // Both headings read "One", so the anchor cannot rest on the heading text alone.
  EXPECT_NE(heading_section_at(doc.blocks, 1)->anchor, heading_section_at(doc.blocks, 5)->anchor);
  EXPECT_EQ(heading_section_at(doc.blocks, 3)->level, 3);

  EXPECT_EQ(section_range_at(text, false, 2), "# One\n\npara\n\n### Three\n\nsub\n\n");
  EXPECT_EQ(section_range_at(text, false, 4), "### Three\n\nsub\n\n");
  EXPECT_EQ(section_range_at(text, false, 6), "# One\n\nlast");
  EXPECT_FALSE(section_range_at("no heading", false, 0));
  EXPECT_EQ(section_range_at("> # Q\n> a\n\nb", false, 0), "> # Q\n> a\n\nb");
}

}  // namespace
}  // namespace flow_actions
