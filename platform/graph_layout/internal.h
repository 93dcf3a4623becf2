// Pieces of the layered layout shared between its source files.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace platform::graph_layout::detail {

struct RankEdge {
  int u = 0;
  int v = 0;  // rank[v] - rank[u] >= minlen
  int minlen = 1;
  double weight = 1;
};

// Ranks of an acyclic graph minimising the weighted edge lengths (network
// simplex), each connected component starting at rank 0. Parallel edges are
// allowed. The iteration limit and a work budget shared by the components
// (exchanges times component size) bound the work; the ranking is always
// feasible.
std::vector<int> rank_network_simplex(int n, const std::vector<RankEdge>& edges, std::size_t max_iterations,
                                      const std::atomic<bool>* cancel);

inline bool cancelled(const std::atomic<bool>* c) { return c && c->load(std::memory_order_relaxed); }

}  // namespace platform::graph_layout::detail
