// State layout: the whole diagram is one compound graph and one layered
// layout run; the refinement passes straighten it, and the result is read
// back as placed states, notes, snapped transition routes and region frames.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <unordered_map>

#include "platform/graph_layout/graph_layout.h"
#include "plovex_diagrams/layered.h"
#include "plovex_diagrams/geometry.h"
#include "plovex_diagrams/state/state.h"

namespace plovex_diagrams::state {

namespace gl = platform::graph_layout;

namespace {

// The passes straighten across the ranks; for left-to-right diagrams that
// is the y axis, so the graph is mirrored about the diagonal around them.
void swap_axes(gl::Graph& g) {
  for (std::size_t i = 0; i < g.node_count(); ++i) {
    auto& n = g.node(i);
    std::swap(n.x, n.y);
    std::swap(n.width, n.height);
  }
  for (auto id : g.edge_ids()) {
    auto& e = g.edge(id);
    for (auto& p : e.points) std::swap(p.x, p.y);
    std::swap(e.label.x, e.label.y);
    std::swap(e.settings.label_width, e.settings.label_height);
  }
}

// Every state by id, nested ones included; where an id is written twice the
// first in reading order (outer before inner) answers.
using StateIndex = std::unordered_map<std::string_view, const State*>;

void index_states(const std::vector<State>& states, StateIndex& out) {
  for (const auto& s : states) {
    out.emplace(s.id, &s);
    if (s.kind == StateKind::Composite) index_states(s.body.states, out);
  }
}

const State* find_state(const StateIndex& index, std::string_view id) {
  auto it = index.find(id);
  return it == index.end() ? nullptr : it->second;
}

StateNodeShape shape_for(std::string_view name, const State* s) {
  if (name.ends_with("[*]_start")) return StateNodeShape::StartDot;
  if (name.ends_with("[*]_end")) return StateNodeShape::EndDot;
  if (!s) return StateNodeShape::Box;
  switch (s->kind) {
    case StateKind::Start: return StateNodeShape::StartDot;
    case StateKind::End: return StateNodeShape::EndDot;
    case StateKind::Fork:
    case StateKind::Join: return StateNodeShape::ForkBar;
    case StateKind::Choice: return StateNodeShape::ChoiceDiamond;
    case StateKind::History: return StateNodeShape::HistoryDot;
    case StateKind::Simple:
    case StateKind::Composite: return StateNodeShape::Box;
  }
  return StateNodeShape::Box;
}

bool is_round(StateNodeShape s) {
  return s == StateNodeShape::StartDot || s == StateNodeShape::EndDot || s == StateNodeShape::HistoryDot;
}

// Where the line from the node's centre toward `toward` leaves its outline.
XY snap(StateNodeShape shape, double cx, double cy, double w, double h, XY toward) {
  const double eps = geometry::kEpsilon;
  double dx = toward.x - cx, dy = toward.y - cy;
  if (is_round(shape)) {
    double r = std::max(w, h) / 2, d = std::hypot(dx, dy);
    if (d < eps) return {cx + r, cy};
    return {cx + dx / d * r, cy + dy / d * r};
  }
  if (shape == StateNodeShape::ChoiceDiamond) {
    auto p = geometry::polygon_intersection({cx, cy}, {toward.x, toward.y},
                                            {{cx, cy - h / 2}, {cx + w / 2, cy}, {cx, cy + h / 2}, {cx - w / 2, cy}});
    return {p.first, p.second};
  }
  double tx = std::fabs(dx) < eps ? INFINITY : (w / 2) / std::fabs(dx);
  double ty = std::fabs(dy) < eps ? INFINITY : (h / 2) / std::fabs(dy);
  if (!std::isfinite(tx) && !std::isfinite(ty)) return {cx, cy};
  double t = std::min(tx, ty);
  return {cx + dx * t, cy + dy * t};
}

// A transition to or from a composite state is drawn from the composite's
// border on (the renderer cuts the curve there): the part of its route
// inside the composite is dropped here as well, so that its label is placed
// on the part that is drawn.
void clip_to_composite(std::vector<XY>& pts, const StateLayoutNode& box) {
  if (pts.size() < 2) return;
  auto inside = [&](XY p) {
    return std::abs(p.x - box.cx) < box.width / 2 && std::abs(p.y - box.cy) < box.height / 2;
  };
  const bool reversed = inside(pts.back());
  if (!reversed && !inside(pts.front())) return;
  if (reversed) std::reverse(pts.begin(), pts.end());
  std::size_t last_in = 0;
  while (last_in + 1 < pts.size() && inside(pts[last_in + 1])) ++last_in;
  if (last_in + 1 < pts.size()) {
    // Where the step from the last inner point leaves the composite.
    const XY a = pts[last_in], b = pts[last_in + 1];
    double lo = 0, hi = 1;
    for (int k = 0; k < 40; ++k) {
      const double mid = (lo + hi) / 2;
      (inside(XY{a.x + (b.x - a.x) * mid, a.y + (b.y - a.y) * mid}) ? lo : hi) = mid;
    }
    pts.erase(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(last_in));
    pts.front() = XY{a.x + (b.x - a.x) * hi, a.y + (b.y - a.y) * hi};
  }
  if (reversed) std::reverse(pts.begin(), pts.end());
}

// The point halfway along a route.
XY route_middle(const std::vector<XY>& pts) {
  double total = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) total += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
  double left = total / 2;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const double len = std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    if (len >= left && len > 0) {
      const double f = left / len;
      return XY{pts[i - 1].x + (pts[i].x - pts[i - 1].x) * f, pts[i - 1].y + (pts[i].y - pts[i - 1].y) * f};
    }
    left -= len;
  }
  return pts.empty() ? XY{} : pts.front();
}

// How far a point lies from a route.
double route_distance(const std::vector<XY>& pts, XY p) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const XY a = pts[i - 1], b = pts[i];
    const double dx = b.x - a.x, dy = b.y - a.y, l = dx * dx + dy * dy;
    const double t = l > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l, 0.0, 1.0) : 0;
    best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
  }
  return best;
}

// When `label` lies on the route (at an inner point or inside a segment),
// puts a point on either side of it along the route, each as far as the
// label reaches in that direction (and at most near the next point), so
// that a curve through the points passes through the label's centre
// running along the route there.
void thread_label(std::vector<XY>& pts, XY label, double w, double h) {
  constexpr double kOn = 1e-6;
  for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
    const XY a = pts[k], b = pts[k + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    if (!(len > kOn)) continue;
    const double t = ((label.x - a.x) * dx + (label.y - a.y) * dy) / (len * len);
    if (t < 0 || t > 1 || std::hypot(a.x + t * dx - label.x, a.y + t * dy - label.y) > kOn) continue;
    // The direction through the label: along the segment, or across the
    // bend when the label sits on an inner point.
    std::size_t at = k + 1;  // where the label's point goes
    bool on_point = false;
    XY dir{dx / len, dy / len};
    if (t * len <= kOn && k > 0) {
      on_point = true, at = k;
      const XY p = pts[k - 1];
      const double ex = b.x - p.x, ey = b.y - p.y, el = std::hypot(ex, ey);
      if (el > kOn) dir = {ex / el, ey / el};
    } else if ((1 - t) * len <= kOn) {
      if (k + 2 >= pts.size()) return;  // at the route's end
      on_point = true, at = k + 1;
      const XY n = pts[k + 2];
      const double ex = n.x - a.x, ey = n.y - a.y, el = std::hypot(ex, ey);
      if (el > kOn) dir = {ex / el, ey / el};
    }
    if (at == 0 || at >= pts.size() - (on_point ? 1 : 0)) return;
    const XY before = pts[at - 1], after = on_point ? pts[at + 1] : pts[at];
    // Half the label's extent along dir, kept short of the neighbours.
    double reach = std::min(std::abs(dir.x) > 1e-12 ? (w / 2) / std::abs(dir.x) : INFINITY,
                            std::abs(dir.y) > 1e-12 ? (h / 2) / std::abs(dir.y) : INFINITY);
    reach = std::min({reach, 0.45 * std::hypot(label.x - before.x, label.y - before.y),
                      0.45 * std::hypot(after.x - label.x, after.y - label.y)});
    if (!(reach > kOn)) return;
    const XY first{label.x - dir.x * reach, label.y - dir.y * reach}, last{label.x + dir.x * reach, label.y + dir.y * reach};
    if (on_point) {
      pts[at] = label;
      pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(at) + 1, last);
      pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(at), first);
    } else {
      pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(at), {first, label, last});
    }
    return;
  }
}

}  // namespace

StateLayout layout_default(const StateDiagram& diagram, const RenderOptions& options) {
  return layout(diagram, options, kDefaultMetrics);
}

StateLayout layout(const StateDiagram& d, const RenderOptions& options, const TextMetrics& metrics) {
  gl::Graph g;
  StateGraphContext ctx;
  ctx.graph = &g;
  ctx.metrics = metrics;
  ctx.state_font_size = options.text_size(1);
  ctx.label_font_size = options.text_size(2);
  std::vector<const Transition*> added;
  // 1. The graph.
  add_level_to_graph(d.states, d.transitions, std::nullopt, ctx, added);
  // 2. One layout run.
  gl::GraphSettings gs;
  gs.node_sep = 50;
  gs.rank_sep = 50;
  gs.edge_sep = 20;
  gs.margin_x = 0;
  gs.margin_y = 0;
  gs.rank_dir = to_rank_dir(d.direction);
  g.run(gs);
  // 3. Refinements, across the ranks.
  const bool horizontal = d.direction == Direction::LR || d.direction == Direction::RL;
  if (horizontal) swap_axes(g);
  for (const auto& s : d.states) restore_region_order(s, g, ctx.node_map);
  for (const auto& s : d.states) center_composite_contents(s, g, ctx.node_map);
  align_initial_and_final(d.transitions, d.states, "", g, ctx.node_map);
  for (const auto& s : d.states) align_initial_and_final_nested(s, g, ctx.node_map);
  align_with_composites(d.transitions, d.states, g, ctx.node_map);
  for (const auto& s : d.states) align_with_composites_nested(s, g, ctx.node_map);
  // States that moved under their composites take their start and end dots along.
  align_initial_and_final(d.transitions, d.states, "", g, ctx.node_map);
  for (const auto& s : d.states) align_initial_and_final_nested(s, g, ctx.node_map);
  if (horizontal) swap_axes(g);
  // Composites hold everything inside them below their 24-unit title band,
  // inner ones first.
  StateIndex state_index;
  index_states(d.states, state_index);
  std::set<std::size_t> composite_nodes;
  for (const auto& [name, id] : ctx.node_map)
    if (const State* s = find_state(state_index, name); s && s->kind == StateKind::Composite && name == s->id)
      composite_nodes.insert(id);
  {
    std::vector<std::size_t> depth(g.node_count(), 0);
    for (std::size_t i = 0; i < g.node_count(); ++i)
      for (auto p = g.node(i).parent; p && depth[i] <= g.node_count(); p = g.node(*p).parent) ++depth[i];
    std::vector<std::size_t> order(g.node_count());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return depth[a] > depth[b]; });
    for (auto v : order) {
      auto p = g.node(v).parent;
      if (!p || !g.has_node(*p)) continue;
      const auto& c = g.node(v);
      auto& n = g.node(*p);
      if (c.width <= 0 && c.height <= 0) continue;
      double l = std::min(n.x - n.width / 2, c.x - c.width / 2), r = std::max(n.x + n.width / 2, c.x + c.width / 2);
      const double band = composite_nodes.count(*p) ? 28 : 0;
      double t = std::min(n.y - n.height / 2, c.y - c.height / 2 - band);
      double b = std::max(n.y + n.height / 2, c.y + c.height / 2);
      n.x = (l + r) / 2;
      n.width = r - l;
      n.y = (t + b) / 2;
      n.height = b - t;
    }
  }
  // 4. Styles.
  auto classes = collect_state_classes(d.states);
  std::vector<style::StyleTarget> targets;
  targets.reserve(classes.size());
  for (const auto& [id, cls] : classes) targets.push_back({id, cls});
  auto styles = style::resolve_styles(targets, d.class_defs, d.styles);

  StateLayout out;
  // 5, 6. Node records in name order.
  for (const auto& [name, id] : ctx.node_map) {
    if (ctx.hidden.contains(name) || !g.has_node(id)) continue;
    const auto& gn = g.node(id);
    const State* s = find_state(state_index, name);
    StateLayoutNode n;
    if (auto st = styles.find(name); st != styles.end()) n.style = st->second;
    n.id = name;
    n.text = s ? (s->label ? *s->label : s->id) : name;
    n.cx = gn.x;
    n.cy = gn.y;
    n.width = gn.width;
    n.height = gn.height;
    n.is_composite = s && s->kind == StateKind::Composite;
    n.regions = s && n.is_composite ? s->body.regions.size() : 0;
    n.shape = shape_for(name, s);
    if (n.is_composite) n.width = std::max(n.width, measure_label(n.text, metrics, options.text_size(1)).width + 20);
    out.nodes.push_back(std::move(n));
  }
  // 7. Notes.
  std::vector<const StateNote*> notes;
  for (const auto& n : d.notes) notes.push_back(&n);
  collect_nested_notes(d.states, notes);
  const auto label_boxes = edge_label_boxes(g);
  // A note on a state inside composites belongs inside them too: each
  // composite holding the state grows around the note (inner ones first,
  // 10 apart), unless growing would reach a state outside it.
  auto hold_note = [&](std::size_t target_index, std::size_t note_index) {
    struct B {
      double l, t, r, b;
    };
    auto box = [](const StateLayoutNode& n) {
      return B{n.cx - n.width / 2, n.cy - n.height / 2, n.cx + n.width / 2, n.cy + n.height / 2};
    };
    auto holds = [](const B& a, const B& b) { return b.l >= a.l - 0.5 && b.r <= a.r + 0.5 && b.t >= a.t - 0.5 && b.b <= a.b + 0.5; };
    auto meets = [](const B& a, const B& b) {
      return std::min(a.r, b.r) - std::max(a.l, b.l) > 0.5 && std::min(a.b, b.b) - std::max(a.t, b.t) > 0.5;
    };
    const B state = box(out.nodes[target_index]), note_box = box(out.nodes[note_index]);
    std::vector<std::size_t> holders;
    for (std::size_t i = 0; i < out.nodes.size(); ++i)
      if (i != target_index && out.nodes[i].is_composite && holds(box(out.nodes[i]), state)) holders.push_back(i);
    std::sort(holders.begin(), holders.end(), [&](std::size_t a, std::size_t b) {
      return out.nodes[a].width * out.nodes[a].height < out.nodes[b].width * out.nodes[b].height;
    });
    double pad = 10;
    for (auto i : holders) {
      const B was = box(out.nodes[i]);
      if (holds(was, B{note_box.l - pad, note_box.t - pad, note_box.r + pad, note_box.b + pad})) {
        pad += 10;
        continue;
      }
      const B grown{std::min(was.l, note_box.l - pad), std::min(was.t, note_box.t - pad), std::max(was.r, note_box.r + pad),
                    std::max(was.b, note_box.b + pad)};
      for (std::size_t j = 0; j < out.nodes.size(); ++j) {
        if (j == i || j == note_index) continue;
        const B other = box(out.nodes[j]);
        if (!holds(was, other) && !holds(other, was) && meets(grown, other)) return;
      }
      auto& c = out.nodes[i];
      c.cx = (grown.l + grown.r) / 2;
      c.cy = (grown.t + grown.b) / 2;
      c.width = grown.r - grown.l;
      c.height = grown.b - grown.t;
      if (auto id = ctx.node_map.find(c.id); id != ctx.node_map.end() && g.has_node(id->second)) {
        auto& gn = g.node(id->second);
        gn.x = c.cx;
        gn.y = c.cy;
        gn.width = c.width;
        gn.height = c.height;
      }
      pad += 10;
    }
  };
  for (const auto* note : notes) {
    const StateLayoutNode* target = nullptr;
    for (const auto& n : out.nodes)
      if (n.id == note->target) { target = &n; break; }
    if (!target) continue;
    auto m = measure_label(note->text, metrics, options.text_size(2));
    const double W = m.width + 20, H = m.height + 20;
    double x = note->position == NotePosition::RightOf ? target->cx + target->width / 2 + 10 + W / 2
                                                       : target->cx - target->width / 2 - 10 - W / 2;
    double y = target->cy;
    std::vector<EdgeLabelBox> obstacles;
    for (const auto& n : out.nodes)
      if (!n.is_composite) obstacles.push_back({n.cx, n.cy, n.width, n.height});
    obstacles.insert(obstacles.end(), label_boxes.begin(), label_boxes.end());
    for (;;) {
      bool hit = false;
      double lowest = -INFINITY;
      for (const auto& b : obstacles) {
        if (std::fabs(b.x - x) < (b.width + W) / 2 + 10 - 0.000001 &&
            std::fabs(b.y - y) < (b.height + H) / 2 + 10 - 0.000001) {
          hit = true;
          lowest = std::max(lowest, b.y + b.height / 2);
        }
      }
      if (!hit) break;
      y = std::max(lowest + 10 + H / 2 + 1, y + 1);
    }
    StateLayoutNode n;
    n.id = note->target + "-note";
    n.text = note->text;
    n.cx = x;
    n.cy = y;
    n.width = W;
    n.height = H;
    n.shape = StateNodeShape::NoteBox;
    const std::size_t target_index = static_cast<std::size_t>(target - out.nodes.data());
    out.nodes.push_back(std::move(n));
    hold_note(target_index, out.nodes.size() - 1);
  }
  // 8. Horizontal shift so nothing starts left of 0.
  double min_left = 0, max_right = 0, max_bottom = 0;
  for (const auto& n : out.nodes) {
    min_left = std::min(min_left, n.cx - n.width / 2);
    max_right = std::max(max_right, n.cx + n.width / 2);
    max_bottom = std::max(max_bottom, n.cy + n.height / 2);
  }
  const double shift = min_left < 0 ? -min_left : 0;
  for (auto& n : out.nodes) n.cx += shift;
  out.width = max_right + shift;
  out.height = max_bottom;
  // 9. Drawn transitions.
  const auto composites = composite_boxes_by_area(out.nodes);
  std::vector<std::vector<XY>> drawn_routes;
  auto names = node_names(ctx.node_map);
  auto shape_of_name = [&](std::string_view name) { return shape_for(name, find_state(state_index, name)); };
  for (auto eid : g.edge_ids()) {
    if (eid >= ctx.edge_transition.size() || ctx.edge_transition[eid] < 0) continue;
    const Transition& t = *added[static_cast<std::size_t>(ctx.edge_transition[eid])];
    const auto& ge = g.edge(eid);
    auto a = names.find(ge.from), b = names.find(ge.to);
    if (a == names.end() || b == names.end()) continue;
    StateLayoutEdge e;
    e.from = std::string(a->second);
    e.to = std::string(b->second);
    for (auto p : ge.points) e.points.push_back({p.x + shift, p.y});
    if (e.points.size() >= 2) {
      const auto& s = g.node(ge.from);
      const auto& dn = g.node(ge.to);
      e.points.front() = snap(shape_of_name(e.from), s.x + shift, s.y, s.width, s.height, e.points[1]);
      e.points.back() = snap(shape_of_name(e.to), dn.x + shift, dn.y, dn.width, dn.height, e.points[e.points.size() - 2]);
    }
    std::vector<XY> drawn = e.points;  // the part the renderer draws
    for (const auto* n : composites) clip_to_composite(drawn, *n);
    e.label = t.label;
    LabelPosition lp;
    if (t.label) {
      auto m = measure_label(*t.label, metrics, options.text_size(2));
      e.label_size = std::make_pair(m.width, m.height);
      lp.present = true;
      if (ge.label.x == 0 && ge.label.y == 0 && !e.points.empty()) {
        lp.x = e.points[e.points.size() / 2].x;
        lp.y = e.points[e.points.size() / 2].y;
      } else {
        lp.x = ge.label.x + shift;
        lp.y = ge.label.y;
      }
      // A label left away from the drawn route starts from its middle.
      if (drawn.size() >= 2 && route_distance(drawn, XY{lp.x, lp.y}) > m.height) {
        const XY mid = route_middle(drawn);
        lp.x = mid.x;
        lp.y = mid.y;
      }
    }
    out.edges.push_back(std::move(e));
    out.label_positions.push_back(lp);
    drawn_routes.push_back(std::move(drawn));
  }
  // Transition labels keep clear of states, notes, composite titles and
  // each other and never lie across a composite's border: one that would
  // slides along its route.
  {
    std::vector<geometry::LabelObstacle> obstacles;
    std::size_t label_budget = geometry::kLabelPlacementBudget;
    for (const auto& n : out.nodes) {
      const double l = n.cx - n.width / 2, t = n.cy - n.height / 2;
      obstacles.push_back({l, t, l + n.width, t + n.height, n.is_composite});
      if (n.is_composite) obstacles.push_back({l, t, l + n.width, t + 28, false});
    }
    for (std::size_t k = 0; k < out.edges.size(); ++k) {
      auto& lp = out.label_positions[k];
      const auto& e = out.edges[k];
      if (!lp.present || !e.label_size || e.points.size() < 2) continue;
      const double w = e.label_size->first + 8, h = e.label_size->second + 8;
      std::vector<geometry::XY> route;
      for (const auto& p : drawn_routes[k].size() >= 2 ? drawn_routes[k] : e.points) route.emplace_back(p.x, p.y);
      std::tie(lp.x, lp.y) = geometry::clear_label_centre(route, {lp.x, lp.y}, w, h, obstacles, &label_budget);
      obstacles.push_back({lp.x - w / 2, lp.y - h / 2, lp.x + w / 2, lp.y + h / 2, false});
    }
  }
  // The drawn curve passes through the points' neighbourhood, not through
  // the points: a label on the route gets a point before and after it along
  // the route, so that the curve runs straight through the label.
  for (std::size_t k = 0; k < out.edges.size(); ++k) {
    const auto& lp = out.label_positions[k];
    auto& e = out.edges[k];
    if (lp.present && e.label_size) thread_label(e.points, XY{lp.x, lp.y}, e.label_size->first, e.label_size->second);
  }
  // 10. Bounds over routes and label boxes.
  double minx = 0, miny = 0, maxx = out.width, maxy = out.height;
  for (std::size_t k = 0; k < out.edges.size(); ++k) {
    const auto& e = out.edges[k];
    for (auto p : e.points) {
      minx = std::min(minx, p.x);
      miny = std::min(miny, p.y);
      maxx = std::max(maxx, p.x);
      maxy = std::max(maxy, p.y);
    }
    const auto& lp = out.label_positions[k];
    if (e.points.size() >= 2 && e.label_size && lp.present) {
      double hw = (e.label_size->first + 8) / 2, hh = (e.label_size->second + 8) / 2;
      minx = std::min(minx, lp.x - hw);
      maxx = std::max(maxx, lp.x + hw);
      miny = std::min(miny, lp.y - hh);
      maxy = std::max(maxy, lp.y + hh);
    }
  }
  out.width = maxx;
  out.height = maxy;
  if (minx < 0 || miny < 0) {
    double sx = minx < 0 ? -minx : 0, sy = miny < 0 ? -miny : 0;
    for (auto& n : out.nodes) { n.cx += sx; n.cy += sy; }
    for (auto& e : out.edges)
      for (auto& p : e.points) { p.x += sx; p.y += sy; }
    for (auto& lp : out.label_positions) { lp.x += sx; lp.y += sy; }
    out.width += sx;
    out.height += sy;
  }
  // 11. Regions: equal columns below the composite's title band. A divider
  // that would cut through a state inside the composite (a region wider than
  // its column) moves to the middle of the nearest free gap between them.
  auto free_split = [&](const StateLayoutNode& n, double ideal, double lo, bool across_y) {
    std::vector<std::pair<double, double>> spans;
    const double nl = n.cx - n.width / 2, nr = n.cx + n.width / 2, nt = n.cy - n.height / 2, nb = n.cy + n.height / 2;
    for (const auto& m : out.nodes) {
      if (&m == &n) continue;
      const double ml = m.cx - m.width / 2, mr = m.cx + m.width / 2, mt = m.cy - m.height / 2, mb = m.cy + m.height / 2;
      if (ml < nl - 0.5 || mr > nr + 0.5 || mt < nt - 0.5 || mb > nb + 0.5) continue;
      spans.push_back(across_y ? std::pair{mt, mb} : std::pair{ml, mr});
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& sp : spans) {
      if (!merged.empty() && sp.first <= merged.back().second) merged.back().second = std::max(merged.back().second, sp.second);
      else merged.push_back(sp);
    }
    bool cut = false;
    for (const auto& m : merged)
      if (ideal > m.first && ideal < m.second) cut = true;
    if (!cut) return ideal;
    double best = ideal, best_d = INFINITY;
    for (std::size_t k = 1; k < merged.size(); ++k) {
      const double mid = (merged[k - 1].second + merged[k].first) / 2;
      if (mid <= lo || std::fabs(mid - ideal) >= best_d) continue;
      best = mid;
      best_d = std::fabs(mid - ideal);
    }
    return best;
  };
  for (const auto& n : out.nodes) {
    if (n.regions < 2) continue;
    const double left = n.cx - n.width / 2, right = n.cx + n.width / 2;
    const double top = n.cy - n.height / 2 + 24, bottom = n.cy + n.height / 2;
    const double count = static_cast<double>(n.regions);
    if (horizontal) {
      double prev = top;
      for (std::size_t k = 1; k <= n.regions; ++k) {
        double y = k == n.regions ? bottom : top + (bottom - top) * static_cast<double>(k) / count;
        if (k < n.regions) y = std::min(free_split(n, y, prev, true), bottom);
        if (k < n.regions) out.region_dividers.push_back({left, y, right, y});
        out.region_boxes.push_back({left, prev, right - left, y - prev});
        prev = y;
      }
      continue;
    }
    double prev = left;
    for (std::size_t k = 1; k <= n.regions; ++k) {
      double x = k == n.regions ? right : left + n.width * static_cast<double>(k) / count;
      if (k < n.regions) x = std::min(free_split(n, x, prev, false), right);
      if (k < n.regions) out.region_dividers.push_back({x, top, x, bottom});
      out.region_boxes.push_back({prev, top, x - prev, bottom - top});
      prev = x;
    }
  }
  return out;
}

}  // namespace plovex_diagrams::state
