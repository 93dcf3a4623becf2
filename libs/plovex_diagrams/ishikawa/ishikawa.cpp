// Ishikawa reader and renderer.
#include "plovex_diagrams/ishikawa/ishikawa.h"

#include <algorithm>
#include <cmath>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::ishikawa {

namespace {

// Counts bytes, not columns: a tab adds 1, and a whitespace character encoded in several bytes
// adds them all. The first other character stops the count.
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

// items[p] must exist and becomes the node whatever its own level; d is the depth it is treated as
// having. Each call consumes at least that item, so the callers' loops advance. The first later
// item at level d or less ends the subtree and is left to the caller.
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
      // Reached for an item that jumps past d + 1 before this node has a child: with d = 1, a
      // level 3 item straight after the node is dropped.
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
    // A single character is settled before the comment and header tests: an error ahead of the
    // header, an item after it, even a lone '%'.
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
    // Every quote at either end goes, not just one pair, while inner quotes stay. A text of quotes
    // alone leaves an empty label and is still an item.
    std::string_view label = t;
    while (!label.empty() && label.front() == '"') label.remove_prefix(1);
    while (!label.empty() && label.back() == '"') label.remove_suffix(1);
    // The indent needs the untrimmed line. The level stays 0 for now, since the unit depends on
    // the indents of all items.
    items.push_back({leading_space_bytes(sl.text), 0, std::string(label)});
  }
  if (!header)
    return std::unexpected(
        ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, std::min<std::size_t>(text.size(), 10), text));
  if (items.empty())
    return std::unexpected(ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedEnd), text.size(), text.size(), text));

  // One level is the smallest non-zero indent, and the division rounds down: indents 2, 4 and 3
  // give a unit of 2 and levels 1, 2 and 1.
  std::size_t unit = 0;
  for (const auto& it : items)
    if (it.indent != 0 && (unit == 0 || it.indent < unit)) unit = it.indent;
  if (unit == 0) unit = 4;
  std::size_t top = SIZE_MAX;
  for (auto& it : items) {
    it.level = it.indent / unit;
    top = std::min(top, it.level);
  }
  // top is the minimum, so the subtraction cannot wrap. This bound also limits the recursion in
  // build_node and descendant_count, so it is checked before the tree is built.
  for (const auto& it : items)
    if (it.level - top > kMaxDepth)
      return std::unexpected(charts::limit_error("ishikawa nesting deeper than 64", text, 0));

  // The first item is the head at any level, yet its level counted towards top. If it alone is at
  // level 0, the loop below skips all the others and no category results.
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
      // An item deeper than top + 1 is still built as if it stood there. With top 0, a level 2
      // item right under a category becomes its cause, and a level 2 item after it nests below
      // that cause.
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
  const std::size_t count_k = d.categories.size();
  const double n = static_cast<double>(count_k);
  // These are the sine and cosine of 15 degrees, so (-s, c) has length 1 and a distance along a
  // bone turns into an offset by plain multiplication.
  constexpr double s = 0.25881904510252074, c = 0.9659258262890683;
  const double size = o.text_size(1), sub_size = o.text_size(5);
  const double cause_h = measure_text("Mg", kDefaultMetrics, 11).height;
  const double sub_h = measure_text("Mg", kDefaultMetrics, sub_size).height;

  // Sub-causes stand on rows of their own under (or over) their cause line,
  // the first the furthest out; every tick ends at the same offset, so a
  // tick never crosses the text of a later one, and the cause line reaches
  // past its last tick.
  auto sub_drop = [&](double K, double m) { return 20 + (K - m - 1) * (sub_h + 2); };
  // K is the number of sub-causes. With sub_h at 18, K = 2 gives max(90, 60 + 6 + 20) = 90 and K =
  // 3 gives max(100, 90 + 9 + 20) = 119.
  auto cause_length = [&](double K) { return std::max(10 * K + 70, 30 * K + 0.15 * sub_drop(K, 0) + 20); };
  // Bones are long enough for their causes to keep a row apart, and never
  // shorter than 80 plus 20 per descendant.
  std::vector<double> lengths(count_k);
  double M = 0;
  for (std::size_t k = 0; k < count_k; ++k) {
    const auto& cat = d.categories[k];
    double reach = cause_h / 2;
    for (const auto& cause : cat.children)
      if (!cause.children.empty())
        reach = std::max(reach, sub_drop(static_cast<double>(cause.children.size()), 0) + 10 + sub_h / 2);
    const double G = static_cast<double>(cat.children.size());
    // G causes cut the bone into G + 1 equal steps; dividing by c turns the height needed per row
    // into length along the slant.
    lengths[k] = std::max(80 + 20 * static_cast<double>(cat.descendant_count()), (G + 1) * (reach + cause_h / 2 + 4) / c);
    M = std::max(M, lengths[k]);
  }
  // How far each category's drawing reaches left and right of its root.
  std::vector<double> reach_left(count_k, 0), reach_right(count_k, 0);
  for (std::size_t k = 0; k < count_k; ++k) {
    const auto& cat = d.categories[k];
    const double L = lengths[k], G = static_cast<double>(cat.children.size());
    const double label_w = measure_text(cat.label, kDefaultMetrics, size).width;
    reach_left[k] = std::min(-s * L - label_w / 2, -s * L);
    reach_right[k] = std::max(0.0, -s * L + label_w / 2);
    for (std::size_t j = 0; j < cat.children.size(); ++j) {
      const auto& cause = cat.children[j];
      const double K = static_cast<double>(cause.children.size());
      // These offsets repeat the formulas of the drawing loop, relative to the root. Change both
      // together, or the spacing of the roots no longer fits what is drawn.
      const double qx = -s * static_cast<double>(j + 1) / (G + 1) * L;
      reach_left[k] =
          std::min(reach_left[k], qx - cause_length(K) - 4 - measure_text(cause.label, kDefaultMetrics, 11).width);
      for (std::size_t m = 0; m < cause.children.size(); ++m) {
        const double tx = qx - 30 * static_cast<double>(m + 1) - 0.15 * sub_drop(K, 0);
        reach_left[k] =
            std::min(reach_left[k], tx - 3 - measure_text(cause.children[m].label, kDefaultMetrics, sub_size).width);
      }
    }
  }

  const double b = std::max(measure_text(d.head, kDefaultMetrics, size).width + 24, 120.0);
  // Roots step evenly along the spine as long as nothing meets; a category
  // moves right until its texts clear the one before it on the same side
  // and the drawing's left edge.
  const double t = std::max((120 * n + 500 - 40 - b - 200) / (n + 1), 40.0);
  std::vector<double> root(count_k);
  for (std::size_t k = 0; k < count_k; ++k) {
    // With two categories and a head 120 wide, t is 380 / 3 and the scene comes out 740 wide,
    // which is 120 n + 500. The floor of 40 or a shifted root makes it wider.
    double x = k == 0 ? 160 + t : root[k - 1] + t;
    if (k >= 2) x = std::max(x, root[k - 2] + reach_right[k - 2] - reach_left[k] + 16);
    root[k] = std::max(x, 20 - reach_left[k]);
  }
  const double spine_end = root.back() + t + 40;
  double W = spine_end + b + 40;
  for (std::size_t k = 0; k < count_k; ++k) W = std::max(W, root[k] + reach_right[k] + 20);
  const double H = 2 * c * M + 116, y0 = H / 2;
  Scene scene;
  scene.width = W;
  scene.height = H;
  std::size_t count = 3;
  // An upper bound: descendant_count already includes the causes, and it counts levels below the
  // sub-causes, which are not drawn.
  for (const auto& cat : d.categories) count += 2 + 2 * cat.children.size() + 2 * cat.descendant_count();
  scene.items.reserve(count);

  Rect head{spine_end + b / 2, y0, b, 36, 4, 4, {}};
  head.style.fill = o.colour(1);
  scene.push(std::move(head));
  scene.push(charts::text_at(TextAnchor::Middle, spine_end + b / 2, y0, d.head, size, o.background, true));
  scene.push(segment(160, y0, spine_end, y0, o.colour(3), 2.5));

  for (std::size_t k = 0; k < count_k; ++k) {
    const auto& cat = d.categories[k];
    const double L = lengths[k];
    const double px = root[k], py = y0;
    // y grows downwards, so -1 puts the even categories above the spine.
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
      const double end_x = qx - cause_length(K);
      scene.push(segment(qx, qy, end_x, qy, colour, 1.2));
      scene.push(charts::text_at(TextAnchor::End, end_x - 4, qy, cause.label, 11, o.colour(2), false));
      for (std::size_t m = 0; m < cause.children.size(); ++m) {
        const double mm = static_cast<double>(m);
        const double U = sub_drop(K, mm);
        // Using the largest drop for every tick sets their outer ends 30 apart, while each start
        // shifts with its own drop. For K = 2 and sub_h 18 the ends lie 36 and 66 left of qx, the
        // starts 30 and 63.
        const double tx = qx - 30 * (mm + 1) - 0.15 * sub_drop(K, 0), ty = qy + a * U;
        const double sx = tx + 0.15 * U;
        scene.push(segment(sx, qy, tx, ty, colour, 0.8));
        scene.push(charts::text_at(TextAnchor::End, tx - 3, qy + a * (U + 10), cause.children[m].label, sub_size,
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
