// State drawing: composite boxes (largest first) with title bars, region
// frames, transitions cut at composite outlines, their labels, the other
// nodes by shape, and finally the region dividers.
#include <algorithm>
#include <cmath>

#include "plovex_diagrams/geometry.h"
#include "plovex_diagrams/state/state.h"

namespace plovex_diagrams::state {

namespace clip {

namespace {

// A point in the same coordinates as the layout, where y grows downward, so a box's top is its cy
// minus half its height.
struct P {
  double x, y;
};

// The borders count as inside, so a path end lying exactly on the outline is treated as in the
// box. StateLayoutNode stores the centre, hence the half sizes on both sides.
bool inside(P p, const StateLayoutNode& n) {
  return p.x >= n.cx - n.width / 2 && p.x <= n.cx + n.width / 2 && p.y >= n.cy - n.height / 2 &&
         p.y <= n.cy + n.height / 2;
}

// Close has no point of its own and gives nullopt; callers skip it and keep their current
// position.
std::optional<P> end_of(const PathSegment& s) {
  if (auto* m = std::get_if<MoveTo>(&s)) return P{m->x, m->y};
  if (auto* l = std::get_if<LineTo>(&s)) return P{l->x, l->y};
  if (auto* c = std::get_if<CubicTo>(&s)) return P{c->x, c->y};
  if (auto* q = std::get_if<QuadTo>(&s)) return P{q->x, q->y};
  if (auto* a = std::get_if<ArcTo>(&s)) return P{a->x, a->y};
  return std::nullopt;
}

// Where the segment a-b crosses the box's sides, nearest to a.
std::optional<double> line_crossing(P a, P b, const StateLayoutNode& n) {
  // Solves a + s(b - a) = side start + u(side vector) for each side with cross products. For a box
  // 60 high centred on the origin, a = (0, -90) and b = (0, 0) meet the top side y = -30 at s =
  // 60/90, about 0.67. The result is that fraction along a-b, not a point.
  const double l = n.cx - n.width / 2, r = n.cx + n.width / 2, t = n.cy - n.height / 2, bt = n.cy + n.height / 2;
  const P sides[4][2] = {{{l, t}, {r, t}}, {{r, t}, {r, bt}}, {{r, bt}, {l, bt}}, {{l, bt}, {l, t}}};
  std::optional<double> best;
  const double dx = b.x - a.x, dy = b.y - a.y;
  for (const auto& side : sides) {
    double ex = side[1].x - side[0].x, ey = side[1].y - side[0].y;
    double det = dx * ey - dy * ex;
    // A near-zero determinant means the segment runs parallel to this side or has no length. The
    // division below would blow up, and the adjoining sides still catch a real crossing.
    if (std::fabs(det) < 1e-10) continue;
    double qx = side[0].x - a.x, qy = side[0].y - a.y;
    double s = (qx * ey - qy * ex) / det;
    double u = (qx * dy - qy * dx) / det;
    // s keeps the hit within a-b and u keeps it within the side; without the u test the side would
    // act as an endless line.
    if (s < 0 || s > 1 || u < 0 || u > 1) continue;
    if (!best || s < *best) best = s;
  }
  return best;
}

P cubic_at(P p0, const CubicTo& c, double t) {
  double m = 1 - t;
  return {m * m * m * p0.x + 3 * m * m * t * c.x1 + 3 * m * t * t * c.x2 + t * t * t * c.x,
          m * m * m * p0.y + 3 * m * m * t * c.y1 + 3 * m * t * t * c.y2 + t * t * t * c.y};
}

// Finds the parameter where the curve first changes between inside and outside. 64 even samples
// bracket the change, then bisection narrows it. A detour in or out that fits between two samples
// goes unseen, but clip_one calls this only when the two ends differ, so at the latest the sample
// at t = 1 shows a change.
std::optional<double> cubic_crossing(P p0, const CubicTo& c, const StateLayoutNode& n) {
  const bool start_state = inside(p0, n);
  double lo = 0, hi = -1;
  for (int k = 1; k <= 64; ++k) {
    double t = k / 64.0;
    if (inside(cubic_at(p0, c, t), n) != start_state) {
      lo = (k - 1) / 64.0;
      hi = t;
      break;
    }
  }
  if (hi < 0) return std::nullopt;
  // lo keeps the state of the start and hi the opposite one, so the crossing stays between them.
  // Twenty halvings shrink the 1/64 bracket to about 1.5e-8.
  for (int i = 0; i < 20; ++i) {
    double mid = (lo + hi) / 2;
    if (inside(cubic_at(p0, c, mid), n) == start_state) lo = mid;
    else hi = mid;
  }
  return (lo + hi) / 2;
}

// De Casteljau split of a cubic at t: the part before and after.
std::pair<CubicTo, CubicTo> split(P p0, const CubicTo& c, double t) {
  auto lerp = [](P a, P b, double u) { return P{a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u}; };
  P p1{c.x1, c.y1}, p2{c.x2, c.y2}, p3{c.x, c.y};
  P a = lerp(p0, p1, t), b = lerp(p1, p2, t), d = lerp(p2, p3, t);
  P e = lerp(a, b, t), f = lerp(b, d, t);
  P m = lerp(e, f, t);
  return {CubicTo{a.x, a.y, e.x, e.y, m.x, m.y}, CubicTo{f.x, f.y, d.x, d.y, p3.x, p3.y}};
}

// Cuts the path once against one box. If the path ends inside, everything after the entry is
// dropped; if it only starts inside, everything before the exit is dropped. A path that lies
// wholly inside finds no crossing and comes back unchanged, which keeps transitions between a
// composite's own states whole.
std::vector<PathSegment> clip_one(std::vector<PathSegment> path, const StateLayoutNode& box) {
  if (path.empty() || !std::holds_alternative<MoveTo>(path.front())) return path;
  const auto& m0 = std::get<MoveTo>(path.front());
  P start{m0.x, m0.y};
  std::optional<P> end;
  // A trailing Close is passed over, so the end is that of the last segment that has one.
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    if (!std::holds_alternative<Close>(*it)) { end = end_of(*it); break; }
  if (!end) return path;
  const bool end_in = inside(*end, box), start_in = inside(start, box);
  // With both ends outside, the path is left whole even if it runs across the box.
  if (!end_in && !(start_in && !end_in)) return path;
  P cur = start;
  for (std::size_t i = 1; i < path.size(); ++i) {
    auto seg_end = end_of(path[i]);
    if (!seg_end) continue;
    P from = cur;
    // The position moves on before the type test below, so a quad or arc, which is never cut,
    // still gives the next segment its right start.
    cur = *seg_end;
    const bool is_line = std::holds_alternative<LineTo>(path[i]), is_cubic = std::holds_alternative<CubicTo>(path[i]);
    if (!is_line && !is_cubic) continue;
    const bool a_in = inside(from, box), b_in = inside(*seg_end, box);
    // Looks for the first segment going outside to inside when the path ends in the box, or inside
    // to outside otherwise.
    if (end_in ? (a_in || !b_in) : (!a_in || b_in)) continue;
    if (is_line) {
      auto s = line_crossing(from, *seg_end, box);
      if (!s) continue;
      P x{from.x + (seg_end->x - from.x) * *s, from.y + (seg_end->y - from.y) * *s};
      if (end_in) {
        // Shrinking first drops the later segments, so the crossing becomes the path's new end.
        path.resize(i + 1);
        path[i] = LineTo{x.x, x.y};
      } else {
        // A fresh MoveTo at the crossing stands in for all that came before it; the segments after
        // i are already in absolute positions and are copied as they are.
        std::vector<PathSegment> out{MoveTo{x.x, x.y}, LineTo{seg_end->x, seg_end->y}};
        out.insert(out.end(), path.begin() + static_cast<std::ptrdiff_t>(i) + 1, path.end());
        return out;
      }
      return path;
    }
    const auto c = std::get<CubicTo>(path[i]);
    auto t = cubic_crossing(from, c, box);
    if (!t) continue;
    auto [before, after] = split(from, c, *t);
    if (end_in) {
      path.resize(i + 1);
      path[i] = before;
      return path;
    }
    // The second half needs the split point as its MoveTo, and that is where the first half ends.
    std::vector<PathSegment> out{MoveTo{before.x, before.y}, after};
    out.insert(out.end(), path.begin() + static_cast<std::ptrdiff_t>(i) + 1, path.end());
    return out;
  }
  return path;
}

}  // namespace

std::vector<PathSegment> clip_to_composites(std::vector<PathSegment> path,
                                            const std::vector<const StateLayoutNode*>& composites) {
  // Each cut works on the result of the one before, so order matters. With the outer box first, a
  // path from outside both into a nested box is cut at the outer outline, and its new end is then
  // normally outside the inner box. A path starting within the outer box passes it whole and is
  // cut at the inner one.
  for (const auto* c : composites) path = clip_one(std::move(path), *c);
  return path;
}

}  // namespace clip

namespace {

// Picks a text colour readable on the fill: white below luminance 0.4, black above 0.9, and the
// theme's text colour from 0.4 to 0.9 or without a fill.
Rgba contrast_colour(const ShapeStyle& s, const RenderOptions& o) {
  if (!s.fill) return o.colour(2);
  double l = style::luminance(*s.fill);
  if (l < 0.4) return {255, 255, 255, 255};
  if (l > 0.9) return {0, 0, 0, 255};
  return o.colour(2);
}

Text text_at(double x, double y, const std::string& text, double size, Rgba fill) {
  return Text{TextAnchor::Middle, x, y, text, font_at(size, fill)};
}

}  // namespace

Scene render(const StateLayout& layout, const RenderOptions& o) {
  Scene scene;
  scene.width = layout.width;
  scene.height = layout.height;
  const double b = o.stroke_width;
  const Rgba clear{0, 0, 0, 0};
  // 1. Composite boxes, largest first.
  auto composites = composite_boxes_by_area(layout.nodes);
  for (const auto* n : composites) {
    ShapeStyle s;
    s.fill = o.colour(8);
    s.stroke = o.colour(9);
    s.stroke_width = b;
    // The node's own style goes on after the theme values; the other way round the assignments
    // would overwrite it. The title and its divider keep theme colours.
    if (n->style) style::overlay(s, *n->style);
    scene.push(Rect{n->cx, n->cy, n->width, n->height, 5, 5, s});
    const double top = n->cy - n->height / 2;
    // The title bar is 24 high, so its text is centred at 12 and the divider runs at 24.
    scene.push(text_at(n->cx, top + 12, n->text, o.text_size(1), o.colour(10)));
    Path divider;
    divider.segments = {MoveTo{n->cx - n->width / 2, top + 24}, LineTo{n->cx + n->width / 2, top + 24}};
    divider.style.stroke = o.colour(9);
    divider.style.stroke_width = 1;
    scene.push(std::move(divider));
  }
  // 2. Region frames.
  for (const auto& r : layout.region_boxes) {
    ShapeStyle s;
    s.fill = clear;
    s.stroke = o.colour(18);
    s.stroke_width = 0.5;
    s.dash_array = std::vector<double>{10, 10};
    // Region boxes hold their top left corner while Rect takes a centre: x = 10 with width 80
    // becomes 50.
    scene.push(Rect{r.x + r.width / 2, r.y + r.height / 2, r.width, r.height, 0, 0, s});
  }
  // 3. Transitions.
  std::vector<std::size_t> labelled;
  // Indices are kept rather than edges because label_positions runs parallel to layout.edges.
  // Labels wait until every path is pushed, so no later line is drawn over an earlier label.
  for (std::size_t k = 0; k < layout.edges.size(); ++k) {
    const auto& e = layout.edges[k];
    if (e.points.size() < 2) continue;
    Path path;
    path.segments = clip::clip_to_composites(geometry::basis_curve_through(e.points), composites);
    path.start_marker = MarkerKind::None;
    path.end_marker = MarkerKind::ArrowPoint;
    // Trimming must follow clipping: it makes room for the arrowhead at the path's end, and
    // clipping may have just moved that end to a composite's outline.
    trim_path_for_markers(path.segments, path.start_marker, path.end_marker, b);
    path.style.stroke = o.colour(3);
    path.style.stroke_width = b;
    scene.push(std::move(path));
    if (e.label && k < layout.label_positions.size()) labelled.push_back(k);
  }
  // 4. Transition labels.
  for (auto k : labelled) {
    const auto& lp = layout.label_positions[k];
    style::push_label(scene, lp.x, lp.y, *layout.edges[k].label, layout.edges[k].label_size, o);
  }
  // 5. The other nodes.
  for (const auto& n : layout.nodes) {
    if (n.is_composite) continue;
    switch (n.shape) {
      case StateNodeShape::StartDot: {
        ShapeStyle s;
        s.fill = o.colour(6);
        s.stroke = o.colour(6);
        scene.push(Circle{n.cx, n.cy, n.width / 2, s});
        break;
      }
      case StateNodeShape::EndDot: {
        ShapeStyle ring;
        ring.fill = clear;
        ring.stroke = o.colour(1);
        ring.stroke_width = b;
        scene.push(Circle{n.cx, n.cy, n.width / 2, ring});
        // The disc's radius is 4 less than the ring's, so a width of 20 gives 10 and 6. The width
        // must exceed 8 for the disc to show.
        ShapeStyle disc;
        disc.fill = o.colour(7);
        scene.push(Circle{n.cx, n.cy, n.width / 2 - 4, disc});
        break;
      }
      case StateNodeShape::ForkBar: {
        ShapeStyle s;
        s.fill = o.colour(6);
        s.stroke = o.colour(6);
        scene.push(Rect{n.cx, n.cy, n.width, n.height, 0, 0, s});
        break;
      }
      case StateNodeShape::ChoiceDiamond: {
        ShapeStyle s;
        s.fill = o.colour(0);
        s.stroke = o.colour(1);
        s.stroke_width = b;
        if (n.style) style::overlay(s, *n.style);
        Polygon p;
        // The corners are the midpoints of the node's box sides, in order around the shape: top,
        // right, bottom, left.
        p.points = {{n.cx, n.cy - n.height / 2}, {n.cx + n.width / 2, n.cy}, {n.cx, n.cy + n.height / 2},
                    {n.cx - n.width / 2, n.cy}};
        p.style = s;
        scene.push(std::move(p));
        break;
      }
      case StateNodeShape::HistoryDot: {
        ShapeStyle s;
        s.fill = o.colour(8);
        s.stroke = o.colour(1);
        s.stroke_width = b;
        scene.push(Circle{n.cx, n.cy, n.width / 2, s});
        scene.push(text_at(n.cx, n.cy, "H", o.text_size(2), o.colour(2)));
        break;
      }
      case StateNodeShape::NoteBox: {
        ShapeStyle s;
        s.fill = o.colour(11);
        s.stroke = o.colour(12);
        s.stroke_width = 1;
        scene.push(Rect{n.cx, n.cy, n.width, n.height, 0, 0, s});
        scene.push(text_at(n.cx, n.cy, n.text, o.text_size(2), o.colour(13)));
        break;
      }
      default: {
        ShapeStyle s;
        s.fill = o.colour(0);
        s.stroke = o.colour(1);
        s.stroke_width = b;
        if (n.style) style::overlay(s, *n.style);
        scene.push(Rect{n.cx, n.cy, n.width, n.height, 5, 5, s});
        // The text colour is worked out from s after the overlay, so it follows a custom fill and
        // not the theme's.
        scene.push(text_at(n.cx, n.cy, n.text, o.text_size(1), contrast_colour(s, o)));
        break;
      }
    }
  }
  // 6. Region dividers.
  for (const auto& d : layout.region_dividers) {
    Path p;
    p.segments = {MoveTo{d.x1, d.y1}, LineTo{d.x2, d.y2}};
    p.style.stroke = o.colour(17);
    p.style.stroke_width = 1;
    p.style.dash_array = std::vector<double>{3};
    scene.push(std::move(p));
  }
  return scene;
}

// Gives the same error as run_pipeline for the same text, as both hand on what parse reports. A
// new step that can fail there must be added here too.
std::expected<void, ParseError> check_text(std::string_view masked_text) {
  auto diagram = parse(masked_text);
  if (!diagram) return std::unexpected(diagram.error());
  return {};
}

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  auto diagram = parse(masked_text);
  if (!diagram) return std::unexpected(diagram.error());
  // Layout and drawing return plain values, so parse is the one source of errors. The same options
  // go to both, which keeps measured and drawn sizes in step.
  return render(layout_default(*diagram, options), options);
}

}  // namespace plovex_diagrams::state
