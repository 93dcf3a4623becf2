/*
 * Reads gantt text into a chart of sections and tasks, then lays it out as bars on an axis counted
 * in days. The parser goes line by line and keeps each task's start and end as text with a kind,
 * not as a date. The renderer turns them into day numbers in one pass in document order, so a task
 * can refer only to tasks above it. A second pass computes rows and bands, and the shapes and
 * regions are built from those. Day 0 is 2000-01-01 both when dates are read and when tick labels
 * are written, and the two must stay in step.
 */
#include "plovex_diagrams/charts/gantt.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::gantt {

using charts::trim;

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Signed 32-bit decimal: an optional sign, then digits only.
std::optional<std::int32_t> read_i32(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Catches an empty string as well as a lone sign.
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (!is_ascii_digit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
    // Stopping here keeps the 64-bit value from overflowing on long digit runs. The bound is one
    // above INT32_MAX so that -2147483648 still gets through; the positive 2147483648 is refused
    // by the range check below.
    if (v > 2147483648LL) return std::nullopt;
  }
  if (neg) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// Stores the section being built and leaves a fresh one in its place. A section with neither name
// nor tasks is dropped, which is what happens to the initial one when the text opens with a
// section line. A named section stays even without tasks.
void close_section(GanttChart& chart, GanttSection& current) {
  if (!current.tasks.empty() || current.name) chart.sections.push_back(std::move(current));
  current = GanttSection{};
}

// Matched as prefixes of a line. The shortest entries have 7 bytes, which is the length the parser
// checks first.
constexpr std::string_view kIgnoredSettings[] = {"excludes", "includes", "todayMarker", "inclusiveEndDates",
                                                 "topAxis",  "weekday",  "weekend",     "tickInterval"};

}  // namespace

// Blank pieces are dropped, so "a1, , 3d" gives two fields. The positions that parse_task_line
// works with therefore count only fields with content.
std::vector<std::string> split_task_fields(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    piece = trim(piece);
    if (!piece.empty()) out.emplace_back(piece);
    // The check comes after the piece is stored, so the text behind the last comma is kept too.
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Accepts one or more ASCII digits followed by exactly one of d, h, m or w: "3d" passes, while
// "d", "1.5d" and "3 d" do not.
bool looks_like_duration(std::string_view text) {
  text = trim(text);
  if (text.size() < 2) return false;
  char last = text.back();
  if (last != 'd' && last != 'h' && last != 'm' && last != 'w') return false;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (!is_ascii_digit(text[i])) return false;
  return true;
}

// Tests the shape only, not whether the date exists: at least 8 bytes, a '-' or '/', and four or
// more digits. "2024-1-5" just reaches the minimum length.
bool looks_like_date(std::string_view text) {
  text = trim(text);
  if (text.size() < 8) return false;
  if (text.find('-') == std::string_view::npos && text.find('/') == std::string_view::npos) return false;
  return std::count_if(text.begin(), text.end(), is_ascii_digit) > 3;
}

// Splits at the first colon into name and fields. Tags and the after reference are recognised at
// any position, and what remains is read by position. For "Build : crit, b1, after a1, 3d" the
// remaining fields are b1 and 3d, giving id b1, a start after a1 and a duration of 3d.
GanttTask parse_task_line(std::string_view line) {
  GanttTask task;
  std::size_t colon = line.find(':');
  // Without a colon the whole line is the name. Start and end stay Unspecified, which render reads
  // as one day starting where the previous task ended.
  if (colon == std::string_view::npos) {
    task.name = std::string(line);
    return task;
  }
  task.name = std::string(trim(line.substr(0, colon)));
  std::vector<std::string> fields = split_task_fields(trim(line.substr(colon + 1)));
  std::optional<std::string> after;
  std::vector<std::string> pos;
  // The loop order matters for repeated references: a later "after" field replaces an earlier one.
  for (auto& f : fields) {
    if (f == "done") task.tags.push_back(GanttTaskTag::Done);
    else if (f == "active") task.tags.push_back(GanttTaskTag::Active);
    else if (f == "crit") task.tags.push_back(GanttTaskTag::Crit);
    else if (f == "milestone") task.tags.push_back(GanttTaskTag::Milestone);
    else if (f.starts_with("after ")) after = std::string(trim(std::string_view(f).substr(6)));
    else pos.push_back(f);
  }
  // An Unspecified start is not an error; render puts such a task at the running end of the tasks
  // before it.
  auto a_or_nothing = [&] {
    if (after) return GanttStart{GanttStart::Kind::After, *after};
    return GanttStart{};
  };
  // One field read for its time meaning: a duration sets the end, a date the
  // start (or, after a reference, the end). Returns false for anything else.
  auto read_one = [&](const std::string& p) {
    if (looks_like_duration(p)) {
      task.end = {GanttEnd::Kind::Duration, p};
      task.start = a_or_nothing();
      return true;
    }
    if (looks_like_date(p)) {
      if (after) {
        task.start = {GanttStart::Kind::After, *after};
        task.end = {GanttEnd::Kind::Date, p};
      } else {
        task.start = {GanttStart::Kind::Date, p};
      }
      return true;
    }
    task.start = a_or_nothing();
    return false;
  };
  if (pos.empty()) {
    task.start = a_or_nothing();
  } else if (pos.size() == 1) {
    // A single field that is neither a duration nor a date is taken as the id. read_one has
    // already set the start by then.
    if (!read_one(pos[0])) task.id = pos[0];
  } else if (pos.size() == 2) {
    bool d1 = looks_like_date(pos[0]);
    bool u1 = looks_like_duration(pos[0]);
    bool d2 = looks_like_date(pos[1]);
    bool u2 = looks_like_duration(pos[1]);
    // With a date in front, the pair is a start and an end, and an after reference is not used.
    if (d1 && (d2 || u2)) {
      task.start = {GanttStart::Kind::Date, pos[0]};
      task.end = u2 ? GanttEnd{GanttEnd::Kind::Duration, pos[1]} : GanttEnd{GanttEnd::Kind::Date, pos[1]};
    } else if (d1 || u1) {
      task.start = a_or_nothing();
    } else {
      // The result of read_one can be ignored, since it sets the start even when it returns false.
      // The end then stays Unspecified.
      task.id = pos[0];
      read_one(pos[1]);
    }
  } else {
    // Three or more fields are read strictly as id, start date and end. Only the end is tested for
    // its shape, and fields past the third are ignored.
    task.id = pos[0];
    task.start = {GanttStart::Kind::Date, pos[1]};
    task.end = looks_like_duration(pos[2]) ? GanttEnd{GanttEnd::Kind::Duration, pos[2]}
                                           : GanttEnd{GanttEnd::Kind::Date, pos[2]};
  }
  return task;
}

// Fails only when the keyword is absent or there are too many tasks. Field texts are not validated
// here, so an odd date or an unknown reference shows up as a fallback in render.
std::expected<GanttChart, ParseError> parse(std::string_view text) {
  tokens::Cursor c(text);
  tokens::repeat(c);
  if (!c.starts_with("gantt")) return std::unexpected(ParseError::unexpected(c.pos, text));
  c.pos += 5;
  GanttChart chart;
  GanttSection current;
  std::size_t task_count = 0;
  for (;;) {
    tokens::repeat(c);
    if (c.at_end()) break;
    // Kept because c.pos moves on before the line is examined, and the limit error needs the
    // offset where the line began.
    std::size_t line_start = c.pos;
    std::size_t lf = text.find('\n', c.pos);
    std::string_view raw = text.substr(c.pos, lf == std::string_view::npos ? std::string_view::npos : lf - c.pos);
    // Advancing before the line is examined lets the blank-line continue below make progress.
    c.pos = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string_view line = trim(raw);
    if (line.empty()) continue;
    // The keyword tests are prefix tests and run before the task branch, so their order decides
    // how a line is read.
    if (line.size() >= 5 && line.starts_with("title")) {
      chart.title = std::string(trim(line.substr(5)));
    } else if (line.size() >= 10 && line.starts_with("dateFormat")) {
      chart.date_format = std::string(trim(line.substr(10)));
    } else if (line.size() >= 10 && line.starts_with("axisFormat")) {
      chart.axis_format = std::string(trim(line.substr(10)));
    } else if (line.size() >= 7 && line.starts_with("section")) {
      close_section(chart, current);
      current.name = std::string(trim(line.substr(7)));
    } else if (line.size() >= 7 && std::any_of(std::begin(kIgnoredSettings), std::end(kIgnoredSettings),
                                               [&](std::string_view k) { return line.starts_with(k); })) {
      // Accepted; these settings have no effect.
    } else {
      // Counting before storing means the first task over the limit ends the parse, and that task
      // is not added.
      if (++task_count > charts::kMaxItems)
        return std::unexpected(charts::limit_error("more than 20000 tasks", text, line_start));
      current.tasks.push_back(parse_task_line(line));
    }
  }
  // The last section has no section line after it to close it.
  close_section(chart, current);
  return chart;
}

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end of a year.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to get a floored 400-year
  // block.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 2000-01-01 becomes year 1999 with era 4 and day 146037 of the era, so the result is 584388 +
  // 146037 - 719468 = 10957.
  return era * 146097 + doe - 719468;
}

// The date of a day count from 1970-01-01: year, month 1-12, day 1-31.
void civil_from_days(std::int64_t z, std::int64_t& y, int& m, int& d) {
  // Reverses days_from_civil. For day 0, era is 4, doe 135080, yoe 369, doy 306 and mp 10, which
  // gives 1970-01-01.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Taking the leap days out before dividing by 365 keeps the last day of a leap year from
  // spilling into the next year.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

}  // namespace

// Expects year, month and day separated by '-'. Text behind a third dash is ignored, and fewer
// than three parts give day 0. A part that is not a number falls back on its own to 2024, 1 or 1.
// "2024-03-01" gives 8766 + 60 = 8826.
std::int32_t day_number(std::string_view text) {
  std::array<std::string_view, 3> parts;
  std::size_t count = 0;
  std::size_t start = 0;
  while (count < 3) {
    std::size_t dash = text.find('-', start);
    if (dash == std::string_view::npos) {
      parts[count++] = text.substr(start);
      break;
    }
    parts[count++] = text.substr(start, dash - start);
    start = dash + 1;
  }
  if (count < 3) return 0;
  std::int32_t year = read_i32(parts[0]).value_or(2024);
  std::int32_t month = read_i32(parts[1]).value_or(1);
  std::int32_t day = read_i32(parts[2]).value_or(1);
  // Calendar days: a month past 12 runs into the next years and a day past
  // the month's end into the next months. The count wraps at 32 bits.
  std::int64_t m0 = static_cast<std::int64_t>(month) - 1;
  // Floors the month offset to whole years, also below zero. Month 14 of 2023 has m0 = 13, so y
  // becomes 2024 and m0 ends as 1, February; month 0 becomes December of the year before.
  std::int64_t y = static_cast<std::int64_t>(year) + (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
  m0 -= (y - year) * 12;
  // The day is added as an offset from the first of the month, which is what lets it run past the
  // month's end.
  std::int64_t r = days_from_civil(y, static_cast<int>(m0) + 1, 1) - days_from_civil(2000, 1, 1) +
                   (static_cast<std::int64_t>(day) - 1);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(r)));
}

namespace {

// The days a task covers, with end exclusive. The entries follow document order across all
// sections.
struct Resolved {
  std::int64_t start = 0, end = 0;
};

// Splits off the last character as the unit; the loop steps back over UTF-8 continuation bytes so
// that a multi-byte character stays whole. A missing or unreadable number counts as 1.
std::int64_t duration_days(std::string_view t) {
  t = trim(t);
  if (t.empty()) return 1;
  std::size_t last = t.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(t[last]) & 0xC0) == 0x80) --last;
  std::string_view unit = t.substr(last);
  std::int64_t n = read_i32(t.substr(0, last)).value_or(1);
  // Hours round up to whole days, so 24h is 1 day and 36h is (36 + 23) / 24 = 2.
  if (unit == "h") return (n + 23) / 24;
  if (unit == "m") return 1;
  if (unit == "w") return 7 * n;
  return n;
}

const Rgba kSectionColours[4] = {charts::rgb(0x4e79a7), charts::rgb(0xf28e2c), charts::rgb(0x59a14f),
                                 charts::rgb(0xe15759)};

std::string tick_label(std::int64_t d) {
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  std::int64_t year = 0;
  int month = 1, day = 1;
  // Shifts from day 0 at 2000-01-01 back to the 1970 count that civil_from_days expects.
  civil_from_days(d + days_from_civil(2000, 1, 1), year, month, day);
  return std::string(kMonths.substr(static_cast<std::size_t>(month - 1) * 3, 3)) + " " + std::to_string(day);
}

bool has_tag(const GanttTask& t, GanttTaskTag tag) {
  return std::find(t.tags.begin(), t.tags.end(), tag) != t.tags.end();
}

}  // namespace

// Works in three stages: resolve days, compute the geometry, then push shapes and regions. Task
// regions carry the task's position counted over all sections.
std::pair<Scene, std::vector<GanttRegion>> render(const GanttChart& chart, const RenderOptions& options) {
  std::vector<GanttRegion> regions;
  if (chart.sections.empty()) return {charts::empty_scene(), regions};

  // Resolve every task to a start and an end day (64-bit, so nothing wraps).
  std::vector<Resolved> days;
  // try_emplace keeps the first entry, so with duplicate ids or names a reference means the
  // earliest task.
  std::unordered_map<std::string, std::int64_t> end_by_id, end_by_name;
  std::int64_t prev = 0;
  for (const auto& section : chart.sections) {
    for (const auto& task : section.tasks) {
      // An Unspecified start, or a reference that matches nothing above, keeps this value.
      std::int64_t s = prev;
      if (task.start.kind == GanttStart::Kind::Date) {
        s = day_number(task.start.text);
      } else if (task.start.kind == GanttStart::Kind::After && !days.empty()) {
        // An id wins over a name when both match.
        if (auto it = end_by_id.find(task.start.text); it != end_by_id.end()) s = it->second;
        else if (auto jt = end_by_name.find(task.start.text); jt != end_by_name.end()) s = jt->second;
      }
      std::int64_t f = s + 1;
      // The end date is the bar's right edge, so that day itself is not covered: 2024-01-01 to
      // 2024-01-03 gives two days.
      if (task.end.kind == GanttEnd::Kind::Date) f = day_number(task.end.text);
      else if (task.end.kind == GanttEnd::Kind::Duration) f = s + duration_days(task.end.text);
      // Each task lasts at least one day, even when the end date is not after the start. This also
      // keeps the overall span at 1 or more once there are tasks.
      std::int64_t e = std::max(f, s + 1);
      days.push_back({s, e});
      if (task.id) end_by_id.try_emplace(*task.id, e);
      end_by_name.try_emplace(task.name, e);
      prev = f;
    }
  }
  // Used when the chart has sections but no tasks, so the axis still has a length to divide by.
  std::int64_t min = 0, max = 1;
  if (!days.empty()) {
    min = days[0].start;
    max = days[0].end;
    for (const auto& d : days) {
      min = std::min(min, d.start);
      max = std::max(max, d.end);
    }
  }
  std::int64_t span = std::max<std::int64_t>(max - min, 1);

  const double ts = options.text_size(2), ss = options.text_size(3), xs = options.text_size(4),
               hs = options.text_size(6);
  const Rgba text_colour = options.colour(2), axis_colour = options.colour(3);
  const Rgba grid = options.colour(22);
  // A minimum that grows to fit the widest section or task name; everything right of the labels
  // shifts with it.
  double label_col = 160;
  for (const auto& section : chart.sections) {
    if (section.name) label_col = std::max(label_col, 12 + charts::text_width(*section.name, ss));
    for (const auto& task : section.tasks) label_col = std::max(label_col, 8 + charts::text_width(task.name, ts));
  }
  const double h0 = chart.title ? hs + 30 : 20;
  const double left = label_col + 20, right = left + 600, width = right + 20, axis_y = h0 + 30;
  // Maps min to the left edge and max to 600 units further right. With a span of 30 days, one day
  // is 20 units wide.
  auto x_of = [&](std::int64_t d) { return left + static_cast<double>(d - min) / static_cast<double>(span) * 600; };

  // Points into the caller's chart, so rows must not outlive this call.
  struct Row {
    const GanttTask* task;
    std::size_t index, section;
    double x0, x1, cy;
  };
  struct Band {
    double top, bottom;
  };
  std::vector<Row> rows;
  std::vector<Band> bands;
  double y = axis_y;
  // Has to advance in the same order as the resolving pass, because it indexes days.
  std::size_t doc_index = 0;
  for (std::size_t k = 0; k < chart.sections.size(); ++k) {
    const auto& section = chart.sections[k];
    double top = y;
    // A named section reserves 20 units for its heading above the first row.
    double r = section.name ? y + 20 : y;
    for (const auto& task : section.tasks) {
      const Resolved& d = days[doc_index];
      // Rows are 30 apart and bars 24 high, centred 12 below the row's top.
      rows.push_back({&task, doc_index, k, x_of(d.start), x_of(d.end), r + 12});
      ++doc_index;
      r += 30;
    }
    // The band reaches 5 below the last row and the next one starts at r + 10, leaving a gap of 5.
    bands.push_back({top, r + 5});
    y = r + 10;
  }
  const double height = y + 20, grid_bottom = height - 20;

  // The step grows with the span: 45 days give 14, so ticks fall at 0, 14, 28 and 42 days from
  // min. The doubling that follows keeps the tick count within kMaxGanttTicks on very long charts.
  std::int64_t step = span < 8 ? 1 : span < 31 ? 7 : span < 91 ? 14 : span < 366 ? 30 : 90;
  while (span / step + 1 > charts::kMaxGanttTicks) step *= 2;
  std::vector<std::int64_t> ticks;
  for (std::int64_t d = min; d <= max; d += step) ticks.push_back(d);

  Scene scene;
  scene.width = width;
  scene.height = height;
  if (chart.title)
    scene.push(charts::text_at(TextAnchor::Middle, width / 2, 0.4 * hs + 20, *chart.title, hs, text_colour, true));
  for (std::size_t k = 0; k < chart.sections.size(); ++k) {
    // The four colours repeat, so the fifth section looks like the first. Bars use the same index
    // and match their band.
    const Rgba colour = kSectionColours[k % 4];
    const Band& b = bands[k];
    scene.push(charts::rect_at((20 + width) / 2, (b.top + b.bottom) / 2, width - 20, b.bottom - b.top, 0,
                               charts::fill_style(charts::with_alpha(colour, 0x12))));
    if (chart.sections[k].name)
      scene.push(charts::text_at(TextAnchor::Start, 24, b.top + 11, *chart.sections[k].name, ss, colour, true));
  }
  scene.push(charts::line_path(left, axis_y, right, axis_y, charts::stroke_style(axis_colour, 1)));
  scene.push(charts::line_path(right, axis_y, right, grid_bottom, charts::stroke_style(charts::with_alpha(grid, 100), 0.5)));
  scene.push(charts::line_path(left, axis_y, left, grid_bottom, charts::stroke_style(charts::with_alpha(grid, 100), 0.5)));
  for (std::int64_t d : ticks) {
    double x = x_of(d);
    scene.push(charts::line_path(x, axis_y - 4, x, axis_y + 4, charts::stroke_style(axis_colour, 1)));
    scene.push(charts::text_at(TextAnchor::Middle, x, h0 + 12, tick_label(d), xs, text_colour, false));
  }
  // A separate loop, so the dashed grid lines come after all tick marks and labels in the scene.
  for (std::int64_t d : ticks) {
    double x = x_of(d);
    ShapeStyle st = charts::stroke_style(charts::with_alpha(grid, 60), 0.5);
    st.dash_array = std::vector<double>{4, 3};
    scene.push(charts::line_path(x, axis_y, x, grid_bottom, std::move(st)));
  }
  for (const Row& row : rows) {
    const Rgba base = kSectionColours[row.section % 4];
    // Only one fill applies when a task has several tags: Crit wins over Done, and Done over
    // Active.
    Rgba fill = has_tag(*row.task, GanttTaskTag::Crit) ? charts::rgb(0xdc3c3c)
                : has_tag(*row.task, GanttTaskTag::Done)   ? charts::with_alpha(base, 140)
                : has_tag(*row.task, GanttTaskTag::Active) ? charts::with_alpha(base, 255)
                                                            : charts::with_alpha(base, 200);
    if (has_tag(*row.task, GanttTaskTag::Milestone)) {
      // The diamond sits midway between start and end, so a longer milestone moves to the right.
      double xm = (row.x0 + row.x1) / 2;
      Polygon p;
      p.points = {{xm, row.cy - 9.6}, {xm + 9.6, row.cy}, {xm, row.cy + 9.6}, {xm - 9.6, row.cy}};
      p.style = charts::fill_stroke_style(fill, base, 1);
      scene.push(std::move(p));
    } else {
      // Keeps bars visible on long axes. Centring on x0 + w / 2 leaves the left edge on the start
      // day even when the width is raised.
      double w = std::max(row.x1 - row.x0, 2.0);
      scene.push(charts::rect_at(row.x0 + w / 2, row.cy, w, 24, 3, charts::fill_style(fill)));
    }
    scene.push(charts::text_at(TextAnchor::End, left - 8, row.cy, row.task->name, ts, text_colour, false));
  }

  for (std::size_t k = 0; k < chart.sections.size(); ++k)
    if (chart.sections[k].name)
      regions.push_back({GanttRegion::Kind::Section, k, (20 + width) / 2, bands[k].top + 10, width - 20, 20});
  for (const Row& row : rows) {
    // Each task gets two regions with the same index, one over its label from x = 20 to left - 8
    // and one over its bar.
    regions.push_back({GanttRegion::Kind::Task, row.index, (20 + left - 8) / 2, row.cy, left - 28, 24});
    // The minimum here is 4, wider than the drawn minimum of 2, and it is centred on the middle of
    // the bar.
    regions.push_back({GanttRegion::Kind::Task, row.index, (row.x0 + row.x1) / 2, row.cy,
                       std::max(row.x1 - row.x0, 4.0), 24});
  }
  return {std::move(scene), std::move(regions)};
}

Scene render_scene(const GanttChart& chart, const RenderOptions& options) { return render(chart, options).first; }

}  // namespace plovex_diagrams::gantt
