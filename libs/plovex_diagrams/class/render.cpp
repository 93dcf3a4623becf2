// Class drawing: namespace frames (largest first), relations with markers,
// labels and cardinalities, then one three-compartment box per class.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "plovex_diagrams/class/class_diagram.h"
#include "plovex_diagrams/geometry.h"

namespace plovex_diagrams::class_diagram {

namespace {

// The result is used for both ends of a relation, so each end gets its marker independently of the
// other.
MarkerKind marker_of(RelationEnd e) {
  switch (e) {
    case RelationEnd::Extension: return MarkerKind::ArrowBarb;
    case RelationEnd::Composition: return MarkerKind::Composition;
    case RelationEnd::Aggregation: return MarkerKind::Aggregation;
    case RelationEnd::Arrow: return MarkerKind::ArrowPoint;
    case RelationEnd::Lollipop: return MarkerKind::Circle;
    case RelationEnd::None: break;
  }
  return MarkerKind::None;
}

void draw_cardinality(Scene& scene, er::XY at, const std::string& text, double size, Rgba fill) {
  scene.push(Text{TextAnchor::Start, at.x, at.y, text, font_at(size, fill)});
}

// Separates the compartments of a class box. It uses the default outline colour, so a class style
// that changes the box stroke does not affect it.
void divider(Scene& scene, double left, double right, double y, const RenderOptions& o) {
  Path p;
  p.segments = {MoveTo{left, y}, LineTo{right, y}};
  p.style.stroke = o.colour(1);
  p.style.stroke_width = 0.5;
  scene.push(std::move(p));
}

}  // namespace

Scene render(const ClassLayout& layout, const RenderOptions& o) {
  Scene scene;
  scene.width = layout.width;
  scene.height = layout.height;
  const double b = o.stroke_width;
  // 1. Namespaces, largest first.
  std::vector<std::size_t> order(layout.namespaces.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts indices because the layout is const. Large frames go first so that a smaller frame
  // nested inside is not covered by its parent's fill; the stable sort keeps frames of equal area
  // in layout order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    const auto& a = layout.namespaces[x];
    const auto& c = layout.namespaces[y];
    return a.width * a.height > c.width * c.height;
  });
  for (auto i : order) {
    const auto& ns = layout.namespaces[i];
    ShapeStyle s;
    s.fill = o.colour(14);
    s.stroke = o.colour(15);
    s.stroke_width = 1;
    scene.push(Rect{ns.cx, ns.cy, ns.width, ns.height, 5, 5, s});
    // Positions are centres, so half the size is subtracted to reach the corner. With cx 100 and
    // width 80 the left edge is 60 and the caption starts at 68.
    scene.push(Text{TextAnchor::Start, ns.cx - ns.width / 2 + 8, ns.cy - ns.height / 2 + 12, ns.name,
                    font_at(o.text_size(3), o.colour(16), true)});
  }
  // 2. Relations.
  for (const auto& r : layout.relations) {
    const std::size_t n = r.points.size();
    // A curve needs two points. Without them the relation is skipped entirely, including its label
    // and cardinalities.
    if (n < 2) continue;
    Path path;
    path.segments = geometry::basis_curve_through(r.points);
    path.start_marker = marker_of(r.from_end);
    path.end_marker = marker_of(r.to_end);
    // Needs both markers set beforehand, and must come before the path is moved into the scene.
    trim_path_for_markers(path.segments, path.start_marker, path.end_marker, b);
    path.style.stroke = o.colour(3);
    path.style.stroke_width = b;
    if (r.stroke == 2) path.style.dash_array = std::vector<double>{6, 4};
    scene.push(std::move(path));
    if (r.label) {
      // Falls back to the middle route point when the layout gives no label position: with five
      // points that is index 2.
      const er::XY at = r.label_at ? *r.label_at : r.points[n / 2];
      style::push_label(scene, at.x, at.y, *r.label, r.label_size, o);
    }
    // Drawn only when both the text and a position for it exist.
    if (r.from_cardinality && r.from_cardinality_at)
      draw_cardinality(scene, *r.from_cardinality_at, *r.from_cardinality, o.text_size(4), o.colour(4));
    if (r.to_cardinality && r.to_cardinality_at)
      draw_cardinality(scene, *r.to_cardinality_at, *r.to_cardinality, o.text_size(4), o.colour(4));
  }
  // 3. Classes.
  const double g = o.text_size(1), a = o.text_size(4);
  // Boxes come after the relations, so a line that runs under a class is covered by the box fill.
  for (const auto& c : layout.classes) {
    const double L = c.cx - c.width / 2, T = c.cy - c.height / 2;
    ShapeStyle s;
    // A style sets only what it names; the rest keeps the defaults.
    s.fill = o.colour(0);
    s.stroke = o.colour(1);
    s.stroke_width = b;
    if (c.style) {
      style::overlay(s, *c.style);
      s.classes = c.style->classes;
    }
    scene.push(Rect{c.cx, c.cy, c.width, c.height, 3, 3, s});
    // Running vertical position, moved down by each row. Nothing here compares it with the box
    // height, so a change to these steps must agree with the height the layout computed.
    double y = T;
    for (const auto& ann : c.annotations) {
      // Text is placed by its baseline, hence a step before and after it. Each annotation takes
      // 1.3 times its text size: at size 10 the baseline is 8 below the current position and the
      // next row starts at 13.
      y += 0.8 * a;
      scene.push(Text{TextAnchor::Middle, c.cx, y, "<<" + ann + ">>", font_at(a, o.colour(2))});
      y += 0.5 * a;
    }
    std::string header = c.display_name;
    // The stored generic has no outer tildes, so the outer brackets are added here and the inner
    // ones come from the conversion.
    if (c.generic) header += "<" + generic_to_angle_brackets(*c.generic) + ">";
    scene.push(Text{TextAnchor::Middle, c.cx, y + 0.8 * g, header, font_at(g, o.colour(2), true)});
    y += 0.8 * g + 0.5 * g;
    divider(scene, L, L + c.width, y, o);
    // Captures y by reference, so each call moves the position on for whatever follows. An empty
    // list adds no height; three members at size 10 add 4 + 3 * 12 = 40.
    auto members = [&](const std::vector<ClassMember>& list) {
      if (list.empty()) return;
      y += 4;
      for (const auto& m : list) {
        scene.push(Text{TextAnchor::Start, L + 8, y + 0.84 * g, member_label(m), font_at(g, o.colour(2))});
        y += 1.2 * g;
      }
    };
    members(c.attributes);
    // Applied even without attributes, which keeps the two dividers from falling on the same line.
    y += 4;
    divider(scene, L, L + c.width, y, o);
    members(c.methods);
  }
  return scene;
}

// Runs the parser alone and drops the diagram, so errors that could arise during layout or drawing
// are not looked for.
std::expected<void, ParseError> check_text(std::string_view masked_text) {
  auto diagram = parse(masked_text);
  if (!diagram) return std::unexpected(diagram.error());
  return {};
}

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  auto diagram = parse(masked_text);
  if (!diagram) return std::unexpected(diagram.error());
  // Layout and drawing get the same options, since the text sizes used for drawing must match
  // those the boxes were measured with.
  return render(layout_with_options(*diagram, options), options);
}

}  // namespace plovex_diagrams::class_diagram
