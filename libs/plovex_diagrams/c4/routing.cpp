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

bool same(double a, double b) { return std::abs(a - b) <= kTol; }

using Seg = C4Segment;

Seg make_seg(C4Point a, C4Point b) {
  const bool ex = same(a.x, b.x), ey = same(a.y, b.y);
  if (ey) return Seg{true, a.y, std::min(a.x, b.x), std::max(a.x, b.x), ex, ey};
  return Seg{false, a.x, std::min(a.y, b.y), std::max(a.y, b.y), ex, ey};
}

void flatten_into(const std::vector<C4Route>& routes, std::vector<Seg>& out) {
  for (const auto& r : routes)
    for (std::size_t i = 0; i + 1 < r.size(); ++i) out.push_back(make_seg(r[i], r[i + 1]));
}

// Vertical segments before horizontal ones, each by the line they lie on.
bool line_order(const Seg& a, const Seg& b) {
  if (a.horizontal != b.horizontal) return b.horizontal;
  return a.at < b.at;
}

std::vector<Seg> flatten(const std::vector<C4Route>& routes) {
  std::vector<Seg> out;
  flatten_into(routes, out);
  return out;
}

double extra_cost(const Seg& m, const std::vector<Seg>& segs, double crossing = 40, double overlap_factor = 10) {
  double extra = 0;
  for (const auto& s : segs) {
    if (m.horizontal != s.horizontal) {
      const Seg& h = m.horizontal ? m : s;
      const Seg& v = m.horizontal ? s : m;
      if (v.at > h.lo + kTol && v.at < h.hi - kTol && h.at > v.lo + kTol && h.at < v.hi - kTol) extra += crossing;
    } else if (same(m.at, s.at)) {
      double overlap = std::min(m.hi, s.hi) - std::max(m.lo, s.lo);
      if (overlap > 0) extra += overlap_factor * overlap;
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

// What a search knows of one grid node: the distance and predecessor of its
// two states (reached by a horizontal or a vertical move; a predecessor is a
// state number, or -1 - port for a start state) and the cached costs of the
// moves to its right and lower neighbours (negative until worked out).
struct NodeRec {
  std::uint32_t stamp = 0, node = 0;
  std::int32_t pred[2] = {0, 0};
  double dist[2] = {0, 0};
  double right = 0, down = 0;
};
struct Entry {
  double f, g;
  std::uint64_t state;
};
struct Later {
  bool operator()(const Entry& a, const Entry& b) const {
    // Ordered tests first: most entries differ in f.
    if (a.f > b.f) return true;
    if (a.f != b.f) return false;
    if (a.g != b.g) return a.g > b.g;
    return a.state > b.state;
  }
};

// Reused search memory: entries count only when stamped with the current
// generation, so a search never clears what it does not touch. The nodes a
// search reaches live in an open-addressing table, so its memory follows
// what it visits, not the size of the grid; a small grid (a windowed
// search's) has a record per node instead, found without hashing.
struct Scratch {
  static constexpr std::size_t kDirectNodes = std::size_t{1} << 16;
  std::uint32_t generation = 0;
  std::vector<Entry> open;  // the search's heap
  // Per axis (0 rows, 1 columns): the obstacles spanning each grid line, as
  // offsets into one list, built for the current generation on first use.
  std::uint32_t span_stamp[2] = {0, 0};
  std::vector<std::uint32_t> span_start[2], span_items[2];
  std::vector<std::pair<std::uint32_t, std::uint32_t>> span_ranges;
  std::vector<NodeRec> table, direct;
  bool use_direct = false;
  std::size_t used = 0;
  std::vector<LineIndex> columns, rows;

  void begin(std::size_t nx, std::size_t ny) {
    if (++generation == 0) {
      span_stamp[0] = span_stamp[1] = 0;
      for (auto& r : table) r.stamp = 0;
      for (auto& r : direct) r.stamp = 0;
      for (auto& l : columns) l.stamp = 0;
      for (auto& l : rows) l.stamp = 0;
      generation = 1;
    }
    if (columns.size() < nx) columns.resize(nx);
    if (rows.size() < ny) rows.resize(ny);
    use_direct = nx * ny <= kDirectNodes;
    if (use_direct && direct.size() < nx * ny) direct.resize(nx * ny);
    if (!use_direct && table.empty()) table.resize(1024);
    used = 0;
  }
  std::size_t home(std::uint32_t n) const { return (n * std::size_t{0x9E3779B97F4A7C15} >> 20) & (table.size() - 1); }
  // The record of node n, made (unreached, no costs known) on first use.
  // References stay valid until the next call.
  NodeRec& node(std::size_t n) {
    const auto key = static_cast<std::uint32_t>(n);
    if (use_direct) {
      NodeRec& r = direct[n];
      if (r.stamp != generation) r = NodeRec{generation, key, {0, 0}, {kInf, kInf}, -1, -1};
      return r;
    }
    return hashed(key);
  }
  [[gnu::noinline]] NodeRec& hashed(std::uint32_t key) {
    for (std::size_t i = home(key);; i = (i + 1) & (table.size() - 1)) {
      NodeRec& r = table[i];
      if (r.stamp == generation) {
        if (r.node == key) return r;
        continue;
      }
      if ((used + 1) * 2 > table.size()) {
        grow();
        return hashed(key);
      }
      ++used;
      r = NodeRec{generation, key, {0, 0}, {kInf, kInf}, -1, -1};
      return r;
    }
  }
  void grow() {
    std::vector<NodeRec> old(table.size() * 2);
    old.swap(table);
    for (const NodeRec& r : old) {
      if (r.stamp != generation) continue;
      std::size_t i = home(r.node);
      while (table[i].stamp == generation) i = (i + 1) & (table.size() - 1);
      table[i] = r;
    }
  }
  double distance(std::size_t st) { return node(st / 2).dist[st % 2]; }
  void reach(std::size_t st, std::int32_t pred, double g) {
    NodeRec& r = node(st / 2);
    r.pred[st % 2] = pred;
    r.dist[st % 2] = g;
  }
  std::int32_t pred(std::size_t st) { return node(st / 2).pred[st % 2]; }
};

thread_local Scratch scratch;

// Drops every value within the tolerance of the last value kept.
void drop_near_repeats(std::vector<double>& all) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (kept == 0 || !(std::abs(all[i] - all[kept - 1]) <= kTol)) all[kept++] = all[i];
  all.resize(kept);
}

// Sorts `v`, merges the sorted `more` into it and drops near repeats.
void sort_unique(std::vector<double>& v, const std::vector<double>& more) {
  std::sort(v.begin(), v.end());
  std::vector<double> all(v.size() + more.size());
  std::merge(v.begin(), v.end(), more.begin(), more.end(), all.begin());
  drop_near_repeats(all);
  v = std::move(all);
}

// The grid lines of one axis: the values in `v`, the lanes beside routes
// (`low` and `high`, each already sorted when the routes come ordered by
// line) and the sorted obstacle edges, sorted and without values within the
// tolerance of the last one kept. Sorted runs are merged, not sorted again.
void grid_lines(std::vector<double>& v, const std::vector<double>& low, const std::vector<double>& high,
                const std::vector<double>& edges) {
  auto plain = [](const std::vector<double>& r) { return std::none_of(r.begin(), r.end(), [](double x) { return std::isnan(x); }); };
  if (!(plain(v) && plain(low) && plain(high) && plain(edges) && std::is_sorted(low.begin(), low.end()) &&
        std::is_sorted(high.begin(), high.end()))) {
    v.insert(v.end(), low.begin(), low.end());
    v.insert(v.end(), high.begin(), high.end());
    sort_unique(v, edges);
    return;
  }
  std::sort(v.begin(), v.end());
  std::vector<double> a(v.size() + low.size()), b(a.size() + high.size()), all(b.size() + edges.size());
  std::merge(v.begin(), v.end(), low.begin(), low.end(), a.begin());
  std::merge(a.begin(), a.end(), high.begin(), high.end(), b.begin());
  std::merge(b.begin(), b.end(), edges.begin(), edges.end(), all.begin());
  drop_near_repeats(all);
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
  if (s.table.size() <= (std::size_t{1} << 16)) return;
  s = Scratch{};
  edge_cache = EdgeCache{};
}

double segment_cost(C4Point a, C4Point b, const std::vector<C4Route>& routes) {
  return std::abs(a.x - b.x) + std::abs(a.y - b.y) + extra_cost(make_seg(a, b), flatten(routes));
}

bool segments_overlap(C4Point a, C4Point b, C4Point c, C4Point d) { return overlaps(make_seg(a, b), make_seg(c, d)); }

namespace {

// The part of the plane a windowed search keeps to.
struct Window {
  double x0, y0, x1, y1;
  bool meets(double l, double t, double r, double b) const { return l <= x1 && r >= x0 && t <= y1 && b >= y0; }
};

std::optional<RoutedPath> search(const C4Box& source, double tx, double ty, const std::vector<C4Box>& obstacles,
                                 const std::vector<Seg>& segs, double budget, const RouterMode& mode,
                                 const Window* window);

}  // namespace

std::optional<RoutedPath> route_orthogonal(const C4Box& source, double tx, double ty, const std::vector<C4Box>& obstacles,
                                           const std::vector<C4Route>& routes, double budget) {
  return search(source, tx, ty, obstacles, flatten(routes), budget, RouterMode{}, nullptr);
}

std::vector<C4Segment> route_segments(const std::vector<C4Route>& routes) { return flatten(routes); }

double segment_cost_beside(C4Point a, C4Point b, const std::vector<C4Segment>& segments) {
  return std::abs(a.x - b.x) + std::abs(a.y - b.y) + extra_cost(make_seg(a, b), segments);
}

std::optional<RoutedPath> route_orthogonal_beside(const C4Box& source, double tx, double ty,
                                                  const std::vector<C4Box>& obstacles,
                                                  const std::vector<C4Segment>& segments, double budget) {
  return search(source, tx, ty, obstacles, segments, budget, RouterMode{}, nullptr);
}

void sort_by_line(std::vector<C4Segment>& segments) { std::sort(segments.begin(), segments.end(), line_order); }

void merge_by_line(std::vector<C4Segment>& segments, std::size_t middle) {
  std::inplace_merge(segments.begin(), segments.begin() + static_cast<std::ptrdiff_t>(middle), segments.end(),
                     line_order);
}

std::optional<RoutedPath> route_search(const C4Box& source, double tx, double ty, const std::vector<C4Box>& obstacles,
                                       const std::vector<C4Segment>& routes, const std::vector<C4Route>& more,
                                       double budget, const RouterMode& mode) {
  std::vector<Seg> segs;
  if (!(mode.margin < kInf)) {
    segs = routes;
    flatten_into(more, segs);
    if (mode.relaxed) std::sort(segs.begin(), segs.end(), line_order);
    return search(source, tx, ty, obstacles, segs, budget, mode, nullptr);
  }
  // Only what reaches the window counts: the grid ends at its edges, and the
  // obstacles and segments meeting it are all that a move inside can touch.
  const Window w{std::min(source.left(), tx) - mode.margin, std::min(source.top(), ty) - mode.margin,
                 std::max(source.right(), tx) + mode.margin, std::max(source.bottom(), ty) + mode.margin};
  std::vector<C4Box> near;
  for (const auto& o : obstacles)
    if (w.meets(o.left(), o.top(), o.right(), o.bottom())) near.push_back(o);
  auto meets = [&w](const Seg& sg) {
    return sg.horizontal ? w.meets(sg.lo, sg.at, sg.hi, sg.at) : w.meets(sg.at, sg.lo, sg.at, sg.hi);
  };
  if (mode.relaxed) {
    // Ordered by line: only the runs of lines that cross the window are looked at.
    const auto split = std::partition_point(routes.begin(), routes.end(), [](const Seg& sg) { return !sg.horizontal; });
    auto at_least = [](const Seg& sg, double v) { return sg.at < v; };
    for (auto it = std::lower_bound(routes.begin(), split, w.x0, at_least); it != split && it->at <= w.x1; ++it)
      if (meets(*it)) segs.push_back(*it);
    for (auto it = std::lower_bound(split, routes.end(), w.y0, at_least); it != routes.end() && it->at <= w.y1; ++it)
      if (meets(*it)) segs.push_back(*it);
  } else {
    for (const Seg& sg : routes)
      if (meets(sg)) segs.push_back(sg);
  }
  const std::size_t mine = segs.size();
  flatten_into(more, segs);
  segs.erase(std::remove_if(segs.begin() + static_cast<std::ptrdiff_t>(mine), segs.end(), [&](const Seg& sg) { return !meets(sg); }),
             segs.end());
  if (mode.relaxed) {
    // A relaxed search finds the segments on a line by binary search.
    const auto mid = segs.begin() + static_cast<std::ptrdiff_t>(mine);
    std::sort(mid, segs.end(), line_order);
    std::inplace_merge(segs.begin(), mid, segs.end(), line_order);
  }
  return search(source, tx, ty, near, segs, budget, mode, &w);
}

namespace {

std::optional<RoutedPath> search(const C4Box& source, double tx, double ty, const std::vector<C4Box>& obstacles,
                                 const std::vector<Seg>& segs, double budget, const RouterMode& mode,
                                 const Window* window) {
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
               extra_cost(make_seg(p.attach, p.exit), near_segs, mode.relaxed ? 0 : 40, mode.overlap);
    double f = g + mode.weight * (std::abs(p.exit.x - tx) + std::abs(p.exit.y - ty));
    starts.push_back(Start{&p, g, f});
    best_start = std::min(best_start, f);
  }
  budget += 1e-6;
  if (starts.empty() || best_start > budget) return std::nullopt;
  PlacementWork* const placement = placement_work();
  PlacementWork* work = mode.relaxed ? nullptr : placement;
  // A relaxed search spends steps of its own allowance.
  std::uint64_t* relaxed_steps = mode.relaxed && placement ? &placement->relaxed_steps : nullptr;
  if (relaxed_steps && *relaxed_steps == 0) return std::nullopt;
  // A relaxed search that does not price shared lines minds the boxes alone.
  const bool blind = mode.relaxed && mode.overlap == 0;
  // In a relaxed search the segments come ordered by line: vertical ones
  // first, up to `split`.
  const auto split = mode.relaxed ? std::partition_point(segs.begin(), segs.end(), [](const Seg& sg) { return !sg.horizontal; })
                                  : segs.end();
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
  std::vector<double> lanes[4];  // x - 8, x + 8, y - 8, y + 8
  for (const Seg& sg : segs) {
    if (sg.even_x) {
      const double x = sg.x(), lo_y = sg.horizontal ? sg.at : sg.lo, hi_y = sg.horizontal ? sg.at : sg.hi;
      if (x >= wx0 && x <= wx1 && hi_y >= wy0 && lo_y <= wy1) {
        lanes[0].push_back(x - 8);
        lanes[1].push_back(x + 8);
      }
    }
    if (sg.even_y) {
      const double y = sg.y();
      if (y >= wy0 && y <= wy1 && sg.hi >= wx0 && sg.lo <= wx1) {
        lanes[2].push_back(y - 8);
        lanes[3].push_back(y + 8);
      }
    }
  }
  if (window) {
    xs.push_back(window->x0);
    xs.push_back(window->x1);
    ys.push_back(window->y0);
    ys.push_back(window->y1);
  }
  grid_lines(xs, lanes[0], lanes[1], cache.xs);
  grid_lines(ys, lanes[2], lanes[3], cache.ys);
  if (window) {
    std::erase_if(xs, [window](double v) { return v < window->x0 || v > window->x1; });
    std::erase_if(ys, [window](double v) { return v < window->y0 || v > window->y1; });
  }
  const std::size_t nx = xs.size(), ny = ys.size(), nodes = nx * ny;
  if (nodes > kMaxRouterNodes) return std::nullopt;
  const std::size_t target = find_index(ys, ty) * nx + find_index(xs, tx);

  Scratch& s = scratch;
  s.begin(nx, ny);
  // Entries are distinct (a state is pushed again only with a smaller g), so
  // the heap pops them in one order whatever its layout.
  std::vector<Entry>& open = s.open;
  open.clear();
  // A four-way heap: half as deep as a binary one.
  auto push = [&open](const Entry& e) {
    std::size_t i = open.size();
    open.push_back(e);
    while (i > 0) {
      const std::size_t parent = (i - 1) / 4;
      if (!Later{}(open[parent], e)) break;
      open[i] = open[parent];
      i = parent;
    }
    open[i] = e;
  };
  auto pop = [&open] {
    const Entry top = open.front(), last = open.back();
    open.pop_back();
    const std::size_t n = open.size();
    if (n == 0) return top;
    std::size_t i = 0;
    for (;;) {
      const std::size_t first = 4 * i + 1;
      if (first >= n) break;
      std::size_t best = first;
      for (std::size_t k = first + 1; k < std::min(first + 4, n); ++k)
        if (Later{}(open[best], open[k])) best = k;
      if (!Later{}(last, open[best])) break;
      open[i] = open[best];
      i = best;
    }
    open[i] = last;
    return top;
  };

  for (const auto& st : starts) {
    const Port& p = *st.port;
    double g = st.g;
    std::size_t node = find_index(ys, p.exit.y) * nx + find_index(xs, p.exit.x);
    std::size_t state = node * 2 + static_cast<std::size_t>(p.axis);
    s.reach(state, static_cast<std::int32_t>(-1 - (&p - ports.data())), g);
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
    if (mode.relaxed) {
      // Only the segments along the line count; they lie in one run.
      if (!blind) {
        const auto first = vertical ? segs.begin() : split;
        const auto last = vertical ? split : segs.end();
        auto lo = std::lower_bound(first, last, at - kTol, [](const Seg& sg, double v) { return sg.at < v; });
        for (; lo != last && lo->at <= at + kTol; ++lo) li.segments.push_back(*lo);
      }
      return li;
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
  auto move_cost = [&](NodeRec& rec, std::size_t lower, bool vertical) -> double {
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
    // The move's own segment: grid lines lie more than the tolerance apart.
    const Seg m = vertical ? Seg{false, a.x, std::min(a.y, bpt.y), std::max(a.y, bpt.y), true, false}
                           : Seg{true, a.y, std::min(a.x, bpt.x), std::max(a.x, bpt.x), false, true};
    if (!blocked && !mode.relaxed)
      for (const auto& sg : li.segments)
        if (overlaps(m, sg)) {
          blocked = true;
          break;
        }
    if (!blocked) cost = std::abs(a.x - bpt.x) + std::abs(a.y - bpt.y) + extra_cost(m, li.segments, mode.relaxed ? 0 : 40, mode.overlap);
    slot = cost;
    return cost;
  };

  std::size_t steps = 0;
  while (!open.empty()) {
    const Entry e = pop();
    if (e.f > budget) return std::nullopt;
    if (++steps > mode.max_steps) return std::nullopt;
    if (relaxed_steps) {
      if (*relaxed_steps == 0) return std::nullopt;
      --*relaxed_steps;
    }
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
        std::int32_t pred = s.pred(static_cast<std::size_t>(at));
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
      // One lookup serves the move's cost and, moving left or up, the
      // neighbour's distance as well (a later lookup may move the records).
      NodeRec* rec = &s.node(st.lower);
      double c = move_cost(*rec, st.lower, st.vertical);
      if (c == kInf) continue;
      int move_axis = st.vertical ? 1 : 0;
      double g = e.g + c + (move_axis != axis ? 20 : 0);
      std::size_t ns = st.to * 2 + static_cast<std::size_t>(move_axis);
      if (st.to != st.lower) rec = &s.node(st.to);
      if (g < rec->dist[move_axis]) {
        rec->pred[move_axis] = static_cast<std::int32_t>(state);
        rec->dist[move_axis] = g;
        double x = xs[st.to % nx], y = ys[st.to / nx];
        double f = g + mode.weight * (std::abs(x - tx) + std::abs(y - ty));
        if (f <= budget) push(Entry{f, g, ns});
      }
    }
  }
  return std::nullopt;
}

}  // namespace

}  // namespace plovex_diagrams::c4
