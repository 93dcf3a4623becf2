/*
 * Turns a window point into the node or connection drawn there. FlowchartEditor::hit_test converts
 * the point to diagram units and hands it to pick, which tries node outlines first, then
 * connection routes and label boxes. pick answers with a position in the layout, which hit_test
 * translates into a node id or an edge index of the text. That translation relies on the layout,
 * connection_paths and connection_edges coming from the same render, in the same row order.
 */
#include "flowchart_editor/picking.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace flowchart_editor {

namespace picking {

namespace pf = plovex_diagrams::flowchart;

namespace {

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

// The distance from p to the polyline, when some segment lies within
// `limit` of it (segments whose box is farther are skipped); else infinity.
double distance_within(const Polyline& line, DiagramPoint p, double limit) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const DiagramPoint& a = line[i];
    const DiagramPoint& b = line[i + 1];
    // This box test is only a coarse filter, so the result can exceed the limit: with limit 7 and
    // a segment from (0,0) to (100,100), the point (100,0) passes it and yields about 70.7. The
    // caller still has to compare the distance with its tolerance.
    if (p.x < std::min(a.x, b.x) - limit || p.x > std::max(a.x, b.x) + limit || p.y < std::min(a.y, b.y) - limit ||
        p.y > std::max(a.y, b.y) + limit)
      continue;
    best = std::min(best, distance_to_segment(p, a, b));
  }
  return best;
}

}  // namespace

bool node_contains(const pf::LaidOutNode& node, double x, double y) {
  const double hw = node.width / 2, hh = node.height / 2;
  // The negated form also refuses NaN sizes, and it keeps the diamond case from dividing by zero.
  if (!(hw > 0) || !(hh > 0)) return false;
  const double dx = std::abs(x - node.x), dy = std::abs(y - node.y);
  if (dx > hw || dy > hh) return false;
  switch (node.shape) {
    // For an 80 by 40 node the halves are 40 and 20, so an offset of (30, 10) gives 0.75 + 0.5 =
    // 1.25: inside the box but outside the diamond.
    case pf::NodeShape::Diamond: return dx / hw + dy / hh <= 1;
    case pf::NodeShape::Rounded: {
      // Capping the radius at both halves keeps hw - r and hh - r from going negative on small
      // nodes.
      const double r = std::min({kCornerRadius, hw, hh});
      if (dx <= hw - r || dy <= hh - r) return true;
      return std::hypot(dx - (hw - r), dy - (hh - r)) <= r;
    }
    default: return true;
  }
}

double distance_to_segment(DiagramPoint p, DiagramPoint a, DiagramPoint b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double len2 = vx * vx + vy * vy;
  double t = 0;
  // A segment of zero length keeps t at 0, which measures the distance to a instead of dividing by
  // zero.
  if (len2 > 0) t = std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / len2, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * vx), p.y - (a.y + t * vy));
}

std::optional<double> distance_to_polyline(const Polyline& line, DiagramPoint p) {
  if (line.size() < 2) return std::nullopt;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < line.size(); ++i) best = std::min(best, distance_to_segment(p, line[i], line[i + 1]));
  return best;
}

std::optional<DiagramBox> connection_label_box(const pf::LaidOutEdge& connection) {
  if (!connection.label || blank(*connection.label) || connection.points.empty() || !connection.label_size)
    return std::nullopt;
  const DiagramPoint& mid = connection.points[connection.points.size() / 2];
  return DiagramBox{mid.x, mid.y, connection.label_size->first, connection.label_size->second};
}

Pick pick(const FlowchartRender& render, DiagramPoint p, double zoom) {
  if (!render.layout) return {};
  const pf::FlowchartLayout& layout = *render.layout;
  for (std::size_t i = layout.nodes.size(); i-- > 0;)
    if (node_contains(layout.nodes[i], p.x, p.y)) return {Pick::Kind::Node, i};
  std::optional<std::size_t> best_row;
  double best = std::numeric_limits<double>::infinity();
  // Segments farther than this (diagram units) cannot be picked.
  const double limit = zoom > 0 ? kConnectionTolerance / zoom : std::numeric_limits<double>::infinity();
  for (std::size_t j = 0; j < layout.edges.size(); ++j) {
    double d = std::numeric_limits<double>::infinity();
    if (j < render.connection_paths.size()) d = distance_within(render.connection_paths[j], p, limit);
    // A hit in the label box counts as distance 0, so it beats a nearer-looking line that the
    // point does not touch exactly.
    if (std::optional<DiagramBox> box = connection_label_box(layout.edges[j]))
      if (std::abs(p.x - box->x) <= box->width / 2 && std::abs(p.y - box->y) <= box->height / 2) d = 0;
    if (!(zoom * d <= kConnectionTolerance)) continue;
    if (d <= best) {
      best = d;
      best_row = j;
    }
  }
  if (!best_row) return {};
  return {Pick::Kind::Row, *best_row};
}

}  // namespace picking

CanvasItem FlowchartEditor::hit_test(std::pair<float, float> point) const {
  // request_render and a failed render both leave the previous picture in place, so its presence
  // alone does not make it current.
  if (render_pending || render_error || !model || !render || !render->layout) return CanvasItem::nothing();
  const ui::Bounds& b = canvas_bounds;
  const auto [px, py] = point;
  if (px < b.left() || px > b.left() + b.size.width || py < b.top() || py > b.top() + b.size.height)
    return CanvasItem::nothing();
  if (!(zoom > 0)) return CanvasItem::nothing();
  // Undoes pan, zoom and the drawing's margin in that order: 142 pixels from the left edge with
  // pan 10 and zoom 2 is (142 - 10) / 2 - 16 = 50.
  const DiagramPoint p{(px - b.left() - pan.first) / double(zoom) - kRenderPadding,
                       (py - b.top() - pan.second) / double(zoom) - kRenderPadding};
  const picking::Pick hit = picking::pick(*render, p, zoom);
  switch (hit.kind) {
    case picking::Pick::Kind::Node: return CanvasItem::make_node(render->layout->nodes[hit.index].id);
    case picking::Pick::Kind::Row:
      if (hit.index < render->connection_edges.size())
        return CanvasItem::make_connection(render->connection_edges[hit.index]);
      return CanvasItem::nothing();
    case picking::Pick::Kind::Nothing: break;
  }
  return CanvasItem::nothing();
}

}  // namespace flowchart_editor
