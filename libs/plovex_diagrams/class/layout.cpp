// Class layout: boxes measured from their compartments, namespaces as
// clusters, relations as edges of the layered graph layout; routes are
// clipped to the class boxes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "platform/graph_layout/graph_layout.h"
#include "plovex_diagrams/layered.h"
#include "plovex_diagrams/class/class_diagram.h"
#include "plovex_diagrams/geometry.h"

namespace plovex_diagrams::class_diagram {

namespace gl = platform::graph_layout;

namespace {

struct Measure {
  double width = 0, height = 0, header = 0, attributes = 0, methods = 0;
};

}  // namespace

ClassLayout layout(const ClassDiagram& diagram) {
  MeasureSizes s;
  s.line_height = measure_label("X", kDefaultMetrics, 14).height;
  return build_layout(diagram, kDefaultMetrics, s);
}

ClassLayout layout_with_options(const ClassDiagram& diagram, const RenderOptions& options) {
  MeasureSizes s;
  s.font = options.text_size(1);
  s.line_height = s.font * 1.2;
  s.annotation = options.text_size(4);
  s.label = options.text_size(2);
  s.cardinality = options.text_size(4);
  s.namespace_name = options.text_size(3);
  return build_layout(diagram, kDefaultMetrics, s);
}

ClassLayout build_layout(const ClassDiagram& d, const TextMetrics& metrics, const MeasureSizes& sz) {
  const double lh = sz.line_height;
  gl::Graph g;
  std::map<std::string, std::size_t, std::less<>> node_of;
  std::map<std::string, Measure, std::less<>> measured;
  // 1. Classes.
  for (const auto& c : d.classes) {
    double name_w = measure_label(c.label ? *c.label : c.name, metrics, sz.font).width;
    if (c.generic) name_w += measure_text("<" + generic_to_angle_brackets(*c.generic) + ">", metrics, sz.font).width;
    double attr_w = 0, meth_w = 0, ann_w = 0;
    for (const auto& m : c.attributes) attr_w = std::max(attr_w, measure_label(member_label(m), metrics, sz.font).width);
    for (const auto& m : c.methods) meth_w = std::max(meth_w, measure_label(member_label(m), metrics, sz.font).width);
    for (const auto& a : c.annotations) ann_w = std::max(ann_w, measure_text("<<" + a + ">>", metrics, sz.annotation).width);
    Measure m;
    m.width = std::max(std::max(std::max(name_w, attr_w), std::max(meth_w, ann_w)) + 32, 80.0);
    const double n_ann = static_cast<double>(c.annotations.size());
    // The drawn header: 1.3 annotation units per annotation and 1.3 name units.
    m.header = std::max(16 + lh + lh * n_ann, 1.3 * sz.annotation * n_ann + 1.3 * sz.font);
    m.attributes = c.attributes.empty() ? 4 : static_cast<double>(c.attributes.size()) * lh + 8;
    m.methods = c.methods.empty() ? 4 : static_cast<double>(c.methods.size()) * lh + 8;
    m.height = m.header + m.attributes + m.methods;
    node_of[c.name] = g.add_node(m.width, m.height);
    measured[c.name] = m;
  }
  // 2, 3. Namespaces and containment.
  for (const auto& ns : d.namespaces)
    node_of[ns.name] = g.add_node(measure_label(ns.name, metrics, sz.namespace_name).width + 32, 40);
  for (const auto& ns : d.namespaces) {
    auto self = node_of.find(ns.name);
    if (ns.parent)
      if (auto p = node_of.find(*ns.parent); p != node_of.end()) g.set_parent(self->second, p->second);
    for (const auto& cls : ns.classes)
      if (auto c = node_of.find(cls); c != node_of.end()) g.set_parent(c->second, self->second);
  }
  // 4. Relations.
  for (const auto& r : d.relations) {
    auto a = node_of.find(r.from), b = node_of.find(r.to);
    if (a == node_of.end() || b == node_of.end()) continue;
    gl::EdgeSettings es;
    if (r.label) {
      auto m = measure_label(*r.label, metrics, sz.label);
      es.label_width = m.width;
      es.label_height = m.height;
      // The label stands midway between the two classes; with cardinalities
      // at the ends, the classes stand further apart, so that each
      // cardinality finds room between its class and the label.
      if (r.from_cardinality || r.to_cardinality) {
        const double card = measure_label("X", metrics, sz.cardinality).height + 8;
        const bool across = d.direction == Direction::LR || d.direction == Direction::RL;
        (across ? es.label_width : es.label_height) += 2 * card;
      }
    }
    g.add_edge(a->second, b->second, es);
  }
  // 5. The run.
  gl::GraphSettings gs;
  gs.node_sep = 50;
  gs.rank_sep = 50;
  gs.edge_sep = 20;
  gs.margin_x = 0;
  gs.margin_y = 0;
  gs.rank_dir = to_rank_dir(d.direction);
  g.run(gs);
  // 6. Styles.
  std::vector<style::StyleTarget> targets;
  for (const auto& c : d.classes) targets.push_back({c.name, c.css_classes});
  auto styles = style::resolve_styles(targets, d.class_defs, d.styles);

  ClassLayout out;
  er::Extent ext;
  // 7. Class boxes.
  for (const auto& c : d.classes) {
    auto it = node_of.find(c.name);
    if (it == node_of.end() || !g.has_node(it->second)) continue;
    const auto& gn = g.node(it->second);
    const auto& m = measured[c.name];
    ClassBox b;
    if (auto st = styles.find(c.name); st != styles.end()) b.style = st->second;
    b.id = c.name;
    b.display_name = c.label ? *c.label : c.name;
    b.annotations = c.annotations;
    b.attributes = c.attributes;
    b.methods = c.methods;
    b.generic = c.generic;
    b.cx = gn.x;
    b.cy = gn.y;
    b.width = std::max(gn.width, m.width);
    b.height = std::max(gn.height, m.height);
    b.header_height = m.header;
    b.attributes_height = m.attributes;
    b.methods_height = m.methods;
    ext.add_box(b.cx, b.cy, b.width, b.height);
    out.classes.push_back(std::move(b));
  }
  // 8. Relation paths. Labels keep clear of the class boxes and of each
  // other: one that would meet them slides along its route or steps aside.
  std::vector<geometry::LabelObstacle> label_obstacles;
  std::size_t label_budget = geometry::kLabelPlacementBudget;
  for (const auto& b : out.classes)
    label_obstacles.push_back({b.cx - b.width / 2, b.cy - b.height / 2, b.cx + b.width / 2, b.cy + b.height / 2, false});
  const EdgeIndex edge_index(g, g.edge_ids());
  for (const auto& r : d.relations) {
    auto a = node_of.find(r.from), b = node_of.find(r.to);
    if (a == node_of.end() || b == node_of.end()) continue;
    const gl::Graph::Edge* found = edge_index.first(a->second, b->second);
    if (!found) continue;
    ClassRelationPath p;
    for (auto pt : found->points) p.points.push_back({pt.x, pt.y});
    if (p.points.empty())
      p.points = {{g.node(a->second).x, g.node(a->second).y}, {g.node(b->second).x, g.node(b->second).y}};
    er::clip_edge_ends(g, a->second, b->second, p.points);
    if (r.label) {
      auto m = measure_label(*r.label, metrics, sz.label);
      p.label_size = std::make_pair(m.width, m.height);
      // A loop's middle point is its far corner, against the class: its
      // label goes beside the loop, where the layout left room for it.
      if (a->second == b->second && !(found->label.x == 0 && found->label.y == 0))
        p.label_at = er::XY{found->label.x, found->label.y};
    }
    p.from = r.from;
    p.to = r.to;
    p.label = r.label;
    p.stroke = r.dashed ? 2 : 0;
    p.from_cardinality = r.from_cardinality;
    p.to_cardinality = r.to_cardinality;
    p.from_end = r.from_end;
    p.to_end = r.to_end;
    // Everything drawn for the relation: the line, its label and cardinalities.
    for (auto pt : p.points) ext.add_box(pt.x, pt.y, 12, 12);
    const std::size_t n = p.points.size();
    if (p.label_size && n >= 2) {
      const er::XY at = p.label_at ? *p.label_at : p.points[n / 2];
      const double w = p.label_size->first + 8, h = p.label_size->second + 8;
      std::vector<geometry::XY> route;
      for (auto pt : p.points) route.emplace_back(pt.x, pt.y);
      auto [x, y] = geometry::clear_label_centre(route, {at.x, at.y}, w, h, label_obstacles, &label_budget);
      p.label_at = er::XY{x, y};
      label_obstacles.push_back({x - w / 2, y - h / 2, x + w / 2, y + h / 2, false});
      ext.add_box(x, y, w, h);
    }
    // A cardinality stands beside its end of the route, on the route's last
    // stretch, clear of the line on one side of it, and moves along it away
    // from the class until it meets no box.
    auto card = [&](const std::optional<std::string>& text, er::XY at, er::XY toward) -> std::optional<er::XY> {
      const double dx = toward.x - at.x, dy = toward.y - at.y, len = std::hypot(dx, dy);
      if (!text || len < 1e-6) return std::nullopt;
      const double ux = dx / len, uy = dy / len;
      const auto m = measure_label(*text, metrics, sz.cardinality);
      // The text starts at (x, y), its middle height at y; how much of it
      // meets boxes (with a margin of 2).
      auto overlap = [&](double x, double y) {
        double area = 0;
        for (const auto& o : label_obstacles) {
          const double w = std::min(x + m.width, o.right + 2) - std::max(x, o.left - 2);
          const double h = std::min(y + m.height / 2, o.bottom + 2) - std::max(y - m.height / 2, o.top - 2);
          if (w > 0 && h > 0) area += w * h;
        }
        return area;
      };
      // How far the text's middle stands from the line: half its extent
      // across the line and a small gap.
      const double across = (std::abs(uy) * m.width + std::abs(ux) * m.height) / 2 + 4;
      auto beside = [&](double px, double py, double side) {
        const double nx = side * uy, ny = -side * ux;
        return er::XY{px + nx * across - m.width / 2, py + ny * across};
      };
      // The first place clears the class the line leaves; later ones stay
      // beside the first half of the last stretch, so that the text still
      // reads as this end's. With no free place, the one meeting the least.
      const double first = (std::abs(ux) * m.width + std::abs(uy) * m.height) / 2 + 3;
      const double last = std::max(first, len / 2);
      er::XY chosen = beside(at.x + first * ux, at.y + first * uy, 1);
      double least = std::numeric_limits<double>::infinity();
      for (double along = first; along <= last + 1e-9 && least > 0; along += m.height / 3) {
        const double px = at.x + along * ux, py = at.y + along * uy;
        for (double side : {1.0, -1.0}) {  // on one side of the line, then on the other
          const er::XY c = beside(px, py, side);
          const double a = overlap(c.x, c.y);
          if (a < least) {
            least = a;
            chosen = c;
            if (a == 0) break;
          }
        }
      }
      ext.add(chosen.x, chosen.y - m.height / 2);
      ext.add(chosen.x + m.width, chosen.y + m.height / 2);
      return chosen;
    };
    if (n >= 2) {
      p.from_cardinality_at = card(p.from_cardinality, p.points.front(), p.points[1]);
      p.to_cardinality_at = card(p.to_cardinality, p.points.back(), p.points[n - 2]);
    }
    out.relations.push_back(std::move(p));
  }
  // 9. Namespace frames, with room for their names above their members
  // (inner frames first, so outer ones make room for them).
  std::vector<std::optional<NamespaceBox>> frames(d.namespaces.size());
  for (std::size_t i = d.namespaces.size(); i-- > 0;) {
    const auto& ns = d.namespaces[i];
    auto it = node_of.find(ns.name);
    if (it == node_of.end() || !g.has_node(it->second)) continue;
    const auto& gn = g.node(it->second);
    if (!(gn.width > 0 && gn.height > 0)) continue;
    NamespaceBox f{ns.name, gn.x, gn.y, gn.width, gn.height};
    const double band = measure_label(ns.name, metrics, sz.namespace_name).height + 8;
    double top = f.cy - f.height / 2;
    const double bottom = f.cy + f.height / 2;
    for (const auto& c : out.classes)
      if (std::find(ns.classes.begin(), ns.classes.end(), c.id) != ns.classes.end())
        top = std::min(top, c.cy - c.height / 2 - band);
    for (std::size_t k = i + 1; k < d.namespaces.size(); ++k)
      if (frames[k] && d.namespaces[k].parent == ns.name)
        top = std::min(top, frames[k]->cy - frames[k]->height / 2 - band);
    f.cy = (top + bottom) / 2;
    f.height = bottom - top;
    frames[i] = f;
  }
  for (auto& f : frames) {
    if (!f) continue;
    ext.add_box(f->cx, f->cy, f->width, f->height);
    auto m = measure_label(f->name, metrics, sz.namespace_name);
    ext.add(f->cx - f->width / 2 + 8 + m.width, f->cy - f->height / 2 + 12 + m.height / 2);
    out.namespaces.push_back(std::move(*f));
  }
  // 10. Extent, moved into the positive quadrant.
  const er::XY shift = ext.move_to_origin();
  er::shift_centres(out.classes, shift);
  er::shift_points(out.relations, shift);
  for (auto& r : out.relations)
    if (r.label_at) {
      r.label_at->x += shift.x;
      r.label_at->y += shift.y;
    }
  er::shift_centres(out.namespaces, shift);
  out.width = ext.max_x;
  out.height = ext.max_y;
  return out;
}

}  // namespace plovex_diagrams::class_diagram
