// Whole-chart SVG output against stored files, and hostile sources through
// the engine's front door. Set NUV_UPDATE_GOLDEN=1 to rewrite the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "chart_test_util.h"
#include "plovex_diagrams/engine.h"

namespace pd = plovex_diagrams;
using namespace chart_test;

namespace {

// The name doubles as the stem of the stored file, so renaming an entry means renaming its file as
// well.
struct Golden {
  const char* name;
  const char* source;
};

// One source for each chart kind, with enough syntax to reach titles, labels and values. A changed
// source needs its stored file rewritten, or the comparison fails.
const Golden kGolden[] = {
    {"gantt", "gantt\n  title Release plan\n  dateFormat YYYY-MM-DD\n  section Build\n  Design :done, d1, 2024-01-01, 5d\n"
              "  Code :active, c1, after d1, 2w\n  section Ship\n  Review :crit, 3d\n  Launch :milestone, after c1, 0d\n"},
    {"pie", "pie showData title Pets\n  \"Dogs\" : 386\n  \"Cats\" : 85\n  \"Rats\" : 15\n"},
    {"kanban", "kanban\n  todo[Todo]\n    t1[Write docs]\n    t2[Fix bug]@{ priority: 'High', assigned: ana, ticket: T-1 }\n"
               "  done[Done]\n    t3[Release]\n"},
    {"packet", "packet-beta\n  title TCP\n  0-15: \"Source Port\"\n  16-31: \"Destination Port\"\n  +32: \"Sequence Number\"\n"
               "  64-67: Off\n  68: F\n"},
    {"quadrant", "quadrantChart\n  title Reach\n  x-axis Low --> High\n  y-axis Small --> Big\n  quadrant-1 Expand\n"
                 "  quadrant-3 Drop\n  Point A: [0.3, 0.6]\n  Point B: [0.8, 0.2]\n"},
    {"sankey", "sankey-beta\nA,B,10\nB,C,4\nB,D,6\nA,E,2\n"},
    {"treemap", "treemap-beta\n\"Section A\"\n    \"Leaf 1\": 12\n    \"Leaf 2\": 8\n\"Section B\"\n    \"Leaf 3\": 5\n\"Leaf 4\": 3\n"},
    {"xychart", "xychart-beta\n  title \"Sales\"\n  x-axis [jan, feb, mar]\n  y-axis \"Revenue\" 0 --> 100\n"
                "  bar [20, 45.5, 80]\n  line [10, 60, 30]\n"},
    {"radar", "radar-beta\n  title Skills\n  axis a[\"Speed\"], b[\"Power\"], c[\"Range\"], d[\"Stealth\"]\n"
              "  curve x[\"Ann\"]{4, 3, 5, 1}\n  curve y[\"Bo\"]{a: 2, b: 5, c: 1, d: 4}\n  max 5\n"},
    {"venn", "venn-beta\n  title Teams\n  set A[\"Front\"]:10\n  set B[\"Back\"]:8\n  set C[\"Ops\"]:5\n  union A,B[\"Full-Stack\"]\n"},
    {"treeview", "treeView-beta\n  src\n    main.cpp\n    util\n      a.h\n  README.md\n"},
};

// Binary mode keeps line ends as stored, since the comparison is byte for byte. A file that cannot
// be opened yields an empty string, so it shows up as a mismatch under the chart's name.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(ChartGolden, SvgOutput) {
  // Only the presence of the variable counts; a value of 0 also switches to rewriting.
  const bool update = std::getenv("NUV_UPDATE_GOLDEN") != nullptr;
  auto o = chart_options();
  for (const auto& g : kGolden) {
    auto svg = pd::render_svg(g.source, o);
    // Stops the test before *svg is read, since an error result holds no text.
    ASSERT_TRUE(svg) << g.name << ": " << svg.error().to_string();
    const std::string path = std::string(CHARTS_TEST_DATA) + "/" + g.name + ".svg";
    if (update) {
      // The temporary stream closes at the end of this statement, so the file is complete before
      // the next chart.
      std::ofstream(path, std::ios::binary) << *svg;
      // An update run compares nothing and so passes whatever was drawn; run again without the
      // variable to check the files.
      continue;
    }
    EXPECT_EQ(*svg, read_file(path)) << g.name;
  }
}

TEST(ChartDispatch, EveryChartKindRenders) {
  // Mostly bare headers, the smallest source of their kind. A packet needs at least one field, as
  // its parser reports a header alone as an unexpected end.
  struct Case {
    const char* text;
    pd::DiagramKind kind;
  } cases[] = {
      {"gantt", pd::DiagramKind::Gantt},          {"pie", pd::DiagramKind::Pie},
      {"kanban", pd::DiagramKind::Kanban},        {"packet\n0: a", pd::DiagramKind::Packet},
      {"quadrantChart", pd::DiagramKind::Quadrant}, {"sankey\nA,B,1", pd::DiagramKind::Sankey},
      {"treemap", pd::DiagramKind::Treemap},      {"xychart", pd::DiagramKind::XyChart},
      {"radar", pd::DiagramKind::Radar},          {"venn", pd::DiagramKind::Venn},
      {"treeView", pd::DiagramKind::TreeView},
  };
  auto o = chart_options();
  for (const auto& c : cases) {
    // Detection is checked apart from rendering, so a wrongly recognised header is told from a
    // failing renderer.
    EXPECT_EQ(pd::detect_kind(c.text), c.kind) << c.text;
    EXPECT_TRUE(pd::render(c.text, o)) << c.text;
  }
  // Metadata is masked in place: errors keep the positions of the text as written.
  auto e = pd::render("---\ntitle: x\n---\nsankey\nA,B,-1\n", o);
  ASSERT_FALSE(e);
  // The metadata lines take 4 + 9 + 4 = 17 characters and "sankey\n" takes 7, so the bad row
  // starts at 24. "A,B,-1" is 6 long and ends at 30. Cutting the metadata out instead of masking
  // it would report 7.
  EXPECT_EQ(e.error().start, 24u);
  EXPECT_EQ(e.error().end, 30u);
}

namespace {
bool finite_style(const pd::ShapeStyle& s) {
  // An unset number passes, since there is no value to be wrong.
  auto ok = [](std::optional<double> v) { return !v || std::isfinite(*v); };
  if (!ok(s.stroke_width) || !ok(s.opacity)) return false;
  if (s.dash_array)
    for (double d : *s.dash_array)
      if (!std::isfinite(d)) return false;
  return true;
}

bool all_finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Every coordinate, size and style number of the primitive is finite, and no
// number text reads "nan" or "inf".
bool finite_primitive(const pd::ScenePrimitive& p) {
  // The branch is picked at compile time from the variant's type, so each one may use fields the
  // other types lack. A primitive without a branch passes unchecked; a new kind with coordinates
  // needs its own.
  return std::visit(
      [](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, pd::Rect>) {
          return all_finite({v.cx, v.cy, v.width, v.height, v.rx, v.ry}) && finite_style(v.style);
        } else if constexpr (std::is_same_v<T, pd::Circle>) {
          return all_finite({v.cx, v.cy, v.r}) && finite_style(v.style);
        } else if constexpr (std::is_same_v<T, pd::Text>) {
          // Lowered in a copy so that "NaN" and "Infinity" match as well. The search looks for
          // substrings, so a label such as "info" would count as bad; sources in the table below
          // must avoid such names where they are drawn.
          std::string lower = v.text;
          // The parameter is unsigned char because tolower is undefined for negative values, which
          // the bytes of UTF-8 text can become as plain char.
          std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
          return all_finite({v.x, v.y, v.font.size}) && lower.find("nan") == std::string::npos &&
                 lower.find("inf") == std::string::npos;
        } else if constexpr (std::is_same_v<T, pd::Polygon>) {
          for (const auto& [x, y] : v.points)
            if (!all_finite({x, y})) return false;
          return finite_style(v.style);
        } else if constexpr (std::is_same_v<T, pd::Path>) {
          for (const auto& seg : v.segments) {
            // A second visit, over the segment types. Kinds with no coordinates listed here fall
            // through to true.
            bool ok = std::visit(
                [](const auto& s) -> bool {
                  using S = std::decay_t<decltype(s)>;
                  if constexpr (std::is_same_v<S, pd::MoveTo> || std::is_same_v<S, pd::LineTo>) return all_finite({s.x, s.y});
                  else if constexpr (std::is_same_v<S, pd::CubicTo>) return all_finite({s.x1, s.y1, s.x2, s.y2, s.x, s.y});
                  else if constexpr (std::is_same_v<S, pd::ArcTo>) return all_finite({s.rx, s.ry, s.x, s.y});
                  else return true;
                },
                seg);
            if (!ok) return false;
          }
          return finite_style(v.style);
        } else if constexpr (std::is_same_v<T, pd::Group>) {
          // Groups recurse, so a bad number is found at any depth. Children are checked in their
          // own coordinates and the transform separately; the two are not multiplied out.
          for (const auto& c : v.children)
            if (!finite_primitive(c)) return false;
          return all_finite({v.transform.a, v.transform.b, v.transform.c});
        } else {
          return true;
        }
      },
      p.value);
}
}  // namespace

// Hostile sources end quickly, with an error or with a scene whose numbers
// are all finite.
TEST(ChartHostile, BoundedAndFinite) {
  struct Case {
    std::string text;
    // True means render must return an error; false means it must return a scene, which then gets
    // checked.
    bool fails;
  };
  std::string deep_treemap = "treemap\n", deep_tree = "treeView\n", many_pie = "pie\n";
  // Each line is indented one step deeper than the last, two spaces for the treemap and one tab
  // for the tree, making chains 100 levels deep. Both must end in an error rather than in
  // unbounded recursion.
  for (int i = 0; i < 100; ++i) {
    deep_treemap += std::string(static_cast<std::size_t>(i) * 2, ' ') + "n" + std::to_string(i) + ": 1\n";
    deep_tree += std::string(static_cast<std::size_t>(i), '\t') + "n\n";
  }
  for (int i = 0; i < 20001; ++i) many_pie += "\"s\": 1\n";
  // 400 digits lie far beyond the largest double, about 1.8e308, so the text cannot be read as a
  // finite number.
  const std::string digits(400, '9');
  // The rows aim at the edges of the number types. 18446744073709551615 is the largest unsigned
  // 64-bit value, so adding it to start bit 1 would wrap to 0. 2147483647 weeks overflow 32-bit
  // day counts. Two finite values of 1e308 add up to infinity, and so does the distance from
  // -1e308 to 1e308. The kinds differ on purpose: sankey refuses 1e400 but accepts the word
  // infinity.
  const Case cases[] = {
      {"gantt\na :9999999-01-01, 1d\nb :-9999999-01-01, 1d\nc :2147483647w", false},
      {"gantt\na :2147483647-12-30, 2147483647d\nb :after a, 2147483647w", false},
      {"pie\n\"a\": 1e308\n\"b\": 1" + digits + "\n\"c\": " + digits + "\n", false},
      {"pie\n\"a\": 179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368\n\"b\": 1e308", false},
      {"pie\n\"a\": 1.7e308\n", false},
      {many_pie, true},
      {"packet\n0-18446744073709551615: all", true},
      {"packet\n+18446744073709551615: all", true},
      {"packet\n0: a\n+18446744073709551615: b", true},
      {"packet\n319999: last", false},
      {"quadrantChart\nA: [inf, 0.5]\nB: [0.5, nan]\nC: [1e-400, 0]", false},
      {"sankey\nA,B,1e308\nA,C,1e308\nB,C,1e308", false},
      {"sankey\nA,B,1e400", true},
      {"sankey\nA,B,infinity", false},
      {"sankey\nA,B,nan\nB,C,1", false},
      {deep_treemap, true},
      {"treemap\na: 1e308\nb: 1e308\nc: 1", false},
      {"treemap\na: -5\nb: 3\nc: 0", false},
      {"xychart\nbar [1.7e308, -1.7e308]", false},
      {"xychart\ny-axis -1e308 --> 1e308\nbar [1, 2]", false},
      {"xychart\ny-axis 1e300 --> 1.0000000000000001e300\nline [1e300]", false},
      {"xychart\ny-axis 5 --> -5\nbar [nan, inf]", false},
      {"radar\nticks 1000000\naxis a, b, c", true},
      {"radar\nticks 1000\naxis a, b, c\ncurve x{1e308, -1e308, 1}", false},
      {"radar\nmin -1.7e308\nmax 1.7e308\naxis a, b, c\ncurve x{1, 2, 3}", false},
      {"venn\nset A:0\nset B:0\nunion A,B[x]\nunion A[y]", false},
      {"venn\nset A:1e308\nset B:-1e308\nset C:" + digits + "\nunion A,B,C[z]", false},
      {deep_tree, true},
  };
  auto o = chart_options();
  for (const auto& c : cases) {
    auto scene = pd::render(c.text, o);
    // Some sources run to many thousand characters, so messages quote just the first 60.
    const std::string head = c.text.substr(0, 60);
    EXPECT_EQ(!scene, c.fails) << head;
    // An expected error ends the case here, as there is no scene to read.
    if (!scene) continue;
    EXPECT_TRUE(all_finite({scene->width, scene->height})) << head;
    // Limits the top-level items, so a short source cannot blow up into a huge scene; the contents
    // of groups are not counted.
    EXPECT_LT(scene->items.size(), 100000u) << head;
    std::size_t bad = 0;
    // Counting first gives one message per source instead of one for each bad item.
    for (const auto& item : scene->items) bad += !finite_primitive(item);
    EXPECT_EQ(bad, 0u) << head;
  }
}
