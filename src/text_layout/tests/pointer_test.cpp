// Pointer presses in a block and caret rectangles, on a painted block (the
// test font is 8 px a character at the block's 16 px).
#include <gtest/gtest.h>

#include "block_editor/tests/host.h"
#include "text_layout/block_text.h"

namespace {

namespace tl = text_layout;
namespace nd = nuv_document;
using Announced = std::pair<std::uint64_t, std::uint64_t>;
using namespace block_editor::testing;
using block_editor::BlockEditor;
using block_editor::BlockEditorEvent;
using block_editor::events::PointerSelectionStarted;

// show has to come before press, since a press is placed by the bounds of the painted text.
class PointerTest : public BlockFixture, public ::testing::Test {
 protected:
  void show(std::string text, std::vector<nd::StyleRange> ranges = {}) {
    open(paragraph(std::move(text), std::move(ranges)));
    focus();
  }
  // A press at character `index` of the first line.
  void press(std::size_t index, int clicks, bool shift = false) {
    const Bounds b = text_bounds();
    // Two pixels into an 8 px character is nearer to its left edge, so the caret lands before it:
    // index 2 gives x = 18 and offset 2. Four pixels down stays within the first line.
    const Point at{b.origin.x + 8.0f * static_cast<float>(index) + 2, b.origin.y + 4};
    // Drops the events of opening and focusing, so that announced() finds the one this press
    // sends.
    clear_events();
    edit([&](BlockEditor& e, Context<BlockEditor>& cx) { tl::select_at_point(e, at, clicks, shift, win->window(), cx); });
  }
  // Anchor and head of the first selection start among the events. Without one the test is marked
  // as failed and zeros are returned, so the remaining checks still run.
  Announced announced() const {
    for (const BlockEditorEvent& e : events())
      if (auto* s = std::get_if<PointerSelectionStarted>(&e)) return {s->anchor, s->head};
    ADD_FAILURE() << "no selection announced";
    return {};
  }
};

TEST_F(PointerTest, PressesSelectCaretWordOrText) {
  struct Case {
    const char* text;
    std::size_t index;
    int clicks;
    block_editor::Selection selection;
  };
  // One press gives a caret, two the word at the point and three the whole text. In an empty text
  // three presses give the empty selection 0..0.
  const Case cases[] = {
      {"hello world", 2, 1, {2, 2}},
      {"hello world", 2, 2, {0, 5}},
      {"hello world", 8, 2, {6, 11}},
      {"hello world", 2, 3, {0, 11}},
      {"hello world", 2, 4, {2, 2}},   // more than three presses place the caret
      {"a   b", 2, 2, {2, 2}},         // no word between spaces: the caret
      {"", 0, 3, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " x" + std::to_string(c.clicks));
    show(c.text);
    press(c.index, c.clicks);
    EXPECT_EQ(block().selection, c.selection);
    EXPECT_FALSE(block().reversed);
    EXPECT_TRUE(block().pointer_selecting);
    // A press that only places the caret is announced too, with anchor and head equal.
    EXPECT_EQ(announced(), Announced(c.selection.start, c.selection.end));
  }
}

// With shift the anchor stays at 6 and the head moves from 9 to 2. The selection is stored in text
// order as 2..6, so the reversed flag records that the head is at its start, while the event keeps
// the order anchor, head.
TEST_F(PointerTest, ShiftPressMovesTheHead) {
  show("hello world");
  edit([](BlockEditor& e, Context<BlockEditor>&) {
    e.selection = {6, 9};
    // The typing style and the open menu are set only so that the checks below can show that a
    // press clears both.
    e.set_typing_style(block_editor::TypingStyle{true});
    e.menu_open = true;
  });
  press(2, 1, true);
  EXPECT_EQ(block().selection, (block_editor::Selection{2, 6}));
  EXPECT_TRUE(block().reversed);
  EXPECT_FALSE(block().typing_style());
  EXPECT_FALSE(block().menu_open);
  EXPECT_EQ(announced(), Announced(6, 2));
}

TEST_F(PointerTest, CaretBounds) {
  show("hello world");
  const Bounds b = text_bounds();
  const float lh = block().line_height();
  // The start, a middle and the end of the 11-byte text: the end is a valid caret position
  // although no character follows it.
  for (std::size_t offset : {0u, 3u, 11u}) {
    const auto caret = tl::caret_bounds(block(), offset);
    ASSERT_TRUE(caret) << offset;
    EXPECT_FLOAT_EQ(caret->origin.x, b.origin.x + 8.0f * static_cast<float>(offset));
    EXPECT_FLOAT_EQ(caret->origin.y, b.origin.y);
    EXPECT_EQ(caret->size, (Size{1.0f, lh}));
  }
}

TEST_F(PointerTest, CaretBoundsInsideADisplayedFootnoteNumber) {
  // "ab[^a]cd" is read as "ab[3]cd".
  show("ab[^a]cd", {styled(2, 6, nd::InlineStyle::footnote_reference("a"))});
  // Together these settings make the block show the number instead of the reference. Its stored
  // text does not change, so caret_bounds still takes source offsets.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_footnote_numbers({{"a", 3}}, cx);
    e.set_read_only(true, cx);
    e.set_reading_presentation(true, cx);
  });
  const Bounds b = text_bounds();
  struct Case {
    std::size_t source, shown;
  };
  // Offset 4 is inside the reference and gets the left edge of the number, at 16 px; offset 6
  // follows it and stands after "[3]", at 40 px.
  for (const Case c : {Case{4, 2}, Case{2, 2}, Case{6, 5}, Case{8, 7}}) {
    const auto caret = tl::caret_bounds(block(), c.source);
    ASSERT_TRUE(caret) << c.source;
    EXPECT_FLOAT_EQ(caret->origin.x, b.origin.x + 8.0f * static_cast<float>(c.shown)) << c.source;
  }
}

// The caret position comes from the last paint, so a block that was never painted has to return
// nothing instead of a made-up rectangle.
TEST(CaretBoundsUnpainted, NoneBeforeTheFirstPaint) {
  BlockFixture f;
  f.open(paragraph("text"), HostOptions{});
  // The host paints on open; a fresh editor state has no bounds.
  std::optional<Bounds> caret;
  f.win->update([&](Host&, Window&, Context<Host>& cx) {
    auto fresh = cx.app().new_entity<BlockEditor>([](Context<BlockEditor>& c) {
      return BlockEditor(c, nd::BlockType::paragraph(), "text", {}, false, block_editor::PageMargins{},
                         nd::BlockAlignment::Left, 16, "System", block_editor::PaperSize{});
    });
    // Read within the update that creates the editor, which is not part of the window's content.
    caret = tl::caret_bounds(fresh.read(cx.app()), 2);
  });
  EXPECT_FALSE(caret);
}

}  // namespace
