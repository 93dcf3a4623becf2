// A paragraph with a very long line, laid out by pieces: where the line is
// cut, what is shaped when it opens, the rows measured between frames, and
// caret, selection, hit tests and typing across piece boundaries. The fake
// font: 8 px per character at 16 px; rows are 24 px; a 400 px wrap holds 50.
#include <gtest/gtest.h>

#include "host.h"

namespace block_editor::testing {
namespace {

TEST(CutIntoPieces, CutsLongLinesWhereALineMayBreak) {
  struct Case {
    std::string text;
    std::vector<LayoutPiece> expected;  // start, end, continues
  } cases[] = {
      // Short lines stay whole, the line break between them in no piece.
      {"abc\ndef", {{0, 3, false}, {4, 7, false}}},
      // After a sentence end rather than after the first space.
      {"aaaa bbbb. cccc dddd eeee ffff", {{0, 11, true}, {11, 21, true}, {21, 30, false}}},
      // After a space when no sentence ends in reach.
      {"aaaa bbbb cccc dddd eeee ffff", {{0, 10, true}, {10, 20, true}, {20, 29, false}}},
      // An unbroken word between two characters, never inside one ("é" is two bytes).
      {std::string(7, 'a') + "\xC3\xA9" + std::string(20, 'b'), {{0, 9, true}, {9, 17, true}, {17, 29, false}}},
      // The long line among short ones; its last piece ends the hard line.
      {"x\n" + std::string(30, 'c') + "\ny",
       {{0, 1, false}, {2, 10, true}, {10, 18, true}, {18, 26, true}, {26, 32, false}, {33, 34, false}}},
  };
  for (const Case& c : cases) {
    const std::vector<LayoutPiece> pieces = cut_into_pieces(c.text, 20, 8);
    ASSERT_EQ(pieces.size(), c.expected.size()) << c.text;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].start, c.expected[i].start) << c.text << " piece " << i;
      EXPECT_EQ(pieces[i].end, c.expected[i].end) << c.text << " piece " << i;
      EXPECT_EQ(pieces[i].continues, c.expected[i].continues) << c.text << " piece " << i;
    }
  }
}

// About 100 KB of words in one line: 25 pieces or so.
std::string long_line() {
  const char* words[] = {"the", "editor", "keeps", "source", "of", "every", "block", "exactly", "as", "it"};
  std::string text;
  for (size_t i = 0; text.size() < 100000; ++i) {
    text += words[(i * 7 + i / 3) % 10];
    text += (i % 40 == 39) ? ". " : " ";
  }
  text.pop_back();
  return text;
}

class LongText : public BlockFixture, public ::testing::Test {
 protected:
  const LayoutCache& cache() const { return *block().layout_cache; }
  const std::vector<LayoutPiece>& pieces() const { return cache().by_pieces->pieces; }
  size_t shaped() const {
    size_t n = 0;
    for (const pt::Line& line : block().laid_out_lines()) n += line->layout != nullptr;
    return n;
  }
};

TEST_F(LongText, OpensAtTheCostOfWhatIsShownAndMeasuresTheRestBetweenFrames) {
  const std::string text = long_line();
  open(paragraph(text), {.box_width = 400, .layout_mode = 1, .wrap = 400});
  ASSERT_TRUE(block().layout_cache && cache().by_pieces);
  const size_t n = pieces().size();
  ASSERT_GT(n, 20u);
  ASSERT_EQ(block().laid_out_lines().size(), n);
  // Only the pieces near the window are shaped; every piece is measured.
  EXPECT_GT(shaped(), 0u);
  EXPECT_LT(shaped(), n / 2);
  size_t rows = 0;
  for (const LayoutPiece& piece : pieces()) {
    EXPECT_TRUE(piece.measured);
    rows += piece.rows;
  }
  EXPECT_FLOAT_EQ(cache().height, static_cast<float>(rows) * block().line_height());
  // The pieces cover the text, each line as long as its piece.
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(pieces()[i].start, at);
    EXPECT_EQ(block().laid_out_lines()[i]->len, pieces()[i].end - pieces()[i].start);
    EXPECT_EQ(block().laid_out_lines()[i]->continues, i + 1 < n);
    at = pieces()[i].end;
  }
  EXPECT_EQ(at, text.size());
  // Shaped rows stay within the wrap width, and a measured piece has the
  // rows it has when shaped.
  for (const pt::Line& line : block().laid_out_lines()) {
    if (!line->layout) continue;
    for (float w : line->row_widths) EXPECT_LE(w, 400.0f);
  }
  EXPECT_EQ(block().laid_out_lines()[0]->row_count(), pieces()[0].rows);
}

TEST_F(LongText, AChangeThatKeepsTheLengthIsLaidOutAnew) {
  // The layout holds no copy of the text: a change of a byte in place, a
  // line break included, is still seen.
  std::string with_break = long_line();
  with_break[50000] = '\n';
  struct Case {
    std::string before;
    size_t at;
    char now;
  } cases[] = {{long_line(), 30001, 'Q'}, {long_line(), 60000, '\n'}, {with_break, 50000, ' '}};
  for (const Case& c : cases) {
    open(paragraph(c.before), {.box_width = 400, .layout_mode = 1, .wrap = 400});
    ASSERT_TRUE(block().layout_cache && cache().by_pieces);
    std::string after = c.before;
    after[c.at] = c.now;
    ASSERT_NE(after, c.before);
    edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
      e.text.edit()[c.at] = c.now;
      cx.notify();
    });
    focus();
    ASSERT_TRUE(cache().by_pieces);
    EXPECT_TRUE(layout_holds_text(cache(), block().text)) << c.at;
    const std::vector<LayoutPiece> expected = cut_into_pieces(after);
    ASSERT_EQ(pieces().size(), expected.size()) << c.at;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(pieces()[i].end, expected[i].end) << c.at << " piece " << i;
  }
}

TEST_F(LongText, CaretSelectionAndHitsCrossPieceBoundaries) {
  open(paragraph(long_line()), {.box_width = 400, .layout_mode = 1, .wrap = 400});
  focus();
  const float lh = block().line_height();
  const size_t boundary = pieces()[0].end;
  const float rows0 = static_cast<float>(pieces()[0].rows);
  // Downstream, the boundary starts the next piece's first row; upstream it ends the piece's last row.
  const auto down = block().caret_position(boundary, pt::Affinity::Downstream);
  const auto up = block().caret_position(boundary, pt::Affinity::Upstream);
  ASSERT_TRUE(down && up);
  EXPECT_FLOAT_EQ(down->x, 0);
  EXPECT_FLOAT_EQ(down->y, rows0 * lh);
  EXPECT_FLOAT_EQ(up->y, (rows0 - 1) * lh);
  EXPECT_GT(up->x, 0);
  // Down from the last row of the first piece lands on the next piece's first row.
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_caret(boundary - 3, cx);
    e.move_vertically(1, cx);
  });
  EXPECT_GT(block().head(), boundary);
  EXPECT_LT(block().head(), boundary + 50);
  // A selection across the boundary: the end of one row and the start of the next.
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_caret(boundary - 2, cx);
    e.extend_selection_to(boundary + 2, cx);
  });
  focus();
  const std::vector<Bounds> quads = block().selection_quads(block().laid_out_lines(), text_bounds());
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_NEAR(quads[1].top() - quads[0].top(), lh, 0.01);
  EXPECT_FLOAT_EQ(quads[1].left(), text_bounds().left());
  // A press on the next piece's first row finds its bytes.
  const Bounds b = text_bounds();
  EXPECT_EQ(block().offset_for_point({b.left() + 1, b.top() + rows0 * lh + lh / 2}), boundary);
}

TEST_F(LongText, TheCaretsPieceIsShapedWhereverItIsAndTypingKeepsThePieces) {
  const std::string text = long_line();
  open(paragraph(text), {.box_width = 400, .layout_mode = 1, .wrap = 400});
  focus();
  const size_t far = text.size() - 1000;
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) { e.set_caret(far, cx); });
  focus();
  // The caret's piece is shaped although it is not in view: moving down
  // goes to the next row at the same x.
  const auto before = block().caret_position(far, pt::Affinity::Downstream);
  ASSERT_TRUE(before);
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.move_vertically(1, cx); });
  const auto after = block().caret_position(block().head(), pt::Affinity::Downstream);
  ASSERT_TRUE(after);
  EXPECT_FLOAT_EQ(after->y, before->y + block().line_height());
  EXPECT_NEAR(after->x, before->x, 8.0f);
  // Typing there changes the text and keeps it laid out by pieces.
  const size_t head = block().head();
  const pt::Line top = block().laid_out_lines()[0];
  win->type("XYZ");
  app.run_until_parked();
  // The pieces before the edit are kept as they were, shaped lines and all.
  EXPECT_EQ(block().laid_out_lines()[0], top);
  EXPECT_EQ(block().text.substr(head, 3), "XYZ");
  EXPECT_EQ(block().text.size(), text.size() + 3);
  focus();
  ASSERT_TRUE(cache().by_pieces);
  // The layout holds no copy of the long text: the block's text is the one laid out.
  EXPECT_TRUE(cache().key.text_in_block);
  EXPECT_TRUE(cache().key.display_text.empty());
  EXPECT_TRUE(layout_holds_text(cache(), block().text));
  EXPECT_EQ(pieces().back().end, block().text.size());
}

}  // namespace
}  // namespace block_editor::testing
