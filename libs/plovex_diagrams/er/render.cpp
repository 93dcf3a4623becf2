// ER drawing: relationship lines with their labels and cardinality marks,
// then the entity boxes with a bold title and striped attribute rows.
#include <cmath>

#include "plovex_diagrams/er/er.h"
#include "plovex_diagrams/geometry.h"

namespace plovex_diagrams::er {

namespace {

// Leaves fill and dashes unset, so the marks stay solid on a dashed relationship line; push_ring()
// adds its own fill.
ShapeStyle mark_style(const RenderOptions& o) {
  ShapeStyle s;
  s.stroke = o.colour(3);
  s.stroke_width = o.stroke_width;
  return s;
}

void push_line(Scene& scene, XY a, XY b, const ShapeStyle& s) {
  Path p;
  p.segments = {MoveTo{a.x, a.y}, LineTo{b.x, b.y}};
  p.style = s;
  scene.push(std::move(p));
}

// The background fill hides the line running under the ring, so the ring must be pushed after the
// line.
void push_ring(Scene& scene, XY c, const RenderOptions& o) {
  ShapeStyle s = mark_style(o);
  s.fill = o.background;
  scene.push(Circle{c.x, c.y, 2, s});
}

}  // namespace

// dir and perp are expected to be unit vectors, with dir leading from the entity out along the
// line. The three toes spread towards the entity: for end (0, 0), dir (1, 0) and perp (0, 1) they
// run from (6.8, 0) to (2, -4), (2, 0) and (2, 4).
void draw_crows_foot(Scene& scene, XY end, XY dir, XY perp, const ShapeStyle& style) {
  const XY apex{end.x + 6.8 * dir.x, end.y + 6.8 * dir.y};
  const XY base{end.x + 2 * dir.x, end.y + 2 * dir.y};
  for (double side : {-4.0, 0.0, 4.0}) push_line(scene, apex, {base.x + side * perp.x, base.y + side * perp.y}, style);
}

// p is the end on the entity's border and q the next point of the route; all marks sit at fixed
// distances from p towards q. For ZeroOrMore the foot's apex is at 6.8 and the ring, centred at
// 9.6 with radius 2, starts at 7.6, so the two do not touch.
void draw_cardinality(Scene& scene, XY p, XY q, Cardinality c, const RenderOptions& o) {
  const double d = std::hypot(q.x - p.x, q.y - p.y);
  // Two points in the same place give no direction and would divide by zero, so that end goes
  // without marks.
  if (d < 1e-6) return;
  const XY u{(q.x - p.x) / d, (q.y - p.y) / d};
  const XY n{-u.y, u.x};
  const ShapeStyle s = mark_style(o);
  auto at = [&](double t) { return XY{p.x + t * u.x, p.y + t * u.y}; };
  auto bar = [&](double t) {
    XY m = at(t);
    push_line(scene, {m.x + 4 * n.x, m.y + 4 * n.y}, {m.x - 4 * n.x, m.y - 4 * n.y}, s);
  };
  switch (c) {
    case Cardinality::ZeroOrOne:
      push_ring(scene, at(4.4), o);
      bar(7.2);
      break;
    case Cardinality::OneOrMore:
      draw_crows_foot(scene, p, u, n, s);
      bar(9.2);
      break;
    case Cardinality::ZeroOrMore:
      draw_crows_foot(scene, p, u, n, s);
      push_ring(scene, at(9.6), o);
      break;
    case Cardinality::ExactlyOne:
    // The value comes from a cast of a stored number, so one outside the enum is drawn as
    // ExactlyOne.
    default:
      bar(2);
      bar(5.2);
      break;
  }
}

// Pushes all relationships before the entities, and within each entity the box before its title,
// header line and rows, since later items cover earlier ones.
Scene render(const ErLayout& layout, const RenderOptions& o) {
  Scene scene;
  scene.width = layout.width;
  scene.height = layout.height;
  const double b = o.stroke_width;
  for (const auto& e : layout.edges) {
    const std::size_t n = e.points.size();
    if (n < 2) continue;
    Path path;
    path.segments = geometry::basis_curve_through(e.points);
    path.style.stroke = o.colour(3);
    path.style.stroke_width = b;
    if (e.kind == static_cast<std::uint8_t>(ErRelationshipKind::NonIdentifying))
      path.style.dash_array = std::vector<double>{6, 4};
    scene.push(std::move(path));
    if (e.label) {
      // build_layout() sets label_at for labelled edges; a layout filled in by hand may leave it
      // out and gets the middle point of the route.
      const XY at = e.label_at ? *e.label_at : e.points[n / 2];
      style::push_label(scene, at.x, at.y, *e.label, e.label_size, o);
    }
    draw_cardinality(scene, e.points[0], e.points[1], static_cast<Cardinality>(e.first_cardinality), o);
    // Goes from the last point back to the one before it, so that these marks too lead away from
    // their entity.
    draw_cardinality(scene, e.points[n - 1], e.points[n - 2], static_cast<Cardinality>(e.second_cardinality), o);
  }
  const double s = o.text_size(1);
  for (const auto& node : layout.nodes) {
    const double L = node.cx - node.width / 2, T = node.cy - node.height / 2;
    // A styled entity is drawn with its style alone: one that names no fill
    // leaves the box unfilled (not filled black, as an SVG shape without a
    // fill would be).
    ShapeStyle box;
    if (node.style) {
      box = *node.style;
      if (!box.fill) box.fill = Rgba{0, 0, 0, 0};
    } else {
      box.fill = o.colour(0);
      box.stroke = o.colour(1);
      box.stroke_width = b;
    }
    scene.push(Rect{node.cx, node.cy, node.width, node.height, 0, 0, box});
    scene.push(Text{TextAnchor::Middle, node.cx, T + node.header_height / 2, node.display_name,
                    font_at(s, o.colour(2), true)});
    if (node.attributes.empty()) continue;
    Path header;
    header.segments = {MoveTo{L, T + node.header_height}, LineTo{L + node.width, T + node.header_height}};
    header.style.stroke = o.colour(1);
    header.style.stroke_width = 0.5;
    scene.push(std::move(header));
    const double E = node.header_height, R = node.row_height;
    for (std::size_t i = 0; i < node.attributes.size(); ++i) {
      const double row = static_cast<double>(i);
      // The border is centred on the box edge, so half its width lies inside. The last row gives
      // up b / 2 in height, and every row b in width, to leave that half visible: with R = 20 and
      // b = 1, three rows are 20, 20 and 19.5 high.
      const double K = i + 1 == node.attributes.size() ? R - b / 2 : R;
      ShapeStyle fill;
      fill.fill = o.colour(i % 2 == 0 ? 0 : 8);
      scene.push(Rect{node.cx, T + E + row * R + K / 2, node.width - b, K, 0, 0, fill});
      // Centred on R rather than K, which keeps the text lines evenly spaced although the last row
      // is shorter. The size must match the 0.85 used when the layout measured the row.
      scene.push(Text{TextAnchor::Start, L + 8, T + E + row * R + R / 2, attribute_row_text(node.attributes[i]),
                      font_at(0.85 * s, o.colour(2))});
    }
  }
  return scene;
}

// Stops after parsing, so an error here is the same one run_pipeline() would give for this text.
std::expected<void, ParseError> check_text(std::string_view masked_text) {
  auto diagram = parse(masked_text);
  if (!diagram) return std::unexpected(diagram.error());
  return {};
}

// Layout and drawing need the same options, since the boxes are measured with the text sizes that
// render() draws with. The direction comes from the text alone; the override is not used.
std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  auto diagram = parse(masked_text);
  if (!diagram) return std::unexpected(diagram.error());
  return render(layout(*diagram, options), options);
}

}  // namespace plovex_diagrams::er
