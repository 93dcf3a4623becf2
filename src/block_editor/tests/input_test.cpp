// The input-method handler: UTF-16 conversions, the eight operations with
// compositions and text outside the Basic Multilingual Plane, marker tracking.
#include <gtest/gtest.h>

#include "host.h"

namespace block_editor::testing {
namespace {

class Input : public BlockFixture, public ::testing::Test {
 protected:
  InputHandler& handler() {
    InputHandler* h = win->input_handler();
    EXPECT_NE(h, nullptr);
    return *h;
  }
};

TEST_F(Input, Utf16Conversions) {
  // "a" then U+1F600 (four bytes, two UTF-16 units).
  open(paragraph("a\xF0\x9F\x98\x80"));
  struct Case {
    U16Range units;
    ByteSpan bytes;
  } cases[] = {{{1, 3}, {1, 5}}, {{2, 2}, {5, 5}}, {{0, 9}, {0, 5}}, {{3, 1}, {1, 5}}};
  for (const Case& c : cases) EXPECT_EQ(block().byte_range_of(c.units), c.bytes);
  EXPECT_EQ(block().utf16_range_of({1, 5}), (U16Range{1, 3}));
  EXPECT_EQ(block().utf16_range_of({2, 9}), (U16Range{1, 3}));  // inside the character: back to its start
}

TEST_F(Input, TheEightOperations) {
  open(paragraph("\xC3\xA9x\xF0\x9F\x98\x80"));  // "é", "x", U+1F600: 7 bytes, 4 units
  focus();
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_caret(3, cx); });
  InputHandler& h = handler();
  EXPECT_EQ(h.selected_text_range(false), (std::pair{U16Range{2, 2}, false}));
  EXPECT_EQ(h.marked_text_range(), std::nullopt);
  U16Range adjusted;
  EXPECT_EQ(h.text_for_range({1, 3}, adjusted), "x\xF0\x9F\x98\x80");
  EXPECT_EQ(adjusted, (U16Range{1, 4}));

  // A two-step composition, then the commit of a character outside the BMP.
  clear_events();
  win->compose("k");
  EXPECT_EQ(block().text, "\xC3\xA9xk\xF0\x9F\x98\x80");
  EXPECT_EQ(handler().marked_text_range(), (U16Range{2, 3}));
  win->compose("ka");
  EXPECT_EQ(block().text, "\xC3\xA9xka\xF0\x9F\x98\x80");
  EXPECT_EQ(block().marked_range(), (ByteSpan{3, 5}));
  EXPECT_EQ(block().selection, (Selection{5, 5}));
  ASSERT_TRUE(handler().bounds_for_range({2, 4}, Bounds{}).has_value());
  win->commit("\xF0\xA0\x80\x8B");  // U+2000B
  EXPECT_EQ(block().text, "\xC3\xA9x\xF0\xA0\x80\x8B\xF0\x9F\x98\x80");
  EXPECT_EQ(block().marked_range(), std::nullopt);
  EXPECT_EQ(block().selection, (Selection{7, 7}));
  EXPECT_EQ(numbers(), (std::vector<int>{44, 44, 44}));

  // A composition with a selected range one character into the composed text.
  handler().replace_and_mark_text_in_range(std::nullopt, "\xE3\x81\x8B\xE3\x81\xAA", U16Range{1, 1});
  app.run_until_parked();
  EXPECT_EQ(block().selection, (Selection{10, 10}));
  // Unmarking keeps the composed text.
  handler().unmark_text();
  app.run_until_parked();
  EXPECT_EQ(block().marked_range(), std::nullopt);
  EXPECT_EQ(block().text.substr(7, 6), "\xE3\x81\x8B\xE3\x81\xAA");
  // An explicit replacement range in UTF-16 units.
  handler().replace_text_in_range(U16Range{0, 1}, "E");
  app.run_until_parked();
  EXPECT_EQ(block().text.substr(0, 2), "Ex");
  EXPECT_EQ(block().selection, (Selection{1, 1}));

  // Index for a point and the bounds of a range on the second hard line.
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) { e.replace_text_in_range(U16Range{0, 99}, "ab\ncd", win->window(), cx); });
  const Bounds b = text_bounds();
  const float lh = block().line_height();
  EXPECT_EQ(handler().character_index_for_point({b.left() + 8 + 2, b.top() + lh + 5}), 4u);
  auto second = handler().bounds_for_range({4, 5}, b);
  ASSERT_TRUE(second);
  EXPECT_FLOAT_EQ(second->origin.y, b.top() + lh);
  EXPECT_FLOAT_EQ(second->origin.x, b.left() + 8);
}

TEST_F(Input, MarkersTriggerInputRules) {
  struct Case {
    const char* name;
    nd::BlockData block;
    size_t caret;
    const char* typed;
    std::vector<int> events;
  } cases[] = {
      {"heading marker", paragraph(""), 0, "## ", {44, 44, 44, 45}},
      {"list marker", paragraph(""), 0, "- ", {44, 44, 45}},
      {"hash after letters", paragraph("ab"), 2, "# ", {44, 44}},
      {"in a heading", nd::BlockData{nd::BlockType::heading(1), "", {}, nd::BlockAlignment::Left}, 0, "# ", {44, 44}},
      {"inside code", paragraph("ab", {styled(0, 2, nd::InlineStyle::Kind::Code)}), 1, "# ", {44, 44}},
  };
  for (const Case& c : cases) {
    open(c.block);
    focus();
    edit([&](BlockEditor& e, Context<BlockEditor>& cx) { e.set_caret(c.caret, cx); });
    clear_events();
    win->type(c.typed);
    EXPECT_EQ(numbers(), c.events) << c.name;
  }
}

TEST_F(Input, RefusalsAndDocumentSelections) {
  open(paragraph("ab"));
  focus();
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_read_only(true, cx); });
  clear_events();
  win->type("x");
  win->compose("y");
  EXPECT_EQ(block().text, "ab");
  EXPECT_EQ(numbers(), (std::vector<int>{6, 6}));
  EXPECT_EQ(handler().selected_text_range(false), (std::pair{U16Range{0, 0}, false}));

  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_read_only(false, cx);
    e.in_document_selection = true;
  });
  clear_events();
  win->type("z");
  ASSERT_EQ(numbers(), std::vector<int>{12});
  EXPECT_EQ(std::get<events::TypeOverDocumentSelection>(events()[0]).text, "z");
  EXPECT_EQ(block().text, "ab");
}

}  // namespace
}  // namespace block_editor::testing
