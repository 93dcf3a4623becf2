// Building a structure tree: child lists placed one at a time in the tree's
// own memory, where they stay, and the roots gathered beside them.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"

namespace nuv_document::detail {

class StructureBuilder {
 public:
  // Places `front` (when given) and then `rest` as one child list.
  StructureNodeList place(const StructureNode* front, std::span<const StructureNode> rest);
  // Keeps a copy of `text`, the node's source, as the text of `node`.
  void set_text(StructureNode& node, std::string_view text);
  // Gives `nodes` copies of their own of everything they view: child lists,
  // the lists under them and raw HTML texts.
  void own(std::span<StructureNode> nodes);
  std::vector<StructureNode>& roots() { return tree_.roots_; }
  // Puts the roots of `later` after this tree's roots and takes over its
  // memory, where their child lists stay.
  void append(StructureTree&& later);
  StructureTree finish() { return std::move(tree_); }

 private:
  // The placed list, writable: it is this builder's own memory.
  std::span<StructureNode> place_nodes(const StructureNode* front, std::span<const StructureNode> rest);

  StructureTree tree_;
};

}  // namespace nuv_document::detail
