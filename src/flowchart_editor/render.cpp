/*
 * Renders diagram text to an SVG off the editor's thread and installs the result in the editor.
 * request_render takes a snapshot of the text and starts a debounced job, render_flowchart builds
 * the picture, and apply_render_result stores it or reports the error. Visual jobs also carry the
 * layout, the flattened routes and the edge index of each connection, which make the canvas
 * pickable; other jobs carry only the image and its size. render_generation ties the steps
 * together, so a result is applied only if no newer request has been made.
 */
#include "flowchart_editor/render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "flowchart_editor/flowchart_editor.h"
#include "flowchart_editor/render_task.h"
#include "mermaid_export/mermaid_export.h"
#include "plovex_diagrams/geometry.h"
#include "plovex_diagrams/svg_writer.h"

namespace flowchart_editor {

namespace {

namespace pf = plovex_diagrams::flowchart;

constexpr double kFlattenTolerance = 0.1;
constexpr int kMaxSubdivision = 12;

// The flowchart editor's engine options: the built-in palette, no font
// family, its own text sizes.
plovex_diagrams::RenderOptions editor_render_options(bool dark) {
  plovex_diagrams::RenderOptions options = mermaid_export::theme_render_options(dark);
  options.font_family.reset();
  options.font_sizes = {18, 18, 13, 11, 9, 16};
  options.stroke_width = 1.5;
  options.padding = 20;
  return options;
}

std::string error_message(std::string_view source, const plovex_diagrams::ParseError& error) {
  return mermaid_export::diagnostic_line(mermaid_export::diagnostic_from_error(source, error));
}

double distance_to_segment(DiagramPoint p, DiagramPoint a, DiagramPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

DiagramPoint mid(DiagramPoint a, DiagramPoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Appends the curve from p0 to p3 without its start point, which must already be the last point in
// out. Distances are taken to the segment, not to an endless line, so control points lying beyond
// the ends also force a split. When both control points are within the tolerance the whole curve
// is too, because it stays inside the hull of its four points.
void flatten_cubic(DiagramPoint p0, DiagramPoint p1, DiagramPoint p2, DiagramPoint p3, int depth, Polyline& out) {
  if (depth >= kMaxSubdivision ||
      (distance_to_segment(p1, p0, p3) <= kFlattenTolerance && distance_to_segment(p2, p0, p3) <= kFlattenTolerance)) {
    out.push_back(p3);
    return;
  }
  // Repeated midpoints split the curve into two halves that meet at m. For (0,0), (0,4), (4,4),
  // (4,0) they give a (0,2), b (2,4), c (4,2), d (1,3), e (3,3) and m (2,3).
  const DiagramPoint a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
  const DiagramPoint d = mid(a, b), e = mid(b, c);
  const DiagramPoint m = mid(d, e);
  flatten_cubic(p0, a, d, m, depth + 1, out);
  flatten_cubic(m, e, c, p3, depth + 1, out);
}

RenderResult render_visual(const FlowchartRenderJob& job) {
  const plovex_diagrams::RenderOptions options = editor_render_options(job.dark);
  auto diagram = pf::parse(job.source);
  if (!diagram) return std::unexpected(error_message(job.source, diagram.error()));
  pf::FlowchartLayout layout = pf::layout(*diagram, options);
  const plovex_diagrams::Scene scene = pf::render(layout, options);
  RenderedFlowchart out;
  out.svg = plovex_diagrams::svg_writer::write_svg(
      plovex_diagrams::svg_writer::SvgParams{kRenderPadding, 1.5, options.palette[3]}, scene, options);
  // The margin counts on both sides, so a layout 200 units wide gives an image 232 wide. hit_test
  // subtracts the same kRenderPadding, so the two must change together.
  out.size = {static_cast<float>(layout.width + 2 * kRenderPadding),
              static_cast<float>(layout.height + 2 * kRenderPadding)};
  auto edges = match_connections(layout.edges, diagram->edges);
  // One unmatched connection fails the whole render, since later rows would otherwise point at the
  // wrong edges.
  if (!edges) return std::unexpected(std::string(kUnmatchedConnection));
  out.connection_edges = std::move(*edges);
  out.connection_paths.reserve(layout.edges.size());
  for (const pf::LaidOutEdge& connection : layout.edges) out.connection_paths.push_back(flatten_route(connection.points));
  // The layout is moved last because the matching and the flattening above still read its edges.
  out.layout = std::move(layout);
  return out;
}

// Leaves the layout and the connection lists empty, which makes hit_test answer nothing for such a
// picture.
RenderResult render_document_style(const FlowchartRenderJob& job) {
  auto svg = mermaid_export::render_svg_with_theme(job.source, job.dark);
  if (!svg) return std::unexpected(mermaid_export::diagnostic_line(svg.error()));
  RenderedFlowchart out;
  // The size is read from the SVG before the text is moved into the result; without a usable view
  // box the fallback size stands in.
  out.size = mermaid_export::svg_view_box_size(*svg).value_or(
      std::pair<float, float>{mermaid_export::kFallbackWidth, mermaid_export::kFallbackHeight});
  out.svg = std::move(*svg);
  return out;
}

}  // namespace

RenderResult render_flowchart(const FlowchartRenderJob& job) {
  return job.visual ? render_visual(job) : render_document_style(job);
}

std::optional<std::vector<std::uint64_t>> match_connections(const std::vector<pf::LaidOutEdge>& connections,
                                                            const std::vector<pf::FlowEdge>& edges) {
  // The layout shows labels with their line-break tags as line feeds.
  std::vector<std::optional<std::string>> labels;
  labels.reserve(edges.size());
  for (const pf::FlowEdge& edge : edges)
    labels.push_back(edge.label ? std::optional<std::string>(pf::edge_label_text(*edge.label)) : std::nullopt);
  // Each edge may be used once, so parallel edges stay distinct: with two identical A to B edges,
  // the first connection takes index 0 and the second index 1.
  std::vector<bool> taken(edges.size(), false);
  std::vector<std::uint64_t> out;
  out.reserve(connections.size());
  for (const pf::LaidOutEdge& connection : connections) {
    bool found = false;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      if (taken[i] || edges[i].from != connection.from || edges[i].to != connection.to) continue;
      // Both sides are optionals, so a missing label equals only another missing label, not an
      // empty one.
      if (labels[i] != connection.label) continue;
      taken[i] = true;
      out.push_back(i);
      found = true;
      break;
    }
    if (!found) return std::nullopt;
  }
  return out;
}

Polyline flatten_route(const std::vector<DiagramPoint>& points) {
  Polyline out;
  for (const plovex_diagrams::PathSegment& segment : plovex_diagrams::geometry::basis_curve_through(points)) {
    if (const auto* move = std::get_if<plovex_diagrams::MoveTo>(&segment)) {
      out.push_back({move->x, move->y});
    } else if (const auto* line = std::get_if<plovex_diagrams::LineTo>(&segment)) {
      out.push_back({line->x, line->y});
    } else if (const auto* cubic = std::get_if<plovex_diagrams::CubicTo>(&segment)) {
      // A curve needs the previous point as its start, so one that comes before any move or line
      // is skipped.
      if (out.empty()) continue;
      flatten_cubic(out.back(), {cubic->x1, cubic->y1}, {cubic->x2, cubic->y2}, {cubic->x, cubic->y}, 0, out);
    }
  }
  return out;
}

std::optional<DiagramPoint> polyline_midpoint(const Polyline& points) {
  if (points.empty()) return std::nullopt;
  if (points.size() == 1) return points.front();
  double total = 0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    total += std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
  // Walks half the total length along the segments. For (0,0), (10,0), (10,4) the total is 14 and
  // half is 7, which falls in the first segment at t = 0.7, giving (7,0).
  double remaining = total / 2;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const double length = std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
    // Repeated points would otherwise lead to a division of 0 by 0.
    if (length <= 0) continue;
    if (remaining <= length) {
      const double t = remaining / length;
      return DiagramPoint{points[i].x + t * (points[i + 1].x - points[i].x),
                          points[i].y + t * (points[i + 1].y - points[i].y)};
    }
    remaining -= length;
  }
  // Reached when all the points coincide, as every segment was then skipped.
  return points.front();
}

// ---- The editor's side -----------------------------------------------------------

void FlowchartEditor::request_render(ui::Context<FlowchartEditor>& cx) {
  // Raising the counter first makes any earlier request outdated, even one whose build is already
  // running.
  const std::uint64_t generation = ++render_generation;
  render_pending = true;
  hover = CanvasItem::nothing();
  render_error.reset();
  source_surface.update(cx.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
    if (m.error_marker) m.set_error_marker(std::nullopt, c);
  });
  // The job owns copies of its inputs, so edits made during the delay or the build cannot change
  // what it renders.
  FlowchartRenderJob job{source, model.has_value(), dark};
  render_task = cx.spawn([job = std::move(job), generation](ui::WeakEntity<FlowchartEditor> self,
                                                            ui::AsyncApp async) mutable -> ui::Task<void> {
    return debounced_build(
        std::move(self), std::move(async), std::chrono::milliseconds(kRenderDelayMs), std::move(job),
        [](const FlowchartRenderJob& j) { return render_flowchart(j); },
        [generation](const FlowchartEditor& e) { return e.is_current_generation(generation); },
        [generation](FlowchartEditor& e, RenderResult result, ui::Context<FlowchartEditor>& c) {
          e.apply_render_result(std::move(result), generation, c);
        });
  });
}

void FlowchartEditor::apply_render_result(RenderResult result, std::uint64_t generation,
                                          ui::Context<FlowchartEditor>& cx) {
  // debounced_build checks this before it starts building, but a new request can arrive during the
  // build, so it is checked again here.
  if (!is_current_generation(generation)) return;  // a newer render is on its way
  render_pending = false;
  if (!result) {
    // A message that names no line gives no marker, and passing that on leaves the source surface
    // without one. The marker copies the message here because the error text is moved into
    // render_error below.
    std::optional<source_editor::ErrorMarker> marker = source_editor::error_line_of_message(result.error());
    if (marker) marker->message = result.error();
    source_surface.update(cx.app(), [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
      m.set_error_marker(marker, c);
    });
    render_error = std::move(result.error());
    cx.notify();
    return;
  }
  // The new picture replaces the old one as a whole, so rows, paths and layout never mix two
  // renders. render_error needs no reset here, as request_render has already cleared it.
  FlowchartRender next;
  next.connection_edges = std::move(result->connection_edges);
  next.connection_paths = std::move(result->connection_paths);
  next.layout = std::move(result->layout);
  next.image = ui::ImageSource::svg(std::move(result->svg));
  next.size = result->size;
  render = std::move(next);
  // Runs after render is assigned, so the view is adjusted with the new picture in place.
  if (auto_fit)
    fit_render();
  else
    reveal_selection();
  cx.notify();
}

}  // namespace flowchart_editor
