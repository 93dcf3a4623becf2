// Architecture reader and renderer.
#include "plovex_diagrams/architecture/architecture.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>

#include "platform/graph_layout/graph_layout.h"
#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::architecture {

namespace {

// Least room between two node boxes after the force layout.
constexpr double kNodeGap = 10;

std::optional<ArchitectureGroup> group_or_service(std::string_view rest) {
  std::size_t open = rest.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t close = rest.find(')', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  ArchitectureGroup g;
  g.id = std::string(charts::trim(rest.substr(0, open)));
  g.icon = std::string(charts::trim(rest.substr(open + 1, close - open - 1)));
  std::string_view after = charts::trim(rest.substr(close + 1));
  std::size_t end_bracket = after.starts_with("[") ? after.find(']', 1) : std::string_view::npos;
  if (end_bracket != std::string_view::npos) {
    g.title = std::string(after.substr(1, end_bracket - 1));
    after = after.substr(end_bracket + 1);
  } else {
    g.title = g.id;
  }
  after = charts::trim(after);
  if (after.size() >= 3 && after.starts_with("in ")) g.parent = std::string(charts::trim(after.substr(3)));
  return g;
}

ArchitectureJunction junction(std::string_view rest) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (pieces.size() < 2) {
    std::size_t sp = rest.find(' ', start);
    if (sp == std::string_view::npos) break;
    pieces.push_back(rest.substr(start, sp - start));
    start = sp + 1;
  }
  pieces.push_back(rest.substr(start));
  ArchitectureJunction j;
  j.id = std::string(charts::trim(pieces[0]));
  if (pieces.size() == 3 && pieces[1] == "in") j.parent = std::string(charts::trim(pieces[2]));
  return j;
}

std::optional<ArchitectureEdge> edge(std::string_view line) {
  ArchitectureEdge e;
  std::size_t h = line.find("-->"), len = 3;
  if (h != std::string_view::npos) {
    e.arrow_at_to = true;
  } else if (h = line.find("<--"); h != std::string_view::npos) {
    e.arrow_at_from = true;
  } else {
    h = line.find("--");
    len = 2;
  }
  auto from = parse_endpoint(line.substr(0, h));
  auto to = parse_endpoint(line.substr(h + len));
  if (!from || !to) return std::nullopt;
  e.from = std::move(from->first);
  e.from_side = from->second;
  e.to = std::move(to->first);
  e.to_side = to->second;
  return e;
}

// Where the ray from a box's centre along (dx, dy) leaves the box.
std::pair<double, double> border_point(double x, double y, double w, double h, double dx, double dy) {
  constexpr double kEps = 2.220446049250313e-16;
  double tx = std::abs(dx) < kEps ? std::numeric_limits<double>::infinity() : (w / 2) / std::abs(dx);
  double ty = std::abs(dy) < kEps ? std::numeric_limits<double>::infinity() : (h / 2) / std::abs(dy);
  double t = std::min(tx, ty);
  if (std::isinf(t)) return {x, y};
  return {x + t * dx, y + t * dy};
}

Rgba light_tint(Rgba c) {
  auto t = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(0.12 * v + 224.4, 0.0, 255.0)); };
  return Rgba{t(c.r), t(c.g), t(c.b), 255};
}

}  // namespace

std::optional<std::pair<std::string, ArchitectureSide>> parse_endpoint(std::string_view text) {
  std::string t(charts::trim(text));
  if (std::size_t p = t.find('{'); p != std::string::npos) {
    std::size_t q = t.find('}');
    t = q == std::string::npos ? t.substr(0, p) : t.substr(0, p) + t.substr(q + 1);
  }
  std::size_t colon = t.find(':');
  if (colon == std::string::npos || t.find(':', colon + 1) != std::string::npos) return std::nullopt;
  std::string_view first = std::string_view(t).substr(0, colon), second = std::string_view(t).substr(colon + 1);
  std::string_view id, side;
  if (first == "B" || first == "L" || first == "R" || first == "T") {
    side = first;
    id = charts::trim(second);
  } else {
    id = charts::trim(first);
    side = second;
  }
  side = charts::trim(side);
  ArchitectureSide s;
  if (side == "L") s = ArchitectureSide::Left;
  else if (side == "B") s = ArchitectureSide::Bottom;
  else if (side == "R") s = ArchitectureSide::Right;
  else if (side == "T") s = ArchitectureSide::Top;
  else return std::nullopt;
  return std::pair{std::string(id), s};
}

std::expected<ArchitectureDiagram, ParseError> parse(std::string_view text) {
  ArchitectureDiagram d;
  bool header = false;
  for (const auto& sl : charts::split_lines(text)) {
    std::string_view l = charts::trim(sl.text);
    if (l.empty() || (l.size() >= 2 && l.starts_with("%%"))) continue;
    if (!header) {
      if (l.size() < 12 || !l.starts_with("architecture"))
        return std::unexpected(ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, 1, text));
      header = true;
      continue;
    }
    auto too_many = [&] {
      return d.groups.size() + d.services.size() + d.junctions.size() >= kMaxItems;
    };
    auto limit = [&](std::string_view what) { return std::unexpected(charts::limit_error(what, text, sl.offset)); };
    if (l.size() >= 6 && l.starts_with("group ")) {
      if (auto g = group_or_service(l.substr(6))) {
        if (too_many()) return limit("more than 2000 architecture items");
        d.groups.push_back(std::move(*g));
      }
    } else if (l.size() >= 8 && l.starts_with("service ")) {
      if (auto s = group_or_service(l.substr(8))) {
        if (too_many()) return limit("more than 2000 architecture items");
        d.services.push_back(std::move(*s));
      }
    } else if (l.size() >= 9 && l.starts_with("junction ")) {
      if (too_many()) return limit("more than 2000 architecture items");
      d.junctions.push_back(junction(l.substr(9)));
    } else if (l.find("--") != std::string_view::npos) {
      if (auto e = edge(l)) {
        if (d.edges.size() >= kMaxEdges) return limit("more than 5000 architecture edges");
        d.edges.push_back(std::move(*e));
      }
    }
  }
  if (!header)
    return std::unexpected(
        ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, std::min<std::size_t>(text.size(), 10), text));
  return d;
}

std::vector<std::string> node_ids(const ArchitectureDiagram& d) {
  std::vector<std::string> ids;
  ids.reserve(d.services.size() + d.junctions.size());
  for (const auto& s : d.services) ids.push_back(s.id);
  for (const auto& j : d.junctions) ids.push_back(j.id);
  return ids;
}

std::vector<std::string> group_members(const ArchitectureDiagram& d, std::string_view group_id) {
  std::vector<std::string> out;
  for (const auto& s : d.services)
    if (s.parent && *s.parent == group_id) out.push_back(s.id);
  for (const auto& j : d.junctions)
    if (j.parent && *j.parent == group_id) out.push_back(j.id);
  return out;
}

std::string icon_glyph(std::string_view icon) {
  if (icon == "disk") return "DSK";
  if (icon == "cloud") return "CLD";
  if (icon == "server") return "SRV";
  if (icon == "database") return "DB";
  if (icon == "internet") return "NET";
  std::size_t i = 0;
  for (int k = 0; k < 3 && i < icon.size(); ++k) next_code_point(icon, i);
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(icon.data(), static_cast<std::int32_t>(i))).toUpper().toUTF8String(out);
  return out;
}

Scene render(const ArchitectureDiagram& d, const RenderOptions& o) {
  namespace gl = platform::graph_layout;
  std::vector<std::string> ids = node_ids(d);
  if (ids.empty()) return charts::empty_scene();
  const std::size_t n = ids.size();
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::size_t i = 0; i < n; ++i) index[ids[i]] = i;
  std::unordered_map<std::string_view, bool> is_junction;
  for (const auto& j : d.junctions) is_junction[j.id] = true;
  // Node parent: the first service with the id when it has a parent, else
  // the first junction with the id.
  std::unordered_map<std::string_view, std::optional<std::string_view>> service_parent, junction_parent;
  for (const auto& s : d.services)
    service_parent.try_emplace(s.id, s.parent ? std::optional<std::string_view>(*s.parent) : std::nullopt);
  for (const auto& j : d.junctions)
    junction_parent.try_emplace(j.id, j.parent ? std::optional<std::string_view>(*j.parent) : std::nullopt);
  auto node_parent = [&](std::string_view id) -> std::optional<std::string_view> {
    if (auto it = service_parent.find(id); it != service_parent.end() && it->second) return it->second;
    if (auto it = junction_parent.find(id); it != junction_parent.end()) return it->second;
    return std::nullopt;
  };

  std::unordered_map<std::string_view, std::pair<double, double>> group_centre;
  for (std::size_t g = 0; g < d.groups.size(); ++g) {
    double a = 2 * std::numbers::pi * static_cast<double>(g) / static_cast<double>(d.groups.size());
    group_centre[d.groups[g].id] = {250 * std::cos(a), 250 * std::sin(a)};
  }

  std::vector<gl::ForceNode> nodes(n);
  std::unordered_map<std::string_view, std::size_t> siblings;
  for (std::size_t w = 0; w < n; ++w) {
    bool junction_node = is_junction.contains(ids[w]);
    double width = junction_node ? 16 : 100, height = junction_node ? 16 : 80, step = junction_node ? 46 : 130;
    double cx = 0, cy = 0, k = static_cast<double>(w);
    std::size_t kk = w;
    if (auto p = node_parent(ids[w])) {
      if (auto it = group_centre.find(*p); it != group_centre.end()) std::tie(cx, cy) = it->second;
      kk = siblings[*p]++;
      k = static_cast<double>(kk);
    }
    nodes[w] = {w, cx + (k - 1.5) * step, cy + (static_cast<double>(kk % 2) - 0.5) * 20, width, height, 0, 0, false};
  }
  std::vector<std::pair<std::size_t, std::size_t>> edges;
  for (const auto& e : d.edges) {
    auto a = index.find(e.from), b = index.find(e.to);
    if (a != index.end() && b != index.end()) edges.emplace_back(a->second, b->second);
  }
  gl::ForceSettings fs;
  fs.iteration_limit = 2500;
  fs.repulsion_strength = 6000;
  fs.spring_strength = 0.45;
  fs.spring_length = 120;
  fs.gravity_strength = 0.25;
  fs.gravity_range_factor = 3.8;
  fs.min_repulsion_distance = 5;
  fs.max_step = 300;
  gl::force_layout(nodes, edges, fs);
  gl::separate_boxes(nodes, kNodeGap);

  // Group frames: 30 beyond their members on the left, right and top, 58
  // below, and at least as wide as their titles. A group and its members
  // move as one, and frames are pushed apart from each other and from the
  // nodes outside them, so no two frames overlap.
  struct Frame {
    std::size_t group = 0;
    std::vector<std::size_t> members;  // node indices
    double cx = 0, cy = 0, w = 0, h = 0;
  };
  std::vector<Frame> frames;
  std::vector<int> frame_of(n, -1);
  {
    std::unordered_map<std::string_view, bool> seen_group;
    for (std::size_t g = 0; g < d.groups.size(); ++g) {
      if (!seen_group.try_emplace(d.groups[g].id, true).second) continue;
      Frame f;
      f.group = g;
      for (const auto& m : group_members(d, d.groups[g].id))
        if (auto it = index.find(m); it != index.end() && frame_of[it->second] < 0) {
          frame_of[it->second] = static_cast<int>(frames.size());
          f.members.push_back(it->second);
        }
      if (!f.members.empty()) frames.push_back(std::move(f));
    }
  }
  auto fit_frame = [&](Frame& f) {
    double lo_x = std::numeric_limits<double>::infinity(), lo_y = lo_x, hi_x = -lo_x, hi_y = -lo_x;
    for (auto m : f.members) {
      const auto& b = nodes[m];
      lo_x = std::min(lo_x, b.x - b.width / 2);
      lo_y = std::min(lo_y, b.y - b.height / 2);
      hi_x = std::max(hi_x, b.x + b.width / 2);
      hi_y = std::max(hi_y, b.y + b.height / 2);
    }
    const double title = charts::text_width(d.groups[f.group].title, o.text_size(2)) + 20;
    f.cx = (lo_x + hi_x) / 2;
    f.cy = (lo_y + hi_y) / 2 + 14;
    f.w = std::max(hi_x - lo_x + 60, title);
    f.h = hi_y - lo_y + 88;
  };
  for (auto& f : frames) fit_frame(f);
  if (!frames.empty()) {
    std::vector<gl::ForceNode> blocks;
    for (const auto& f : frames) blocks.push_back({blocks.size(), f.cx, f.cy, f.w, f.h, 0, 0, false});
    std::vector<std::size_t> lone;
    for (std::size_t i = 0; i < n; ++i)
      if (frame_of[i] < 0) {
        lone.push_back(i);
        blocks.push_back({blocks.size(), nodes[i].x, nodes[i].y, nodes[i].width, nodes[i].height, 0, 0, false});
      }
    auto before = blocks;
    gl::separate_boxes(blocks, kNodeGap);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      const double dx = blocks[k].x - before[k].x, dy = blocks[k].y - before[k].y;
      for (auto m : frames[k].members) {
        nodes[m].x += dx;
        nodes[m].y += dy;
      }
      frames[k].cx += dx;
      frames[k].cy += dy;
    }
    for (std::size_t k = 0; k < lone.size(); ++k) {
      nodes[lone[k]].x = blocks[frames.size() + k].x;
      nodes[lone[k]].y = blocks[frames.size() + k].y;
    }
  }

  // Bounds over the nodes and the frames, with a margin of 40.
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x, max_x = -min_x, max_y = -min_x;
  auto widen = [&](double x, double y, double w, double h) {
    min_x = std::min(min_x, x - w / 2);
    min_y = std::min(min_y, y - h / 2);
    max_x = std::max(max_x, x + w / 2);
    max_y = std::max(max_y, y + h / 2);
  };
  for (const auto& nd : nodes) widen(nd.x, nd.y, nd.width, nd.height);
  for (const auto& f : frames) widen(f.cx, f.cy, f.w, f.h);
  struct Box {
    double x, y, w, h;
  };
  std::unordered_map<std::string_view, Box> placed;
  for (std::size_t i = 0; i < n; ++i)
    placed[ids[i]] = {nodes[i].x + 40 - min_x, nodes[i].y + 40 - min_y, nodes[i].width, nodes[i].height};

  Scene scene;
  scene.width = max_x - min_x + 80;
  scene.height = max_y - min_y + 80;
  scene.items.reserve(2 * d.groups.size() + d.edges.size() + 4 * d.services.size() + d.junctions.size());

  for (const auto& f : frames) {
    Rgba colour = charts::series_colour(f.group);
    Rect frame{f.cx + 40 - min_x, f.cy + 40 - min_y, f.w, f.h, 6, 6, {}};
    frame.style.stroke_width = 1.5;
    frame.style.dash_array = std::vector<double>{7, 5};
    frame.style.fill = Rgba{0, 0, 0, 0};
    frame.style.stroke = colour;
    double left = frame.cx - frame.width / 2, top = frame.cy - frame.height / 2;
    scene.push(std::move(frame));
    scene.push(
        charts::text_at(TextAnchor::Start, left + 10, top + 14, d.groups[f.group].title, o.text_size(2), colour, true));
  }

  for (const auto& e : d.edges) {
    auto a = placed.find(e.from), b = placed.find(e.to);
    if (a == placed.end() || b == placed.end()) continue;
    const Box& fa = a->second;
    const Box& tb = b->second;
    double dx = tb.x - fa.x, dy = tb.y - fa.y;
    auto [sx, sy] = border_point(fa.x, fa.y, fa.w, fa.h, dx, dy);
    auto [ex, ey] = border_point(tb.x, tb.y, tb.w, tb.h, -dx, -dy);
    Path p;
    p.segments = {MoveTo{sx, sy}, LineTo{ex, ey}};
    p.style.stroke = o.colour(22);
    p.style.stroke_width = 1.5;
    p.start_marker = e.arrow_at_from ? MarkerKind::ArrowPoint : MarkerKind::None;
    p.end_marker = e.arrow_at_to ? MarkerKind::ArrowPoint : MarkerKind::None;
    scene.push(std::move(p));
  }

  for (std::size_t i = 0; i < d.services.size(); ++i) {
    const auto& s = d.services[i];
    auto it = placed.find(s.id);
    if (it == placed.end()) continue;
    const double x = it->second.x, y = it->second.y;
    Rgba c = charts::series_colour(i);
    Rect box{x, y, 100, 80, 6, 6, {}};
    box.style.stroke_width = 1.5;
    box.style.stroke = c;
    box.style.fill = light_tint(c);
    scene.push(std::move(box));
    Circle badge{x, y - 12, 12, {}};
    badge.style.stroke_width = 1;
    badge.style.stroke = c;
    badge.style.fill = charts::with_alpha(c, 0x3c);
    scene.push(std::move(badge));
    scene.push(charts::text_at(TextAnchor::Middle, x, y - 12, icon_glyph(s.icon), o.text_size(5), c, false));
    // The title below the badge, wrapped, smaller or shortened to stay in the box.
    FittedText title = fit_text(s.title, 92, 36, o.text_size(4), std::min(o.text_size(4), 10.0));
    scene.push(charts::text_at(TextAnchor::Middle, x, y + 20, std::move(title.text), title.size, o.colour(2), true));
  }
  for (const auto& j : d.junctions) {
    auto it = placed.find(j.id);
    if (it == placed.end()) continue;
    Rect r{it->second.x, it->second.y, 16, 16, 2, 2, {}};
    r.style.fill = o.colour(23);
    scene.push(std::move(r));
  }
  return scene;
}

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  auto d = parse(masked_text);
  if (!d) return std::unexpected(d.error());
  return render(*d, options);
}

}  // namespace plovex_diagrams::architecture
