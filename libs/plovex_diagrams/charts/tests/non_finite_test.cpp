#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "chart_test_util.h"
#include "plovex_diagrams/engine.h"

namespace pd = plovex_diagrams;
using namespace chart_test;

namespace {
std::size_t count_text(const pd::Scene& scene, const std::string& s) {
  auto t = texts(scene);
  return static_cast<std::size_t>(std::count(t.begin(), t.end(), s));
}
bool mentions_non_finite(const pd::Scene& scene) {
  for (std::string t : texts(scene)) {
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (t.find("nan") != std::string::npos || t.find("inf") != std::string::npos) return true;
  }
  return false;
}
}  // namespace

// inf, infinity and nan read as numbers, yet are never drawn nor counted in
// the scale; the values after them keep their own slots.
TEST(ChartNonFinite, ReadButNotDrawn) {
  auto o = chart_options();
  const double w = 500.0 / 3, cx0 = 60 + w / 2, cx2 = 60 + 2 * w + w / 2;
  struct Case {
    const char* source;
    std::size_t rects;                  // plot background included
    std::vector<double> circle_x;       // line points
    std::vector<double> bar_centre_x;   // bars, in slot order
    const char* top_tick;
  } cases[] = {
      {"xychart\nx-axis [a, b, c]\nbar [10, nan, 30]", 3, {}, {cx0, cx2}, "30"},
      {"xychart\nx-axis [a, b, c]\nbar [10, inf, 30]", 3, {}, {cx0, cx2}, "30"},
      {"xychart\nx-axis [a, b, c]\nbar [10, -Infinity, 30]", 3, {}, {cx0, cx2}, "30"},
      {"xychart\nx-axis [a, b, c]\nline [10, NaN, 30]", 1, {cx0, cx2}, {}, "30"},
      {"xychart\nline [nan, inf, infinity]", 1, {}, {}, "0"},
  };
  for (const auto& c : cases) {
    auto scene = pd::render(c.source, o);
    ASSERT_TRUE(scene) << c.source;
    auto rects = all_of<pd::Rect>(*scene);
    ASSERT_EQ(rects.size(), c.rects) << c.source;
    for (std::size_t i = 0; i < c.bar_centre_x.size(); ++i)
      EXPECT_NEAR(rects[i + 1].cx, c.bar_centre_x[i], w * 0.35) << c.source;
    auto circles = all_of<pd::Circle>(*scene);
    ASSERT_EQ(circles.size(), c.circle_x.size()) << c.source;
    for (std::size_t i = 0; i < circles.size(); ++i) EXPECT_DOUBLE_EQ(circles[i].cx, c.circle_x[i]) << c.source;
    EXPECT_EQ(count_text(*scene, c.top_tick), 1u) << c.source;
    EXPECT_FALSE(mentions_non_finite(*scene)) << c.source;
  }
  // A line broken by a missing value is two pieces, not one bridging it.
  auto line = pd::render("xychart\nline [1, nan, 3, 4]", o);
  ASSERT_TRUE(line);
  std::size_t moves = 0;
  for (const auto& p : all_of<pd::Path>(*line))
    for (const auto& seg : p.segments) moves += std::holds_alternative<pd::MoveTo>(seg) ? 1 : 0;
  EXPECT_GE(moves, 2u);

  // Sankey flows of non-finite size are read but neither drawn nor named.
  auto flows = pd::render("sankey\nA,B,5\nC,D,inf\nE,F,NaN\nA,G,Infinity", o);
  ASSERT_TRUE(flows);
  EXPECT_EQ(count_text(*flows, "A 5"), 1u);
  EXPECT_EQ(count_text(*flows, "B 5"), 1u);
  for (const char* gone : {"C", "D", "E", "F", "G"})
    for (const auto& t : texts(*flows)) EXPECT_NE(t.substr(0, 2), std::string(gone) + " ") << gone;
  EXPECT_FALSE(mentions_non_finite(*flows));
  auto none = pd::render("sankey\nA,B,nan", o);
  ASSERT_TRUE(none);
  EXPECT_TRUE(texts(*none).empty());

  // Treemap leaves of non-finite size keep their name but get no tile and
  // add nothing to their section's total.
  auto tiles = pd::render("treemap\nS\n  a: 10\n  b: nan\n  c: -inf\n  d: Infinity", o);
  ASSERT_TRUE(tiles);
  EXPECT_EQ(count_text(*tiles, "S (10)"), 1u);
  EXPECT_EQ(count_text(*tiles, "a"), 1u);
  for (const char* gone : {"b", "c", "d"}) EXPECT_EQ(count_text(*tiles, gone), 0u) << gone;
  EXPECT_EQ(all_of<pd::Rect>(*tiles).size(), 2u);
  EXPECT_FALSE(mentions_non_finite(*tiles));

  // Radar values of inf or nan, listed or keyed, leave their axis out of the
  // curve (no point at the centre, no dot) and out of the scale.
  for (const char* source :
       {"radar\naxis a, b, c, d\ncurve x{1, nan, 3, 2}", "radar\naxis a, b, c, d\ncurve x{a: 1, b: NaN, c: 3, d: 2}",
        "radar\naxis a, b, c, d\ncurve x{1, inf, 3, 2}", "radar\naxis a, b, c, d\ncurve x{a: 1, b: -Infinity, c: 3, d: 2}"}) {
    auto radar = pd::render(source, o);
    ASSERT_TRUE(radar) << source;
    auto polys = all_of<pd::Polygon>(*radar);
    ASSERT_EQ(polys.size(), 5u + 1u) << source;
    const auto& curve = polys.back().points;
    ASSERT_EQ(curve.size(), 3u) << source;
    for (const auto& [x, y] : curve) EXPECT_FALSE(std::abs(x - 230) < 1e-9 && std::abs(y - 230) < 1e-9) << source;
    EXPECT_NEAR(curve[0].second, 230 - 60, 1e-9) << source;  // a: 1 of 3
    EXPECT_NEAR(curve[1].second, 230 + 180, 1e-9) << source;  // c: 3, the top of the scale
    EXPECT_NEAR(curve[2].first, 230 - 120, 1e-9) << source;   // d: 2
    EXPECT_EQ(all_of<pd::Circle>(*radar).size(), 3u) << source;
    EXPECT_EQ(count_text(*radar, "3"), 1u) << source;
    EXPECT_FALSE(mentions_non_finite(*radar)) << source;
  }
}
