// The C4 relationship placement: per relationship, label positions near the
// midpoint are tried in four orientations with two router legs each; the
// cheapest complete route wins and becomes an obstacle for the next ones.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <queue>
#include <unordered_map>

#include "plovex_diagrams/c4/c4.h"
#include "plovex_diagrams/geometry.h"

namespace plovex_diagrams::c4 {

namespace {

// The router's interior test for an axis-parallel move from a to b.
bool enters(const C4Box& o, C4Point a, C4Point b) {
  if (std::abs(a.x - b.x) <= kTol) {
    double y1 = std::min(a.y, b.y), y2 = std::max(a.y, b.y);
    return a.x > o.left() + kTol && a.x < o.right() - kTol && y1 < o.bottom() - kTol && y2 > o.top() + kTol;
  }
  double x1 = std::min(a.x, b.x), x2 = std::max(a.x, b.x);
  return a.y > o.top() + kTol && a.y < o.bottom() - kTol && x1 < o.right() - kTol && x2 > o.left() + kTol;
}

double outside(double d, double half) { return std::max(0.0, d - half); }

// Copies `path` without repeated points and without middle points of
// straight runs.
C4Route simplify(const C4Route& path) {
  C4Route out;
  for (const auto& p : path) {
    if (!out.empty() && std::abs(p.x - out.back().x) <= kTol && std::abs(p.y - out.back().y) <= kTol) continue;
    while (out.size() >= 2) {
      const C4Point& a = out[out.size() - 2];
      const C4Point& b = out.back();
      double dot = (p.x - b.x) * (b.x - a.x) + (p.y - b.y) * (b.y - a.y);
      bool same_x = std::abs(a.x - b.x) <= kTol && std::abs(b.x - p.x) <= kTol && std::abs(a.x - p.x) <= kTol;
      bool same_y = std::abs(a.y - b.y) <= kTol && std::abs(b.y - p.y) <= kTol && std::abs(a.y - p.y) <= kTol;
      if (dot >= 0 && (same_x || same_y)) out.pop_back();
      else break;
    }
    out.push_back(p);
  }
  return out;
}

// Total order on doubles as the candidates' sort needs it.
bool total_less(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    auto key = [](double v) {
      std::int64_t i;
      std::memcpy(&i, &v, sizeof i);
      return i < 0 ? i ^ std::numeric_limits<std::int64_t>::max() : i;
    };
    return key(a) < key(b);
  }
  return a < b;
}

// A candidate coordinate with its distance from the midpoint.
struct Near {
  double d, v;
};

bool plain_value(double v) { return std::isfinite(v) && !(v == 0 && std::signbit(v)); }

// The values without repeats, sorted by their distance from `centre`, then
// by value, over any doubles (NaN and negative zero included).
std::vector<Near> by_distance_total(const std::vector<double>& vs, double centre) {
  std::vector<Near> out;
  out.reserve(vs.size());
  for (double v : vs) out.push_back(Near{std::abs(v - centre), v});
  std::sort(out.begin(), out.end(), [](const Near& a, const Near& b) {
    if (a.d != b.d) return total_less(a.d, b.d);
    return total_less(a.v, b.v);
  });
  out.erase(std::unique(out.begin(), out.end(), [](const Near& a, const Near& b) { return a.v == b.v; }), out.end());
  return out;
}

// The obstacles' centres and edges, each sorted, kept between the calls of
// one routing pass: every placed relationship only appends its label box to
// the obstacles, so the new boxes are merged in. Only finite coordinates,
// and centres that are not a negative zero, are kept this way (`usable`).
struct SortedEdges {
  std::vector<C4Box> key;
  bool usable = true;
  std::vector<double> cx, left, right, cy, top, bottom;
};
thread_local SortedEdges sorted_edges;

const SortedEdges& sorted_edges_of(const std::vector<C4Box>& obstacles) {
  SortedEdges& c = sorted_edges;
  const bool prefix = c.key.size() <= obstacles.size() &&
                      (c.key.empty() || std::memcmp(c.key.data(), obstacles.data(), c.key.size() * sizeof(C4Box)) == 0);
  if (!prefix) c = SortedEdges{};
  const std::size_t old = c.key.size();
  if (old == obstacles.size() || !c.usable) return c;
  for (std::size_t i = old; i < obstacles.size(); ++i) {
    const C4Box& o = obstacles[i];
    c.key.push_back(o);
    for (double v : {o.cx, o.left(), o.right(), o.cy, o.top(), o.bottom()})
      if (!std::isfinite(v)) c.usable = false;
    if (!plain_value(o.cx) || !plain_value(o.cy)) c.usable = false;
    c.cx.push_back(o.cx);
    c.left.push_back(o.left());
    c.right.push_back(o.right());
    c.cy.push_back(o.cy);
    c.top.push_back(o.top());
    c.bottom.push_back(o.bottom());
  }
  if (!c.usable) return c;
  for (auto* v : {&c.cx, &c.left, &c.right, &c.cy, &c.top, &c.bottom}) {
    const auto mid = v->begin() + static_cast<std::ptrdiff_t>(old);
    std::sort(mid, v->end());
    std::inplace_merge(v->begin(), mid, v->end());
  }
  return c;
}

// The candidate coordinates of one axis from the sorted edges: the centre
// values, the low edges less `pad` and 20, the high edges plus `pad` and 20,
// and the middle; without repeats, by their distance from the middle, then
// by value (where rounding gives neighbours below the middle one distance,
// they too are listed by value). They are made only as far as they are asked
// for: cursors walk out from the middle through the three sorted runs (the
// shifted ones stay sorted, rounding being monotonic), one run of values
// below the middle and one from it upward, merged by distance. Not usable
// when a shifted edge is not finite.
class Outward {
 public:
  Outward(const std::vector<double>& centres, const std::vector<double>& low, const std::vector<double>& high, double pad,
          double mid)
      : runs_{&centres, &low, &high}, pad_(pad), mid_(mid) {
    for (int r : {1, 2})
      if (!runs_[r]->empty() && !(std::isfinite(value(r, 0)) && std::isfinite(value(r, runs_[r]->size() - 1))))
        usable_ = false;
    for (int r = 0; r < 3; ++r) {
      std::size_t lo = 0, hi = runs_[r]->size();
      while (lo < hi) {
        const std::size_t m = (lo + hi) / 2;
        if (value(r, m) < mid) lo = m + 1;
        else hi = m;
      }
      up_[r] = lo;
      down_[r] = lo;
    }
  }
  bool usable() const { return usable_; }
  // Whether the i-th value exists; it is made when needed.
  bool has(std::size_t i) {
    while (done_.size() <= i) {
      fill_below();
      const bool b = !below_.empty(), a = next_above();
      if (!b && !a) return false;
      const bool take_above = a && (!b || less(above_, below_.back()));
      if (take_above) {
        done_.push_back(above_);
        above_ready_ = false;
      } else {
        done_.push_back(below_.back());
        below_.pop_back();
      }
    }
    return true;
  }
  const Near& operator[](std::size_t i) const { return done_[i]; }

 private:
  // The k-th value of run r: a centre, a low edge less `pad` and 20, a high
  // edge plus `pad` and 20.
  double value(int r, std::size_t k) const {
    const double v = (*runs_[r])[k];
    return r == 0 ? v : r == 1 ? v - pad_ - 20 : v + pad_ + 20;
  }
  static bool less(const Near& a, const Near& b) { return a.d != b.d ? a.d < b.d : a.v < b.v; }
  // The next value from the middle upward (the middle first), if any.
  bool next_above() {
    if (above_ready_) return true;
    if (!mid_done_) {
      mid_done_ = true, last_up_ = mid_, above_ = Near{0, mid_}, above_ready_ = true;
      return true;
    }
    for (;;) {
      int best = -1;
      for (int r = 0; r < 3; ++r)
        if (up_[r] < runs_[r]->size() && (best < 0 || value(r, up_[r]) < value(best, up_[best]))) best = r;
      if (best < 0) return false;
      const double v = value(best, up_[best]++);
      if (v == last_up_) continue;
      last_up_ = v;
      above_ = Near{std::abs(v - mid_), v};
      above_ready_ = true;
      return true;
    }
  }
  // The next value below the middle, going down, if any.
  bool next_down(double& v) {
    for (;;) {
      int best = -1;
      for (int r = 0; r < 3; ++r)
        if (down_[r] > 0 && (best < 0 || value(r, down_[r] - 1) > value(best, down_[best] - 1))) best = r;
      if (best < 0) return false;
      v = value(best, --down_[best]);
      if (have_down_ && v == last_down_) continue;
      have_down_ = true, last_down_ = v;
      return true;
    }
  }
  // Below the middle the values come as one run of equal distance at a
  // time, listed by value (kept here last first).
  void fill_below() {
    if (!below_.empty()) return;
    double v;
    if (!peeked_ && !next_down(v)) return;
    if (peeked_) v = peek_, peeked_ = false;
    const double d = std::abs(v - mid_);
    std::vector<Near> run{Near{d, v}};
    double w;
    while (next_down(w)) {
      if (std::abs(w - mid_) != d) {
        peek_ = w, peeked_ = true;
        break;
      }
      run.push_back(Near{d, w});
    }
    // `run` descends by value; the stack hands out the smallest first.
    below_.assign(run.begin(), run.end());
  }

  const std::vector<double>* runs_[3];
  double pad_, mid_;
  bool usable_ = true;
  std::size_t up_[3], down_[3];
  bool mid_done_ = false, above_ready_ = false, have_down_ = false, peeked_ = false;
  double last_up_ = 0, last_down_ = 0, peek_ = 0;
  Near above_{};
  std::vector<Near> below_;
  std::vector<Near> done_;
};

thread_local PlacementWork* current_work = nullptr;

// Charges `n` tests; false once the checks are spent.
bool charge_checks(std::uint64_t n) {
  PlacementWork* w = current_work;
  if (!w) return true;
  if (w->checks == 0) return false;
  w->checks -= std::min(w->checks, n);
  return true;
}

std::uint64_t route_points(const std::vector<C4Route>& routes) {
  std::uint64_t n = 0;
  for (const auto& r : routes) n += r.size();
  return n;
}

// Whether a label at (x, y) of w x h clears one obstacle, and one route
// segment from a to b: the two tests of `label_position_free`.
bool clear_of_box(double x, double y, double w, double h, const C4Box& o) {
  return !(std::abs(x - o.cx) < (w + 40 + o.width) / 2 - kTol && std::abs(y - o.cy) < (h + 40 + o.height) / 2 - kTol);
}
bool clear_of_segment(double x1, double y1, double x2, double y2, C4Point a, C4Point b) {
  if (std::abs(a.y - b.y) <= kTol) return !(x1 < std::max(a.x, b.x) && std::min(a.x, b.x) < x2 && y1 < a.y && a.y < y2);
  return !(x1 < a.x && a.x < x2 && std::min(a.y, b.y) < y2 && y1 < std::max(a.y, b.y));
}

}  // namespace

PlacementWork* placement_work() { return current_work; }

bool label_position_free(const C4Box& label, const std::vector<C4Box>& obstacles, const std::vector<C4Route>& routes) {
  const double x = label.cx, y = label.cy, w = label.width, h = label.height;
  for (const auto& o : obstacles)
    if (!clear_of_box(x, y, w, h, o)) return false;
  const double x1 = x - w / 2 - 4 + kTol, x2 = x + w / 2 + 4 - kTol;
  const double y1 = y - h / 2 - 4 + kTol, y2 = y + h / 2 + 4 - kTol;
  for (const auto& r : routes)
    for (std::size_t i = 0; i + 1 < r.size(); ++i)
      if (!clear_of_segment(x1, y1, x2, y2, r[i], r[i + 1])) return false;
  return true;
}

namespace {

// The obstacles and route segments of one placement pass filed by the
// square cells of the plane they reach into, so that a label position is
// tested against its neighbourhood alone. Both lists only grow during a
// pass; the index files what was appended since it last looked. Should a
// coordinate not be finite, or the cells grow too many, the plain test over
// everything takes over.
class FreeIndex {
 public:
  // Brings the index up to the lists; false when it cannot serve them.
  bool follow(const std::vector<C4Box>& obstacles, const std::vector<C4Route>& routes) {
    if (!usable_) return false;
    if (boxes_.size() > obstacles.size() || routes_ > routes.size() ||
        (!boxes_.empty() && std::memcmp(&boxes_.back(), &obstacles[boxes_.size() - 1], sizeof(C4Box)) != 0))
      return usable_ = false;
    for (std::size_t i = boxes_.size(); i < obstacles.size() && usable_; ++i) {
      const C4Box& o = obstacles[i];
      bounds_.take(o.left(), o.right(), o.top(), o.bottom());
      boxes_.push_back(o);
      file(o.left() - 21, o.top() - 21, o.right() + 21, o.bottom() + 21, static_cast<std::uint32_t>(i));
    }
    for (; routes_ < routes.size() && usable_; ++routes_) {
      const C4Route& r = routes[routes_];
      for (const C4Point& p : r) bounds_.take(p.x, p.x, p.y, p.y);
      for (std::size_t i = 0; i + 1 < r.size() && usable_; ++i) {
        const C4Point a = r[i], b = r[i + 1];
        const bool flat = std::abs(a.y - b.y) <= kTol;
        const double x0 = flat ? std::min(a.x, b.x) : a.x, x1 = flat ? std::max(a.x, b.x) : a.x;
        const double y0 = flat ? a.y : std::min(a.y, b.y), y1 = flat ? a.y : std::max(a.y, b.y);
        segments_.emplace_back(a, b);
        file(x0 - 1, y0 - 1, x1 + 1, y1 + 1, kSegment | static_cast<std::uint32_t>(segments_.size() - 1));
      }
    }
    return usable_;
  }

  // The extent of the obstacles and route points filed (after `follow`).
  struct Bounds {
    double left = kInf, right = -kInf, top = kInf, bottom = -kInf;
    void take(double l, double r, double t, double b) {
      left = std::min(left, l);
      right = std::max(right, r);
      top = std::min(top, t);
      bottom = std::max(bottom, b);
    }
  };
  const Bounds& bounds() const { return bounds_; }

  bool free(double x, double y, double w, double h) const {
    const double x1 = x - w / 2 - 4 + kTol, x2 = x + w / 2 + 4 - kTol;
    const double y1 = y - h / 2 - 4 + kTol, y2 = y + h / 2 + 4 - kTol;
    const double l = x - w / 2 - 21, t = y - h / 2 - 21, r = x + w / 2 + 21, b = y + h / 2 + 21;
    if (!(std::isfinite(l) && std::isfinite(t) && std::isfinite(r) && std::isfinite(b)) || r - l > kSpan * kCell ||
        b - t > kSpan * kCell)
      return free_everywhere(x, y, w, h, x1, y1, x2, y2);
    for (std::int64_t cy = cell(t); cy <= cell(b); ++cy)
      for (std::int64_t cx = cell(l); cx <= cell(r); ++cx) {
        auto it = cells_.find(key(cx, cy));
        if (it == cells_.end()) continue;
        for (std::uint32_t id : it->second) {
          if (id & kSegment) {
            const auto& [a, bb] = segments_[id & ~kSegment];
            if (!clear_of_segment(x1, y1, x2, y2, a, bb)) return false;
          } else if (!clear_of_box(x, y, w, h, boxes_[id])) {
            return false;
          }
        }
      }
    return true;
  }

 private:
  static constexpr double kCell = 128;
  static constexpr double kSpan = 4096;  // cells one item may reach across
  static constexpr std::uint32_t kSegment = 1u << 31;
  static constexpr std::size_t kMaxFiled = 1u << 22;

  static std::int64_t cell(double v) { return static_cast<std::int64_t>(std::floor(v / kCell)); }
  static std::uint64_t key(std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(cx + (std::int64_t{1} << 31)) << 32) |
           static_cast<std::uint32_t>(cy + (std::int64_t{1} << 31));
  }
  void file(double l, double t, double r, double b, std::uint32_t id) {
    const double far = kCell * double(std::int64_t{1} << 30);
    if (!(std::abs(l) < far && std::abs(r) < far && std::abs(t) < far && std::abs(b) < far) ||
        r - l > kSpan * kCell || b - t > kSpan * kCell || segments_.size() >= kSegment) {
      usable_ = false;
      return;
    }
    for (std::int64_t cy = cell(t); cy <= cell(b); ++cy)
      for (std::int64_t cx = cell(l); cx <= cell(r); ++cx) cells_[key(cx, cy)].push_back(id);
    filed_ += static_cast<std::size_t>((cell(b) - cell(t) + 1) * (cell(r) - cell(l) + 1));
    if (filed_ > kMaxFiled) usable_ = false;
  }
  // A label too large for the cells, or not finite, is tested against
  // everything.
  bool free_everywhere(double x, double y, double w, double h, double x1, double y1, double x2, double y2) const {
    for (const auto& o : boxes_)
      if (!clear_of_box(x, y, w, h, o)) return false;
    for (const auto& [a, b] : segments_)
      if (!clear_of_segment(x1, y1, x2, y2, a, b)) return false;
    return true;
  }

  bool usable_ = true;
  Bounds bounds_;
  std::vector<C4Box> boxes_;
  std::size_t routes_ = 0, filed_ = 0;
  std::vector<std::pair<C4Point, C4Point>> segments_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
};

// The index of the placement pass running on this thread, if any, and the
// boundary frames of its diagram.
thread_local FreeIndex* current_index = nullptr;
thread_local const std::vector<C4Box>* current_frames = nullptr;

// Whether a label lies across the border of a boundary frame, with 4 units
// to spare: its dashed line would run through the text.
bool across_frame(const C4Box& label) {
  if (!current_frames) return false;
  const double l = label.left() - 4, r = label.right() + 4, t = label.top() - 4, b = label.bottom() + 4;
  for (const C4Box& f : *current_frames) {
    const bool meets = r > f.left() && l < f.right() && b > f.top() && t < f.bottom();
    const bool inside = l >= f.left() && r <= f.right() && t >= f.top() && b <= f.bottom();
    if (meets && !inside) return true;
  }
  return false;
}

// `label_position_free` through the pass's index when it serves these lists,
// and off the borders of the boundary frames.
bool position_free(const C4Box& label, const std::vector<C4Box>& obstacles, const std::vector<C4Route>& routes) {
  if (across_frame(label)) return false;
  if (current_index && current_index->follow(obstacles, routes))
    return current_index->free(label.cx, label.cy, label.width, label.height);
  return label_position_free(label, obstacles, routes);
}

// The label positions a relationship tries, best first: up to eight free
// ones nearest the midpoint of its ends, then the free ones of the four
// beyond everything placed.
std::vector<C4Point> label_candidates(const C4Box& src, const C4Box& tgt, double w, double h,
                                      const std::vector<C4Box>& obstacles, const std::vector<C4Route>& routes,
                                      std::size_t nearest = 8, std::size_t max_tests = SIZE_MAX) {
  const double hw = w / 2, hh = h / 2;
  const C4Point m{(src.cx + tgt.cx) / 2, (src.cy + tgt.cy) / 2};
  // The extent of everything placed: kept by the pass's index as the lists
  // grow, else gathered here.
  double min_l = kInf, max_r = -kInf, min_t = kInf, max_b = -kInf;
  if (current_index && current_index->follow(obstacles, routes)) {
    const auto& b = current_index->bounds();
    min_l = b.left, max_r = b.right, min_t = b.top, max_b = b.bottom;
  } else {
    for (const auto& o : obstacles) {
      min_l = std::min(min_l, o.left());
      max_r = std::max(max_r, o.right());
      min_t = std::min(min_t, o.top());
      max_b = std::max(max_b, o.bottom());
    }
    for (const auto& r : routes)
      for (const auto& p : r) {
        min_l = std::min(min_l, p.x);
        max_r = std::max(max_r, p.x);
        min_t = std::min(min_t, p.y);
        max_b = std::max(max_b, p.y);
      }
  }

  // The candidates in order of Manhattan distance from m (then x, then y),
  // enumerated lazily: x values by their distance, and per x the y values
  // by theirs, merged through a queue.
  std::vector<Near> dx, dy;
  std::optional<Outward> ox, oy;
  const SortedEdges& edges = sorted_edges_of(obstacles);
  if (edges.usable && plain_value(m.x) && plain_value(m.y)) {
    ox.emplace(edges.cx, edges.left, edges.right, hw, m.x);
    oy.emplace(edges.cy, edges.top, edges.bottom, hh, m.y);
    if (!ox->usable() || !oy->usable()) ox.reset(), oy.reset();
  }
  if (!ox) {
    std::vector<double> xs{m.x}, ys{m.y};
    for (const auto& o : obstacles) {
      xs.insert(xs.end(), {o.cx, o.left() - hw - 20, o.right() + hw + 20});
      ys.insert(ys.end(), {o.cy, o.top() - hh - 20, o.bottom() + hh + 20});
    }
    dx = by_distance_total(xs, m.x);
    dy = by_distance_total(ys, m.y);
  }
  struct Cand {
    double dist, x, y;
    std::size_t i, j;
  };
  auto later = [](const Cand& a, const Cand& b) {
    if (a.dist != b.dist) return total_less(b.dist, a.dist);
    if (a.x != b.x) return total_less(b.x, a.x);
    return total_less(b.y, a.y);
  };
  std::priority_queue<Cand, std::vector<Cand>, decltype(later)> queue(later);
  // An x value joins the queue once the candidates before it in the order
  // may be next: the distances of (x, nearest y) never fall along dx (the
  // sum rounds monotonically), so one not yet queued cannot come before the
  // queue's top unless it is as near.
  auto has_x = [&](std::size_t i) { return ox ? ox->has(i) : i < dx.size(); };
  auto has_y = [&](std::size_t i) { return oy ? oy->has(i) : i < dy.size(); };
  auto x_at = [&](std::size_t i) { return ox ? (*ox)[i].v : dx[i].v; };
  auto y_at = [&](std::size_t i) { return oy ? (*oy)[i].v : dy[i].v; };
  std::size_t next_x = 0;
  auto queue_x = [&] {
    if (!has_y(0)) return;
    while (has_x(next_x)) {
      const Cand c{std::abs(x_at(next_x) - m.x) + std::abs(y_at(0) - m.y), x_at(next_x), y_at(0), next_x, 0};
      if (!queue.empty() && total_less(queue.top().dist, c.dist)) break;
      queue.push(c);
      ++next_x;
    }
  };

  const std::uint64_t check_cost = obstacles.size() + route_points(routes) + 1;
  std::vector<C4Point> chosen;
  for (std::size_t tests = 0; chosen.size() < nearest && tests < max_tests; ++tests) {
    queue_x();
    if (queue.empty()) break;
    if (!charge_checks(check_cost)) break;
    Cand c = queue.top();
    queue.pop();
    if (has_y(c.j + 1))
      queue.push(Cand{std::abs(c.x - m.x) + std::abs(y_at(c.j + 1) - m.y), c.x, y_at(c.j + 1), c.i, c.j + 1});
    if (!chosen.empty() && std::abs(c.x - chosen.back().x) <= kTol && std::abs(c.y - chosen.back().y) <= kTol)
      continue;
    if (position_free(C4Box{c.x, c.y, w, h}, obstacles, routes)) chosen.push_back(C4Point{c.x, c.y});
  }
  const C4Point fallbacks[] = {
      {min_l - hw - 32, m.y}, {max_r + hw + 32, m.y}, {m.x, min_t - hh - 32}, {m.x, max_b + hh + 32}};
  for (const auto& f : fallbacks)
    if (std::isfinite(f.x) && std::isfinite(f.y) && charge_checks(check_cost) &&
        position_free(C4Box{f.x, f.y, w, h}, obstacles, routes))
      chosen.push_back(f);
  return chosen;
}

void inflate(const std::vector<C4Box>& obstacles, C4Point q, double w, double h, std::vector<C4Box>& out) {
  out.clear();
  for (const auto& o : obstacles) out.push_back(C4Box{o.cx, o.cy, o.width + 16, o.height + 16});
  out.push_back(C4Box{q.x, q.y, w + 16, h + 16});
}

// The four ways through a label at q, as (arrival, departure) ports: left to
// right, right to left, top to bottom, bottom to top.
std::array<std::pair<C4Point, C4Point>, 4> label_port_pairs(C4Point q, double w, double h) {
  const C4Point left{q.x - w / 2 - 12, q.y}, right{q.x + w / 2 + 12, q.y};
  const C4Point top{q.x, q.y - h / 2 - 12}, bottom{q.x, q.y + h / 2 + 12};
  return {{{left, right}, {right, left}, {top, bottom}, {bottom, top}}};
}

bool through_blocked(const std::vector<C4Box>& inflated, C4Point p, C4Point r) {
  for (std::size_t k = 0; k + 1 < inflated.size(); ++k)
    if (enters(inflated[k], p, r)) return true;
  return false;
}

}  // namespace

std::optional<PlacedRelationship> place_relationship(const C4Box& src, const C4Box& tgt, double w, double h,
                                                     const std::vector<C4Box>& obstacles,
                                                     const std::vector<C4Route>& routes) {
  return place_relationship(src, tgt, w, h, obstacles, routes, route_segments(routes));
}

std::optional<PlacedRelationship> place_relationship(const C4Box& src, const C4Box& tgt, double w, double h,
                                                     const std::vector<C4Box>& obstacles,
                                                     const std::vector<C4Route>& routes,
                                                     const std::vector<C4Segment>& segments) {
  const std::vector<C4Point> chosen = label_candidates(src, tgt, w, h, obstacles, routes);
  std::optional<PlacedRelationship> best;
  double best_cost = kInf;
  // The segments of the routes, then those of the first leg and the way
  // through the label for the second leg's search.
  std::vector<C4Segment> extended = segments;
  std::vector<C4Box> inflated;
  inflated.reserve(obstacles.size() + 1);
  for (const auto& q : chosen) {
    if (best) {
      double bound = outside(std::abs(q.x - src.cx), src.width / 2) + outside(std::abs(q.y - src.cy), src.height / 2) +
                     outside(std::abs(q.x - tgt.cx), tgt.width / 2) + outside(std::abs(q.y - tgt.cy), tgt.height / 2);
      if (bound > best_cost) continue;
    }
    inflate(obstacles, q, w, h, inflated);
    for (const auto& [p, r] : label_port_pairs(q, w, h)) {
      if (through_blocked(inflated, p, r)) continue;
      double through = segment_cost_beside(p, r, segments);
      double budget1 = best_cost - through - outside(std::abs(r.x - tgt.cx), tgt.width / 2) -
                       outside(std::abs(r.y - tgt.cy), tgt.height / 2);
      auto first = route_orthogonal_beside(src, p.x, p.y, inflated, segments, budget1);
      if (!first) continue;
      const std::vector<C4Segment> leg = route_segments({first->points, C4Route{p, r}});
      extended.insert(extended.end(), leg.begin(), leg.end());
      auto second = route_orthogonal_beside(tgt, r.x, r.y, inflated, extended, best_cost - through - first->cost);
      extended.resize(segments.size());
      if (!second) continue;
      C4Route path = first->points;
      path.insert(path.end(), second->points.rbegin(), second->points.rend());
      double total = through + first->cost + second->cost;
      if (!best || total < best_cost) {
        best = PlacedRelationship{simplify(path), C4Box{q.x, q.y, w, h}};
        best_cost = total;
      }
    }
  }
  return best;
}

namespace {

// One leg of a relaxed placement: first a short search that keeps off the
// lines of earlier routes where it can; then one that minds the boxes alone,
// in a widening window. The first windows keep close to the leg's ends: a
// search heading for its target fills fewer dead ends there.
std::optional<RoutedPath> relaxed_leg(const C4Box& from, C4Point to, const std::vector<C4Box>& inflated,
                                      const std::vector<C4Segment>& routes, const std::vector<C4Route>& more) {
  static constexpr RouterMode kTiers[] = {
      {3, true, 1000, 80, 0.5},
      {1.5, true, 20000, 80, 0},
      {1.5, true, 20000, 640, 0},
      {1.5, true, 20000, kInf, 0},
  };
  for (const RouterMode& mode : kTiers)
    if (auto leg = route_search(from, to.x, to.y, inflated, routes, more, kInf, mode)) return leg;
  return std::nullopt;
}

}  // namespace

std::optional<PlacedRelationship> place_relationship_relaxed(const C4Box& src, const C4Box& tgt, double w, double h,
                                                             const std::vector<C4Box>& obstacles,
                                                             const std::vector<C4Route>& routes) {
  std::vector<C4Segment> segments = route_segments(routes);
  sort_by_line(segments);
  return place_relationship_relaxed(src, tgt, w, h, obstacles, routes, segments);
}

std::optional<PlacedRelationship> place_relationship_relaxed(const C4Box& src, const C4Box& tgt, double w, double h,
                                                             const std::vector<C4Box>& obstacles,
                                                             const std::vector<C4Route>& routes,
                                                             const std::vector<C4Segment>& segments) {
  if (current_work && current_work->relaxed_steps == 0) return std::nullopt;
  // Label tests are not charged here: this runs when the work is spent.
  PlacementWork* saved = current_work;
  current_work = nullptr;
  const std::vector<C4Point> chosen = label_candidates(src, tgt, w, h, obstacles, routes, 2, 300);
  current_work = saved;
  auto gap = [](C4Point p, const C4Box& b) {
    return outside(std::abs(p.x - b.cx), b.width / 2) + outside(std::abs(p.y - b.cy), b.height / 2);
  };
  std::vector<C4Box> inflated;
  inflated.reserve(obstacles.size() + 1);
  std::vector<C4Route> more;  // the first leg and the way through the label
  for (const auto& q : chosen) {
    inflate(obstacles, q, w, h, inflated);
    // The ways through the label in order of the distance they leave to
    // the two ends; the first one that routes both legs is taken.
    auto pairs = label_port_pairs(q, w, h);
    std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
      return gap(a.first, src) + gap(a.second, tgt) < gap(b.first, src) + gap(b.second, tgt);
    });
    for (const auto& [p, r] : pairs) {
      if (through_blocked(inflated, p, r)) continue;
      auto first = relaxed_leg(src, p, inflated, segments, {});
      if (!first) continue;
      more = {first->points, C4Route{p, r}};
      auto second = relaxed_leg(tgt, r, inflated, segments, more);
      if (!second) continue;
      C4Route path = first->points;
      path.insert(path.end(), second->points.rbegin(), second->points.rend());
      return PlacedRelationship{simplify(path), C4Box{q.x, q.y, w, h}};
    }
  }
  return std::nullopt;
}

namespace {

void add_in_order(std::vector<C4Segment>& segments, const C4Route& route) {
  const std::vector<C4Segment> added = route_segments({route});
  segments.insert(segments.end(), added.begin(), added.end());
}

void add_segments(std::vector<C4Segment>& segments, const C4Route& route) {
  std::vector<C4Segment> added = route_segments({route});
  sort_by_line(added);
  const std::size_t old = segments.size();
  segments.insert(segments.end(), added.begin(), added.end());
  merge_by_line(segments, old);
}

}  // namespace

std::map<std::string, C4Box> shape_boxes(const std::vector<C4Element>& elements, const C4Positions& positions) {
  std::map<std::string, C4Box> out;
  for (const auto& e : elements) {
    auto it = positions.find(e.alias);
    if (it == positions.end()) continue;
    C4Box b = it->second;
    if (e.shape == C4ElementShape::Database) b.width *= 0.7;
    out[e.alias] = b;
  }
  return out;
}

std::vector<C4Box> obstacle_boxes(const std::vector<C4Element>& elements, const std::map<std::string, C4Box>& shapes) {
  std::vector<C4Box> out;
  for (const auto& e : elements) {
    auto it = shapes.find(e.alias);
    if (it != shapes.end()) out.push_back(it->second);
  }
  return out;
}

std::vector<C4RelationshipRoute> route_relationships(const C4Positions& positions, const C4Diagram& d,
                                                     const RenderOptions& o, PlacementWork work) {
  FreeIndex index;
  std::vector<C4Box> frames;
  for (const auto& b : d.boundaries)
    if (auto it = positions.find("__boundary_" + b.id); it != positions.end()) frames.push_back(it->second);
  struct Scope {
    PlacementWork* saved;
    FreeIndex* saved_index;
    const std::vector<C4Box>* saved_frames;
    Scope(PlacementWork* w, FreeIndex* i, const std::vector<C4Box>* f)
        : saved(current_work), saved_index(current_index), saved_frames(current_frames) {
      current_work = w;
      current_index = i;
      current_frames = f;
    }
    ~Scope() {
      current_work = saved;
      current_index = saved_index;
      current_frames = saved_frames;
      sorted_edges = SortedEdges{};
      trim_router_memory();
    }
  } scope(&work, &index, &frames);
  auto shapes = shape_boxes(d.elements, positions);
  std::vector<C4Box> obstacles = obstacle_boxes(d.elements, shapes);
  const TextFont boundary_font = font_at(o.text_size(2), std::nullopt);
  for (const auto& b : d.boundaries) {
    auto it = positions.find("__blabel_" + b.id);
    if (it == positions.end()) continue;
    TextSize s = label_size(b.label, boundary_font);
    obstacles.push_back(C4Box{it->second.cx + s.width / 2, it->second.cy, s.width, s.height});
  }
  std::vector<C4Route> placed;
  std::vector<C4Segment> segments;  // those of `placed`, by line
  std::vector<C4Segment> in_order;  // and in route order
  std::vector<C4RelationshipRoute> out;
  const TextFont font = font_at(o.text_size(4), o.colour(25));
  for (const auto& rel : d.relationships) {
    if (shapes.empty()) break;
    auto from = shapes.find(rel.from), to = shapes.find(rel.to);
    if (from == shapes.end() || to == shapes.end()) continue;
    const C4Box& src = from->second;
    const C4Box& tgt = to->second;
    std::string text = rel.technology ? rel.label + " [" + *rel.technology + "]" : rel.label;
    TextSize s = label_size(text, font);
    auto route = place_relationship(src, tgt, s.width + 12, s.height + 8, obstacles, placed, in_order);
    if (!route) route = place_relationship_relaxed(src, tgt, s.width + 12, s.height + 8, obstacles, placed, segments);
    if (route) {
      placed.push_back(route->points);
      add_segments(segments, route->points);
      add_in_order(in_order, route->points);
      obstacles.push_back(route->label);
      C4Route pts = route->points;
      if (pts.size() >= 2) {
        C4Point& last = pts.back();
        const C4Point& prev = pts[pts.size() - 2];
        double len = std::max(1.0, std::hypot(last.x - prev.x, last.y - prev.y));
        last = C4Point{last.x - 2 * (last.x - prev.x) / len, last.y - 2 * (last.y - prev.y) / len};
      }
      out.push_back(C4RelationshipRoute{std::move(pts), std::move(text), route->label});
      continue;
    }
    auto border = [](const C4Box& from_box, const C4Box& toward) {
      double ddx = toward.cx - from_box.cx, ddy = toward.cy - from_box.cy;
      double fx = std::abs(ddx) < geometry::kEpsilon ? kInf : (from_box.width / 2) / std::abs(ddx);
      double fy = std::abs(ddy) < geometry::kEpsilon ? kInf : (from_box.height / 2) / std::abs(ddy);
      double f = std::min(fx, fy);
      if (f == kInf) return C4Point{from_box.cx, from_box.cy};
      return C4Point{from_box.cx + ddx * f, from_box.cy + ddy * f};
    };
    C4Point start = border(src, tgt), end = border(tgt, src);
    std::string warning = "Unable to place relationship: " + text;
    TextSize ws = label_size(warning, font);
    double top = kInf;
    for (const auto& ob : obstacles) top = std::min(top, ob.top());
    if (obstacles.empty() || top > 0) top = 0;
    C4Box label{(src.cx + tgt.cx) / 2, top - ws.height / 2 - 24, ws.width + 12, ws.height + 8};
    obstacles.push_back(label);
    placed.push_back(C4Route{start, end});
    add_segments(segments, placed.back());
    add_in_order(in_order, placed.back());
    out.push_back(C4RelationshipRoute{C4Route{start, end}, std::move(warning), label});
  }
  return out;
}

}  // namespace plovex_diagrams::c4
