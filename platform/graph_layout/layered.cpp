// The layered layout run. Works in a top-to-bottom frame: x across ranks,
// y along them; other rank directions swap and mirror at the end.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <numeric>

#include "platform/graph_layout/graph_layout.h"
#include "platform/graph_layout/internal.h"

namespace platform::graph_layout {

namespace {

using detail::RankEdge;

// Node and segment visits that crossing reduction may spend on its sweeps,
// and the size up to which adjacent nodes are also swapped pairwise.
constexpr std::size_t kOrderWork = 600000;
constexpr std::size_t kTransposeWork = 20000;

constexpr double kInf = std::numeric_limits<double>::infinity();

enum class Kind : std::uint8_t { Real, Dummy, Label, Top, Bottom, Left, Right };

struct LNode {
  Kind kind = Kind::Real;
  double lw = 0, rw = 0;  // half widths across the rank, left and right of the centre
  double h = 0;           // size along the rank axis
  int rank = 0;
  int order = 0;
  int cluster = -1;       // parent cluster (-1: the root)
  int source = -1;        // graph node of a real node
  double x = 0, y = 0;
  bool dummy() const { return kind != Kind::Real; }
};

struct Cluster {
  std::size_t node = 0;  // graph node id
  int parent = -1;
  int depth = 0;
  int top = -1, bottom = -1;  // layout nodes
  std::vector<int> child_clusters;
  std::vector<int> left, right;  // border nodes per rank from the top rank
};

struct Segment {
  int up = 0, down = 0;  // layout nodes on ranks r and r + 1
  double weight = 1;
};

// One routed edge of the input.
struct Route {
  std::size_t edge = 0;
  int from = -1, to = -1;  // layout nodes at the two ends (orientation of the input)
  bool reversed = false;   // the chain runs from `to` down to `from`
  bool flat = false;
  std::vector<int> chain;  // dummies from the upper end to the lower end
  int label_node = -1;
};

struct Layout {
  const GraphSettings& gs;
  const Limits& limits;
  Graph& g;

  std::vector<LNode> nodes;
  std::vector<Cluster> clusters;
  std::vector<int> cluster_of_node;  // graph node -> cluster index or -1
  std::vector<int> leaf_of_node;     // graph node -> layout node or -1
  std::vector<Route> routes;
  std::vector<std::vector<int>> layers;
  std::vector<std::vector<std::pair<int, double>>> up_adj, down_adj;  // ordering neighbours
  std::vector<std::vector<int>> up_all;  // BK predecessors (with border chains)
  bool horizontal = false;

  Layout(const GraphSettings& s, const Limits& l, Graph& graph) : gs(s), limits(l), g(graph) {}

  bool is_ancestor(int cluster, std::size_t node) const {
    for (auto p = g.node(node).parent; p; p = g.node(*p).parent) {
      int c = cluster_of_node[*p];
      if (c == cluster) return true;
    }
    return false;
  }

  int add(Kind k, double lw, double rw, double h, int cluster) {
    LNode n;
    n.kind = k;
    n.lw = lw;
    n.rw = rw;
    n.h = h;
    n.cluster = cluster;
    nodes.push_back(n);
    return static_cast<int>(nodes.size()) - 1;
  }

  // --- building ---
  void build() {
    std::size_t N = g.node_count();
    cluster_of_node.assign(N, -1);
    leaf_of_node.assign(N, -1);
    std::vector<int> child_count(N, 0);
    for (std::size_t i = 0; i < N; ++i)
      if (g.has_node(i) && g.node(i).parent && g.has_node(*g.node(i).parent)) ++child_count[*g.node(i).parent];
    for (std::size_t i = 0; i < N; ++i) {
      if (!g.has_node(i) || !child_count[i]) continue;
      Cluster c;
      c.node = i;
      cluster_of_node[i] = static_cast<int>(clusters.size());
      clusters.push_back(c);
    }
    for (auto& c : clusters) {
      auto p = g.node(c.node).parent;
      if (p && g.has_node(*p)) c.parent = cluster_of_node[*p];
    }
    for (std::size_t i = 0; i < clusters.size(); ++i)
      if (clusters[i].parent >= 0) clusters[clusters[i].parent].child_clusters.push_back(static_cast<int>(i));
    // Depths (parents may come after children in id order).
    for (auto& c : clusters) {
      int d = 0;
      for (int p = c.parent; p >= 0; p = clusters[p].parent) ++d;
      c.depth = d;
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (!g.has_node(i)) continue;
      int parent = -1;
      if (auto p = g.node(i).parent; p && g.has_node(*p)) parent = cluster_of_node[*p];
      if (cluster_of_node[i] >= 0) {
        Cluster& c = clusters[cluster_of_node[i]];
        // The title band is the size of the border node on the drawing's
        // top side, so that its rank makes the room.
        double band = horizontal ? 0 : g.node(i).title_band;
        if (!std::isfinite(band) || band < 0) band = 0;
        const bool up = gs.rank_dir == RankDir::BT;
        c.top = add(Kind::Top, 0, 0, up ? 0 : band, cluster_of_node[i]);
        c.bottom = add(Kind::Bottom, 0, 0, up ? band : 0, cluster_of_node[i]);
        continue;
      }
      double w = horizontal ? g.node(i).height : g.node(i).width;
      double h = horizontal ? g.node(i).width : g.node(i).height;
      if (!std::isfinite(w) || w < 0) w = 0;
      if (!std::isfinite(h) || h < 0) h = 0;
      int id = add(Kind::Real, w / 2, w / 2, h, parent);
      nodes[id].source = static_cast<int>(i);
      leaf_of_node[i] = id;
    }
  }

  // Layout node standing for a graph node at one end of an edge.
  int end_node(std::size_t node, std::size_t other, bool as_source) const {
    int c = cluster_of_node[node];
    if (c < 0) return leaf_of_node[node];
    bool inside = is_ancestor(c, other);
    if (as_source) return inside ? clusters[c].top : clusters[c].bottom;
    return inside ? clusters[c].bottom : clusters[c].top;
  }

  // The clusters an edge between two real nodes leaves (around a, below
  // their lowest common ancestor) and enters (around b); the outermost of
  // each is first in its list.
  struct Crossing {
    std::vector<int> left, entered;
  };
  Crossing crossing(int a, int b) const {
    Crossing out;
    if (nodes[a].cluster == nodes[b].cluster || nodes[a].kind != Kind::Real || nodes[b].kind != Kind::Real) return out;
    std::vector<int> up = ancestors(nodes[a].cluster), down = ancestors(nodes[b].cluster);
    while (!up.empty() && !down.empty() && up.back() == down.back()) {
      up.pop_back();
      down.pop_back();
    }
    out.left.assign(up.rbegin(), up.rend());
    out.entered.assign(down.rbegin(), down.rend());
    return out;
  }
  std::pair<int, int> clusters_crossed(int a, int b) const {
    Crossing c = crossing(a, b);
    return {static_cast<int>(c.left.size()), static_cast<int>(c.entered.size())};
  }

  // --- ranking ---
  std::vector<RankEdge> real_rank_edges;  // one per route, same index
  std::vector<RankEdge> nesting_edges;

  void rank() {
    for (std::size_t ci = 0; ci < clusters.size(); ++ci) {
      const Cluster& c = clusters[ci];
      for (auto ch : g.children(c.node)) {
        int cc = cluster_of_node[ch];
        if (cc >= 0) {
          nesting_edges.push_back({c.top, clusters[cc].top, 1, 1});
          nesting_edges.push_back({clusters[cc].bottom, c.bottom, 1, 1});
        } else if (leaf_of_node[ch] >= 0) {
          nesting_edges.push_back({c.top, leaf_of_node[ch], 1, 1});
          nesting_edges.push_back({leaf_of_node[ch], c.bottom, 1, 1});
        }
      }
    }
    for (auto e : g.edge_ids()) {
      const auto& ed = g.edge(e);
      if (!g.has_node(ed.from) || !g.has_node(ed.to)) continue;
      Route r;
      r.edge = e;
      if (ed.from == ed.to) {
        r.from = r.to = -1;
        routes.push_back(r);
        continue;
      }
      r.from = end_node(ed.from, ed.to, true);
      r.to = end_node(ed.to, ed.from, false);
      routes.push_back(r);
    }
    // Real edges: minimum length doubled to leave a rank for labels. An
    // edge that leaves one cluster and enters another also gets a rank per
    // cluster border it crosses, so that the two clusters never share a rank
    // (they would be set side by side, and the edge's end drawn as one long
    // slant into the second) and its middle lies between them.
    for (std::size_t i = 0; i < routes.size(); ++i) {
      const Route& r = routes[i];
      if (r.from < 0 || r.from == r.to) continue;
      const auto& s = g.edge(r.edge).settings;
      double w = std::isfinite(s.weight) && s.weight > 0 ? s.weight : 0;
      int ml = std::clamp(s.min_len, 0, 1000);
      auto [exits, entries] = clusters_crossed(r.from, r.to);
      int extra = exits > 0 && entries > 0 ? exits + entries : 0;
      real_rank_edges.push_back({r.from, r.to, 2 * ml + extra, w});
    }
    remove_cycles();
    std::vector<RankEdge> all = nesting_edges;
    for (std::size_t k = 0; k < real_rank_edges.size(); ++k)
      if (real_rank_edges[k].minlen >= 0) all.push_back(real_rank_edges[k]);
    auto ranks = detail::rank_network_simplex(static_cast<int>(nodes.size()), all, limits.max_simplex_iterations, gs.cancel);
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].rank = ranks[i];
  }

  // Reverses real edges that close cycles; a cycle that runs through a
  // cluster's nesting constraints drops the last real edge on it from the
  // ranking instead (restarting the search, a bounded number of times).
  void remove_cycles() {
    int n = static_cast<int>(nodes.size());
    // Edge list: nesting edges first (never reversed), then real ones.
    struct E { int u, v; int real; };  // real: index into real_rank_edges or -1
    std::vector<char> excluded(real_rank_edges.size(), 0);
    for (int attempt = 0; attempt < 256; ++attempt) {
      std::vector<E> es;
      for (auto& ne : nesting_edges) es.push_back({ne.u, ne.v, -1});
      for (std::size_t k = 0; k < real_rank_edges.size(); ++k)
        if (!excluded[k]) es.push_back({real_rank_edges[k].u, real_rank_edges[k].v, static_cast<int>(k)});
      std::vector<std::vector<int>> out(n);
      for (std::size_t i = 0; i < es.size(); ++i) out[es[i].u].push_back(static_cast<int>(i));
      std::vector<char> state(n, 0);  // 0 new, 1 on stack, 2 done
      std::vector<char> reverse(real_rank_edges.size(), 0);
      int conflict = -1;
      struct Frame { int v; std::size_t i; int via; };
      for (int s = 0; s < n && conflict < 0; ++s) {
        if (state[s]) continue;
        std::vector<Frame> stack{{s, 0, -1}};
        state[s] = 1;
        while (!stack.empty() && conflict < 0) {
          Frame& f = stack.back();
          if (f.i < out[f.v].size()) {
            int ei = out[f.v][f.i++];
            int w = es[ei].v;
            if (state[w] == 1) {
              if (es[ei].real >= 0) {
                reverse[es[ei].real] = 1;
              } else {
                // Find the last real edge on the stack path from w to here.
                for (std::size_t k = stack.size(); k-- > 0;) {
                  if (stack[k].via >= 0 && es[stack[k].via].real >= 0) {
                    conflict = es[stack[k].via].real;
                    break;
                  }
                  if (stack[k].v == w) break;
                }
                if (conflict < 0) conflict = -2;  // cannot happen: nesting is acyclic
              }
            } else if (state[w] == 0) {
              state[w] = 1;
              stack.push_back({w, 0, ei});
            }
          } else {
            state[f.v] = 2;
            stack.pop_back();
          }
        }
      }
      if (conflict == -2) break;
      if (conflict >= 0) {
        excluded[conflict] = 1;
        continue;
      }
      for (std::size_t k = 0; k < real_rank_edges.size(); ++k) {
        if (excluded[k]) { real_rank_edges[k].minlen = -1; continue; }
        if (reverse[k]) std::swap(real_rank_edges[k].u, real_rank_edges[k].v);
      }
      return;
    }
    // Out of attempts: rank by the nesting constraints alone.
    for (auto& e : real_rank_edges) e.minlen = -1;
  }

  // --- normalisation: dummy chains, label nodes, border chains ---
  int max_rank = 0;

  void cluster_ranges() {
    for (auto& c : clusters) {
      int t = nodes[c.top].rank, b = nodes[c.bottom].rank;
      if (b <= t) b = t + 1, nodes[c.bottom].rank = b;
    }
  }

  // Path of clusters from a's parent up to the lowest common ancestor and
  // down to b's parent (dummies of a long edge take parents along it).
  std::vector<int> ancestors(int c) const {
    std::vector<int> out;
    for (; c >= 0; c = clusters[c].parent) out.push_back(c);
    return out;
  }

  int cluster_top_rank(int c) const { return c < 0 ? std::numeric_limits<int>::min() : nodes[clusters[c].top].rank; }
  int cluster_bottom_rank(int c) const { return c < 0 ? std::numeric_limits<int>::max() : nodes[clusters[c].bottom].rank; }

  void normalize() {
    std::size_t budget = limits.max_layout_nodes > nodes.size() ? limits.max_layout_nodes - nodes.size() : 0;
    // Border chains first (they keep clusters contiguous).
    std::size_t border_need = 0;
    for (auto& c : clusters) border_need += 2 * static_cast<std::size_t>(nodes[c.bottom].rank - nodes[c.top].rank + 1);
    bool borders = border_need <= budget;
    // A graph whose clusters span more ranks than the whole budget is past
    // what can be drawn well: its long edges are drawn straight past a tenth
    // of the budget, which keeps the rest of the run short.
    if (!borders) budget = std::min(budget, limits.max_layout_nodes / 10);
    if (borders) {
      budget -= border_need;
      for (std::size_t ci = 0; ci < clusters.size(); ++ci) {
        Cluster& c = clusters[ci];
        for (int r = nodes[c.top].rank; r <= nodes[c.bottom].rank; ++r) {
          int l = add(Kind::Left, 0, 0, 0, static_cast<int>(ci));
          int rr = add(Kind::Right, 0, 0, 0, static_cast<int>(ci));
          nodes[l].rank = nodes[rr].rank = r;
          c.left.push_back(l);
          c.right.push_back(rr);
        }
      }
    }
    for (std::size_t ri = 0; ri < routes.size(); ++ri) {
      Route& r = routes[ri];
      if (r.from < 0) continue;
      int a = r.from, b = r.to;
      if (nodes[a].rank == nodes[b].rank) { r.flat = true; continue; }
      if (nodes[a].rank > nodes[b].rank) { std::swap(a, b); r.reversed = true; }
      int span = nodes[b].rank - nodes[a].rank;
      if (span < 2 || static_cast<std::size_t>(span - 1) > budget) continue;
      budget -= static_cast<std::size_t>(span - 1);
      const auto& s = g.edge(r.edge).settings;
      double lw = horizontal ? s.label_height : s.label_width;
      double lh = horizontal ? s.label_width : s.label_height;
      if (!std::isfinite(lw) || lw < 0) lw = 0;
      if (!std::isfinite(lh) || lh < 0) lh = 0;
      double off = std::isfinite(s.label_offset) && s.label_offset > 0 ? s.label_offset : 0;
      bool has_label = lw > 0 || lh > 0;
      int label_rank = nodes[a].rank + span / 2;
      // Between two clusters the label goes midway between their borders.
      if (Crossing c = crossing(a, b); !c.left.empty() && !c.entered.empty()) {
        int lo = cluster_bottom_rank(c.left.front()), hi = cluster_top_rank(c.entered.front());
        if (hi - lo >= 2) label_rank = (lo + hi) / 2;
      }
      // Parents along the path: up from a's cluster to the common ancestor,
      // then down towards b's cluster.
      std::vector<int> up = ancestors(nodes[a].cluster), down = ancestors(nodes[b].cluster);
      int lca = -1;
      for (int x : up)
        if (std::find(down.begin(), down.end(), x) != down.end()) { lca = x; break; }
      std::vector<int> path;
      for (int x : up) { if (x == lca) break; path.push_back(x); }
      path.push_back(lca);
      std::vector<int> tail;
      for (int x : down) { if (x == lca) break; tail.push_back(x); }
      path.insert(path.end(), tail.rbegin(), tail.rend());
      std::size_t pi = 0;
      bool ascending = true;
      for (int rk = nodes[a].rank + 1; rk < nodes[b].rank; ++rk) {
        if (ascending) {
          while (path[pi] != lca && cluster_bottom_rank(path[pi]) < rk) ++pi;
          if (path[pi] == lca) ascending = false;
        }
        if (!ascending) {
          while (pi + 1 < path.size() && cluster_top_rank(path[pi + 1]) <= rk) ++pi;
        }
        int parent = path[pi];
        int d;
        if (has_label && rk == label_rank) {
          double lhw = 0, rhw = 0;
          switch (s.label_pos) {
            case LabelPos::Center: lhw = rhw = lw / 2; break;
            case LabelPos::Left: lhw = lw + off; break;
            case LabelPos::Right: rhw = lw + off; break;
          }
          d = add(Kind::Label, lhw, rhw, lh, parent);
          r.label_node = d;
        } else {
          d = add(Kind::Dummy, 0, 0, 0, parent);
        }
        nodes[d].rank = rk;
        r.chain.push_back(d);
      }
    }
    max_rank = 0;
    for (auto& n : nodes) max_rank = std::max(max_rank, n.rank);
    layers.assign(static_cast<std::size_t>(max_rank) + 1, {});
    for (std::size_t i = 0; i < nodes.size(); ++i) layers[nodes[i].rank].push_back(static_cast<int>(i));
    // Neighbours between adjacent ranks.
    up_adj.assign(nodes.size(), {});
    down_adj.assign(nodes.size(), {});
    up_all.assign(nodes.size(), {});
    auto link = [&](int u, int v, double w, bool ordering) {
      if (nodes[v].rank != nodes[u].rank + 1) return;
      if (ordering) {
        down_adj[u].push_back({v, w});
        up_adj[v].push_back({u, w});
      }
      up_all[v].push_back(u);
    };
    for (auto& r : routes) {
      if (r.from < 0 || r.flat) continue;
      int a = r.reversed ? r.to : r.from, b = r.reversed ? r.from : r.to;
      double w = g.edge(r.edge).settings.weight;
      if (!std::isfinite(w) || w <= 0) w = 1e-3;
      int prev = a;
      for (int d : r.chain) { link(prev, d, w, true); prev = d; }
      link(prev, b, w, true);
    }
    for (auto& c : clusters)
      for (std::size_t k = 1; k < c.left.size(); ++k) {
        link(c.left[k - 1], c.left[k], 1, false);
        link(c.right[k - 1], c.right[k], 1, false);
      }
  }

  // --- ordering ---
  std::vector<std::vector<int>> chain_of;  // cluster ancestry per node, root first

  void prepare_ancestry() {
    chain_of.assign(nodes.size(), {});
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      auto a = ancestors(nodes[i].cluster);
      std::reverse(a.begin(), a.end());
      chain_of[i] = std::move(a);
    }
  }

  // Orders the nodes of one layer: the entries of cluster C (its own nodes
  // and one block per child cluster present on the rank) by barycentre,
  // recursively; sibling clusters keep the relative order they have in the
  // fixed layer, so that cluster boxes never interleave.
  std::vector<double> bsum, bwt;          // barycentre sums per node
  std::vector<int> block_slot;            // per cluster: its entry in the current block, or -1
  std::vector<int> order_members, order_out;  // reused by order_layer
  std::vector<std::size_t> block_scratch[6];  // reused by order_block
  std::deque<std::vector<std::size_t>> block_results;  // per depth; a deque keeps references on growth
  std::vector<int> fixed_pos_of_cluster;  // per cluster: position in the fixed layer, or -1
  std::vector<int> root_clusters;

  bool spans(int c, int r) const {
    const Cluster& cl = clusters[c];
    return !cl.left.empty() && r >= nodes[cl.top].rank && r < nodes[cl.top].rank + static_cast<int>(cl.left.size());
  }

  void order_block(int C, int depth, const std::vector<int>& members, int r, std::vector<int>& out) {
    struct Entry {
      int node = -1;     // a single node
      int cluster = -1;  // or a child cluster block
      std::vector<int> members;
      double sum = 0, wt = 0;
      int first = std::numeric_limits<int>::max();
    };
    std::vector<Entry> entries;
    const std::vector<int>& subs = C < 0 ? root_clusters : clusters[C].child_clusters;
    entries.reserve(subs.size() + members.size());
    // The entry of each child cluster met so far (`block_slot` is -1 for all
    // clusters between calls; it is cleared again before any recursion).
    if (block_slot.size() != clusters.size()) block_slot.assign(clusters.size(), -1);
    for (int sub : subs) {
      if (!spans(sub, r)) continue;
      int& slot = block_slot[static_cast<std::size_t>(sub)];
      if (slot < 0) slot = static_cast<int>(entries.size());
      Entry e;
      e.cluster = sub;
      e.first = nodes[clusters[sub].left[r - nodes[clusters[sub].top].rank]].order;
      entries.push_back(std::move(e));
    }
    for (int v : members) {
      const auto& ch = chain_of[v];
      if (static_cast<int>(ch.size()) == depth) {
        Entry e;
        e.node = v;
        e.sum = bsum[v];
        e.wt = bwt[v];
        e.first = nodes[v].order;
        entries.push_back(std::move(e));
        continue;
      }
      int sub = ch[depth];
      int& slot = block_slot[static_cast<std::size_t>(sub)];
      if (slot < 0) {
        slot = static_cast<int>(entries.size());
        Entry e;
        e.cluster = sub;
        entries.push_back(std::move(e));
      }
      Entry& e = entries[static_cast<std::size_t>(slot)];
      e.members.push_back(v);
      e.sum += bsum[v];
      e.wt += bwt[v];
      e.first = std::min(e.first, nodes[v].order);
    }
    for (const Entry& e : entries)
      if (e.cluster >= 0) block_slot[static_cast<std::size_t>(e.cluster)] = -1;
    // Scratch lists are shared by all calls (each is done with them before
    // it recurses); the result of a call is kept per depth.
    // Entries without neighbours keep their current slot.
    std::vector<std::size_t>& idx = block_scratch[0];
    idx.resize(entries.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return entries[a].first < entries[b].first; });
    std::vector<std::size_t>& sortable = block_scratch[1];
    std::vector<std::size_t>& fixed = block_scratch[2];
    std::vector<std::size_t>& fixed_slot = block_scratch[3];
    sortable.clear();
    fixed.clear();
    fixed_slot.clear();
    for (std::size_t k = 0; k < idx.size(); ++k) {
      if (entries[idx[k]].wt > 0) {
        sortable.push_back(idx[k]);
      } else {
        fixed.push_back(idx[k]);
        fixed_slot.push_back(k);
      }
    }
    std::stable_sort(sortable.begin(), sortable.end(), [&](std::size_t a, std::size_t b) {
      return entries[a].sum / entries[a].wt < entries[b].sum / entries[b].wt;
    });
    while (block_results.size() <= static_cast<std::size_t>(depth)) block_results.emplace_back();
    std::vector<std::size_t>& result = block_results[static_cast<std::size_t>(depth)];
    result.clear();
    std::size_t si = 0, fi = 0;
    for (std::size_t slot = 0; slot < entries.size(); ++slot) {
      if (fi < fixed.size() && (fixed_slot[fi] == slot || si >= sortable.size())) result.push_back(fixed[fi++]);
      else result.push_back(sortable[si++]);
    }
    // Sibling clusters present in the fixed layer keep their order from it.
    std::vector<std::size_t>& slots = block_scratch[4];
    std::vector<std::size_t>& constrained = block_scratch[5];
    slots.clear();
    constrained.clear();
    for (std::size_t k = 0; k < result.size(); ++k) {
      const Entry& e = entries[result[k]];
      if (e.cluster >= 0 && fixed_pos_of_cluster[e.cluster] >= 0) {
        slots.push_back(k);
        constrained.push_back(result[k]);
      }
    }
    std::stable_sort(constrained.begin(), constrained.end(), [&](std::size_t a, std::size_t b) {
      return fixed_pos_of_cluster[entries[a].cluster] < fixed_pos_of_cluster[entries[b].cluster];
    });
    for (std::size_t k = 0; k < slots.size(); ++k) result[slots[k]] = constrained[k];
    for (std::size_t k : result) {
      Entry& e = entries[k];
      if (e.node >= 0) {
        out.push_back(e.node);
        continue;
      }
      const Cluster& cl = clusters[e.cluster];
      bool border = spans(e.cluster, r);
      int off = r - nodes[cl.top].rank;
      if (border) out.push_back(cl.left[off]);
      order_block(e.cluster, depth + 1, e.members, r, out);
      if (border) out.push_back(cl.right[off]);
    }
  }

  void order_layer(int r, int fixed_r, bool use_up) {
    auto& layer = layers[r];
    std::vector<int>& members = order_members;
    members.clear();
    members.reserve(layer.size());
    for (int v : layer) {
      if (nodes[v].kind == Kind::Left || nodes[v].kind == Kind::Right) continue;
      members.push_back(v);
      bsum[v] = 0;
      bwt[v] = 0;
      if (fixed_r < 0) continue;
      const auto& adj = use_up ? up_adj[v] : down_adj[v];
      for (auto& [w, wt] : adj) {
        bsum[v] += wt * nodes[w].order;
        bwt[v] += wt;
      }
    }
    std::fill(fixed_pos_of_cluster.begin(), fixed_pos_of_cluster.end(), -1);
    if (fixed_r >= 0)
      for (int v : layers[fixed_r])
        if (nodes[v].kind == Kind::Left) fixed_pos_of_cluster[nodes[v].cluster] = nodes[v].order;
    std::vector<int>& out = order_out;
    out.clear();
    out.reserve(layer.size());
    order_block(-1, 0, members, r, out);
    layer.swap(out);
    for (std::size_t i = 0; i < layer.size(); ++i) nodes[layer[i]].order = static_cast<int>(i);
  }

  double count_crossings() const {
    double total = 0;
    std::vector<std::pair<std::pair<int, int>, double>> segs;
    std::vector<double> tree;
    for (std::size_t r = 0; r + 1 < layers.size(); ++r) {
      segs.clear();
      for (int u : layers[r])
        for (auto& [v, w] : down_adj[u]) segs.push_back({{nodes[u].order, nodes[v].order}, w});
      if (segs.size() < 2) continue;
      std::sort(segs.begin(), segs.end());
      std::size_t first = 1;
      while (first < layers[r + 1].size()) first <<= 1;
      tree.assign(2 * first - 1, 0);
      first -= 1;
      for (auto& [key, w] : segs) {
        std::size_t index = static_cast<std::size_t>(key.second) + first;
        tree[index] += w;
        double sum = 0;
        while (index > 0) {
          if (index % 2) sum += tree[index + 1];
          index = (index - 1) >> 1;
          tree[index] += w;
        }
        total += w * sum;
      }
    }
    return total;
  }

  // Crossings between the edges of u and of v (u placed left of v).
  double pair_crossings(int u, int v) const {
    double c = 0;
    for (const auto* adj : {&up_adj, &down_adj})
      for (auto& [a, wa] : (*adj)[u])
        for (auto& [b, wb] : (*adj)[v])
          if (nodes[a].order > nodes[b].order) c += wa * wb;
    return c;
  }

  // Swaps neighbours of one cluster while that removes crossings.
  void transpose() {
    for (int pass = 0; pass < 4; ++pass) {
      bool improved = false;
      for (auto& layer : layers) {
        for (std::size_t i = 0; i + 1 < layer.size(); ++i) {
          int u = layer[i], v = layer[i + 1];
          if (is_border(u) || is_border(v) || nodes[u].cluster != nodes[v].cluster) continue;
          if (pair_crossings(v, u) < pair_crossings(u, v)) {
            std::swap(layer[i], layer[i + 1]);
            nodes[layer[i]].order = static_cast<int>(i);
            nodes[layer[i + 1]].order = static_cast<int>(i + 1);
            improved = true;
          }
        }
      }
      if (!improved) break;
    }
  }

  void order() {
    prepare_ancestry();
    for (std::size_t c = 0; c < clusters.size(); ++c)
      if (clusters[c].parent < 0) root_clusters.push_back(static_cast<int>(c));
    bsum.assign(nodes.size(), 0);
    bwt.assign(nodes.size(), 0);
    fixed_pos_of_cluster.assign(clusters.size(), -1);
    // Initial order: ids, grouped by cluster; then one downward sweep.
    for (auto& layer : layers)
      for (std::size_t i = 0; i < layer.size(); ++i) nodes[layer[i]].order = static_cast<int>(i);
    if (layers.empty()) return;
    order_layer(0, -1, true);
    for (std::size_t r = 1; r < layers.size(); ++r) order_layer(static_cast<int>(r), static_cast<int>(r) - 1, true);
    auto best = layers;
    double best_cc = count_crossings();
    // Work budget of the sweeps: a sweep visits every node and segment once;
    // large graphs get fewer sweeps (at least one after the first), and the
    // pairwise transposition only while it stays cheap.
    std::size_t work = nodes.size() + 1;
    for (const auto& adj : down_adj) work += adj.size();
    // Each layer is ordered cluster by cluster down the nesting.
    std::size_t depth = 0;
    for (const auto& chain : chain_of) depth = std::max(depth, chain.size());
    work += layers.size() * depth;
    int max_sweeps = static_cast<int>(std::clamp<std::size_t>(kOrderWork / work, 1, 24));
    int no_gain = 0;
    for (int it = 0; it < max_sweeps && no_gain < 4 && best_cc > 0; ++it) {
      if (detail::cancelled(gs.cancel)) break;
      if (it % 2 == 0) {
        for (int r = static_cast<int>(layers.size()) - 2; r >= 0; --r) order_layer(r, r + 1, false);
      } else {
        for (std::size_t r = 1; r < layers.size(); ++r) order_layer(static_cast<int>(r), static_cast<int>(r) - 1, true);
      }
      if (work <= kTransposeWork) transpose();
      double cc = count_crossings();
      if (cc < best_cc) {
        best_cc = cc;
        best = layers;
        no_gain = 0;
      } else {
        ++no_gain;
      }
    }
    layers = best;
    for (auto& layer : layers)
      for (std::size_t i = 0; i < layer.size(); ++i) nodes[layer[i]].order = static_cast<int>(i);
  }

  // --- coordinates (Brandes-Koepf) ---
  double node_sep_of(int v) const { return nodes[v].dummy() ? gs.edge_sep : gs.node_sep; }

  // Distance between the centres of u and v, u before v in a layer (read
  // from the packed extents).
  double sep(int u, int v, bool reversed) const {
    const Extent& eu = extents[static_cast<std::size_t>(u)];
    const Extent& ev = extents[static_cast<std::size_t>(v)];
    double a = reversed ? eu.lw : eu.rw;
    double b = reversed ? ev.rw : ev.lw;
    return a + b + (eu.own_sep + ev.own_sep) / 2;
  }

  std::vector<std::uint64_t> conflicts;  // marked pairs, repeats allowed until the table is built
  static std::uint64_t key(int a, int b) {
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
  }

  bool is_border(int v) const { return nodes[v].kind == Kind::Left || nodes[v].kind == Kind::Right; }

  // Marks segments that cross an inner segment. Run once with the cluster
  // border chains as the inner segments (so that they always stay straight
  // and cluster boxes never overlap), then with all dummy-to-dummy segments.
  template <class Inner>
  void mark_conflicts(Inner inner, const std::vector<int>& orders) {
    for (std::size_t r = 1; r < layers.size(); ++r) {
      const auto& prev = layers[r - 1];
      const auto& layer = layers[r];
      int k0 = 0;
      std::size_t scan = 0;
      for (std::size_t i = 0; i < layer.size(); ++i) {
        int v = layer[i];
        int w = -1;
        for (int u : up_all[v])
          if (inner(u, v)) { w = u; break; }
        int k1 = w >= 0 ? orders[static_cast<std::size_t>(w)] : static_cast<int>(prev.size());
        if (w >= 0 || i + 1 == layer.size()) {
          for (std::size_t sidx = scan; sidx <= i; ++sidx) {
            int sv = layer[sidx];
            for (int u : up_all[sv]) {
              int pos = orders[static_cast<std::size_t>(u)];
              if ((pos < k0 || k1 < pos) && !inner(u, sv)) conflicts.push_back(key(u, sv));
            }
          }
          scan = i + 1;
          k0 = k1;
        }
      }
    }
  }

  void find_type1_conflicts() {
    // Kinds and orders packed: the scans read them for every segment.
    std::vector<Kind> kinds(nodes.size());
    std::vector<int> orders(nodes.size());
    for (std::size_t v = 0; v < nodes.size(); ++v) {
      kinds[v] = nodes[v].kind;
      orders[v] = nodes[v].order;
    }
    auto border = [&kinds](int v) {
      const Kind k = kinds[static_cast<std::size_t>(v)];
      return k == Kind::Left || k == Kind::Right;
    };
    auto dummy = [&kinds](int v) { return kinds[static_cast<std::size_t>(v)] != Kind::Real; };
    mark_conflicts([&](int u, int v) { return border(u) && border(v); }, orders);
    mark_conflicts([&](int u, int v) { return dummy(u) && dummy(v); }, orders);
  }

  // The marked conflicts again as an open-addressing table (a key is never
  // all ones, which marks a free slot), read by the alignment passes.
  static constexpr std::uint64_t kFreeSlot = ~std::uint64_t{0};
  std::vector<std::uint64_t> conflict_slots;
  std::size_t conflict_mask = 0;

  static std::size_t slot_of(std::uint64_t k, std::size_t mask) {
    return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> 20) & mask;
  }

  void build_conflict_table() {
    std::sort(conflicts.begin(), conflicts.end());
    conflicts.erase(std::unique(conflicts.begin(), conflicts.end()), conflicts.end());
    std::size_t size = 16;
    while (size < conflicts.size() * 2) size <<= 1;
    conflict_mask = size - 1;
    conflict_slots.assign(size, kFreeSlot);
    for (std::uint64_t k : conflicts) {
      std::size_t i = slot_of(k, conflict_mask);
      while (conflict_slots[i] != kFreeSlot) i = (i + 1) & conflict_mask;
      conflict_slots[i] = k;
    }
  }

  bool has_conflict(int a, int b) const {
    const std::uint64_t k = key(a, b);
    for (std::size_t i = slot_of(k, conflict_mask);; i = (i + 1) & conflict_mask) {
      if (conflict_slots[i] == k) return true;
      if (conflict_slots[i] == kFreeSlot) return false;
    }
  }

  // Half widths and the own separation (node_sep_of) of every node, packed
  // for the alignment passes' scattered reads; filled by position_x.
  struct Extent {
    double lw, rw, own_sep;
  };
  std::vector<Extent> extents;

  std::vector<double> align_pass(bool down, bool leftward) {
    const std::size_t n = nodes.size();
    std::vector<std::vector<int>> lay = layers;
    if (!down) std::reverse(lay.begin(), lay.end());
    if (leftward)
      for (auto& l : lay) std::reverse(l.begin(), l.end());
    std::vector<int> pos(n);
    for (auto& l : lay)
      for (std::size_t i = 0; i < l.size(); ++i) pos[l[i]] = static_cast<int>(i);
    // Neighbours toward the already aligned side, as one flat list per node
    // (start offsets in nb_at).
    std::vector<int> nb_at(n + 1, 0), nb;
    for (std::size_t v = 0; v < n; ++v)
      for (int u : up_all[v]) ++nb_at[(down ? static_cast<int>(v) : u) + 1];
    for (std::size_t v = 0; v < n; ++v) nb_at[v + 1] += nb_at[v];
    nb.resize(static_cast<std::size_t>(nb_at[n]));
    {
      std::vector<int> fill(nb_at.begin(), nb_at.end() - 1);
      for (std::size_t v = 0; v < n; ++v)
        for (int u : up_all[v]) {
          if (down) nb[static_cast<std::size_t>(fill[v]++)] = u;
          else nb[static_cast<std::size_t>(fill[static_cast<std::size_t>(u)]++)] = static_cast<int>(v);
        }
    }
    std::vector<int> root(n), align(n);
    std::iota(root.begin(), root.end(), 0);
    std::iota(align.begin(), align.end(), 0);
    for (auto& l : lay) {
      int prev = -1;
      for (int v : l) {
        auto first = nb.begin() + nb_at[v], last = nb.begin() + nb_at[v + 1];
        if (first == last) continue;
        std::sort(first, last, [&](int a, int b) { return pos[a] < pos[b]; });
        // The median neighbours: the middle one, or the two middle ones.
        const int count = static_cast<int>(last - first);
        for (int i = (count - 1) / 2; i <= count / 2; ++i) {
          int w = first[i];
          if (align[v] == v && prev < pos[w] && !has_conflict(v, w)) {
            align[w] = v;
            align[v] = root[v] = root[w];
            prev = pos[w];
          }
        }
      }
    }
    // Horizontal compaction over the block graph: one edge per pair of
    // neighbouring blocks, with the widest separation asked between them.
    struct BlockEdge {
      int from, to;
      double sep;
    };
    std::vector<int> out_at(n + 1, 0);
    for (auto& l : lay)
      for (std::size_t i = 1; i < l.size(); ++i) ++out_at[static_cast<std::size_t>(root[l[i - 1]]) + 1];
    for (std::size_t v = 0; v < n; ++v) out_at[v + 1] += out_at[v];
    std::vector<BlockEdge> bedges(static_cast<std::size_t>(out_at[n]));
    {
      std::vector<int> fill(out_at.begin(), out_at.end() - 1);
      for (auto& l : lay)
        for (std::size_t i = 1; i < l.size(); ++i) {
          int u = l[i - 1], v = l[i];
          bedges[static_cast<std::size_t>(fill[static_cast<std::size_t>(root[u])]++)] = {root[u], root[v],
                                                                                          sep(u, v, leftward)};
        }
    }
    // Within one source block: one edge per target with the widest
    // separation, then by target. A block spanning many layers repeats its
    // targets, so the repeats are merged first and only the distinct
    // targets are sorted.
    std::size_t kept = 0;
    std::vector<int> seen_from(n, -1), seen_at(n, 0);
    for (std::size_t v = 0; v < n; ++v) {
      const std::size_t first = static_cast<std::size_t>(out_at[v]), last = static_cast<std::size_t>(out_at[v + 1]);
      const std::size_t start = kept;
      for (std::size_t k = first; k < last; ++k) {
        const BlockEdge e = bedges[k];
        const auto to = static_cast<std::size_t>(e.to);
        if (seen_from[to] == static_cast<int>(v)) {
          BlockEdge& merged = bedges[static_cast<std::size_t>(seen_at[to])];
          merged.sep = std::max(merged.sep, e.sep);
          continue;
        }
        seen_from[to] = static_cast<int>(v);
        seen_at[to] = static_cast<int>(kept);
        bedges[kept++] = e;
      }
      std::sort(bedges.begin() + static_cast<std::ptrdiff_t>(start), bedges.begin() + static_cast<std::ptrdiff_t>(kept),
                [](const BlockEdge& a, const BlockEdge& b) { return a.to < b.to; });
      out_at[v] = static_cast<int>(start);
    }
    out_at[n] = static_cast<int>(kept);
    bedges.resize(kept);
    // Outgoing edges are the list itself, grouped by source; incoming ones are indexed.
    std::vector<int> in_at(n + 1, 0), in_list(bedges.size());
    for (const auto& e : bedges) ++in_at[static_cast<std::size_t>(e.to) + 1];
    for (std::size_t v = 0; v < n; ++v) in_at[v + 1] += in_at[v];
    {
      std::vector<int> fill(in_at.begin(), in_at.end() - 1);
      for (std::size_t k = 0; k < bedges.size(); ++k)
        in_list[static_cast<std::size_t>(fill[static_cast<std::size_t>(bedges[k].to)]++)] = static_cast<int>(k);
    }
    // Topological order of the roots.
    std::vector<int> indeg(n, 0), topo;
    std::vector<char> is_root(n, 0);
    for (std::size_t v = 0; v < n; ++v) is_root[root[v]] = 1;
    for (std::size_t v = 0; v < n; ++v)
      if (is_root[v]) indeg[v] = in_at[v + 1] - in_at[v];
    for (std::size_t v = 0; v < n; ++v)
      if (is_root[v] && !indeg[v]) topo.push_back(static_cast<int>(v));
    for (std::size_t q = 0; q < topo.size(); ++q)
      for (int k = out_at[topo[q]]; k < out_at[topo[q] + 1]; ++k)
        if (--indeg[bedges[k].to] == 0) topo.push_back(bedges[k].to);
    std::vector<double> xs(n, 0);
    for (int v : topo) {
      double x = 0;
      bool any = false;
      for (int k = in_at[v]; k < in_at[v + 1]; ++k) {
        const auto& e = bedges[static_cast<std::size_t>(in_list[static_cast<std::size_t>(k)])];
        x = any ? std::max(x, xs[e.from] + e.sep) : xs[e.from] + e.sep;
        any = true;
      }
      xs[v] = x;
    }
    Kind keep = leftward ? Kind::Left : Kind::Right;
    for (auto it = topo.rbegin(); it != topo.rend(); ++it) {
      int v = *it;
      double mn = kInf;
      for (int k = out_at[v]; k < out_at[v + 1]; ++k) mn = std::min(mn, xs[bedges[k].to] - bedges[k].sep);
      if (mn != kInf && nodes[v].kind != keep) xs[v] = std::max(xs[v], mn);
    }
    std::vector<double> res(n);
    for (std::size_t v = 0; v < n; ++v) res[v] = xs[root[v]];
    if (leftward)
      for (auto& x : res) x = -x;
    return res;
  }

  void position_x() {
    find_type1_conflicts();
    build_conflict_table();
    extents.resize(nodes.size());
    for (std::size_t v = 0; v < nodes.size(); ++v)
      extents[v] = Extent{nodes[v].lw, nodes[v].rw, node_sep_of(static_cast<int>(v))};
    std::vector<std::vector<double>> xss;
    for (bool down : {true, false})
      for (bool leftward : {false, true}) xss.push_back(align_pass(down, leftward));
    std::size_t n = nodes.size();
    // Align to the narrowest of the four.
    std::vector<double> mins(4, kInf), maxs(4, -kInf);
    std::size_t narrow = 0;
    double best_w = kInf;
    for (std::size_t k = 0; k < 4; ++k) {
      double lo = kInf, hi = -kInf;
      for (std::size_t v = 0; v < n; ++v) {
        lo = std::min(lo, xss[k][v] - nodes[v].lw);
        hi = std::max(hi, xss[k][v] + nodes[v].rw);
        mins[k] = std::min(mins[k], xss[k][v]);
        maxs[k] = std::max(maxs[k], xss[k][v]);
      }
      if (hi - lo < best_w) { best_w = hi - lo; narrow = k; }
    }
    for (std::size_t k = 0; k < 4; ++k) {
      bool left_aligned = k == 0 || k == 2;
      double delta = left_aligned ? mins[narrow] - mins[k] : maxs[narrow] - maxs[k];
      for (auto& x : xss[k]) x += delta;
    }
    for (std::size_t v = 0; v < n; ++v) {
      double xs4[4] = {xss[0][v], xss[1][v], xss[2][v], xss[3][v]};
      std::sort(xs4, xs4 + 4);
      nodes[v].x = (xs4[1] + xs4[2]) / 2;
    }
  }

  void position_y() {
    std::vector<double> rh(layers.size(), 0);
    for (auto& n : nodes) rh[n.rank] = std::max(rh[n.rank], n.h);
    double half = gs.rank_sep / 2;
    std::vector<double> ry(layers.size(), 0);
    double y = 0;
    for (std::size_t r = 0; r < layers.size(); ++r) {
      if (r > 0) y += rh[r - 1] / 2 + half + rh[r] / 2;
      else y = rh[0] / 2;
      ry[r] = y;
    }
    for (auto& n : nodes) n.y = ry[n.rank];
  }

  // --- results ---
  struct Box {
    double lo = 0, hi = 0, top = 0, bottom = 0;
  };
  std::vector<Box> cluster_box;
  Point out_point(double x, double y) const {
    switch (gs.rank_dir) {
      case RankDir::TB: return {x, y};
      case RankDir::BT: return {x, -y};
      case RankDir::LR: return {y, x};
      case RankDir::RL: return {-y, x};
    }
    return {x, y};
  }

  // Where the segment from a node's centre toward (px, py) leaves its box.
  Point clip(int v, double px, double py) const {
    const LNode& n = nodes[v];
    double w = n.lw + n.rw, h = n.h;
    double dx = px - n.x, dy = py - n.y;
    if (w <= 0 && h <= 0) return {n.x, n.y};
    if (std::fabs(dx) < 1e-12 && std::fabs(dy) < 1e-12) return {n.x, n.y};
    double tx = std::fabs(dx) > 1e-12 ? (w / 2) / std::fabs(dx) : kInf;
    double ty = std::fabs(dy) > 1e-12 ? (h / 2) / std::fabs(dy) : kInf;
    double t = std::min(tx, ty);
    if (t > 1) t = 1;
    return {n.x + dx * t, n.y + dy * t};
  }

  void write_results() {
    double minx = kInf, miny = kInf;
    auto widen = [&](Point p, double hw, double hh) {
      minx = std::min(minx, p.x - hw);
      miny = std::min(miny, p.y - hh);
    };
    // Cluster boxes (rank-frame coordinates).
    cluster_box.assign(clusters.size(), {});
    for (std::size_t c = 0; c < clusters.size(); ++c) {
      const Cluster& cl = clusters[c];
      Box& bx = cluster_box[c];
      bx.lo = kInf;
      bx.hi = -kInf;
      for (int l : cl.left) bx.lo = std::min(bx.lo, nodes[l].x);
      for (int r : cl.right) bx.hi = std::max(bx.hi, nodes[r].x);
      if (cl.left.empty()) {
        // Without border chains: the box around the descendants.
        for (std::size_t k = 0; k < nodes.size(); ++k) {
          bool inside = false;
          for (int a = nodes[k].cluster; a >= 0; a = clusters[a].parent)
            if (a == static_cast<int>(c)) { inside = true; break; }
          if (!inside) continue;
          bx.lo = std::min(bx.lo, nodes[k].x - nodes[k].lw - gs.edge_sep);
          bx.hi = std::max(bx.hi, nodes[k].x + nodes[k].rw + gs.edge_sep);
        }
        if (bx.lo > bx.hi) bx.lo = bx.hi = nodes[cl.top].x;
      }
      bx.top = nodes[cl.top].y - nodes[cl.top].h / 2;
      bx.bottom = nodes[cl.bottom].y + nodes[cl.bottom].h / 2;
    }
    // Nodes.
    for (std::size_t i = 0; i < g.node_count(); ++i) {
      if (!g.has_node(i)) continue;
      auto& gn = g.node(i);
      if (int v = leaf_of_node[i]; v >= 0) {
        Point p = out_point(nodes[v].x, nodes[v].y);
        gn.x = p.x;
        gn.y = p.y;
        widen(p, gn.width / 2, gn.height / 2);
      } else if (int c = cluster_of_node[i]; c >= 0) {
        const Box& bx = cluster_box[c];
        Point p = out_point((bx.lo + bx.hi) / 2, (bx.top + bx.bottom) / 2);
        double w = bx.hi - bx.lo, h = bx.bottom - bx.top;
        gn.x = p.x;
        gn.y = p.y;
        gn.width = horizontal ? h : w;
        gn.height = horizontal ? w : h;
        widen(p, gn.width / 2, gn.height / 2);
      }
    }
    // Edges.
    std::map<int, int> loops_at;
    for (auto& r : routes) {
      auto& e = g.edge(r.edge);
      e.points.clear();
      e.label = {0, 0};
      const auto& s = e.settings;
      double lw = horizontal ? s.label_height : s.label_width;
      double lh = horizontal ? s.label_width : s.label_height;
      if (!std::isfinite(lw) || lw < 0) lw = 0;
      if (!std::isfinite(lh) || lh < 0) lh = 0;
      bool has_label = lw > 0 || lh > 0;
      if (r.from < 0) {
        int v = leaf_of_node[e.from];
        double xr, cy, q;
        int k;
        if (v >= 0) {
          k = loops_at[v]++;
          const LNode& n = nodes[v];
          q = n.h > 0 ? n.h / 4 : 5;
          xr = n.x + n.rw;
          cy = n.y;
        } else {
          int c = cluster_of_node[e.from];
          if (c < 0) continue;
          k = loops_at[-1 - c]++;
          const Box& bx = cluster_box[c];
          q = std::min((bx.bottom - bx.top) / 4, 20.0);
          xr = bx.hi;
          cy = (bx.top + bx.bottom) / 2;
        }
        double xo = xr + gs.edge_sep * (k + 1);
        std::vector<Point> pts = {{xr, cy - q}, {xo, cy - q}, {xo, cy + q}, {xr, cy + q}};
        for (auto& p : pts) e.points.push_back(out_point(p.x, p.y));
        if (has_label) e.label = out_point(xo + lw / 2 + 4, cy);
        continue;
      }
      int a = r.reversed ? r.to : r.from, b = r.reversed ? r.from : r.to;
      std::vector<Point> pts;
      if (r.flat || r.chain.empty()) {
        pts.push_back(clip(a, nodes[b].x, nodes[b].y));
        pts.push_back(clip(b, nodes[a].x, nodes[a].y));
      } else {
        pts.push_back(clip(a, nodes[r.chain.front()].x, nodes[r.chain.front()].y));
        for (int d : r.chain) pts.push_back({nodes[d].x, nodes[d].y});
        pts.push_back(clip(b, nodes[r.chain.back()].x, nodes[r.chain.back()].y));
      }
      if (r.reversed) std::reverse(pts.begin(), pts.end());
      for (auto& p : pts) e.points.push_back(out_point(p.x, p.y));
      if (has_label) {
        Point c;
        if (r.label_node >= 0) {
          const LNode& ln = nodes[r.label_node];
          double off = std::isfinite(s.label_offset) && s.label_offset > 0 ? s.label_offset : 0;
          c = {ln.x, ln.y};
          if (s.label_pos == LabelPos::Right) c.x += off + lw / 2;
          if (s.label_pos == LabelPos::Left) c.x -= off + lw / 2;
        } else {
          c = {(pts.front().x + pts.back().x) / 2, (pts.front().y + pts.back().y) / 2};
        }
        e.label = out_point(c.x, c.y);
        Point lp = e.label;
        widen(lp, (horizontal ? lh : lw) / 2, (horizontal ? lw : lh) / 2);
      }
    }
    // Translate so that the drawing starts at the margins.
    if (!std::isfinite(minx)) minx = 0;
    if (!std::isfinite(miny)) miny = 0;
    double dx = gs.margin_x - minx, dy = gs.margin_y - miny;
    for (std::size_t i = 0; i < g.node_count(); ++i) {
      if (!g.has_node(i)) continue;
      g.node(i).x += dx;
      g.node(i).y += dy;
    }
    for (auto& r : routes) {
      auto& e = g.edge(r.edge);
      for (auto& p : e.points) { p.x += dx; p.y += dy; }
      if (!(e.label.x == 0 && e.label.y == 0)) { e.label.x += dx; e.label.y += dy; }
    }
  }

  void run() {
    horizontal = gs.rank_dir == RankDir::LR || gs.rank_dir == RankDir::RL;
    build();
    rank();
    if (detail::cancelled(gs.cancel)) return;
    cluster_ranges();
    normalize();
    // Self-loops widen their node on the right.
    for (auto& r : routes) {
      if (r.from >= 0) continue;
      const auto& e = g.edge(r.edge);
      int v = leaf_of_node[e.from];
      if (v < 0) continue;
      double lw = horizontal ? e.settings.label_height : e.settings.label_width;
      nodes[v].rw += gs.edge_sep + (std::isfinite(lw) && lw > 0 ? lw + 8 : 0);
    }
    order();
    if (detail::cancelled(gs.cancel)) return;
    position_x();
    position_y();
    // Self-loop room was added to rw: give it back for clipping and sizes.
    for (auto& r : routes) {
      if (r.from >= 0) continue;
      const auto& e = g.edge(r.edge);
      int v = leaf_of_node[e.from];
      if (v < 0) continue;
      double lw = horizontal ? e.settings.label_height : e.settings.label_width;
      nodes[v].rw -= gs.edge_sep + (std::isfinite(lw) && lw > 0 ? lw + 8 : 0);
    }
    write_results();
  }
};

}  // namespace

void Graph::run(const GraphSettings& settings, const Limits& limits) {
  Layout l(settings, limits, *this);
  l.run();
}

}  // namespace platform::graph_layout
