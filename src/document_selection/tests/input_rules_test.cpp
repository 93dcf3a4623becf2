/*
 * Checks the rule that turns a paragraph starting with a typed marker into a heading or bullet
 * item, with the marker removed and the styles moved to match.
 */
#include "document_selection/input_rules.h"

#include <gtest/gtest.h>

namespace input_rules {
namespace {

using Kind = nd::BlockType::Kind;

// The marker length counts the space, so "## a" gives 3 and leaves "a". A tab does not stand in
// for that space, seven hashes are too many, and a line break in the text refuses the match.
TEST(InputRules, MarkerTable) {
  struct Case {
    std::string text;
    std::optional<nd::BlockType> want;
    std::size_t marker = 0;
  } cases[] = {
      {"# a", nd::BlockType::heading(1), 2},      {"## a", nd::BlockType::heading(2), 3},
      {"###### a", nd::BlockType::heading(6), 7}, {"- a", nd::BlockType::bullet_list(0), 2},
      {"# ", nd::BlockType::heading(1), 2},       {"####### a", std::nullopt},
      {"1. a", std::nullopt},                     {"> a", std::nullopt},
      {"``` a", std::nullopt},                    {"--- a", std::nullopt},
      {"[ ] a", std::nullopt},                    {"* a", std::nullopt},
      {"+ a", std::nullopt},                      {"#\ta", std::nullopt},
      {"a# b", std::nullopt},                     {"#a b", std::nullopt},
      {"# a\nb", std::nullopt},                   {"# a\rb", std::nullopt},
  };
  for (const Case& c : cases) {
    nd::BlockData block{nd::BlockType::paragraph(), c.text, {}, nd::BlockAlignment::Right};
    auto got = detect_block_rule(block);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->first, c.marker) << c.text;
    EXPECT_EQ(got->second.block_type, *c.want) << c.text;
    EXPECT_EQ(got->second.text, c.text.substr(c.marker)) << c.text;
    EXPECT_EQ(got->second.alignment, nd::BlockAlignment::Right);
  }
  // The same text matches in a paragraph, so it is the heading kind that stops the rule here.
  nd::BlockData heading{nd::BlockType::heading(2), "# a", {}, nd::BlockAlignment::Left};
  EXPECT_FALSE(detect_block_rule(heading));
}

TEST(InputRules, StylesMoveWithTheText) {
  const auto bold = nd::InlineStyle::of(nd::InlineStyle::Kind::Bold);
  // The marker "## " is 3 bytes, so ranges move back by 3 and stop at zero. 1..5 becomes 0..2,
  // 4..7 becomes 1..4, and 0..2 lay wholly in the marker and disappears.
  nd::BlockData block{nd::BlockType::paragraph(), "## word", {{{1, 5}, bold}, {{0, 2}, bold}, {{4, 7}, bold}}, {}};
  auto got = detect_block_rule(block);
  ASSERT_TRUE(got);
  std::vector<nd::StyleRange> want = {{{0, 2}, bold}, {{1, 4}, bold}};
  EXPECT_EQ(got->second.ranges, want);
}

}  // namespace
}  // namespace input_rules
