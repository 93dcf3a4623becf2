// ER layout: entity boxes measured from their titles and attribute rows,
// placed by the layered graph layout; relationships follow the routes of
// their graph edges, clipped to the box borders.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/graph_layout/graph_layout.h"
#include "plovex_diagrams/layered.h"
#include "plovex_diagrams/er/er.h"
#include "plovex_diagrams/geometry.h"

namespace plovex_diagrams::er {

namespace gl = platform::graph_layout;

namespace {

// Walks from the box centre towards `toward` and stops at the border. tx and ty are the fractions
// of that way at which the vertical and horizontal sides are met, and the smaller one is met
// first. For a 100 by 40 box at the origin and toward = (100, 100), tx is 0.5 and ty is 0.2, so
// the result is (20, 20) on the horizontal side. t may exceed 1, so a point inside the box is
// pushed out to the border.
XY clip_one(const gl::Graph::Node& n, XY toward) {
  const double eps = geometry::kEpsilon;
  double dx = toward.x - n.x, dy = toward.y - n.y;
  // A target on the centre gives no direction to follow, so the centre itself comes back.
  if (std::fabs(dx) < eps && std::fabs(dy) < eps) return {n.x, n.y};
  // A side parallel to the direction is never reached. INFINITY leaves the choice to the other
  // axis, and the return above rules out both being infinite.
  double tx = std::fabs(dx) < eps ? INFINITY : n.width / 2 / std::fabs(dx);
  double ty = std::fabs(dy) < eps ? INFINITY : n.height / 2 / std::fabs(dy);
  double t = std::min(tx, ty);
  return {n.x + dx * t, n.y + dy * t};
}

}  // namespace

// build_layout() measures this text and render() draws it, so both must keep using this one
// function or rows stop fitting their box. Type string, name id, keys PK and FK and comment key
// give: string id PK,FK "key".
std::string attribute_row_text(const ErAttribute& a) {
  std::string s = a.type + " " + a.name;
  if (!a.keys.empty()) {
    s += ' ';
    for (std::size_t i = 0; i < a.keys.size(); ++i) {
      if (i) s += ',';
      s += key_name(a.keys[i]);
    }
  }
  if (a.comment) s += " \"" + *a.comment + "\"";
  return s;
}

// Each end is aimed at its neighbouring point, not at the other box, so a bent route meets the
// border in the direction of its last stretch. Routes with fewer than two points have no such
// neighbour and stay as they are.
void clip_edge_ends(const gl::Graph& g, std::size_t source, std::size_t target, std::vector<XY>& points) {
  const std::size_t n = points.size();
  if (n < 2) return;
  if (g.has_node(source)) points[0] = clip_one(g.node(source), points[1]);
  if (g.has_node(target)) points[n - 1] = clip_one(g.node(target), points[n - 2]);
}

ErLayout layout(const ErDiagram& diagram, const RenderOptions& options) {
  return build_layout(diagram, kDefaultMetrics, options);
}

// Works in two passes over the diagram: the first feeds measured boxes and edges to the graph, the
// second reads positions back after g.run(). The nodes are read before the edges because their
// boxes are the first obstacles for labels. The shift to the origin comes last, once every box,
// line and label has been added to the extent.
ErLayout build_layout(const ErDiagram& d, const TextMetrics& metrics, const RenderOptions& options) {
  const double size = options.text_size(1);
  const double label_size = options.text_size(2);
  const double line_height = measure_label("X", metrics, size).height;
  // Rows are set at 0.85 of the title size, the same factor used to measure them below and to draw
  // them in render(). With a line height of 20 a row is 25 high and the header 40, so an entity
  // with two attributes is 90 high.
  const double row_height = line_height * 0.85 + 8;
  const double header = line_height + 20;
  gl::Graph g;
  std::map<std::string, std::size_t, std::less<>> node_of;
  struct Measured {
    double width, height, header;
  };
  std::map<std::string, Measured, std::less<>> measured;
  for (const auto& e : d.entities) {
    double widest = measure_label(e.alias ? *e.alias : e.name, metrics, size).width;
    for (const auto& a : e.attributes)
      widest = std::max(widest, measure_label(attribute_row_text(a), metrics, size * 0.85).width);
    // Leaves 16 on either side of the widest text, with a floor of 100: a widest text of 50 gives
    // 100, one of 120 gives 152.
    double w = std::max(widest + 32, 100.0);
    double h = header + static_cast<double>(e.attributes.size()) * row_height;
    node_of[e.name] = g.add_node(w, h);
    measured[e.name] = {w, h, header};
  }
  for (const auto& r : d.relationships) {
    auto a = node_of.find(r.first), b = node_of.find(r.second);
    // A relationship naming an entity that is not in the diagram gets no edge; the second pass
    // repeats this test.
    if (a == node_of.end() || b == node_of.end()) continue;
    gl::EdgeSettings es;
    if (r.label) {
      // Giving the label's size to the graph lets the layout reserve room for it along the edge.
      auto m = measure_label(*r.label, metrics, label_size);
      es.label_width = m.width;
      es.label_height = m.height;
    }
    es.label_offset = 10;
    g.add_edge(a->second, b->second, es);
  }
  gl::GraphSettings gs;
  gs.node_sep = 50;
  gs.rank_sep = 50;
  gs.edge_sep = 20;
  gs.margin_x = 0;
  gs.margin_y = 0;
  gs.rank_dir = to_rank_dir(d.direction);
  g.run(gs);

  std::vector<style::StyleTarget> targets;
  for (const auto& e : d.entities) targets.push_back({e.name, e.classes});
  auto styles = style::resolve_styles(targets, d.class_defs, d.styles);

  ErLayout out;
  Extent ext;
  for (const auto& e : d.entities) {
    auto it = node_of.find(e.name);
    if (it == node_of.end() || !g.has_node(it->second)) continue;
    const auto& gn = g.node(it->second);
    const auto& m = measured[e.name];
    ErNodeLayout n;
    if (auto st = styles.find(e.name); st != styles.end()) n.style = st->second;
    n.name = e.name;
    n.display_name = e.alias ? *e.alias : e.name;
    n.attributes = e.attributes;
    n.cx = gn.x;
    n.cy = gn.y;
    n.width = std::max(gn.width, m.width);
    n.height = std::max(gn.height, m.height);
    n.header_height = m.header;
    n.row_height = row_height;
    ext.add_box(n.cx, n.cy, n.width, n.height);
    out.nodes.push_back(std::move(n));
  }
  // Labels keep clear of the entity boxes and of each other: one that would
  // meet them slides along its route or steps aside.
  std::vector<geometry::LabelObstacle> label_obstacles;
  // One value for the whole diagram: each label's placement gets a pointer to this same variable,
  // not a fresh budget.
  std::size_t label_budget = geometry::kLabelPlacementBudget;
  for (const auto& n : out.nodes)
    label_obstacles.push_back({n.cx - n.width / 2, n.cy - n.height / 2, n.cx + n.width / 2, n.cy + n.height / 2, false});
  const EdgeIndex edge_index(g, g.edge_ids());
  for (const auto& r : d.relationships) {
    auto a = node_of.find(r.first), b = node_of.find(r.second);
    if (a == node_of.end() || b == node_of.end()) continue;
    // Looked up by the pair of nodes, so repeated relationships from A to B all take the first
    // edge's route. Their labels still part, since each placed label becomes an obstacle for the
    // next.
    const gl::Graph::Edge* found = edge_index.first(a->second, b->second);
    if (!found) continue;
    RelationEdge e;
    for (auto p : found->points) e.points.push_back({p.x, p.y});
    // Without a route, a straight line from centre to centre stands in, and the clipping below
    // trims it to the borders.
    if (e.points.empty()) {
      if (!g.has_node(a->second) || !g.has_node(b->second)) continue;
      e.points = {{g.node(a->second).x, g.node(a->second).y}, {g.node(b->second).x, g.node(b->second).y}};
    }
    // Has to come before the extent and the label are worked out, as both read the clipped points.
    clip_edge_ends(g, a->second, b->second, e.points);
    if (r.label) {
      auto m = measure_label(*r.label, metrics, label_size);
      // For a loop, a graph label at exactly (0, 0) counts as not placed, and the middle point of
      // the route is used further down.
      e.label_size = std::make_pair(m.width, m.height);
      // A loop's middle point is its far corner, against the entity: its
      // label goes beside the loop, where the layout left room for it.
      if (a->second == b->second && !(found->label.x == 0 && found->label.y == 0))
        e.label_at = XY{found->label.x, found->label.y};
    }
    e.from = r.first;
    e.to = r.second;
    e.label = r.label;
    e.stroke = r.kind == ErRelationshipKind::Identifying ? 0 : 2;
    e.start_arrow = 3;
    e.end_arrow = 3;
    // The enums travel as plain numbers and render() casts them back, so both sides depend on the
    // same enumerator values.
    e.kind = static_cast<std::uint8_t>(r.kind);
    e.first_cardinality = static_cast<std::uint8_t>(r.first_cardinality);
    e.second_cardinality = static_cast<std::uint8_t>(r.second_cardinality);
    // The line, its end marks (up to 10 along it and 4 across) and its label.
    for (auto p : e.points) ext.add_box(p.x, p.y, 2 * 4 + options.stroke_width, 2 * 4 + options.stroke_width);
    if (e.label_size && e.points.size() >= 2) {
      // Index size / 2 is the middle of an odd count, such as 1 of 3; with two points it is the
      // target end.
      auto mid = e.label_at ? *e.label_at : e.points[e.points.size() / 2];
      // The added 8 keeps a margin of 4 on each side of the label, in the obstacle list and in the
      // extent alike.
      const double w = e.label_size->first + 8, h = e.label_size->second + 8;
      std::vector<geometry::XY> route;
      for (auto p : e.points) route.emplace_back(p.x, p.y);
      auto [x, y] = geometry::clear_label_centre(route, {mid.x, mid.y}, w, h, label_obstacles, &label_budget);
      e.label_at = XY{x, y};
      // Later labels must avoid this one, so the order of the relationships decides which label
      // gets the first choice of place.
      label_obstacles.push_back({x - w / 2, y - h / 2, x + w / 2, y + h / 2, false});
      ext.add_box(x, y, w, h);
    }
    out.edges.push_back(std::move(e));
  }
  // Nodes, route points and label centres must all move by this same shift, or labels and lines
  // would come away from their boxes.
  const XY shift = ext.move_to_origin();
  shift_centres(out.nodes, shift);
  shift_points(out.edges, shift);
  for (auto& e : out.edges)
    if (e.label_at) {
      e.label_at->x += shift.x;
      e.label_at->y += shift.y;
    }
  // The maxima serve as width and height only because the extent now starts at the origin, so
  // these reads stay after move_to_origin().
  out.width = ext.max_x;
  out.height = ext.max_y;
  return out;
}

}  // namespace plovex_diagrams::er
