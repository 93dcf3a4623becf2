// Flowchart drawing: frames (largest first), then every edge, then every
// edge label, then the nodes, each shape followed by its label.
#include <algorithm>
#include <numeric>

#include "plovex_diagrams/flowchart/flowchart.h"
#include "plovex_diagrams/geometry.h"

namespace plovex_diagrams::flowchart {

namespace {
MarkerKind marker_of(EdgeMarker m) {
  switch (m) {
    case EdgeMarker::Arrow: return MarkerKind::ArrowPoint;
    case EdgeMarker::Circle: return MarkerKind::Circle;
    case EdgeMarker::Cross: return MarkerKind::Cross;
    case EdgeMarker::None: return MarkerKind::None;
  }
  return MarkerKind::None;
}

// Picks a text colour that stands out from the fill: white below a luminance of 0.4, black above
// 0.9. In between, both bounds included, and with no fill at all, the palette colour is used.
Rgba label_colour(const ShapeStyle& s, const RenderOptions& o) {
  if (!s.fill) return o.colour(2);
  double l = style::luminance(*s.fill);
  if (l < 0.4) return {255, 255, 255, 255};
  if (l > 0.9) return {0, 0, 0, 255};
  return o.colour(2);
}
}  // namespace

Scene render(const FlowchartLayout& layout, const RenderOptions& options) {
  Scene scene;
  scene.width = layout.width;
  scene.height = layout.height;
  const double b = options.stroke_width;
  // Frames, largest area first; equal areas keep their order.
  std::vector<std::size_t> order(layout.frames.size());
  // Indices are sorted, not frames, because the layout is const. An inner frame is smaller than
  // the one around it, so it is pushed later and not covered.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return layout.frames[x].width * layout.frames[x].height > layout.frames[y].width * layout.frames[y].height;
  });
  for (std::size_t i : order) {
    const auto& f = layout.frames[i];
    Rect r{f.x, f.y, f.width, f.height, 5, 5, {}};
    r.style.stroke_width = 1;
    r.style.fill = options.colour(14);
    r.style.stroke = options.colour(15);
    scene.push(std::move(r));
    if (f.title) {
      // Frames are given by their centre, hence the halves. One of 80 by 40 centred on (100, 50)
      // has its title at (68, 42).
      scene.push(Text{TextAnchor::Start, f.x - f.width / 2 + 8, f.y - f.height / 2 + 12, *f.title,
                      font_at(options.text_size(3), options.colour(16), true)});
    }
  }
  // Edges.
  for (const auto& e : layout.edges) {
    // One point makes no curve. The label loop below doesn't look at the points, so such an edge
    // can still show its label.
    if (e.points.size() < 2) continue;
    Path path;
    path.segments = geometry::basis_curve_through(e.points);
    path.style.stroke_width = e.stroke == EdgeStroke::Thick ? 2 * b + 0.5 : b;
    if (e.stroke == EdgeStroke::Dotted) path.style.dash_array = std::vector<double>{3, 3};
    path.style.stroke = options.colour(3);
    // Goes over the defaults, so the edge's own style wins. It must come before the trim, which
    // depends on the final stroke width.
    if (e.style) style::overlay(path.style, *e.style);
    path.start_marker = marker_of(e.start);
    path.end_marker = marker_of(e.end);
    trim_path_for_markers(path.segments, path.start_marker, path.end_marker, path.style.stroke_width.value_or(b));
    scene.push(std::move(path));
  }
  // Edge labels, after every edge.
  for (std::size_t i = 0; i < layout.edges.size() && i < layout.label_positions.size(); ++i) {
    const auto& e = layout.edges[i];
    const auto& pos = layout.label_positions[i];
    // Positions match edges by index, and an entry may be empty. The loop bound also covers a list
    // of positions shorter than the edges.
    if (!e.label || !pos) continue;
    style::push_label(scene, pos->x, pos->y, *e.label, e.label_size, options);
  }
  // Nodes.
  for (const auto& n : layout.nodes) {
    ShapeStyle s;
    s.stroke_width = b;
    s.fill = options.colour(0);
    s.stroke = options.colour(1);
    // Must come before label_colour, which judges the fill actually drawn.
    if (n.style) style::overlay(s, *n.style);
    draw_shape(scene, n.shape, n.x, n.y, n.width, n.height, s);
    Point lp = label_point(n.shape, n.x, n.y, n.width);
    scene.push(Text{TextAnchor::Middle, lp.x, lp.y, n.label, font_at(options.text_size(1), label_colour(s, options))});
  }
  return scene;
}

// Parses, lays out and draws in one call. A parse error is handed back unchanged, before any
// layout is done.
std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override) {
  auto diagram = parse(masked_text);
  if (!diagram) return std::unexpected(diagram.error());
  bool horizontal = diagram->direction == Direction::LR || diagram->direction == Direction::RL;
  // Only horizontal diagrams are turned; others keep their direction. kNoDirectionOverride and all
  // values above it mean no override.
  if (direction_override < kNoDirectionOverride && horizontal)
    diagram->direction = static_cast<Direction>(direction_override);
  return render(layout_with_metrics(*diagram, options, kDefaultMetrics), options);
}

}  // namespace plovex_diagrams::flowchart
