// What the kinds laid out with the layered graph layout share.
#pragma once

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

// The first of `ids` that runs from `from` to `to`, or nullptr.
inline const platform::graph_layout::Graph::Edge* find_edge(const platform::graph_layout::Graph& g,
                                                           const std::vector<platform::graph_layout::Graph::EdgeId>& ids,
                                                           platform::graph_layout::Graph::NodeId from,
                                                           platform::graph_layout::Graph::NodeId to) {
  for (auto id : ids)
    if (g.edge(id).from == from && g.edge(id).to == to) return &g.edge(id);
  return nullptr;
}

}  // namespace plovex_diagrams
