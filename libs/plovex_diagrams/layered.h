// What the kinds laid out with the layered graph layout share.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "platform/graph_layout/graph_layout.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams {

// The layout's rank direction for a diagram direction.
inline platform::graph_layout::RankDir to_rank_dir(Direction d) {
  using platform::graph_layout::RankDir;
  switch (d) {
    case Direction::TB: return RankDir::TB;
    case Direction::BT: return RankDir::BT;
    case Direction::LR: return RankDir::LR;
    case Direction::RL: return RankDir::RL;
  }
  return RankDir::TB;
}

// The laid-out edges by their ends: `first` answers the first (lowest id)
// edge from `from` to `to`, or nullptr, without a walk over every edge per
// relation. Relations between the same two nodes in the same direction all
// follow that first edge.
class EdgeIndex {
 public:
  using Graph = platform::graph_layout::Graph;
  EdgeIndex(const Graph& g, const std::vector<Graph::EdgeId>& ids) : g_(g) {
    for (auto id : ids) first_.try_emplace({g.edge(id).from, g.edge(id).to}, id);
  }
  const Graph::Edge* first(Graph::NodeId from, Graph::NodeId to) const {
    auto it = first_.find({from, to});
    return it == first_.end() ? nullptr : &g_.edge(it->second);
  }

 private:
  const Graph& g_;
  std::map<std::pair<Graph::NodeId, Graph::NodeId>, Graph::EdgeId> first_;
};

}  // namespace plovex_diagrams
