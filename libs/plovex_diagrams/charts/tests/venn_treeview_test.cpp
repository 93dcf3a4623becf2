/*
 * Checks venn diagrams and tree views from text to scene. Venn tests cover label and size parsing,
 * default sizes, circle placement and the position of union labels, including sets of size zero or
 * less. Tree tests cover how indentation becomes nesting and how rows and connector lines are laid
 * out. In both, parse yields either a model, which is passed to render with chart_options(), or an
 * error whose start and end offsets are compared.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chart_test_util.h"
#include "plovex_diagrams/charts/treeview.h"
#include "plovex_diagrams/charts/venn.h"

namespace vn = plovex_diagrams::venn;
namespace tv = plovex_diagrams::treeview;
using namespace chart_test;

TEST(VennParse, SetsUnionsAndLabels) {
  // Label and size are each optional. "[ ]" gives a label that is present but empty, whereas an
  // unclosed bracket gives no label at all. A size that is not a number is left unset.
  struct LS {
    const char* text;
    vn::LabelAndSize out;
  } ls[] = {
      {"", {}},
      {"[\"Alpha\"]:5", {"Alpha", 5}},
      {"[Alpha] :5", {"Alpha", {}}},
      {"[ ]", {"", {}}},
      {"[open", {}},
      {": 20", {{}, 20}},
      {": x", {}},
      {"x", {}},
  };
  for (const auto& c : ls) EXPECT_EQ(vn::parse_label_and_size(c.text), c.out) << c.text;

  auto d = vn::parse(
      "%% c\nvenn-beta\ntitle \"Teams\"\nstyle A fill:red\ntext x\nset A[\"Alpha\"]:5\nset B: 20\nset C\n"
      "union A, B[\"Full-Stack\"]:8\nunion A,B [AB]\nunion \"A\", , C\nzz\n");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->title, "Teams");
  // B takes its id as its label, and C gets the default size 10. The style, text and zz lines add
  // nothing to the model.
  EXPECT_EQ(d->sets, (std::vector<vn::VennSet>{{"A", "Alpha", 5}, {"B", "B", 20}, {"C", "C", 10}}));
  ASSERT_EQ(d->unions.size(), 3u);
  EXPECT_EQ(d->unions[0], (vn::VennUnion{{"A", "B"}, "Full-Stack", 8}));
  // The default union size is 10 divided by the square of the number of names: 10 / 4 = 2.5 for
  // two. The union below it has three names, the empty one counted, and gives 10 / 9.
  EXPECT_EQ(d->unions[1].size, 2.5);
  EXPECT_EQ(d->unions[2].sets, (std::vector<std::string>{"\"A\"", "", "C"}));
  EXPECT_NEAR(d->unions[2].size, 10.0 / 9, 1e-12);

  // When a wrong line is found the range covers one character at the start of that line, with
  // indentation not skipped: "%% a\r\n" takes 6 bytes, so it is 6 to 7. A text with only comments
  // is reported over its whole length.
  struct Bad {
    const char* text;
    std::size_t start, end;
  } bad[] = {{"x", 0, 1}, {"a\r\n  b\r\nvenn", 0, 1}, {"%% a\r\n  set\r\nvenn", 6, 7}, {"", 0, 0}, {"%% venn", 0, 7}};
  for (const auto& b : bad) {
    auto r = vn::parse(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().start, b.start) << b.text;
    EXPECT_EQ(r.error().end, b.end) << b.text;
  }
}

TEST(VennRender, PlacementAndLabels) {
  auto o = chart_options();
  EXPECT_EQ(vn::render(*vn::parse("venn\ntitle T"), o).width, 100);

  auto two = vn::render(*vn::parse("venn\nset A:10\nset B:40\nunion A,B[AB]"), o);
  auto circles = all_of<plovex_diagrams::Circle>(two);
  ASSERT_EQ(circles.size(), 2u);
  // The area follows the size, so the radius follows its square root: 140 * sqrt(10 / 40) = 70.
  EXPECT_DOUBLE_EQ(circles[0].r, 70);
  EXPECT_DOUBLE_EQ(circles[1].r, 140);
  const double d = 0.65 * 210;
  EXPECT_DOUBLE_EQ(circles[1].cx - circles[0].cx, d);
  EXPECT_DOUBLE_EQ(two.width, d / 2 + 140 - (-d / 2 - 70) + 60);
  auto t = all_of<plovex_diagrams::Text>(two);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_LT(t[0].x, circles[0].cx);  // set labels pushed outwards
  EXPECT_GT(t[1].x, circles[1].cx);
  const double q = d * d;
  // The union label sits on the line through the two points where the circles cross. Here that is
  // about 14.4 to the right of A's centre, not halfway between the centres.
  EXPECT_NEAR(t[2].x, circles[0].cx + (70 * 70 + q - 140 * 140) / (2 * q) * d, 1e-9);
  EXPECT_EQ(t[2].font.size, 17);

  // A third set pushes the union label 20 away from it.
  auto three = vn::render(*vn::parse("venn\nset A\nset B\nset C\nunion A,B[AB]\nunion \"A\"[none]"), o);
  auto c3 = all_of<plovex_diagrams::Circle>(three);
  auto t3 = all_of<plovex_diagrams::Text>(three);
  // Three set labels and AB make four. Quotes stay part of a union's names, so "A" in quotes
  // matches no set and its label is not drawn.
  ASSERT_EQ(t3.size(), 4u);
  const double mx = (c3[0].cx + c3[1].cx) / 2, my = (c3[0].cy + c3[1].cy) / 2;
  EXPECT_NEAR(std::hypot(t3[3].x - mx, t3[3].y - my), 20, 1e-9);
  // Nine sets wrap the palette.
  std::string nine = "venn\n";
  for (int i = 0; i < 9; ++i) nine += "set S" + std::to_string(i) + "\n";
  auto c9 = all_of<plovex_diagrams::Circle>(vn::render(*vn::parse(nine), o));
  EXPECT_EQ(c9[8].style.stroke, c9[0].style.stroke);
}

// With no size above zero, scaling by the largest one has nothing to divide by. isfinite rejects
// both infinity and NaN, so it also catches the square root of a negative ratio.
TEST(VennRender, EmptySetsNeverDivideByZero) {
  auto o = chart_options();
  for (const char* text : {"venn\nset A:0\nset B:0\nset C:0\nunion A,B,C[all]\nunion A[one]",
                           "venn\nset A:-5\nset B:0\nunion A,B[ab]", "venn\nset A:0\nunion A[a]"}) {
    auto scene = vn::render(*vn::parse(text), o);
    for (const auto& t : all_of<plovex_diagrams::Text>(scene)) {
      EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y)) << text << " " << t.text;
    }
    EXPECT_TRUE(std::isfinite(scene.width) && std::isfinite(scene.height)) << text;
  }
}

namespace {
std::string outline(const std::vector<tv::TreeNode>& nodes) {
  std::string out;
  for (const auto& n : nodes) {
    out += n.label;
    if (!n.children.empty()) out += "(" + outline(n.children) + ")";
    out += ";";
  }
  return out;
}
}  // namespace

TEST(TreeViewParse, Outlines) {
  // The smallest indent is the unit, and depth is the indent divided by it, rounded down, so 3
  // spaces at unit 2 is depth 1. A line more than one level below its possible parent is dropped,
  // as is an indented line before the first root. Quotes are removed, and an empty label makes no
  // node.
  struct Case {
    const char* text;
    const char* outline;
  } cases[] = {
      {"treeView-beta\nroot\n  a\n   b\n  c", "root(a;b;c;);"},
      {"treeView\nr\n\ta\n\t\tb\n    c", "r(a(b;););"},  // tab unit 1: four spaces are depth 4, too deep
      {"treeView\n    early\nroot\n  child", "root(child;);"},
      {"treeView\nr\n    deep\n      deeper\n  kid", "r(kid;);"},
      {"treeView\n\"\"\n\"q\"\n%% c\n", "q;"},
      {"treeView", ""},
  };
  for (const auto& c : cases) {
    auto r = tv::parse(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(outline(r->roots), c.outline) << c.text;
  }
  struct Bad {
    const char* text;
    std::size_t start, end;
  } bad[] = {{"x\ntreeView", 0, 1}, {"%% a\r\n  tree\r\n", 6, 7}, {"", 0, 0}, {"\n\n", 0, 2}};
  for (const auto& b : bad) {
    auto r = tv::parse(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().start, b.start) << b.text;
    EXPECT_EQ(r.error().end, b.end) << b.text;
  }
}

TEST(TreeViewRender, RowsAndConnectors) {
  auto o = chart_options();
  EXPECT_EQ(tv::render(*tv::parse("treeView"), o).height, 50);
  auto scene = tv::render(*tv::parse("treeView\nparent\n  a\n  b\n    x\n  c"), o);
  // The deepest node, x, is at the third level, which gives the 3 steps of 24.
  EXPECT_EQ(scene.width, 3 * 24 + 32 + 200);
  EXPECT_EQ(scene.height, 22 * 5 + 32);
  auto paths = all_of<plovex_diagrams::Path>(scene);
  // Two nodes have children and need a vertical line, and four nodes have a parent and need a
  // branch.
  ASSERT_EQ(paths.size(), 2u + 4u);
  auto v0 = paths[0].segments;
  EXPECT_EQ(std::get<plovex_diagrams::MoveTo>(v0[0]).y, 38);
  // 115 is the middle of the fifth row: 16 + 4 * 22 + 11.
  EXPECT_EQ(std::get<plovex_diagrams::LineTo>(v0[1]).y, 22 * 4 + 27);  // to the third child, past b's child
  EXPECT_EQ(std::get<plovex_diagrams::MoveTo>(paths[1].segments[0]).x, 48);
  auto t = all_of<plovex_diagrams::Text>(scene);
  // Nodes with children are bold: parent and b, but not a.
  EXPECT_TRUE(t[0].font.bold);
  EXPECT_FALSE(t[1].font.bold);
  EXPECT_TRUE(t[2].font.bold);
  EXPECT_EQ(t[3].x, 24 * 2 + 16);
}
