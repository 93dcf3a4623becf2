// Force-directed placement: pairwise repulsion, springs along the edges and
// a gentle pull toward the centre of mass, with a cooling step limit.
#include <algorithm>
#include <cmath>

#include "platform/graph_layout/graph_layout.h"

namespace platform::graph_layout {

namespace {
// Pair evaluations allowed in one run: large inputs get fewer iterations.
constexpr double kPairBudget = 1.5e6;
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
  for (int it = 0; it < iterations; ++it) {
    std::fill(fx.begin(), fx.end(), 0.0);
    std::fill(fy.begin(), fy.end(), 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      double ri = (nodes[i].width + nodes[i].height) / 4;
      for (std::size_t j = i + 1; j < n; ++j) {
        double dx = nodes[j].x - nodes[i].x, dy = nodes[j].y - nodes[i].y;
        double d = std::sqrt(dx * dx + dy * dy);
        if (d < 1e-9) {
          // Coincident nodes: push apart along a direction fixed by the pair.
          double a = static_cast<double>(i * 7 + j * 13);
          dx = std::cos(a);
          dy = std::sin(a);
          d = 1;
        } else {
          dx /= d;
          dy /= d;
        }
        double rj = (nodes[j].width + nodes[j].height) / 4;
        double gap = std::max(d - (ri + rj) / 2, min_d);
        double f = rep / (gap * gap);
        fx[i] -= f * dx;
        fy[i] -= f * dy;
        fx[j] += f * dx;
        fy[j] += f * dy;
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
  for (int pass = 0; pass < max_passes; ++pass) {
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    auto left = [&](std::size_t i) { return nodes[i].x - nodes[i].width / 2; };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return left(a) < left(b); });
    bool moved = false;
    for (std::size_t oi = 0; oi < n; ++oi) {
      ForceNode& a = nodes[order[oi]];
      for (std::size_t oj = oi + 1; oj < n; ++oj) {
        ForceNode& b = nodes[order[oj]];
        if (left(order[oj]) >= a.x + a.width / 2 + gap) break;
        double dx = b.x - a.x, dy = b.y - a.y;
        double ox = (a.width + b.width) / 2 + gap - std::abs(dx);
        double oy = (a.height + b.height) / 2 + gap - std::abs(dy);
        if (ox <= 0 || oy <= 0 || (a.pinned && b.pinned)) continue;
        double share_a = a.pinned ? 0 : b.pinned ? 1 : 0.5;
        double share_b = 1 - share_a;
        // A tiny extra keeps rounding from leaving the pair just touching.
        if (ox <= oy) {
          double s = dx > 0 || (dx == 0 && order[oj] > order[oi]) ? 1 : -1;
          a.x -= s * (ox + 1e-6) * share_a;
          b.x += s * (ox + 1e-6) * share_b;
        } else {
          double s = dy > 0 || (dy == 0 && order[oj] > order[oi]) ? 1 : -1;
          a.y -= s * (oy + 1e-6) * share_a;
          b.y += s * (oy + 1e-6) * share_b;
        }
        moved = true;
      }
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
