// Force-directed placement: pairwise repulsion, springs along the edges and
// a gentle pull toward the centre of mass, with a cooling step limit.
#include <algorithm>
#include <cmath>

#include "platform/graph_layout/graph_layout.h"

namespace platform::graph_layout {

namespace {
// Pair evaluations allowed in one run: large inputs get fewer iterations.
constexpr double kPairBudget = 1.5e6;

// The repulsion of node i (at xi, yi, radius ri) on each of `m` nodes: its
// x and y parts and the distance. Coincident pairs (distance under 1e-9)
// come out unusable here; the caller replaces them. Built twice, for wide
// vectors where the processor has them (no fused multiply-add, so the
// results are the same bits either way).
__attribute__((target_clones("avx2", "default"))) void pair_row(double xi, double yi, double ri, const double* __restrict xs, const double* __restrict ys,
              const double* __restrict rs, std::size_t m, double rep, double min_d, double* __restrict gxs,
              double* __restrict gys, double* __restrict gd) {
  for (std::size_t k = 0; k < m; ++k) {
    double dx = xs[k] - xi, dy = ys[k] - yi;
    double d = std::sqrt(dx * dx + dy * dy);
    gd[k] = d;
    dx /= d;
    dy /= d;
    double gap = std::max(d - (ri + rs[k]) / 2, min_d);
    double f = rep / (gap * gap);
    gxs[k] = f * dx;
    gys[k] = f * dy;
  }
}
}  // namespace

void force_layout(std::vector<ForceNode>& nodes, std::span<const std::pair<std::size_t, std::size_t>> edges,
                  const ForceSettings& s) {
  const std::size_t n = nodes.size();
  if (n < 2 || s.iteration_limit <= 0) return;
  auto finite_or = [](double v, double d) { return std::isfinite(v) ? v : d; };
  const double rep = std::max(0.0, finite_or(s.repulsion_strength, 0));
  const double spring = std::max(0.0, finite_or(s.spring_strength, 0));
  const double length = std::max(0.0, finite_or(s.spring_length, 0));
  const double gravity = std::max(0.0, finite_or(s.gravity_strength, 0));
  const double range = std::max(0.0, finite_or(s.gravity_range_factor, 0)) * std::max(length, 1.0);
  const double min_d = std::max(1e-3, finite_or(s.min_repulsion_distance, 1));
  const double max_step = std::max(0.0, finite_or(s.max_step, 0));
  for (auto& nd : nodes) {
    if (!std::isfinite(nd.x)) nd.x = 0;
    if (!std::isfinite(nd.y)) nd.y = 0;
  }
  const double pairs = static_cast<double>(n) * static_cast<double>(n) / 2 + static_cast<double>(edges.size());
  int iterations = static_cast<int>(std::min<double>(s.iteration_limit, std::max(1.0, kPairBudget / pairs)));
  std::vector<double> fx(n), fy(n);
  // Positions and radii side by side so the pair loop runs over plain
  // arrays; each pair's force goes to scratch rows first, so the sums keep
  // the order (and so the rounding) of a plain pair-by-pair loop.
  std::vector<double> px(n), py(n), rad(n), gx(n), gy(n), gd(n);
  for (std::size_t i = 0; i < n; ++i) rad[i] = (nodes[i].width + nodes[i].height) / 4;
  for (int it = 0; it < iterations; ++it) {
    std::fill(fx.begin(), fx.end(), 0.0);
    std::fill(fy.begin(), fy.end(), 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      px[i] = nodes[i].x;
      py[i] = nodes[i].y;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const double xi = px[i], yi = py[i], ri = rad[i];
      const std::size_t m = n - i - 1;
      const double* xs = px.data() + i + 1;
      const double* ys = py.data() + i + 1;
      const double* rs = rad.data() + i + 1;
      double* gxs = gx.data();
      double* gys = gy.data();
      pair_row(xi, yi, ri, xs, ys, rs, m, rep, min_d, gxs, gys, gd.data());
      bool coincident = false;
      for (std::size_t k = 0; k < m; ++k) coincident |= gd[k] < 1e-9;
      if (coincident)
        for (std::size_t k = 0; k < m; ++k) {
          if (!(gd[k] < 1e-9)) continue;
          // Coincident nodes: push apart along a direction fixed by the pair.
          const std::size_t j = i + 1 + k;
          double a = static_cast<double>(i * 7 + j * 13);
          double gap = std::max(1 - (ri + rs[k]) / 2, min_d);
          double f = rep / (gap * gap);
          gxs[k] = f * std::cos(a);
          gys[k] = f * std::sin(a);
        }
      double sx = fx[i], sy = fy[i];
      for (std::size_t k = 0; k < m; ++k) {
        sx -= gxs[k];
        sy -= gys[k];
      }
      fx[i] = sx;
      fy[i] = sy;
      double* fxs = fx.data() + i + 1;
      double* fys = fy.data() + i + 1;
      for (std::size_t k = 0; k < m; ++k) {
        fxs[k] += gxs[k];
        fys[k] += gys[k];
      }
    }
    for (auto [a, b] : edges) {
      if (a >= n || b >= n || a == b) continue;
      double dx = nodes[b].x - nodes[a].x, dy = nodes[b].y - nodes[a].y;
      double d = std::sqrt(dx * dx + dy * dy);
      if (d < 1e-9) continue;
      double f = spring * (d - length);
      fx[a] += f * dx / d;
      fy[a] += f * dy / d;
      fx[b] -= f * dx / d;
      fy[b] -= f * dy / d;
    }
    double cx = 0, cy = 0;
    for (auto& nd : nodes) { cx += nd.x; cy += nd.y; }
    cx /= static_cast<double>(n);
    cy /= static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
      double dx = cx - nodes[i].x, dy = cy - nodes[i].y;
      double d = std::sqrt(dx * dx + dy * dy);
      if (d < 1e-9) continue;
      // Full pull beyond the range, a weaker one inside it.
      double k = range > 0 && d < range ? d / range : 1;
      fx[i] += gravity * k * dx;
      fy[i] += gravity * k * dy;
    }
    double cooling = 1.0 - static_cast<double>(it) / iterations;
    double limit = max_step * cooling;
    double moved = 0;
    for (std::size_t i = 0; i < n; ++i) {
      nodes[i].force_x = fx[i];
      nodes[i].force_y = fy[i];
      if (nodes[i].pinned) continue;
      double m = std::hypot(fx[i], fy[i]);
      if (!std::isfinite(m) || m < 1e-12) continue;
      double step = std::min(m, limit);
      nodes[i].x += fx[i] / m * step;
      nodes[i].y += fy[i] / m * step;
      moved = std::max(moved, step);
    }
    if (moved < 1e-3) break;
  }
}

void separate_boxes(std::vector<ForceNode>& nodes, double gap, int max_passes) {
  const std::size_t n = nodes.size();
  if (n < 2) return;
  if (!std::isfinite(gap) || gap < 0) gap = 0;
  std::vector<std::size_t> order(n);
  // Each pass works on copies of the boxes laid out in sweep order, so the
  // sweep reads neighbouring memory; the moved centres go back at its end.
  std::vector<double> key(n), bx(n), by(n), bw(n), bh(n), bl(n);
  std::vector<unsigned char> bp(n);
  for (int pass = 0; pass < max_passes; ++pass) {
    for (std::size_t i = 0; i < n; ++i) {
      order[i] = i;
      key[i] = nodes[i].x - nodes[i].width / 2;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
    for (std::size_t o = 0; o < n; ++o) {
      const ForceNode& nd = nodes[order[o]];
      bx[o] = nd.x;
      by[o] = nd.y;
      bw[o] = nd.width;
      bh[o] = nd.height;
      bp[o] = nd.pinned;
      bl[o] = nd.x - nd.width / 2;
    }
    bool moved = false;
    for (std::size_t oi = 0; oi < n; ++oi) {
      const double aw = bw[oi], ah = bh[oi];
      const bool ap = bp[oi];
      double right = bx[oi] + aw / 2 + gap;
      for (std::size_t oj = oi + 1; oj < n; ++oj) {
        if (bl[oj] >= right) break;
        double dx = bx[oj] - bx[oi], dy = by[oj] - by[oi];
        double ox = (aw + bw[oj]) / 2 + gap - std::abs(dx);
        double oy = (ah + bh[oj]) / 2 + gap - std::abs(dy);
        if (ox <= 0 || oy <= 0 || (ap && bp[oj])) continue;
        double share_a = ap ? 0 : bp[oj] ? 1 : 0.5;
        double share_b = 1 - share_a;
        // A tiny extra keeps rounding from leaving the pair just touching.
        if (ox <= oy) {
          double s = dx > 0 || (dx == 0 && order[oj] > order[oi]) ? 1 : -1;
          bx[oi] -= s * (ox + 1e-6) * share_a;
          bx[oj] += s * (ox + 1e-6) * share_b;
          bl[oi] = bx[oi] - aw / 2;
          bl[oj] = bx[oj] - bw[oj] / 2;
          right = bx[oi] + aw / 2 + gap;
        } else {
          double s = dy > 0 || (dy == 0 && order[oj] > order[oi]) ? 1 : -1;
          by[oi] -= s * (oy + 1e-6) * share_a;
          by[oj] += s * (oy + 1e-6) * share_b;
        }
        moved = true;
      }
    }
    for (std::size_t o = 0; o < n; ++o) {
      nodes[order[o]].x = bx[o];
      nodes[order[o]].y = by[o];
    }
    if (!moved) return;
  }
  // Still crowded: place the nodes one by one, pinned ones first, the others
  // in order of their distance from the pinned centre (or the first node)
  // across y, each moving away from that line past every placed box it
  // meets. Every move passes a placed box, so this ends.
  double y0 = nodes[0].y;
  for (const auto& nd : nodes)
    if (nd.pinned) {
      y0 = nd.y;
      break;
    }
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (nodes[a].pinned != nodes[b].pinned) return nodes[a].pinned;
    return std::abs(nodes[a].y - y0) < std::abs(nodes[b].y - y0);
  });
  std::vector<std::size_t> placed;
  placed.reserve(n);
  for (std::size_t i : order) {
    ForceNode& a = nodes[i];
    if (!a.pinned) {
      const double dir = a.y >= y0 ? 1 : -1;
      for (bool clash = true; clash;) {
        clash = false;
        for (std::size_t j : placed) {
          const ForceNode& b = nodes[j];
          if (std::abs(a.x - b.x) >= (a.width + b.width) / 2 + gap ||
              std::abs(a.y - b.y) >= (a.height + b.height) / 2 + gap)
            continue;
          a.y = b.y + dir * ((a.height + b.height) / 2 + gap + 1e-6);
          clash = true;
        }
      }
    }
    placed.push_back(i);
  }
}

}  // namespace platform::graph_layout
