// Building a structure tree: child lists placed one at a time in the tree's
// own memory, where they stay.
#pragma once

#include <span>
#include <string_view>

#include "nuv_document/block.h"

namespace nuv_document::detail {

class StructureBuilder {
 public:
  // Places `front` (when given) and then `rest` as one child list.
  StructureNodeList place(const StructureNode* front, std::span<const StructureNode> rest);
  // Keeps a copy of `text` as the text of `node`.
  void set_text(StructureNode& node, std::string_view text);
  // A deep copy of `nodes` and everything under them.
  StructureNodeList copy(StructureNodeList nodes);
  // The tree with `roots` placed as its root list.
  StructureTree finish(std::span<const StructureNode> roots);

 private:
  StructureTree tree_;
};

}  // namespace nuv_document::detail
