// The C4 renderer: layout, relationship placement, a shift to the margins,
// then the layers title, boundaries, relationship lines, elements, labels.
#include <algorithm>
#include <cmath>

#include "plovex_diagrams/c4/c4.h"

namespace plovex_diagrams::c4 {

namespace {

// Turns a parsed C4 diagram into a scene of drawing items, or passes on the error that stopped it.
// run_pipeline guards and parses the text, then render works in three passes: it gets boxes and
// routes in layout coordinates, measures their common extent, and shifts both by one offset before
// pushing items. The measuring must come before the shift, and the shift before any drawing,
// because draw_element and the loops in render use the coordinates as they stand.
constexpr Rgba kBoundaryColour{0x44, 0x72, 0xC4, 255};
constexpr Rgba kPersonColour{0x08, 0x64, 0xA4, 255};
constexpr Rgba kExternalColour{0x80, 0x80, 0x80, 255};

// Mixes 10% of the colour with 90% white, so 0 becomes 229 and 255 stays 255; 0x44 (68) gives
// 236.3, cut to 236.
Rgba tint(const Rgba& c) {
  auto ch = [](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(v * 0.1 + 229.5, 0.0, 255.0));
  };
  return Rgba{ch(c.r), ch(c.g), ch(c.b), 255};
}

ShapeStyle style(std::optional<double> width, std::optional<Rgba> fill, std::optional<Rgba> stroke) {
  ShapeStyle s;
  s.stroke_width = width;
  s.fill = fill;
  s.stroke = stroke;
  return s;
}

void draw_element(Scene& scene, const C4Element& e, const C4Box& cell, const RenderOptions& o) {
  // External wins over Person for the colour, so an external person is grey but still gets the
  // head circle and the lowered text below.
  Rgba outline = e.external ? kExternalColour : e.shape == C4ElementShape::Person ? kPersonColour : kBoundaryColour;
  ShapeStyle s = style(1.5, tint(outline), outline);
  double cx = cell.cx, cy = cell.cy, cw = cell.width, ch = cell.height;
  // The corner radius 0.35 * cw is half the drawn width of 0.7 * cw, so the top and bottom edges
  // become full curves, 8 deep.
  if (e.shape == C4ElementShape::Database) scene.push(Rect{cx, cy, 0.7 * cw, ch, 0.35 * cw, 8, s});
  else scene.push(Rect{cx, cy, cw, ch, 4, 4, s});
  if (e.shape == C4ElementShape::Person)
    scene.push(Circle{cx, cy - ch / 2 + 14, 10, style(std::nullopt, outline, std::nullopt)});
  auto lines = element_text_lines(e, o);
  std::vector<double> heights;
  double block = 0;
  for (const auto& l : lines) {
    heights.push_back(label_size(l.text, l.font).height);
    block += heights.back();
  }
  // Gaps of 4 lie only between lines. Heights 16 and 12 give a block of 32; with cy at 100 the
  // text starts at 84 and the lines are centred on 92 and 110.
  block += 4 * static_cast<double>(lines.size() - 1);
  // A person's text moves down by 14 to make room for the head, which ends 24 below the top edge.
  double top = cy + (e.shape == C4ElementShape::Person ? 14 : 0) - block / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextFont f = lines[i].font;
    if (i == 0) f.fill = outline;
    scene.push(Text{TextAnchor::Middle, cx, top + heights[i] / 2, lines[i].text, f});
    top += heights[i] + 4;
  }
}

}  // namespace

Scene render(const C4Diagram& d, const RenderOptions& o) {
  Scene scene;
  // With no elements a title or boundary is not drawn either. Going on with nothing to measure
  // would leave min_x infinite and spoil the shift.
  if (d.elements.empty()) {
    scene.width = 100;
    scene.height = 50;
    return scene;
  }
  C4Layout lay = layout(d, o);
  // One map holds element boxes under their alias, and boundary frames and label anchors under
  // prefixed ids, so the shift through this reference moves all three.
  C4Positions& positions = lay.positions;
  std::vector<C4RelationshipRoute> routes = route_relationships(positions, d, o);

  const TextFont title_font = font_at(o.text_size(6), o.colour(2), true);
  const TextFont boundary_font = font_at(o.text_size(2), kBoundaryColour, true);
  TextSize title_size{};
  if (d.title) title_size = label_size(*d.title, title_font);
  // A title 20 high fills 30 to 50 and the content starts at 68, which leaves a gap of 18.
  double top_margin = d.title ? title_size.height + 18 + 30 : 30;

  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x, max_x = 0, max_y = 0;
  auto take = [&](const C4Box& b) {
    min_x = std::min(min_x, b.left());
    min_y = std::min(min_y, b.top());
    max_x = std::max(max_x, b.right());
    max_y = std::max(max_y, b.bottom());
  };
  for (const auto& [key, box] : positions) take(box);
  for (const auto& r : routes) {
    take(r.label);
    for (const auto& p : r.points) take(C4Box{p.x, p.y, 0, 0});
  }
  for (const auto& b : d.boundaries) {
    auto it = positions.find("__blabel_" + b.id);
    if (it == positions.end()) continue;
    TextSize s = label_size(b.label, boundary_font);
    // The anchor marks where the text starts, so the measured box is centred half a width to its
    // right.
    take(C4Box{it->second.cx + s.width / 2, it->second.cy, s.width, s.height});
  }

  // Puts the leftmost extent at 30 and the topmost at top_margin: a min_x of -12 gives a shift of
  // 42.
  const double sx = 30 - min_x, sy = top_margin - min_y;
  for (auto& [key, box] : positions) {
    box.cx += sx;
    box.cy += sy;
  }
  for (auto& r : routes) {
    r.label.cx += sx;
    r.label.cy += sy;
    for (auto& p : r.points) {
      p.x += sx;
      p.y += sy;
    }
  }
  // A title wider than the content widens the scene and keeps 30 on both sides; the content stays
  // at the left margin.
  scene.width = std::max(max_x + sx + 30, d.title ? title_size.width + 60 : 60);
  scene.height = max_y + sy + 30;

  scene.items.reserve(1 + 2 * d.boundaries.size() + 3 * routes.size() + 5 * d.elements.size());
  if (d.title) scene.push(Text{TextAnchor::Middle, scene.width / 2, 30 + title_size.height / 2, *d.title, title_font});
  for (const auto& b : d.boundaries) {
    auto frame = positions.find("__boundary_" + b.id);
    if (frame != positions.end()) {
      // The fill has zero alpha, so a frame does not hide another one that it encloses.
      ShapeStyle s = style(1.5, Rgba{0, 0, 0, 0}, kBoundaryColour);
      s.dash_array = std::vector<double>{7, 5};
      const C4Box& f = frame->second;
      scene.push(Rect{f.cx, f.cy, f.width, f.height, 4, 4, s});
    }
    auto anchor = positions.find("__blabel_" + b.id);
    if (anchor != positions.end())
      scene.push(Text{TextAnchor::Start, anchor->second.cx, anchor->second.cy, b.label, boundary_font});
  }
  for (const auto& r : routes) {
    Path p;
    p.end_marker = MarkerKind::ArrowPoint;
    p.style = style(1.2, std::nullopt, o.colour(22));
    // The arrowhead sits at the end of the path, so the order of the points decides which way the
    // relationship points.
    for (std::size_t i = 0; i < r.points.size(); ++i) {
      if (i == 0) p.segments.push_back(MoveTo{r.points[i].x, r.points[i].y});
      else p.segments.push_back(LineTo{r.points[i].x, r.points[i].y});
    }
    scene.push(std::move(p));
  }
  for (const auto& e : d.elements) {
    auto it = positions.find(e.alias);
    if (it != positions.end()) draw_element(scene, e, it->second, o);
  }
  const TextFont label_font = font_at(o.text_size(4), o.colour(25));
  // Alpha is forced to 255 so that the label's box fully covers the line running beneath it.
  const Rgba label_fill{o.colour(5).r, o.colour(5).g, o.colour(5).b, 255};
  for (const auto& r : routes) {
    scene.push(Rect{r.label.cx, r.label.cy, r.label.width, r.label.height, 3, 3, style(std::nullopt, label_fill, std::nullopt)});
    scene.push(Text{TextAnchor::Middle, r.label.cx, r.label.cy, r.text, label_font});
  }
  return scene;
}

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  // This check runs first, so its error is the one reported even when the text would also fail to
  // parse.
  if (auto check = check_unsupported(masked_text); !check) return std::unexpected(check.error());
  auto diagram = parse(masked_text);
  if (!diagram) return std::unexpected(diagram.error());
  return render(*diagram, options);
}

}  // namespace plovex_diagrams::c4
