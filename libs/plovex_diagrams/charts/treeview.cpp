/*
 * Reads an indented outline and draws it as one text row per node, with lines linking parents to
 * children. Parsing gathers flat lines, turns their indents into depths and nests them with a
 * cursor shared by the recursive calls. Drawing flattens the tree again in preorder, and the
 * connector code depends on that order: the descendants of a row are the unbroken run of deeper
 * rows right after it.
 */
#include "plovex_diagrams/charts/treeview.h"

#include <algorithm>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::treeview {

using charts::trim;

namespace {

std::size_t leading_space_bytes(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = i;
    if (!tokens::is_unicode_whitespace(next_code_point(s, n))) break;
    i = n;
  }
  return i;
}

}  // namespace

// Consumes the lines at `level` and, by recursion, those below them. On return `position` stands
// at the first shallower line or at the end, which is where the caller goes on.
std::vector<TreeNode> build_children(const std::vector<NodeLine>& lines, std::size_t& position, std::size_t level) {
  std::vector<TreeNode> out;
  while (position < lines.size()) {
    const NodeLine& line = lines[position];
    if (line.depth < level) break;
    ++position;
    // A line that jumps more than one level below its parent is consumed without becoming a node.
    if (line.depth > level) continue;
    TreeNode node;
    node.label = line.label;
    node.children = build_children(lines, position, level + 1);
    out.push_back(std::move(node));
  }
  return out;
}

std::expected<TreeView, ParseError> parse(std::string_view text) {
  bool header = false;
  std::vector<NodeLine> lines;
  std::vector<std::size_t> offsets;
  for (const auto& [raw, offset] : charts::split_lines(text)) {
    std::string_view t = trim(raw);
    if (t.empty() || t.starts_with("%%")) continue;
    if (!header) {
      if (t.size() < 8 || !t.starts_with("treeView")) return std::unexpected(charts::line_error(text, offset));
      header = true;
      continue;
    }
    std::string_view label = charts::unquote(t);
    // A pair of quotes with nothing inside is skipped here, which keeps labels non-empty and its
    // indent out of the level computation.
    if (label.empty()) continue;
    if (lines.size() >= charts::kMaxItems)
      return std::unexpected(charts::limit_error("more than 20000 tree nodes", text, offset));
    // The indent comes from the raw line because trimming has removed it from `t`; the depth stays
    // 0 until all indents are known.
    lines.push_back({leading_space_bytes(raw), std::string(label), 0});
    offsets.push_back(offset);
  }
  if (!header) return std::unexpected(charts::missing_header_error(text));
  std::vector<std::size_t> indents;
  for (const auto& l : lines) indents.push_back(l.indent);
  const auto outline = charts::outline_levels(indents);
  if (outline.too_deep)
    return std::unexpected(charts::limit_error("outline deeper than 64 levels", text, offsets[*outline.too_deep]));
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].depth = outline.levels[i];
  const std::size_t root = outline.base;
  TreeView tree;
  std::size_t position = 0;
  if (!lines.empty()) tree.roots = build_children(lines, position, root);
  return tree;
}

// Appends the node before its children, giving rows from top to bottom. At the depth limit the row
// is still added and still marked as a parent, but its children are left out.
void flatten(const TreeNode& node, std::size_t depth, std::vector<TreeRow>& rows) {
  rows.push_back({node.label, depth, !node.children.empty()});
  if (depth >= charts::kMaxDepth * 2) return;  // a hand-built tree deeper than any parsed one
  for (const auto& child : node.children) flatten(child, depth + 1, rows);
}

Scene render(const TreeView& tree, const RenderOptions& options) {
  if (tree.roots.empty()) return charts::empty_scene();
  std::vector<TreeRow> rows;
  for (const auto& root : tree.roots) flatten(root, 0, rows);
  std::size_t deepest = 0;
  for (const auto& r : rows) deepest = std::max(deepest, r.depth);
  Scene scene;
  // Room for the longest name as well, so that no name runs out of the drawing.
  double widest = 0;
  for (const auto& r : rows)
    widest = std::max(widest, 24 * static_cast<double>(r.depth) + 16 +
                                  measure_label(r.label, kDefaultMetrics, options.text_size(1)).width);
  // The first term is a minimum that grows with depth, 304 for a deepest level of 2; the second
  // leaves 16 units to the right of the longest name.
  scene.width = std::max(static_cast<double>(deepest + 1) * 24 + 32 + 200, widest + 16);
  scene.height = 22 * static_cast<double>(rows.size()) + 32;
  const ShapeStyle connector = charts::stroke_style(options.colour(22), 1);
  // Rows are 22 high below a margin of 16, so the centre of row 0 is at 16 + 11 = 27.
  auto row_y = [](std::size_t i) { return 22 * static_cast<double>(i) + 27; };
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const std::size_t d = rows[i].depth;
    // Tests the following row rather than `has_children`, so a parent whose children were cut off
    // gets no line.
    if (rows[i + 1].depth <= d) continue;
    // The line ends at the last direct child, not the last descendant. For depths 0, 1, 2, 1 the
    // root's line runs from 38, the bottom of its own row, to 93, the centre of row 3.
    std::size_t last = i + 1;
    for (std::size_t j = i + 1; j < rows.size() && rows[j].depth > d; ++j)
      if (rows[j].depth == d + 1) last = j;
    const double x = 24 * static_cast<double>(d) + 24;
    scene.push(charts::line_path(x, 22 * static_cast<double>(i) + 38, x, row_y(last), connector));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Roots have no parent line to join. For depth 1 the stub runs from x 24, where the parent's
    // vertical line stands, to 38, two units short of the text at 40.
    if (rows[i].depth == 0) continue;
    const double x = 24 * static_cast<double>(rows[i].depth);
    scene.push(charts::line_path(x, row_y(i), x + 14, row_y(i), connector));
  }
  for (std::size_t i = 0; i < rows.size(); ++i)
    scene.push(charts::text_at(TextAnchor::Start, 24 * static_cast<double>(rows[i].depth) + 16, row_y(i), rows[i].label,
                               options.text_size(1), options.colour(2), rows[i].has_children));
  return scene;
}

}  // namespace plovex_diagrams::treeview
