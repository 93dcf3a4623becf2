// Caret stops over grapheme clusters and atomic units, movement over wrapped
// rows in left, centred and right-aligned blocks, and the hit test. The fake
// font: 8 px per character at 16 px, 16 px for emoji, 0 for marks and ZWJ;
// rows are 24 px.
#include <gtest/gtest.h>

#include "host.h"

namespace block_editor::testing {
namespace {

using Kind = nd::InlineStyle::Kind;

class Caret : public BlockFixture, public ::testing::Test {};

TEST_F(Caret, StopsOverGraphemeClusters) {
  struct Case {
    const char* name;
    std::string text;
    size_t from, previous, next;
  } cases[] = {
      {"combining accent", "a\xCC\x81" "b", 0, 0, 3},
      {"combining accent back", "a\xCC\x81" "b", 3, 0, 4},
      {"ZWJ family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7x", 0, 0, 18},
      {"ZWJ family back", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7x", 18, 0, 19},
      {"skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDz", 0, 0, 8},
      {"flags", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 8, 0, 16},
      {"Hangul syllables", "\xED\x95\x9C\xEA\xB5\xAD", 3, 0, 6},
      {"Hangul jamo", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB!", 0, 0, 9},
  };
  for (const Case& c : cases) {
    open(paragraph(c.text));
    EXPECT_EQ(block().previous_caret_stop(c.from), c.previous) << c.name;
    EXPECT_EQ(block().next_caret_stop(c.from), c.next) << c.name;
    // An offset inside the cluster goes back to its start.
    if (c.next > c.from + 1) {
      edit([&](BlockEditor& e, Context<BlockEditor>& cx) { e.set_caret(c.from + 1, cx); });
      EXPECT_EQ(block().selection, (Selection{c.from, c.from})) << c.name;
    }
  }
}

TEST_F(Caret, InlineHtmlAndFormulasAreOneUnit) {
  // "ab<kbd>x</kbd>cd": the HTML run covers [2, 14).
  open(paragraph("ab<kbd>x</kbd>cd", {styled(2, 14, Kind::InlineHtml)}));
  struct Case {
    size_t head, request, expected;
  } cases[] = {{0, 8, 14}, {16, 8, 2}};
  for (const Case& c : cases) {
    edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
      e.selection = {c.head, c.head};
      e.set_caret(c.request, cx);
    });
    EXPECT_EQ(block().selection.end, c.expected);
  }
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_caret(14, cx);
    e.move_left(cx);
  });
  EXPECT_EQ(block().selection.end, 2u);
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.move_right(cx); });
  EXPECT_EQ(block().selection.end, 14u);

  // A formula laid out as mathematics: bytes [5, 12).
  open(paragraph("abcd $x+y=1$ ef", {styled(5, 12, nd::InlineStyle::math(false))}));
  focus();
  ASSERT_TRUE(block().layout_is_current());
  ASSERT_EQ(block().atomic_ranges().size(), 1u);
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.selection = {3, 3};
    e.set_caret(8, cx);
  });
  EXPECT_EQ(block().selection.end, 12u);
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.move_left(cx); });
  EXPECT_EQ(block().selection.end, 5u);
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.move_right(cx); });
  EXPECT_EQ(block().selection.end, 12u);
}

TEST_F(Caret, SelectionAndWordMovements) {
  open(paragraph("foo_bar baz"));
  struct Case {
    const char* name;
    Selection start;
    bool reversed;
    std::function<void(BlockEditor&, Context<BlockEditor>&)> act;
    Selection expected;
    bool expected_reversed;
  } cases[] = {
      {"left collapses", {3, 9}, false, [](BlockEditor& e, auto& cx) { e.move_left(cx); }, {3, 3}, false},
      {"left collapses reversed", {3, 9}, true, [](BlockEditor& e, auto& cx) { e.move_left(cx); }, {3, 3}, false},
      {"right collapses", {3, 9}, true, [](BlockEditor& e, auto& cx) { e.move_right(cx); }, {9, 9}, false},
      {"select left", {5, 5}, false, [](BlockEditor& e, auto& cx) { e.select_left(cx); }, {4, 5}, true},
      {"select right twice", {4, 5}, true, [](BlockEditor& e, auto& cx) { e.select_right(cx); e.select_right(cx); }, {5, 6}, false},
      {"word right stops at underscore", {0, 0}, false, [](BlockEditor& e, auto& cx) { e.word_right(cx); }, {3, 3}, false},
      {"word left", {11, 11}, false, [](BlockEditor& e, auto& cx) { e.word_left(cx); }, {8, 8}, false},
      {"left at start stays", {0, 0}, false, [](BlockEditor& e, auto& cx) { e.move_left(cx); }, {0, 0}, false},
      {"right at end stays", {11, 11}, false, [](BlockEditor& e, auto& cx) { e.move_right(cx); }, {11, 11}, false},
  };
  for (const Case& c : cases) {
    clear_events();
    edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
      e.selection = c.start;
      e.reversed = c.reversed;
      c.act(e, cx);
    });
    EXPECT_EQ(block().selection, c.expected) << c.name;
    EXPECT_EQ(block().reversed, c.expected_reversed) << c.name;
    EXPECT_TRUE(numbers().empty()) << c.name;
  }
}

// "aaaa bbbb cccc dddd" wrapped at 80 px: rows "aaaa bbbb " and "cccc dddd",
// the wrap point at byte 10. Rows are drawn in a 400 px box.
TEST_F(Caret, RowsAtWrapPointsForEachAlignment) {
  struct Case {
    nd::BlockAlignment alignment;
    float row0_shift, row1_shift;  // the rows are 72 px wide (the trailing space hangs)
  } cases[] = {
      {nd::BlockAlignment::Left, 0, 0},
      {nd::BlockAlignment::Center, 164, 164},
      {nd::BlockAlignment::Right, 328, 328},
  };
  for (const Case& c : cases) {
    nd::BlockData data = paragraph("aaaa bbbb cccc dddd");
    data.alignment = c.alignment;
    open(data, {.box_width = 400, .layout_mode = 1, .wrap = 80});
    focus();
    ASSERT_EQ(block().laid_out_lines().size(), 1u);
    ASSERT_EQ(block().laid_out_lines()[0]->wrap_boundaries, std::vector<size_t>{10});
    // A caret at the wrap point is drawn at the start of the second row.
    auto at_wrap = block().caret_position(10);
    ASSERT_TRUE(at_wrap);
    EXPECT_FLOAT_EQ(at_wrap->x, c.row1_shift);
    EXPECT_FLOAT_EQ(at_wrap->y, block().line_height());
    // Down from offset 2 keeps the x: offset 12; Down again leaves the block.
    clear_events();
    edit([](BlockEditor& e, Context<BlockEditor>& cx) {
      e.set_caret(2, cx);
      e.move_vertically(1, cx);
    });
    EXPECT_EQ(block().selection.end, 12u);
    edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.move_vertically(1, cx); });
    ASSERT_EQ(numbers(), std::vector<int>{21});
    EXPECT_FLOAT_EQ(std::get<events::CaretExitDown>(events()[0]).x, c.row1_shift + 16);
    // Up twice: row 0, then out of the block with the caret's x.
    clear_events();
    edit([](BlockEditor& e, Context<BlockEditor>& cx) {
      e.move_vertically(-1, cx);
      e.move_vertically(-1, cx);
    });
    EXPECT_EQ(block().selection.end, 2u);
    ASSERT_EQ(numbers(), std::vector<int>{20});
    EXPECT_FLOAT_EQ(std::get<events::CaretExitUp>(events()[0]).x, c.row0_shift + 16);
    // Down into the end of a shorter row keeps the caret on that row.
    edit([](BlockEditor& e, Context<BlockEditor>& cx) {
      e.set_caret(9, cx);
      e.move_vertically(1, cx);
    });
    EXPECT_EQ(block().selection.end, 19u);
    // Hit tests: before the row's first glyph, inside, past its end, above, below.
    const Bounds b = text_bounds();
    struct Hit {
      Point p;
      size_t expected;
    } hits[] = {
        {{b.left() + c.row0_shift - 30, b.top() + 5}, 0},
        {{b.left() + c.row0_shift + 17, b.top() + 5}, 2},
        {{b.left() + c.row1_shift + 9, b.top() + 30}, 11},
        {{b.left() + c.row1_shift + 200, b.top() + 30}, 19},
        {{b.left() + 10, b.top() - 5}, 0},
        {{b.left() + 10, b.bottom() + 5}, 19},
    };
    for (const Hit& h : hits) EXPECT_EQ(block().offset_for_point(h.p), h.expected);
    EXPECT_EQ(block().row_boundary_offset(12, true), 19u);
    EXPECT_EQ(block().row_boundary_offset(12, false), 10u);
    EXPECT_EQ(block().row_boundary_offset(3, true), 10u);
  }
}

TEST_F(Caret, ClusterWidthsInGeometry) {
  // An emoji with a skin tone is one cluster (two 16 px glyphs in the fake
  // font); a combining mark adds nothing.
  open(paragraph("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "a\xCC\x81" "b"));
  focus();
  struct Case {
    size_t offset;
    float x;
  } cases[] = {{0, 0}, {8, 32}, {11, 40}, {12, 48}};
  for (const Case& c : cases) {
    auto p = block().caret_position(c.offset);
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->x, c.x) << c.offset;
  }
  const Bounds b = text_bounds();
  EXPECT_EQ(block().offset_for_point({b.left() + 12, b.top() + 4}), 0u);
  EXPECT_EQ(block().offset_for_point({b.left() + 20, b.top() + 4}), 8u);
  EXPECT_EQ(block().offset_for_point({b.left() + 42, b.top() + 4}), 11u);
}

TEST_F(Caret, LeavingTheBlockAndPages) {
  open(paragraph("one"));
  // No layout yet: vertical moves leave the block with x = 0.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.drop_laid_out_lines();
    e.move_vertically(-1, cx);
    e.selection = {1, 2};
    e.page_down(cx);
  });
  EXPECT_EQ(numbers(), (std::vector<int>{20, 25}));
  EXPECT_EQ(block().selection, (Selection{1, 2}));

  nd::BlockData rule{nd::BlockType::horizontal_rule(), "", {}, nd::BlockAlignment::Left};
  open(rule);
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.move_left(cx);
    e.move_right(cx);
    e.move_vertically(1, cx);
  });
  EXPECT_EQ(numbers(), (std::vector<int>{15, 20, 15, 21, 15, 21}));
}

TEST_F(Caret, DocumentSelectionIsClearedByKeyboardNotByPointer) {
  open(paragraph("abc def"));
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.in_document_selection = true;
    e.set_caret(2, cx);
    e.pointer_selecting = true;
    e.set_caret(3, cx);
  });
  EXPECT_EQ(numbers(), std::vector<int>{15});
}

TEST_F(Caret, PointerSelection) {
  open(paragraph("hello world, again"));
  focus();
  const Bounds b = text_bounds();
  clear_events();
  win->click_at({b.left() + 8 * 7 + 2, b.top() + 5}, {}, 2);
  EXPECT_EQ(block().selection, (Selection{6, 11}));
  win->click_at({b.left() + 8 * 3, b.top() + 5}, {}, 3);
  EXPECT_EQ(block().selection, (Selection{0, 18}));
  // A double click between two punctuation marks places the caret.
  open(paragraph("a ,. b"));
  focus();
  win->click_at({text_bounds().left() + 8 * 3, text_bounds().top() + 5}, {}, 2);
  EXPECT_EQ(block().selection, (Selection{3, 3}));
  ASSERT_FALSE(events().empty());
  // Shift extends from the anchor; the press reports anchor and head.
  clear_events();
  win->click_at({text_bounds().left() + 8 * 5, text_bounds().top() + 5}, Modifiers{.shift = true}, 1);
  EXPECT_EQ(block().selection, (Selection{3, 5}));
  ASSERT_EQ(numbers().front(), 7);
  EXPECT_EQ(std::get<events::PointerSelectionStarted>(events()[0]).anchor, 3u);
  EXPECT_EQ(std::get<events::PointerSelectionStarted>(events()[0]).head, 5u);
  // A table's presses belong to its cells: the block starts no selection.
  open(nd::BlockData{nd::BlockType::table({"a"}, {{"b"}}, {nd::BlockAlignment::Left}), "", {}, nd::BlockAlignment::Left});
  clear_events();
  // Called as the block's root calls it on a press.
  win->update([](Host& h, Window& w, Context<Host>& cx) {
    h.editor.update(cx.app(), [&](BlockEditor& e, Context<BlockEditor>& c) { e.select_at_point({1, 1}, 1, false, w, c); });
  });
  app.run_until_parked();
  EXPECT_TRUE(numbers().empty());
  EXPECT_FALSE(block().pointer_selecting);
}

}  // namespace
}  // namespace block_editor::testing
