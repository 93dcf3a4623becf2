// Network simplex ranking (Gansner, Koutsofios, North, Vo): a feasible
// spanning tree of tight edges, cut values, and exchanges of a tree edge with
// a negative cut value for the non-tree edge of least slack.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <queue>
#include <utility>

#include "platform/graph_layout/internal.h"

namespace platform::graph_layout::detail {

namespace {

struct Simplex {
  int n = 0;
  std::vector<RankEdge> edges;            // simplified: one edge per ordered pair
  std::vector<std::vector<int>> inc;      // edge indices incident to each node
  std::vector<int> rank;
  // Tree.
  std::vector<char> tree_edge;            // per edge
  std::vector<std::vector<int>> tadj;     // tree edge indices per node
  std::vector<int> parent, parent_edge, low, lim;
  std::vector<double> cut;                // per node: cut value of the edge to its parent
  // Scratch of the subtree renumbering.
  std::vector<std::uint32_t> seen_at;
  std::uint32_t seen_stamp = 0;
  std::vector<std::pair<int, std::size_t>> walk;
  std::vector<int> subtree_post;

  int other(int e, int v) const { return edges[e].u == v ? edges[e].v : edges[e].u; }
  int slack(int e) const { return rank[edges[e].v] - rank[edges[e].u] - edges[e].minlen; }

  void init_rank() {
    // Longest path from the sources (Kahn order).
    std::vector<int> indeg(n, 0);
    for (auto& e : edges) ++indeg[e.v];
    std::vector<int> queue;
    for (int i = 0; i < n; ++i)
      if (!indeg[i]) queue.push_back(i);
    rank.assign(n, 0);
    for (std::size_t q = 0; q < queue.size(); ++q) {
      int u = queue[q];
      for (int e : inc[u]) {
        if (edges[e].u != u) continue;
        int v = edges[e].v;
        rank[v] = std::max(rank[v], rank[u] + edges[e].minlen);
        if (--indeg[v] == 0) queue.push_back(v);
      }
    }
    // Pull sources down to their earliest successor so that they are tight.
    for (std::size_t q = queue.size(); q-- > 0;) {
      int u = queue[q];
      int best = std::numeric_limits<int>::max();
      bool has_in = false;
      for (int e : inc[u]) {
        if (edges[e].v == u) has_in = true;
        else best = std::min(best, rank[edges[e].v] - edges[e].minlen);
      }
      if (!has_in && best != std::numeric_limits<int>::max()) rank[u] = best;
    }
  }

  // Grows a tree of tight edges from node 0 until it spans the component.
  // When no edge leaving the tree is tight, the whole tree moves by the
  // least slack of those edges. The move is kept as one offset (tree ranks
  // are stored less the offset until the end), and the leaving edges wait
  // in two heaps keyed so that the offset gives their slack: those whose
  // tail is in the tree (slack = key - offset) and those whose head is
  // (slack = key + offset). Ties go to the lowest edge index.
  void feasible_tree() {
    tree_edge.assign(edges.size(), 0);
    tadj.assign(n, {});
    std::vector<char> in_tree(n, 0);
    long long offset = 0;
    auto actual = [&](int v) -> long long { return in_tree[v] ? rank[v] + offset : rank[v]; };
    using Item = std::pair<long long, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> tail_in, head_in;
    std::vector<int> stack;
    int members = 0;
    auto join = [&](int w) {
      in_tree[w] = 1;
      rank[w] = static_cast<int>(rank[w] - offset);
      ++members;
      stack.push_back(w);
    };
    auto grow = [&]() {
      while (!stack.empty()) {
        int v = stack.back();
        stack.pop_back();
        for (int e : inc[v]) {
          int w = other(e, v);
          if (in_tree[w]) continue;
          long long sl = actual(edges[e].v) - actual(edges[e].u) - edges[e].minlen;
          if (sl == 0) {
            tree_edge[e] = 1;
            tadj[v].push_back(e);
            tadj[w].push_back(e);
            join(w);
          } else if (edges[e].u == v) {
            tail_in.push({sl + offset, e});
          } else {
            head_in.push({sl - offset, e});
          }
        }
      }
    };
    auto settle = [&](auto& heap) {
      while (!heap.empty() && in_tree[edges[heap.top().second].u] && in_tree[edges[heap.top().second].v]) heap.pop();
    };
    join(0);
    grow();
    while (members < n) {
      settle(tail_in);
      settle(head_in);
      if (tail_in.empty() && head_in.empty()) break;  // not connected: cannot happen per component
      bool from_tail = false;
      long long best_slack = 0;
      int best = -1;
      if (!tail_in.empty()) {
        from_tail = true;
        best_slack = tail_in.top().first - offset;
        best = tail_in.top().second;
      }
      if (!head_in.empty()) {
        long long sl = head_in.top().first + offset;
        if (best < 0 || sl < best_slack || (sl == best_slack && head_in.top().second < best)) {
          from_tail = false;
          best_slack = sl;
          best = head_in.top().second;
        }
      }
      (from_tail ? tail_in : head_in).pop();
      offset += from_tail ? best_slack : -best_slack;
      int v = from_tail ? edges[best].u : edges[best].v;
      int w = other(best, v);
      tree_edge[best] = 1;
      tadj[v].push_back(best);
      tadj[w].push_back(best);
      join(w);
      grow();
    }
    for (int v = 0; v < n; ++v)
      if (in_tree[v]) rank[v] = static_cast<int>(rank[v] + offset);
  }

  void init_low_lim() {
    parent.assign(n, -1);
    parent_edge.assign(n, -1);
    low.assign(n, 0);
    lim.assign(n, 0);
    int next = 1;
    // Iterative post-order DFS from node 0.
    std::vector<std::pair<int, std::size_t>> stack{{0, 0}};
    std::vector<char> seen(n, 0);
    seen[0] = 1;
    low[0] = next;
    while (!stack.empty()) {
      const int v = stack.back().first;
      std::size_t& i = stack.back().second;
      if (i < tadj[v].size()) {
        int e = tadj[v][i++];
        int w = other(e, v);
        if (seen[w]) continue;
        seen[w] = 1;
        parent[w] = v;
        parent_edge[w] = e;
        low[w] = next;
        stack.push_back({w, 0});
      } else {
        lim[v] = next++;
        stack.pop_back();
        if (!stack.empty()) low[stack.back().first] = std::min(low[stack.back().first], low[v]);
      }
    }
  }

  std::vector<int> postorder() const {
    std::vector<int> order(n);
    for (int v = 0; v < n; ++v) order[lim[v] - 1] = v;
    return order;
  }

  // The cut value of the tree edge from `child` to its parent, from the
  // cut values of its tree children.
  void set_cut_value(int child) {
    const RankEdge& ge = edges[parent_edge[child]];
    bool child_is_tail = ge.u == child;
    double cv = ge.weight;
    for (int e : inc[child]) {
      if (e == parent_edge[child]) continue;
      bool is_out = edges[e].u == child;
      int oth = is_out ? edges[e].v : edges[e].u;
      bool points_to_head = is_out == child_is_tail;
      cv += points_to_head ? edges[e].weight : -edges[e].weight;
      if (tree_edge[e] && parent[oth] == child) cv += points_to_head ? -cut[oth] : cut[oth];
    }
    cut[child] = cv;
  }

  void init_cut_values() {
    cut.assign(n, 0);
    for (int child : postorder())
      if (parent[child] >= 0) set_cut_value(child);
  }

  // After an exchange whose cycle lies in the subtree of `top`: that
  // subtree keeps its node set and its place in the numbering, so the walk
  // of init_low_lim is redone there alone, from the same first number, and
  // the cut values of the subtree and of the ancestors of `top` are
  // recomputed in post-order; every other value is what a full pass would
  // give again.
  void renumber_below(int top) {
    if (seen_at.size() != static_cast<std::size_t>(n)) seen_at.assign(n, 0);
    if (++seen_stamp == 0) {
      std::fill(seen_at.begin(), seen_at.end(), 0);
      seen_stamp = 1;
    }
    int next = low[top];
    if (parent[top] >= 0) seen_at[parent[top]] = seen_stamp;
    seen_at[top] = seen_stamp;
    subtree_post.clear();
    walk.assign(1, {top, 0});
    while (!walk.empty()) {
      const int v = walk.back().first;
      std::size_t& i = walk.back().second;
      if (i < tadj[v].size()) {
        int e = tadj[v][i++];
        int w = other(e, v);
        if (seen_at[w] == seen_stamp) continue;
        seen_at[w] = seen_stamp;
        parent[w] = v;
        parent_edge[w] = e;
        low[w] = next;
        walk.push_back({w, 0});
      } else {
        lim[v] = next++;
        subtree_post.push_back(v);
        walk.pop_back();
        if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[v]);
      }
    }
    for (int v : subtree_post)
      if (parent[v] >= 0) set_cut_value(v);
    for (int v = parent[top]; v >= 0; v = parent[v])
      if (parent[v] >= 0) set_cut_value(v);
  }

  bool is_descendant(int v, int root) const { return low[root] <= lim[v] && lim[v] <= lim[root]; }

  void update_ranks() {
    // Ranks from the tree root along tree edges, in pre-order (reverse lim).
    std::vector<int> order = postorder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      int v = *it;
      if (parent[v] < 0) continue;
      const RankEdge& e = edges[parent_edge[v]];
      rank[v] = e.u == v ? rank[parent[v]] - e.minlen : rank[parent[v]] + e.minlen;
    }
  }

  // Runs at most `max_iter` exchanges; answers how many it ran.
  std::size_t run(std::size_t max_iter, const std::atomic<bool>* cancel) {
    inc.assign(n, {});
    for (std::size_t e = 0; e < edges.size(); ++e) {
      inc[edges[e].u].push_back(static_cast<int>(e));
      inc[edges[e].v].push_back(static_cast<int>(e));
    }
    init_rank();
    if (n <= 1) return 0;
    feasible_tree();
    init_low_lim();
    init_cut_values();
    std::size_t iter = 0;
    for (; iter < max_iter; ++iter) {
      if ((iter & 63) == 0 && cancelled(cancel)) return iter;
      // Leaving edge: a tree edge with a negative cut value.
      int leave_child = -1;
      for (int v = 0; v < n; ++v)
        if (parent[v] >= 0 && cut[v] < -1e-9) { leave_child = v; break; }
      if (leave_child < 0) return iter;
      int te = parent_edge[leave_child];
      // Entering edge: least slack across the cut, in the opposite direction.
      int tail_root = leave_child;  // the subtree below the leaving edge
      bool tail_is_tail = edges[te].u == leave_child;
      int best = -1, best_slack = std::numeric_limits<int>::max();
      for (std::size_t e = 0; e < edges.size(); ++e) {
        if (tree_edge[e]) continue;
        bool u_in = is_descendant(edges[e].u, tail_root);
        bool v_in = is_descendant(edges[e].v, tail_root);
        if (u_in == v_in) continue;
        // The leaving edge goes out of the subtree when its tail is inside;
        // the entering edge must go the other way.
        bool goes_out = u_in;
        if (goes_out == tail_is_tail) continue;
        int s = slack(static_cast<int>(e));
        if (s < best_slack) { best_slack = s; best = static_cast<int>(e); }
      }
      if (best < 0) return iter;
      // The lowest common ancestor of the entering edge's ends: the cycle it
      // closes, and so all that the exchange changes, lies below it.
      int top = edges[best].u;
      while (!is_descendant(edges[best].v, top)) top = parent[top];
      // Exchange.
      tree_edge[te] = 0;
      for (int end : {edges[te].u, edges[te].v}) {
        auto& l = tadj[end];
        l.erase(std::find(l.begin(), l.end(), te));
      }
      tree_edge[best] = 1;
      tadj[edges[best].u].push_back(best);
      tadj[edges[best].v].push_back(best);
      // Shift the subtree so that the entering edge becomes tight.
      int delta = best_slack;
      if (is_descendant(edges[best].v, tail_root)) delta = -delta;
      for (int v = 0; v < n; ++v)
        if (is_descendant(v, tail_root)) rank[v] += delta;
      renumber_below(top);
      update_ranks();
    }
    return iter;
  }
};

}  // namespace

std::vector<int> rank_network_simplex(int n, const std::vector<RankEdge>& input, std::size_t max_iterations,
                                      const std::atomic<bool>* cancel) {
  constexpr std::size_t kSimplexWork = 4000000;
  std::vector<int> result(n, 0);
  if (n == 0) return result;
  // Simplify parallel edges: weights add up, the largest minimum length holds.
  std::map<std::pair<int, int>, RankEdge> merged;
  for (const auto& e : input) {
    if (e.u == e.v) continue;
    auto [it, fresh] = merged.try_emplace({e.u, e.v}, e);
    if (!fresh) {
      it->second.weight += e.weight;
      it->second.minlen = std::max(it->second.minlen, e.minlen);
    }
  }
  // Connected components (undirected).
  std::vector<int> comp(n, -1);
  std::vector<std::vector<int>> adj(n);
  for (auto& [k, e] : merged) {
    adj[e.u].push_back(e.v);
    adj[e.v].push_back(e.u);
  }
  int comps = 0;
  for (int s = 0; s < n; ++s) {
    if (comp[s] >= 0) continue;
    std::vector<int> stack{s};
    comp[s] = comps;
    while (!stack.empty()) {
      int v = stack.back();
      stack.pop_back();
      for (int w : adj[v])
        if (comp[w] < 0) { comp[w] = comps; stack.push_back(w); }
    }
    ++comps;
  }
  std::vector<std::vector<int>> members(comps);
  std::vector<int> local(n);
  for (int v = 0; v < n; ++v) {
    local[v] = static_cast<int>(members[comp[v]].size());
    members[comp[v]].push_back(v);
  }
  std::vector<Simplex> parts(comps);
  for (int c = 0; c < comps; ++c) parts[c].n = static_cast<int>(members[c].size());
  for (auto& [k, e] : merged) {
    RankEdge le = e;
    le.u = local[e.u];
    le.v = local[e.v];
    if (le.weight < 0) le.weight = 0;
    parts[comp[e.u]].edges.push_back(le);
  }
  // An exchange visits every node and edge of its component a few times:
  // the components share one work budget, so that large graphs stop
  // improving their ranking (which stays feasible) in bounded time.
  std::size_t work_left = kSimplexWork;
  for (int c = 0; c < comps; ++c) {
    Simplex& s = parts[c];
    const std::size_t cost = 2 * static_cast<std::size_t>(s.n) + s.edges.size() + 1;
    const std::size_t used = s.run(std::min(max_iterations, work_left / cost), cancel);
    work_left -= std::min(work_left, used * cost);
    int lo = s.rank.empty() ? 0 : *std::min_element(s.rank.begin(), s.rank.end());
    for (int i = 0; i < s.n; ++i) result[members[c][i]] = s.rank[i] - lo;
  }
  return result;
}

}  // namespace platform::graph_layout::detail
