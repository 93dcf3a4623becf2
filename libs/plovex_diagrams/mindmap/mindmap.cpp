// Mindmap reader and renderer.
#include "plovex_diagrams/mindmap/mindmap.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/style.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::mindmap {

namespace {

using tokens::Cursor;

// Bytes of leading Unicode white space.
std::size_t leading_space_bytes(std::string_view line) {
  // Counts bytes, not columns: a tab adds 1 and an ideographic space (U+3000) adds 3. Indents are
  // only compared with each other, so lines mixing tabs and spaces nest by byte count.
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t next = i;
    char32_t c = next_code_point(line, next);
    if (!tokens::is_unicode_whitespace(c)) break;
    i = next;
  }
  return i;
}

// Expects a trimmed line. Doubled brackets are tested before single ones, because "((A))" also
// starts with '(' and ends with ')' and would otherwise become Rounded with the text "(A)". A line
// without a matching pair keeps its brackets as text.
std::pair<MindmapShape, std::string> shape_and_text(std::string_view l) {
  // Drops k bytes from both ends, then trims: "(( Hi ))" with k = 2 gives "Hi". Callers test the
  // length first, since l.size() - 2 * k would wrap around on a shorter line.
  auto inner = [&](std::size_t k) { return std::string(tokens::trim(l.substr(k, l.size() - 2 * k))); };
  auto wrapped = [&](std::string_view open, std::string_view close) {
    return l.size() >= 2 && l.starts_with(open) && l.ends_with(close) && l.size() >= open.size() + close.size();
  };
  if (wrapped("((", "))")) return {MindmapShape::Circle, inner(2)};
  if (wrapped("))", "((")) return {MindmapShape::Bang, inner(2)};
  if (wrapped("{{", "}}")) return {MindmapShape::Hexagon, inner(2)};
  // front() and back() need a non-empty view, and two bytes are the least that holds a pair.
  if (l.size() >= 2) {
    if (l.front() == '(' && l.back() == ')') return {MindmapShape::Rounded, inner(1)};
    if (l.front() == ')' && l.back() == '(') return {MindmapShape::Cloud, inner(1)};
    if (l.front() == '[' && l.back() == ']') return {MindmapShape::Square, inner(1)};
  }
  return {MindmapShape::Default, std::string(l)};
}

// Icon and class lines that follow a topic.
void read_follow_ups(Cursor& c, MindmapNode& node) {
  for (;;) {
    // The place to return to when the next line is no follow-up, so that parse reads that line
    // itself with its indentation intact.
    std::size_t remembered = c.pos;
    skip_blank_lines(c);
    if (c.at_end()) return;
    std::string_view rest = c.rest();
    std::size_t k = 0;
    while (k < rest.size() && (rest[k] == ' ' || rest[k] == '\t')) ++k;
    std::string_view head = rest.substr(k);
    if (head.starts_with("::icon(")) {
      std::string_view t = tokens::trim(take_line(c));
      // The prefix has 7 bytes and the ")" one more, hence 8. "::icon(fa fa-book)" has 18 bytes
      // and yields the 10 bytes "fa fa-book". A line without the closing bracket is consumed but
      // sets nothing, and a later icon line replaces an earlier one.
      if (t.size() >= 8 && t.starts_with("::icon(") && t.ends_with(")")) node.icon = std::string(t.substr(7, t.size() - 8));
      continue;
    }
    if (head.starts_with(":::")) {
      std::string_view t = tokens::trim(take_line(c));
      if (t.starts_with(":::")) {
        // Splits the rest at Unicode white space: ":::urgent large" adds "urgent" and "large".
        // Names from several class lines add up.
        std::string_view r = t.substr(3);
        std::size_t i = 0;
        std::string piece;
        while (i < r.size()) {
          std::size_t at = i;
          char32_t ch = next_code_point(r, i);
          if (tokens::is_unicode_whitespace(ch)) {
            if (!piece.empty()) node.classes.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it is cleared before the next name
            // is collected.
            piece.clear();
          } else {
            piece.append(r.substr(at, i - at));
          }
        }
        if (!piece.empty()) node.classes.push_back(std::move(piece));
      }
      continue;
    }
    c.pos = remembered;
    return;
  }
}

Rgba branch_colour(std::size_t branch) { return charts::series_colour(branch); }

// Clamping comes first because converting an out-of-range double to a byte is undefined. The
// fraction is cut off, not rounded.
std::uint8_t clamp_byte(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

}  // namespace

// Stops at the start of the first line with content, before its indentation, which parse still has
// to measure. Lines are trimmed before the test, so an indented "%%" line is skipped too.
void skip_blank_lines(Cursor& c) {
  while (!c.at_end()) {
    std::string_view rest = c.rest();
    std::size_t lf = rest.find('\n');
    std::string_view line = lf == std::string_view::npos ? rest : rest.substr(0, lf);
    std::string_view t = tokens::trim(line);
    if (!t.empty() && !t.starts_with("%%")) return;
    c.pos += lf == std::string_view::npos ? rest.size() : lf + 1;
  }
}

std::string_view take_line(Cursor& c) {
  std::string_view rest = c.rest();
  std::size_t lf = rest.find('\n');
  if (lf == std::string_view::npos) {
    c.pos = c.source.size();
    return rest;
  }
  c.pos += lf + 1;
  return rest.substr(0, lf);
}

// Each child is given its own indent as the limit, so the inner call returns at the first entry
// that is not deeper. With limit 0 and indents 2, 4, 4, 2, the first entry takes the two 4s and
// the last becomes its sibling. Recursion is as deep as the tree, which parse bounds beforehand.
void build_tree(MindmapNode& topic, std::vector<FlatEntry>& list, std::size_t& pos, std::size_t limit) {
  while (pos < list.size() && list[pos].indent > limit) {
    // The reference survives the recursion because the list is never resized here. Only the node
    // is moved out; the indent is still read below.
    FlatEntry& e = list[pos++];
    MindmapNode child = std::move(e.node);
    build_tree(child, list, pos, e.indent);
    topic.children.push_back(std::move(child));
  }
}

// Works in two steps: topic lines are first collected into a flat list with their indents, then
// build_tree nests them. Limits are checked during the first step, before anything recurses.
std::expected<MindmapDiagram, ParseError> parse(std::string_view text) {
  Cursor c(text);
  tokens::repeat(c);
  if (!c.starts_with("mindmap")) return std::unexpected(ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), c.pos, c.pos, text));
  // Only the keyword's 7 bytes are skipped, not the line, so in "mindmap Root" the remaining "
  // Root" is read as the first topic.
  c.pos += 7;
  std::vector<FlatEntry> list;
  // Open indentation limits, for the nesting check (the root's limit is 0).
  std::vector<std::size_t> open{0};
  bool tree_closed = false;
  for (;;) {
    skip_blank_lines(c);
    if (c.at_end()) break;
    std::size_t line_start = c.pos;
    std::string_view line = take_line(c);
    FlatEntry e;
    e.indent = leading_space_bytes(line);
    auto [shape, t] = shape_and_text(tokens::trim(line));
    e.node.shape = shape;
    e.node.text = std::move(t);
    read_follow_ups(c, e.node);
    if (!list.empty() && !tree_closed) {
      // The first entry is the root whatever its indent, and a later unindented line ends the
      // tree. Reading goes on to the end of the text, but what follows is neither stored nor
      // counted against the limits.
      if (e.indent == 0) {
        tree_closed = true;  // later entries are dropped
      } else {
        while (open.size() > 1 && e.indent <= open.back()) open.pop_back();
        open.push_back(e.indent);
        if (open.size() - 1 > kMaxDepth)
          return std::unexpected(charts::limit_error("mindmap nesting deeper than 64", text, line_start));
      }
    }
    if (tree_closed) continue;
    // Tested before the push, so the list never exceeds the limit; the root counts as one topic.
    if (list.size() >= kMaxTopics)
      return std::unexpected(charts::limit_error("more than 2000 mindmap topics", text, line_start));
    list.push_back(std::move(e));
  }
  if (list.empty())
    return std::unexpected(ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), text.size(), text.size(), text));
  MindmapNode root = std::move(list.front().node);
  std::size_t pos = 1;
  // Entries after the root were stored only with an indent above 0, so limit 0 makes this call use
  // up the whole list.
  build_tree(root, list, pos, 0);
  return root;
}

// Places a topic before its children, so a parent's index is always lower than those of its
// descendants; render relies on this. Every topic except the root adds one line, n - 1 in total.
void flatten(const MindmapNode& topic, std::vector<PlacedTopic>& placed, std::vector<BranchLine>& lines,
             bool has_parent, std::size_t parent_index, std::size_t depth, std::size_t branch) {
  std::size_t index = placed.size();
  PlacedTopic p;
  p.text = topic.text;
  p.depth = depth;
  p.branch = branch;
  p.has_children = !topic.children.empty();
  p.shape = topic.shape;
  placed.push_back(std::move(p));
  if (has_parent) lines.push_back({parent_index, index});
  // The root's children take their own position as branch number and pass it down, so a whole
  // subtree shares one colour.
  for (std::size_t i = 0; i < topic.children.size(); ++i)
    flatten(topic.children[i], placed, lines, true, index, depth + 1, depth == 0 ? i : branch);
}

namespace {

// The box a topic's drawn shape covers: a circle, bang or cloud reaches past
// the measured box, and spacing and bounds go by what is drawn.
std::pair<double, double> drawn_extent(MindmapShape shape, double w, double h) {
  // These sizes must agree with the shapes pushed in render, or neighbours would overlap. A 100 x
  // 30 topic takes 100 x 100 as a circle and 110 x 36 as a cloud.
  switch (shape) {
    case MindmapShape::Circle:
    case MindmapShape::Bang: return {std::max(w, h), std::max(w, h)};
    case MindmapShape::Cloud: return {1.1 * w, 1.2 * h};
    default: return {w, h};
  }
}

}  // namespace

std::pair<Scene, std::vector<MindmapNodeBox>> render(const MindmapDiagram& diagram, const RenderOptions& options) {
  std::vector<PlacedTopic> placed;
  std::vector<BranchLine> lines;
  // The root is placed even when it has no children, so n is at least 1 and index 0 is valid
  // throughout.
  flatten(diagram, placed, lines, false, 0, 0, 0);
  const std::size_t n = placed.size();

  const double measure_size = options.text_size(1);
  for (auto& p : placed) {
    TextSize s = measure_text(p.text, kDefaultMetrics, measure_size);
    p.width = std::max(s.width + 32, 60.0);
    p.height = s.height + 16;
  }

  // The topics as a tree growing out of both sides of the root: the root's
  // children go round clockwise, the first ones on the right from the top
  // down, the rest on the left from the bottom up. Every depth is a column
  // as wide as its widest topic, 60 from the next; a subtree takes a band of
  // its own, its topics stacked 12 apart, and a parent stands at the middle
  // of its children. No two topics meet and every branch line runs
  // between its own columns.
  struct Node {
    double x = 0, y = 0, width = 0, height = 0;
  };
  std::vector<Node> nodes(n);
  for (std::size_t i = 0; i < n; ++i)
    std::tie(nodes[i].width, nodes[i].height) = drawn_extent(placed[i].shape, placed[i].width, placed[i].height);
  std::vector<std::vector<std::size_t>> children(n);
  for (const auto& l : lines) children[l.parent].push_back(l.child);
  constexpr double kSiblingGap = 12, kColumnGap = 60;
  std::vector<double> band(n, 0);
  // Runs from the last index to the first, so the children's bands are ready before their
  // parent's. Two children of height 32 need 32 + 12 + 32 = 76, and a parent lower than that gets
  // a band of 76.
  for (std::size_t i = n; i-- > 0;) {
    double sum = 0;
    for (std::size_t ch : children[i]) sum += band[ch];
    if (!children[i].empty()) sum += kSiblingGap * static_cast<double>(children[i].size() - 1);
    band[i] = std::max(nodes[i].height, sum);
  }
  const auto& top_level = children[0];
  double total = 0;
  for (std::size_t ch : top_level) total += band[ch];
  std::size_t right_count = 0;
  // The first branch always goes right; another follows while the middle of its band lies within
  // the first half of the total. With three bands of 32, half is 48: the second has its middle at
  // 48 and goes right, the third at 80 and goes left.
  for (double acc = 0; right_count < top_level.size() && (right_count == 0 || acc + band[top_level[right_count]] / 2 <= total / 2);
       ++right_count)
    acc += band[top_level[right_count]];
  std::vector<int> side(n, 0);
  std::vector<std::vector<double>> widths(2);
  for (std::size_t k = 0; k < top_level.size(); ++k) {
    const int sd = k < right_count ? 0 : 1;
    std::vector<std::size_t> stack{top_level[k]};
    while (!stack.empty()) {
      std::size_t v = stack.back();
      stack.pop_back();
      side[v] = sd;
      auto& w = widths[static_cast<std::size_t>(sd)];
      // Indexed by depth, so slot 0 stays 0 and unused. The vector grows to the deepest topic on
      // this side, and the two sides get independent columns.
      if (w.size() < placed[v].depth + 1) w.resize(placed[v].depth + 1, 0);
      w[placed[v].depth] = std::max(w[placed[v].depth], nodes[v].width);
      for (std::size_t ch : children[v]) stack.push_back(ch);
    }
  }
  // Column edges: the near edge of every depth's column on each side.
  std::vector<std::vector<double>> edge(2);
  for (std::size_t sd = 0; sd < 2; ++sd) {
    // With a root 120 wide and a first column 90 wide, the columns start at 60 + 60 = 120 and 120
    // + 90 + 60 = 270 from the root's centre.
    double at = nodes[0].width / 2 + kColumnGap;
    edge[sd].assign(widths[sd].size(), 0);
    for (std::size_t dpt = 1; dpt < widths[sd].size(); ++dpt) {
      edge[sd][dpt] = at;
      at += widths[sd][dpt] + kColumnGap;
    }
  }
  // Stacks a subtree into the band starting at `top`.
  auto place_side = [&](const std::vector<std::size_t>& roots) {
    double sum = 0;
    for (std::size_t r : roots) sum += band[r];
    if (!roots.empty()) sum += kSiblingGap * static_cast<double>(roots.size() - 1);
    // Centres the stack on y = 0. The root is never passed in and keeps its initial position 0, 0,
    // so both sides are balanced around it.
    double top = -sum / 2;
    // Parents after their children: a post-order over an explicit stack.
    struct Frame {
      std::size_t v;
      double top;
      bool done;
    };
    std::vector<Frame> st;
    for (std::size_t k = roots.size(); k-- > 0;) {
      double t = top;
      for (std::size_t q = 0; q < k; ++q) t += band[roots[q]] + kSiblingGap;
      st.push_back({roots[k], t, false});
    }
    while (!st.empty()) {
      Frame f = st.back();
      st.pop_back();
      const std::size_t v = f.v;
      const double sd = side[v] == 0 ? 1 : -1;
      // x is a centre. Topics of one column line up at the edge nearer the root, and the left side
      // mirrors the right by the sign.
      nodes[v].x = sd * (edge[static_cast<std::size_t>(side[v])][placed[v].depth] + nodes[v].width / 2);
      if (children[v].empty()) {
        nodes[v].y = f.top + band[v] / 2;
        continue;
      }
      if (f.done) {
        const double mid = (nodes[children[v].front()].y + nodes[children[v].back()].y) / 2;
        // Keeps a tall parent inside its own band when its children's midpoint lies off centre.
        // band[v] is at least the node's height, so the lower bound cannot exceed the upper one,
        // as std::clamp requires.
        nodes[v].y = std::clamp(mid, f.top + nodes[v].height / 2, f.top + band[v] - nodes[v].height / 2);
        continue;
      }
      // Pushed beneath its children, so it comes up again once their y values are set.
      st.push_back({v, f.top, true});
      double sum_c = kSiblingGap * static_cast<double>(children[v].size() - 1);
      for (std::size_t ch : children[v]) sum_c += band[ch];
      // Centres the children when the parent is taller than they are: a band of 100 around one
      // child of 32 starts it 34 lower.
      double t = f.top + (band[v] - sum_c) / 2;
      std::vector<Frame> kids;
      for (std::size_t ch : children[v]) {
        kids.push_back({ch, t, false});
        t += band[ch] + kSiblingGap;
      }
      for (std::size_t q = kids.size(); q-- > 0;) st.push_back(kids[q]);
    }
  };
  std::vector<std::size_t> right(top_level.begin(), top_level.begin() + static_cast<std::ptrdiff_t>(right_count));
  // Takes the remaining branches in reverse. With four branches and right_count 2, right is {0, 1}
  // and left is {3, 2} from the top down.
  std::vector<std::size_t> left(top_level.rbegin(), top_level.rend() - static_cast<std::ptrdiff_t>(right_count));
  place_side(right);
  place_side(left);
  for (std::size_t i = 0; i < n; ++i) {
    placed[i].x = nodes[i].x;
    placed[i].y = nodes[i].y;
  }

  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const auto& nd : nodes) {
    min_x = std::min(min_x, nd.x - nd.width / 2);
    min_y = std::min(min_y, nd.y - nd.height / 2);
    max_x = std::max(max_x, nd.x + nd.width / 2);
    max_y = std::max(max_y, nd.y + nd.height / 2);
  }
  for (auto& p : placed) {
    // Moves the drawing so its top left corner lies at 40, 40; the 80 added to width and height
    // below covers the margins on both sides.
    p.x += 40 - min_x;
    p.y += 40 - min_y;
  }

  Scene scene;
  scene.width = max_x - min_x + 80;
  scene.height = max_y - min_y + 80;
  scene.items.reserve(lines.size() + 2 * n);

  // Lines run from centre to centre and are pushed before the shapes, which then cover their ends.
  for (const auto& l : lines) {
    const auto& a = placed[l.parent];
    const auto& b = placed[l.child];
    double m = (a.x + b.x) / 2;
    Path path;
    // Both control points lie at the middle x, each level with its own end, so the curve leaves
    // and arrives horizontally.
    path.segments = {MoveTo{a.x, a.y}, CubicTo{m, a.y, m, b.y, b.x, b.y}};
    Rgba c = branch_colour(b.branch);
    c.a = 150;
    path.style.stroke = c;
    path.style.stroke_width = 2;
    scene.push(std::move(path));
  }

  const bool dark = style::luminance(options.background) < 0.4;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& p = placed[i];
    Rgba fill, stroke, label_colour{255, 255, 255, 255};
    bool bold = true;
    double label_size = options.text_size(1);
    // The root is tested first, so it keeps its own colour and larger label even without children.
    if (i == 0) {
      fill = stroke = options.colour(1);
      label_size = options.text_size(6);
    } else if (p.has_children) {
      fill = stroke = branch_colour(p.branch);
    } else {
      stroke = branch_colour(p.branch);
      const Rgba& b = stroke;
      if (dark) {
        fill = Rgba{clamp_byte(b.r * 0.62), clamp_byte(b.g * 0.62), clamp_byte(b.b * 0.62), 255};
      } else {
        // The branch colour's share grows with depth: 0.25 at depth 1, 0.35 at 2 and 0.45 from 3
        // on. At 0.25 a channel of 100 becomes 25 + 191.25, stored as 216.
        double t = 0.15 + 0.1 * static_cast<double>(std::min<std::size_t>(p.depth, 3));
        auto tint = [t](std::uint8_t v) { return clamp_byte(v * t + 255 * (1 - t)); };
        fill = Rgba{tint(b.r), tint(b.g), tint(b.b), 255};
      }
      double lum = style::luminance(fill);
      if (lum < 0.4) label_colour = Rgba{255, 255, 255, 255};
      else if (lum > 0.9) label_colour = Rgba{0, 0, 0, 255};
      else label_colour = options.colour(2);
      bold = false;
    }
    ShapeStyle st;
    st.fill = fill;
    st.stroke = stroke;
    st.stroke_width = 1.5;
    const double x = p.x, y = p.y, w = p.width, h = p.height;
    switch (p.shape) {
      case MindmapShape::Default:
      case MindmapShape::Rounded: scene.push(Rect{x, y, w, h, h / 2, h / 2, st}); break;
      case MindmapShape::Square: scene.push(Rect{x, y, w, h, 3, 3, st}); break;
      case MindmapShape::Circle: scene.push(Circle{x, y, std::max(w, h) / 2, st}); break;
      case MindmapShape::Cloud: scene.push(Rect{x, y, 1.1 * w, 1.2 * h, h, h, st}); break;
      case MindmapShape::Bang: {
        Polygon poly;
        double r = std::max(w, h) / 2;
        for (int k = 0; k < 16; ++k) {
          // Sixteen corners alternate between r and 0.65 r, which gives eight spikes. Subtracting
          // a quarter turn puts the first one straight above the centre.
          double a = k * 2 * std::numbers::pi / 16 - std::numbers::pi / 2;
          double d = k % 2 == 0 ? r : 0.65 * r;
          poly.points.emplace_back(x + d * std::cos(a), y + d * std::sin(a));
        }
        poly.style = st;
        scene.push(std::move(poly));
        break;
      }
      case MindmapShape::Hexagon: {
        Polygon poly;
        // The slanted ends take 0.3 h of the width on each side, so the side tips still lie on the
        // measured box.
        poly.points = {{x - w / 2 + 0.3 * h, y - h / 2}, {x + w / 2 - 0.3 * h, y - h / 2}, {x + w / 2, y},
                       {x + w / 2 - 0.3 * h, y + h / 2}, {x - w / 2 + 0.3 * h, y + h / 2}, {x - w / 2, y}};
        poly.style = st;
        scene.push(std::move(poly));
        break;
      }
    }
    Text label;
    label.anchor = TextAnchor::Middle;
    label.x = x;
    label.y = y;
    label.text = p.text;
    label.font = font_at(label_size, label_colour, bold);
    scene.push(std::move(label));
  }

  std::vector<MindmapNodeBox> boxes;
  boxes.reserve(n);
  // Same order as flatten, root first. x and y are centres after the shift, while the size is the
  // measured box, not the larger extent of a circle, bang or cloud.
  for (const auto& p : placed) boxes.push_back({p.x, p.y, p.width, p.height});
  return {std::move(scene), std::move(boxes)};
}

Scene render_entry(const MindmapDiagram& diagram, const RenderOptions& options) {
  return render(diagram, options).first;
}

std::expected<void, ParseError> check_text(std::string_view masked_text) {
  auto diagram = parse(masked_text);
  if (!diagram) return std::unexpected(diagram.error());
  return {};
}

// The direction override is ignored, since the layout always spreads to the right and left of the
// root. A reader error is passed on unchanged.
std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  auto d = parse(masked_text);
  if (!d) return std::unexpected(d.error());
  return render_entry(*d, options);
}

}  // namespace plovex_diagrams::mindmap
