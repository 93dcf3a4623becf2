// Tree views: an indented outline drawn as a file-tree style list with
// connector lines from each parent to its children.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::treeview {

struct TreeNode {
  std::string label;  // never empty
  std::vector<TreeNode> children;
  bool operator==(const TreeNode&) const = default;
};

struct TreeView {
  std::vector<TreeNode> roots;
  bool operator==(const TreeView&) const = default;
};

struct TreeRow {
  std::string label;
  std::size_t depth = 0;
  bool has_children = false;
  bool operator==(const TreeRow&) const = default;
};

// One node line while reading: its indentation in bytes, its label and its
// depth (indentation divided by the outline's unit).
struct NodeLine {
  std::size_t indent = 0;
  std::string label;
  std::size_t depth = 0;
};

std::expected<TreeView, ParseError> parse(std::string_view text);
std::vector<TreeNode> build_children(const std::vector<NodeLine>& lines, std::size_t& position, std::size_t level);
void flatten(const TreeNode& node, std::size_t depth, std::vector<TreeRow>& rows);
Scene render(const TreeView& tree, const RenderOptions& options);

}  // namespace plovex_diagrams::treeview
