/*
 * Turns radar chart text into a RadarChart, and a RadarChart into a Scene of shapes and texts.
 * parse walks the lines once after a required header; axis lines go through parse_axes and curve
 * lines through parse_curve, which looks keys up in the axes read so far, so axes have to come
 * before keyed curves. An unreadable number in a min, max or ticks line keeps the earlier value,
 * while a missing header or an exceeded limit ends the parse with an error. render works out one
 * value scale that the ring values and the curves share.
 */
#include "plovex_diagrams/charts/radar.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::radar {

using charts::trim;
using charts::trim_unquote;

namespace {

// "id[label]": the id before the first "[", the label from it on without its
// brackets, trimmed and unquoted.
void split_bracketed(std::string_view s, std::string& id, std::string& label) {
  std::size_t b = s.find('[');
  id = std::string(trim(s.substr(0, b)));
  // s must contain a "[", which both callers check: with b at npos this substr would throw
  // std::out_of_range.
  std::string_view rest = s.substr(b);
  while (!rest.empty() && rest.front() == '[') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ']') rest.remove_suffix(1);
  label = std::string(trim_unquote(rest));
}

// Calls f with each stretch between commas, empty ones included: "a,,b" gives three pieces and an
// empty text gives one empty piece. Commas inside brackets or quotes split as well.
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

// Accepts plain digits with an optional leading plus; an empty text, a lone sign, "-3" or "1.5"
// gives nullopt.
std::optional<std::uint64_t> read_count(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently: for d = 5,
    // (UINT64_MAX - 5) / 10 is the largest v for which v * 10 + 5 still fits.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

// Pieces without an id, such as "[Speed]" or the one after a trailing comma, are dropped without
// an error. Repeated ids stay as separate axes.
std::vector<RadarAxis> parse_axes(std::string_view text) {
  std::vector<RadarAxis> axes;
  for_each_piece(text, [&](std::string_view piece) {
    piece = trim(piece);
    if (piece.empty()) return;
    RadarAxis axis;
    if (piece.find('[') == std::string_view::npos) {
      axis.id = std::string(piece);
      axis.label = axis.id;
    } else {
      split_bracketed(piece, axis.id, axis.label);
    }
    if (!axis.id.empty()) axes.push_back(std::move(axis));
  });
  return axes;
}

// A nullopt means the text makes no curve, and parse then skips the line. One colon anywhere in
// the body makes all of it keyed; otherwise the values follow axis order.
std::optional<RadarCurve> parse_curve(std::string_view text, const std::vector<RadarAxis>& axes) {
  std::string_view s = trim(text);
  std::size_t o = s.find('{');
  if (o == std::string_view::npos) return std::nullopt;
  std::size_t c = s.rfind('}');
  if (c == std::string_view::npos || c < o) return std::nullopt;
  RadarCurve curve;
  std::string_view head = trim(s.substr(0, o));
  if (head.find('[') != std::string_view::npos) {
    split_bracketed(head, curve.id, curve.label);
  } else {
    curve.id = std::string(head);
    curve.label = curve.id;
  }
  std::string_view body = s.substr(o + 1, c - o - 1);
  if (body.find(':') != std::string_view::npos) {
    // Axes the body doesn't name stay at 0: with axes a, b, c the body "c: 4, a: 2" gives 2, 0, 4.
    curve.values.assign(axes.size(), 0.0);
    // The callback can't stop for_each_piece, so a bad piece is noted here and the whole curve
    // dropped afterwards. A trailing comma is enough, as its empty piece has no colon.
    bool ok = true;
    for_each_piece(body, [&](std::string_view piece) {
      std::size_t colon = piece.find(':');
      if (colon == std::string_view::npos) {
        ok = false;
        return;
      }
      auto v = charts::read_any_number(trim(piece.substr(colon + 1)));
      if (!v) {
        ok = false;
        return;
      }
      std::string_view key = trim(piece.substr(0, colon));
      // The first axis with this id takes the value; a key that matches none is ignored, and a
      // repeated key overwrites the earlier value.
      for (std::size_t j = 0; j < axes.size(); ++j)
        if (axes[j].id == key) {
          curve.values[j] = *v;
          break;
        }
    });
    if (!ok) return std::nullopt;
  } else {
    // Here an unreadable piece counts as 0 instead of dropping the curve, so the values after it
    // keep their axes.
    for_each_piece(body, [&](std::string_view piece) { curve.values.push_back(charts::read_any_number(trim(piece)).value_or(0)); });
  }
  return curve;
}

std::expected<RadarChart, ParseError> parse(std::string_view text) {
  RadarChart chart;
  bool header = false;
  // Running total of axes and curve values plus one per curve: three axes and one curve of three
  // values make 7.
  std::size_t items = 0;
  for (const auto& [raw, offset] : charts::split_lines(text)) {
    std::string_view line = trim(raw);
    if (line.empty() || line.starts_with("%%")) continue;
    if (!header) {
      // Only the start is compared, so "radar-beta" passes too.
      if (line.size() < 5 || !line.starts_with("radar")) return std::unexpected(charts::line_error(text, offset));
      header = true;
      continue;
    }
    if (line.size() <= 2) continue;
    if (line.size() >= 5 && line.starts_with("title")) {
      chart.title = std::string(trim_unquote(line.substr(5)));
    } else if (line.size() >= 5 && line.starts_with("ticks")) {
      if (auto n = read_count(trim(line.substr(5)))) {
        if (*n > charts::kMaxRadarTicks)
          return std::unexpected(charts::limit_error("more than 1000 radar rings", text, offset));
        // A count of 0 is raised to 1.
        chart.ticks = std::max<std::uint64_t>(*n, 1);
      }
    } else if (line.starts_with("min")) {
      if (auto v = charts::read_number(trim(line.substr(3)))) chart.min = *v;
    } else if (line.starts_with("max")) {
      if (auto v = charts::read_number(trim(line.substr(3)))) chart.max = *v;
    } else if (line.size() >= 9 && line.starts_with("graticule")) {
      chart.graticule = trim(line.substr(9)) == "circle" ? Graticule::Circle : Graticule::Polygon;
    } else if (line.size() >= 10 && line.starts_with("showLegend")) {
      // Accepted; the legend depends on the number of curves alone.
    } else if (line.size() >= 4 && line.starts_with("axis")) {
      // Replaces the axes of an earlier axis line, though items goes on counting those.
      chart.axes = parse_axes(trim(line.substr(4)));
      items += chart.axes.size();
    } else if (line.size() >= 5 && line.starts_with("curve")) {
      if (auto curve = parse_curve(trim(line.substr(5)), chart.axes)) {
        items += curve->values.size() + 1;
        chart.curves.push_back(std::move(*curve));
      }
    }
    if (items > charts::kMaxItems)
      return std::unexpected(charts::limit_error("more than 20000 axes and values", text, offset));
  }
  if (!header) return std::unexpected(charts::missing_header_error(text));
  return chart;
}

Scene render(const RadarChart& chart, const RenderOptions& options) {
  const std::size_t n = chart.axes.size();
  // Fewer than three axes enclose no area.
  if (n < 3) return charts::empty_scene();
  constexpr double kR = 180, kPi = std::numbers::pi;
  const double cx = 230, cy = chart.title ? 280 : 230;
  // A chart can be filled in without parse, so the range is enforced again here; the ring steps
  // divide by this count.
  const std::uint64_t ticks = std::clamp<std::uint64_t>(chart.ticks, 1, charts::kMaxRadarTicks);
  Scene scene;
  scene.width = chart.curves.size() >= 2 ? 580 : 460;
  scene.height = cy + 230;
  // y grows downwards, so -pi/2 points axis 0 straight up and the rest follow clockwise: four axes
  // point up, right, down and left.
  auto angle = [&](std::size_t j) { return 2 * kPi * static_cast<double>(j) / static_cast<double>(n) - kPi / 2; };
  auto point = [&](std::size_t j, double d) {
    const double t = angle(j);
    return std::pair{cx + d * std::cos(t), cy + d * std::sin(t)};
  };
  double m = 0;
  if (chart.max) {
    m = *chart.max;
  } else {
    for (const auto& c : chart.curves)
      for (double v : c.values)
        if (std::isfinite(v)) m = std::max(m, v);
  }
  // At least 1 above min, so that equal values, or a max at or below min, still leave a range to
  // divide by: min 0 with values up to 0.5 gives top 1.
  const double top = std::max(m, chart.min + 1);
  // Values outside the scale are held at the centre or the rim: for min 0 and top 10, 5 lies at 90
  // and 12 at 180. With a min as large as 1e20 the added 1 is lost to rounding and 0 / 0 can give
  // NaN, which clamp would pass on.
  auto distance = [&](double v) {
    const double f = (v - chart.min) / (top - chart.min);
    return std::isnan(f) ? 0 : kR * std::clamp(f, 0.0, 1.0);
  };
  const Rgba text_colour = options.colour(2), grid = options.colour(22);

  // Axis labels above and below the chart stand off by half their height
  // more, clear of the outermost tick value; the title moves up with the
  // first axis's label.
  auto stand_off = [&](std::size_t j) {
    return measure_label(chart.axes[j].label, kDefaultMetrics, options.text_size(1)).height / 2 *
           std::abs(std::sin(angle(j)));
  };
  if (chart.title) {
    const double lift = stand_off(0);  // the first axis points up
    scene.push(charts::text_at(TextAnchor::Middle, 230, 60 - lift, *chart.title, options.text_size(6), text_colour, true));
  }
  const double td = static_cast<double>(ticks);
  for (std::uint64_t i = 1; i <= ticks; ++i) {
    // Five ticks give radii 36, 72, 108, 144 and 180.
    const double r = static_cast<double>(i) * kR / td;
    ShapeStyle st = charts::fill_stroke_style(Rgba{0, 0, 0, 0}, grid, 0.8);
    if (chart.graticule == Graticule::Circle) {
      Circle c;
      c.cx = cx;
      c.cy = cy;
      c.r = r;
      c.style = st;
      scene.push(std::move(c));
    } else {
      Polygon p;
      for (std::size_t j = 0; j < n; ++j) p.points.push_back(point(j, r));
      p.style = st;
      scene.push(std::move(p));
    }
  }
  for (std::size_t j = 0; j < n; ++j) {
    auto [ex, ey] = point(j, kR);
    scene.push(charts::line_path(cx, cy, ex, ey, charts::stroke_style(grid, 0.8)));
    auto [lx, ly] = point(j, 194 + stand_off(j));
    const double c = std::cos(angle(j));
    // The cosine of a vertical axis isn't exactly 0 in floating point, hence the 0.1 margin.
    // Labels on the right start at their point and those on the left end there, so both run away
    // from the chart.
    const TextAnchor anchor = std::abs(c) < 0.1 ? TextAnchor::Middle : c > 0 ? TextAnchor::Start : TextAnchor::End;
    scene.push(charts::text_at(anchor, lx, ly, chart.axes[j].label, options.text_size(1), text_colour, false));
  }
  // Turned 0.15 radians clockwise from the first axis, so the ring values stand beside its line
  // instead of on it.
  const double phi = -kPi / 2 + 0.15;
  for (std::uint64_t k = 1; k <= ticks; ++k) {
    const double kd = static_cast<double>(k);
    // The same linear scale as distance: min 0, top 10 and five ticks read 2, 4, 6, 8 and 10.
    const double value = chart.min + (top - chart.min) * kd / td;
    const double u = kd * kR / td;
    scene.push(charts::text_at(TextAnchor::Start, cx + u * std::cos(phi) + 3, cy + u * std::sin(phi),
                               charts::whole_number_text(value), options.text_size(5), options.colour(23), false));
  }
  for (std::size_t q = 0; q < chart.curves.size(); ++q) {
    const Rgba colour = charts::series_colour(q);
    // A value of inf or nan leaves its axis out of the curve.
    Polygon p;
    for (std::size_t k = 0; k < chart.curves[q].values.size(); ++k)
      if (std::isfinite(chart.curves[q].values[k])) p.points.push_back(point(k, distance(chart.curves[q].values[k])));
    p.style = charts::fill_stroke_style(charts::with_alpha(colour, 0x28), colour, 2);
    // Copied before p is moved into the scene, since the dots below need the same points.
    const auto points = p.points;
    scene.push(std::move(p));
    for (const auto& [x, y] : points) {
      Circle c;
      c.cx = x;
      c.cy = y;
      c.r = 3;
      c.style = charts::fill_style(colour);
      scene.push(std::move(c));
    }
  }
  if (chart.curves.size() >= 2) {
    // Rows use the curve's own index for the colour, so each swatch matches its polygon. The
    // condition is the one that widened the scene to 580.
    for (std::size_t q = 0; q < chart.curves.size(); ++q) {
      const double y = cy - 174 + 20 * static_cast<double>(q);
      scene.push(charts::rect_at(446, y, 12, 12, 2, charts::fill_style(charts::series_colour(q))));
      scene.push(charts::text_at(TextAnchor::Start, 458, y, chart.curves[q].label, options.text_size(4), text_colour, false));
    }
  }
  // Long axis labels on the left or right stay inside the drawing.
  charts::keep_texts_in_view(scene);
  return scene;
}

}  // namespace plovex_diagrams::radar
