/*
 * Checks Gantt charts from source text to drawn scene: parse builds sections and tasks, day_number
 * and render place them on a day scale, and the helpers of chart_test_util.h read the shapes back.
 * The layout tests find shapes by fixed geometry, bars by a height of 24 and tick labels by y 32,
 * so a change to either size leaves the collected lists empty. Each test builds its own charts and
 * passes no state on.
 */
#include <gtest/gtest.h>

#include "chart_test_util.h"
#include "plovex_diagrams/charts/gantt.h"

namespace g = plovex_diagrams::gantt;
using g::GanttEnd;
using g::GanttStart;
using g::GanttTaskTag;
using namespace chart_test;

TEST(GanttParse, TaskLines) {
  using SK = GanttStart::Kind;
  using EK = GanttEnd::Kind;
  // After the leading tags, the number of fields decides their roles. A lone field is a start if
  // it reads as a date or as "after" with a name, otherwise an id, as with "3s", whose unit is not
  // a known one. Of two fields the first is an id unless it reads as a start; "2024-01-01, soon"
  // keeps neither. With three, id, start and end go by position, so "a, b, c" stores "b" and "c"
  // as dates unchecked, and a fourth field is dropped.
  struct Case {
    const char* line;
    std::string name;
    std::optional<std::string> id;
    std::vector<GanttTaskTag> tags;
    GanttStart start;
    GanttEnd end;
  } cases[] = {
      {"Task A :done, a1, 2024-01-01, 3d", "Task A", "a1", {GanttTaskTag::Done}, {SK::Date, "2024-01-01"}, {EK::Duration, "3d"}},
      {"Task B :after a1, 2d", "Task B", {}, {}, {SK::After, "a1"}, {EK::Duration, "2d"}},
      {"Task C :2024-01-05", "Task C", {}, {}, {SK::Date, "2024-01-05"}, {}},
      {"Task D :after a1, 2024-02-01", "Task D", {}, {}, {SK::After, "a1"}, {EK::Date, "2024-02-01"}},
      {"Task E :2024-01-01, soon", "Task E", {}, {}, {}, {}},
      {"Task F :x1, soon", "Task F", "x1", {}, {}, {}},
      {"Task G :x1, 2024-01-01, 2024-01-09, extra", "Task G", "x1", {}, {SK::Date, "2024-01-01"}, {EK::Date, "2024-01-09"}},
      {"Task H :a, b, c", "Task H", "a", {}, {SK::Date, "b"}, {EK::Date, "c"}},
      {"no colon here", "no colon here", {}, {}, {}, {}},
      {":x1", "", "x1", {}, {}, {}},
      {"T :Done, CRIT", "T", "Done", {}, {}, {}},
      {"T :after", "T", "after", {}, {}, {}},
      {"T :after  x", "T", {}, {}, {SK::After, "x"}, {}},
      {"T :crit, milestone, active, m1, 2024-01-01, 0d", "T", "m1",
       {GanttTaskTag::Crit, GanttTaskTag::Milestone, GanttTaskTag::Active}, {SK::Date, "2024-01-01"}, {EK::Duration, "0d"}},
      {"T :Café", "T", "Café", {}, {}, {}},
      {"T :3s", "T", "3s", {}, {}, {}},
  };
  for (const auto& c : cases) {
    g::GanttTask t = g::parse_task_line(c.line);
    EXPECT_EQ(t.name, c.name) << c.line;
    EXPECT_EQ(t.id, c.id) << c.line;
    // Tags match by exact case and keep their source order. "Done, CRIT" therefore gives no tags,
    // and "Done" becomes the id.
    EXPECT_EQ(t.tags, c.tags) << c.line;
    EXPECT_EQ(t.start, c.start) << c.line;
    EXPECT_EQ(t.end, c.end) << c.line;
  }
}

TEST(GanttParse, Classifiers) {
  struct Case {
    const char* text;
    bool duration, date;
  } cases[] = {
      {"3d", true, false},    {"12h", true, false},        {"1.5d", false, false},      {"3s", false, false},
      {"d", false, false},    {" 2w ", true, false},       {"2024/01/15", false, true}, {"01-02-2024", false, true},
      {"2024-1-1", false, true}, {"2024-01", false, false}, {"Café", false, false},     {"ab-cd-efgh", false, false},
  };
  for (const auto& c : cases) {
    // A duration is a whole number with its unit, blanks around it ignored; "1.5d" and a bare "d"
    // fail.
    EXPECT_EQ(g::looks_like_duration(c.text), c.duration) << c.text;
    // A date needs three numeric parts, joined by dashes or slashes. This is wider than what
    // day_number can place: "2024/01/15" passes here but gets day 0 there.
    EXPECT_EQ(g::looks_like_date(c.text), c.date) << c.text;
  }
  // Fields are trimmed and empty ones vanish, so a doubled comma does not shift the roles of later
  // fields.
  EXPECT_EQ(g::split_task_fields(" a, ,b ,,c "), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(GanttParse, Documents) {
  auto only_header = g::parse("%% c\n  gantt\n");
  ASSERT_TRUE(only_header);
  EXPECT_TRUE(only_header->sections.empty());
  EXPECT_EQ(only_header->date_format, "YYYY-MM-DD");
  EXPECT_FALSE(only_header->title);

  // The title may share the header's line. The excludes and todayMarker lines must not turn into
  // tasks, while "click a call f()" has no special meaning and becomes one.
  auto chart = g::parse(
      "gantt title Plan\r\n  dateFormat YYYY\n  axisFormat %d\n  excludes weekends\n  todayMarker off\n"
      "  first task\n  x\n  section Alpha\n  click a call f()\n  section\n  section Beta\n  b :1d\n");
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->title, "Plan");
  EXPECT_EQ(chart->date_format, "YYYY");
  EXPECT_EQ(chart->axis_format, "%d");
  ASSERT_EQ(chart->sections.size(), 4u);
  // Tasks ahead of the first section line go into a section whose name is unset. That differs from
  // a bare "section" line, which gives a section with an empty name.
  EXPECT_FALSE(chart->sections[0].name);
  ASSERT_EQ(chart->sections[0].tasks.size(), 2u);
  EXPECT_EQ(chart->sections[0].tasks[1].name, "x");
  EXPECT_EQ(chart->sections[1].name, "Alpha");
  EXPECT_EQ(chart->sections[1].tasks[0].name, "click a call f()");
  EXPECT_EQ(chart->sections[2].name, "");
  EXPECT_TRUE(chart->sections[2].tasks.empty());

  struct Bad {
    const char* text;
    // Errors are empty ranges, start equal to end, at the first text that is not the header.
    // Comments and blanks before it are skipped, so "%% only\n" fails at its end, 8, and "\n  pie"
    // at 3.
    std::size_t at;
  } bad[] = {{"", 0}, {"%% only\n", 8}, {"\n  pie", 3}, {"Gantt", 0}};
  for (const auto& b : bad) {
    auto r = g::parse(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().kind.tag, plovex_diagrams::ErrorTag::UnexpectedToken);
    EXPECT_EQ(r.error().start, b.at) << b.text;
    EXPECT_EQ(r.error().end, b.at) << b.text;
  }
}

TEST(GanttLayout, DayNumbers) {
  // Days count from 2000-01-01: 24 years of 365 days plus 6 leap days put 2024-01-01 at 8766.
  // Out-of-range months and days roll over, so month 13 is the next January and February 30, 2024
  // is March 1. Unreadable parts fall back to 2024, 1 and 1, while a text with fewer than three
  // dash-separated parts gives 0. "01-02-2024" reads as year 1, month 2, day 2024.
  struct Case {
    const char* text;
    std::int32_t day;
  } cases[] = {{"2000-01-01", 0},   {"2024-01-01", 8766}, {"2024-03-15", 8840}, {"2024/01/15", 0},
               {"01-02-2024", -730088 + 2023}, {"x-y-z", 8766}, {"2024-13-31", 8766 + 366 + 30},
               {"2024-02-30", 8766 + 31 + 29}, {"2024-0-1", 8766 - 31}, {"2024-01", 0},
               {"2024-01-01-09", 8766}, {"+2024-+1-+1", 8766}};
  for (const auto& c : cases) EXPECT_EQ(g::day_number(c.text), c.day) << c.text;
}

namespace {
struct Bar {
  double x0, x1;
};
// Rectangles carry their centre, so the edges lie half a width to each side. Milestones are
// polygons and do not show up here.
std::vector<Bar> bars(const plovex_diagrams::Scene& s) {
  std::vector<Bar> out;
  for (const auto& r : all_of<plovex_diagrams::Rect>(s))
    if (r.height == 24) out.push_back({r.cx - r.width / 2, r.cx + r.width / 2});
  return out;
}
}  // namespace

TEST(GanttLayout, ResolvesDaysAndTicks) {
  auto o = chart_options();
  // Durations: 36h = 2 days, 24h = 1, 30m = 1, 2w = 14; 0d draws one day.
  auto chart = g::parse("gantt\na :a1, 2024-01-01, 36h\nb :24h\nc :30m\nd :2w\ne :0d\nf :after a1, 1d\n");
  ASSERT_TRUE(chart);
  auto [scene, regions] = g::render(*chart, o);
  // span 2+1+1+14+1 = 19 days from day 8760; the time axis starts at left.
  const double left = 180, unit = 600.0 / 19;
  auto b = bars(scene);
  ASSERT_EQ(b.size(), 6u);
  EXPECT_DOUBLE_EQ(b[0].x0, left);
  EXPECT_DOUBLE_EQ(b[0].x1, left + 2 * unit);
  EXPECT_DOUBLE_EQ(b[3].x1 - b[3].x0, 14 * unit);
  EXPECT_DOUBLE_EQ(b[4].x1 - b[4].x0, unit);
  EXPECT_DOUBLE_EQ(b[5].x0, left + 2 * unit);  // after a1 follows a1's end
  // span 19 < 31: weekly ticks from Jan 1.
  auto t = texts(scene);
  EXPECT_NE(std::find(t.begin(), t.end(), "Jan 8"), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "Jan 15"), t.end());
  EXPECT_EQ(std::find(t.begin(), t.end(), "Jan 2"), t.end());
  // Regions: no named section, two per task.
  ASSERT_EQ(regions.size(), 12u);
  EXPECT_EQ(regions[1].kind, g::GanttRegion::Kind::Task);
  // The second region of the first task covers its bar: two days wide, like b[0].
  EXPECT_DOUBLE_EQ(regions[1].width, 2 * unit);
}

TEST(GanttLayout, TickLabelsAndExtents) {
  auto o = chart_options();
  // Both ends of the axis get a label, so a span of n days drawn daily has n + 1 ticks. Two empty
  // sections still get a one-day axis, and two tasks without times take one day each in turn. The
  // February rows check leap and common years.
  struct Case {
    const char* text;
    std::vector<std::string> ticks;
  } cases[] = {
      {"gantt\nsection A\nsection B", {"Jan 1", "Jan 2"}},
      {"gantt\na\nb", {"Jan 1", "Jan 2", "Jan 3"}},
      {"gantt\na :2024-03-15, 1d", {"Mar 15", "Mar 16"}},
      {"gantt\na :2024-12-31, 3d", {"Dec 31", "Jan 1", "Jan 2", "Jan 3"}},
      {"gantt\na :2024-02-27, 3d", {"Feb 27", "Feb 28", "Feb 29", "Mar 1"}},
      {"gantt\na :2025-02-27, 3d", {"Feb 27", "Feb 28", "Mar 1", "Mar 2"}},
  };
  for (const auto& c : cases) {
    auto chart = g::parse(c.text);
    ASSERT_TRUE(chart);
    auto scene = g::render_scene(*chart, o);
    std::vector<std::string> ticks;
    for (const auto& t : all_of<plovex_diagrams::Text>(scene))
      if (t.y == 32) ticks.push_back(t.text);
    EXPECT_EQ(ticks, c.ticks) << c.text;
  }
  // Tick steps: 7 days daily, 8 weekly, 400 every 90 days.
  struct Step {
    // Ticks start at day 0 and stop within the span: 30 days at a weekly step gives 0, 7, 14, 21
    // and 28, thus 5. At 31 days the step grows and 3 remain.
    int days;
    std::size_t ticks;
  } steps[] = {{7, 8}, {8, 2}, {30, 5}, {31, 3}, {400, 5}};
  for (const auto& s : steps) {
    auto chart = g::parse("gantt\na :2024-01-01, " + std::to_string(s.days) + "d");
    auto scene = g::render_scene(*chart, o);
    std::size_t n = 0;
    for (const auto& t : all_of<plovex_diagrams::Text>(scene)) n += t.y == 32;
    EXPECT_EQ(n, s.ticks) << s.days;
  }
  // A title at size 18: header 48, axis at 78, title at 27.2.
  auto titled = g::render_scene(*g::parse("gantt\ntitle T\na"), o);
  auto t = all_of<plovex_diagrams::Text>(titled);
  EXPECT_DOUBLE_EQ(t[0].y, 27.2);
  EXPECT_DOUBLE_EQ(all_of<plovex_diagrams::Path>(titled)[0].segments.size(), 2u);
  EXPECT_EQ(std::get<plovex_diagrams::MoveTo>(all_of<plovex_diagrams::Path>(titled)[0].segments[0]).y, 78);
  // A long task name widens the label column, never the axis.
  auto wide = g::render_scene(*g::parse("gantt\n" + std::string(40, 'w')), o);
  // The name is measured at size 18: 40 * 8.6 * 18 / 14 is about 442.3, which with the margins and
  // the 600-unit axis makes about 1090.3.
  EXPECT_DOUBLE_EQ(wide.width, 8 + 40 * 8.6 * 18 / 14 + 20 + 600 + 20);
  EXPECT_TRUE(g::render(*g::parse("gantt"), o).second.empty());
  EXPECT_EQ(g::render_scene(*g::parse("gantt"), o).width, 100);
}

TEST(GanttLayout, BarColours) {
  auto o = chart_options();
  // Tags have a rank when several are set: crit beats done, and done beats active. The alpha tells
  // the others apart: 140 for done, 255 for active, 200 for no tag.
  auto chart = g::parse("gantt\nsection S\na :crit, done, 1d\nb :done, active, 1d\nc :active, 1d\nd :1d\nm :milestone, 1d");
  auto scene = g::render_scene(*chart, o);
  std::vector<plovex_diagrams::Rgba> fills;
  for (const auto& r : all_of<plovex_diagrams::Rect>(scene))
    if (r.height == 24) fills.push_back(*r.style.fill);
  // Five tasks give four bars, since the milestone is drawn as the polygon checked below.
  ASSERT_EQ(fills.size(), 4u);
  EXPECT_EQ(fills[0], (plovex_diagrams::Rgba{0xdc, 0x3c, 0x3c, 255}));
  EXPECT_EQ(fills[1].a, 140);
  EXPECT_EQ(fills[2].a, 255);
  EXPECT_EQ(fills[3].a, 200);
  auto poly = all_of<plovex_diagrams::Polygon>(scene);
  ASSERT_EQ(poly.size(), 1u);
  // Points 1 and 3 are the right and left corners of the diamond, 0.8 * 24 = 19.2 apart.
  EXPECT_NEAR(poly[0].points[1].first - poly[0].points[3].first, 19.2, 1e-9);
}
