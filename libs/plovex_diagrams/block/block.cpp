// Block diagram reader and grid renderer.
#include "plovex_diagrams/block/block.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/geometry.h"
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

namespace {

// A block as placed on the grid: centre, width, cells and the shape drawn.
struct Place {
  double x = 0, y = 0, w = 0;
  std::uint64_t row = 0, col = 0, span = 1;
  BlockShape shape = BlockShape::Rectangle;
};

// Half the height of a block's outline at horizontal offset dx from its centre.
double half_height_at(const Place& p, double dx) {
  dx = std::abs(dx);
  switch (p.shape) {
    case BlockShape::Circle: return std::sqrt(std::max(0.0, 900 - dx * dx));
    case BlockShape::Diamond: return 30 * std::max(0.0, 1 - dx / std::max(p.w / 2, 1.0));
    case BlockShape::Cylinder: {
      double q = std::min(dx / std::max(0.35 * p.w, 1.0), 1.0);
      return 22 + 8 * std::sqrt(1 - q * q);
    }
    default: return 30;
  }
}

// Half the width of a block's outline on its middle line.
double half_width(const Place& p) {
  switch (p.shape) {
    case BlockShape::Circle: return 30;
    case BlockShape::Cylinder: return 0.35 * p.w;
    default: return p.w / 2;
  }
}

// How far from the centre edges may leave the top or bottom of a block.
double port_reach(const Place& p) {
  switch (p.shape) {
    case BlockShape::Circle: return 18;
    case BlockShape::Diamond: return p.w / 4;
    case BlockShape::Cylinder: return 0.2 * p.w;
    case BlockShape::Stadium: return std::max(0.0, p.w / 2 - 30);
    case BlockShape::Hexagon: return std::max(0.0, p.w / 2 - 15);
    default: return std::max(0.0, p.w / 2 - 12);
  }
}

// The n-th of the offsets 0, +s, -s, +2s, -2s, ... that stay within `reach`
// (the sequence starts again once it would leave it).
double slot_offset(std::size_t n, double step, double reach) {
  const std::size_t slots = 1 + 2 * static_cast<std::size_t>(std::max(0.0, std::floor(reach / step)));
  n %= slots;
  if (n == 0) return 0;
  double k = static_cast<double>((n + 1) / 2);
  return n % 2 == 1 ? k * step : -k * step;
}

}  // namespace

Scene render(const BlockDiagram& d, const RenderOptions& o) {
  if (d.blocks.empty()) return charts::empty_scene();
  const std::uint64_t columns = std::max<std::uint64_t>(d.columns, 1);

  std::unordered_map<std::string_view, bool> known;
  for (const auto& b : d.blocks) known[b.id] = true;
  bool any_edge = false;
  for (const auto& e : d.edges) any_edge = any_edge || (known.contains(e.from) && known.contains(e.to));
  // Cells are 120 x 60 with 16 between them. Edges need room to run between
  // the blocks and to show their labels there: with any edge the gaps widen
  // to 48 and so does the margin, which keeps a channel all round.
  const double gap = any_edge ? 48 : 16, margin = any_edge ? 48 : 24;
  const double pitch_x = 120 + gap, pitch_y = 60 + gap;

  std::unordered_map<std::string_view, Place> placed;
  placed.reserve(d.blocks.size());
  std::uint64_t t = 0;
  for (const auto& b : d.blocks) {
    std::uint64_t span = std::min(b.span, columns);
    if (t % columns + span > columns) t += columns - t % columns;
    const std::uint64_t row = t / columns, col = t % columns;
    double w = static_cast<double>(span) * pitch_x - gap;
    placed[b.id] = {margin + static_cast<double>(col) * pitch_x + w / 2, margin + static_cast<double>(row) * pitch_y + 30,
                    w, row, col, span, b.shape};
    t += span;
  }
  const std::uint64_t rows = (t + columns - 1) / columns;
  Scene scene;
  scene.width = static_cast<double>(columns) * pitch_x - gap + 2 * margin;
  scene.height = static_cast<double>(rows) * pitch_y - gap + 2 * margin;
  scene.items.reserve(2 * d.edges.size() + 2 * d.blocks.size());

  if (any_edge) {
    // Which drawn block covers each cell (-1 for none), to find the free
    // cells and channels that routes may cross.
    std::vector<std::int32_t> cell(rows * columns, -1);
    std::vector<const Place*> drawn;
    for (const auto& b : d.blocks) {
      if (b.shape == BlockShape::Space) continue;
      const Place& p = placed.at(b.id);
      drawn.push_back(&p);
      for (std::uint64_t c = p.col; c < p.col + p.span; ++c)
        cell[p.row * columns + c] = static_cast<std::int32_t>(drawn.size() - 1);
    }
    auto occupied = [&](std::uint64_t r, std::uint64_t c) { return cell[r * columns + c] >= 0; };
    auto column_at = [&](double x) -> std::optional<std::uint64_t> {
      double f = (x - margin) / pitch_x;
      if (f < 0 || f >= static_cast<double>(columns)) return std::nullopt;
      double within = (f - std::floor(f)) * pitch_x;
      if (within > 120) return std::nullopt;  // in a gap
      return static_cast<std::uint64_t>(f);
    };
    // Whether x runs clear of blocks through the rows r0..r1 (inclusive).
    auto clear_down = [&](double x, std::uint64_t r0, std::uint64_t r1) {
      auto c = column_at(x);
      if (!c) {
        // In a gap: blocked only by a block spanning it.
        double f = (x - margin + gap / 2) / pitch_x;
        std::uint64_t k = static_cast<std::uint64_t>(std::max(0.0, std::round(f)));
        if (k == 0 || k >= columns) return true;
        for (std::uint64_t r = r0; r <= r1; ++r)
          if (cell[r * columns + k - 1] >= 0 && cell[r * columns + k - 1] == cell[r * columns + k]) return false;
        return true;
      }
      for (std::uint64_t r = r0; r <= r1; ++r)
        if (occupied(r, *c)) return false;
      return true;
    };
    auto boundary_x = [&](std::uint64_t k) { return margin + static_cast<double>(k) * pitch_x - gap / 2; };
    auto chan_above = [&](std::uint64_t r) { return margin + static_cast<double>(r) * pitch_y - gap / 2; };
    auto chan_below = [&](std::uint64_t r) { return chan_above(r + 1); };

    // Running slot counters: ports per block side, lanes per channel.
    std::unordered_map<std::uint64_t, std::size_t> port_use, lane_use;
    auto port_x = [&](const Place& p, bool bottom) {
      std::uint64_t key = (reinterpret_cast<std::uintptr_t>(&p) << 1) | (bottom ? 1u : 0u);
      return p.x + slot_offset(port_use[key]++, 14, port_reach(p));
    };
    auto lane = [&](bool vertical, std::uint64_t k) {
      std::uint64_t key = (k << 1) | (vertical ? 1u : 0u);
      return slot_offset(lane_use[key]++, 6, gap / 2 - 8);
    };
    std::unordered_map<std::string, bool> straight_pairs;

    const double label_size = o.text_size(4);
    std::vector<geometry::LabelObstacle> labels;
    // Placed labels by cell, so that each label compares only with its neighbours.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> label_cells;
    auto cell_key = [&](double x, double y) {
      auto cx = static_cast<std::uint64_t>(std::clamp(std::floor(x / pitch_x), 0.0, 1e6));
      auto cy = static_cast<std::uint64_t>(std::clamp(std::floor(y / pitch_y), 0.0, 1e9));
      return cy * 1'000'003 + cx;
    };

    for (const auto& e : d.edges) {
      auto from = placed.find(e.from), to = placed.find(e.to);
      if (from == placed.end() || to == placed.end()) continue;
      const Place& a = from->second;
      const Place& b = to->second;
      std::vector<geometry::XY> route;
      auto top_port = [&](const Place& p) {
        double x = port_x(p, false);
        return geometry::XY{x, p.y - half_height_at(p, x - p.x)};
      };
      auto bottom_port = [&](const Place& p) {
        double x = port_x(p, true);
        return geometry::XY{x, p.y + half_height_at(p, x - p.x)};
      };
      if (&a == &b) {
        // A loop over the block's top.
        auto s = top_port(a), f = top_port(a);
        if (std::abs(s.first - f.first) < 1) f = top_port(a);
        double y = chan_above(a.row) + lane(false, a.row);
        route = {s, {s.first, y}, {f.first, y}, f};
      } else if (a.row == b.row) {
        const bool right = b.col > a.col;
        const std::uint64_t lo = right ? a.col + a.span : b.col + b.span, hi = right ? b.col : a.col;
        bool free = true;
        for (std::uint64_t c = lo; c < hi && free; ++c) free = !occupied(a.row, c);
        std::string pair = e.from < e.to ? e.from + '\n' + e.to : e.to + '\n' + e.from;
        if (free && !straight_pairs[pair]) {
          straight_pairs[pair] = true;
          double sx = right ? a.x + half_width(a) : a.x - half_width(a);
          double ex = right ? b.x - half_width(b) : b.x + half_width(b);
          route = {{sx, a.y}, {ex, b.y}};
        } else {
          auto s = top_port(a), f = top_port(b);
          double y = chan_above(a.row) + lane(false, a.row);
          route = {s, {s.first, y}, {f.first, y}, f};
        }
      } else {
        const bool down = b.row > a.row;
        auto s = down ? bottom_port(a) : top_port(a);
        auto f = down ? top_port(b) : bottom_port(b);
        const std::uint64_t ka = down ? a.row + 1 : a.row, kb = down ? b.row : b.row + 1;
        const std::uint64_t r0 = std::min(a.row, b.row) + 1, r1 = std::max(a.row, b.row) - 1;
        const bool adjacent = r0 > r1;
        if (adjacent) {
          double y = (down ? chan_below(a.row) : chan_above(a.row)) + lane(false, ka);
          route = {s, {s.first, y}, {f.first, y}, f};
        } else if (clear_down(f.first, r0, r1)) {
          double y = (down ? chan_below(a.row) : chan_above(a.row)) + lane(false, ka);
          route = {s, {s.first, y}, {f.first, y}, f};
        } else if (clear_down(s.first, r0, r1)) {
          double y = (down ? chan_above(b.row) : chan_below(b.row)) + lane(false, kb);
          route = {s, {s.first, y}, {f.first, y}, f};
        } else {
          // Down a free channel between columns, the nearest to the middle;
          // the outer channels are always free.
          const double mid = (s.first + f.first) / 2;
          double best_x = std::abs(boundary_x(0) - mid) <= std::abs(boundary_x(columns) - mid) ? boundary_x(0)
                                                                                            : boundary_x(columns);
          std::uint64_t best_k = best_x == boundary_x(0) ? 0 : columns;
          const double f_mid = (mid - margin + gap / 2) / pitch_x;
          const auto k_mid = static_cast<std::int64_t>(std::round(std::clamp(f_mid, 0.0, static_cast<double>(columns))));
          for (std::int64_t step = 0; step < 64; ++step) {
            bool found = false;
            for (std::int64_t k : {k_mid - step, k_mid + step}) {
              if (k <= 0 || k >= static_cast<std::int64_t>(columns)) continue;
              if (std::abs(boundary_x(static_cast<std::uint64_t>(k)) - mid) >= std::abs(best_x - mid)) continue;
              if (clear_down(boundary_x(static_cast<std::uint64_t>(k)), r0, r1)) {
                best_k = static_cast<std::uint64_t>(k);
                best_x = boundary_x(best_k);
                found = true;
                break;
              }
            }
            if (found) break;
          }
          double x = best_x + lane(true, best_k);
          double y1 = (down ? chan_below(a.row) : chan_above(a.row)) + lane(false, ka);
          double y2 = (down ? chan_above(b.row) : chan_below(b.row)) + lane(false, kb);
          route = {s, {s.first, y1}, {x, y1}, {x, y2}, {f.first, y2}, f};
        }
      }
      // Drop zero-length steps, then pull the end back by 3 for the arrowhead.
      std::vector<geometry::XY> pts;
      for (const auto& q : route)
        if (pts.empty() || std::hypot(q.first - pts.back().first, q.second - pts.back().second) > 1e-9) pts.push_back(q);
      if (pts.size() < 2) pts.push_back(pts.back());
      auto& end = pts.back();
      const auto& prev = pts[pts.size() - 2];
      double len = std::max(std::hypot(end.first - prev.first, end.second - prev.second), 1.0);
      end = {end.first - 3 * (end.first - prev.first) / len, end.second - 3 * (end.second - prev.second) / len};

      Path p;
      p.segments.push_back(MoveTo{pts[0].first, pts[0].second});
      for (std::size_t i = 1; i < pts.size(); ++i) p.segments.push_back(LineTo{pts[i].first, pts[i].second});
      p.end_marker = MarkerKind::ArrowPoint;
      p.style.stroke = o.colour(3);
      p.style.stroke_width = e.kind == BlockEdgeKind::Thick ? 3 : 1.5;
      if (e.kind == BlockEdgeKind::Dotted) p.style.dash_array = std::vector<double>{5, 3};
      scene.push(std::move(p));
      if (!e.label) continue;

      // The label above the middle of the route's longest step, moved clear
      // of blocks and earlier labels.
      TextSize m = measure_label(*e.label, kDefaultMetrics, label_size);
      std::size_t longest = 1;
      double longest_len = -1;
      for (std::size_t i = 1; i < pts.size(); ++i) {
        double l = std::hypot(pts[i].first - pts[i - 1].first, pts[i].second - pts[i - 1].second);
        if (l > longest_len + 1e-9) longest_len = l, longest = i;
      }
      geometry::XY mid{(pts[longest - 1].first + pts[longest].first) / 2, (pts[longest - 1].second + pts[longest].second) / 2};
      geometry::XY want{mid.first, mid.second - 8};
      double lo_x = want.first, hi_x = want.first, lo_y = want.second, hi_y = want.second;
      for (const auto& q : pts) {
        lo_x = std::min(lo_x, q.first), hi_x = std::max(hi_x, q.first);
        lo_y = std::min(lo_y, q.second), hi_y = std::max(hi_y, q.second);
      }
      lo_x -= m.width + pitch_x, hi_x += m.width + pitch_x, lo_y -= pitch_y, hi_y += pitch_y;
      std::vector<geometry::LabelObstacle> near;
      auto r_lo = static_cast<std::uint64_t>(std::max(0.0, std::floor((lo_y - margin) / pitch_y)));
      auto r_hi = static_cast<std::uint64_t>(std::max(0.0, std::floor((hi_y - margin) / pitch_y)));
      auto c_lo = static_cast<std::uint64_t>(std::max(0.0, std::floor((lo_x - margin) / pitch_x)));
      auto c_hi = static_cast<std::uint64_t>(std::max(0.0, std::floor((hi_x - margin) / pitch_x)));
      r_hi = std::min(r_hi, rows - 1), c_hi = std::min(c_hi, columns - 1);
      std::int32_t last = -1;
      for (std::uint64_t r = r_lo; r <= r_hi && r_lo < rows; ++r)
        for (std::uint64_t c = c_lo; c <= c_hi && c_lo < columns; ++c) {
          std::int32_t id = cell[r * columns + c];
          if (id < 0 || id == last) continue;
          last = id;
          const Place& q = *drawn[static_cast<std::size_t>(id)];
          near.push_back({q.x - q.w / 2, q.y - 30, q.x + q.w / 2, q.y + 30, false});
        }
      for (double y = std::floor(lo_y / pitch_y) * pitch_y; y <= hi_y; y += pitch_y)
        for (double x = std::floor(lo_x / pitch_x) * pitch_x; x <= hi_x; x += pitch_x)
          if (auto it = label_cells.find(cell_key(x, y)); it != label_cells.end())
            for (std::size_t li : it->second) near.push_back(labels[li]);
      // The drawing's own edge keeps the label inside it.
      near.push_back({-1e9, -1e9, 1e9, 0, false});
      near.push_back({-1e9, scene.height, 1e9, 1e9, false});
      near.push_back({-1e9, -1e9, 0, 1e9, false});
      near.push_back({scene.width, -1e9, 1e9, 1e9, false});
      geometry::XY at = geometry::clear_label_centre(pts, want, m.width + 4, m.height, near);
      labels.push_back({at.first - m.width / 2 - 2, at.second - m.height / 2, at.first + m.width / 2 + 2,
                        at.second + m.height / 2, false});
      label_cells[cell_key(at.first, at.second)].push_back(labels.size() - 1);
      scene.push(charts::text_at(TextAnchor::Middle, at.first, at.second, *e.label, label_size, o.colour(4), false));
    }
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
    // The room inside the drawn outline, with a padding of 12 each side
    // (glyphs of the fonts that draw it run wider than the measure); a label
    // that does not fit is wrapped, then drawn smaller, then shortened with
    // an ellipsis.
    double room_w = w - 24, room_h = 56;
    switch (b.shape) {
      case BlockShape::Stadium:
      case BlockShape::Hexagon: room_w = w - 40; break;
      case BlockShape::Diamond: room_w = w / 2 - 8, room_h = 30; break;
      case BlockShape::Circle: room_w = room_h = 40; break;
      case BlockShape::Cylinder: room_w = 0.7 * w - 24, room_h = 40; break;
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
