// What the kinds laid out with the layered graph layout share.
#pragma once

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

}  // namespace plovex_diagrams
