// Treemaps: an indented outline of sections and valued leaves, drawn as
// nested tiles whose areas follow the values (squarified tiling).
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::treemap {

struct TreemapNode {
  std::string name;
  std::optional<double> value;  // leaves only
  std::vector<TreemapNode> children;
  bool operator==(const TreemapNode&) const = default;
};

struct TreemapDiagram {
  std::vector<TreemapNode> roots;
  bool operator==(const TreemapDiagram&) const = default;
};

struct TreemapItem {
  std::string name;
  std::size_t indent = 0;
  std::optional<double> value;
  std::size_t level = 0;  // indent divided by the outline's indentation unit
  bool operator==(const TreemapItem&) const = default;
};

struct Tile {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Tile&) const = default;
};

std::expected<TreemapDiagram, ParseError> parse(std::string_view text);
// The node list of `level` from `cursor` on; advances the cursor.
std::vector<TreemapNode> build_tree(const std::vector<TreemapItem>& items, std::size_t& cursor, std::size_t level);
// Sum over the nodes: a leaf's value (0 without one), a section's children.
double node_total(const std::vector<TreemapNode>& nodes);
double node_size(const TreemapNode& node);

Scene render(const TreemapDiagram& diagram, const RenderOptions& options);
// Tiles one sibling list inside `tile` and appends its items, recursing into
// sections.
void layout_level(const std::vector<TreemapNode>& nodes, Tile tile, std::size_t depth, Scene& scene,
                  const RenderOptions& options);
// The tiles of one sibling list (the squarified tiling alone), in list order.
std::vector<Tile> tile_level(const std::vector<double>& sizes, Tile tile);

}  // namespace plovex_diagrams::treemap
