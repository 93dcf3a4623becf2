// Block diagram reader and grid renderer.
#include "plovex_diagrams/block/block.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::block {

namespace {

enum class CountState : std::uint8_t { Absent, Invalid, Number };
struct Count {
  CountState state = CountState::Absent;
  std::uint64_t value = 0;
};

Count read_count(std::string_view t) {
  if (t.empty() || t == "+" || t == "-") return {};
  std::size_t i = t.front() == '+' ? 1 : 0;
  if (i == t.size()) return {CountState::Invalid, 0};
  std::uint64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return {CountState::Invalid, 0};
    std::uint64_t d = static_cast<std::uint64_t>(t[i] - '0');
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return {CountState::Invalid, 0};
    v = v * 10 + d;
  }
  return {CountState::Number, v};
}

std::string_view cut_before(std::string_view t, std::string_view what) {
  std::size_t at = t.find(what);
  return at == std::string_view::npos ? t : t.substr(0, at);
}

void strip_leading(std::string_view& t, std::string_view unit) {
  while (!unit.empty() && t.starts_with(unit)) t.remove_prefix(unit.size());
}
void strip_trailing(std::string_view& t, std::string_view unit) {
  while (!unit.empty() && t.ends_with(unit)) t.remove_suffix(unit.size());
}

BlockItem block_statement(std::string_view line) {
  BlockItem b;
  std::string_view text = line;
  std::size_t colon = line.rfind(':');
  if (colon != std::string_view::npos) {
    Count c = read_count(charts::trim(line.substr(colon + 1)));
    if (c.state == CountState::Number) {
      b.span = std::max<std::uint64_t>(c.value, 1);
      text = line.substr(0, colon);
    }
  }
  // The earliest opening bracket starts the shape, so that "s([pill])" is a
  // stadium named s.
  std::size_t at = text.find_first_of("[({");
  if (at == std::string_view::npos) {
    b.id = std::string(text);
    b.label = b.id;
    return b;
  }
  b.id = std::string(charts::trim(text.substr(0, at)));
  auto [label, shape] = parse_shape(text.substr(at));
  b.label = std::move(label);
  b.shape = shape;
  return b;
}

std::optional<BlockEdge> edge_statement(std::string_view line) {
  BlockEdge e;
  std::string_view sep;
  if (line.find("-.->") != std::string_view::npos || line.find("-..->") != std::string_view::npos) {
    e.kind = BlockEdgeKind::Dotted;
    sep = "-.";
  } else if (line.find("==>") != std::string_view::npos) {
    e.kind = BlockEdgeKind::Thick;
    sep = "==>";
  } else if (line.find("-->") != std::string_view::npos) {
    sep = "-->";
  } else {
    return std::nullopt;
  }
  std::size_t at = line.find(sep);
  std::string_view left = line.substr(0, at), right = line.substr(at + sep.size());
  if (e.kind == BlockEdgeKind::Dotted)
    while (!right.empty() && (right.front() == '-' || right.front() == '.' || right.front() == '>')) right.remove_prefix(1);
  right = charts::trim(right);
  std::string_view target = charts::trim(cut_before(cut_before(cut_before(right, "["), "("), "{"));
  std::string_view source = charts::trim(cut_before(cut_before(left, "--"), "=="));
  if (source.empty() || target.empty()) return std::nullopt;
  std::size_t q = left.find('"');
  if (q != std::string_view::npos) {
    std::string_view after = left.substr(q + 1);
    e.label = std::string(cut_before(after, "\""));
  }
  e.from = std::string(source);
  e.to = std::string(target);
  return e;
}

double clip_factor(double half_w, double half_h, double dx, double dy) {
  constexpr double kEps = 2.220446049250313e-16;
  double tx = std::abs(dx) < kEps ? std::numeric_limits<double>::infinity() : half_w / std::abs(dx);
  double ty = std::abs(dy) < kEps ? std::numeric_limits<double>::infinity() : half_h / std::abs(dy);
  return std::min(tx, ty);
}

Rgba light_tint(Rgba c) {
  auto t = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(0.12 * v + 224.4, 0.0, 255.0)); };
  return Rgba{t(c.r), t(c.g), t(c.b), 255};
}

}  // namespace

std::pair<std::string, BlockShape> parse_shape(std::string_view text) {
  std::string_view l = text;
  BlockShape shape = BlockShape::Rectangle;
  bool square = false;
  if (text.starts_with("((")) {
    shape = BlockShape::Circle;
    strip_leading(l, "(");
    strip_trailing(l, ")");
  } else if (text.starts_with("([")) {
    shape = BlockShape::Stadium;
    strip_leading(l, "([");
    strip_trailing(l, "])");
  } else if (text.starts_with("(")) {
    shape = BlockShape::Rounded;
    strip_leading(l, "(");
    strip_trailing(l, ")");
  } else if (text.starts_with("{{")) {
    shape = BlockShape::Hexagon;
    strip_leading(l, "{");
    strip_trailing(l, "}");
  } else if (text.starts_with("{")) {
    shape = BlockShape::Diamond;
    strip_leading(l, "{");
    strip_trailing(l, "}");
  } else if (text.starts_with("[(")) {
    shape = BlockShape::Cylinder;
    strip_leading(l, "[(");
    strip_trailing(l, ")]");
  } else if (text.starts_with("[")) {
    square = true;
    strip_leading(l, "[");
    strip_trailing(l, "]");
  }
  strip_leading(l, "\"");
  strip_trailing(l, "\"");
  if (square) {
    strip_leading(l, "'");
    strip_trailing(l, "'");
  }
  return {std::string(l), shape};
}

std::expected<BlockDiagram, ParseError> parse(std::string_view text) {
  BlockDiagram d;
  bool header = false;
  std::uint64_t columns = 0;
  for (const auto& sl : charts::split_lines(text)) {
    std::string_view l = charts::trim(sl.text);
    if (l.empty() || (l.size() >= 2 && l.starts_with("%%"))) continue;
    if (!header) {
      bool ok = l.size() < 10 ? l == "block" : l.starts_with("block-beta");
      if (!ok) return std::unexpected(ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, 1, text));
      header = true;
      continue;
    }
    if (l.size() >= 8 && l.starts_with("classDef")) continue;
    if (l.size() >= 6 && (l.starts_with("class ") || l.starts_with("style "))) continue;
    if (l.size() >= 7 && l.starts_with("columns")) {
      std::string_view v = charts::trim(l.substr(7));
      Count c = read_count(v);
      columns = v == "auto" || c.state != CountState::Number ? 0 : c.value;
      if (columns > kMaxColumns)
        return std::unexpected(charts::limit_error("more than 1000 block columns", text, sl.offset));
      continue;
    }
    if (l.size() >= 5 && l.starts_with("space")) {
      std::string_view v = l.substr(5);
      while (!v.empty() && v.front() == ':') v.remove_prefix(1);
      Count c = read_count(charts::trim(v));
      std::uint64_t count = c.state == CountState::Number ? c.value : 1;
      if (count > kMaxBlocks - d.blocks.size())
        return std::unexpected(charts::limit_error("more than 5000 blocks", text, sl.offset));
      for (std::uint64_t i = 0; i < count; ++i) {
        BlockItem b;
        b.id = "__space_" + std::to_string(d.blocks.size());
        b.shape = BlockShape::Space;
        d.blocks.push_back(std::move(b));
      }
      continue;
    }
    if (auto e = edge_statement(l)) {
      if (d.edges.size() >= kMaxEdges)
        return std::unexpected(charts::limit_error("more than 10000 block edges", text, sl.offset));
      d.edges.push_back(std::move(*e));
      continue;
    }
    if (l == "end" || l == "block") continue;
    if (d.blocks.size() >= kMaxBlocks)
      return std::unexpected(charts::limit_error("more than 5000 blocks", text, sl.offset));
    d.blocks.push_back(block_statement(l));
  }
  if (!header)
    return std::unexpected(
        ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, std::min<std::size_t>(text.size(), 10), text));
  d.columns = columns != 0 ? columns : d.blocks.empty() ? 1 : std::min<std::uint64_t>(d.blocks.size(), 4);
  return d;
}

Scene render(const BlockDiagram& d, const RenderOptions& o) {
  if (d.blocks.empty()) return charts::empty_scene();
  const std::uint64_t columns = std::max<std::uint64_t>(d.columns, 1);
  struct Place {
    double x, y, w;
  };
  std::unordered_map<std::string, Place> placed;
  placed.reserve(d.blocks.size());
  std::uint64_t t = 0;
  for (const auto& b : d.blocks) {
    std::uint64_t span = std::min(b.span, columns);
    if (t % columns + span > columns) t += columns - t % columns;
    double row = static_cast<double>(t / columns), col = static_cast<double>(t % columns);
    double w = static_cast<double>(span) * 136 - 16;
    placed[b.id] = {col * 136 + 24 + w / 2, row * 76 + 24 + 30, w};
    t += span;
  }
  Scene scene;
  const double rows = static_cast<double>((t + columns - 1) / columns);
  scene.width = static_cast<double>(columns) * 136 - 16 + 48;
  scene.height = rows * 76 - 16 + 48;
  scene.items.reserve(2 * d.edges.size() + 2 * d.blocks.size());

  for (const auto& e : d.edges) {
    auto from = placed.find(e.from), to = placed.find(e.to);
    if (from == placed.end() || to == placed.end()) continue;
    const Place& a = from->second;
    const Place& b = to->second;
    double dx = b.x - a.x, dy = b.y - a.y;
    double ts = clip_factor(a.w / 2, 30, dx, dy);
    double sx = std::isinf(ts) ? a.x : a.x + ts * dx, sy = std::isinf(ts) ? a.y : a.y + ts * dy;
    double te = clip_factor(b.w / 2, 30, -dx, -dy);
    double ex = std::isinf(te) ? b.x : b.x - te * dx, ey = std::isinf(te) ? b.y : b.y - te * dy;
    double len = std::max(std::hypot(ex - sx, ey - sy), 1.0);
    ex -= 3 * (ex - sx) / len;
    ey -= 3 * (ey - sy) / len;
    Path p;
    p.segments = {MoveTo{sx, sy}, LineTo{ex, ey}};
    p.end_marker = MarkerKind::ArrowPoint;
    p.style.stroke = o.colour(3);
    p.style.stroke_width = e.kind == BlockEdgeKind::Thick ? 3 : 1.5;
    if (e.kind == BlockEdgeKind::Dotted) p.style.dash_array = std::vector<double>{5, 3};
    scene.push(std::move(p));
    if (e.label)
      scene.push(charts::text_at(TextAnchor::Middle, (sx + ex) / 2, (sy + ey) / 2 - 8, *e.label, o.text_size(4), o.colour(4), false));
  }

  for (std::size_t i = 0; i < d.blocks.size(); ++i) {
    const auto& b = d.blocks[i];
    if (b.shape == BlockShape::Space) continue;
    const Place& p = placed.at(b.id);
    const double x = p.x, y = p.y, w = p.w;
    Rgba c = charts::series_colour(i);
    ShapeStyle st;
    st.fill = light_tint(c);
    st.stroke = c;
    st.stroke_width = 1.5;
    switch (b.shape) {
      case BlockShape::Rectangle: scene.push(Rect{x, y, w, 60, 3, 3, st}); break;
      case BlockShape::Rounded: scene.push(Rect{x, y, w, 60, 12, 12, st}); break;
      case BlockShape::Stadium: scene.push(Rect{x, y, w, 60, 30, 30, st}); break;
      case BlockShape::Diamond: scene.push(Polygon{{{x, y - 30}, {x + w / 2, y}, {x, y + 30}, {x - w / 2, y}}, st}); break;
      case BlockShape::Hexagon:
        scene.push(Polygon{{{x - w / 2 + 15, y - 30}, {x + w / 2 - 15, y - 30}, {x + w / 2, y}, {x + w / 2 - 15, y + 30},
                            {x - w / 2 + 15, y + 30}, {x - w / 2, y}},
                           st});
        break;
      case BlockShape::Circle: scene.push(Circle{x, y, 30, st}); break;
      case BlockShape::Cylinder: scene.push(Rect{x, y, 0.7 * w, 60, 0.35 * w, 8, st}); break;
      case BlockShape::Space: break;
    }
    if (b.label.empty()) continue;
    // The room inside the drawn outline; a label that does not fit is
    // wrapped, then drawn smaller, then shortened with an ellipsis.
    double room_w = w - 8, room_h = 56;
    switch (b.shape) {
      case BlockShape::Stadium:
      case BlockShape::Hexagon: room_w = w - 30; break;
      case BlockShape::Diamond: room_w = w / 2, room_h = 30; break;
      case BlockShape::Circle: room_w = room_h = 42; break;
      case BlockShape::Cylinder: room_w = 0.7 * w - 8, room_h = 40; break;
      default: break;
    }
    auto fit = fit_text(b.label, room_w, room_h, o.text_size(1), 0.6 * o.text_size(1));
    scene.push(charts::text_at(TextAnchor::Middle, x, y, std::move(fit.text), fit.size, o.colour(2), false));
  }
  return scene;
}

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  auto d = parse(masked_text);
  if (!d) return std::unexpected(d.error());
  return render(*d, options);
}

}  // namespace plovex_diagrams::block
