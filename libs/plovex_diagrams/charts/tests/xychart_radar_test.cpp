/*
 * Checks xy charts and radar charts from text to scene. Parser tests compare axes, series, curves
 * and error offsets; render tests work out expected positions from fixed margins and a scale from
 * values to pixels. Much of the xy part concerns limits: ticks for huge or infinite ranges, and
 * bars and lines cut where values leave the axis range. The radar part checks that values are
 * matched to axes and held between the centre and the outer ring.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chart_test_util.h"
#include "plovex_diagrams/charts/radar.h"
#include "plovex_diagrams/charts/xychart.h"

namespace xy = plovex_diagrams::xychart;
namespace rd = plovex_diagrams::radar;
using namespace chart_test;

TEST(XyParse, AxesAndSeries) {
  using K = xy::XyAxis::Kind;
  // Brackets in the right order make a categorical axis, whose empty entries are dropped; anything
  // else is a range. Each bound is read separately, so one may be missing while the other is kept,
  // and a bound that is nan or infinite is left unset. Words before the numbers become the title,
  // with or without quotes.
  struct Axis {
    const char* text;
    xy::XyAxis axis;
  } axes[] = {
      {" \"Month\" [jan, \"feb\", , mar] ", {K::Categorical, "Month", {"jan", "feb", "mar"}, {}, {}}},
      {"[a]", {K::Categorical, {}, {"a"}, {}, {}}},
      {"\"Month\" 1 --> 12", {K::Range, "Month", {}, 1, 12}},
      {"Revenue 0 --> 500", {K::Range, "Revenue", {}, 0, 500}},
      {"0 --> 500", {K::Range, {}, {}, 0, 500}},
      {"\"Only\"", {K::Range, "Only", {}, {}, {}}},
      {"Big Words --> x", {K::Range, "Big Words", {}, {}, {}}},
      {"\"T\" --> +5", {K::Range, "T", {}, {}, 5}},
      {"Revenue nan --> inf", {K::Range, "Revenue", {}, {}, {}}},
      {"-Infinity --> 5", {K::Range, {}, {}, {}, 5}},
      {"a ] [", {K::Range, "a ] [", {}, {}, {}}},
      {"", {K::Range, {}, {}, {}, {}}},
  };
  for (const auto& a : axes) EXPECT_EQ(xy::parse_axis(a.text), a.axis) << a.text;

  {
    // Unreadable pieces are dropped; inf and nan keep their place as NaN.
    auto sales = xy::parse_series(" \"Sales\" [10, x, 30, -Inf, 1e999, NaN, 5]", false);
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->name, "Sales");
    // Seven entries leave five values: x and 1e999, which is too large for a double, are both
    // dropped, so later values move up.
    ASSERT_EQ(sales->values.size(), 5u);
    EXPECT_EQ(sales->values[0], 10);
    EXPECT_EQ(sales->values[1], 30);
    EXPECT_TRUE(std::isnan(sales->values[2]));
    EXPECT_TRUE(std::isnan(sales->values[3]));
    EXPECT_EQ(sales->values[4], 5);
  }
  EXPECT_FALSE(xy::parse_series("no brackets", true));
  EXPECT_FALSE(xy::parse_series("] [", true));

  auto chart = xy::parse("%% c\nxychart-beta horizontal\nhorizontal\ntitles s\nbarchart [1]\nline [2, 3]\nx-axis [a, b]\nzz\n");
  ASSERT_TRUE(chart);
  EXPECT_TRUE(chart->horizontal);
  // Keywords match as prefixes: after "title", the line "titles s" leaves "s s", and "barchart"
  // becomes a bar series named chart.
  EXPECT_EQ(chart->title, "s s");
  ASSERT_EQ(chart->series.size(), 2u);
  EXPECT_EQ(chart->series[0].name, "chart");
  EXPECT_TRUE(chart->series[1].is_line);
  auto bad = xy::parse("\n  chart");
  ASSERT_FALSE(bad);
  // The newline and two spaces are skipped, so the offset points at the c.
  EXPECT_EQ(bad.error().start, 3u);
}

TEST(XyRender, TicksAndLabels) {
  struct Case {
    double lo, hi;
    std::vector<double> ticks;
  } cases[] = {
      {0, 0.55, {0, 0.1, 0.2, 0.3, 0.4, 0.5}},
      {0, 0, {0}},
      {0, 500, {0, 100, 200, 300, 400, 500}},
      {-7, 33, {-0, 10, 20, 30}},
      {5, -std::numeric_limits<double>::infinity(), {5}},
  };
  // The comparison is exact, so a tick of 0.3 has to be the double nearest to 0.3; adding 0.1
  // three times would give a slightly larger number. -0 and 0 compare equal, which is why the sign
  // is checked through tick_label below.
  for (const auto& c : cases) EXPECT_EQ(xy::value_ticks(c.lo, c.hi), c.ticks) << c.lo << " " << c.hi;
  for (double t : xy::value_ticks(-0.5, 0.55)) EXPECT_NE(xy::tick_label(t), "-0");
  // Huge bounds next to a tiny span still end.
  EXPECT_LE(xy::value_ticks(1e300, 1e300 * (1 + 1e-15)).size(), 1000u);
  // The difference of these bounds, 2e308, overflows to infinity, and the tick count must still be
  // limited.
  EXPECT_LE(xy::value_ticks(-1e308, 1e308).size(), 1000u);
  struct Label {
    double v;
    const char* text;
  } labels[] = {{0, "0"}, {0.1, "0.1"}, {0.25, "0.2"}, {2, "2"}, {-3, "-3"}, {1.05, "1.1"}};
  // One decimal is kept, and none for whole numbers. 0.25 is an exact tie and goes to the even
  // digit, while 1.05 is stored slightly above the tie and becomes 1.1.
  for (const auto& l : labels) EXPECT_EQ(xy::tick_label(l.v), l.text) << l.v;
}

TEST(XyRender, SlotsBarsAndLines) {
  auto o = chart_options();
  // No statements: one tick 0 at the bottom, no slot labels.
  auto bare = xy::render(*xy::parse("xychart"), o);
  EXPECT_EQ(texts(bare), (std::vector<std::string>{"0"}));
  EXPECT_EQ(bare.height, 60 + 300 + 60);

  auto c = xy::parse("xychart-beta\ntitle T\nx-axis \"Month\" 1 --> 12\ny-axis Revenue 0 --> 500\nbar [100, -50]\n"
                     "bar [200, 300]\nline [500, 0, 7]");
  auto scene = xy::render(*c, o);
  const double top = 60 + 20 + 18, bottom = top + 300;
  EXPECT_EQ(scene.height, bottom + 60);
  auto t = texts(scene);
  for (const char* s : {"T", "Revenue", "Month", "1", "2", "0", "500"})
    EXPECT_NE(std::find(t.begin(), t.end(), s), t.end()) << s;
  EXPECT_EQ(std::find(t.begin(), t.end(), "3"), t.end());  // slots follow the first series
  auto rects = all_of<plovex_diagrams::Rect>(scene);
  // -50 lies below the axis range 0 to 500: its bar is cut off at the plot's
  // foot, so nothing of it is drawn below the axis.
  ASSERT_EQ(rects.size(), 1u + 3u);
  // Two slots share a plot 500 wide. The bars take 70 % of a slot, split between the two bar
  // series; the line series takes no share: 0.7 * 250 / 2 = 87.5.
  const double w = 250, sub = 0.7 * w / 2;
  // The first bar's centre is 60 + 125 - 87.5 + 43.75 = 141.25, and the second series sits 87.5
  // further right.
  EXPECT_DOUBLE_EQ(rects[1].cx, 60 + w / 2 - 0.35 * w + sub / 2);
  EXPECT_DOUBLE_EQ(rects[1].width, 0.9 * sub);
  EXPECT_DOUBLE_EQ(rects[1].height, 60);  // 100 of 500 over 300
  EXPECT_DOUBLE_EQ(rects[2].cx, 60 + w / 2 - 0.35 * w + sub + sub / 2);
  for (const auto& r : rects) {
    EXPECT_GE(r.cy - r.height / 2, top - 1e-9);
    EXPECT_LE(r.cy + r.height / 2, bottom + 1e-9);
  }

  // Values past the top of the range: bars end at the plot's top, and the
  // line is cut where it leaves the plot and starts again where it comes back.
  auto over = xy::render(*xy::parse("xychart\ntitle T\nx-axis [a, b, c]\ny-axis V 0 --> 10\nbar [5, 50, 5]\nline [5, 50, 5]"), o);
  for (const auto& r : all_of<plovex_diagrams::Rect>(over)) {
    EXPECT_GE(r.cy - r.height / 2, top - 1e-9);
    EXPECT_LE(r.cy + r.height / 2, bottom + 1e-9);
  }
  auto lines = all_of<plovex_diagrams::Path>(over);
  // The line with three points becomes two pieces, each with a move and a line, so four segments
  // identify it among the other paths.
  auto line = std::find_if(lines.begin(), lines.end(), [](const auto& p) { return p.segments.size() == 4; });
  ASSERT_NE(line, lines.end());
  for (const auto& segment : line->segments) {
    // A segment type without a y yields 0, which lies above the plot's top at 98 and therefore
    // fails the check below.
    const double y = std::visit([](const auto& s) -> double {
      if constexpr (requires { s.y; }) return s.y;
      else return 0.0;
    }, segment);
    EXPECT_GE(y, top - 1e-9);
    EXPECT_LE(y, bottom + 1e-9);
  }
  EXPECT_EQ(all_of<plovex_diagrams::Circle>(over).size(), 2u);  // the point at 50 is off the plot
  auto circles = all_of<plovex_diagrams::Circle>(scene);
  // The third value, 7, has no slot, because the first series has only two values.
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_DOUBLE_EQ(circles[0].cy, top);
  EXPECT_EQ(circles[0].style.fill, (plovex_diagrams::Rgba{0xe1, 0x57, 0x59, 255}));

  // Small values: the value span 0.55 fills only part of the plot height.
  auto small = xy::render(*xy::parse("xychart\nbar [0.5, 0.2]"), o);
  auto sr = all_of<plovex_diagrams::Rect>(small);
  // 150 is 0.5 of the plot height 300. Stretching the span 0.55 over the full height would give
  // about 272.7.
  EXPECT_DOUBLE_EQ(sr[1].height, 150);
  // Nine series wrap the palette.
  std::string nine = "xychart\n";
  for (int i = 0; i < 9; ++i) nine += "bar [1]\n";
  auto ns = all_of<plovex_diagrams::Rect>(xy::render(*xy::parse(nine), o));
  // Rectangle 0 is not a bar, so indices 1 and 9 are the first and ninth series.
  EXPECT_EQ(ns[9].style.fill, ns[1].style.fill);
}

TEST(RadarParse, Statements) {
  auto c = rd::parse(
      "radar-beta\ntitle \"Skills\"\nticks +3\nmin -1\nmax 10\ngraticule circle\nshowLegend\n"
      "axis a[\"Speed\"], b, [x], c[[Power]]\ncurve one[\"One\"]{1, x, 3}\ncurve two{c: 2, a: 1, zz: 5}\n"
      "curve bad{a: 1,}\ncurve none\nab\n");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->title, "Skills");
  EXPECT_EQ(c->ticks, 3u);
  EXPECT_EQ(c->min, -1);
  EXPECT_EQ(c->max, 10);
  EXPECT_EQ(c->graticule, rd::Graticule::Circle);
  // An entry without an id, such as [x], is dropped, and b uses its id as its label.
  EXPECT_EQ(c->axes, (std::vector<rd::RadarAxis>{{"a", "Speed"}, {"b", "b"}, {"c", "Power"}}));
  ASSERT_EQ(c->curves.size(), 2u);
  // An unreadable positional value becomes 0 and keeps its place, so the 3 still belongs to the
  // third axis.
  EXPECT_EQ(c->curves[0], (rd::RadarCurve{"one", "One", {1, 0, 3}}));
  // Named values are put in axis order: a is 1, b is missing and becomes 0, c is 2, and zz names
  // no axis. The curves bad, with its trailing comma, and none, without braces, are left out
  // entirely.
  EXPECT_EQ(c->curves[1], (rd::RadarCurve{"two", "two", {1, 0, 2}}));

  auto early = rd::parse("radar\ncurve e{a: 1}\naxis a, b\nticks 0\n");
  // Names are looked up among the axes declared so far, so a curve with named values needs its
  // axis line first.
  EXPECT_TRUE(early->curves[0].values.empty());
  // A count of 0 is raised to 1, whereas a negative, malformed or overflowing count leaves the
  // default of 5.
  EXPECT_EQ(early->ticks, 1u);
  for (const char* t : {"radar\nticks -3", "radar\nticks 3x", "radar\nticks 99999999999999999999"})
    EXPECT_EQ(rd::parse(t)->ticks, 5u) << t;

  struct Bad {
    const char* text;
    std::size_t start, end;
  } bad[] = {{"x\nradar", 0, 1}, {"rad", 0, 1}, {"", 0, 0}, {"%% a\n%% b", 0, 9}};
  for (const auto& b : bad) {
    auto r = rd::parse(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().start, b.start) << b.text;
    EXPECT_EQ(r.error().end, b.end) << b.text;
  }
  auto crlf = rd::parse("%% c\r\n\r\nbad\r\nradar");
  ASSERT_FALSE(crlf);
  EXPECT_EQ(crlf.error().start, 8u);
}

TEST(RadarRender, GeometryScaleAndLegend) {
  auto o = chart_options();
  EXPECT_EQ(rd::render(*rd::parse("radar\naxis a, b"), o).width, 100);

  auto one = rd::render(*rd::parse("radar\naxis a, b, c, d\ncurve x{0, 0, 0, 0}"), o);
  EXPECT_EQ(one.width, 460);
  EXPECT_EQ(one.height, 460);
  auto t = texts(one);
  // Scale values of 0.2 ... 1 written with no decimals, ties to even.
  EXPECT_EQ(std::vector<std::string>(t.begin() + 4, t.end()), (std::vector<std::string>{"0", "0", "1", "1", "1"}));
  auto anchors = all_of<plovex_diagrams::Text>(one);
  // Axes go clockwise from the top: the first label is centred above, the second starts to the
  // right of the chart and the fourth ends to its left.
  EXPECT_EQ(anchors[0].anchor, plovex_diagrams::TextAnchor::Middle);
  EXPECT_EQ(anchors[1].anchor, plovex_diagrams::TextAnchor::Start);
  EXPECT_EQ(anchors[3].anchor, plovex_diagrams::TextAnchor::End);
  // Five rings for the default tick count, plus one curve.
  EXPECT_EQ(all_of<plovex_diagrams::Polygon>(one).size(), 5u + 1u);

  auto two = rd::render(*rd::parse("radar\ntitle T\nmax 10\naxis a, b, c\ncurve p{20, -5, 5}\ncurve q{1, 2, 3, 4}"), o);
  EXPECT_EQ(two.width, 580);
  // The title moves the centre down from 230 to 280, and 230 remains below it. The extra 120 of
  // width makes room for the legend.
  EXPECT_EQ(two.height, 280 + 230);
  auto polys = all_of<plovex_diagrams::Polygon>(two);
  // The five rings are drawn first, so the curves start at index 5. The outer ring has radius 180,
  // and the lower bound is 0 even though a value is -5.
  const auto& p = polys[5].points;
  EXPECT_NEAR(p[0].second, 280 - 180, 1e-9);  // above max: outer ring
  EXPECT_NEAR(p[1].first, 230, 1e-9);         // below min: centre
  EXPECT_EQ(polys[6].points.size(), 4u);      // extra values continue around
  auto legend = all_of<plovex_diagrams::Rect>(two);
  ASSERT_EQ(legend.size(), 2u);
  EXPECT_EQ(legend[1].cy - legend[0].cy, 20);
  EXPECT_EQ(legend[0].cy, 280 - 174);
}
