// Ishikawa reader and renderer.
#include "plovex_diagrams/ishikawa/ishikawa.h"

#include <algorithm>
#include <cmath>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::ishikawa {

namespace {

std::size_t leading_space_bytes(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t next = i;
    if (!tokens::is_unicode_whitespace(next_code_point(line, next))) break;
    i = next;
  }
  return i;
}

ParseError at_start(std::string_view text) {
  return ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, 1, text);
}

Path segment(double x1, double y1, double x2, double y2, Rgba colour, double width) {
  Path p;
  p.segments = {MoveTo{x1, y1}, LineTo{x2, y2}};
  p.style.stroke = colour;
  p.style.stroke_width = width;
  return p;
}

}  // namespace

std::size_t IshikawaNode::descendant_count() const {
  std::size_t n = children.size();
  for (const auto& c : children) n += c.descendant_count();
  return n;
}

std::pair<IshikawaNode, std::size_t> build_node(const std::vector<IshikawaItem>& items, std::size_t p, std::size_t d) {
  IshikawaNode node;
  node.label = items[p].text;
  ++p;
  while (p < items.size() && items[p].level > d) {
    if (items[p].level == d + 1) {
      auto [child, next] = build_node(items, p, d + 1);
      node.children.push_back(std::move(child));
      p = next;
    } else {
      ++p;
    }
  }
  return {std::move(node), p};
}

std::expected<IshikawaDiagram, ParseError> parse(std::string_view text) {
  bool header = false;
  std::vector<IshikawaItem> items;
  for (const auto& sl : charts::split_lines(text)) {
    std::string_view t = charts::trim(sl.text);
    if (t.empty()) continue;
    bool item = false;
    if (t.size() == 1) {
      if (!header) return std::unexpected(at_start(text));
      item = true;
    } else if (t.starts_with("%%")) {
      continue;
    } else if (header) {
      item = true;
    } else if (t.size() >= 8 && t.starts_with("ishikawa")) {
      header = true;
    } else {
      return std::unexpected(at_start(text));
    }
    if (!item) continue;
    if (items.size() >= kMaxItems)
      return std::unexpected(charts::limit_error("more than 5000 ishikawa items", text, sl.offset));
    std::string_view label = t;
    while (!label.empty() && label.front() == '"') label.remove_prefix(1);
    while (!label.empty() && label.back() == '"') label.remove_suffix(1);
    items.push_back({leading_space_bytes(sl.text), 0, std::string(label)});
  }
  if (!header)
    return std::unexpected(
        ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, std::min<std::size_t>(text.size(), 10), text));
  if (items.empty())
    return std::unexpected(ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedEnd), text.size(), text.size(), text));

  std::size_t unit = 0;
  for (const auto& it : items)
    if (it.indent != 0 && (unit == 0 || it.indent < unit)) unit = it.indent;
  if (unit == 0) unit = 4;
  std::size_t top = SIZE_MAX;
  for (auto& it : items) {
    it.level = it.indent / unit;
    top = std::min(top, it.level);
  }
  for (const auto& it : items)
    if (it.level - top > kMaxDepth)
      return std::unexpected(charts::limit_error("ishikawa nesting deeper than 64", text, 0));

  IshikawaDiagram d;
  d.head = items.front().text;
  std::size_t p = 1;
  while (p < items.size()) {
    if (items[p].level != top) {
      ++p;
      continue;
    }
    IshikawaNode category;
    category.label = items[p].text;
    ++p;
    while (p < items.size() && items[p].level > top) {
      auto [cause, next] = build_node(items, p, top + 1);
      category.children.push_back(std::move(cause));
      p = next;
    }
    d.categories.push_back(std::move(category));
  }
  return d;
}

Scene render(const IshikawaDiagram& d, const RenderOptions& o) {
  if (d.categories.empty()) return charts::empty_scene();
  const double n = static_cast<double>(d.categories.size());
  std::vector<double> lengths;
  lengths.reserve(d.categories.size());
  double M = 0;
  for (const auto& c : d.categories) {
    lengths.push_back(80 + 20 * static_cast<double>(c.descendant_count()));
    M = std::max(M, lengths.back());
  }
  constexpr double s = 0.25881904510252074, c = 0.9659258262890683;
  const double W = 120 * n + 500, H = 2 * c * M + 116, y0 = H / 2;
  const double size = o.text_size(1);
  const double b = std::max(measure_text(d.head, kDefaultMetrics, size).width + 24, 120.0);
  const double t = (W - 40 - b - 200) / (n + 1);
  Scene scene;
  scene.width = W;
  scene.height = H;
  std::size_t count = 3;
  for (const auto& cat : d.categories) count += 2 + 2 * cat.children.size() + 2 * cat.descendant_count();
  scene.items.reserve(count);

  Rect head{W - 40 - b / 2, y0, b, 36, 4, 4, {}};
  head.style.fill = o.colour(1);
  scene.push(std::move(head));
  scene.push(charts::text_at(TextAnchor::Middle, W - 40 - b / 2, y0, d.head, size, o.background, true));
  scene.push(segment(160, y0, W - 40 - b, y0, o.colour(3), 2.5));

  for (std::size_t k = 0; k < d.categories.size(); ++k) {
    const auto& cat = d.categories[k];
    const double L = lengths[k];
    const double px = 160 + static_cast<double>(k + 1) * t, py = y0;
    const double a = k % 2 == 0 ? -1 : 1;
    const double ux = -s, uy = a * c;
    const Rgba colour = charts::series_colour(k);
    const double ex = px + L * ux, ey = py + L * uy;
    scene.push(segment(px + 1.5 * ux, py + 1.5 * uy, ex, ey, colour, 2));
    scene.push(charts::text_at(TextAnchor::Middle, ex, ey + 14 * a, cat.label, size, colour, true));
    const double G = static_cast<double>(cat.children.size());
    for (std::size_t j = 0; j < cat.children.size(); ++j) {
      const auto& cause = cat.children[j];
      const double f = static_cast<double>(j + 1) / (G + 1) * L;
      const double qx = px + f * ux, qy = py + f * uy;
      const double K = static_cast<double>(cause.children.size());
      const double end_x = qx - (10 * K + 70);
      scene.push(segment(qx, qy, end_x, qy, colour, 1.2));
      scene.push(charts::text_at(TextAnchor::End, end_x - 4, qy, cause.label, 11, o.colour(2), false));
      for (std::size_t m = 0; m < cause.children.size(); ++m) {
        const double mm = static_cast<double>(m);
        const double sx = qx - 30 * (mm + 1);
        const double U = 8 * (K - mm - 1) + 20;
        const double tx = sx - 0.15 * U, ty = qy + a * U;
        scene.push(segment(sx, qy, tx, ty, colour, 0.8));
        scene.push(charts::text_at(TextAnchor::End, tx - 3, qy + a * (U + 10), cause.children[m].label, o.text_size(5),
                                   o.colour(23), false));
      }
    }
  }
  return scene;
}

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  auto d = parse(masked_text);
  if (!d) return std::unexpected(d.error());
  return render(*d, options);
}

}  // namespace plovex_diagrams::ishikawa
