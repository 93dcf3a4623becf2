/*
 * Checks sankey and treemap charts from text to scene: which rows and items the parsers accept,
 * where errors are reported, and where the layout puts bars, bands and tiles. Most tests are
 * tables of inputs with expected results; geometry tests parse a short document, render it and
 * pick shapes out of the scene by type. Expected coordinates are worked out by hand from the plot
 * area and the sum of values, so a change to a margin, gap or font size shifts many of them
 * together. The local helpers flatten trees and bars into forms that are easy to compare.
 */
#include <gtest/gtest.h>

#include <limits>

#include "chart_test_util.h"
#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/charts/sankey.h"
#include "plovex_diagrams/charts/treemap.h"

namespace sk = plovex_diagrams::sankey;
namespace tm_ = plovex_diagrams::treemap;
using plovex_diagrams::ErrorTag;
using namespace chart_test;

TEST(SankeyParse, RowsAndErrors) {
  // Fields follow CSV quoting: a quoted comma belongs to the name, a doubled quote stands for one,
  // and quotes may open in the middle of a field, so a"b,c"d becomes ab,cd. Spaces around fields
  // are trimmed. An empty source name is allowed, -0 is not treated as negative, and repeated A,B
  // rows stay separate links.
  struct Case {
    const char* text;
    std::vector<sk::SankeyLink> links;
  } cases[] = {
      {"sankey-beta\nA,B,10", {{"A", "B", 10}}},
      {"%% flows\nsankey\n\"Big, Co\",B,5\n\"He said \"\"hi\"\"\",B,1", {{"Big, Co", "B", 5}, {"He said \"hi\"", "B", 1}}},
      {"sankey\n A , B , 5 \nA,B,1e3\nA,B,-0\n,B,+2\na\"b,c\"d,X,1", {{"A", "B", 5}, {"A", "B", 1000}, {"A", "B", -0.0}, {"", "B", 2}, {"ab,cd", "X", 1}}},
  };
  for (const auto& c : cases) {
    auto r = sk::parse(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->links, c.links) << c.text;
  }
  // A bad row is reported from the start of its line: "sankey-beta" and its newline take 12 bytes,
  // so the second line starts at 12. With CRLF both bytes count, which puts the fourth line at 13
  // + 7 + 7 = 27. A valid header with no rows after it gives UnexpectedEnd at the end of the text,
  // while an empty text gives UnexpectedToken.
  struct Bad {
    const char* text;
    ErrorTag tag;
    std::size_t start, end;
  } bad[] = {
      {"Sankey", ErrorTag::UnexpectedToken, 0, 6},
      {"%\nsankey", ErrorTag::UnexpectedToken, 0, 1},
      {"sankey-beta\nA,B,5 kg", ErrorTag::UnexpectedToken, 12, 20},
      {"sankey-beta\nA,B,", ErrorTag::UnexpectedToken, 12, 16},
      {"sankey-beta\n  A,B,-1", ErrorTag::UnexpectedToken, 12, 18},
      {"sankey-beta\nA,B,5,6", ErrorTag::UnexpectedToken, 12, 19},
      {"sankey-beta\nA;B;5", ErrorTag::UnexpectedToken, 12, 17},
      {"sankey-beta\n\"A,B,5", ErrorTag::UnexpectedToken, 12, 18},
      {"sankey-beta\nA,B,-inf", ErrorTag::UnexpectedToken, 12, 20},
      {"sankey-beta\nA,B,infinit", ErrorTag::UnexpectedToken, 12, 23},
      {"sankey-beta\r\nA,B,1\r\nC,D,1\r\nE,F,x", ErrorTag::UnexpectedToken, 27, 32},
      {"sankey\n%% only\n", ErrorTag::UnexpectedEnd, 15, 15},
      {"", ErrorTag::UnexpectedToken, 0, 0},
  };
  for (const auto& b : bad) {
    auto r = sk::parse(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().kind.tag, b.tag) << b.text;
    EXPECT_EQ(r.error().start, b.start) << b.text;
    EXPECT_EQ(r.error().end, b.end) << b.text;
  }
  EXPECT_EQ(sk::line_start_offset("a\r\nbb\nc", 2), 6u);
}

namespace {
// "name=value(children)" for a node list.
std::string outline(const std::vector<tm_::TreemapNode>& nodes) {
  std::string out;
  for (const auto& n : nodes) {
    out += n.name;
    if (n.value) out += "=" + plovex_diagrams::charts::shortest_number_text(*n.value);
    if (!n.children.empty()) out += "(" + outline(n.children) + ")";
    out += ";";
  }
  return out;
}
struct Bar {
  double x, top, bottom;
};
// Treats each rectangle in the scene as a node bar, in drawing order. x is the centre less 5,
// which is the left edge for a bar 10 wide.
std::vector<Bar> node_bars(const plovex_diagrams::Scene& s) {
  std::vector<Bar> out;
  for (const auto& r : all_of<plovex_diagrams::Rect>(s)) out.push_back({r.cx - 5, r.cy - r.height / 2, r.cy + r.height / 2});
  return out;
}
}  // namespace

TEST(SankeyLayout, ColumnsScaleAndBands) {
  auto o = chart_options();
  auto d = sk::parse("sankey\nA,B,10\nB,C,4\nB,D,6");
  auto scene = sk::render(*d, o);
  auto bars = node_bars(scene);
  ASSERT_EQ(bars.size(), 4u);
  // The plot runs from 20 to 380. The fullest column holds C and D with a gap of 12, so one unit
  // is (360 - 12) / 10 = 34.8 high. A is then 348 high and is centred, leaving 6 above and below.
  EXPECT_NEAR(bars[0].top, 26, 1e-9);
  EXPECT_NEAR(bars[0].bottom, 374, 1e-9);
  EXPECT_NEAR(bars[2].top, 20, 1e-9);
  // C is 4 * 34.8 = 139.2 high, and after the gap D fills 171.2 to 380.
  EXPECT_NEAR(bars[2].bottom, 159.2, 1e-9);
  EXPECT_NEAR(bars[3].top, 171.2, 1e-9);
  EXPECT_NEAR(bars[3].bottom, 380, 1e-9);
  const double l = 4 * 8.6 * 18 / 14;  // "A 10"
  EXPECT_DOUBLE_EQ(bars[0].x, 20 + l + 6);
  EXPECT_DOUBLE_EQ(bars[2].x, 20 + 550 + l + 6);
  EXPECT_DOUBLE_EQ(scene.width, l + 3 * 8.6 * 18 / 14 + 632);  // "A 10" and "C 4"
  EXPECT_EQ(texts(scene), (std::vector<std::string>{"A 10", "B 10", "C 4", "D 6"}));
  auto paths = all_of<plovex_diagrams::Path>(scene);
  ASSERT_EQ(paths.size(), 3u);
  // The first band carries 10 units, 10 * 34.8.
  EXPECT_NEAR(paths[0].style.stroke_width.value(), 348, 1e-9);
  EXPECT_EQ(paths[0].style.stroke->a, 100);

  // A self-link spans the whole band and runs backwards.
  auto self = sk::render(*sk::parse("sankey\nA,A,5"), o);
  auto sb = node_bars(self);
  EXPECT_NEAR(sb[0].top, 20, 1e-9);
  EXPECT_NEAR(sb[0].bottom, 380, 1e-9);
  // Cycles: B keeps column 0 and is listed before X.
  auto cyc = sk::render(*sk::parse("sankey\nA,B,1\nB,A,1\nX,A,1"), o);
  auto cb = node_bars(cyc);
  // Nodes come in order of first mention, A, B, X, so bars 1 and 2 are B and X.
  EXPECT_EQ(cb[1].x, cb[2].x);
  EXPECT_LT(cb[1].top, cb[2].top);
  // All values 0: bars of height 0, 12 apart, bands of width 1.
  auto zero = sk::render(*sk::parse("sankey\nA,B,0\nA,C,0"), o);
  auto zb = node_bars(zero);
  EXPECT_DOUBLE_EQ(zb[2].top - zb[1].top, 12);
  EXPECT_EQ(all_of<plovex_diagrams::Path>(zero)[0].style.stroke_width, 1);
  // A band is as wide as its own value, not as its source node: B passes on
  // only 1 of the 10 it receives.
  auto narrow = sk::render(*sk::parse("sankey\nA,B,10\nB,C,1"), o);
  auto nb = node_bars(narrow);
  auto np = all_of<plovex_diagrams::Path>(narrow);
  ASSERT_EQ(np.size(), 2u);
  EXPECT_NEAR(np[0].style.stroke_width.value(), nb[1].bottom - nb[1].top, 1e-9);
  EXPECT_NEAR(np[1].style.stroke_width.value(), nb[2].bottom - nb[2].top, 1e-9);
  // The largest column total is 10, so one unit is 360 / 10 = 36, the width of the band from B to
  // C.
  EXPECT_NEAR(np[1].style.stroke_width.value(), 36, 1e-9);
  // Labels round half to even.
  auto half = sk::render(*sk::parse("sankey\nA,B,2.5\nC,D,3.5"), o);
  EXPECT_EQ(texts(half), (std::vector<std::string>{"A 2", "B 2", "C 4", "D 4"}));
}

TEST(TreemapParse, ItemsAndTree) {
  auto d = tm_::parse("treemap-beta\n\"Section A\"\n    \"Leaf 1\": 12\n    \"Leaf 2\": 8\nLeaf, 10\nRatio: 3:2\n"
                      "Item: abc\nItem 1, x: 5\nLeaf:::hot\nLeaf: 5 :::hot\nclassDef hot fill:#f96\nFruits: 30\n    Apple: 1\n");
  ASSERT_TRUE(d);
  // The last colon or comma that leaves a number behind it splits off the value, so "Ratio: 3:2"
  // is named "Ratio: 3". With no number the whole text stays the name, as in "Item: abc". A
  // :::class suffix is removed and classDef lines make no node. Fruits loses its own 30 because it
  // has a child.
  EXPECT_EQ(outline(d->roots),
            "Section A(Leaf 1=12;Leaf 2=8;);Leaf=10;Ratio: 3=2;Item: abc;Item 1, x=5;Leaf;Leaf=5;Fruits(Apple=1;);");

  // Unit 2, levels 1, 2, 3; 3 spaces is level 1.
  auto levels = tm_::parse("treemap\nr\n  a\n    b\n      c\n   d");
  ASSERT_EQ(levels->roots.size(), 1u);
  ASSERT_EQ(levels->roots[0].children.size(), 2u);
  EXPECT_EQ(levels->roots[0].children[0].children[0].children[0].name, "c");
  // Roots at 4 and children at 8: base level 1.
  auto based = tm_::parse("treemap\n    r\n        c: 1\n    s: 2");
  EXPECT_EQ(based->roots.size(), 2u);
  // Levels 0, 2, 1: the level-2 item is dropped.
  auto dropped = tm_::parse("treemap\nr\n        x: 1\n    y: 2");
  ASSERT_EQ(dropped->roots.size(), 1u);
  // The indents 8 and 4 make the unit 4. x would skip level 1 and has no parent there, while y
  // still attaches to r.
  EXPECT_EQ(outline(dropped->roots), "r(y=2;);");
  EXPECT_TRUE(tm_::parse("treemap")->roots.empty());

  struct Bad {
    const char* text;
    std::size_t start, end;
  } bad[] = {{"graph TD", 0, 1}, {"", 0, 0}, {"classDef a b\n%% c", 0, 10}};
  for (const auto& b : bad) {
    auto r = tm_::parse(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().start, b.start) << b.text;
    EXPECT_EQ(r.error().end, b.end) << b.text;
  }
  auto inf = tm_::parse("treemap\nA: inf");
  ASSERT_EQ(inf->roots.size(), 1u);
  EXPECT_EQ(inf->roots[0].name, "A");
  // An infinite value is accepted and kept, so later steps can receive one.
  EXPECT_EQ(inf->roots[0].value, std::numeric_limits<double>::infinity());
}

TEST(TreemapLayout, SquarifiedTiles) {
  // The first case sums to 24 on 600 x 400, or 10000 square units per size unit. The two sixes
  // share a column 120000 / 400 = 300 wide, then 4 and 3 share a row 70000 / 300 = 233.33 high in
  // what remains. Tiles come back in input order even when a larger size is placed first, as with
  // 0.2 and 0.3. A size of 0 gets an all-zero tile.
  struct Case {
    std::vector<double> sizes;
    std::vector<tm_::Tile> tiles;
  } cases[] = {
      {{6, 6, 4, 3, 2, 2, 1},
       {{16, 16, 300, 200}, {16, 216, 300, 200}, {316, 16, 171.43, 233.33}, {487.43, 16, 128.57, 233.33},
        {316, 249.33, 120, 166.67}, {436, 249.33, 120, 166.67}, {556, 249.33, 60, 166.67}}},
      {{5, 5}, {{16, 16, 300, 400}, {316, 16, 300, 400}}},
      {{0.2, 0.3}, {{16, 256, 600, 160}, {16, 16, 600, 240}}},
      {{4, 0}, {{16, 16, 600, 400}, {0, 0, 0, 0}}},
      {{0, 0}, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    auto tiles = tm_::tile_level(c.sizes, {16, 16, 600, 400});
    ASSERT_EQ(tiles.size(), c.tiles.size());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      // The expected numbers are rounded to two decimals, hence the tolerance.
      EXPECT_NEAR(tiles[i].x, c.tiles[i].x, 0.01) << i;
      EXPECT_NEAR(tiles[i].y, c.tiles[i].y, 0.01) << i;
      EXPECT_NEAR(tiles[i].w, c.tiles[i].w, 0.01) << i;
      EXPECT_NEAR(tiles[i].h, c.tiles[i].h, 0.01) << i;
    }
  }
}

TEST(TreemapRender, SectionsLeavesAndLabels) {
  auto o = chart_options();
  auto scene = tm_::render(*tm_::parse("treemap\nA\n    B: 3\n    C: 1"), o);
  EXPECT_EQ(scene.width, 632);
  auto rects = all_of<plovex_diagrams::Rect>(scene);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].cx, 316);
  // The section's tile is 600 wide and is drawn 3 narrower, which leaves a gap between neighbours.
  EXPECT_EQ(rects[0].width, 597);
  EXPECT_EQ(rects[0].style.fill, (plovex_diagrams::Rgba{0xed, 0xf1, 0xf6, 255}));
  EXPECT_EQ(rects[1].style.stroke, (plovex_diagrams::Rgba{0xf2, 0x8e, 0x2c, 255}));
  // The children share the section's inner width of 592: B gets 3 of 4 parts, 444, and C gets 148.
  // Each is drawn 3 narrower.
  EXPECT_DOUBLE_EQ(rects[1].cx, 20 + 444.0 / 2);
  EXPECT_DOUBLE_EQ(rects[2].width, 148 - 3);
  auto t = all_of<plovex_diagrams::Text>(scene);
  ASSERT_GE(t.size(), 1u);
  // The section has no value of its own, so its label shows the sum of its children, 3 + 1.
  EXPECT_EQ(t[0].text, "A (4)");
  EXPECT_DOUBLE_EQ(t[0].x, 24);
  EXPECT_DOUBLE_EQ(t[0].y, 29.2);
  EXPECT_EQ(texts(scene), (std::vector<std::string>{"A (4)", "B", "3", "C", "1"}));
  EXPECT_EQ(t[1].font.size, 18);  // 370 * 0.25 bounded by 18

  // With a total of 0 there is no area to share out, so nothing is drawn.
  EXPECT_TRUE(tm_::render(*tm_::parse("treemap\na: 0\nb: 0"), o).items.empty());
  EXPECT_EQ(tm_::render(*tm_::parse("treemap"), o).width, 100);
  // A leaf too narrow for its name keeps the name, shortened with an ellipsis.
  auto narrow = tm_::render(*tm_::parse("treemap\n" + std::string(300, 'n') + ": 1"), o);
  auto narrow_texts = all_of<plovex_diagrams::Text>(narrow);
  ASSERT_GE(narrow_texts.size(), 1u);
  EXPECT_TRUE(narrow_texts[0].text.ends_with("\u2026")) << narrow_texts[0].text;
}
