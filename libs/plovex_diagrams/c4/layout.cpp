// The C4 element layout: one cell size for all elements, three to a row;
// loose elements first, then one band per boundary with its frame.
#include <algorithm>
#include <cmath>

#include "plovex_diagrams/c4/c4.h"
#include "plovex_diagrams/geometry.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams {

// Turns a C4 diagram into boxes. Every element is measured first, and the largest width and height
// become the one cell that all of them are placed with; the gap grows to fit the largest
// relationship label. The layout then moves a single y cursor down the page, so the loose elements
// must be placed before the boundary bands that continue from it. Frames and their labels go into
// the same positions map as the elements, told apart by key prefixes that the relationship routing
// looks up again.
std::string replace_with_line_feed(std::string_view text, std::string_view pattern) {
  // An empty pattern would match at i without moving it on, and the loop below would never end.
  if (pattern.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  for (;;) {
    std::size_t at = text.find(pattern, i);
    if (at == std::string_view::npos) break;
    out.append(text.substr(i, at - i));
    out.push_back('\n');
    i = at + pattern.size();
  }
  out.append(text.substr(i));
  return out;
}

}  // namespace plovex_diagrams

namespace plovex_diagrams::c4 {

std::vector<C4TextLine> element_text_lines(const C4Element& e, const RenderOptions& o) {
  std::vector<C4TextLine> lines;
  lines.push_back(C4TextLine{e.label, font_at(o.text_size(3), std::nullopt, true)});
  if (e.technology) lines.push_back(C4TextLine{"[" + *e.technology + "]", font_at(o.text_size(4), o.colour(23))});
  if (e.description) lines.push_back(C4TextLine{*e.description, font_at(o.text_size(5), o.colour(23))});
  return lines;
}

TextSize label_size(std::string_view text, const TextFont& font) {
  std::string t = replace_with_line_feed(text, "<br/>");
  t = replace_with_line_feed(t, "<br />");
  t = replace_with_line_feed(t, "<br>");
  // The width is the larger of the text as written and its Latin proxy; the height comes from the
  // text as written.
  TextSize a = measure_text(t, kDefaultMetrics, font.size);
  TextSize b = measure_text(tokens::latin_proxy_text(t), kDefaultMetrics, font.size);
  return TextSize{geometry::max_first(a.width, b.width), a.height};
}

TextSize element_size(const C4Element& e, const RenderOptions& o) {
  auto lines = element_text_lines(e, o);
  double widest = 0, text_height = 0;
  for (const auto& l : lines) {
    TextSize s = label_size(l.text, l.font);
    widest = std::max(widest, s.width);
    text_height += s.height;
  }
  // The label line is always there, so the subtraction cannot wrap; three lines add 8 units.
  text_height += 4 * static_cast<double>(lines.size() - 1);
  double width = 40 + widest;
  // Routing narrows a database box to 0.7 of its cell, so the width is scaled up first: text 100
  // wide needs 140, becomes 200, and 0.7 of that is 140 again.
  if (e.shape == C4ElementShape::Database) width /= 0.7;
  width = std::max(width, 160.0);
  double height = std::max(100.0, (e.shape == C4ElementShape::Person ? 28 : 0) + text_height + 32);
  return TextSize{width, height};
}

void place_grid(const std::vector<C4Element>& elements, const std::vector<std::size_t>& indices, double left_x,
                double& current_y, C4Positions& positions, double& right_edge, C4Size cell, C4Size gap) {
  std::size_t n = indices.size();
  // One column for an empty list keeps the divisions below from dividing by zero; current_y then
  // stays as it was.
  std::size_t columns = n == 0 ? 1 : std::min<std::size_t>(3, n);
  for (std::size_t i = 0; i < n; ++i) {
    double column = static_cast<double>(i % columns), row = static_cast<double>(i / columns);
    double cx = left_x + column * (cell.width + gap.width) + cell.width / 2;
    double cy = current_y + row * (cell.height + gap.height) + cell.height / 2;
    positions[elements[indices[i]].alias] = C4Box{cx, cy, cell.width, cell.height};
    right_edge = std::max(right_edge, cx + cell.width / 2);
  }
  // Rounds the rows up and keeps a gap after the last one: 4 elements in 3 columns take 2 rows.
  current_y += (cell.height + gap.height) * static_cast<double>((n + columns - 1) / columns);
}

C4Layout layout(const C4Diagram& d, const RenderOptions& o) {
  C4Layout out;
  out.cell = C4Size{160, 100};
  for (const auto& e : d.elements) {
    TextSize s = element_size(e, o);
    out.cell.width = std::max(out.cell.width, s.width);
    out.cell.height = std::max(out.cell.height, s.height);
  }
  out.gap = C4Size{40, 40};
  if (!d.relationships.empty()) {
    TextFont font = font_at(o.text_size(4), o.colour(25));
    double w = 0, h = 0;
    for (const auto& r : d.relationships) {
      std::string text = r.technology ? r.label + " [" + *r.technology + "]" : r.label;
      TextSize s = label_size(text, font);
      // The same padding as the label boxes get in routing: a 100 by 20 label gives a gap of 152
      // by 68.
      w = std::max(w, s.width + 12);
      h = std::max(h, s.height + 8);
    }
    out.gap = C4Size{std::max(w + 40, 30.0), std::max(h + 40, 30.0)};
  }
  double y = 30;
  if (d.title) y += 1.2 * o.text_size(6) + 18;

  std::vector<std::size_t> loose;
  for (std::size_t i = 0; i < d.elements.size(); ++i)
    if (!d.elements[i].boundary) loose.push_back(i);
  double right = 0;
  place_grid(d.elements, loose, 30, y, out.positions, right, out.cell, out.gap);

  TextFont boundary_font = font_at(o.text_size(2), std::nullopt);
  for (const auto& b : d.boundaries) {
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < d.elements.size(); ++i)
      if (d.elements[i].boundary == b.id) members.push_back(i);
    // A boundary without direct members gets no frame and takes no height.
    if (members.empty()) continue;
    double y0 = y;
    double band = label_size(b.label, boundary_font).height + 16;
    y = y0 + band;
    place_grid(d.elements, members, 46, y, out.positions, right, out.cell, out.gap);
    double bottom = y + 16;
    y = bottom;
    // The frame runs from x = 30 to 16 past the furthest right edge of any element placed so far,
    // loose ones included.
    double fw = right - 30 + 16, fh = bottom - y0;
    out.positions["__boundary_" + b.id] = C4Box{30 + fw / 2, y0 + fh / 2, fw, fh};
    // A point, not a box: the left end of the label, which routing widens by the measured text.
    out.positions["__blabel_" + b.id] = C4Box{38, y0 + band / 2, 0, 0};
  }
  return out;
}

}  // namespace plovex_diagrams::c4
