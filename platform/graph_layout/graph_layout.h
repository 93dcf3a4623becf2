// Layered (Sugiyama-style) layout of compound multigraphs, and a
// force-directed layout.
//
// Layered pipeline: cycle removal, network-simplex ranking, cluster nesting
// with border nodes, edge label dummy nodes, layer-sweep crossing reduction
// that keeps clusters contiguous, Brandes-Koepf coordinate assignment, and
// the four rank directions. Edges may end on clusters; parallel edges and
// self-loops are routed apart.
//
// Everything is a plain value: no global state, safe to run on any thread,
// several graphs at once. Results stay editable after a run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace platform::graph_layout {

enum class RankDir : std::uint8_t { TB = 0, BT = 1, LR = 2, RL = 3 };

// Where an edge label sits relative to its edge (codes as callers store them).
enum class LabelPos : std::uint8_t { Left = 0, Center = 1, Right = 2 };

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct GraphSettings {
  double node_sep = 50;  // between neighbouring nodes of one rank
  double rank_sep = 50;  // between ranks
  double edge_sep = 20;  // between neighbouring edges (and cluster borders)
  double margin_x = 0;
  double margin_y = 0;
  RankDir rank_dir = RankDir::TB;
  // Checked between phases and inside long loops; a cancelled run leaves
  // unspecified (but finite) positions.
  const std::atomic<bool>* cancel = nullptr;
};

struct EdgeSettings {
  int min_len = 1;  // ranks the edge spans at least (values below 0 count as 0)
  double weight = 1;
  double label_width = 0;
  double label_height = 0;
  LabelPos label_pos = LabelPos::Right;
  double label_offset = 10;
};

// Work limits of one run. Past them the run still finishes: long edges are
// no longer split into dummy chains (they are drawn straight), ranking stops
// improving, and crossing reduction does fewer sweeps.
struct Limits {
  std::size_t max_layout_nodes = 80000;  // real, border and dummy nodes together
  std::size_t max_simplex_iterations = 20000;
};

class Graph {
 public:
  using NodeId = std::size_t;
  using EdgeId = std::size_t;

  struct Node {
    double x = 0, y = 0;  // centre, after a run
    double width = 0, height = 0;  // a compound node gets the box around its contents
    // A compound node in a top-to-bottom or bottom-to-top run: room kept
    // free inside the top of its box, above its contents (for a title).
    double title_band = 0;
    std::optional<NodeId> parent;
    bool removed = false;
  };

  struct Edge {
    NodeId from = 0;
    NodeId to = 0;
    EdgeSettings settings;
    std::vector<Point> points;  // route after a run, from `from` to `to`
    Point label;                // label centre after a run; (0, 0) when none was placed
    bool removed = false;
  };

  // Node ids grow from 0 in creation order.
  NodeId add_node(double width, double height);
  // Makes `child` a child of `parent` (a compound node). Refused (false) when
  // it would make a cycle or an id is unknown.
  bool set_parent(NodeId child, NodeId parent);
  void clear_parent(NodeId child);
  // Direct children, in id order.
  std::vector<NodeId> children(NodeId node) const;

  // Edge ids grow from 0 in creation order; parallel edges stay separate.
  EdgeId add_edge(NodeId from, NodeId to, const EdgeSettings& settings = {});
  void remove_edge(EdgeId edge);
  // Ids of the edges not removed, in id order.
  std::vector<EdgeId> edge_ids() const;

  bool has_node(NodeId id) const { return id < nodes_.size() && !nodes_[id].removed; }
  bool has_edge(EdgeId id) const { return id < edges_.size() && !edges_[id].removed; }
  std::size_t node_count() const { return nodes_.size(); }

  Node& node(NodeId id) { return nodes_[id]; }
  const Node& node(NodeId id) const { return nodes_[id]; }
  Edge& edge(EdgeId id) { return edges_[id]; }
  const Edge& edge(EdgeId id) const { return edges_[id]; }

  // Lays the graph out; results go into the nodes and edges.
  void run(const GraphSettings& settings, const Limits& limits = {});

 private:
  std::vector<Node> nodes_;
  std::vector<Edge> edges_;
};

// --- force-directed layout ---

struct ForceSettings {
  int iteration_limit = 2500;
  double repulsion_strength = 4500;
  double spring_strength = 0.45;
  double spring_length = 80;
  double gravity_strength = 0.25;
  double gravity_range_factor = 3.8;
  double min_repulsion_distance = 5;
  double max_step = 300;
};

struct ForceNode {
  std::size_t index = 0;
  double x = 0, y = 0;
  double width = 0, height = 0;
  double force_x = 0, force_y = 0;
  bool pinned = false;
};

// Moves the unpinned nodes' x and y in place; sizes, order and pins stay.
// Does nothing with fewer than two nodes. Edges are index pairs into `nodes`
// (pairs out of range are ignored). Deterministic; the work is bounded
// (iterations shrink for very large node counts).
void force_layout(std::vector<ForceNode>& nodes, std::span<const std::pair<std::size_t, std::size_t>> edges,
                  const ForceSettings& settings);

// Pushes apart boxes (centre x, y and width, height) that come closer than
// `gap`, each pair along the axis where it overlaps least; pinned nodes stay
// and their partner moves the whole way. Repeats until a pass finds no
// overlap, for at most `max_passes` passes; boxes still crowded then are
// placed one by one, moved up or down (away from the first pinned node) past
// the boxes they meet, so that no two unpinned-involving boxes overlap.
// Deterministic.
void separate_boxes(std::vector<ForceNode>& nodes, double gap, int max_passes = 50);

}  // namespace platform::graph_layout
