/*
 * Reads a quadrant chart and draws it as a 500 by 500 plot cut into four, with named points. parse
 * goes line by line and keeps point coordinates as fractions from 0 to 1. render lays down the
 * quadrants, frame and axis names, then collects the boxes already occupied, picks a place for
 * each point's name with the most crowded points first, and only then draws points and names in
 * input order. Placement order therefore affects where names stand but not the order in which they
 * are drawn.
 */
#include "plovex_diagrams/charts/quadrant.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::quadrant {

using charts::trim;
using charts::trim_unquote;

namespace {

// Accepts "name: [x, y]", with an optional class after the name. Anything else gives nullopt, and
// parse then passes over the line without an error.
std::optional<QuadrantPoint> read_point(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  QuadrantPoint p;
  p.name = std::string(trim_unquote(line.substr(0, colon)));
  std::string_view rest = line.substr(colon + 1);
  // In "A:::big: [0.1, 0.2]" the first colon is already gone, so rest begins "::big:". The search
  // starts at 2 to find the colon after the class.
  if (rest.starts_with("::")) {
    std::size_t next = rest.find(':', 2);
    if (next == std::string_view::npos) return std::nullopt;
    rest = rest.substr(next + 1);
  }
  rest = trim(rest);
  if (rest.size() < 2 || rest.front() != '[' || rest.back() != ']') return std::nullopt;
  std::string_view inner = rest.substr(1, rest.size() - 2);
  std::size_t comma = inner.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto x = charts::read_number(trim(inner.substr(0, comma)));
  auto y = charts::read_number(trim(inner.substr(comma + 1)));
  // Both bounds are included. Writing the test as a negated range also refuses a NaN, for which
  // every comparison is false.
  if (!x || !y || !(*x >= 0 && *x <= 1) || !(*y >= 0 && *y <= 1)) return std::nullopt;
  p.x = *x;
  p.y = *y;
  return p;
}

}  // namespace

std::expected<QuadrantChart, ParseError> parse(std::string_view text) {
  QuadrantChart chart;
  bool header = false;
  for (const auto& [raw, offset] : charts::split_lines(text)) {
    std::string_view line = trim(raw);
    if (line.empty() || line.starts_with("%%")) continue;
    if (!header) {
      if (!line.starts_with("quadrantChart")) return std::unexpected(charts::line_error(text, offset));
      header = true;
      continue;
    }
    if (line.size() >= 5 && line.starts_with("title")) {
      chart.title = std::string(trim_unquote(line.substr(5)));
    } else if (line.starts_with("x-axis") || line.starts_with("y-axis")) {
      std::string_view rest = trim(line.substr(6));
      // Without an arrow the second name stays unset, and as both are assigned below, a later line
      // for the same axis also clears a far name set earlier.
      std::optional<std::string> first, second;
      if (std::size_t arrow = rest.find("-->"); arrow != std::string_view::npos) {
        first = std::string(trim_unquote(rest.substr(0, arrow)));
        second = std::string(trim_unquote(rest.substr(arrow + 3)));
      } else {
        first = std::string(charts::unquote(rest));
      }
      if (line[0] == 'x') {
        chart.x_left = std::move(first);
        chart.x_right = std::move(second);
      } else {
        chart.y_bottom = std::move(first);
        chart.y_top = std::move(second);
      }
    } else if (line.size() >= 9 && line.starts_with("quadrant-")) {
      std::string_view rest = line.substr(9);
      // The line is already trimmed, so a quadrant number with no text after it has no space and
      // is an error.
      std::size_t space = rest.find(' ');
      if (space == std::string_view::npos) return std::unexpected(charts::line_error(text, offset));
      std::string_view num = trim(rest.substr(0, space));
      if (num.size() != 1 || num[0] < '1' || num[0] > '4') {
        // Leading zeros and a "+" still name a quadrant.
        std::string_view digits = num;
        // "+01" is cut down to "1" here. The zero loop leaves the last digit, so "0" stays and is
        // refused by the range test.
        if (digits.starts_with("+")) digits.remove_prefix(1);
        while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
        if (digits.size() != 1 || digits[0] < '1' || digits[0] > '4')
          return std::unexpected(charts::line_error(text, offset));
        num = digits;
      }
      // Quadrant 1 goes to index 0, which render draws at the top right.
      chart.quadrant_labels[static_cast<std::size_t>(num[0] - '1')] = std::string(trim_unquote(rest.substr(space + 1)));
    } else if (line.size() >= 8 && line.starts_with("classDef")) {
      // Styles are not drawn.
    } else if (auto p = read_point(line)) {
      if (chart.points.size() >= charts::kMaxItems)
        return std::unexpected(charts::limit_error("more than 20000 points", text, offset));
      chart.points.push_back(std::move(*p));
    }
  }
  if (!header) return std::unexpected(charts::missing_header_error(text));
  return chart;
}

namespace {

// Box comparisons spent on moving point names aside; past it the names
// stay under their points.
constexpr std::size_t kPlacementBudget = 4'000'000;

}  // namespace

Scene render(const QuadrantChart& chart, const RenderOptions& options) {
  // Room is set aside only for texts that exist. The far names, x_right and y_top, need no test of
  // their own since they are drawn only beside their near ones.
  const double ya = chart.y_bottom ? 28 : 0, ta = chart.title ? 30 : 0, xa = chart.x_left ? 28 : 0;
  const double left = 20 + ya, top = 20 + ta;
  const Rgba text_colour = options.colour(2), frame = options.colour(22);
  Scene scene;
  // With a name on the y axis, left is 48 and the width 568: the plot's 500 and a margin of 20 on
  // the right.
  scene.width = ya + 540;
  scene.height = ta + 540 + xa;
  if (chart.title)
    scene.push(charts::text_at(TextAnchor::Middle, left + 250, 30, *chart.title, options.text_size(6), text_colour, true));
  struct Quad {
    double cx, cy;
    std::uint32_t fill, label;
  };
  // In quadrant number order, matching the indexes of quadrant_labels: top right, top left, bottom
  // left, bottom right.
  const Quad quads[4] = {{left + 375, top + 125, 0xe9eef4, 0x365474},
                         {left + 125, top + 125, 0xebf3e9, 0x3e7037},
                         {left + 125, top + 375, 0xfcf8e9, 0xa58c33},
                         {left + 375, top + 375, 0xfdf1e5, 0xa9631e}};
  for (const auto& q : quads)
    scene.push(charts::rect_at(q.cx, q.cy, 250, 250, 0, charts::fill_style(charts::rgb(q.fill))));
  for (std::size_t i = 0; i < 4; ++i)
    if (chart.quadrant_labels[i])
      scene.push(charts::text_at(TextAnchor::Middle, quads[i].cx, quads[i].cy, *chart.quadrant_labels[i],
                                 options.text_size(6), charts::rgb(quads[i].label), false));
  // Its fill is fully transparent, so that the quadrants and names pushed before it still show.
  scene.push(charts::rect_at(left + 250, top + 250, 500, 500, 0,
                             charts::fill_stroke_style(Rgba{0, 0, 0, 0}, frame, 1.5)));
  scene.push(charts::line_path(left + 250, top, left + 250, top + 500, charts::stroke_style(frame, 1)));
  scene.push(charts::line_path(left, top + 250, left + 500, top + 250, charts::stroke_style(frame, 1)));
  const double axis_size = options.text_size(1);
  if (chart.x_left) {
    scene.push(charts::text_at(TextAnchor::Middle, left + 125, top + 514, *chart.x_left, axis_size, text_colour, false));
    if (chart.x_right)
      scene.push(charts::text_at(TextAnchor::Middle, left + 375, top + 514, *chart.x_right, axis_size, text_colour, false));
  }
  if (chart.y_bottom) {
    // Turned about its own centre, so the middle of the text stays at x 34, left of the plot's
    // edge at 48.
    scene.push(charts::rotated(-90, 34, top + 375,
                               charts::text_at(TextAnchor::Middle, 34, top + 375, *chart.y_bottom, axis_size, text_colour, false)));
    if (chart.y_top)
      scene.push(charts::rotated(-90, 34, top + 125,
                                 charts::text_at(TextAnchor::Middle, 34, top + 125, *chart.y_top, axis_size, text_colour, false)));
  }
  // Names keep clear of the points, the quadrant names and each other.
  const double name_size = options.text_size(4);
  // The points have to be added first and in index order: the index i passed to clear later stands
  // for the point's own box, which that test leaves out.
  charts::TakenBoxes taken;
  for (const auto& p : chart.points) {
    // Chart y grows upward and scene y downward, hence 1 - p.y: a y of 0.25 lands at top + 375.
    const double x = left + 500 * p.x, y = top + 500 * (1 - p.y);
    taken.add({x - 5, y - 5, x + 5, y + 5});
  }
  for (std::size_t i = 0; i < 4; ++i)
    if (chart.quadrant_labels[i]) {
      const TextSize m = measure_label(*chart.quadrant_labels[i], kDefaultMetrics, options.text_size(6));
      taken.add({quads[i].cx - m.width / 2, quads[i].cy - m.height / 2, quads[i].cx + m.width / 2,
                 quads[i].cy + m.height / 2});
    }
  // The axis names under the plot and the title over it.
  auto take_text = [&](const std::optional<std::string>& t, double cx, double cy, double size) {
    if (!t) return;
    const TextSize m = measure_label(*t, kDefaultMetrics, size);
    taken.add({cx - m.width / 2, cy - m.height / 2, cx + m.width / 2, cy + m.height / 2});
  };
  take_text(chart.title, left + 250, 30, options.text_size(6));
  if (chart.x_left) {
    take_text(chart.x_left, left + 125, top + 514, axis_size);
    take_text(chart.x_right, left + 375, top + 514, axis_size);
  }
  // One allowance shared by all names, so the crowded points, which go first, also draw on it
  // first.
  std::size_t budget = kPlacementBudget;
  // Names of points in a crowd are placed first, while the places next to
  // their points are still free; a point standing alone finds room later.
  std::unordered_map<std::int64_t, std::size_t> per_cell;
  // Cells are a tenth of the plot wide, and a point at (0.37, 0.92) falls in cell 3, 9 with key
  // 12297. For coordinates from 0 to 1 the cell numbers run from -1 to 11 with neighbours
  // included, so the factor 4096 keeps the keys distinct.
  auto cell_of = [&](const QuadrantPoint& p, int dx, int dy) {
    const auto cx = static_cast<std::int64_t>(std::floor(p.x * 10)) + dx;
    const auto cy = static_cast<std::int64_t>(std::floor(p.y * 10)) + dy;
    return cx * 4096 + cy;
  };
  for (const auto& p : chart.points) ++per_cell[cell_of(p, 0, 0)];
  std::vector<std::size_t> crowd(chart.points.size(), 0), order(chart.points.size());
  for (std::size_t i = 0; i < chart.points.size(); ++i) {
    order[i] = i;
    // Adds up the point's cell and the eight around it. The point counts itself, so one standing
    // alone scores 1.
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        auto it = per_cell.find(cell_of(chart.points[i], dx, dy));
        if (it != per_cell.end()) crowd[i] += it->second;
      }
  }
  // Stable, so equally crowded points keep their input order and the same chart gives the same
  // drawing.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return crowd[a] > crowd[b]; });
  // Indexed by point, not by turn, so the drawing loop can read it in input order.
  std::vector<std::pair<double, double>> name_at(chart.points.size());
  for (std::size_t i : order) {
    const auto& p = chart.points[i];
    const double x = left + 500 * p.x, y = top + 500 * (1 - p.y);
    // A point's name stands beside it: under, over, right or left of the
    // point, then those places moved along by up to three lines, the nearest
    // free one first. Each place is moved into the plot near an edge and
    // kept off the point itself.
    const TextSize m = measure_label(p.name, kDefaultMetrics, name_size);
    // Capped at the plot's size because std::clamp needs its low bound not to exceed its high one:
    // a width of 600 would ask for left + 300 to left + 200.
    const double w = std::min(m.width, 500.0), h = std::min(m.height, 500.0);
    // The point's radius of 5 and 3 units of air. All these positions are centres of the text,
    // hence the half height or width.
    const double gap = 5 + 3, below = y + gap + h / 2, above = y - gap - h / 2;
    const double right = x + gap + w / 2, leftward = x - gap - w / 2;
    auto box_at = [&](std::pair<double, double> c) {
      return charts::LabelBox{c.first - w / 2, c.second - h / 2, c.first + w / 2, c.second + h / 2};
    };
    auto into_plot = [&](std::pair<double, double> c) {
      return std::pair<double, double>{std::clamp(c.first, left + w / 2, left + 500 - w / 2),
                                       std::clamp(c.second, top + h / 2, top + 500 - h / 2)};
    };
    const charts::LabelBox dot{x - 5, y - 5, x + 5, y + 5};
    // From the point to the nearest part of the box, zero if the point is inside it. A box
    // starting 3 to the right and 4 below gives 5.
    auto distance = [&](const charts::LabelBox& b) {
      return std::hypot(std::max({b.left - x, 0.0, x - b.right}), std::max({b.top - y, 0.0, y - b.bottom}));
    };
    std::vector<std::pair<double, std::pair<double, double>>> places;
    auto offer = [&](double cx, double cy) {
      const auto c = into_plot({cx, cy});
      const charts::LabelBox b = box_at(c);
      // Tested after the move into the plot, since near an edge that move can push a name back
      // onto its own point.
      if (!b.meets(dot)) places.push_back({distance(b), c});
    };
    for (int shift = 0; shift <= 3; ++shift) {
      const double d = shift * h;
      offer(x, below + d);
      offer(x, above - d);
      for (double side : {right, leftward}) {
        offer(side, y + d);
        // With no shift this would repeat the place offered just before.
        if (shift > 0) offer(side, y - d);
      }
      for (double along : {w / 4, w / 2 + gap}) {
        offer(x + along, below + d);
        offer(x - along, below + d);
        offer(x + along, above - d);
        offer(x - along, above - d);
      }
    }
    std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.first < b.first - 0.5; });
    // This stands if no free place is found, so a name is still drawn, though it may then overlap
    // something.
    std::pair<double, double> at = places.empty() ? into_plot({x, below}) : places.front().second;
    bool found = false;
    for (const auto& place : places)
      if (taken.clear(box_at(place.second), i, budget)) {  // its own point is kept off above
        at = place.second;
        found = true;
        break;
      }
    // In a crowd: the nearest free place on rings further out, in the plot.
    for (int ring = 3; ring <= 12 && !found && budget > 0; ++ring)
      for (int a = 0; a < 16 && !found; ++a) {
        // Sixteen directions, 22.5 degrees apart. The quarter turn makes the first one point
        // straight down, as scene y grows downward.
        const double ang = a * std::numbers::pi / 8 + std::numbers::pi / 2;
        const std::pair<double, double> c =
            into_plot({x + ring * 0.5 * (w / 2 + 9) * std::cos(ang), y + ring * h * std::sin(ang)});
        const charts::LabelBox b = box_at(c);
        if (!b.meets(dot) && taken.clear(b, i, budget)) {
          at = c;
          found = true;
        }
      }
    // Recorded even when the place was not free, so that later names still try to avoid it.
    taken.add({at.first - w / 2, at.second - h / 2, at.first + w / 2, at.second + h / 2});
    name_at[i] = at;
  }
  for (std::size_t i = 0; i < chart.points.size(); ++i) {
    const auto& p = chart.points[i];
    Circle c;
    c.cx = left + 500 * p.x;
    c.cy = top + 500 * (1 - p.y);
    c.r = 5;
    c.style = charts::fill_style(charts::rgb(0x4e79a7));
    scene.push(std::move(c));
    scene.push(charts::text_at(TextAnchor::Middle, name_at[i].first, name_at[i].second, p.name, name_size, text_colour,
                               false));
  }
  // Runs last, once all the texts are in the scene. The shift it returns can be dropped because no
  // positions are handed out besides the scene.
  charts::keep_texts_in_view(scene);
  return scene;
}

}  // namespace plovex_diagrams::quadrant
