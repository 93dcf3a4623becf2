// Flowchart layout: builds the compound graph the layered layout sees (node
// sizes from the shapes, subgraph clusters, edges with label boxes), runs it,
// and reads back placed nodes, clipped edge routes, labels and frames.
// Subgraphs with their own direction are laid out apart and collapsed into
// one node before the main run, then put back around it.
#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

#include "platform/graph_layout/graph_layout.h"
#include "plovex_diagrams/layered.h"
#include "plovex_diagrams/flowchart/flowchart.h"
#include "plovex_diagrams/geometry.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::flowchart {

namespace {

namespace gl = platform::graph_layout;
using NodeMap = std::map<std::string, gl::Graph::NodeId, std::less<>>;

// Shared by the main run and by the separate run of a collapsed subgraph, so spacing is the same
// inside and outside a frame; the direction is what differs. Margins are zero because the callers
// measure the result and add their own padding or shift.
gl::GraphSettings graph_settings(Direction d) {
  gl::GraphSettings s;
  s.node_sep = 50;
  s.rank_sep = 50;
  s.edge_sep = 20;
  s.margin_x = 0;
  s.margin_y = 0;
  s.rank_dir = to_rank_dir(d);
  return s;
}

// Assumes that no two ids share a graph node; if they did, the id that sorts last would win.
std::map<gl::Graph::NodeId, std::string> inverse(const NodeMap& m) {
  std::map<gl::Graph::NodeId, std::string> out;
  for (const auto& [id, n] : m) out[n] = id;
  return out;
}

// A box taken from a collapsed subgraph's own run. dx and dy run from the centre of the collapsed
// box to the centre of this one, so adding the box's final position gives the final place.
struct Placed {
  std::string id;
  double dx = 0, dy = 0, width = 0, height = 0;
};

// An edge with both ends inside a collapsed subgraph. Its points and label are offsets from the
// collapsed box's centre, as in Placed.
struct InnerEdge {
  std::string from, to;
  std::vector<gl::Point> points;
  std::optional<gl::Point> label;
};

// An edge between a collapsed subgraph's contents and the rest, held on
// the subgraph's node during the main run.
struct HeldEdge {
  // `original` is the end that was replaced by the subgraph's node, and `at_source` tells whether
  // that was the edge's `from` or its `to`.
  gl::Graph::EdgeId edge = 0;
  bool at_source = false;
  gl::Graph::NodeId original = 0;
};

// What collapse_subgraph takes out of the graph and expand_collapsed_subgraphs needs to put it
// back. Contents are named by diagram id where they are placed, and by graph node id where flags
// and edge ends are restored.
struct CollapsedSubgraph {
  std::string id;
  std::vector<Placed> members;
  std::vector<Placed> nested_frames;
  std::vector<InnerEdge> inner_edges;
  // The contents leave the main run (the subgraph's node stands for them,
  // so it is placed next to what it connects to) and come back after it.
  std::vector<gl::Graph::NodeId> contents;
  // After inner edges are removed, an edge has at most one end among the contents, so one collapse
  // holds it at most once. Nested collapses can hold the same edge again, one record per level.
  std::vector<HeldEdge> held;
};

// Nodes below `node` in the cluster tree (not the node itself).
std::set<gl::Graph::NodeId> descendants(const gl::Graph& g, gl::Graph::NodeId node) {
  // The graph stores parent links, so the child lists are built once here; the walk then costs one
  // visit per node instead of a scan of the graph per level.
  std::vector<std::vector<gl::Graph::NodeId>> kids(g.node_count());
  for (gl::Graph::NodeId i = 0; i < g.node_count(); ++i)
    if (g.has_node(i) && g.node(i).parent && *g.node(i).parent < g.node_count()) kids[*g.node(i).parent].push_back(i);
  std::set<gl::Graph::NodeId> out;
  std::vector<gl::Graph::NodeId> pending(kids[node].begin(), kids[node].end());
  while (!pending.empty()) {
    auto v = pending.back();
    pending.pop_back();
    // A node already collected is not expanded again, so the walk ends even if parent links form a
    // loop.
    if (!out.insert(v).second) continue;
    pending.insert(pending.end(), kids[v].begin(), kids[v].end());
  }
  return out;
}

// `names` maps node ids back to the diagram's ids (built once for all
// subgraphs: the ids do not change while subgraphs collapse).
std::optional<CollapsedSubgraph> collapse_subgraph(gl::Graph& g, const NodeMap& map,
                                                   const std::map<gl::Graph::NodeId, std::string>& names,
                                                   const FlowSubgraph& sg,
                                                   const std::set<std::string, std::less<>>& subgraph_ids,
                                                   const TextMetrics& metrics, const RenderOptions& options) {
  // Runs the subgraph's contents through a graph of their own, records the result relative to the
  // box's centre, then reduces the subgraph to one sized node in `g`. Each early return without a
  // record comes before the first change to `g`, so a subgraph that cannot be collapsed stays an
  // ordinary cluster in the main run.
  auto it = map.find(sg.id);
  if (it == map.end() || !sg.direction) return std::nullopt;
  auto s_node = it->second;
  auto D = descendants(g, s_node);
  if (D.empty()) return std::nullopt;
  // Membership by flag: the edge scans below visit every edge of the graph.
  std::vector<char> in_d(g.node_count(), 0);
  for (auto v : D) in_d[v] = 1;
  auto inside = [&](gl::Graph::NodeId v) { return v < in_d.size() && in_d[v]; };
  gl::Graph sub;
  std::map<gl::Graph::NodeId, gl::Graph::NodeId> to_sub;
  for (auto v : D) to_sub[v] = sub.add_node(g.node(v).width, g.node(v).height);
  for (auto v : D) {
    // Direct children of the subgraph become top-level nodes in `sub`; deeper clusters keep their
    // nesting.
    auto p = g.node(v).parent;
    if (p && *p != s_node && inside(*p)) sub.set_parent(to_sub[v], to_sub[*p]);
  }
  std::vector<gl::Graph::EdgeId> inner;
  for (auto e : g.edge_ids()) {
    const auto& ed = g.edge(e);
    if (inside(ed.from) && inside(ed.to)) {
      // The settings are copied with the edge, so label boxes and minimum lengths take up the same
      // room in the inner run.
      sub.add_edge(to_sub[ed.from], to_sub[ed.to], ed.settings);
      inner.push_back(e);
    }
  }
  sub.run(graph_settings(*sg.direction));
  // Starting from infinities lets the first box set the bounds, and leaves them infinite if
  // nothing has a size, which is tested below.
  double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
  auto widen = [&](double x, double y, double w, double h) {
    minx = std::min(minx, x - w / 2);
    maxx = std::max(maxx, x + w / 2);
    miny = std::min(miny, y - h / 2);
    maxy = std::max(maxy, y + h / 2);
  };
  for (auto v : D) {
    const auto& n = sub.node(to_sub[v]);
    if (n.width > 0 || n.height > 0) widen(n.x, n.y, n.width, n.height);
  }
  for (auto e : sub.edge_ids()) {
    const auto& ed = sub.edge(e);
    // A label position of exactly (0, 0) stands for "no label placed" throughout this code, here
    // and when edges are read back.
    if (ed.label.x == 0 && ed.label.y == 0) continue;
    widen(ed.label.x, ed.label.y, ed.settings.label_width, ed.settings.label_height);
  }
  if (!std::isfinite(minx)) return std::nullopt;
  double tw = 0, band = 0;
  if (!sg.title.empty()) {
    auto m = measure_label(sg.title, metrics, options.text_size(3));
    tw = m.width;
    band = m.height + 8;
  }
  // The title band lies above the contents, so the box's centre sits half a band higher than
  // theirs. With contents from y = 0 to 60 and a band of 20, cy is 20 and the height set below is
  // 60 + 32 + 20 = 112. The box then spans -36 to 76: 16 of padding below, 16 plus the band above.
  double cx = (minx + maxx) / 2, cy = (miny + maxy) / 2 - band / 2;
  CollapsedSubgraph rec;
  rec.id = sg.id;
  for (auto v : D) {
    auto nm = names.find(v);
    if (nm == names.end()) continue;
    const auto& n = sub.node(to_sub[v]);
    Placed p{nm->second, n.x - cx, n.y - cy, n.width, n.height};
    // Nested subgraphs are kept apart from plain nodes: their frames are positioned too, but they
    // do not count as moved members when edges are redrawn.
    if (subgraph_ids.count(nm->second)) {
      if (n.width > 0 || n.height > 0) rec.nested_frames.push_back(std::move(p));
    } else {
      rec.members.push_back(std::move(p));
    }
  }
  std::map<gl::Graph::NodeId, gl::Graph::NodeId> from_sub;
  for (auto& [m, s] : to_sub) from_sub[s] = m;
  for (auto e : sub.edge_ids()) {
    const auto& ed = sub.edge(e);
    auto a = names.find(from_sub[ed.from]), b = names.find(from_sub[ed.to]);
    if (a == names.end() || b == names.end()) continue;
    InnerEdge ie{a->second, b->second, {}, std::nullopt};
    for (auto p : ed.points) ie.points.push_back({p.x - cx, p.y - cy});
    if (!(ed.label.x == 0 && ed.label.y == 0)) ie.label = gl::Point{ed.label.x - cx, ed.label.y - cy};
    rec.inner_edges.push_back(std::move(ie));
  }
  // With its children detached, the subgraph is a plain node of fixed size for the next run. These
  // parent links are not set again on expansion, so later steps find no children under it.
  for (auto v : D) g.clear_parent(v);
  for (auto e : inner) g.remove_edge(e);
  // The remaining edges that cross the border are attached to the subgraph's node, so they still
  // pull it towards its neighbours in the main run. The old end goes into the record before it is
  // overwritten.
  for (auto e : g.edge_ids()) {
    auto& ed = g.edge(e);
    if (inside(ed.from)) {
      rec.held.push_back({e, true, ed.from});
      ed.from = s_node;
    }
    if (inside(ed.to)) {
      rec.held.push_back({e, false, ed.to});
      ed.to = s_node;
    }
  }
  for (auto v : D) {
    g.node(v).removed = true;
    rec.contents.push_back(v);
  }
  // 32 is 16 of padding on both sides. A title wider than the contents sets the width.
  g.node(s_node).width = std::max(maxx - minx, tw) + 32;
  g.node(s_node).height = (maxy - miny) + 32 + band;
  return rec;
}

// Where the segment from a box's centre toward (px, py) leaves the box.
gl::Point box_exit(const gl::Graph::Node& n, double px, double py) {
  // Scales the vector to the target until it touches the nearer pair of sides. For a 100 x 40 box
  // at the origin and the target (100, 20), tx is 0.5 and ty is 1, so the exit is (50, 10). The
  // cap at 1 keeps the result from passing a target that lies inside the box, and the infinities
  // take an axis without movement out of the choice.
  double dx = px - n.x, dy = py - n.y;
  if (std::fabs(dx) < 1e-12 && std::fabs(dy) < 1e-12) return {n.x, n.y};
  double tx = std::fabs(dx) > 1e-12 ? (n.width / 2) / std::fabs(dx) : INFINITY;
  double ty = std::fabs(dy) > 1e-12 ? (n.height / 2) / std::fabs(dy) : INFINITY;
  double t = std::min({tx, ty, 1.0});
  return {n.x + dx * t, n.y + dy * t};
}

// Must follow the main run, since it reads the final position of each collapsed node. The recorded
// offsets are added to that position, and the edges that crossed the border get new routes at the
// end.
void expand_collapsed_subgraphs(gl::Graph& g, const NodeMap& map, const std::vector<CollapsedSubgraph>& records) {
  // Edges routed by the main run to a member's stand-in position would end in
  // empty space once the member moves into its frame: they are redrawn
  // straight between the two nodes' final boxes.
  std::set<gl::Graph::NodeId> moved;
  std::set<gl::Graph::EdgeId> held;
  // Taken before inner edges are added back below. Those come with routes from their own run,
  // which the straight redraw at the end must not replace.
  std::vector<gl::Graph::EdgeId> outer_edges = g.edge_ids();
  // Outer subgraphs were collapsed last: they come back first, so a nested
  // subgraph is placed before its own contents are put around it.
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    const auto& rec = *r;
    for (auto v : rec.contents) g.node(v).removed = false;
    // Ends are restored in the reverse of the order they were replaced. Across records this
    // matters: an edge held by a nested and then by an outer subgraph first gets the nested
    // subgraph's node back, then the member inside it.
    for (auto h = rec.held.rbegin(); h != rec.held.rend(); ++h) {
      (h->at_source ? g.edge(h->edge).from : g.edge(h->edge).to) = h->original;
      held.insert(h->edge);
    }
    auto it = map.find(rec.id);
    if (it == map.end() || !g.has_node(it->second)) continue;
    // For a nested subgraph this position was set a moment ago by the outer record's
    // nested_frames.
    double ox = g.node(it->second).x, oy = g.node(it->second).y;
    auto place = [&](const Placed& p) {
      auto m = map.find(p.id);
      if (m == map.end() || !g.has_node(m->second)) return;
      auto& n = g.node(m->second);
      n.x = ox + p.dx;
      n.y = oy + p.dy;
      n.width = p.width;
      n.height = p.height;
    };
    for (const auto& p : rec.members) {
      place(p);
      if (auto m = map.find(p.id); m != map.end()) moved.insert(m->second);
    }
    for (const auto& p : rec.nested_frames) place(p);
    for (const auto& ie : rec.inner_edges) {
      auto a = map.find(ie.from), b = map.find(ie.to);
      if (a == map.end() || b == map.end()) continue;
      // No layout run follows, so these settings reserve no space. The label's size is measured
      // again when the edges are read out.
      gl::EdgeSettings es;
      es.weight = 1;
      es.label_width = 0;
      es.label_height = 0;
      es.label_pos = gl::LabelPos::Right;
      es.label_offset = 10;
      es.min_len = 1;
      auto e = g.add_edge(a->second, b->second, es);
      for (auto p : ie.points) g.edge(e).points.push_back({p.x + ox, p.y + oy});
      g.edge(e).label = ie.label ? gl::Point{ie.label->x + ox, ie.label->y + oy} : gl::Point{0, 0};
    }
  }
  for (auto e : outer_edges) {
    auto& ed = g.edge(e);
    // An edge that touches neither a moved member nor a collapsed border keeps the route from the
    // main run.
    if (!moved.count(ed.from) && !moved.count(ed.to) && !held.count(e)) continue;
    if (ed.from == ed.to || !g.has_node(ed.from) || !g.has_node(ed.to)) continue;
    const auto& a = g.node(ed.from);
    const auto& b = g.node(ed.to);
    gl::Point p0 = box_exit(a, b.x, b.y), p1 = box_exit(b, a.x, a.y);
    ed.points = {p0, p1};
    // The old label position belonged to the old route, so it moves to the middle of the new
    // segment.
    if (!(ed.label.x == 0 && ed.label.y == 0)) ed.label = {(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
  }
}

}  // namespace

std::vector<std::uint64_t> parse_link_style_indices(std::string_view text) { return tokens::index_list(text); }

// Works through the text in pieces that end at '>', and looks at the last '<' in the piece. In "a
// < b<br />c" the first piece is "a < b<br />", its tag text "br /" is trimmed to "br", and the
// result is "a < b", a newline and "c". Case does not matter, but a tag with attributes or a space
// after '<' is copied unchanged.
std::string edge_label_text(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t gt = text.find('>', start);
    std::string_view piece = text.substr(start, gt == std::string_view::npos ? std::string_view::npos : gt + 1 - start);
    start = gt == std::string_view::npos ? text.size() : gt + 1;
    if (piece.ends_with('>')) {
      std::size_t lt = piece.rfind('<');
      if (lt != std::string_view::npos) {
        std::string_view tag = piece.substr(lt + 1, piece.size() - lt - 2);
        while (tag.ends_with(' ')) tag.remove_suffix(1);
        if (tag.ends_with('/')) tag.remove_suffix(1);
        while (tag.ends_with(' ')) tag.remove_suffix(1);
        if (tag.size() == 2 && (tag[0] == 'b' || tag[0] == 'B') && (tag[1] == 'r' || tag[1] == 'R')) {
          out += piece.substr(0, lt);
          out += '\n';
          continue;
        }
      }
    }
    out += piece;
  }
  return out;
}

FlowchartLayout layout(const FlowchartDiagram& diagram, const RenderOptions& options) {
  return layout_with_metrics(diagram, options, kDefaultMetrics);
}

// Steps 1 to 4 build the graph, 5 to 7 collapse, run and expand it, 8 to 13 turn it into output,
// and 14 shifts the result. The order is binding: node ids given out in the first steps are used
// up to the end, and bounds can be taken only once labels have settled.
FlowchartLayout layout_with_metrics(const FlowchartDiagram& d, const RenderOptions& options, const TextMetrics& metrics) {
  gl::Graph g;
  NodeMap map;
  std::vector<std::string> display(d.nodes.size());
  // 1. Nodes.
  for (std::size_t i = 0; i < d.nodes.size(); ++i) {
    const auto& n = d.nodes[i];
    display[i] = tokens::decode_label_markup(n.label);
    auto m = measure_label(display[i], metrics, options.text_size(1));
    auto [w, h] = node_size(n.shape, m.width, m.height);
    map[n.id] = g.add_node(w, h);
  }
  // 2. Subgraph nodes (a subgraph takes over a node's id).
  std::set<std::string, std::less<>> subgraph_ids;
  for (const auto& sg : d.subgraphs) {
    // The size starts at zero, and one that stays zero gives no frame in step 13. Edges are added
    // later, so an edge naming this id attaches to the subgraph.
    map[sg.id] = g.add_node(0, 0);
    subgraph_ids.insert(sg.id);
    // The title keeps a band of its own at the top of the frame, so that
    // edges coming in from above end below it, not across it.
    if (!sg.title.empty()) g.node(map[sg.id]).title_band = measure_label(sg.title, metrics, options.text_size(3)).height + 4;
  }
  // 3. Membership: a node listed by several subgraphs belongs to the
  // innermost of them (the first one among equally deep ones), so a node
  // named in an outer body and again in a nested one is drawn inside the
  // nested frame.
  std::vector<std::size_t> depth(d.subgraphs.size(), 0);
  {
    // One forward pass is enough because a parent stands before its children: depth[k] is final
    // when k is reached. Three subgraphs nested in a row get 0, 1 and 2. References to the same or
    // an earlier index are ignored, and for a repeated id the first entry counts.
    std::map<std::string_view, std::size_t> first_index;
    for (std::size_t k = 0; k < d.subgraphs.size(); ++k) first_index.emplace(d.subgraphs[k].id, k);
    for (std::size_t k = 0; k < d.subgraphs.size(); ++k)
      for (const auto& child : d.subgraphs[k].subgraphs)
        if (auto c = first_index.find(child); c != first_index.end() && c->second > k)
          depth[c->second] = std::max(depth[c->second], depth[k] + 1);
  }
  std::map<gl::Graph::NodeId, std::pair<std::size_t, gl::Graph::NodeId>> home;  // node -> (depth, subgraph node)
  for (std::size_t k = 0; k < d.subgraphs.size(); ++k) {
    const auto& sg = d.subgraphs[k];
    auto s = map.find(sg.id);
    if (s == map.end()) continue;
    // Records a claim of subgraph k on an id. The first claim is stored; a later one replaces it
    // for a plain node if it comes from a strictly deeper subgraph, so equal depth keeps the
    // first. A subgraph naming itself is skipped.
    auto adopt = [&](const std::string& id, bool member_node) {
      auto it = map.find(id);
      if (it == map.end() || it->second == s->second) return;
      auto [h, fresh] = home.try_emplace(it->second, depth[k], s->second);
      // A nested subgraph keeps the parent that opened it.
      if (!fresh && member_node && !subgraph_ids.count(id) && depth[k] > h->second.first)
        h->second = {depth[k], s->second};
    };
    for (const auto& id : sg.subgraphs) adopt(id, false);
    for (const auto& id : sg.nodes) adopt(id, true);
  }
  // Parents are set after the claims have been compared, so the graph does not see a membership
  // that a deeper subgraph takes over.
  for (const auto& [node, h] : home)
    if (!g.node(node).parent) g.set_parent(node, h.second);
  // 4. Edges.
  for (const auto& e : d.edges) {
    auto a = map.find(e.from), b = map.find(e.to);
    if (a == map.end() || b == map.end()) continue;
    gl::EdgeSettings es;
    // Link lengths above 10 count as 10, which bounds how many ranks one edge can stretch the
    // drawing.
    es.min_len = std::min<std::int32_t>(e.length, 10);
    if (e.label) {
      auto m = measure_label(edge_label_text(*e.label), metrics, options.text_size(2));
      // A label measured as 40 x 16 reserves 54 x 24. The factor 1.15 and the extra 8 are applied
      // again when labels are placed, so the reserved box matches the one tested there.
      es.label_width = m.width * 1.15 + 8;
      es.label_height = m.height + 8;
      es.label_pos = gl::LabelPos::Center;
    }
    g.add_edge(a->second, b->second, es);
  }
  // 5. Own-direction subgraphs, from the last to the first.
  std::vector<CollapsedSubgraph> records;
  // Filled only for subgraphs that did collapse; step 8 uses it to leave their positions alone.
  std::set<std::string, std::less<>> collapsed;
  std::map<gl::Graph::NodeId, std::string> node_names;
  if (std::any_of(d.subgraphs.begin(), d.subgraphs.end(), [](const FlowSubgraph& sg) { return sg.direction.has_value(); }))
    node_names = inverse(map);
  // Parents come first in the model, so going backwards collapses a nested subgraph before the one
  // around it, which then sees a single box of known size. The records end up innermost first, the
  // order that expansion reverses.
  for (auto it = d.subgraphs.rbegin(); it != d.subgraphs.rend(); ++it) {
    if (!it->direction) continue;
    if (auto rec = collapse_subgraph(g, map, node_names, *it, subgraph_ids, metrics, options)) {
      collapsed.insert(rec->id);
      records.push_back(std::move(*rec));
    }
  }
  // 6, 7. Main run, then the collapsed contents go back in.
  g.run(graph_settings(d.direction));
  expand_collapsed_subgraphs(g, map, records);
  // 8. Clusters centred over their children.
  std::vector<std::vector<gl::Graph::NodeId>> kids(g.node_count());
  for (gl::Graph::NodeId i = 0; i < g.node_count(); ++i)
    if (g.node(i).parent) kids[*g.node(i).parent].push_back(i);
  // Backwards again, so a nested cluster has its final x before its parent measures it.
  for (auto it = d.subgraphs.rbegin(); it != d.subgraphs.rend(); ++it) {
    if (collapsed.count(it->id)) continue;
    auto s = map.find(it->id);
    if (s == map.end()) continue;
    double lo = INFINITY, hi = -INFINITY;
    for (auto c : kids[s->second]) {
      const auto& n = g.node(c);
      // Children without a size, such as empty subgraphs, would pull the centre towards a point
      // where nothing is drawn.
      if (!(n.width > 0 || n.height > 0)) continue;
      lo = std::min(lo, n.x - n.width / 2);
      hi = std::max(hi, n.x + n.width / 2);
    }
    // Without a sized child the x stays as it is. This covers a cluster nested in a collapsed
    // subgraph, whose children lost their parent links.
    if (std::isfinite(lo) && std::isfinite(hi)) g.node(s->second).x = (lo + hi) / 2;
  }
  // 9. Styles.
  std::vector<style::StyleTarget> targets;
  targets.reserve(d.nodes.size());
  for (const auto& n : d.nodes) targets.push_back({n.id, n.classes});
  auto styles = style::resolve_styles(targets, d.class_defs, d.styles);

  FlowchartLayout out;
  double right = 0, bottom = 0;
  // 10. Nodes out.
  for (std::size_t i = 0; i < d.nodes.size(); ++i) {
    const auto& n = d.nodes[i];
    // An id taken over by a subgraph is drawn as a frame, not as a node as well.
    if (subgraph_ids.count(n.id)) continue;
    auto it = map.find(n.id);
    if (it == map.end()) continue;
    const auto& gn = g.node(it->second);
    LaidOutNode ln;
    if (auto st = styles.find(n.id); st != styles.end()) ln.style = st->second;
    ln.id = n.id;
    ln.label = display[i];
    ln.x = gn.x;
    ln.y = gn.y;
    ln.width = gn.width;
    ln.height = gn.height;
    ln.shape = n.shape;
    right = std::max(0.0, std::max(right, gn.x + gn.width / 2));
    bottom = std::max(0.0, std::max(bottom, gn.y + gn.height / 2));
    out.nodes.push_back(std::move(ln));
  }
  // 11. Shapes and link styles.
  std::map<std::string, NodeShape, std::less<>> shapes;
  for (const auto& n : d.nodes) shapes[n.id] = n.shape;
  // Keyed by the edge's index in the model. Statements are applied in their listed order, a
  // default one to all edges at its turn, and indices past the last edge are ignored.
  std::map<std::size_t, ResolvedStyle> link_styles;
  for (const auto& ls : d.link_styles) {
    if (ls.is_default) {
      for (std::size_t k = 0; k < d.edges.size(); ++k) style::apply_properties(link_styles[k], ls.properties);
    } else {
      for (auto k : ls.indices)
        if (k < d.edges.size()) style::apply_properties(link_styles[static_cast<std::size_t>(k)], ls.properties);
    }
  }
  // 12. Edges out, matched with the model's edges in order.
  auto names = inverse(map);
  // Graph edges carry no model index, so they are matched by their pair of ends. If model edges 0
  // and 3 both run from A to B, the first such graph edge takes 0 and the second takes 3. The
  // queue keeps parallel edges from sharing one label or style.
  std::map<std::pair<std::string, std::string>, std::deque<std::size_t>> unused;
  for (std::size_t k = 0; k < d.edges.size(); ++k) unused[{d.edges[k].from, d.edges[k].to}].push_back(k);
  // An id that belongs to no node counts as Rect, a box-like shape for which clipping gives no
  // point, so the layout's own end point stays.
  auto shape_of = [&](const std::string& id) {
    auto it = shapes.find(id);
    return it == shapes.end() ? NodeShape::Rect : it->second;
  };
  for (auto eid : g.edge_ids()) {
    const auto& ge = g.edge(eid);
    auto a = names.find(ge.from), b = names.find(ge.to);
    if (a == names.end() || b == names.end()) continue;
    std::vector<Point> pts;
    for (auto p : ge.points) pts.push_back({p.x, p.y});
    std::size_t n = pts.size();
    // Clipping aims at the neighbouring route point, so it needs at least two. With exactly two,
    // the second clip already sees the first end on its outline.
    if (n >= 2) {
      if (!g.has_node(ge.from) || !g.has_node(ge.to)) continue;
      const auto& s = g.node(ge.from);
      const auto& t = g.node(ge.to);
      if (auto c = clip_to_shape(shape_of(a->second), s.x, s.y, s.width, s.height, pts[1].x, pts[1].y)) pts[0] = *c;
      if (auto c = clip_to_shape(shape_of(b->second), t.x, t.y, t.width, t.height, pts[n - 2].x, pts[n - 2].y))
        pts[n - 1] = *c;
    }
    // These defaults, a plain solid arrow, remain if no model edge is left for this pair of ends.
    LaidOutEdge le;
    le.from = a->second;
    le.to = b->second;
    le.end = EdgeMarker::Arrow;
    le.start = EdgeMarker::None;
    le.stroke = EdgeStroke::Solid;
    auto q = unused.find({a->second, b->second});
    if (q != unused.end() && !q->second.empty()) {
      std::size_t k = q->second.front();
      q->second.pop_front();
      const auto& me = d.edges[k];
      if (me.label) {
        le.label = edge_label_text(*me.label);
        auto m = measure_label(*le.label, metrics, options.text_size(2));
        le.label_size = std::make_pair(m.width * 1.15, m.height);
      }
      if (auto ls = link_styles.find(k); ls != link_styles.end()) le.style = ls->second;
      le.stroke = me.stroke;
      le.start = me.start;
      le.end = me.end;
    }
    std::optional<Point> label_pos;
    if (le.label && n >= 2) {
      // Without a placed label the middle route point is used: pts[2] of four points.
      if (ge.label.x == 0 && ge.label.y == 0) label_pos = pts[n / 2];
      else label_pos = Point{ge.label.x, ge.label.y};
    }
    le.points = std::move(pts);
    out.edges.push_back(std::move(le));
    // Pushed for unlabelled edges as well, because label_positions is read by the same index as
    // edges.
    out.label_positions.push_back(label_pos);
  }
  // 13. Frames.
  double fright = 0, fbottom = 0;
  for (const auto& sg : d.subgraphs) {
    auto it = map.find(sg.id);
    if (it == map.end()) continue;
    const auto& gn = g.node(it->second);
    // Both dimensions must be positive here, unlike the node tests above, where one is enough.
    if (!(gn.width > 0 && gn.height > 0)) continue;
    SubgraphFrame f;
    f.id = sg.id;
    if (!sg.title.empty()) f.title = sg.title;
    f.x = gn.x;
    f.y = gn.y;
    f.width = gn.width;
    f.height = gn.height;
    // A frame is at least as wide as its title.
    if (f.title) f.width = std::max(f.width, measure_label(*f.title, metrics, options.text_size(3)).width + 16);
    fright = std::max(0.0, std::max(fright, gn.x + f.width / 2));
    fbottom = std::max(0.0, std::max(fbottom, gn.y + gn.height / 2));
    out.frames.push_back(std::move(f));
  }
  // Edge labels keep clear of nodes, frame titles and each other and never
  // lie across a frame's border: one that would slides along its route.
  {
    // Boxes are given as left, top, right, bottom. The last value is true for a frame's whole
    // area, which a label may lie within, and false for areas a label has to avoid.
    std::vector<geometry::LabelObstacle> obstacles;
    // One budget is passed by pointer to the calls for all labels, so it covers the whole diagram
    // instead of starting afresh for each edge.
    std::size_t label_budget = geometry::kLabelPlacementBudget;
    for (const auto& n : out.nodes)
      obstacles.push_back({n.x - n.width / 2, n.y - n.height / 2, n.x + n.width / 2, n.y + n.height / 2, false});
    for (const auto& f : out.frames) {
      const double l = f.x - f.width / 2, t = f.y - f.height / 2;
      obstacles.push_back({l, t, l + f.width, t + f.height, true});
      if (f.title) {
        // The same height + 4 as the title_band given to the layout, so the strip avoided here is
        // the one reserved there.
        const double band = measure_label(*f.title, metrics, options.text_size(3)).height + 4;
        obstacles.push_back({l, t, l + f.width, t + band, false});
      }
    }
    for (std::size_t k = 0; k < out.edges.size(); ++k) {
      auto& pos = out.label_positions[k];
      const auto& e = out.edges[k];
      if (!pos || !e.label_size) continue;
      const double w = e.label_size->first + 8, h = e.label_size->second + 8;
      std::vector<geometry::XY> route;
      for (const auto& p : e.points) route.emplace_back(p.x, p.y);
      auto [x, y] = geometry::clear_label_centre(route, {pos->x, pos->y}, w, h, obstacles, &label_budget);
      *pos = Point{x, y};
      // A settled label becomes an obstacle for the edges after it, so earlier edges have first
      // choice of position.
      obstacles.push_back({x - w / 2, y - h / 2, x + w / 2, y + h / 2, false});
    }
  }
  // 14. Bounds: everything moves into the positive quadrant.
  double maxx = std::max(right, fright), maxy = std::max(bottom, fbottom), minx = 0, miny = 0;
  // Frames and nodes count too: a frame may reach past the origin.
  for (const auto& f : out.frames) {
    minx = std::min(minx, f.x - f.width / 2);
    miny = std::min(miny, f.y - f.height / 2);
  }
  // The minima start at 0, so a drawing that lies wholly to the right of or below the origin is
  // not pulled back to it.
  for (const auto& n : out.nodes) {
    minx = std::min(minx, n.x - n.width / 2);
    miny = std::min(miny, n.y - n.height / 2);
  }
  for (std::size_t k = 0; k < out.edges.size(); ++k) {
    for (auto& p : out.edges[k].points) {
      minx = std::min(minx, p.x);
      miny = std::min(miny, p.y);
      maxx = std::max(maxx, p.x);
      maxy = std::max(maxy, p.y);
    }
    // 4 on each side is the same padding as the 8 added to the label box during placement.
    if (out.edges[k].label_size && out.label_positions[k]) {
      auto [lw, lh] = *out.edges[k].label_size;
      auto c = *out.label_positions[k];
      minx = std::min(minx, c.x - lw / 2 - 4);
      maxx = std::max(maxx, c.x + lw / 2 + 4);
      miny = std::min(miny, c.y - lh / 2 - 4);
      maxy = std::max(maxy, c.y + lh / 2 + 4);
    }
  }
  out.width = maxx;
  out.height = maxy;
  // A frame reaching x = -12 with maxx = 300 gives sx = 12 and a width of 312. Nodes, frames,
  // routes and label positions hold absolute coordinates, so they must shift together; a new
  // positioned field in the layout has to be added here.
  if (minx < 0 || miny < 0) {
    double sx = minx < 0 ? -minx : 0, sy = miny < 0 ? -miny : 0;
    for (auto& n : out.nodes) { n.x += sx; n.y += sy; }
    for (auto& f : out.frames) { f.x += sx; f.y += sy; }
    for (auto& e : out.edges)
      for (auto& p : e.points) { p.x += sx; p.y += sy; }
    for (auto& lp : out.label_positions)
      if (lp) { lp->x += sx; lp->y += sy; }
    out.width += sx;
    out.height += sy;
  }
  return out;
}

}  // namespace plovex_diagrams::flowchart
