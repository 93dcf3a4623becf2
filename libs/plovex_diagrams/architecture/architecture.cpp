// Architecture reader and renderer.
#include "plovex_diagrams/architecture/architecture.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <unordered_map>

#include "platform/graph_layout/graph_layout.h"
#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/grid_routes.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::architecture {

namespace {

// Reads what follows the keyword in the form id(icon)[title] in parent. "api(server)[API] in
// backend" gives id "api", icon "server", title "API" and parent "backend". Without a pair of
// round brackets there is no result, and parse() then skips the line without an error.
std::optional<ArchitectureGroup> group_or_service(std::string_view rest) {
  std::size_t open = rest.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t close = rest.find(')', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  ArchitectureGroup g;
  g.id = std::string(charts::trim(rest.substr(0, open)));
  g.icon = std::string(charts::trim(rest.substr(open + 1, close - open - 1)));
  std::string_view after = charts::trim(rest.substr(close + 1));
  // A title counts only when its bracket follows the icon directly, apart from blanks, and is
  // closed. Otherwise the id serves as title, and a parent is found only if the remaining text
  // starts with "in ".
  std::size_t end_bracket = after.starts_with("[") ? after.find(']', 1) : std::string_view::npos;
  if (end_bracket != std::string_view::npos) {
    g.title = std::string(after.substr(1, end_bracket - 1));
    after = after.substr(end_bracket + 1);
  } else {
    g.title = g.id;
  }
  after = charts::trim(after);
  // The text is already trimmed, so a bare "in" at the end of the line no longer has its blank and
  // sets no parent.
  if (after.size() >= 3 && after.starts_with("in ")) g.parent = std::string(charts::trim(after.substr(3)));
  return g;
}

// Splits at the first two single spaces: "j1 in core" gives "j1", "in" and "core". Any other
// middle word leaves the junction without a parent.
ArchitectureJunction junction(std::string_view rest) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (pieces.size() < 2) {
    std::size_t sp = rest.find(' ', start);
    if (sp == std::string_view::npos) break;
    pieces.push_back(rest.substr(start, sp - start));
    start = sp + 1;
  }
  // Pushed even when no space was found, so pieces[0] below always exists.
  pieces.push_back(rest.substr(start));
  ArchitectureJunction j;
  j.id = std::string(charts::trim(pieces[0]));
  if (pieces.size() == 3 && pieces[1] == "in") j.parent = std::string(charts::trim(pieces[2]));
  return j;
}

// Reads two endpoints joined by -->, <-- or --, as in "api:R --> L:db". The ids are not checked
// against the services here; render() leaves out an edge whose ends it cannot find.
std::optional<ArchitectureEdge> edge(std::string_view line) {
  ArchitectureEdge e;
  // Both arrows contain "--", so they have to be looked for before the plain line; otherwise their
  // extra character would end up in an endpoint.
  std::size_t h = line.find("-->"), len = 3;
  if (h != std::string_view::npos) {
    e.arrow_at_to = true;
  } else if (h = line.find("<--"); h != std::string_view::npos) {
    e.arrow_at_from = true;
  } else {
    // parse() calls this only for lines that contain "--", so this search finds something and both
    // substrings stay inside the line.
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

// Mixes 12% of the colour with 88% white (0.88 * 255 = 224.4). A channel of 0 becomes 224 and one
// of 100 becomes 236. The result is opaque whatever the alpha of the input.
Rgba light_tint(Rgba c) {
  auto t = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(0.12 * v + 224.4, 0.0, 255.0)); };
  return Rgba{t(c.r), t(c.g), t(c.b), 255};
}

// A group's title at the top of its frame, with the lines a route takes
// round it: over the frame, down beside the title and along under it.
struct TitleBand {
  double x0, x1, y0, y1;                // the title text
  double frame_left, frame_top, below;  // `below`: a free line under the title, over the members
};

// A route whose vertical step runs through a title goes round it instead:
// over the frame to beside the title (its nearer end, outside the frame on
// the left), down past it and along under it back to its line.
std::vector<geometry::XY> round_title_bands(std::vector<geometry::XY> route, const std::vector<TitleBand>& bands) {
  if (bands.empty() || route.size() < 2) return route;
  std::vector<geometry::XY> out;
  out.reserve(route.size() + 4);
  out.push_back(route[0]);
  for (std::size_t i = 1; i < route.size(); ++i) {
    const auto [ax, ay] = route[i - 1];
    const auto [bx, by] = route[i];
    const TitleBand* hit = nullptr;
    // Only vertical steps can qualify. The x must lie strictly inside the title's span, and the
    // step must run from above the frame to below the free line, in either direction; a step that
    // ends within the band is left alone.
    if (ax == bx)
      for (const auto& b : bands)
        if (ax > b.x0 && ax < b.x1 && std::min(ay, by) < b.frame_top - 6 && std::max(ay, by) > b.below) {
          // The first matching title decides, so a step gets one detour at most.
          hit = &b;
          break;
        }
    if (hit) {
      // With the frame's left edge at 100 and the title ending at 180, the choices are 90 and 186.
      // A route at x = 130 is 40 from the first and 56 from the second, so it goes left.
      const double left = hit->frame_left - 10, right = hit->x1 + 6;
      const double side = ax - left < right - ax ? left : right;
      const double over = hit->frame_top - 6;
      // The four points are inserted in the direction of travel. Using one order for both
      // directions would make upward routes double back.
      if (ay < by) {
        out.insert(out.end(), {{ax, over}, {side, over}, {side, hit->below}, {ax, hit->below}});
      } else {
        out.insert(out.end(), {{ax, hit->below}, {side, hit->below}, {side, over}, {ax, over}});
      }
    }
    out.push_back(route[i]);
  }
  return out;
}

}  // namespace

// Accepts the side on either end of the colon: "api:R" and "R:api" both give id "api" and the
// right side. A part in curly braces is cut out first, so "api{group}:R" reads the same. Exactly
// one colon and one of the letters L, R, T, B are required, otherwise there is no result.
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
  // The first position wins when both parts are side letters: "L:R" is the left side of a node
  // called "R".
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

// Works line by line. Blank lines and %% comments are skipped, the first other line must be the
// header, and lines that fit no form are ignored. Errors therefore come only from a missing header
// or an exceeded limit, never from a malformed item.
std::expected<ArchitectureDiagram, ParseError> parse(std::string_view text) {
  ArchitectureDiagram d;
  bool header = false;
  for (const auto& sl : charts::split_lines(text)) {
    std::string_view l = charts::trim(sl.text);
    if (l.empty() || (l.size() >= 2 && l.starts_with("%%"))) continue;
    if (!header) {
      // Just the first 12 characters are compared, so a suffix after "architecture" passes and the
      // rest of that line is not read.
      if (l.size() < 12 || !l.starts_with("architecture"))
        return std::unexpected(ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, 1, text));
      header = true;
      continue;
    }
    // Groups, services and junctions share one limit. It is tested before an item is added, so
    // exactly kMaxItems fit and the next one fails.
    auto too_many = [&] {
      return d.groups.size() + d.services.size() + d.junctions.size() >= kMaxItems;
    };
    auto limit = [&](std::string_view what) { return std::unexpected(charts::limit_error(what, text, sl.offset)); };
    // The keywords are tested before the search for "--", so a service whose title contains "--"
    // is not taken for an edge.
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
  // Reached when the text has nothing but blank lines and comments, or is empty; the end position
  // is cut to the text's length.
  if (!header)
    return std::unexpected(
        ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, std::min<std::size_t>(text.size(), 10), text));
  return d;
}

// Services come before junctions and repeated ids are kept. render() numbers its nodes by this
// order.
std::vector<std::string> node_ids(const ArchitectureDiagram& d) {
  std::vector<std::string> ids;
  ids.reserve(d.services.size() + d.junctions.size());
  for (const auto& s : d.services) ids.push_back(s.id);
  for (const auto& j : d.junctions) ids.push_back(j.id);
  return ids;
}

// Goes one level deep: services and junctions that name the group as parent, but not nested groups
// or their members.
std::vector<std::string> group_members(const ArchitectureDiagram& d, std::string_view group_id) {
  std::vector<std::string> out;
  for (const auto& s : d.services)
    if (s.parent && *s.parent == group_id) out.push_back(s.id);
  for (const auto& j : d.junctions)
    if (j.parent && *j.parent == group_id) out.push_back(j.id);
  return out;
}

// Known icons have fixed short names. Others show their first three code points in upper case, so
// "gateway" gives "GAT" and an empty icon gives an empty string.
std::string icon_glyph(std::string_view icon) {
  if (icon == "disk") return "DSK";
  if (icon == "cloud") return "CLD";
  if (icon == "server") return "SRV";
  if (icon == "database") return "DB";
  if (icon == "internet") return "NET";
  std::size_t i = 0;
  // Moves i past whole code points, so the cut at byte i never splits a UTF-8 sequence.
  for (int k = 0; k < 3 && i < icon.size(); ++k) next_code_point(icon, i);
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(icon.data(), static_cast<std::int32_t>(i))).toUpper().toUTF8String(out);
  return out;
}

// Places the nodes roughly with a force layout, moves them onto a grid, routes the edges through
// the gaps and then draws. The order of drawing matters: frames come first, then edges, then
// services and junctions on top. A diagram with groups but no nodes gives the empty scene.
Scene render(const ArchitectureDiagram& d, const RenderOptions& o) {
  namespace gl = platform::graph_layout;
  std::vector<std::string> ids = node_ids(d);
  if (ids.empty()) return charts::empty_scene();
  const std::size_t n = ids.size();
  // The keys are views into ids, here and in the slot map below, so ids must not change from here
  // on.
  std::unordered_map<std::string_view, std::size_t> index;
  // For a repeated id the last node wins, whereas the parent maps below keep the first entry
  // through try_emplace.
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
    // Spreads the groups over a circle of radius 250 as starting points; four groups start at 0,
    // 90, 180 and 270 degrees.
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
    // Siblings are counted per parent name, even when no such group is declared; those nodes start
    // around the origin.
    if (auto p = node_parent(ids[w])) {
      if (auto it = group_centre.find(*p); it != group_centre.end()) std::tie(cx, cy) = it->second;
      kk = siblings[*p]++;
      k = static_cast<double>(kk);
    }
    // Puts siblings in a row around the centre: for services k = 0 to 3 gives x offsets of -195,
    // -65, 65 and 195. Alternating y by 10 up and down keeps neighbours off one exact line, which
    // would give the forces no vertical part.
    nodes[w] = {w, cx + (k - 1.5) * step, cy + (static_cast<double>(kk % 2) - 0.5) * 20, width, height, 0, 0, false};
  }
  std::vector<std::pair<std::size_t, std::size_t>> edges;
  for (const auto& e : d.edges) {
    auto a = index.find(e.from), b = index.find(e.to);
    // An edge to an unknown id is dropped. The drawing loop further down applies the same test, so
    // both work with the same edges.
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
  // Moves the nodes in place; from here on their x and y serve as sort keys.
  gl::force_layout(nodes, edges, fs);

  // The force layout only decides the arrangement: services and junctions
  // then stand on a grid of 100 x 80 cells, a group's members on a block of
  // cells of its own with its frame around them, so that no two frames
  // meet, nothing stands in another group's frame and edges run along the
  // gaps between cells, never across a service.
  constexpr double kCellW = 100, kCellH = 80;
  constexpr double kGapX = 100, kGapY = 138;  // two frame margins (40 and 58 below) and a channel
  // One slot per distinct id: the last node with the id places it.
  std::vector<std::size_t> slot_of(n);
  std::vector<std::size_t> slot_node;  // last node index per slot
  {
    std::unordered_map<std::string_view, std::size_t> first;
    // For ids a, b, a the slots are 0, 1, 0, and slot 0 ends up with node 2 as the one that places
    // it.
    for (std::size_t i = 0; i < n; ++i) {
      auto [it, fresh] = first.try_emplace(ids[i], slot_node.size());
      if (fresh) slot_node.push_back(i);
      else slot_node[it->second] = i;
      slot_of[i] = it->second;
    }
  }
  const std::size_t slots = slot_node.size();
  // What is drawn at a slot: a service's box when any service has the id.
  std::vector<std::pair<double, double>> slot_size(slots, {0, 0});
  for (std::size_t i = 0; i < n; ++i) {
    auto& sz = slot_size[slot_of[i]];
    sz = {std::max(sz.first, nodes[i].width), std::max(sz.second, nodes[i].height)};
  }
  // An id used by both a service and a junction got 16 x 16 nodes above, because is_junction goes
  // by id. The service's box is what has to fit, so its size is restored here.
  for (const auto& sv : d.services)
    if (auto it = index.find(sv.id); it != index.end()) slot_size[slot_of[it->second]] = {100, 80};
  // One block on the grid: a group with its members, or a single node without a frame.
  struct Unit {
    std::optional<std::size_t> group;  // diagram group index for a frame
    std::vector<std::size_t> members;  // slots
    std::uint64_t cols = 1, rows = 1, member_cols = 1;
    double cx = 0, cy = 0;  // where the force layout put it
    std::uint64_t row = 0, col = 0;
  };
  std::vector<Unit> units;
  std::vector<int> unit_of(slots, -1);
  {
    std::unordered_map<std::string_view, bool> seen_group;
    for (std::size_t g = 0; g < d.groups.size(); ++g) {
      // When a group id is repeated, the first declaration gets the frame and its title.
      if (!seen_group.try_emplace(d.groups[g].id, true).second) continue;
      Unit u;
      u.group = g;
      for (const auto& m : group_members(d, d.groups[g].id))
        if (auto it = index.find(m); it != index.end()) {
          const std::size_t sl = slot_of[it->second];
          // A slot belongs to one unit only. If an id is listed under two groups, the group
          // handled first keeps it.
          if (unit_of[sl] >= 0) continue;
          unit_of[sl] = static_cast<int>(units.size());
          u.members.push_back(sl);
        }
      // A group without members of its own gets no frame. Nothing points at the skipped number,
      // since unit_of is set only when a member is added.
      if (!u.members.empty()) units.push_back(std::move(u));
    }
    // What is left has no parent or names a group that is not declared, and becomes a unit by
    // itself.
    for (std::size_t sl = 0; sl < slots; ++sl)
      if (unit_of[sl] < 0) {
        unit_of[sl] = static_cast<int>(units.size());
        units.push_back(Unit{std::nullopt, {sl}});
      }
  }
  const double pitch_x = kCellW + kGapX, pitch_y = kCellH + kGapY;
  // Sort keys from the force layout (a position that is not finite sorts as 0).
  auto at = [](double v) { return std::isfinite(v) ? v : 0.0; };
  // A margin of 40 round everything: round the frames when there are any,
  // and with room for routes round the outside when there are edges.
  bool frames = false;
  for (const auto& u : units) frames = frames || u.group.has_value();
  const bool routes = !edges.empty();
  // Frames reach 30 beyond their members at the sides and 58 below them, so 70 and 98 leave 40
  // outside the frame there.
  const double kMarginX = frames ? 70 : routes ? 60 : 40;
  const double kMarginTop = frames ? 70 : routes ? 74 : 40;
  const double kMarginBottom = frames ? 98 : routes ? 74 : 40;
  double cells = 0;
  std::uint64_t widest = 1;
  for (auto& u : units) {
    const auto m = static_cast<double>(u.members.size());
    // Close to a square: five members take 3 columns and 2 rows. Every unit has at least one
    // member, so the divisions by m and member_cols are sound.
    u.member_cols = static_cast<std::uint64_t>(std::ceil(std::sqrt(m)));
    u.rows = static_cast<std::uint64_t>(std::ceil(m / static_cast<double>(u.member_cols)));
    u.cols = u.member_cols;
    if (u.group) {
      // Room for the title when it is wider than the members.
      const double title = charts::text_width(d.groups[*u.group].title, o.text_size(2)) + 20;
      // Width of the frame round the members: 160 for one column, 360 for two. A title needing 300
      // over one column exceeds that by 140, which adds one column. member_cols stays the same, so
      // the added column is left empty at the right.
      const double members = static_cast<double>(u.cols) * pitch_x - kGapX + 60;
      if (title > members) u.cols += static_cast<std::uint64_t>(std::ceil((title - members) / pitch_x));
    }
    for (auto sl : u.members) {
      u.cx += nodes[slot_node[sl]].x;
      u.cy += nodes[slot_node[sl]].y;
    }
    u.cx /= m;
    u.cy /= m;
    cells += static_cast<double>(u.cols * u.rows);
    widest = std::max(widest, u.cols);
  }
  // Shelves of units, top to bottom and left to right as the force layout
  // had them, about as wide as high.
  const auto target = std::max<std::uint64_t>(widest, static_cast<std::uint64_t>(std::ceil(std::sqrt(cells * 1.4))));
  std::vector<std::size_t> order(units.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return at(units[a].cy) < at(units[b].cy); });
  std::uint64_t columns = 1, rows = 0;
  for (std::size_t i = 0; i < order.size();) {
    std::uint64_t used = 0;
    // The first unit is taken whatever its width, so j moves past i in each pass and the loop
    // ends.
    std::size_t j = i;
    while (j < order.size() && (j == i || used + units[order[j]].cols <= target)) used += units[order[j++]].cols;
    // Units were picked for the shelf by height; inside it they are put in order from left to
    // right.
    std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j),
                     [&](std::size_t a, std::size_t b) { return at(units[a].cx) < at(units[b].cx); });
    std::uint64_t col = 0, height = 1;
    for (std::size_t k = i; k < j; ++k) {
      Unit& u = units[order[k]];
      u.row = rows;
      u.col = col;
      col += u.cols;
      height = std::max(height, u.rows);
    }
    columns = std::max(columns, col);
    // The next shelf starts below the tallest unit of this one, so frames in different shelves
    // share no rows.
    rows += height;
    i = j;
  }
  // Members inside their unit: by rows as the force layout had them.
  struct Spot {
    std::uint64_t row = 0, col = 0;
    double x = 0, y = 0, w = 0, h = 0;
  };
  std::vector<Spot> spot(slots);
  for (const auto& u : units) {
    std::vector<std::size_t> ms = u.members;
    // Sorting by y first decides which members share a row; each run of member_cols is then sorted
    // by x. Sorting by x first would mix the rows.
    std::stable_sort(ms.begin(), ms.end(), [&](std::size_t a, std::size_t b) {
      return at(nodes[slot_node[a]].y) < at(nodes[slot_node[b]].y);
    });
    for (std::size_t r0 = 0; r0 < ms.size(); r0 += u.member_cols) {
      const auto r1 = std::min(ms.size(), r0 + u.member_cols);
      std::stable_sort(ms.begin() + static_cast<std::ptrdiff_t>(r0), ms.begin() + static_cast<std::ptrdiff_t>(r1),
                       [&](std::size_t a, std::size_t b) { return at(nodes[slot_node[a]].x) < at(nodes[slot_node[b]].x); });
      for (std::size_t k = r0; k < r1; ++k) {
        Spot& s = spot[ms[k]];
        // r0 advances by member_cols, so the division gives the exact row within the unit.
        s.row = u.row + r0 / u.member_cols;
        s.col = u.col + (k - r0);
        s.x = kMarginX + static_cast<double>(s.col) * pitch_x + kCellW / 2;
        s.y = kMarginTop + static_cast<double>(s.row) * pitch_y + kCellH / 2;
        s.w = slot_size[ms[k]].first;
        s.h = slot_size[ms[k]].second;
      }
    }
  }

  Scene scene;
  // The gap after the last column is taken off again: one column with margins of 70 gives 140 +
  // 200 - 100 = 240.
  scene.width = 2 * kMarginX + static_cast<double>(columns) * pitch_x - kGapX;
  scene.height = kMarginTop + kMarginBottom + static_cast<double>(rows) * pitch_y - kGapY;
  scene.items.reserve(2 * d.groups.size() + d.edges.size() + 4 * d.services.size() + d.junctions.size());

  // A group's title stands in a band at the top of its frame, above its
  // members; routes that would run through the band go round it.
  std::vector<TitleBand> bands;
  std::vector<std::pair<geometry::XY, geometry::XY>> frame_sides;
  for (const auto& u : units) {
    if (!u.group) continue;
    // Units always have a member, so the infinities are replaced by real bounds in the loop.
    double lo_x = std::numeric_limits<double>::infinity(), lo_y = lo_x, hi_x = -lo_x, hi_y = -lo_x;
    for (auto sl : u.members) {
      const Spot& s = spot[sl];
      lo_x = std::min(lo_x, s.x - s.w / 2);
      lo_y = std::min(lo_y, s.y - s.h / 2);
      hi_x = std::max(hi_x, s.x + s.w / 2);
      hi_y = std::max(hi_y, s.y + s.h / 2);
    }
    const std::size_t g = *u.group;
    const double title = charts::text_width(d.groups[g].title, o.text_size(2)) + 20;
    const double w = std::max(hi_x - lo_x + 60, title);
    const Rgba colour = charts::series_colour(g);
    // The shift of 9 and the extra height of 98 put the top edge 40 above the members and the
    // bottom edge 58 below them. A title wider than the members extends the frame to the right, as
    // the left edge stays 30 outside them.
    Rect frame{lo_x - 30 + w / 2, (lo_y + hi_y) / 2 + 9, w, hi_y - lo_y + 98, 6, 6, {}};
    frame.style.stroke_width = 1.5;
    frame.style.dash_array = std::vector<double>{7, 5};
    frame.style.fill = Rgba{0, 0, 0, 0};
    frame.style.stroke = colour;
    // The edges are worked out before the frame is moved into the scene, since the router and the
    // title still need them.
    const double left = frame.cx - frame.width / 2, top = frame.cy - frame.height / 2;
    const double right = left + frame.width, bottom = top + frame.height;
    frame_sides.insert(frame_sides.end(), {{{left, top}, {right, top}},
                                           {{left, bottom}, {right, bottom}},
                                           {{left, top}, {left, bottom}},
                                           {{right, top}, {right, bottom}}});
    scene.push(std::move(frame));
    const TextSize tm = measure_label(d.groups[g].title, kDefaultMetrics, o.text_size(2));
    // The text span gets 3 extra on both sides. The last value lies halfway between the bottom of
    // the title and the top of the members, where a detour can run back.
    bands.push_back({left + 10 - 3, left + 10 + tm.width + 3, top + 14 - tm.height / 2, top + 14 + tm.height / 2, left,
                     top, (top + 14 + tm.height / 2 + lo_y) / 2});
    scene.push(charts::text_at(TextAnchor::Start, left + 10, top + 14, d.groups[g].title, o.text_size(2), colour, true));
  }

  std::vector<grid_routes::Box> boxes(slots);
  for (std::size_t sl = 0; sl < slots; ++sl) {
    const Spot& s = spot[sl];
    boxes[sl] = {s.row, s.col, 1, s.x, s.y, s.w, s.h, grid_routes::Outline::Box, s.w > 20 ? 30.0 : 0.0, true};
  }
  // Frames reach 40 above their members and 58 below them, 30 to the sides:
  // lanes keep to the channels between frames, clear of their lines.
  grid_routes::Router router({rows, columns, kCellW, kCellH, kGapX, kGapY, kMarginX, kMarginTop, frames ? 12.0 : 18.0,
                              frames ? 9.0 : 0.0},
                             std::move(boxes));
  // Frame lines and titles have to be handed over before routes() is called, so that they count
  // when the paths are chosen.
  router.keep_off(std::move(frame_sides));
  std::vector<geometry::LabelObstacle> titles;
  for (const auto& b : bands) titles.push_back({b.x0 - 4, b.y0 - 4, b.x1 + 4, b.y1 + 4, false});
  router.keep_out_of(std::move(titles));
  // drawn and ends grow together, so paths[k] belongs to drawn[k]. The pointers stay valid because
  // the diagram is const here.
  std::vector<const ArchitectureEdge*> drawn;
  std::vector<std::pair<std::size_t, std::size_t>> ends;
  for (const auto& e : d.edges) {
    auto a = index.find(e.from), b = index.find(e.to);
    if (a == index.end() || b == index.end()) continue;
    drawn.push_back(&e);
    ends.emplace_back(slot_of[a->second], slot_of[b->second]);
  }
  auto paths = router.routes(ends);
  for (auto& path : paths) path = round_title_bands(std::move(path), bands);
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    const ArchitectureEdge& e = *drawn[k];
    const std::vector<geometry::XY>& pts = paths[k];
    Path p;
    // Relies on the router giving one path per pair, with at least one point in it.
    p.segments.push_back(MoveTo{pts[0].first, pts[0].second});
    for (std::size_t i = 1; i < pts.size(); ++i) p.segments.push_back(LineTo{pts[i].first, pts[i].second});
    p.style.stroke = o.colour(22);
    p.style.stroke_width = 1.5;
    // Paths run from the edge's first end to its second, so the start marker belongs to the "from"
    // side.
    p.start_marker = e.arrow_at_from ? MarkerKind::ArrowPoint : MarkerKind::None;
    p.end_marker = e.arrow_at_to ? MarkerKind::ArrowPoint : MarkerKind::None;
    scene.push(std::move(p));
  }

  // Colours follow the position in the service list. Services that share an id are drawn at the
  // same spot, the later one on top.
  for (std::size_t i = 0; i < d.services.size(); ++i) {
    const auto& s = d.services[i];
    auto it = index.find(s.id);
    if (it == index.end()) continue;
    const double x = spot[slot_of[it->second]].x, y = spot[slot_of[it->second]].y;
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
    auto it = index.find(j.id);
    if (it == index.end()) continue;
    Rect r{spot[slot_of[it->second]].x, spot[slot_of[it->second]].y, 16, 16, 2, 2, {}};
    r.style.fill = o.colour(23);
    scene.push(std::move(r));
  }
  return scene;
}

// Parse errors are passed on unchanged, and their offsets refer to the masked text. The direction
// has no effect on this diagram type.
std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  auto d = parse(masked_text);
  if (!d) return std::unexpected(d.error());
  return render(*d, options);
}

}  // namespace plovex_diagrams::architecture
