// Building a structure tree: child lists placed one at a time in the tree's
// own memory, where they stay, and the roots gathered beside them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_document/block.h"

namespace nuv_document::detail {

// The size of the blocks of memory a structure tree takes its nodes from:
// small enough that the last, partly used block of a tree (one for each part
// of a long document parsed in parts) costs little.
inline constexpr std::size_t kTreeBlockBytes = 64 * 1024;

// Walks the nodes of a structure tree depth first, in document order,
// without recursion, so that a tree of any depth is walked in a fixed amount
// of the thread's stack. `enter(node, depth)` comes before a node's children
// and says whether to walk them; `leave(node, depth)` comes after them (also
// for a node whose children were passed over). Roots have depth 0.
template <class Enter, class Leave>
void walk_structure(std::span<const StructureNode> roots, Enter&& enter, Leave&& leave) {
  struct Level {
    const StructureNode* parent;  // null for the roots
    const StructureNode* at;
    const StructureNode* end;
  };
  std::vector<Level> stack;
  stack.push_back({nullptr, roots.data(), roots.data() + roots.size()});
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.at == top.end) {
      const StructureNode* done = top.parent;
      stack.pop_back();
      if (done) leave(*done, stack.size() - 1);
      continue;
    }
    const StructureNode& n = *top.at++;
    const std::size_t depth = stack.size() - 1;
    if (enter(n, depth) && !n.children().empty()) {
      const StructureNodeList children = n.children();
      stack.push_back({&n, children.begin(), children.end()});
    } else {
      leave(n, depth);
    }
  }
}

// The last of `nodes` (siblings, in document order) that starts at or
// before offset `at`: the one that may hold it. None when all start after it.
const StructureNode* last_starting_by(std::span<const StructureNode> nodes, std::size_t at);

// The same with nothing to do after a node's children.
template <class Enter>
void walk_structure(std::span<const StructureNode> roots, Enter&& enter) {
  walk_structure(roots, enter, [](const StructureNode&, std::size_t) {});
}

class StructureBuilder {
 public:
  // Places `front` (when given) and then `rest` as the child list of `parent`.
  void place(StructureNode& parent, const StructureNode* front, std::span<const StructureNode> rest);
  // Places `children` as the child list of `parent`, with room after them
  // for `room` more nodes, which a later change of that list takes in place
  // (replace_children_in_place). One list of a tree has room at a time: the
  // last placed so, while the tree is this builder's or the one it made.
  void place_with_room(StructureNode& parent, std::span<const StructureNode> children, std::size_t room);
  // The same with the children given in parts, one after another.
  void place_with_room(StructureNode& parent, std::initializer_list<std::span<const StructureNode>> parts,
                       std::size_t room);
  // Children `from`..`to` of `parent`, whose child list is the one `tree`
  // placed with room, become `with`, copied into the tree's own memory with
  // everything they view, the children after them moved in place. False,
  // changing nothing, when the list is not that one or the room is too small.
  static bool replace_children_in_place(StructureTree& tree, StructureNode& parent, std::size_t from, std::size_t to,
                                        std::span<const StructureNode> with);
  // Keeps a copy of `text`, the node's source, as the text of `node`.
  void set_text(StructureNode& node, std::string_view text);
  // Gives `nodes` copies of their own of everything they view: child lists,
  // the lists under them and raw HTML texts.
  void own(std::span<StructureNode> nodes);
  std::vector<StructureNode>& roots() { return tree_.roots_; }
  // Puts the roots of `later` after this tree's roots and takes over its
  // memory, where their child lists stay.
  void append(StructureTree&& later);
  // Roots `from`..`to` of `tree` become `with`, copied into the tree's own
  // memory with everything they view; what the replaced roots held stays in
  // that memory until the tree goes.
  static void replace_roots(StructureTree& tree, std::size_t from, std::size_t to,
                            std::span<const StructureNode> with);
  // Root `at` of `tree`, a list, parted in two: it keeps its children
  // before `keep` and then `head`, and after it stand `between` and the
  // list `tail`, which holds `tail_front` and then the root's children from
  // `rest` on. The nodes given are copied with everything they view; the
  // children the tail takes keep viewing the tree's memory. The longer list
  // has the room for more children. False, changing nothing, when the
  // root's child list has no room for `head` after `keep`.
  struct ListParting {
    std::size_t at = 0;
    std::size_t keep = 0;
    std::span<const StructureNode> head;
    std::uint32_t head_end = 0;  // where the root ends now
    bool head_tight = true;      // whether it is tight now
    std::span<const StructureNode> between;
    StructureNode tail;
    std::span<const StructureNode> tail_front;
    std::size_t rest = 0;
  };
  static bool part_list_root(StructureTree& tree, const ListParting& parting);
  // Roots `first`..`last` of `tree` become one: root `first`, a list, then
  // holds its children, `middle` (copied with everything it views) and the
  // children of root `last`, a list, which keep viewing the tree's memory;
  // it ends where root `last` did and is as tight as `tight`. The joined
  // list has the room for more children.
  static void join_list_roots(StructureTree& tree, std::size_t first, std::size_t last,
                              std::span<const StructureNode> middle, bool tight);
  StructureTree finish() { return std::move(tree_); }

 private:
  // The placed list, writable: it is this builder's own memory.
  std::span<StructureNode> place_nodes(const StructureNode* front, std::span<const StructureNode> rest);
  // Places `parts` one after another as the child list of `parent`, with
  // room for `room` more after them; the list and how many it can hold.
  std::pair<StructureNode*, std::size_t> place_parts(StructureNode& parent,
                                                     std::initializer_list<std::span<const StructureNode>> parts,
                                                     std::size_t room);

  StructureTree tree_;
};

}  // namespace nuv_document::detail
