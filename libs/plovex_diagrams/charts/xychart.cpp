/*
 * Reads chart text line by line into an XyChart and draws that model as a Scene around a plot 500
 * wide and 300 high. Reading passes over lines it does not know and fails only on a wrong header
 * or too many values. Drawing first settles the value range, from the y-axis bounds or else the
 * data, and then places ticks, bars and lines with one shared value-to-height mapping and one set
 * of slot centres, so that they line up. NaN marks a missing value throughout: it holds a slot but
 * takes no part in the range or the shapes.
 */
#include "plovex_diagrams/charts/xychart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::xychart {

namespace {

// The part of the segment from a to b that lies between the heights top and
// bottom, or nothing when it lies wholly outside.
std::optional<std::pair<std::pair<double, double>, std::pair<double, double>>> clip_to_band(
    std::pair<double, double> a, std::pair<double, double> b, double top, double bottom) {
  // t runs from 0 at a to 1 at b, and each edge narrows t0..t1. With a = (0, 0), b = (10, 100),
  // top = 50 and bottom = 400, the top edge raises t0 to 0.5 and t1 stays 1, so the piece runs
  // from (5, 50) to (10, 100).
  double t0 = 0, t1 = 1;
  const double dy = b.second - a.second;
  // Each edge as "inside when inside_a + t * inside_d >= 0".
  const std::pair<double, double> edges[] = {{a.second - top, dy}, {bottom - a.second, -dy}};
  for (const auto& [inside_a, inside_d] : edges) {
    // A level segment never crosses an edge, so it is wholly inside or outside it; dividing by its
    // zero slope would give no usable t.
    if (inside_d == 0) {
      if (inside_a < 0) return std::nullopt;
      continue;
    }
    const double t = -inside_a / inside_d;
    if (inside_d > 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  // The segment enters the band only after it has left it, so no part lies inside.
  if (t0 > t1) return std::nullopt;
  auto at = [&](double t) {
    return std::pair{a.first + (b.first - a.first) * t, a.second + dy * t};
  };
  return std::pair{at(t0), at(t1)};
}

}  // namespace

using charts::trim;
using charts::trim_unquote;
using charts::unquote;

namespace {

// Keeps "no title" or "no name" distinct from an empty one: empty text becomes an absent value.
std::optional<std::string> non_empty(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return std::string(s);
}

// Calls f for every piece between commas, empty ones included: "1,,2" gives "1", "" and "2", and
// an empty text gives one empty piece. The callers decide what to do with empty pieces.
template <class F>
void for_each_piece(std::string_view s, F f) {
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = s.find(',', start);
    f(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return;
    start = comma + 1;
  }
}

}  // namespace

// A "[" with a "]" somewhere after it makes the axis categorical; anything else is read as a
// range, with "-->" between its bounds. Without an arrow the whole text is the title and both
// bounds stay absent, which leaves the range to the data.
XyAxis parse_axis(std::string_view text) {
  std::string_view s = trim(text);
  XyAxis axis;
  std::size_t o = s.find('[');
  if (o != std::string_view::npos && s.find(']', o) != std::string_view::npos) {
    std::size_t c = s.rfind(']');
    axis.kind = XyAxis::Kind::Categorical;
    axis.title = non_empty(trim_unquote(s.substr(0, o)));
    for_each_piece(s.substr(o + 1, c - o - 1), [&](std::string_view piece) {
      std::string_view p = trim_unquote(piece);
      if (!p.empty()) axis.categories.emplace_back(p);
    });
    return axis;
  }
  axis.kind = XyAxis::Kind::Range;
  std::size_t arrow = s.find("-->");
  if (arrow == std::string_view::npos) {
    axis.title = non_empty(unquote(s));
    return axis;
  }
  std::string_view left = trim(s.substr(0, arrow));
  std::string_view right = trim(s.substr(arrow + 3));
  std::optional<std::string_view> min_text;
  // A minimum may follow the title in the same text. A quoted title ends at the last quote, so
  // digits inside the quotes stay part of it. Without quotes only a last word that reads as a
  // number is the minimum: "Speed 10 --> 20" gives the title "Speed" and 10..20, while "Top speed
  // --> 20" keeps both words as the title and has no minimum.
  if (std::size_t q = left.rfind('"'); q != std::string_view::npos) {
    axis.title = non_empty(trim_unquote(left.substr(0, q + 1)));
    std::string_view rest = trim(left.substr(q + 1));
    if (!rest.empty()) min_text = rest;
  } else if (std::size_t sp = left.rfind(' ');
             sp != std::string_view::npos && charts::read_any_number(left.substr(sp + 1))) {
    min_text = left.substr(sp + 1);
    axis.title = std::string(unquote(left.substr(0, sp)));
  } else if (charts::read_any_number(left)) {
    min_text = left;
  } else {
    axis.title = std::string(unquote(left));
  }
  // inf and nan are numbers here, but an infinite or NaN bound is left absent.
  if (min_text) axis.min = charts::read_number(*min_text);
  axis.max = charts::read_number(right);
  return axis;
}

// Returns nothing unless a "[" is followed by a "]", and the caller then adds no series. Text
// before the bracket is the name. A piece that does not read as a number is left out and takes no
// slot.
std::optional<XySeries> parse_series(std::string_view text, bool is_line) {
  std::string_view s = trim(text);
  std::size_t o = s.find('[');
  if (o == std::string_view::npos) return std::nullopt;
  std::size_t c = s.rfind(']');
  if (c == std::string_view::npos || c < o) return std::nullopt;
  XySeries series;
  series.is_line = is_line;
  series.name = non_empty(trim_unquote(s.substr(0, o)));
  for_each_piece(s.substr(o + 1, c - o - 1), [&](std::string_view piece) {
    // A non-finite value keeps its slot (as NaN) so later values stay in
    // their own categories; it is never drawn.
    if (auto v = charts::read_any_number(trim(piece)))
      series.values.push_back(std::isfinite(*v) ? *v : std::numeric_limits<double>::quiet_NaN());
  });
  return series;
}

std::expected<XyChart, ParseError> parse(std::string_view text) {
  tokens::Cursor c(text);
  tokens::repeat(c);
  XyChart chart;
  // The longer header is tried first because the shorter one is its prefix and would leave "-beta"
  // behind as chart text.
  if (c.starts_with("xychart-beta")) c.pos += 12;
  else if (c.starts_with("xychart")) c.pos += 7;
  else return std::unexpected(ParseError::unexpected(c.pos, text));
  while (c.peek() == ' ' || c.peek() == '\t') ++c.pos;
  if (c.starts_with("horizontal")) {
    c.pos += 10;
    chart.horizontal = true;
  } else if (c.starts_with("vertical")) {
    c.pos += 8;
  }
  std::size_t items = 0;
  for (;;) {
    tokens::repeat(c);
    if (c.at_end()) break;
    std::size_t line_start = c.pos;
    std::size_t lf = text.find('\n', c.pos);
    std::string_view line =
        trim(text.substr(c.pos, lf == std::string_view::npos ? std::string_view::npos : lf - c.pos));
    // The cursor moves past the line before it is examined, so each pass makes progress whichever
    // branch is taken.
    c.pos = lf == std::string_view::npos ? text.size() : lf + 1;
    // The shortest keyword, "bar", has three letters.
    if (line.size() < 3) continue;
    std::optional<XySeries> series;
    if (line.size() >= 5 && line.starts_with("title")) {
      chart.title = std::string(trim_unquote(line.substr(5)));
    } else if (line.size() >= 6 && line.starts_with("x-axis")) {
      chart.x_axis = parse_axis(line.substr(6));
      items += chart.x_axis.categories.size();
    } else if (line.size() >= 6 && line.starts_with("y-axis")) {
      chart.y_axis = parse_axis(line.substr(6));
      items += chart.y_axis.categories.size();
    } else if (line.size() >= 4 && line.starts_with("line")) {
      series = parse_series(line.substr(4), true);
    } else if (line.starts_with("bar")) {
      series = parse_series(line.substr(3), false);
    }
    if (series) {
      // The extra one per series makes series without values count too, so they cannot pile up
      // beyond the limit.
      items += series->values.size() + 1;
      chart.series.push_back(std::move(*series));
    }
    // Checked after each line, so reading stops at the line that crosses the limit and the error
    // points at its start. Categories of an axis given again are added to the count, though the
    // later axis replaces the earlier one.
    if (items > charts::kMaxItems)
      return std::unexpected(charts::limit_error("more than 20000 values", text, line_start));
  }
  return chart;
}

// Aims at about five intervals, with a step of 1, 2, 5 or 10 times a power of ten. For 0..110 the
// raw step is 22, m is 10 and r is 2.2, so the step is 20 and the ticks are 0, 20, 40, 60, 80 and
// 100. An empty, reversed, NaN or infinite span gives the single tick lo.
std::vector<double> value_ticks(double lo, double hi) {
  const double span = hi - lo;
  if (!(span > 0) || !std::isfinite(span)) return {lo};
  const double raw = span / 5;
  const double m = std::pow(10.0, std::floor(std::log10(raw)));
  const double r = raw / m;
  const double step = r < 1.5 ? m : r < 3.5 ? 2 * m : r < 7.5 ? 5 * m : 10 * m;
  // Repeated adding gathers rounding errors; this slack of a hundredth of a step keeps a tick that
  // should fall exactly on lo or hi.
  const double eps = step / 100;
  std::vector<double> ticks;
  // Starts at the multiple of the step at or below lo, so ticks fall on round values; one that
  // lies below lo is skipped in the loop.
  double t = std::floor(lo / step) * step;
  for (int guard = 0; t <= hi + eps && guard < 4 * charts::kMaxValueTicks; ++guard) {
    if (t >= lo - eps) {
      // Rounding to ten decimals removes noise such as 0.30000000000000004. When the scaling
      // overflows, the value is used as it is.
      const double scaled = t * 1e10;
      // "+ 0.0" turns a negative zero from the stepping into zero.
      ticks.push_back((std::isfinite(scaled) ? charts::round_half_away(scaled) / 1e10 : t) + 0.0);
      if (ticks.size() >= static_cast<std::size_t>(charts::kMaxValueTicks)) break;
    }
    const double next = t + step;
    if (!(next > t)) break;  // the step no longer moves the value
    t = next;
  }
  return ticks;
}

std::string tick_label(double tick) {
  if (tick == std::trunc(tick)) return charts::whole_number_text(tick);
  return charts::one_decimal_text(tick);
}

Scene render(const XyChart& chart, const RenderOptions& options) {
  const double title_size = options.text_size(6), axis_title_size = options.text_size(3),
               tick_size = options.text_size(4);
  const Rgba text_colour = options.colour(2), axis_colour = options.colour(3);
  // Heights grow downwards, so top is the smaller number. A title pushes the plot down by 20 plus
  // its text size.
  const double top = 60 + (chart.title ? 20 + title_size : 0), bottom = top + 300;
  Scene scene;
  scene.width = 590;
  scene.height = bottom + 60;

  double smallest = std::numeric_limits<double>::infinity(), largest = -std::numeric_limits<double>::infinity();
  for (const auto& s : chart.series)
    for (double v : s.values) {
      if (std::isnan(v)) continue;
      smallest = std::min(smallest, v);
      largest = std::max(largest, v);
    }
  const bool range_y = chart.y_axis.kind == XyAxis::Kind::Range;
  // Without bounds the range includes zero and ends a tenth above the largest value: 20 and 100
  // give 0 to 110. With no values at all, lo is 0 and hi is minus infinity, which still draws one
  // tick at 0.
  const double lo = range_y && chart.y_axis.min ? *chart.y_axis.min : std::min(0.0, smallest);
  const double hi = range_y && chart.y_axis.max ? *chart.y_axis.max : 1.1 * largest;
  const double span = hi - lo;
  // A span below 1 is drawn at the scale of 1, which also rules out dividing by zero. NaN needs
  // its own case because std::max would hand it back.
  const double scale = std::isnan(span) ? 1 : std::max(span, 1.0);
  // Values far outside the axis range (or a range too wide to subtract) are
  // kept to a band around the plot instead of reaching infinity.
  auto y_of = [&](double v) {
    const double y = bottom - (v - lo) / scale * 300;
    if (std::isnan(y)) return bottom;
    return std::clamp(y, top - 1e9, bottom + 1e9);
  };

  if (chart.title)
    scene.push(charts::text_at(TextAnchor::Middle, 295, (20 + title_size) / 2 + 5, *chart.title, title_size,
                               text_colour, true));
  scene.push(charts::rect_at(310, top + 150, 500, 300, 0, charts::fill_style(Rgba{0xf5, 0xf5, 0xfa, 200})));
  scene.push(charts::line_path(60, top, 60, bottom, charts::stroke_style(axis_colour, 1)));
  // The y-axis title stands left of the widest tick label, and the drawing
  // moves right (at the end) when the two do not fit left of the axis.
  double widest_tick = 0;
  for (double tick : value_ticks(lo, hi)) {
    const double y = y_of(tick);
    scene.push(charts::line_path(55, y, 60, y, charts::stroke_style(axis_colour, 1)));
    ShapeStyle grid = charts::stroke_style(charts::with_alpha(options.colour(22), 0x50), 0.5);
    grid.dash_array = std::vector<double>{4, 3};
    scene.push(charts::line_path(60, y, 560, y, std::move(grid)));
    std::string label = tick_label(tick);
    widest_tick = std::max(widest_tick, measure_label(label, kDefaultMetrics, tick_size).width);
    scene.push(charts::text_at(TextAnchor::End, 51, y, std::move(label), tick_size, text_colour, false));
  }
  double leftmost = 51 - widest_tick;
  if (range_y && chart.y_axis.title) {
    // Turned by 90 degrees, the title takes up its text height sideways. With labels 40 wide and
    // half = 7, leftmost is 11, x becomes 0 and leftmost drops to -7, so the drawing later moves
    // right by 11.
    const double half = measure_label(*chart.y_axis.title, kDefaultMetrics, axis_title_size).height / 2;
    const double x = std::min(15.0, leftmost - 4 - half);
    leftmost = std::min(leftmost, x - half);
    scene.push(charts::rotated(-90, x, top + 150,
                               charts::text_at(TextAnchor::Middle, x, top + 150, *chart.y_axis.title, axis_title_size,
                                               text_colour, false)));
  }
  scene.push(charts::line_path(60, bottom, 560, bottom, charts::stroke_style(axis_colour, 1)));

  std::vector<std::string> slot_labels;
  // At least one slot is kept, as the slot width divides by this number. A range x-axis is
  // numbered 1, 2, 3 and so on, by the length of the first series.
  std::size_t slots = 1;
  if (chart.x_axis.kind == XyAxis::Kind::Categorical) {
    slot_labels = chart.x_axis.categories;
    slots = std::max<std::size_t>(slot_labels.size(), 1);
  } else {
    slots = std::max<std::size_t>(chart.series.empty() ? 1 : chart.series[0].values.size(), 1);
    for (std::size_t i = 1; i <= slots; ++i) slot_labels.push_back(std::to_string(i));
  }
  const double w = 500 / static_cast<double>(slots);
  auto cx = [&](std::size_t i) { return 60 + w * static_cast<double>(i) + w / 2; };
  // A category name wider than its slot is wrapped, then drawn smaller, then
  // shortened, within two lines below the axis, so that neighbours never
  // meet and the first and last stay inside the drawing.
  const double one_line = measure_text("X", kDefaultMetrics, tick_size).height;
  for (std::size_t j = 0; j < slot_labels.size(); ++j) {
    scene.push(charts::line_path(cx(j), bottom, cx(j), bottom + 5, charts::stroke_style(axis_colour, 1)));
    FittedText fit = fit_text(slot_labels[j], std::max(w - 4, 8.0), 2 * one_line - 2, tick_size, 0.6 * tick_size);
    if (fit.text == slot_labels[j] && fit.size == tick_size) {
      scene.push(charts::text_at(TextAnchor::Middle, cx(j), bottom + 17, slot_labels[j], tick_size, text_colour, false));
      continue;
    }
    // Lines up the top of a refitted name with that of a plain one, so that extra lines grow
    // downwards, away from the axis.
    const double y = bottom + 17 - one_line / 2 + fit.measured.height / 2;
    scene.push(charts::text_at(TextAnchor::Middle, cx(j), y, std::move(fit.text), fit.size, text_colour, false));
  }
  if (chart.x_axis.title)
    scene.push(charts::text_at(TextAnchor::Middle, 310, bottom + 50, *chart.x_axis.title, axis_title_size, text_colour,
                               false));

  const std::size_t bar_count = static_cast<std::size_t>(
      std::count_if(chart.series.begin(), chart.series.end(), [](const XySeries& s) { return !s.is_line; }));
  // The bars of a slot share 70% of its width; line series take no share.
  const double sub = 0.7 * w / static_cast<double>(std::max<std::size_t>(bar_count, 1));
  // Bars grow from zero, or from the lower end of the range when that lies above zero.
  const double baseline = y_of(std::max(lo, 0.0));
  std::size_t bar_index = 0;
  for (std::size_t q = 0; q < chart.series.size(); ++q) {
    const XySeries& s = chart.series[q];
    const Rgba colour = charts::series_colour(q);
    // Values beyond the last slot are not drawn.
    const std::size_t count = std::min(s.values.size(), slots);
    if (s.is_line) {
      if (count > 0) {
        // A missing value breaks the line: the next value starts a new piece.
        // Values beyond the axis range are cut off at the plot's edges.
        Path p;
        // The last value's point before clipping, so that the next segment keeps its true slope
        // even when it starts outside the plot.
        std::optional<std::pair<double, double>> previous;
        std::optional<std::pair<double, double>> pen;  // where the path last ended
        for (std::size_t i = 0; i < count; ++i) {
          if (std::isnan(s.values[i])) {
            previous.reset();
            continue;
          }
          const std::pair<double, double> here{cx(i), y_of(s.values[i])};
          if (!previous) {
            if (here.second >= top && here.second <= bottom) {
              p.segments.push_back(MoveTo{here.first, here.second});
              pen = here;
            }
          } else if (auto piece = clip_to_band(*previous, here, top, bottom)) {
            // A move is needed only where the path does not already end. For 50, 150, 50 on a
            // 0..100 axis, the first segment stops at the top edge halfway across, and the second
            // starts with a move to where the line comes back in.
            if (!pen || *pen != piece->first) p.segments.push_back(MoveTo{piece->first.first, piece->first.second});
            p.segments.push_back(LineTo{piece->second.first, piece->second.second});
            pen = piece->second;
          }
          previous = here;
        }
        p.style = charts::stroke_style(colour, 2);
        if (!p.segments.empty()) scene.push(std::move(p));
      }
      // Each value inside the plot gets a dot, which also shows a lone value between two missing
      // ones, where the path has no segment to draw.
      for (std::size_t i = 0; i < count; ++i) {
        if (std::isnan(s.values[i])) continue;
        if (const double y = y_of(s.values[i]); y < top || y > bottom) continue;
        Circle c;
        c.cx = cx(i);
        c.cy = y_of(s.values[i]);
        c.r = 3.5;
        c.style = charts::fill_stroke_style(colour, options.background, 1.5);
        scene.push(std::move(c));
      }
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        if (std::isnan(s.values[i])) continue;
        // The group of bars is centred on the slot. With w = 100 and two bar series, sub is 35:
        // the bars' shares start at 35 left of the centre and at the centre, and each bar is 31.5
        // wide.
        const double left = cx(i) - 0.35 * w + static_cast<double>(bar_index) * sub;
        // A bar reaching past the axis range ends at the plot's edge.
        const double yv = std::clamp(y_of(s.values[i]), top, bottom);
        const double base = std::clamp(baseline, top, bottom);
        // Without height there is nothing to draw: the value equals the baseline, or both were
        // clamped to the same edge.
        if (yv == base) continue;
        scene.push(charts::rect_at(left + sub / 2, (base + yv) / 2, 0.9 * sub, std::abs(yv - base), 1,
                                   charts::fill_style(colour)));
      }
      // Advances even when the series drew nothing, so later bar series keep their place in each
      // slot.
      ++bar_index;
    }
  }
  if (constexpr double kMargin = 4; leftmost < kMargin) {
    const double dx = kMargin - leftmost;
    Group moved;
    moved.transform = {GroupTransform::Kind::Translate, dx, 0, 0};
    moved.children = std::move(scene.items);
    // A moved-from vector has unspecified contents, so it is emptied before the group becomes the
    // only item.
    scene.items.clear();
    scene.push(std::move(moved));
    scene.width += dx;
  }
  return scene;
}

}  // namespace plovex_diagrams::xychart
