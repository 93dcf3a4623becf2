#include <gtest/gtest.h>

#include "platform/text/text_system.h"

namespace {

using namespace platform::text;

// With the fake font at size 10 every character is 5 px wide; rows are 20 px.
constexpr float kSize = 10, kLh = 20;

Line shape_one(TextSystem& ts, std::string_view text, std::optional<float> wrap) {
  TextRun r;
  r.len = text.size();
  r.font.family = "Fake";
  auto lines = ts.shape(text, kSize, std::span<const TextRun>(&r, 1), wrap);
  EXPECT_TRUE(lines.has_value());
  return lines->front();
}

constexpr auto Up = Affinity::Upstream;
constexpr auto Down = Affinity::Downstream;

// "hello world" wrapped at 40: row 0 is "hello " (the space hangs), row 1 "world".
TEST(LineGeometry, CaretSelectionAndHitsAtAWrapPointInEveryAlignment) {
  auto ts = make_fake_text_system();
  Line line = shape_one(*ts, "hello world", 40);
  ASSERT_EQ(line->wrap_boundaries, std::vector<size_t>{6});
  struct Case {
    RowAlign align;
    float offset;  // both rows are 25 px wide in a 40 px box
  } cases[] = {{RowAlign::Left, 0}, {RowAlign::Center, 7.5f}, {RowAlign::Right, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.align));
    std::vector<float> offsets = row_offsets(*line, c.align, 40);
    LineGeometry g(*line, kLh, offsets);
    const float o = c.offset;
    // The caret at the wrap point: the start of the continuation row, or the end of the row before.
    EXPECT_EQ(g.caret_position({6, Down}), (Point{o, 20}));
    EXPECT_EQ(g.caret_position({6, Up}), (Point{o + 30, 0}));
    EXPECT_EQ(g.caret_position({0, Down}), (Point{o, 0}));
    EXPECT_EQ(g.caret_position({11, Down}), (Point{o + 25, 20}));
    EXPECT_EQ(g.caret_position({8, Up}), (Point{o + 10, 20}));
    // A selection over the wrap highlights both rows.
    EXPECT_EQ(g.selection_rects(3, 9), (std::vector<Rect>{{o + 15, 0, 15, 20}, {o, 20, 15, 20}}));
    // Exactly the continuation row.
    EXPECT_EQ(g.selection_rects(6, 11), (std::vector<Rect>{{o, 20, 25, 20}}));
    // The input method's rectangle for a range at the wrap point is on one row.
    EXPECT_EQ(g.range_rect(6, 8), (Rect{o, 20, 10, 20}));
    EXPECT_EQ(g.range_rect(6, 6), (Rect{o, 20, 0, 20}));
    EXPECT_EQ(g.range_rect(4, 9), (Rect{o + 20, 0, 10, 20}));
    // Hits: the start of the continuation row, past the end of row 0, inside row 1.
    EXPECT_EQ(g.hit({o + 1, 25}), (Caret{6, Down}));
    EXPECT_EQ(g.hit({o + 29, 5}), (Caret{6, Up}));
    EXPECT_EQ(g.hit({o + 100, 5}), (Caret{6, Up}));
    EXPECT_EQ(g.hit({o - 100, 25}), (Caret{6, Down}));
    EXPECT_EQ(g.hit({o + 12, 25}), (Caret{8, Down}));
    EXPECT_EQ(g.hit({o + 100, 25}), (Caret{11, Up}));
    EXPECT_EQ(g.index_at({o + 12, 25}), std::optional<size_t>(8));
    EXPECT_EQ(g.index_at({o - 1, 25}), std::nullopt);
    EXPECT_EQ(g.index_at({o + 26, 25}), std::nullopt);
    // What a hit returns is drawn where it was hit.
    EXPECT_EQ(g.caret_position(g.hit({o + 29, 5})).y, 0);
    EXPECT_EQ(g.caret_position(g.hit({o + 1, 25})).y, 20);
  }
}

const std::string kAlef = "\xD7\x90", kBet = "\xD7\x91", kGimel = "\xD7\x92";

// "ab אבג cd": bytes a0 b1 _2 א3 ב5 ג7 _9 c10 d11; the Hebrew word is shown
// reversed between x 15 and 30.
TEST(LineGeometry, MixedDirectionsFollowTheVisualOrder) {
  auto ts = make_fake_text_system();
  std::string text = "ab " + kAlef + kBet + kGimel + " cd";
  Line line = shape_one(*ts, text, std::nullopt);
  EXPECT_FALSE(line->rtl);
  std::vector<size_t> order;
  std::vector<float> xs;
  for (const Glyph& g : line->glyphs) order.push_back(g.index), xs.push_back(g.x);
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 7, 5, 3, 9, 10, 11}));
  EXPECT_EQ(xs, (std::vector<float>{0, 5, 10, 15, 20, 25, 30, 35, 40}));
  for (float offset : {0.f, 10.f}) {  // left, and centred in a 65 px box
    SCOPED_TRACE(offset);
    std::vector<float> offsets = row_offsets(*line, offset > 0 ? RowAlign::Center : RowAlign::Left, 65);
    LineGeometry g(*line, kLh, offsets);
    const float o = offset;
    struct CaretCase {
      Caret caret;
      float x;
    } carets[] = {
        {{3, Up}, 15},   {{3, Down}, 30}, {{5, Down}, 25}, {{7, Down}, 20},
        {{9, Up}, 15},   {{9, Down}, 30}, {{12, Up}, 45},  {{0, Down}, 0},
    };
    for (const CaretCase& c : carets)
      EXPECT_EQ(g.caret_position(c.caret), (Point{o + c.x, 0})) << c.caret.index;
    EXPECT_EQ(g.selection_rects(1, 5), (std::vector<Rect>{{o + 5, 0, 10, 20}, {o + 25, 0, 5, 20}}));
    EXPECT_EQ(g.selection_rects(3, 9), (std::vector<Rect>{{o + 15, 0, 15, 20}}));
    EXPECT_EQ(g.selection_rects(0, 12), (std::vector<Rect>{{o, 0, 45, 20}}));
    struct HitCase {
      float x;
      Caret caret;
      std::optional<size_t> under;
    } hits[] = {
        {27, {5, Down}, 3}, {16, {9, Up}, 7}, {29, {3, Down}, 3}, {22, {7, Down}, 5}, {36, {10, Down}, 10},
    };
    for (const HitCase& h : hits) {
      EXPECT_EQ(g.hit({o + h.x, 5}), h.caret) << h.x;
      EXPECT_EQ(g.index_at({o + h.x, 5}), h.under) << h.x;
    }
    // Moving right on screen walks the Hebrew word from its left end.
    std::vector<size_t> walk;
    Caret c{2, Down};
    while (auto next = g.move_visually(c, 1)) walk.push_back((c = *next).index);
    EXPECT_EQ(walk, (std::vector<size_t>{3, 7, 5, 3, 10, 11, 12}));
    std::vector<size_t> back;
    while (auto next = g.move_visually(c, -1)) back.push_back((c = *next).index);
    EXPECT_EQ(back, (std::vector<size_t>{11, 10, 9, 5, 7, 9, 2, 1, 0}));
  }
}

// "אב cd" in a right-to-left paragraph: "cd" on the left, the Hebrew word right of it.
TEST(LineGeometry, RightToLeftParagraph) {
  auto ts = make_fake_text_system();
  std::string text = kAlef + kBet + " cd";
  Line line = shape_one(*ts, text, std::nullopt);
  EXPECT_TRUE(line->rtl);
  LineGeometry g(*line, kLh);
  EXPECT_EQ(g.caret_position({0, Down}).x, 25);
  EXPECT_EQ(g.caret_position({2, Down}).x, 20);
  EXPECT_EQ(g.caret_position({5, Down}).x, 0);
  EXPECT_EQ(g.caret_position({7, Up}).x, 10);
  EXPECT_EQ(g.hit({24, 5}), (Caret{0, Down}));
  EXPECT_EQ(g.hit({100, 5}), (Caret{0, Down}));
  EXPECT_EQ(g.index_at({22, 5}), std::optional<size_t>(0));
  EXPECT_EQ(g.selection_rects(0, 2), (std::vector<Rect>{{20, 0, 5, 20}}));
}

}  // namespace

namespace {

TEST(MinContent, TheWidestPieceBetweenBreakOpportunities) {
  auto ts = make_fake_text_system();
  struct Case {
    std::string text;
    float width;
  } cases[] = {
      {"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", 10},  // one ideograph
      {"/usr/share/doc/readme.txt", 50},              // "readme.txt"
      {"hello wide world  ", 25},                     // spaces hang
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(shape_one(*ts, c.text, std::nullopt)->min_content_width, c.width) << c.text;
}

}  // namespace

namespace {

TEST(ShapeCache, ATextIsShapedOnceAndRewrappedPerWidth) {
  auto ts = make_fake_text_system();
  Line wide = shape_one(*ts, "hello world", std::nullopt);
  Line narrow = shape_one(*ts, "hello world", 40);
  EXPECT_EQ(narrow->wrap_boundaries, std::vector<size_t>{6});
  EXPECT_EQ(wide->layout, narrow->layout);
  ts->end_frame();
  EXPECT_EQ(shape_one(*ts, "hello world", 30)->layout, wide->layout);  // kept while used
  ts->end_frame();
  ts->end_frame();
  EXPECT_NE(shape_one(*ts, "hello world", 30)->layout, wide->layout);  // dropped when unused for a frame
}

}  // namespace
