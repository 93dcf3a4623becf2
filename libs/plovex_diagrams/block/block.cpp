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
#include "plovex_diagrams/grid_routes.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::block {

namespace {

// Keeps a missing count apart from an unreadable one: "space" alone stands for one cell, while
// "space:x" is an error.
enum class CountState : std::uint8_t { Absent, Invalid, Number };
struct Count {
  CountState state = CountState::Absent;
  std::uint64_t value = 0;
};

// Accepts digits with an optional leading plus: "+3" is 3, "-3" and "3x" are Invalid, and an empty
// text or a bare sign is Absent.
Count read_count(std::string_view t) {
  if (t.empty() || t == "+" || t == "-") return {};
  std::size_t i = t.front() == '+' ? 1 : 0;
  if (i == t.size()) return {CountState::Invalid, 0};
  std::uint64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return {CountState::Invalid, 0};
    std::uint64_t d = static_cast<std::uint64_t>(t[i] - '0');
    // Tests before multiplying whether v * 10 + d would pass the largest 64-bit value, as unsigned
    // arithmetic wraps silently. 18446744073709551615 still passes; one more is Invalid at its
    // last digit.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return {CountState::Invalid, 0};
    v = v * 10 + d;
  }
  return {CountState::Number, v};
}

// The result is a prefix of t, or all of t when the mark is absent. Edge reading relies on this
// when it compares lengths to see what was cut off.
std::string_view cut_before(std::string_view t, std::string_view what) {
  std::size_t at = t.find(what);
  return at == std::string_view::npos ? t : t.substr(0, at);
}

// Takes off a whole run of the unit, so "((" goes as two "(". The test for an empty unit keeps the
// loop from running forever, as any text starts with the empty one.
void strip_leading(std::string_view& t, std::string_view unit) {
  while (!unit.empty() && t.starts_with(unit)) t.remove_prefix(unit.size());
}
void strip_trailing(std::string_view& t, std::string_view unit) {
  while (!unit.empty() && t.ends_with(unit)) t.remove_suffix(unit.size());
}

// Whether a shape leaves text after its closing bracket unread
// ('a["Start"] b'): the text does not end with the bracket that closes its
// opening, though that bracket is there. An unclosed shape ('a["x"') reads
// to the end.
bool shape_leaves_text(std::string_view shape_text) {
  // The first character alone decides the closer: "([pill])" needs ")" and "[(db)]" needs "]". The
  // text must not be empty; block_statement passes it from the found bracket on.
  const char closer = shape_text.front() == '(' ? ')' : shape_text.front() == '{' ? '}' : ']';
  return !shape_text.ends_with(closer) && shape_text.find(closer) != std::string_view::npos;
}

// Writes unread only when a bracket is found, so the caller has to set it to false first.
BlockItem block_statement(std::string_view line, bool* unread) {
  BlockItem b;
  std::string_view text = line;
  std::size_t colon = line.rfind(':');
  if (colon != std::string_view::npos) {
    // Only a full number after the last colon is a span: "a:2" gives span 2 and "a:0" is raised to
    // 1. In "a[x: y]" the tail "y]" is no number, so the colon stays in the label.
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
  *unread = shape_leaves_text(text.substr(at));
  auto [label, shape] = parse_shape(text.substr(at));
  b.label = std::move(label);
  b.shape = shape;
  return b;
}

// Whether an edge leaves text unread: a shape or label after the target
// ("A --> B[Label]"), or words between the source and the arrow that are not
// a label in double quotes ("A -- yes --> B").
bool edge_leaves_text(std::string_view left, std::string_view source_cut, std::string_view right,
                      std::string_view target) {
  // target is a prefix of right and both are trimmed, so a difference in length means that a
  // bracket was cut off.
  if (target.size() != right.size()) return true;
  // This is the first half of a labelled arrow: for 'A -- "yes" --> B' it holds the two dashes and
  // the quoted label.
  std::string_view rest = left.substr(source_cut.size());
  std::size_t q = rest.find('"');
  std::string_view before = q == std::string_view::npos ? rest : rest.substr(0, q);
  for (char c : before)
    if (c != '-' && c != '=' && c != '.' && c != ' ' && c != '\t') return true;
  if (q == std::string_view::npos) return false;
  // A label whose quote does not close runs to the end of left, so nothing counts as unread.
  std::size_t closing = rest.find('"', q + 1);
  return closing != std::string_view::npos && !charts::trim(rest.substr(closing + 1)).empty();
}

// Splits the line at its arrow and reads each side. Without an arrow, or with an empty side, it
// returns nullopt and leaves unread untouched, and parse goes on to try the line as a block.
std::optional<BlockEdge> edge_statement(std::string_view line, bool* unread) {
  BlockEdge e;
  std::string_view sep;
  if (line.find("-.->") != std::string_view::npos || line.find("-..->") != std::string_view::npos) {
    e.kind = BlockEdgeKind::Dotted;
    // Both dotted forms share this start, so the line is split here and the rest of the arrow is
    // stripped from right below: "A -.-> B" leaves "-> B", then " B".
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
  // Each cut leaves a prefix, so the target ends at whichever bracket comes first: "B[Label]"
  // gives "B".
  std::string_view target = charts::trim(cut_before(cut_before(cut_before(right, "["), "("), "{"));
  // A labelled arrow opens with "--" or "==" before the separator, and the source ends there: 'A
  // == "x" ==> B' gives "A".
  std::string_view source_cut = cut_before(cut_before(left, "--"), "==");
  std::string_view source = charts::trim(source_cut);
  if (source.empty() || target.empty()) return std::nullopt;
  *unread = edge_leaves_text(left, source_cut, right, target);
  std::size_t q = left.find('"');
  if (q != std::string_view::npos) {
    std::string_view after = left.substr(q + 1);
    e.label = std::string(cut_before(after, "\""));
  }
  e.from = std::string(source);
  e.to = std::string(target);
  return e;
}

// Mixes 12 percent of the colour with 88 percent white (0.88 * 255 = 224.4) and makes it opaque: a
// channel of 0 becomes 224 and one of 100 becomes 236.
Rgba light_tint(Rgba c) {
  auto t = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(0.12 * v + 224.4, 0.0, 255.0)); };
  return Rgba{t(c.r), t(c.g), t(c.b), 255};
}

}  // namespace

// Double openings are tested before the single brackets they begin with, or "((x))" would end as a
// rounded box. Brackets come off before quotes, which sit inside them: '{{"Go"}}' is a hexagon
// labelled Go.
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
  // Single quotes are taken as quoting in square brackets alone; in other shapes they stay in the
  // label.
  if (square) {
    strip_leading(l, "'");
    strip_trailing(l, "'");
  }
  return {std::string(l), shape};
}

// The first line that is neither blank nor a comment has to be the header. After it, keywords are
// tested before edges and edges before blocks, because a block statement takes almost any text.
// The first error ends the reading.
std::expected<BlockDiagram, ParseError> parse(std::string_view text) {
  BlockDiagram d;
  bool header = false;
  std::uint64_t columns = 0;
  for (const auto& sl : charts::split_lines(text)) {
    std::string_view l = charts::trim(sl.text);
    if (l.empty() || (l.size() >= 2 && l.starts_with("%%"))) continue;
    // A line the reader cannot read to its end is an error over the line,
    // never a diagram that silently lacks part of it.
    const std::size_t line_start = sl.offset + static_cast<std::size_t>(l.data() - sl.text.data());
    // l is still a view into sl.text, so the pointer difference is the indent: a line at offset 20
    // with two blanks before it is marked from 22.
    auto unread = [&](ErrorTag tag) {
      return std::unexpected(ParseError::create(ErrorKind::plain(tag), line_start, line_start + l.size(), text));
    };
    if (!header) {
      // "block-beta" has 10 characters, so a shorter line must be exactly "block".
      bool ok = l.size() < 10 ? l == "block" : l.starts_with("block-beta");
      if (!ok) return std::unexpected(ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, 1, text));
      header = true;
      continue;
    }
    if (l.size() >= 8 && l.starts_with("classDef")) continue;
    // The blank in the prefix lets an id such as "classroom" through as a block.
    if (l.size() >= 6 && (l.starts_with("class ") || l.starts_with("style "))) continue;
    if (l.size() >= 7 && l.starts_with("columns")) {
      std::string_view v = charts::trim(l.substr(7));
      Count c = read_count(v);
      if (c.state == CountState::Invalid && v != "auto") return unread(ErrorTag::UnexpectedToken);
      // 0 stands for automatic and is settled after the last line, once the blocks are counted. A
      // later columns line replaces an earlier one.
      columns = v == "auto" || c.state != CountState::Number ? 0 : c.value;
      if (columns > kMaxColumns)
        return std::unexpected(charts::limit_error("more than 1000 block columns", text, sl.offset));
      continue;
    }
    if (l.size() >= 5 && l.starts_with("space")) {
      std::string_view v = l.substr(5);
      while (!v.empty() && v.front() == ':') v.remove_prefix(1);
      Count c = read_count(charts::trim(v));
      if (c.state == CountState::Invalid) return unread(ErrorTag::UnexpectedToken);
      std::uint64_t count = c.state == CountState::Number ? c.value : 1;
      // The list never exceeds kMaxBlocks, so the subtraction cannot wrap, whereas adding a huge
      // count to the size could.
      if (count > kMaxBlocks - d.blocks.size())
        return std::unexpected(charts::limit_error("more than 5000 blocks", text, sl.offset));
      for (std::uint64_t i = 0; i < count; ++i) {
        BlockItem b;
        // Numbered by position in the list, so no two spaces share an id.
        b.id = "__space_" + std::to_string(d.blocks.size());
        b.shape = BlockShape::Space;
        d.blocks.push_back(std::move(b));
      }
      continue;
    }
    // Still false when block_statement gets it, as edge_statement writes it only when it returns
    // an edge.
    bool leaves_text = false;
    if (auto e = edge_statement(l, &leaves_text)) {
      if (leaves_text) return unread(ErrorTag::MalformedEdge);
      if (d.edges.size() >= kMaxEdges)
        return std::unexpected(charts::limit_error("more than 10000 block edges", text, sl.offset));
      d.edges.push_back(std::move(*e));
      continue;
    }
    // A nested block loses its two marker lines, and the blocks between them join the same flat
    // list.
    if (l == "end" || l == "block") continue;
    if (d.blocks.size() >= kMaxBlocks)
      return std::unexpected(charts::limit_error("more than 5000 blocks", text, sl.offset));
    d.blocks.push_back(block_statement(l, &leaves_text));
    if (leaves_text) return unread(ErrorTag::UnexpectedToken);
  }
  if (!header)
    return std::unexpected(
        ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, std::min<std::size_t>(text.size(), 10), text));
  // Automatic columns follow the number of blocks, spaces included, up to 4: three blocks give 3
  // columns, seven give 4. The result is at least 1.
  d.columns = columns != 0 ? columns : d.blocks.empty() ? 1 : std::min<std::uint64_t>(d.blocks.size(), 4);
  return d;
}

namespace {

// A block as placed on the grid: centre, width, cells and the shape drawn.
struct Place {
  double x = 0, y = 0, w = 0;
  // row and col count from 0, and span is already cut to the number of columns.
  std::uint64_t row = 0, col = 0, span = 1;
  BlockShape shape = BlockShape::Rectangle;
};

// The block's drawn outline, for the routes that meet it.
grid_routes::Box route_box(const Place& p) {
  // Has to stay in step with the shapes drawn in render, or edges would end off the outline. A
  // circle is 60 wide whatever its span, and a stadium 120 wide has a port_reach of 60 - 30 = 30,
  // as its round corners take 30 at each side.
  grid_routes::Box b{p.row, p.col, p.span, p.x, p.y, p.w, 60, grid_routes::Outline::Box, 0, true};
  switch (p.shape) {
    case BlockShape::Circle: b.outline = grid_routes::Outline::Circle, b.w = 60, b.port_reach = 18; break;
    case BlockShape::Diamond: b.outline = grid_routes::Outline::Diamond, b.port_reach = p.w / 4; break;
    case BlockShape::Cylinder: b.outline = grid_routes::Outline::Cylinder, b.w = 0.7 * p.w, b.port_reach = 0.2 * p.w; break;
    case BlockShape::Stadium: b.port_reach = std::max(0.0, p.w / 2 - 30); break;
    case BlockShape::Hexagon: b.port_reach = std::max(0.0, p.w / 2 - 15); break;
    case BlockShape::Space: b.solid = false; break;
    default: b.port_reach = std::max(0.0, p.w / 2 - 12); break;
  }
  return b;
}

}  // namespace

Scene render(const BlockDiagram& d, const RenderOptions& o) {
  if (d.blocks.empty()) return charts::empty_scene();
  // Divides cell numbers below, so a diagram built by hand with 0 columns must not get through.
  const std::uint64_t columns = std::max<std::uint64_t>(d.columns, 1);

  std::unordered_map<std::string_view, bool> known;
  for (const auto& b : d.blocks) known[b.id] = true;
  bool any_edge = false;
  double label_h = 0;
  // An edge with an unknown end is not drawn, so it does not widen the gaps either.
  for (const auto& e : d.edges)
    if (known.contains(e.from) && known.contains(e.to)) {
      any_edge = true;
      if (e.label) label_h = std::max(label_h, measure_label(*e.label, kDefaultMetrics, o.text_size(4)).height);
    }
  // Cells are 120 x 60 with 16 between them. Edges need room to run between
  // the blocks and to show their labels there: with any edge the gaps widen
  // to 48 and so does the margin, which keeps a channel all round; with
  // labels the gaps between rows grow by a label's height, so that a label
  // finds room beside the lanes of the edges there.
  const double gap = any_edge ? 48 : 16, margin = any_edge ? 48 : 24;
  // A label 20 high gives 48 + 20 + 16 = 84 between rows; the label's part is capped at 60.
  const double gap_y = gap + (label_h > 0 ? std::min(label_h, 60.0) + 16 : 0);
  const double pitch_x = 120 + gap, pitch_y = 60 + gap_y;

  std::unordered_map<std::string_view, Place> placed;
  placed.reserve(d.blocks.size());
  std::uint64_t t = 0;
  for (const auto& b : d.blocks) {
    std::uint64_t span = std::min(b.span, columns);
    // t counts cells row by row. A block that would cross the row's end moves to the next row:
    // with 3 columns, a span of 2 at cell 2 starts at cell 3. Cutting the span to the columns
    // first makes sure that it fits there.
    if (t % columns + span > columns) t += columns - t % columns;
    const std::uint64_t row = t / columns, col = t % columns;
    // A wide block also covers the gaps between its cells: without edges, span 2 is 2 * 136 - 16 =
    // 256 wide.
    double w = static_cast<double>(span) * pitch_x - gap;
    // For a repeated id the last place replaces the earlier ones, and all blocks with that id are
    // drawn there.
    placed[b.id] = {margin + static_cast<double>(col) * pitch_x + w / 2, margin + static_cast<double>(row) * pitch_y + 30,
                    w, row, col, span, b.shape};
    t += span;
  }
  // Rounds up, so a partly filled row counts: 5 cells in 3 columns make 2 rows.
  const std::uint64_t rows = (t + columns - 1) / columns;
  Scene scene;
  // One gap comes off, as n cells have n - 1 gaps: 3 columns without edges give 3 * 136 - 16 + 48
  // = 440.
  scene.width = static_cast<double>(columns) * pitch_x - gap + 2 * margin;
  scene.height = static_cast<double>(rows) * pitch_y - gap_y + 2 * margin;
  scene.items.reserve(2 * d.edges.size() + 2 * d.blocks.size());

  // Edges enter the scene ahead of the blocks, which are pushed after them.
  if (any_edge) {
    // One route box per placed id, with the shape drawn there.
    std::vector<grid_routes::Box> boxes;
    std::unordered_map<std::string_view, std::size_t> box_of;
    for (const auto& b : d.blocks) {
      // A space draws nothing, so it does not replace the box of a block with the same id.
      if (b.shape == BlockShape::Space && box_of.contains(b.id)) continue;
      Place p = placed.at(b.id);
      // The stored place carries the shape of the last block with this id, which may be a space,
      // so the shape is set anew.
      p.shape = b.shape;
      auto [it, fresh] = box_of.try_emplace(b.id, boxes.size());
      if (fresh) boxes.push_back(route_box(p));
      else boxes[it->second] = route_box(p);
    }
    grid_routes::Router router({rows, columns, 120, 60, gap, gap_y, margin, margin, 16}, std::move(boxes));
    const double label_size = o.text_size(4);
    std::vector<const BlockEdge*> drawn;
    std::vector<std::pair<std::size_t, std::size_t>> ends;
    for (const auto& e : d.edges) {
      auto from = box_of.find(e.from), to = box_of.find(e.to);
      if (from == box_of.end() || to == box_of.end()) continue;
      // drawn and ends grow together, so route k belongs to drawn[k] although skipped edges have
      // no entry.
      drawn.push_back(&e);
      ends.emplace_back(from->second, to->second);
    }
    auto routes = router.routes(ends);
    for (std::size_t k = 0; k < drawn.size(); ++k) {
      const BlockEdge& e = *drawn[k];
      std::vector<geometry::XY>& pts = routes[k];
      // The end pulled back by 3 for the arrowhead.
      auto& end = pts.back();
      // Needs at least two points in each route.
      const auto& prev = pts[pts.size() - 2];
      // The floor of 1 avoids a division by zero when the last two points coincide. A last segment
      // from y 100 down to 148 now ends at 145.
      const double len = std::max(std::hypot(end.first - prev.first, end.second - prev.second), 1.0);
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
      // Measured at the size it is drawn with, so that the spot found suits the text.
      const TextSize m = measure_label(*e.label, kDefaultMetrics, label_size);
      const geometry::XY at = router.place_label(pts, m.width, m.height, scene.width, scene.height);
      scene.push(charts::text_at(TextAnchor::Middle, at.first, at.second, *e.label, label_size, o.colour(4), false));
    }
  }

  for (std::size_t i = 0; i < d.blocks.size(); ++i) {
    const auto& b = d.blocks[i];
    if (b.shape == BlockShape::Space) continue;
    const Place& p = placed.at(b.id);
    const double x = p.x, y = p.y, w = p.w;
    // The index counts spaces too, so a block keeps the colour of its position in the list.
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
      // The horizontal corner radius is half the drawn width, which rounds the whole top and
      // bottom: for w = 120 the body is 84 wide with a radius of 42.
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
      // A square of 40 has a half diagonal of about 28.3, so its corners stay inside the radius of
      // 30.
      case BlockShape::Circle: room_w = room_h = 40; break;
      case BlockShape::Cylinder: room_w = 0.7 * w - 24, room_h = 40; break;
      default: break;
    }
    // The text may shrink to 60 percent of its normal size at the least.
    auto fit = fit_text(b.label, room_w, room_h, o.text_size(1), 0.6 * o.text_size(1));
    scene.push(charts::text_at(TextAnchor::Middle, x, y, std::move(fit.text), fit.size, o.colour(2), false));
  }
  return scene;
}

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  // A parse error is passed on as it is, with offsets into masked_text. The direction has no
  // effect, as the grid fills row by row.
  auto d = parse(masked_text);
  if (!d) return std::unexpected(d.error());
  return render(*d, options);
}

}  // namespace plovex_diagrams::block
