// The C4 orthogonal router: an A* search over the sparse grid made of
// obstacle edges, port exits, the target and lanes beside nearby routes.
// Moves are costed lazily (length, crossings, overlaps) and cached per node.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <queue>

#include "plovex_diagrams/c4/c4.h"

namespace plovex_diagrams::c4 {

namespace {

constexpr double kTol = 1e-6;
constexpr double kInf = std::numeric_limits<double>::infinity();

bool same(double a, double b) { return std::abs(a - b) <= kTol; }

// An axis-parallel segment: horizontal at `at` from lo to hi, or vertical.
struct Seg {
  bool horizontal;
  double at, lo, hi;
};

Seg make_seg(C4Point a, C4Point b) {
  if (same(a.y, b.y)) return Seg{true, a.y, std::min(a.x, b.x), std::max(a.x, b.x)};
  return Seg{false, a.x, std::min(a.y, b.y), std::max(a.y, b.y)};
}

std::vector<Seg> flatten(const std::vector<C4Route>& routes) {
  std::vector<Seg> out;
  for (const auto& r : routes)
    for (std::size_t i = 0; i + 1 < r.size(); ++i) out.push_back(make_seg(r[i], r[i + 1]));
  return out;
}

double extra_cost(const Seg& m, const std::vector<Seg>& segs) {
  double extra = 0;
  for (const auto& s : segs) {
    if (m.horizontal != s.horizontal) {
      const Seg& h = m.horizontal ? m : s;
      const Seg& v = m.horizontal ? s : m;
      if (v.at > h.lo + kTol && v.at < h.hi - kTol && h.at > v.lo + kTol && h.at < v.hi - kTol) extra += 40;
    } else if (same(m.at, s.at)) {
      double overlap = std::min(m.hi, s.hi) - std::max(m.lo, s.lo);
      if (overlap > 0) extra += 10 * overlap;
    }
  }
  return extra;
}

bool overlaps(const Seg& m, const Seg& s) {
  return m.horizontal == s.horizontal && same(m.at, s.at) && std::min(m.hi, s.hi) - std::max(m.lo, s.lo) > kTol;
}

struct LineIndex {
  std::uint32_t stamp = 0;
  std::vector<std::uint32_t> obstacles;
  std::vector<Seg> segments;
};

// Reused search memory: entries count only when stamped with the current
// generation, so a search never clears what it does not touch. A state's
// predecessor is a state number, or -1 - port for a start state.
struct StateRec {
  std::uint32_t stamp = 0;
  std::int32_t pred = 0;
  double dist = 0;
};
struct CostRec {
  std::uint32_t stamp = 0;
  double right = 0, down = 0;
};
struct Entry {
  double f, g;
  std::uint64_t state;
};
struct Later {
  bool operator()(const Entry& a, const Entry& b) const {
    if (a.f != b.f) return a.f > b.f;
    if (a.g != b.g) return a.g > b.g;
    return a.state > b.state;
  }
};

struct Scratch {
  std::uint32_t generation = 0;
  std::vector<Entry> open;  // the search's heap
  // Per axis (0 rows, 1 columns): the obstacles spanning each grid line, as
  // offsets into one list, built for the current generation on first use.
  std::uint32_t span_stamp[2] = {0, 0};
  std::vector<std::uint32_t> span_start[2], span_items[2];
  std::vector<std::pair<std::uint32_t, std::uint32_t>> span_ranges;
  std::vector<StateRec> states;
  std::vector<CostRec> costs;
  std::vector<LineIndex> columns, rows;

  void begin(std::size_t nodes, std::size_t nx, std::size_t ny) {
    if (++generation == 0) {
      span_stamp[0] = span_stamp[1] = 0;
      for (auto& r : states) r.stamp = 0;
      for (auto& c : costs) c.stamp = 0;
      for (auto& l : columns) l.stamp = 0;
      for (auto& l : rows) l.stamp = 0;
      generation = 1;
    }
    if (columns.size() < nx) columns.resize(nx);
    if (rows.size() < ny) rows.resize(ny);
    if (states.size() < nodes * 2) states.resize(nodes * 2);
    if (costs.size() < nodes) costs.resize(nodes);
  }
  double distance(std::size_t s) const { return states[s].stamp == generation ? states[s].dist : kInf; }
};

thread_local Scratch scratch;

// Sorts `v`, merges the sorted `more` into it and drops every value within
// the tolerance of the last value kept.
void sort_unique(std::vector<double>& v, const std::vector<double>& more) {
  std::sort(v.begin(), v.end());
  std::vector<double> all(v.size() + more.size());
  std::merge(v.begin(), v.end(), more.begin(), more.end(), all.begin());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (kept == 0 || !(std::abs(all[i] - all[kept - 1]) <= kTol)) all[kept++] = all[i];
  all.resize(kept);
  v = std::move(all);
}

// Sorted edges of an obstacle list, kept between calls on this thread.
struct EdgeCache {
  std::vector<C4Box> key;
  std::vector<double> xs, ys;
};
thread_local EdgeCache edge_cache;

std::size_t find_index(const std::vector<double>& v, double x) {
  auto it = std::lower_bound(v.begin(), v.end(), x - kTol);
  return static_cast<std::size_t>(it - v.begin());
}

}  // namespace

void trim_router_memory() {
  Scratch& s = scratch;
  if (s.states.size() <= (std::size_t{1} << 18)) return;
  s = Scratch{};
  edge_cache = EdgeCache{};
}

double segment_cost(C4Point a, C4Point b, const std::vector<C4Route>& routes) {
  return std::abs(a.x - b.x) + std::abs(a.y - b.y) + extra_cost(make_seg(a, b), flatten(routes));
}

bool segments_overlap(C4Point a, C4Point b, C4Point c, C4Point d) { return overlaps(make_seg(a, b), make_seg(c, d)); }

std::optional<RoutedPath> route_orthogonal(const C4Box& source, double tx, double ty, const std::vector<C4Box>& obstacles,
                                           const std::vector<C4Route>& routes, double budget) {
  const double cx = source.cx, cy = source.cy;
  const double l = source.left(), r = source.right(), t = source.top(), b = source.bottom();
  struct Port {
    C4Point attach, exit;
    int axis;  // 0 horizontal, 1 vertical
  };
  std::vector<Port> ports;
  for (double off : {-20.0, 0.0, 20.0}) {
    ports.push_back(Port{{l, cy + off}, {l - 8, cy + off}, 0});
    ports.push_back(Port{{r, cy + off}, {r + 8, cy + off}, 0});
    ports.push_back(Port{{cx + off, t}, {cx + off, t - 8}, 1});
    ports.push_back(Port{{cx + off, b}, {cx + off, b + 8}, 1});
  }

  // The start entries come first: when none of them fits the budget the
  // search would end at its first step, so the grid is not built at all.
  const std::vector<Seg> segs = flatten(routes);
  struct Start {
    const Port* port;
    double g, f;
  };
  std::vector<Start> starts;
  double best_start = kInf;
  // Only obstacles reaching the box around the port exits can hold one.
  double ex_l = kInf, ex_r = -kInf, ex_t = kInf, ex_b = -kInf;
  for (const auto& p : ports) {
    ex_l = std::min(ex_l, p.exit.x);
    ex_r = std::max(ex_r, p.exit.x);
    ex_t = std::min(ex_t, p.exit.y);
    ex_b = std::max(ex_b, p.exit.y);
  }
  std::vector<const C4Box*> near;
  for (const auto& o : obstacles)
    if (!(o.left() > ex_r + 1 || o.right() < ex_l - 1 || o.top() > ex_b + 1 || o.bottom() < ex_t - 1)) near.push_back(&o);
  // Likewise only route segments reaching that box can cross or overlap a
  // port's stub; the others add nothing to its cost.
  const double st_l = std::min(ex_l, l), st_r = std::max(ex_r, r), st_t = std::min(ex_t, t), st_b = std::max(ex_b, b);
  std::vector<Seg> near_segs;
  for (const auto& sg : segs) {
    const double x0 = sg.horizontal ? sg.lo : sg.at, x1 = sg.horizontal ? sg.hi : sg.at;
    const double y0 = sg.horizontal ? sg.at : sg.lo, y1 = sg.horizontal ? sg.at : sg.hi;
    if (!(x0 > st_r + 1 || x1 < st_l - 1 || y0 > st_b + 1 || y1 < st_t - 1)) near_segs.push_back(sg);
  }
  for (const auto& p : ports) {
    bool inside = false;
    for (const C4Box* op : near)
      if (const C4Box& o = *op; std::abs(p.exit.x - o.cx) < o.width / 2 - kTol && std::abs(p.exit.y - o.cy) < o.height / 2 - kTol) {
        inside = true;
        break;
      }
    if (inside) continue;
    double g = std::abs(p.attach.x - p.exit.x) + std::abs(p.attach.y - p.exit.y) +
               extra_cost(make_seg(p.attach, p.exit), near_segs);
    double f = g + std::abs(p.exit.x - tx) + std::abs(p.exit.y - ty);
    starts.push_back(Start{&p, g, f});
    best_start = std::min(best_start, f);
  }
  budget += 1e-6;
  if (starts.empty() || best_start > budget) return std::nullopt;
  PlacementWork* work = placement_work();
  if (work && (work->steps == 0 || work->checks == 0)) return std::nullopt;

  struct Edges {
    double left, right, top, bottom;
  };
  std::vector<Edges> edges;
  edges.reserve(obstacles.size());
  for (const auto& o : obstacles) edges.push_back(Edges{o.left(), o.right(), o.top(), o.bottom()});

  // The grid lines: the edges of all obstacles but the last come sorted from
  // the cache (the placement varies only its last obstacle between calls);
  // the rest is sorted here and merged in.
  EdgeCache& cache = edge_cache;
  const std::size_t shared = obstacles.empty() ? 0 : obstacles.size() - 1;
  if (cache.key.size() != shared || !std::equal(cache.key.begin(), cache.key.end(), obstacles.begin())) {
    cache.key.assign(obstacles.begin(), obstacles.begin() + static_cast<std::ptrdiff_t>(shared));
    cache.xs.clear();
    cache.ys.clear();
    for (const auto& o : cache.key) {
      cache.xs.push_back(o.left());
      cache.xs.push_back(o.right());
      cache.ys.push_back(o.top());
      cache.ys.push_back(o.bottom());
    }
    std::sort(cache.xs.begin(), cache.xs.end());
    std::sort(cache.ys.begin(), cache.ys.end());
  }
  std::vector<double> xs{tx}, ys{ty};
  if (shared < obstacles.size()) {
    xs.push_back(obstacles.back().left());
    xs.push_back(obstacles.back().right());
    ys.push_back(obstacles.back().top());
    ys.push_back(obstacles.back().bottom());
  }
  for (const auto& p : ports) xs.push_back(p.exit.x);
  for (const auto& p : ports) ys.push_back(p.exit.y);

  const double wx0 = std::min(cx, tx) - 64, wx1 = std::max(cx, tx) + 64;
  const double wy0 = std::min(cy, ty) - 64, wy1 = std::max(cy, ty) + 64;
  for (const auto& route : routes)
    for (std::size_t i = 0; i + 1 < route.size(); ++i) {
      C4Point p = route[i], q = route[i + 1];
      double lo_x = std::min(p.x, q.x), hi_x = std::max(p.x, q.x);
      double lo_y = std::min(p.y, q.y), hi_y = std::max(p.y, q.y);
      if (same(p.x, q.x) && p.x >= wx0 && p.x <= wx1 && hi_y >= wy0 && lo_y <= wy1) {
        xs.push_back(p.x - 8);
        xs.push_back(p.x + 8);
      }
      if (same(p.y, q.y) && p.y >= wy0 && p.y <= wy1 && hi_x >= wx0 && lo_x <= wx1) {
        ys.push_back(p.y - 8);
        ys.push_back(p.y + 8);
      }
    }
  sort_unique(xs, cache.xs);
  sort_unique(ys, cache.ys);
  const std::size_t nx = xs.size(), ny = ys.size(), nodes = nx * ny;
  if (nodes > kMaxRouterNodes) return std::nullopt;
  const std::size_t target = find_index(ys, ty) * nx + find_index(xs, tx);

  Scratch& s = scratch;
  s.begin(nodes, nx, ny);
  // Entries are distinct (a state is pushed again only with a smaller g), so
  // the heap pops them in one order whatever its layout.
  std::vector<Entry>& open = s.open;
  open.clear();
  auto push = [&open](const Entry& e) {
    open.push_back(e);
    std::push_heap(open.begin(), open.end(), Later{});
  };

  for (const auto& st : starts) {
    const Port& p = *st.port;
    double g = st.g;
    std::size_t node = find_index(ys, p.exit.y) * nx + find_index(xs, p.exit.x);
    std::size_t state = node * 2 + static_cast<std::size_t>(p.axis);
    s.states[state] = StateRec{s.generation, static_cast<std::int32_t>(-1 - (&p - ports.data())), g};
    // An entry over the budget could only end the search when it comes out
    // first, and an empty queue ends it the same way: such entries stay out.
    if (st.f <= budget) push(Entry{st.f, g, state});
  }

  // An obstacle spans the grid lines strictly inside its edges (less the
  // tolerance): with the lines sorted and free of NaN, one contiguous run
  // found by binary search, so all lines of an axis are indexed at once.
  const bool lines_sorted = std::none_of(xs.begin(), xs.end(), [](double v) { return std::isnan(v); }) &&
                            std::none_of(ys.begin(), ys.end(), [](double v) { return std::isnan(v); });
  auto build_spans = [&](bool vertical) {
    const std::size_t axis = vertical ? 1 : 0;
    const std::vector<double>& lines = vertical ? xs : ys;
    auto& start = s.span_start[axis];
    auto& items = s.span_items[axis];
    auto& ranges = s.span_ranges;
    start.assign(lines.size() + 2, 0);
    ranges.clear();
    for (const Edges& o : edges) {
      const double lo_edge = (vertical ? o.left : o.top) + kTol, hi_edge = (vertical ? o.right : o.bottom) - kTol;
      auto lo = static_cast<std::uint32_t>(std::upper_bound(lines.begin(), lines.end(), lo_edge) - lines.begin());
      auto hi = static_cast<std::uint32_t>(std::lower_bound(lines.begin(), lines.end(), hi_edge) - lines.begin());
      if (hi < lo) hi = lo;
      ranges.emplace_back(lo, hi);
      start[lo + 1] += 1;
      start[hi + 1] -= 1;
    }
    // Counts per line from the differences, then offsets.
    std::uint32_t running = 0;
    for (std::size_t k = 1; k <= lines.size(); ++k) {
      running += start[k];
      start[k] = running;
    }
    for (std::size_t k = 1; k <= lines.size(); ++k) start[k] += start[k - 1];
    start.resize(lines.size() + 1);
    items.resize(start[lines.size()]);
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < ranges.size(); ++i)
      for (std::uint32_t k = ranges[i].first; k < ranges[i].second; ++k) items[fill[k]++] = static_cast<std::uint32_t>(i);
    s.span_stamp[axis] = s.generation;
  };

  // What can touch a move along one grid line, gathered on first use: the
  // obstacles whose interior spans the line, and the route segments that run
  // on it or cross it (in route order, so that costs add up as over all).
  auto line_index = [&](bool vertical, std::size_t k) -> const LineIndex& {
    auto& lines = vertical ? s.columns : s.rows;
    LineIndex& li = lines[k];
    if (li.stamp == s.generation) return li;
    li.stamp = s.generation;
    if (work) work->checks -= std::min<std::uint64_t>(work->checks, obstacles.size() + segs.size());
    li.obstacles.clear();
    li.segments.clear();
    double at = vertical ? xs[k] : ys[k];
    if (lines_sorted) {
      const std::size_t axis = vertical ? 1 : 0;
      if (s.span_stamp[axis] != s.generation) build_spans(vertical);
      const auto& start = s.span_start[axis];
      li.obstacles.assign(s.span_items[axis].begin() + start[k], s.span_items[axis].begin() + start[k + 1]);
    } else {
      for (std::size_t i = 0; i < edges.size(); ++i) {
        const Edges& o = edges[i];
        bool spans = vertical ? (at > o.left + kTol && at < o.right - kTol) : (at > o.top + kTol && at < o.bottom - kTol);
        if (spans) li.obstacles.push_back(static_cast<std::uint32_t>(i));
      }
    }
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const Seg& sg = segs[i];
      bool along = sg.horizontal != vertical && same(sg.at, at);
      bool across = sg.horizontal == vertical && at > sg.lo + kTol && at < sg.hi - kTol;
      if (along || across) li.segments.push_back(segs[i]);
    }
    return li;
  };

  // Cost of the move between two neighbouring nodes; `lower` is the node
  // with the smaller column (or row).
  auto move_cost = [&](std::size_t lower, bool vertical) -> double {
    CostRec& rec = s.costs[lower];
    if (rec.stamp != s.generation) rec = CostRec{s.generation, -1, -1};
    double& slot = vertical ? rec.down : rec.right;
    if (slot >= 0) return slot;
    std::size_t col = lower % nx, row = lower / nx;
    C4Point a{xs[col], ys[row]};
    C4Point bpt = vertical ? C4Point{xs[col], ys[row + 1]} : C4Point{xs[col + 1], ys[row]};
    const LineIndex& li = line_index(vertical, vertical ? col : row);
    double cost = kInf;
    bool blocked = false;
    for (std::uint32_t i : li.obstacles) {
      const Edges& o = edges[i];
      if (vertical ? (a.y < o.bottom - kTol && bpt.y > o.top + kTol) : (a.x < o.right - kTol && bpt.x > o.left + kTol)) {
        blocked = true;
        break;
      }
    }
    Seg m = make_seg(a, bpt);
    if (!blocked)
      for (const auto& sg : li.segments)
        if (overlaps(m, sg)) {
          blocked = true;
          break;
        }
    if (!blocked) cost = std::abs(a.x - bpt.x) + std::abs(a.y - bpt.y) + extra_cost(m, li.segments);
    slot = cost;
    return cost;
  };

  std::size_t steps = 0;
  while (!open.empty()) {
    std::pop_heap(open.begin(), open.end(), Later{});
    Entry e = open.back();
    open.pop_back();
    if (e.f > budget) return std::nullopt;
    if (++steps > kMaxRouterSteps) return std::nullopt;
    if (work) {
      if (work->steps == 0) return std::nullopt;
      --work->steps;
    }
    std::size_t state = static_cast<std::size_t>(e.state);
    if (e.g > s.distance(state)) continue;
    std::size_t node = state / 2;
    int axis = static_cast<int>(state % 2);
    if (node == target) {
      C4Route points;
      std::int64_t at = static_cast<std::int64_t>(state);
      for (;;) {
        std::size_t n = static_cast<std::size_t>(at) / 2;
        points.push_back(C4Point{xs[n % nx], ys[n / nx]});
        std::int32_t pred = s.states[static_cast<std::size_t>(at)].pred;
        if (pred < 0) {
          points.push_back(ports[static_cast<std::size_t>(-1 - pred)].attach);
          break;
        }
        at = pred;
      }
      std::reverse(points.begin(), points.end());
      return RoutedPath{std::move(points), e.g};
    }
    std::size_t col = node % nx, row = node / nx;
    struct Step {
      bool ok;
      std::size_t to, lower;
      bool vertical;
    } steps4[4] = {
        {col > 0, node - 1, node - 1, false},
        {col + 1 < nx, node + 1, node, false},
        {row > 0, node - nx, node - nx, true},
        {row + 1 < ny, node + nx, node, true},
    };
    for (const auto& st : steps4) {
      if (!st.ok) continue;
      double c = move_cost(st.lower, st.vertical);
      if (c == kInf) continue;
      int move_axis = st.vertical ? 1 : 0;
      double g = e.g + c + (move_axis != axis ? 20 : 0);
      std::size_t ns = st.to * 2 + static_cast<std::size_t>(move_axis);
      if (g < s.distance(ns)) {
        s.states[ns] = StateRec{s.generation, static_cast<std::int32_t>(state), g};
        double x = xs[st.to % nx], y = ys[st.to / nx];
        double f = g + std::abs(x - tx) + std::abs(y - ty);
        if (f <= budget) push(Entry{f, g, ns});
      }
    }
  }
  return std::nullopt;
}

}  // namespace plovex_diagrams::c4
