// Corrections after the layered layout that only a state diagram needs:
// regions in written order as equal columns, composite contents centred,
// start and end dots in line with their states, and simple states in line
// with the composites they lead to or come from. Every move is along x, and
// edges between moved nodes follow.
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "platform/graph_layout/graph_layout.h"
#include "plovex_diagrams/state/state.h"

namespace plovex_diagrams::state {

namespace gl = platform::graph_layout;
using NodeSet = std::set<std::size_t>;

namespace {

std::optional<std::size_t> lookup(const NodeMap& map, std::string_view name, const gl::Graph& g) {
  auto it = map.find(name);
  if (it == map.end() || !g.has_node(it->second)) return std::nullopt;
  return it->second;
}

// Every node below `node`: a node is inside when `node` is on its chain of
// parents (a chain that leaves the graph, or runs longer than the graph has
// nodes, ends the walk).
NodeSet descendants(const gl::Graph& g, std::size_t node) {
  const std::size_t count = g.node_count();
  NodeSet out;
  for (std::size_t i = 0; i < count; ++i) {
    if (!g.has_node(i)) continue;
    std::size_t v = i;
    for (std::size_t steps = 0; steps <= count; ++steps) {
      const auto& parent = g.node(v).parent;
      if (!parent || *parent >= count) break;
      if (*parent == node) {
        out.insert(out.end(), i);
        break;
      }
      v = *parent;
      if (!g.has_node(v)) break;
    }
  }
  return out;
}

void shift_edge(gl::Graph::Edge& e, double dx) {
  for (auto& p : e.points) p.x += dx;
  e.label.x += dx;
}

// An edge with only one moved end bends toward it: its points move by a
// share of dx that falls from the moved end to the fixed one, so the fixed
// end stays on its node.
void taper_edge(gl::Graph::Edge& e, double dx, bool from_moved) {
  const std::size_t n = e.points.size();
  for (std::size_t i = 0; i < n; ++i) {
    double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.5;
    e.points[i].x += dx * (from_moved ? 1 - t : t);
  }
  e.label.x += dx / 2;
}

using EdgeIds = std::vector<gl::Graph::EdgeId>;

void shift_edges_within(gl::Graph& g, const EdgeIds& edges, const NodeSet& set, double dx) {
  for (auto id : edges) {
    auto& e = g.edge(id);
    const bool a = set.count(e.from) > 0, b = set.count(e.to) > 0;
    if (a && b) shift_edge(e, dx);
    else if (a || b) taper_edge(e, dx, a);
  }
}

struct Extent {
  double left = 0, right = 0;
  bool any = false;
  double centre() const { return any ? (left + right) / 2 : 0; }
};

Extent content_extent(const gl::Graph& g, const NodeSet& set) {
  Extent e;
  for (auto v : set) {
    const auto& n = g.node(v);
    double l = n.x - n.width / 2, r = n.x + n.width / 2;
    if (!e.any) { e.left = l; e.right = r; e.any = true; continue; }
    e.left = std::min(e.left, l);
    e.right = std::max(e.right, r);
  }
  return e;
}

// Space kept between a moved node or label and whatever is drawn next to it.
constexpr double kClearance = 10;

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};

bool boxes_meet(const Box& a, const Box& b, double gap) {
  return std::fabs(a.x - b.x) < (a.w + b.w) / 2 + gap && std::fabs(a.y - b.y) < (a.h + b.h) / 2 + gap;
}

// The node and the compound nodes around it.
NodeSet with_ancestors(const gl::Graph& g, std::size_t node) {
  NodeSet out;
  for (std::optional<std::size_t> v = node; v && g.has_node(*v) && out.insert(*v).second; v = g.node(*v).parent) {
  }
  return out;
}

// A move about to be made: nodes taking new boxes and edges taking new label
// boxes. It is refused when one of them would come closer than the
// clearance to any other drawn node (a compound node around a moved node
// does not count) or to another edge's label, so a correction never stacks
// two states, or a dot and a label, on one spot.
struct Move {
  std::vector<std::pair<std::size_t, Box>> nodes;
  std::vector<std::pair<gl::Graph::EdgeId, Box>> labels;
};

bool move_is_clear(const gl::Graph& g, const EdgeIds& edges, const Move& m) {
  // marks[v] bit 0: a moved node or a compound node around one (skipped);
  // bit i + 1: an end of moved label i's edge or a compound node around one.
  // Moves carry at most a handful of labels; more fall back to sets.
  thread_local std::vector<std::uint32_t> marks, scratch;
  const std::size_t count = g.node_count();
  marks.assign(count, 0);
  scratch.assign(count, 0);
  std::uint32_t pass = 0;
  auto mark_bit = [&](std::size_t node, std::uint32_t bit) {
    ++pass;
    for (std::optional<std::size_t> v = node; v && g.has_node(*v) && scratch[*v] != pass; v = g.node(*v).parent) {
      scratch[*v] = pass;
      marks[*v] |= bit;
    }
  };
  for (const auto& [v, box] : m.nodes) mark_bit(v, 1u);
  const bool few_labels = m.labels.size() < 31;
  std::vector<NodeSet> label_own;
  for (std::size_t i = 0; i < m.labels.size(); ++i) {
    const auto& ed = g.edge(m.labels[i].first);
    if (few_labels) {
      const std::uint32_t bit = 1u << (i + 1);
      mark_bit(ed.from, bit);
      mark_bit(ed.to, bit);
      if (ed.from < count) marks[ed.from] |= bit;
      if (ed.to < count) marks[ed.to] |= bit;
    } else {
      NodeSet ends = with_ancestors(g, ed.from);
      ends.merge(with_ancestors(g, ed.to));
      ends.insert(ed.from);
      ends.insert(ed.to);
      label_own.push_back(std::move(ends));
    }
  }
  auto label_owns = [&](std::size_t i, std::size_t v) {
    return few_labels ? (marks[v] & (1u << (i + 1))) != 0 : label_own[i].count(v) > 0;
  };
  auto node_box = [&](std::size_t v) {
    const auto& n = g.node(v);
    return Box{n.x, n.y, n.width, n.height};
  };
  for (std::size_t v = 0; v < count; ++v) {
    if (!g.has_node(v) || (marks[v] & 1u)) continue;
    const auto& n = g.node(v);
    if (n.width <= 0 || n.height <= 0) continue;
    const Box other = node_box(v);
    for (const auto& [u, box] : m.nodes)
      if (boxes_meet(box, other, kClearance)) return false;
    for (std::size_t i = 0; i < m.labels.size(); ++i) {
      if (label_owns(i, v)) continue;
      if (boxes_meet(m.labels[i].second, other, 0)) return false;
    }
  }
  for (auto id : edges) {
    if (std::any_of(m.labels.begin(), m.labels.end(), [&](const auto& l) { return l.first == id; })) continue;
    const auto& e = g.edge(id);
    if (e.settings.label_width <= 0 || e.settings.label_height <= 0) continue;
    const Box other{e.label.x, e.label.y, e.settings.label_width, e.settings.label_height};
    for (const auto& [u, box] : m.nodes)
      if (boxes_meet(box, other, 0)) return false;
    for (const auto& [f, box] : m.labels)
      if (boxes_meet(box, other, 0)) return false;
  }
  return true;
}

Box label_box(const gl::Graph::Edge& e, double x) {
  return {x, e.label.y, e.settings.label_width, e.settings.label_height};
}

bool has_label(const gl::Graph::Edge& e) { return e.settings.label_width > 0 && e.settings.label_height > 0; }

// For each id written in `states` (nested ones too): whether it names a
// composite, where the first state of that id met at a level decides, and a
// composite met earlier that holds a composite of that id decides yes.
using CompositeIndex = std::unordered_map<std::string_view, bool>;

CompositeIndex composite_index(const std::vector<State>& states) {
  CompositeIndex out;
  for (const auto& s : states) {
    out.emplace(s.id, s.kind == StateKind::Composite);
    if (s.kind != StateKind::Composite) continue;
    for (const auto& [name, yes] : composite_index(s.body.states))
      if (yes) out.emplace(name, true);
  }
  return out;
}

bool is_composite(const CompositeIndex& index, std::string_view name) {
  auto it = index.find(name);
  return it != index.end() && it->second;
}

}  // namespace

void restore_region_order(const State& s, gl::Graph& g, const NodeMap& map) {
  if (s.kind != StateKind::Composite) return;
  for (const auto& child : s.body.states) restore_region_order(child, g, map);
  if (s.body.regions.size() < 2) return;
  std::vector<double> xs;
  for (std::size_t i = 0; i < s.body.regions.size(); ++i)
    if (auto r = lookup(map, s.id + "._region_" + std::to_string(i), g)) xs.push_back(g.node(*r).x);
  if (xs.size() < 2 || std::is_sorted(xs.begin(), xs.end())) return;
  auto self = lookup(map, s.id, g);
  if (!self) return;
  const double cx = g.node(*self).x;
  auto inside = descendants(g, *self);
  for (auto v : inside) g.node(v).x = 2 * cx - g.node(v).x;
  for (auto id : g.edge_ids()) {
    auto& e = g.edge(id);
    if (!inside.count(e.from) || !inside.count(e.to)) continue;
    for (auto& p : e.points) p.x = 2 * cx - p.x;
    e.label.x = 2 * cx - e.label.x;
  }
}

void center_composite_contents(const State& s, gl::Graph& g, const NodeMap& map) {
  if (s.kind != StateKind::Composite) return;
  for (const auto& child : s.body.states) center_composite_contents(child, g, map);
  auto self = lookup(map, s.id, g);
  if (!self) return;
  const auto N = *self;
  const double left = g.node(N).x - g.node(N).width / 2;
  struct Group {
    std::size_t node;
    NodeSet members;
    double key = 0, target = 0;
  };
  std::vector<Group> groups;
  EdgeIds edges;
  const std::size_t n = s.body.regions.size();
  if (n < 2) {
    Group grp{N, descendants(g, N), 0, g.node(N).x};
    if (grp.members.empty()) return;
    groups.push_back(std::move(grp));
  } else {
    const double column = g.node(N).width / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto r = lookup(map, s.id + "._region_" + std::to_string(i), g);
      if (!r) continue;
      Group grp{*r, descendants(g, *r), 0, 0};
      grp.key = content_extent(g, grp.members).centre();
      groups.push_back(std::move(grp));
    }
    if (groups.size() < 2) return;
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.key < b.key; });
    for (std::size_t k = 0; k < groups.size(); ++k) groups[k].target = left + (static_cast<double>(k) + 0.5) * column;
  }
  for (auto& grp : groups) {
    double diff = grp.target - content_extent(g, grp.members).centre();
    if (std::fabs(diff) < 0.5) continue;
    if (grp.node != N) g.node(grp.node).x += diff;
    for (auto v : grp.members) g.node(v).x += diff;
    NodeSet all = grp.members;
    all.insert(grp.node);
    if (edges.empty()) edges = g.edge_ids();
    shift_edges_within(g, edges, all, diff);
  }
}

void align_initial_and_final(const std::vector<Transition>& transitions, const std::vector<State>& states,
                             std::string_view prefix, gl::Graph& g, const NodeMap& map) {
  std::vector<std::size_t> obstacles;
  for (const auto& s : states)
    if (s.kind != StateKind::Composite)
      if (auto v = lookup(map, s.id, g)) obstacles.push_back(*v);
  EdgeIds edges;
  auto align = [&](bool initial) {
    const Transition* only = nullptr;
    std::size_t count = 0;
    for (const auto& t : transitions)
      if ((initial ? t.from : t.to) == "[*]") {
        ++count;
        only = &t;
      }
    if (count != 1) return;
    auto dot = lookup(map, std::string(prefix) + (initial ? "[*]_start" : "[*]_end"), g);
    auto other = lookup(map, initial ? only->to : only->from, g);
    if (!dot || !other) return;
    const double x = g.node(*other).x;
    const auto& D = g.node(*dot);
    for (auto k : obstacles) {
      if (k == *dot) continue;
      const auto& K = g.node(k);
      if (std::fabs(x - K.x) < (K.width + D.width) / 2 + 10 && std::fabs(D.y - K.y) < (K.height + D.height) / 2 + 10)
        return;
    }
    Move move;
    move.nodes.push_back({*dot, Box{x, D.y, D.width, D.height}});
    if (edges.empty()) edges = g.edge_ids();
    for (auto id : edges)
      if (const auto& e = g.edge(id); (initial ? e.from : e.to) == *dot && has_label(e))
        move.labels.push_back({id, label_box(e, x)});
    if (!move_is_clear(g, edges, move)) return;
    g.node(*dot).x = x;
    for (auto id : edges) {
      auto& e = g.edge(id);
      if ((initial ? e.from : e.to) != *dot) continue;
      for (auto& p : e.points) p.x = x;
      e.label.x = x;
    }
  };
  align(true);
  align(false);
}

void align_initial_and_final_nested(const State& s, gl::Graph& g, const NodeMap& map) {
  if (s.kind != StateKind::Composite) return;
  align_initial_and_final(s.body.transitions, s.body.states, s.id + ".", g, map);
  for (const auto& child : s.body.states) align_initial_and_final_nested(child, g, map);
}

void align_with_composites(const std::vector<Transition>& transitions, const std::vector<State>& states,
                           gl::Graph& g, const NodeMap& map) {
  NodeSet moved;
  EdgeIds edges;
  const CompositeIndex composites = composite_index(states);
  for (const auto& t : transitions) {
    if (t.from == "[*]" || t.to == "[*]") continue;
    const bool from_c = is_composite(composites, t.from), to_c = is_composite(composites, t.to);
    std::optional<std::size_t> k, ref;
    if (from_c && !to_c) {
      k = lookup(map, t.to, g);
      ref = lookup(map, t.from, g);
    } else if (to_c && !from_c) {
      k = lookup(map, t.from, g);
      ref = lookup(map, t.to, g);
    }
    if (!k || !ref || moved.count(*k)) continue;
    double diff = g.node(*ref).x - g.node(*k).x;
    if (std::fabs(diff) < 0.5) continue;
    const auto& K = g.node(*k);
    Move move;
    move.nodes.push_back({*k, Box{K.x + diff, K.y, K.width, K.height}});
    if (edges.empty()) edges = g.edge_ids();
    for (auto id : edges) {
      const auto& e = g.edge(id);
      if ((e.from == *k || e.to == *k) && has_label(e))
        move.labels.push_back({id, label_box(e, e.label.x + (e.from == *k && e.to == *k ? diff : diff / 2))});
    }
    // A neighbour that would land on another state (two neighbours of one
    // composite in the same rank) stays where the layout put it.
    if (!move_is_clear(g, edges, move)) continue;
    g.node(*k).x += diff;
    for (auto id : edges) {
      auto& e = g.edge(id);
      if (e.from == *k && e.to == *k) shift_edge(e, diff);
      else if (e.from == *k || e.to == *k) taper_edge(e, diff, e.from == *k);
    }
    moved.insert(*k);
  }
}

void align_with_composites_nested(const State& s, gl::Graph& g, const NodeMap& map) {
  if (s.kind != StateKind::Composite) return;
  align_with_composites(s.body.transitions, s.body.states, g, map);
  for (const auto& child : s.body.states) align_with_composites_nested(child, g, map);
}

std::vector<EdgeLabelBox> edge_label_boxes(const gl::Graph& g) {
  std::vector<EdgeLabelBox> out;
  for (auto id : g.edge_ids()) {
    const auto& e = g.edge(id);
    if (e.settings.label_width > 0 && e.settings.label_height > 0)
      out.push_back({e.label.x, e.label.y, e.settings.label_width, e.settings.label_height});
  }
  return out;
}

std::vector<const StateLayoutNode*> composite_boxes_by_area(const std::vector<StateLayoutNode>& nodes) {
  std::vector<const StateLayoutNode*> out;
  for (const auto& n : nodes)
    if (n.is_composite) out.push_back(&n);
  std::stable_sort(out.begin(), out.end(), [](const StateLayoutNode* a, const StateLayoutNode* b) {
    return a->width * a->height > b->width * b->height;
  });
  return out;
}

}  // namespace plovex_diagrams::state
