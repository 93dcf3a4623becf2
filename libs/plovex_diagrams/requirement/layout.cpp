// Requirement layout: one box of text lines per distinct block name, placed
// by the layered graph layout; relationships follow their graph edges,
// clipped to the box borders.
#include <algorithm>
#include <map>
#include <vector>

#include "platform/graph_layout/graph_layout.h"
#include "plovex_diagrams/geometry.h"
#include "plovex_diagrams/layered.h"
#include "plovex_diagrams/requirement/requirement.h"

namespace plovex_diagrams::requirement {

namespace gl = platform::graph_layout;

namespace {

const char* risk_name(RiskLevel r) {
  switch (r) {
    case RiskLevel::Low: return "Low";
    case RiskLevel::Medium: return "Medium";
    case RiskLevel::High: return "High";
    case RiskLevel::None: break;
  }
  return "";
}

const char* verify_name(VerifyMethod v) {
  switch (v) {
    case VerifyMethod::Analysis: return "Analysis";
    case VerifyMethod::Demonstration: return "Demonstration";
    case VerifyMethod::Inspection: return "Inspection";
    case VerifyMethod::Test: return "Test";
    case VerifyMethod::None: break;
  }
  return "";
}

}  // namespace

// The kind line is unconditional, so the list is never empty; the other lines appear only for
// fields that were given.
std::vector<std::string> requirement_lines(const Requirement& r) {
  std::vector<std::string> out{std::string("<<") + kind_display_name(r.kind) + ">>"};
  if (r.id) out.push_back("Id: " + *r.id);
  if (r.text) out.push_back("Text: " + *r.text);
  if (r.risk != RiskLevel::None) out.push_back(std::string("Risk: ") + risk_name(r.risk));
  if (r.verify_method != VerifyMethod::None) out.push_back(std::string("Verify: ") + verify_name(r.verify_method));
  return out;
}

std::vector<std::string> element_lines(const RequirementElement& e) {
  std::vector<std::string> out{"<<Element>>"};
  if (e.type) out.push_back("Type: " + *e.type);
  if (e.docref) out.push_back("Doc: " + *e.docref);
  return out;
}

RequirementLayout layout(const RequirementDiagram& d, const RenderOptions& options) {
  const TextMetrics metrics = kDefaultMetrics;
  const double title_size = options.text_size(1), detail_size = options.text_size(2);
  const double line_height = measure_label("X", metrics, title_size).height;
  // The same unit as F in render(), which steps the text lines by it. The height worked out below
  // fits the text only while both agree.
  const double unit = 1.2 * title_size;
  gl::Graph g;
  std::map<std::string, std::size_t, std::less<>> node_of;
  std::map<std::string, std::vector<std::string>, std::less<>> lines_of;
  // A repeated name points both maps at the newest block, so the last one wins. Elements are added
  // after requirements and therefore win over a requirement of the same name.
  auto add_block = [&](const std::string& name, std::vector<std::string> lines) {
    double widest = measure_text(name, metrics, title_size).width;
    for (const auto& l : lines) widest = std::max(widest, measure_text(l, metrics, detail_size).width);
    const double n = static_cast<double>(lines.size());
    double h = (n + 1) * (line_height + 4) + 16;
    // The drawn text: title band, detail lines 0.85 of a unit apart, margins of 8.
    double drawn = 8 + 0.7 * unit + (lines.empty() ? 0.5 * unit : unit + (n - 1) * 0.85 * unit + 0.6 * detail_size) + 8;
    // Takes the larger of the estimate and the drawn height. With title size 10, detail size 8 and
    // three lines, unit is 12 and drawn is 8 + 8.4 + (12 + 20.4 + 4.8) + 8 = 61.6. The width
    // leaves 16 on each side of the widest text and is at least 120.
    node_of[name] = g.add_node(std::max(widest + 32, 120.0), std::max(h, drawn));
    lines_of[name] = std::move(lines);
  };
  for (const auto& r : d.requirements) add_block(r.name, requirement_lines(r));
  for (const auto& e : d.elements) add_block(e.name, element_lines(e));
  for (const auto& r : d.relationships) {
    auto a = node_of.find(r.source), b = node_of.find(r.target);
    // A relationship that names an undeclared block is dropped, here and again when routes are
    // read back, so edges can be fewer than relationships.
    if (a == node_of.end() || b == node_of.end()) continue;
    gl::EdgeSettings es;
    auto m = measure_label(std::string("<<") + relation_word(r.kind) + ">>", metrics, detail_size);
    es.label_width = m.width;
    es.label_height = m.height;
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

  RequirementLayout out;
  er::Extent ext;
  // The map is ordered by name, which fixes the order of nodes whatever the order in the source.
  for (const auto& [name, lines] : lines_of) {
    auto it = node_of.find(name);
    if (it == node_of.end() || !g.has_node(it->second)) continue;
    const auto& gn = g.node(it->second);
    RequirementNodeLayout n{std::nullopt, name, name, lines, gn.x, gn.y, gn.width, gn.height};
    ext.add_box(n.cx, n.cy, n.width, n.height);
    out.nodes.push_back(std::move(n));
  }
  // Labels keep clear of the boxes and of each other: one that would meet
  // them slides along its route or steps aside.
  std::vector<geometry::LabelObstacle> label_obstacles;
  // One budget is handed by pointer to every placement call, so all labels of the diagram draw on
  // the same allowance.
  std::size_t label_budget = geometry::kLabelPlacementBudget;
  for (const auto& n : out.nodes)
    label_obstacles.push_back({n.cx - n.width / 2, n.cy - n.height / 2, n.cx + n.width / 2, n.cy + n.height / 2, false});
  // Built after the run, because the loop below reads the routes that the run leaves on the edges.
  const EdgeIndex edge_index(g, g.edge_ids());
  for (const auto& r : d.relationships) {
    auto a = node_of.find(r.source), b = node_of.find(r.target);
    if (a == node_of.end() || b == node_of.end()) continue;
    const gl::Graph::Edge* found = edge_index.first(a->second, b->second);
    if (!found) continue;
    er::RelationEdge e;
    for (auto p : found->points) e.points.push_back({p.x, p.y});
    // An edge without a route becomes a straight line between the two centres; the clipping below
    // then cuts it back to the borders.
    if (e.points.empty()) {
      if (!g.has_node(a->second) || !g.has_node(b->second)) continue;
      e.points = {{g.node(a->second).x, g.node(a->second).y}, {g.node(b->second).x, g.node(b->second).y}};
    }
    er::clip_edge_ends(g, a->second, b->second, e.points);
    e.label = std::string("<<") + relation_word(r.kind) + ">>";
    auto m = measure_text(*e.label, metrics, detail_size);
    e.label_size = std::make_pair(m.width, m.height);
    e.from = r.source;
    e.to = r.target;
    // render() dashes an edge whose stroke is 2, so Contains is drawn solid and the other kinds
    // dashed.
    e.stroke = r.kind == RelationKind::Contains ? 0 : 2;
    e.start_arrow = 3;
    e.end_arrow = 0;
    e.kind = static_cast<std::uint8_t>(r.kind);
    // Points count with one stroke width on each side, so that a line along the outer edge is not
    // cut off.
    for (auto p : e.points) ext.add_box(p.x, p.y, 2 * options.stroke_width, 2 * options.stroke_width);
    if (e.points.size() >= 2) {
      // The label starts from the middle route point, index 2 of 4, and may be moved from there.
      // Its box has 4 units of space on each side of the text.
      auto mid = e.points[e.points.size() / 2];
      const double w = m.width + 8, h = m.height + 8;
      std::vector<geometry::XY> route;
      for (auto p : e.points) route.emplace_back(p.x, p.y);
      auto [x, y] = geometry::clear_label_centre(route, {mid.x, mid.y}, w, h, label_obstacles, &label_budget);
      e.label_at = er::XY{x, y};
      // Each placed label becomes an obstacle for those after it, so relationship order decides
      // which label gets its preferred place.
      label_obstacles.push_back({x - w / 2, y - h / 2, x + w / 2, y + h / 2, false});
      ext.add_box(x, y, w, h);
    }
    out.edges.push_back(std::move(e));
  }
  // Boxes, route points and label centres must all move by this one shift, or they would no longer
  // line up. The canvas size is read from the extent after the move.
  const er::XY shift = ext.move_to_origin();
  er::shift_centres(out.nodes, shift);
  er::shift_points(out.edges, shift);
  for (auto& e : out.edges)
    if (e.label_at) {
      e.label_at->x += shift.x;
      e.label_at->y += shift.y;
    }
  out.width = ext.max_x;
  out.height = ext.max_y;
  return out;
}

}  // namespace plovex_diagrams::requirement
