/*
 * Turns an indented outline into nested rectangles whose areas follow the values. Parsing first
 * collects a flat list of items with their indents, converts the indents to levels, then folds the
 * list into a tree through one shared cursor. Drawing walks that tree from a fixed outer
 * rectangle: each sibling list is sized bottom-up, tiled in its rectangle, and sections hand a
 * smaller inner rectangle to their children. Parents are pushed to the scene before their
 * children, so the children are drawn on top.
 */
#include "plovex_diagrams/charts/treemap.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::treemap {

using charts::trim;

namespace {

std::string_view strip_quotes(std::string_view s) { return charts::unquote(s); }

// Counts bytes, not characters, so a multi-byte blank adds its full encoded length to the indent.
// The position moves on after a code point has proved to be whitespace, which leaves it at the
// first visible character.
std::size_t leading_space_bytes(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = i;
    if (!tokens::is_unicode_whitespace(next_code_point(s, n))) break;
    i = n;
  }
  return i;
}

TreemapItem read_item(std::string_view line, std::string_view t) {
  TreemapItem item;
  item.indent = leading_space_bytes(line);
  std::string_view s = t;
  // The class suffix has to go first, or its colons would be taken for the value separator below.
  if (std::size_t cls = s.find(":::"); cls != std::string_view::npos) s = trim(s.substr(0, cls));
  std::size_t sep = s.rfind(':');
  // A comma counts as separator when the text has no colon at all, not when the part after a colon
  // fails to read as a number.
  if (sep == std::string_view::npos) sep = s.rfind(',');
  if (sep != std::string_view::npos) {
    if (auto v = charts::read_any_number(trim(s.substr(sep + 1)))) {
      item.name = std::string(strip_quotes(trim(s.substr(0, sep))));
      item.value = v;
      return item;
    }
  }
  item.name = std::string(strip_quotes(s));
  return item;
}

// Scales each channel and adds an offset, giving an opaque result. With factor 0.1 and offset
// 229.5 a channel of 0 becomes 229 and 255 stays 255, which is a blend of nine tenths white. The
// clamp keeps the cast to a byte in range.
Rgba tint(const Rgba& c, double factor, double offset) {
  auto one = [&](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(v * factor + offset, 0.0, 255.0));
  };
  return Rgba{one(c.r), one(c.g), one(c.b), 255};
}

}  // namespace

std::vector<TreemapNode> build_tree(const std::vector<TreemapItem>& items, std::size_t& cursor, std::size_t level) {
  std::vector<TreemapNode> list;
  while (cursor < items.size()) {
    const TreemapItem& item = items[cursor];
    // A shallower item ends this list and is left unconsumed, so that the caller at its level can
    // take it.
    if (item.level < level) break;
    ++cursor;
    // Children were already consumed by the recursive call, so a deeper item here has skipped a
    // level. It is passed over without a node: levels 0, 2, 1 give a root with the last item as
    // its one child.
    if (item.level > level) continue;
    TreemapNode node;
    node.name = item.name;
    node.children = build_tree(items, cursor, level + 1);
    // A number written on a section is dropped, since a section's size is the sum of its children.
    if (node.children.empty()) node.value = item.value;
    list.push_back(std::move(node));
  }
  return list;
}

std::expected<TreemapDiagram, ParseError> parse(std::string_view text) {
  bool header = false;
  std::vector<TreemapItem> items;
  // Runs parallel to `items`, so the index of an item that is too deep leads back to its place in
  // the text.
  std::vector<std::size_t> offsets;
  for (const auto& [line, offset] : charts::split_lines(text)) {
    std::string_view t = trim(line);
    if (t.empty() || t.starts_with("%%") || t.starts_with("classDef")) continue;
    if (!header) {
      // A prefix test: whatever follows the keyword on the header line is ignored.
      if (t.size() >= 7 && t.starts_with("treemap")) {
        header = true;
        continue;
      }
      return std::unexpected(ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, 1, text));
    }
    if (items.size() >= charts::kMaxItems)
      return std::unexpected(charts::limit_error("more than 20000 items", text, offset));
    items.push_back(read_item(line, t));
    offsets.push_back(offset);
  }
  if (!header) return std::unexpected(charts::missing_header_error(text));
  std::vector<std::size_t> indents;
  for (const auto& it : items) indents.push_back(it.indent);
  const auto outline = charts::outline_levels(indents);
  if (outline.too_deep)
    return std::unexpected(charts::limit_error("outline deeper than 64 levels", text, offsets[*outline.too_deep]));
  for (std::size_t i = 0; i < items.size(); ++i) items[i].level = outline.levels[i];
  const std::size_t base = outline.base;
  TreemapDiagram diagram;
  std::size_t cursor = 0;
  // Roots are read at the outline's base level. A header with no items is valid and leaves the
  // diagram without roots.
  if (!items.empty()) diagram.roots = build_tree(items, cursor, base);
  return diagram;
}

// Walks the whole subtree on each call and stores nothing, so every level of the layout sums its
// descendants again.
double node_size(const TreemapNode& node) {
  // An infinite or NaN leaf counts as empty: it is neither drawn nor summed.
  if (node.children.empty()) return node.value && std::isfinite(*node.value) ? *node.value : 0;
  return node_total(node.children);
}

double node_total(const std::vector<TreemapNode>& nodes) {
  double total = 0;
  for (const auto& n : nodes) total += node_size(n);
  return total;
}

// Fills the rectangle with rows laid along its shorter side, largest sizes first. For sizes 6, 6,
// 4, 3, 2, 2, 1 in a 6 x 4 tile, the worst ratio goes from 2.67 with one member to 1.5 with two
// and 4 with three. The first row therefore holds both sixes, as a column 3 wide with two tiles 2
// high, and the remaining 3 x 4 area is tiled the same way.
std::vector<Tile> tile_level(const std::vector<double>& sizes, Tile tile) {
  std::vector<Tile> tiles(sizes.size());
  double total = std::accumulate(sizes.begin(), sizes.end(), 0.0);
  // Written as a negation so that NaN is caught too. Finite sizes can still add up to infinity,
  // and then every tile stays empty.
  if (!(total > 0) || !std::isfinite(total)) return tiles;
  std::vector<std::size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorting indices rather than sizes lets each tile be stored at its node's own position; equal
  // sizes keep their list order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

  double x = tile.x, y = tile.y, w = tile.w, h = tile.h, remaining = total;
  std::size_t k = 0;
  while (k < order.size()) {
    const double side = std::min(w, h);
    if (!(side > 0)) break;
    // Area per unit of value. The floor of 1 influences where rows break, while the tile
    // dimensions come from `frac` and the shares of `sum`.
    const double scale = w * h / std::max(remaining, 1.0);
    // The worst aspect ratio of a row depends only on its smallest and
    // largest member (the ratio is smallest in between).
    auto worst = [&](double sum, double lo, double hi) {
      const double t = scale * sum / side;
      const double tp = std::max(t, 0.001);
      double result = 0;
      for (double v : {lo, hi}) {
        const double l = scale * v / tp;
        result = std::max(result, std::max(l / tp, t / std::max(l, 0.001)));
      }
      return result;
    };
    std::size_t end = k + 1;
    double sum = sizes[order[k]], lo = sum, hi = sum;
    while (end < order.size()) {
      const double v = sizes[order[end]];
      if (worst(sum + v, std::min(lo, v), std::max(hi, v)) > worst(sum, lo, hi)) break;
      sum += v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      ++end;
    }
    if (!(sum > 0)) break;  // only empty nodes are left: they keep empty tiles
    const double frac = sum / remaining;
    // The row takes its share of the longer dimension and its members split the shorter one, so
    // what is left keeps an area proportional to `remaining`.
    if (w >= h) {
      const double cw = w * frac;
      double cy = y;
      for (std::size_t i = k; i < end; ++i) {
        const double th = h * sizes[order[i]] / sum;
        tiles[order[i]] = {x, cy, cw, th};
        cy += th;
      }
      x += cw;
      w -= cw;
    } else {
      const double bh = h * frac;
      double cx = x;
      for (std::size_t i = k; i < end; ++i) {
        const double tw = w * sizes[order[i]] / sum;
        tiles[order[i]] = {cx, y, tw, bh};
        cx += tw;
      }
      y += bh;
      h -= bh;
    }
    remaining -= sum;
    k = end;
  }
  return tiles;
}

void layout_level(const std::vector<TreemapNode>& nodes, Tile tile, std::size_t depth, Scene& scene,
                  const RenderOptions& options) {
  if (nodes.empty() || tile.w < 2 || tile.h < 2 || depth > charts::kMaxDepth) return;
  std::vector<double> sizes;
  sizes.reserve(nodes.size());
  for (const auto& n : nodes) sizes.push_back(node_size(n));
  const std::vector<Tile> tiles = tile_level(sizes, tile);
  const double largest_label = options.text_size(1);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const TreemapNode& node = nodes[i];
    const Tile& t = tiles[i];
    // Skips the zero tiles of empty nodes, and the negated test also rejects NaN.
    if (!(t.w >= 1 && t.h >= 1)) continue;
    // The depth shifts the colour sequence, so the third node at depth 1 uses index 3.
    const Rgba colour = charts::series_colour(depth + i);
    const double cx = t.x + t.w / 2, cy = t.y + t.h / 2;
    if (!node.children.empty()) {
      scene.push(charts::rect_at(cx, cy, t.w - 3, t.h - 3, 3, charts::fill_stroke_style(tint(colour, 0.1, 229.5), colour, 1.5)));
      if (t.h > 32 && t.w > 24) {
        auto fit = fit_text(node.name + " (" + charts::whole_number_text(sizes[i]) + ")", t.w - 16, 18,
                            options.text_size(4), 0.6 * options.text_size(4));
        scene.push(charts::text_at(TextAnchor::Start, t.x + 8, t.y + 13.2, std::move(fit.text), fit.size, colour, true));
      }
      // Leaves 4 units at the sides and bottom and 26 on top for the title, so a 100 x 80 section
      // gives its children 92 x 50. The strip is kept even when the section is too narrow for a
      // title.
      if (t.w - 8 > 4 && t.h - 30 > 4)
        layout_level(node.children, {t.x + 4, t.y + 26, t.w - 8, t.h - 30}, depth + 1, scene, options);
    } else {
      scene.push(charts::rect_at(cx, cy, std::max(t.w - 3, 1.0), std::max(t.h - 3, 1.0), 3,
                                 charts::fill_stroke_style(tint(colour, 0.2, 204), colour, 1)));
      // The name is wrapped, shrunk or shortened to fit its tile; the value
      // goes below it when there is room left.
      const double s = std::min(std::max(t.h * 0.25, 8.0), largest_label);
      const std::string value = charts::whole_number_text(sizes[i]);
      const double value_h = 1.2 * 0.85 * s;
      const bool with_value = t.h - 6 >= 1.2 * s + value_h && t.w - 8 > charts::text_width(value, 0.85 * s);
      auto fit = fit_text(node.name, std::max(t.w - 8, 1.0), std::max(t.h - 6 - (with_value ? value_h : 0), 1.0), s,
                          std::min(s, 7.0));
      // Moving the name up by half the value's height keeps name and value together centred on the
      // tile.
      const double name_y = with_value ? cy - value_h / 2 : cy;
      scene.push(charts::text_at(TextAnchor::Middle, cx, name_y, std::move(fit.text), fit.size, options.colour(2), true));
      if (with_value)
        scene.push(charts::text_at(TextAnchor::Middle, cx, name_y + fit.measured.height / 2 + value_h / 2, value,
                                   0.85 * s, options.colour(23), false));
    }
  }
}

Scene render(const TreemapDiagram& diagram, const RenderOptions& options) {
  if (diagram.roots.empty()) return charts::empty_scene();
  // The 600 x 400 tiling area plus a margin of 16 on each side.
  Scene scene = charts::empty_scene(632, 432);
  layout_level(diagram.roots, {16, 16, 600, 400}, 0, scene, options);
  return scene;
}

}  // namespace plovex_diagrams::treemap
