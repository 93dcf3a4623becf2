/*
 * Exercises a shaped line from wrapping to caret queries, using a fake font whose widths can be
 * added up by hand. Text goes through shape() to give one line object per hard line;
 * with_inline_boxes() and with_first_line_offset() then derive new lines from it, and position and
 * hit queries translate between byte indices and points. Indices are byte offsets throughout, and
 * rows are 20 px high. The cache tests compare line pointers, so equality there means the very
 * same object was returned. A generated test at the end combines wrapping, indents and boxes and
 * checks rules instead of fixed results.
 */
#include <gtest/gtest.h>

#include "platform/text/text_system.h"
#include "platform/unicode/unicode.h"

namespace {

using namespace platform::text;

// With the fake font at size 10: 5 px per character, 10 px wide/emoji, 0 for marks.
constexpr float kSize = 10, kLh = 20;

std::vector<TextRun> runs_for(std::string_view text, std::string family = "Fake") {
  TextRun r;
  r.len = text.size();
  r.font.family = std::move(family);
  return {r};
}

// Expects a text without newlines, since more than one hard line fails the count check.
Line shape_one(TextSystem& ts, std::string_view text, std::optional<float> wrap) {
  auto runs = runs_for(text);
  auto lines = ts.shape(text, kSize, runs, wrap);
  EXPECT_TRUE(lines.has_value());
  EXPECT_EQ(lines->size(), 1u);
  return lines->front();
}

// The literal is cut before each "e" because e is a hex digit and would be read as part of the
// escape. Each cluster is 3 bytes, so the valid places to break are 3 and 6.
const std::string kCombining = "e\xCC\x81" "e\xCC\x81" "e\xCC\x81";                 // e + acute, x3
// The sequence is 4 + 3 + 4 = 11 bytes and forms a single grapheme, so no caret or break may fall
// between its parts.
const std::string kTechnologist = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB";    // woman + ZWJ + laptop
const std::string kCjk = "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97";                      // three ideographs
// Each word is 8 bytes; the space is byte 8 and the second word starts at 9.
const std::string kHebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";

TEST(Wrapping, BreaksAtOpportunitiesSplitsLongWordsAndHangsSpaces) {
  struct Case {
    std::string name, text;
    std::optional<float> wrap;
    // Byte offsets at which a new row begins. Row 0 is not listed, so there is one entry fewer
    // than there are rows.
    std::vector<size_t> boundaries;
    // Trailing spaces are left out when wrapping is on: "hello " at 40 counts as 25, not 30.
    // Without a wrap width they count, which is why "ab  " gives 10 in one case and 20 in the
    // other.
    std::vector<float> row_widths;
  } cases[] = {
      {"no wrap", "hello world", std::nullopt, {}, {55}},
      {"fits", "hello world", 60, {}, {55}},
      {"break at space", "hello world", 40, {6}, {25, 25}},
      {"trailing spaces hang", "ab    cd", 15, {6}, {10, 10}},
      {"spaces hang on the last row too", "ab  ", 100, {}, {10}},
      {"unwrapped spaces count", "ab  ", std::nullopt, {}, {20}},
      {"long word split at graphemes", "abcdefghij", 20, {4, 8}, {20, 20, 10}},
      {"break first, then split", "ab abcdefgh", 20, {3, 7}, {10, 20, 20}},
      {"hyphen", "well-known fact", 30, {5, 11}, {25, 25, 20}},
      {"marks stay with their base", kCombining, 10, {6}, {10, 5}},
      {"between ideographs", kCjk, 20, {6}, {20, 10}},
      {"emoji sequence unsplit", kTechnologist + kTechnologist, 25, {11}, {20, 20}},
      {"narrower than a grapheme", "ab", 1, {1}, {5, 5}},
      {"empty", "", 10, {}, {0}},
  };
  auto ts = make_fake_text_system();
  // Two traces: "ab abcdefgh" at 20 first breaks after the space at 3, then the 40 px word is cut
  // after four letters at 7. "ab" at 1 px still puts one grapheme on each row, so wrapping always
  // moves forward.
  for (const Case& c : cases) {
    Line line = shape_one(*ts, c.text, c.wrap);
    EXPECT_EQ(line->wrap_boundaries, c.boundaries) << c.name;
    EXPECT_EQ(line->row_widths, c.row_widths) << c.name;
    float widest = 0;
    for (float w : c.row_widths) widest = std::max(widest, w);
    // The width of a wrapped line is that of its widest row, not the sum of the rows.
    EXPECT_EQ(line->width, widest) << c.name;
  }
}

TEST(Wrapping, HardLinesAndRunsSplitAtNewlines) {
  auto ts = make_fake_text_system();
  std::string text = "ab\n\ncd";
  TextRun bold;
  // Four bytes cover "ab" and both newlines, so the bold run ends exactly where "cd" begins and
  // the third line sees only the italic run.
  bold.len = 4;
  bold.font = {"Fake", 700, false};
  TextRun plain;
  plain.len = 2;
  plain.font = {"Fake", 400, true};
  std::vector<TextRun> runs{bold, plain};
  auto lines = ts->shape(text, kSize, runs, std::nullopt);
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 3u);
  EXPECT_EQ((*lines)[0]->len, 2u);
  EXPECT_EQ((*lines)[1]->len, 0u);
  EXPECT_EQ((*lines)[2]->len, 2u);
  EXPECT_EQ((*lines)[0]->runs.size(), 1u);
  EXPECT_EQ((*lines)[0]->runs[0].font.weight, 700);
  EXPECT_EQ((*lines)[2]->runs[0].font.italic, true);
  EXPECT_EQ((*lines)[2]->glyphs[0].font, (FontId{2}));
  EXPECT_EQ((*lines)[0]->ascent, 8);
  EXPECT_EQ((*lines)[0]->descent, 2);
}

TEST(Wrapping, FailingFamilyAndBadInputAreErrors) {
  auto ts = make_fake_text_system();
  auto runs = runs_for("abc", "fail");
  EXPECT_FALSE(ts->shape("abc", kSize, runs, std::nullopt).has_value());
  EXPECT_FALSE(ts->font_id(Font{"fail"}).has_value());
  auto ok = runs_for("abc");
  // A size of zero is refused, and so is a non-empty text that comes with no runs at all.
  EXPECT_FALSE(ts->shape("abc", 0, ok, std::nullopt).has_value());
  EXPECT_FALSE(ts->shape("abc", kSize, {}, std::nullopt).has_value());
  // runs shorter than the text are stretched; ill-formed UTF-8 still shapes
  auto short_runs = runs_for("a");
  auto lines = ts->shape("a\xFF" "b", kSize, short_runs, std::nullopt);
  ASSERT_TRUE(lines.has_value());
  // The stray byte takes up one 5 px character like its neighbours, and the one-byte run is
  // extended over the remaining text: 3 × 5 = 15.
  EXPECT_EQ((*lines)[0]->width, 15);
}

TEST(Positions, IndexAndPointQueries) {
  auto ts = make_fake_text_system();
  Line line = shape_one(*ts, "hello world", 40);  // rows "hello " | "world"
  struct PosCase {
    size_t index;
    // Without an explicit affinity the wrap point at 6 resolves to the end of row 0, at x 30 with
    // the hanging space included. Index 11 equals the text length and is still a valid caret
    // place; 12 is past it and has none.
    std::optional<Point> point;
  } positions[] = {{0, Point{0, 0}}, {3, Point{15, 0}}, {6, Point{30, 0}} /* boundary ends its row */,
                   {7, Point{5, 20}}, {11, Point{25, 20}}, {12, std::nullopt}};
  for (auto c : positions) EXPECT_EQ(line->position_for_index(c.index, kLh), c.point) << c.index;

  struct HitCase {
    Point p;
    // The character under the point, or nothing when the point is outside the row's text.
    std::optional<size_t> exact;
    // The nearest caret index, with points outside clamped to the first or last row. The "e" spans
    // x 5 to 10, so 7 goes to index 1 and 8 to index 2. At y 45, below both rows, the search uses
    // row 1 and gives 6.
    size_t closest;
  } hits[] = {
      {{7, 5}, 1, 1},   {{8, 5}, 1, 2},          {{26, 5}, 5, 5},   {{31, 5}, std::nullopt, 6},
      {{3, 25}, 6, 7},  {{2, 25}, 6, 6},         {{100, 25}, std::nullopt, 11},
      {{1, 45}, std::nullopt, 6}, {{3, -10}, std::nullopt, 1}, {{-4, 5}, std::nullopt, 0},
  };
  for (auto c : hits) {
    EXPECT_EQ(line->index_for_position(c.p, kLh), c.exact) << c.p.x << "," << c.p.y;
    EXPECT_EQ(line->closest_index_for_position(c.p, kLh), c.closest) << c.p.x << "," << c.p.y;
  }
}

TEST(Positions, ClustersAreAtomic) {
  auto ts = make_fake_text_system();
  std::string text = "a" + kTechnologist + "b" + "e\xCC\x81";  // a(5) emoji(20) b(5) é(5)
  // The emoji occupies bytes 1 to 11 and x 5 to 25, "b" is byte 12 and the accented letter is
  // bytes 13 to 15.
  Line line = shape_one(*ts, text, std::nullopt);
  EXPECT_EQ(line->width, 35);
  EXPECT_EQ(line->position_for_index(1, kLh), (Point{5, 0}));
  EXPECT_EQ(line->position_for_index(5, kLh), (Point{5, 0}));  // inside the sequence
  EXPECT_EQ(line->position_for_index(12, kLh), (Point{25, 0}));
  EXPECT_EQ(line->index_for_position({10, 0}, kLh), 1u);
  EXPECT_EQ(line->closest_index_for_position({14, 0}, kLh), 1u);
  // The emoji's middle is at x 15, so 14 goes to its start and 16 to the index after all 11 bytes.
  // In the same way the last cluster splits at 32.5, between indices 13 and 16.
  EXPECT_EQ(line->closest_index_for_position({16, 0}, kLh), 12u);
  EXPECT_EQ(line->closest_index_for_position({32, 0}, kLh), 13u);
  EXPECT_EQ(line->closest_index_for_position({34, 0}, kLh), 16u);
}

TEST(Positions, RoundTripEveryGraphemeBoundary) {
  auto ts = make_fake_text_system();
  struct Case {
    std::string text;
    // Allows the checks that equate index order with x order. They do not hold once Hebrew is in
    // the text, where only the drawn place can be compared.
    bool left_to_right;
  } cases[] = {{"hello wide world", true},      {kCombining + " x " + kCombining, true},
               {"a" + kTechnologist + " b " + kTechnologist, true},
               {kCjk + kCjk + " " + kCjk, true}, {kHebrew, false}, {"mixed " + kHebrew + " and " + kCjk, false}};
  for (const Case& c : cases) {
    const std::string& text = c.text;
    for (std::optional<float> wrap : {std::optional<float>{}, std::optional<float>{23}}) {
      Line line = shape_one(*ts, text, wrap);
      float last_x = -1;
      size_t last_row = 0;
      for (size_t b : platform::unicode::grapheme_boundaries(text)) {
        // At a wrap point the two affinities name different rows, so both have to survive the
        // round trip.
        for (Affinity affinity : {Affinity::Upstream, Affinity::Downstream}) {
          auto p = line->position_for_index(b, kLh, affinity);
          ASSERT_TRUE(p.has_value()) << text << " @" << b;
          // The place hit there is drawn there (in mixed text another index may share it).
          Caret hit = line->closest_caret_for_position({p->x, p->y + 1}, kLh);
          EXPECT_EQ(line->position_for_index(hit.index, kLh, hit.affinity), p) << text << " @" << b;
          if (c.left_to_right) {
            EXPECT_EQ(hit.index, b) << text << " @" << b;
          }
        }
        auto p = line->position_for_index(b, kLh);
        size_t row = static_cast<size_t>(p->y / kLh);
        // x starts again on a new row, so it is compared only with the previous boundary on the
        // same row.
        if (row == last_row && c.left_to_right) {
          EXPECT_GE(p->x, last_x) << text << " @" << b;  // logical order, left to right
        }
        last_row = row;
        last_x = p->x;
        if (c.left_to_right && b < text.size() && platform::unicode::next_grapheme_boundary(text, b) <= text.size()) {
          auto next = line->position_for_index(platform::unicode::next_grapheme_boundary(text, b), kLh);
          // At a wrap point b is placed at the end of one row and the next boundary lies on the
          // following one, so there is no span between them to probe.
          if (next && next->y == p->y && next->x > p->x) {
            // Half a pixel to the right of the boundary is inside the grapheme that starts there,
            // since visible ones are at least 5 px wide.
            EXPECT_EQ(line->index_for_position({p->x + 0.5f, p->y + 1}, kLh), b) << text << " @" << b;
          }
        }
      }
    }
  }
}

TEST(Positions, RightToLeftRowsAreShownInVisualOrder) {
  auto ts = make_fake_text_system();
  Line line = shape_one(*ts, kHebrew, 25);  // "שלום " | "עולם"
  ASSERT_EQ(line->wrap_boundaries, (std::vector<size_t>{9}));
  EXPECT_TRUE(line->rtl);
  ASSERT_EQ(line->glyphs.size(), 9u);
  std::vector<size_t> order;
  std::vector<float> xs;
  for (const Glyph& g : line->glyphs) order.push_back(g.index), xs.push_back(g.x);
  // Row 0 reads right to left with its trailing space hanging off the left; then row 1.
  EXPECT_EQ(order, (std::vector<size_t>{8, 6, 4, 2, 0, 15, 13, 11, 9}));
  EXPECT_EQ(xs, (std::vector<float>{-5, 0, 5, 10, 15, 0, 5, 10, 15}));
  EXPECT_EQ(line->glyphs[5].row, 1u);
  EXPECT_EQ(line->row_widths, (std::vector<float>{20, 20}));
  // The start of right-to-left text is its right edge, here 4 letters × 5 px = 20. The hanging
  // space lies at x -5 and does not widen the row.
  EXPECT_EQ(line->position_for_index(0, kLh), (Point{20, 0}));
  EXPECT_EQ(line->position_for_index(9, kLh, Affinity::Downstream), (Point{20, 20}));
}

TEST(InlineBoxes, ReplaceTheirBytesAndRewrap) {
  auto ts = make_fake_text_system();
  std::string text = "ab [x] cd";
  Line plain = shape_one(*ts, text, std::nullopt);
  // Hides bytes 3 to 5 behind a box 30 px wide, 15 above the baseline and 5 below. The box is
  // taller than the text on both sides, so it sets the ascent and descent of the whole line.
  InlineBox box{3, 6, 30, 15, 5};
  Line line = with_inline_boxes(*plain, std::span(&box, 1), std::nullopt);
  EXPECT_EQ(line->width, 15 + 30 + 15);
  EXPECT_EQ(line->ascent, 15);
  EXPECT_EQ(line->descent, 5);
  for (const Glyph& g : line->glyphs) EXPECT_TRUE(g.index < 3 || g.index >= 6) << "hidden glyph " << g.index;
  // Nine characters less the three covered ones; the box itself adds no glyph.
  EXPECT_EQ(line->glyphs.size(), 6u);
  EXPECT_EQ(line->position_for_index(3, kLh), (Point{15, 0}));
  EXPECT_EQ(line->position_for_index(4, kLh), (Point{15, 0}));  // inside the box
  EXPECT_EQ(line->position_for_index(6, kLh), (Point{45, 0}));
  EXPECT_EQ(line->position_for_index(8, kLh), (Point{55, 0}));
  EXPECT_EQ(line->index_for_position({40, 0}, kLh), 3u);
  // The box spans x 15 to 45 and its middle is 30, so 25 goes to its start index and 35 to its
  // end. Like a cluster, it has no caret places inside.
  EXPECT_EQ(line->closest_index_for_position({25, 0}, kLh), 3u);
  EXPECT_EQ(line->closest_index_for_position({35, 0}, kLh), 6u);

  Line wrapped = with_inline_boxes(*plain, std::span(&box, 1), 35);
  // "ab " and the box would need 45 px, so the box moves to row 1. The space after it hangs, but
  // "cd" would reach 45, so it starts row 2 at byte 7.
  EXPECT_EQ(wrapped->wrap_boundaries, (std::vector<size_t>{3, 7}));
  EXPECT_EQ(wrapped->position_for_index(6, kLh), (Point{30, 20}));
  // a box wider than the row stays whole on its own row
  InlineBox wide{3, 6, 80, 8, 2};
  Line w2 = with_inline_boxes(*plain, std::span(&wide, 1), 35);
  EXPECT_EQ(w2->wrap_boundaries, (std::vector<size_t>{3, 7}));
  EXPECT_EQ(w2->row_widths[1], 80);
  // replacing the boxes brings the text back
  Line back = with_inline_boxes(*line, {}, std::nullopt);
  EXPECT_EQ(back->width, plain->width);
  EXPECT_EQ(back->glyphs.size(), plain->glyphs.size());
}

TEST(FirstLineOffset, IndentsRowZeroAndRewraps) {
  auto ts = make_fake_text_system();
  Line plain = shape_one(*ts, "hello world", std::nullopt);
  struct Case {
    float dx;
    std::optional<float> wrap;
    std::vector<size_t> boundaries;
    Point at3;
  } cases[] = {
      {10, 60, {6}, {25, 0}},
      {40, 60, {0}, {15, 20}},  // the first word moves to the next row
      {100, 60, {0}, {15, 20}},  // clamped to wrap - 1
      {10, std::nullopt, {}, {25, 0}},
  };
  // With an indent of 10 the line would need 65 of 60 px and breaks at 6. With 40 even "hello"
  // would end at 65, so the break is at 0: row 0 holds only the indent, and the text starts on row
  // 1.
  for (const Case& c : cases) {
    Line line = with_first_line_offset(*plain, c.dx, c.wrap);
    EXPECT_EQ(line->wrap_boundaries, c.boundaries) << c.dx;
    EXPECT_EQ(line->position_for_index(3, kLh), c.at3) << c.dx;
    EXPECT_EQ(line->closest_index_for_position(c.at3, kLh), 3u) << c.dx;
  }
  Line line = with_first_line_offset(*plain, 10, 60);
  EXPECT_EQ(line->first_line_x, 10);
  EXPECT_EQ(line->glyphs[0].x, 10);
  // The indent counts towards the row's width: 10 + 25. A point within it, such as x 5 below, has
  // no character under it.
  EXPECT_EQ(line->row_widths[0], 35);
  EXPECT_EQ(line->index_for_position({5, 0}, kLh), std::nullopt);
  // boxes keep the offset and the offset keeps the boxes
  InlineBox box{0, 5, 10, 8, 2};
  Line both = with_inline_boxes(*line, std::span(&box, 1), 60);
  EXPECT_EQ(both->first_line_x, 10);
  // The box replaces the 25 px "hello" with 10 px, so byte 5 lies at 10 + 10 = 20. Taking the
  // offset away afterwards leaves it at 10.
  EXPECT_EQ(both->position_for_index(5, kLh), (Point{20, 0}));
  Line moved = with_first_line_offset(*both, 0, 60);
  EXPECT_EQ(moved->position_for_index(5, kLh), (Point{10, 0}));
}

TEST(Cache, ReusesLinesWithinAFrameAndDropsUnusedOnes) {
  auto ts = make_fake_text_system();
  auto runs = runs_for("cached");
  auto a = ts->shape("cached", kSize, runs, std::nullopt);
  auto b = ts->shape("cached", kSize, runs, std::nullopt);
  EXPECT_EQ(a->front(), b->front());  // same shared line
  auto other_width = ts->shape("cached", kSize, runs, 10);
  EXPECT_NE(a->front(), other_width->front());
  ts->end_frame();
  auto c = ts->shape("cached", kSize, runs, std::nullopt);  // used in the next frame: kept
  EXPECT_EQ(a->front(), c->front());
  ts->end_frame();
  ts->end_frame();  // a frame without use drops it
  auto d = ts->shape("cached", kSize, runs, std::nullopt);
  // The first result is still held by a, so its address cannot be used again and a different
  // pointer does mean a new line.
  EXPECT_NE(a->front(), d->front());
}

// A frame that shapes far more than the cache holds (a long document measured
// block by block) keeps only about two budgets of it; what is used again
// (the text on screen) is found while it stays within them.
TEST(Cache, KeepsAboutTwoBudgetsWhateverOneFrameShapes) {
  constexpr std::size_t kBudget = 64 * 1024;
  auto ts = make_fake_text_system(kBudget);
  // Returns a copy of the shared pointer, so the line outlives the temporary result and, while a
  // caller holds it, its eviction from the cache too.
  auto shaped = [&](const std::string& text, std::optional<float> wrap) {
    return ts->shape(text, kSize, runs_for(text), wrap)->front();
  };
  const std::string on_screen = "the paragraph on screen";
  const Line first = shaped(on_screen, 200);
  // Weak pointers observe the lines without keeping them alive; with strong ones nothing would
  // ever expire.
  std::vector<std::weak_ptr<const WrappedLine>> measured;
  std::size_t alive_bytes = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string text = "block " + std::to_string(i) + " " + std::string(20, static_cast<char>('a' + i % 26));
    measured.push_back(shaped(text, 300));
    // Asking for the on-screen text again every fourth block keeps it recent enough to stay cached
    // while older blocks are dropped.
    if (i % 4 == 0) {
      EXPECT_EQ(shaped(on_screen, 200), first) << "used again at block " << i;
    }
  }
  // What the cache no longer holds is freed: nothing else keeps it.
  std::size_t alive = 0;
  for (const auto& w : measured) alive += !w.expired();
  for (const auto& w : measured)
    if (auto line = w.lock()) alive_bytes += line->len * sizeof(Glyph);
  // The upper limit shows that lines are dropped within a single frame, as end_frame() has not
  // been called yet.
  EXPECT_LT(alive, measured.size() / 2);
  EXPECT_GT(alive, 0u);
  EXPECT_LE(alive_bytes, 2 * kBudget);
  // The newest shapings are the ones kept.
  EXPECT_FALSE(measured.back().expired());
  EXPECT_TRUE(measured.front().expired());
  // A text larger than the whole budget, shown frame after frame, is kept
  // from frame to frame.
  const std::string huge(kBudget, 'h');
  const Line big = shaped(huge, 400);
  for (int frame = 0; frame < 3; ++frame) {
    ts->end_frame();
    EXPECT_EQ(shaped(huge, 400), big) << "frame " << frame;
  }
  // Within the budget everything shaped in a frame is kept for the next.
  auto roomy = make_fake_text_system();
  // Shaped first and followed by 400 other texts, this is the oldest entry and would be the first
  // to go if the default budget were too small.
  auto a = roomy->shape("kept", kSize, runs_for("kept"), 100);
  for (int i = 0; i < 400; ++i) {
    const std::string text = std::string(20, static_cast<char>('a' + i % 26)) + std::to_string(i);
    roomy->shape(text, kSize, runs_for(text), 300);
  }
  roomy->end_frame();
  EXPECT_EQ(roomy->shape("kept", kSize, runs_for("kept"), 100)->front(), a->front());
}

}  // namespace

namespace {

// Generated lines of mixed scripts: rows fit, boundaries are grapheme
// boundaries, and every caret position maps back to its index.
TEST(Wrapping, GeneratedLinesKeepTheirInvariants) {
  // Includes a mark that may come first in the text, a byte that is invalid in UTF-8 and a
  // sequence cut short, so boundaries are also tested on ill-formed input.
  const std::string pieces[] = {"a", "b", " ", "  ", "\xCC\x81", "\xE4\xB8\xAD", kTechnologist, "-", "\xD7\xA9", "xyz", "\xFF", "\xE2\x82"};
  auto ts = make_fake_text_system();
  // A fixed seed makes each run produce the same texts. The draws form one sequence, so adding or
  // removing a call to next() changes the cases that follow.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 200; ++round) {
    std::string text;
    size_t n = next() % 24;
    for (size_t i = 0; i < n; ++i) text += pieces[next() % std::size(pieces)];
    float wrap = static_cast<float>(5 + next() % 60);
    // About a third of the rounds draw an indent of up to 39 px, which can exceed a wrap width
    // that may be as small as 5.
    float dx = static_cast<float>(next() % 3 == 0 ? next() % 40 : 0);
    Line plain = shape_one(*ts, text, wrap);
    std::vector<InlineBox> boxes;
    if (text.size() > 4 && next() % 2) boxes.push_back({1, 3, static_cast<float>(next() % 30), 9, 3});
    // The offset is applied first; adding boxes keeps it, so the result carries both.
    Line line = with_inline_boxes(*with_first_line_offset(*plain, dx, wrap), boxes, wrap);
    std::string trace = "wrap " + std::to_string(wrap) + " dx " + std::to_string(dx) + " boundaries";
    for (size_t b : line->wrap_boundaries) trace += " " + std::to_string(b);
    SCOPED_TRACE(text + " " + trace);
    auto graphemes = platform::unicode::grapheme_boundaries(text);
    size_t prev = 0;
    for (size_t b : line->wrap_boundaries) {
      EXPECT_TRUE(std::binary_search(graphemes.begin(), graphemes.end(), b));
      // Boundaries rise strictly, which rules out empty rows. The exception is a first boundary of
      // 0, when an indent has pushed the first word down.
      EXPECT_TRUE(b > prev || (b == 0 && line->first_line_x > 0));
      EXPECT_LT(b, text.size());
      prev = b;
    }
    for (size_t r = 0; r < line->row_count(); ++r) {
      size_t start = r == 0 ? 0 : line->wrap_boundaries[r - 1];
      size_t end = r < line->wrap_boundaries.size() ? line->wrap_boundaries[r] : text.size();
      size_t visible = 0;  // graphemes other than (hanging) spaces
      for (size_t g = start; g < end; g = platform::unicode::next_grapheme_boundary(text, g))
        if (text[g] != ' ') ++visible;
      // A row with one visible grapheme may be too wide, because that grapheme has to go
      // somewhere. Rounds with a box are skipped as well, since a box stays whole whatever the
      // wrap width.
      bool single = visible <= 1 || !boxes.empty();
      if (!single) {
        EXPECT_LE(line->row_widths[r], wrap + 0.01f) << "row " << r;
      }
    }
    for (size_t b : graphemes) {
      // Indices strictly inside the box share the place of its start, so they have no caret place
      // of their own to test.
      if (!boxes.empty() && b > boxes[0].start && b < boxes[0].end) continue;
      auto p = line->position_for_index(b, kLh);
      ASSERT_TRUE(p.has_value());
      size_t back = line->closest_index_for_position({p->x, p->y + 1}, kLh);
      // Compares places, not indices: Hebrew letters next to other text, or a box of width 0, can
      // give two indices the same point.
      EXPECT_EQ(line->position_for_index(back, kLh), p) << "index " << b << " came back as " << back;
    }
  }
}

}  // namespace
