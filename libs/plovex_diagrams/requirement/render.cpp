// Requirement drawing: relationship arrows with their labels, then one box
// per block with a bold title and centred detail lines.
#include "plovex_diagrams/geometry.h"
#include "plovex_diagrams/requirement/requirement.h"

namespace plovex_diagrams::requirement {

Scene render(const RequirementLayout& layout, const RenderOptions& o) {
  Scene scene;
  scene.width = layout.width;
  scene.height = layout.height;
  const double b = o.stroke_width;
  // Edges are pushed before the boxes, so boxes are painted over any line that reaches them.
  for (const auto& e : layout.edges) {
    const std::size_t n = e.points.size();
    if (n < 2) continue;
    Path path;
    path.segments = geometry::basis_curve_through(e.points);
    path.start_marker = MarkerKind::None;
    path.end_marker = MarkerKind::ArrowPoint;
    // Works on the finished curve, so it must follow the line that fills the segments.
    trim_path_for_markers(path.segments, path.start_marker, path.end_marker, b);
    path.style.stroke = o.colour(3);
    path.style.stroke_width = b;
    if (e.stroke == 2) path.style.dash_array = std::vector<double>{6, 4};
    scene.push(std::move(path));
    if (e.label) {
      const er::XY at = e.label_at ? *e.label_at : e.points[n / 2];
      style::push_label(scene, at.x, at.y, *e.label, e.label_size, o);
    }
  }
  // F and the steps below (8, 0.7, 1 and 0.85) repeat the height sum in layout(). Change them
  // together, or the text leaves its box.
  const double f = o.text_size(1), F = 1.2 * f;
  for (const auto& node : layout.nodes) {
    ShapeStyle s;
    if (node.style) {
      s = *node.style;
    } else {
      s.fill = o.colour(0);
      s.stroke = o.colour(1);
      s.stroke_width = b;
    }
    scene.push(Rect{node.cx, node.cy, node.width, node.height, 3, 3, s});
    // The title line lies 8 + 0.7 F below the top edge. With f = 10, F is 12, so it is at 16.4,
    // the first detail line at 28.4 and the second at 38.6.
    const double y0 = node.cy - node.height / 2 + 8 + 0.7 * F;
    scene.push(Text{TextAnchor::Middle, node.cx, y0, node.display_name, font_at(f, o.colour(2), true)});
    double y = y0 + F;
    for (const auto& line : node.lines) {
      scene.push(Text{TextAnchor::Middle, node.cx, y, line, font_at(o.text_size(2), o.colour(2))});
      y += 0.85 * F;
    }
  }
  return scene;
}

// A parse error is passed on unchanged. The direction argument is unused: the layout takes its
// direction from the diagram text.
std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  auto diagram = parse(masked_text);
  if (!diagram) return std::unexpected(diagram.error());
  return render(layout(*diagram, options), options);
}

}  // namespace plovex_diagrams::requirement
