#include "plovex_diagrams/grid_routes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace plovex_diagrams::grid_routes {

namespace {

// Half the height of a box's outline at horizontal offset dx from its centre.
double half_height_at(const Box& b, double dx) {
  dx = std::abs(dx);
  switch (b.outline) {
    case Outline::Circle: {
      const double r = b.w / 2;
      return std::sqrt(std::max(0.0, r * r - dx * dx));
    }
    case Outline::Diamond: return b.h / 2 * std::max(0.0, 1 - dx / std::max(b.w / 2, 1.0));
    case Outline::Cylinder: {
      const double q = std::min(dx / std::max(b.w / 2, 1.0), 1.0);
      return b.h / 2 - 8 + 8 * std::sqrt(1 - q * q);
    }
    case Outline::Box: break;
  }
  return b.h / 2;
}

// The offset of the n-th of `count` lanes spread evenly over -reach..reach
// round the middle of a gap, at most 12 apart.
double lane_offset(std::size_t n, std::size_t count, double reach) {
  if (count < 2) return 0;
  const double step = std::min(12.0, 2 * std::max(0.0, reach) / static_cast<double>(count - 1));
  return (static_cast<double>(n) - static_cast<double>(count - 1) / 2) * step;
}

bool same(double a, double b) { return std::abs(a - b) < 0.5; }

// Whether two axis-parallel steps run side by side, less than `apart` apart,
// for more than a unit (on one line included), or on about one line with
// less than 24 units between their ends, where they read as one line.
bool too_close(XY a, XY b, XY c, XY d, double apart = 10) {
  constexpr double kInLine = 3, kEndsApart = 24;
  auto close = [&](double across, double a0, double a1, double c0, double c1) {
    const double overlap = std::min(std::max(a0, a1), std::max(c0, c1)) - std::max(std::min(a0, a1), std::min(c0, c1));
    return overlap > 1 || (std::abs(across) < kInLine && overlap > -kEndsApart);
  };
  const bool v1 = same(a.first, b.first), v2 = same(c.first, d.first);
  const bool h1 = same(a.second, b.second), h2 = same(c.second, d.second);
  if (v1 && v2 && std::abs(a.first - c.first) < apart)
    return close(a.first - c.first, a.second, b.second, c.second, d.second);
  if (h1 && h2 && std::abs(a.second - c.second) < apart)
    return close(a.second - c.second, a.first, b.first, c.first, d.first);
  return false;
}

// The route without repeated points and without middle points of straight
// runs.
std::vector<XY> without_bends_in_line(const std::vector<XY>& r) {
  std::vector<XY> out;
  for (const auto& q : r) {
    if (!out.empty() && std::hypot(q.first - out.back().first, q.second - out.back().second) <= 1e-9) continue;
    if (out.size() >= 2) {
      const XY& a = out[out.size() - 2];
      const XY& b = out.back();
      if ((same(a.first, b.first) && same(b.first, q.first)) || (same(a.second, b.second) && same(b.second, q.second)))
        out.pop_back();
    }
    out.push_back(q);
  }
  return out;
}

}  // namespace

Router::Router(const Grid& grid, std::vector<Box> boxes)
    : grid_(grid), boxes_(std::move(boxes)), cell_(grid.rows * grid.columns, -1) {
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const Box& b = boxes_[i];
    if (!b.solid) continue;
    for (std::uint64_t c = b.col; c < b.col + b.span && c < grid_.columns; ++c)
      if (b.row < grid_.rows) cell_[b.row * grid_.columns + c] = static_cast<std::int32_t>(i);
  }
}

double Router::boundary_x(std::uint64_t k) const {
  return grid_.margin_x + static_cast<double>(k) * grid_.pitch_x() - grid_.gap_x / 2;
}
double Router::chan_above(std::uint64_t r) const {
  return grid_.margin_y + static_cast<double>(r) * grid_.pitch_y() - grid_.gap_y / 2 + grid_.lane_shift_y;
}

// Whether a vertical line at x runs clear of boxes through rows r0..r1.
bool Router::clear_down(double x, std::uint64_t r0, std::uint64_t r1) const {
  const double f = (x - grid_.margin_x) / grid_.pitch_x();
  if (f >= 0 && f < static_cast<double>(grid_.columns) && (f - std::floor(f)) * grid_.pitch_x() <= grid_.cell_w) {
    const auto c = static_cast<std::uint64_t>(f);
    for (std::uint64_t r = r0; r <= r1; ++r)
      if (occupied(r, c)) return false;
    return true;
  }
  // In a gap: blocked only by a box spanning it.
  const double g = (x - grid_.margin_x + grid_.gap_x / 2) / grid_.pitch_x();
  const auto k = static_cast<std::uint64_t>(std::max(0.0, std::round(g)));
  if (k == 0 || k >= grid_.columns) return true;
  for (std::uint64_t r = r0; r <= r1; ++r) {
    const std::int32_t a = cell_[r * grid_.columns + k - 1];
    if (a >= 0 && a == cell_[r * grid_.columns + k]) return false;
  }
  return true;
}

XY Router::top_at(std::size_t box, double x) const {
  const Box& b = boxes_[box];
  return {x, b.y - half_height_at(b, x - b.x)};
}
XY Router::bottom_at(std::size_t box, double x) const {
  const Box& b = boxes_[box];
  return {x, b.y + half_height_at(b, x - b.x)};
}
double Router::lane(bool vertical, std::uint64_t k) {
  const double gap = vertical ? grid_.gap_x : grid_.gap_y;
  const std::uint64_t key = (k << 1) | (vertical ? 1u : 0u);
  const std::size_t n = lane_use_[key]++;
  if (counting_) return 0;
  return lane_offset(n, lane_count_[key], std::min(gap / 2 - 8, grid_.lane_reach));
}

Router::Way Router::way(std::size_t from, std::size_t to) {
  const Box& a = boxes_[from];
  const Box& b = boxes_[to];
  if (from == to) return Way::Loop;
  if (a.row != b.row) return b.row > a.row ? Way::Down : Way::Up;
  const bool right = b.col > a.col;
  const std::uint64_t lo = right ? a.col + a.span : b.col + b.span, hi = right ? b.col : a.col;
  bool free = true;
  for (std::uint64_t c = lo; c < hi && free; ++c) free = !occupied(a.row, c);
  // Neighbours in a row: straight across, once per pair.
  const std::uint64_t pair = (static_cast<std::uint64_t>(std::min(from, to)) << 32) | std::max(from, to);
  if (!free || straight_pairs_[pair]) return Way::Over;
  straight_pairs_[pair] = true;
  return Way::Straight;
}

std::vector<std::vector<XY>> Router::routes(const std::vector<std::pair<std::size_t, std::size_t>>& edges) {
  // Ports: every end that leaves a top or a bottom asks for one; the ends on
  // one side of a box share it out evenly, ordered by where they go.
  struct Ask {
    std::uint64_t side;  // box << 1 | bottom
    double toward;
    std::size_t edge, end;
  };
  std::vector<Way> ways(edges.size());
  std::vector<Ask> asks;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto [f, t] = edges[i];
    ways[i] = way(f, t);
    auto ask = [&](std::size_t box, bool bottom, double toward, std::size_t end) {
      asks.push_back({(static_cast<std::uint64_t>(box) << 1) | (bottom ? 1u : 0u), toward, i, end});
    };
    switch (ways[i]) {
      case Way::Loop: ask(f, false, boxes_[f].x - 1, 0), ask(f, false, boxes_[f].x + 1, 1); break;
      case Way::Straight: break;
      case Way::Over: ask(f, false, boxes_[t].x, 0), ask(t, false, boxes_[f].x, 1); break;
      case Way::Down: ask(f, true, boxes_[t].x, 0), ask(t, false, boxes_[f].x, 1); break;
      case Way::Up: ask(f, false, boxes_[t].x, 0), ask(t, true, boxes_[f].x, 1); break;
    }
  }
  auto key = [](double v) { return std::isfinite(v) ? v : 0.0; };
  std::stable_sort(asks.begin(), asks.end(), [&](const Ask& a, const Ask& b) {
    if (a.side != b.side) return a.side < b.side;
    return key(a.toward) < key(b.toward);
  });
  std::vector<std::pair<double, double>> port(edges.size());
  for (std::size_t i = 0; i < asks.size();) {
    std::size_t j = i;
    while (j < asks.size() && asks[j].side == asks[i].side) ++j;
    const Box& b = boxes_[asks[i].side >> 1];
    const double n = static_cast<double>(j - i);
    const double step = n > 1 ? std::min(14.0, 2 * b.port_reach / (n - 1)) : 0;
    for (std::size_t k = i; k < j; ++k) {
      const double x = b.x + (static_cast<double>(k - i) - (n - 1) / 2) * step;
      (asks[k].end == 0 ? port[asks[k].edge].first : port[asks[k].edge].second) = x;
    }
    i = j;
  }
  // First the routes are counted per gap, then laid out with the lanes of
  // each gap spread evenly across it.
  counting_ = true;
  for (std::size_t i = 0; i < edges.size(); ++i) route(edges[i].first, edges[i].second, ways[i], port[i].first, port[i].second);
  counting_ = false;
  lane_count_ = std::move(lane_use_);
  lane_use_.clear();
  std::vector<std::vector<XY>> out;
  out.reserve(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i)
    out.push_back(without_bends_in_line(route(edges[i].first, edges[i].second, ways[i], port[i].first, port[i].second)));
  // Moving routes apart and labels off the lines is for drawings a reader
  // can follow; past kCarefulRoutes routes it is left out, so that the
  // largest diagrams stay quick.
  line_cells_.clear();
  lines_.clear();
  careful_ = edges.size() <= kCarefulRoutes;
  if (!careful_) return out;
  keep_off_shared_lines(out, edges);
  // Every step filed under the cells it passes, for the labels.
  const double px = grid_.pitch_x(), py = grid_.pitch_y();
  for (const auto& r : out)
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
      const geometry::LabelObstacle line{std::min(r[i].first, r[i + 1].first) - 2, std::min(r[i].second, r[i + 1].second) - 2,
                                         std::max(r[i].first, r[i + 1].first) + 2, std::max(r[i].second, r[i + 1].second) + 2,
                                         false};
      if (!(std::isfinite(line.left) && std::isfinite(line.top) && std::isfinite(line.right) && std::isfinite(line.bottom)))
        continue;
      lines_.push_back(line);
      for (double y = std::floor(line.top / py) * py; y <= line.bottom; y += py)
        for (double x = std::floor(line.left / px) * px; x <= line.right; x += px)
          line_cells_.emplace_back(cell_key(x, y), lines_.size() - 1);
    }
  std::sort(line_cells_.begin(), line_cells_.end());
  return out;
}



// Whether an axis-parallel step from a to b stays out of every solid box
// (touching a border is allowed) and of the areas kept out of: the boxes of
// the cells it passes are tested.
bool Router::step_clear(XY a, XY b) const {
  const double l = std::min(a.first, b.first), r = std::max(a.first, b.first);
  const double t = std::min(a.second, b.second), bt = std::max(a.second, b.second);
  if (!(std::isfinite(l) && std::isfinite(r) && std::isfinite(t) && std::isfinite(bt)) || grid_.rows == 0) return false;
  for (const auto& o : keep_out_)
    if (r >= o.left && l <= o.right && bt >= o.top && t <= o.bottom) return false;
  auto index = [](double v, double from, double pitch, std::uint64_t n) {
    return static_cast<std::uint64_t>(std::clamp(std::floor((v - from) / pitch), 0.0, static_cast<double>(n - 1)));
  };
  const std::uint64_t c0 = index(l, grid_.margin_x, grid_.pitch_x(), grid_.columns);
  const std::uint64_t c1 = index(r, grid_.margin_x, grid_.pitch_x(), grid_.columns);
  const std::uint64_t r0 = index(t, grid_.margin_y, grid_.pitch_y(), grid_.rows);
  const std::uint64_t r1 = index(bt, grid_.margin_y, grid_.pitch_y(), grid_.rows);
  for (std::uint64_t row = r0; row <= r1; ++row)
    for (std::uint64_t col = c0; col <= c1; ++col) {
      const std::int32_t id = cell_[row * grid_.columns + col];
      if (id < 0) continue;
      const Box& q = boxes_[static_cast<std::size_t>(id)];
      if (r > q.x - q.w / 2 + 0.5 && l < q.x + q.w / 2 - 0.5 && bt > q.y - q.h / 2 + 0.5 && t < q.y + q.h / 2 - 0.5)
        return false;
    }
  return true;
}

// A step of a route that runs on or close beside a step of an earlier route,
// or within 6 units along a line kept off, moves aside, 16, 24 or 10 units
// either way, where it stays clear of boxes and keeps apart from the earlier
// routes and those lines; a step that ends on a box slides along that side
// of it, within the box's reach for routes. The steps of the routes done and
// the lines kept off are filed by the line they lie on, in bands of 10 units.
void Router::keep_off_shared_lines(std::vector<std::vector<XY>>& routes,
                                   const std::vector<std::pair<std::size_t, std::size_t>>& edges) const {
  constexpr double kBand = 10, kOffLines = 6;
  if (routes.size() < 2 && keep_off_.empty()) return;
  std::unordered_map<std::int64_t, std::vector<std::pair<XY, XY>>> level, upright, level_off, upright_off;
  auto band = [](double v) { return static_cast<std::int64_t>(std::floor(v / kBand)); };
  auto finite = [](XY a, XY b) {
    return std::abs(a.first) < 1e12 && std::abs(a.second) < 1e12 && std::abs(b.first) < 1e12 && std::abs(b.second) < 1e12;
  };
  auto crowded = [&](XY a, XY b) {
    if (!finite(a, b)) return false;
    const bool vertical = same(a.first, b.first);
    if (!vertical && !same(a.second, b.second)) return false;
    const auto& bands = vertical ? upright : level;
    const std::int64_t k = band(vertical ? a.first : a.second);
    const auto& off = vertical ? upright_off : level_off;
    for (std::int64_t n = k - 1; n <= k + 1; ++n) {
      if (auto it = bands.find(n); it != bands.end())
        for (const auto& [c, d] : it->second)
          if (too_close(a, b, c, d)) return true;
      if (auto it = off.find(n); it != off.end())
        for (const auto& [c, d] : it->second)
          if (too_close(a, b, c, d, kOffLines)) return true;
    }
    return false;
  };
  auto file = [&](const std::vector<XY>& r) {
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
      if (!finite(r[i], r[i + 1])) continue;
      if (same(r[i].first, r[i + 1].first)) upright[band(r[i].first)].emplace_back(r[i], r[i + 1]);
      else if (same(r[i].second, r[i + 1].second)) level[band(r[i].second)].emplace_back(r[i], r[i + 1]);
    }
  };
  for (const auto& [a, b] : keep_off_) {
    if (!finite(a, b)) continue;
    if (same(a.first, b.first)) upright_off[band(a.first)].emplace_back(a, b);
    else if (same(a.second, b.second)) level_off[band(a.second)].emplace_back(a, b);
  }
  for (std::size_t self = 0; self < routes.size(); ++self) {
    std::vector<XY>& r = routes[self];
    for (std::size_t i = 0; i + 1 < r.size() && (self > 0 || !keep_off_.empty()); ++i) {
      if (!crowded(r[i], r[i + 1])) continue;
      const bool vertical = same(r[i].first, r[i + 1].first);
      for (double d : {16.0, -16.0, 24.0, -24.0, 10.0, -10.0}) {
        std::vector<XY> c = r;
        for (std::size_t e : {i, i + 1}) (vertical ? c[e].first : c[e].second) += d;
        // Ends on a box slide along its side.
        bool fits = true;
        for (std::size_t e : {i, i + 1}) {
          if (e != 0 && e + 1 != c.size()) continue;
          const std::size_t box = e == 0 ? edges[self].first : edges[self].second;
          const Box& b = boxes_[box];
          if (vertical) {
            if (std::abs(c[e].first - b.x) > b.port_reach + 1e-9) fits = false;
            else c[e] = c[e].second < b.y ? top_at(box, c[e].first) : bottom_at(box, c[e].first);
          } else if (b.outline != Outline::Box || std::abs(c[e].second - b.y) > b.h / 2 - 8) {
            fits = false;
          }
        }
        if (!fits) continue;
        // The step moved must be clear of the others; its neighbours, which
        // only grow or shrink, no more crowded than they were.
        bool ok = true;
        for (std::size_t k = (i == 0 ? 0 : i - 1); k + 1 < c.size() && k <= i + 1 && ok; ++k)
          ok = step_clear(c[k], c[k + 1]) && (!crowded(c[k], c[k + 1]) || (k != i && crowded(r[k], r[k + 1])));
        if (ok) {
          r = std::move(c);
          break;
        }
      }
    }
    file(r);
  }
}

std::vector<XY> Router::route(std::size_t from, std::size_t to, Way w, double x_from, double x_to) {
  const Box& a = boxes_[from];
  const Box& b = boxes_[to];
  std::vector<XY> r;
  switch (w) {
    case Way::Loop: {
      const XY s = top_at(from, x_from), f = top_at(from, x_to);
      const double y = chan_above(a.row) + lane(false, a.row);
      r = {s, {s.first, y}, {f.first, y}, f};
      break;
    }
    case Way::Straight: {
      const bool right = b.col > a.col;
      r = {{right ? a.x + a.w / 2 : a.x - a.w / 2, a.y}, {right ? b.x - b.w / 2 : b.x + b.w / 2, b.y}};
      break;
    }
    case Way::Over: {
      const XY s = top_at(from, x_from), f = top_at(to, x_to);
      const double y = chan_above(a.row) + lane(false, a.row);
      r = {s, {s.first, y}, {f.first, y}, f};
      break;
    }
    case Way::Down:
    case Way::Up: {
      const bool down = w == Way::Down;
      const XY s = down ? bottom_at(from, x_from) : top_at(from, x_from);
      const XY f = down ? top_at(to, x_to) : bottom_at(to, x_to);
      // Gaps between rows are numbered by the row below them.
      const std::uint64_t ka = down ? a.row + 1 : a.row, kb = down ? b.row : b.row + 1;
      const std::uint64_t r0 = std::min(a.row, b.row) + 1, r1 = std::max(a.row, b.row) - 1;
      const double ya = chan_above(ka), yb = chan_above(kb);
      if (r0 > r1 && same(s.first, f.first)) {
        // Straight down to the next row: no lane of the gap is taken.
        r = {s, f};
      } else if (r0 > r1 || clear_down(f.first, r0, r1)) {
        const double y = ya + lane(false, ka);
        r = {s, {s.first, y}, {f.first, y}, f};
      } else if (clear_down(s.first, r0, r1)) {
        const double y = yb + lane(false, kb);
        r = {s, {s.first, y}, {f.first, y}, f};
      } else {
        // Down the free gap between columns nearest to the middle; the
        // outer gaps are always free.
        const double mid = (s.first + f.first) / 2;
        std::uint64_t best_k =
            std::abs(boundary_x(0) - mid) <= std::abs(boundary_x(grid_.columns) - mid) ? 0 : grid_.columns;
        const double g = (mid - grid_.margin_x + grid_.gap_x / 2) / grid_.pitch_x();
        const auto k_mid =
            static_cast<std::int64_t>(std::round(std::clamp(g, 0.0, static_cast<double>(grid_.columns))));
        const auto last = static_cast<std::int64_t>(grid_.columns);
        bool found = false;
        for (std::int64_t step = 0; step < 64 && !found; ++step)
          for (std::int64_t k : {k_mid - step, k_mid + step}) {
            if (k <= 0 || k >= last) continue;
            const double x = boundary_x(static_cast<std::uint64_t>(k));
            if (std::abs(x - mid) >= std::abs(boundary_x(best_k) - mid)) continue;
            if (clear_down(x, r0, r1)) {
              best_k = static_cast<std::uint64_t>(k);
              found = true;
              break;
            }
          }
        const double x = boundary_x(best_k) + lane(true, best_k);
        const double y1 = ya + lane(false, ka), y2 = yb + lane(false, kb);
        r = {s, {s.first, y1}, {x, y1}, {x, y2}, {f.first, y2}, f};
      }
      break;
    }
  }
  std::vector<XY> out;
  for (const auto& q : r)
    if (out.empty() || std::hypot(q.first - out.back().first, q.second - out.back().second) > 1e-9) out.push_back(q);
  if (out.size() < 2) out.push_back(out.back());
  return out;
}

XY Router::place_label(const std::vector<XY>& pts, double w, double h, double width, double height) {
  const double px = grid_.pitch_x(), py = grid_.pitch_y();
  std::size_t longest = 1;
  double longest_len = -1;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const double l = std::hypot(pts[i].first - pts[i - 1].first, pts[i].second - pts[i - 1].second);
    if (l > longest_len + 1e-9) longest_len = l, longest = i;
  }
  // Inside the drawing, whatever else it meets.
  auto in_drawing = [&](XY c) {
    return XY{std::clamp(c.first, std::min(w / 2 + 2, width / 2), std::max(width - w / 2 - 2, width / 2)),
              std::clamp(c.second, std::min(h / 2, height / 2), std::max(height - h / 2, height / 2))};
  };
  const XY want = in_drawing({(pts[longest - 1].first + pts[longest].first) / 2,
                              (pts[longest - 1].second + pts[longest].second) / 2 - 8});
  double lo_x = want.first, hi_x = want.first, lo_y = want.second, hi_y = want.second;
  for (const auto& q : pts) {
    lo_x = std::min(lo_x, q.first), hi_x = std::max(hi_x, q.first);
    lo_y = std::min(lo_y, q.second), hi_y = std::max(hi_y, q.second);
  }
  lo_x -= w + px, hi_x += w + px, lo_y -= py, hi_y += py;
  auto index = [](double v, double from, double pitch) {
    return static_cast<std::uint64_t>(std::max(0.0, std::floor((v - from) / pitch)));
  };
  auto remember = [&](XY at) {
    labels_.push_back({at.first - w / 2 - 2, at.second - h / 2, at.first + w / 2 + 2, at.second + h / 2, false});
    // Filed under every cell it covers, so that a neighbour finds it.
    for (double y = std::floor((at.second - h / 2) / py) * py; y <= at.second + h / 2; y += py)
      for (double x = std::floor((at.first - w / 2 - 2) / px) * px; x <= at.first + w / 2 + 2; x += px)
        label_cells_[cell_key(x, y)].push_back(labels_.size() - 1);
    return at;
  };

  // Beside a step of the route, clear of boxes, labels and every route's
  // lines: above or below a level step, left or right of an upright one, a
  // little further off at each try, at places along the step from its
  // middle outward; the place nearest the wanted one wins. Only what lies
  // in the cells the label covers is looked at.
  auto meets = [](const geometry::LabelObstacle& o, double l, double t, double r, double b) {
    return std::min(r, o.right) - std::max(l, o.left) > 0.5 && std::min(b, o.bottom) - std::max(t, o.top) > 0.5;
  };
  auto clear_here = [&](XY c) {
    const double l = c.first - w / 2 - 2, r = c.first + w / 2 + 2, t = c.second - h / 2, b = c.second + h / 2;
    if (l < -0.5 || r > width + 0.5 || t < -0.5 || b > height + 0.5) return false;
    if (grid_.rows > 0)
      for (std::uint64_t row = index(t, grid_.margin_y, py); row <= std::min(index(b, grid_.margin_y, py), grid_.rows - 1); ++row)
        for (std::uint64_t col = index(l, grid_.margin_x, px); col <= std::min(index(r, grid_.margin_x, px), grid_.columns - 1);
             ++col) {
          const std::int32_t id = cell_[row * grid_.columns + col];
          if (id < 0) continue;
          const Box& q = boxes_[static_cast<std::size_t>(id)];
          if (meets({q.x - q.w / 2, q.y - q.h / 2, q.x + q.w / 2, q.y + q.h / 2, false}, l, t, r, b)) return false;
        }
    for (double y = std::floor(t / py) * py; y <= b; y += py)
      for (double x = std::floor(l / px) * px; x <= r; x += px) {
        const std::uint64_t k = cell_key(x, y);
        if (auto it = label_cells_.find(k); it != label_cells_.end())
          for (std::size_t li : it->second)
            if (meets(labels_[li], l, t, r, b)) return false;
        auto run = std::equal_range(line_cells_.begin(), line_cells_.end(), std::pair<std::uint64_t, std::size_t>{k, 0},
                                    [](const auto& p, const auto& q) { return p.first < q.first; });
        search_budget_ -= std::min(search_budget_, static_cast<std::size_t>(run.second - run.first) + 1);
        for (auto it = run.first; it != run.second; ++it)
          if (meets(lines_[it->second], l, t, r, b)) return false;
      }
    return true;
  };
  std::vector<std::pair<double, XY>> tries;
  for (std::size_t i = 1; i < pts.size() && careful_; ++i) {
    const XY a = pts[i - 1], b = pts[i];
    const bool level = std::abs(a.second - b.second) < 0.5;
    for (double f : {0.5, 0.3, 0.7, 0.15, 0.85})
      for (int k = 0; k < 6; ++k)
        for (int side : {-1, 1}) {
          const XY on{a.first + f * (b.first - a.first), a.second + f * (b.second - a.second)};
          const double off = (level ? h / 2 + 3 : w / 2 + 5) + 4 * k;
          const XY c = level ? XY{on.first, on.second + side * off} : XY{on.first + side * off, on.second};
          const double d = std::hypot(c.first - want.first, c.second - want.second);
          if (std::isfinite(d)) tries.emplace_back(d, c);
        }
  }
  std::stable_sort(tries.begin(), tries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [d, c] : tries) {
    if (search_budget_ == 0) break;
    if (clear_here(c)) return remember(c);
  }

  // Only the boxes and labels near the route count.
  std::vector<geometry::LabelObstacle> near;
  const std::uint64_t r_lo = index(lo_y, grid_.margin_y, py), c_lo = index(lo_x, grid_.margin_x, px);
  const std::uint64_t r_hi = std::min(index(hi_y, grid_.margin_y, py), grid_.rows ? grid_.rows - 1 : 0);
  const std::uint64_t c_hi = std::min(index(hi_x, grid_.margin_x, px), grid_.columns - 1);
  std::int32_t last = -1;
  for (std::uint64_t r = r_lo; r <= r_hi && r_lo < grid_.rows; ++r)
    for (std::uint64_t c = c_lo; c <= c_hi && c_lo < grid_.columns; ++c) {
      const std::int32_t id = cell_[r * grid_.columns + c];
      if (id < 0 || id == last) continue;
      last = id;
      const Box& q = boxes_[static_cast<std::size_t>(id)];
      near.push_back({q.x - q.w / 2, q.y - q.h / 2, q.x + q.w / 2, q.y + q.h / 2, false});
    }
  auto key = [&](double x, double y) { return cell_key(x, y); };
  for (double y = std::floor(lo_y / py) * py; y <= hi_y; y += py)
    for (double x = std::floor(lo_x / px) * px; x <= hi_x; x += px)
      if (auto it = label_cells_.find(key(x, y)); it != label_cells_.end())
        for (std::size_t li : it->second) near.push_back(labels_[li]);
  // The drawing's edges keep the label inside it.
  near.push_back({-1e9, -1e9, 1e9, 0, false});
  near.push_back({-1e9, height, 1e9, 1e9, false});
  near.push_back({-1e9, -1e9, 0, 1e9, false});
  near.push_back({width, -1e9, 1e9, 1e9, false});

  XY at = in_drawing(geometry::clear_label_centre(pts, want, w + 4, h, near));
  // Crowded there: the nearest clear place on rings round the route's
  // middle, while the search budget lasts.
  if (!geometry::label_clear(at, w + 4, h, near))
    for (int ring = 1; ring <= 40 && search_budget_ > 0; ++ring) {
      bool found = false;
      for (int k = 0; k < 16 && !found; ++k) {
        const double ang = k * 3.141592653589793 / 8;
        const XY c = in_drawing({want.first + 6 * ring * std::cos(ang), want.second + 6 * ring * std::sin(ang)});
        search_budget_ -= std::min(search_budget_, near.size());
        if (geometry::label_clear(c, w + 4, h, near)) at = c, found = true;
      }
      if (found) break;
    }
  return remember(at);
}

}  // namespace plovex_diagrams::grid_routes
