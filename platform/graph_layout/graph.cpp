/*
 * Stores the graph in two vectors whose indices are the ids. Removing an edge only sets a flag, so
 * the other ids stay valid, and the listing methods skip flagged entries.
 */
#include "platform/graph_layout/graph_layout.h"

namespace platform::graph_layout {

Graph::NodeId Graph::add_node(double width, double height) {
  Node n;
  n.width = width;
  n.height = height;
  nodes_.push_back(n);
  return nodes_.size() - 1;
}

bool Graph::set_parent(NodeId child, NodeId parent) {
  if (!has_node(child) || !has_node(parent) || child == parent) return false;
  // Walks from the new parent up to its root; meeting the child there would close a loop. If 2 is
  // under 1, putting 1 under 2 is refused.
  for (std::optional<NodeId> p = parent; p; p = nodes_[*p].parent)
    if (*p == child) return false;
  nodes_[child].parent = parent;
  return true;
}

void Graph::clear_parent(NodeId child) {
  if (has_node(child)) nodes_[child].parent.reset();
}

std::vector<Graph::NodeId> Graph::children(NodeId node) const {
  std::vector<NodeId> out;
  for (NodeId i = 0; i < nodes_.size(); ++i)
    if (!nodes_[i].removed && nodes_[i].parent == node) out.push_back(i);
  return out;
}

// The ends are not checked here; a layered run skips an edge when has_node rejects either end.
Graph::EdgeId Graph::add_edge(NodeId from, NodeId to, const EdgeSettings& settings) {
  Edge e;
  e.from = from;
  e.to = to;
  e.settings = settings;
  edges_.push_back(std::move(e));
  return edges_.size() - 1;
}

void Graph::remove_edge(EdgeId edge) {
  if (edge < edges_.size()) edges_[edge].removed = true;
}

std::vector<Graph::EdgeId> Graph::edge_ids() const {
  std::vector<EdgeId> out;
  for (EdgeId i = 0; i < edges_.size(); ++i)
    if (!edges_[i].removed) out.push_back(i);
  return out;
}

}  // namespace platform::graph_layout
