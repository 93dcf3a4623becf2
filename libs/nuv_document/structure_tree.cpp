// The structure tree's storage and the placing of its child lists.
#include "nuv_document/structure_tree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/base/vector_gap.h"
#include "platform/base/vector_room.h"

namespace nuv_document {

// Nodes are copied as bytes into the tree's memory and freed with it.
static_assert(std::is_trivially_copyable_v<StructureNode> && std::is_trivially_destructible_v<StructureNode>);
// A long document has a node for every top-level block and every list,
// item and quote: they stay four words each.
static_assert(sizeof(StructureNode) == 32);

namespace {

// Compares one pair of nodes without going below them: of the children only the number is
// compared, and same_lists goes on to the lists themselves.
bool same_fields(const StructureNode& a, const StructureNode& b) {
  return a.kind == b.kind && a.marker == b.marker && a.tight == b.tight && a.id == b.id && a.start == b.start &&
         a.end == b.end && a.start_number() == b.start_number() && a.index() == b.index() &&
         a.children().size() == b.children().size() && a.text() == b.text();
}

// Two child lists node by node, the lists under them too, without recursion.
bool same_lists(const StructureNodeList& a, const StructureNodeList& b) {
  // Equal sizes are needed before pairing, since the loop below indexes both lists with one
  // counter.
  if (a.size() != b.size()) return false;
  std::vector<std::pair<const StructureNode*, const StructureNode*>> pending;  // pairs to compare
  // Pairs are pushed from the last to the first, so the first pair is popped first and the
  // comparison runs in document order.
  for (std::size_t i = a.size(); i > 0; --i) pending.emplace_back(&a[i - 1], &b[i - 1]);
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (!same_fields(*x, *y)) return false;
    // same_fields has just found the child counts equal, so every index into `xs` is also valid in
    // `ys`.
    const StructureNodeList xs = x->children(), ys = y->children();
    for (std::size_t i = xs.size(); i > 0; --i) pending.emplace_back(&xs[i - 1], &ys[i - 1]);
  }
  return true;
}

}  // namespace

// The node's own fields are compared first, so two nodes that differ there cost no walk through
// their children.
bool StructureNode::operator==(const StructureNode& o) const {
  return same_fields(*this, o) && same_lists(children(), o.children());
}

bool StructureNodeList::operator==(const StructureNodeList& other) const { return same_lists(*this, other); }

// The blocks change owner but not address, so pointers into them stay valid. Clearing `next_` and
// `left_` of the other arena makes its next allocation take a new block instead of writing into
// memory it no longer owns.
detail::TreeArena::TreeArena(TreeArena&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      next_(std::exchange(other.next_, nullptr)),
      left_(std::exchange(other.left_, 0)) {
  other.blocks_.clear();
}

// Assigning frees the blocks this arena held, and with them the nodes and texts placed there. The
// self check keeps an arena assigned to itself from losing its blocks.
detail::TreeArena& detail::TreeArena::operator=(TreeArena&& other) noexcept {
  if (this != &other) {
    blocks_ = std::move(other.blocks_);
    other.blocks_.clear();
    next_ = std::exchange(other.next_, nullptr);
    left_ = std::exchange(other.left_, 0);
  }
  return *this;
}

// This arena goes on filling its own current block: `next_` and `left_` are left alone, although
// the blocks taken over now stand after it in the list. The unused end of the other arena's last
// block is given up.
void detail::TreeArena::absorb(TreeArena&& other) {
  for (auto& block : other.blocks_) blocks_.push_back(std::move(block));
  other.blocks_.clear();
  other.next_ = nullptr;
  other.left_ = 0;
}

// Hands out memory from the current block and starts a new one when the padded request does not
// fit; what was left of the old block stays unused. Nothing is freed one by one. The padding is
// the distance to the next multiple of the alignment: an address ending in 5 with alignment 8
// needs 3 bytes.
void* detail::TreeArena::allocate(std::size_t bytes, std::size_t alignment) {
  // Alignments are powers of two.
  auto padding = [&] { return static_cast<std::size_t>(-reinterpret_cast<std::uintptr_t>(next_) & (alignment - 1)); };
  if (next_ == nullptr || padding() + bytes > left_) {
    // A request larger than a standard block gets a block of its own size. The extra `alignment`
    // bytes leave space for the padding, which is worked out again for the new address.
    std::size_t size = std::max(kTreeBlockBytes, bytes + alignment);
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    next_ = blocks_.back().get();
    left_ = size;
  }
  std::size_t pad = padding();
  void* out = next_ + pad;
  next_ += pad + bytes;
  left_ -= pad + bytes;
  return out;
}

// The roots are first copied as they are, still viewing the other tree's memory; own() then gives
// them child lists and texts in the builder's arena. Without that step the copy would dangle once
// `other` is gone. The lists are placed at their exact size, so the room of a list in `other` is
// not carried over.
StructureTree::StructureTree(const StructureTree& other) {
  detail::StructureBuilder builder;
  builder.roots() = other.roots_;
  builder.own(builder.roots());
  *this = builder.finish();
}

StructureTree& StructureTree::operator=(const StructureTree& other) {
  // The copy is finished before this tree's memory is let go, so nodes that view it can still be
  // read while copying.
  if (this != &other) *this = StructureTree(other);
  return *this;
}

// The roots can be moved without touching their child pointers, because the arena's blocks keep
// their addresses. `roomy_` points into that same memory and has to go along with it.
StructureTree::StructureTree(StructureTree&& other) noexcept
    : arena_(std::move(other.arena_)),
      roots_(std::move(other.roots_)),
      roomy_(std::exchange(other.roomy_, nullptr)),
      roomy_capacity_(std::exchange(other.roomy_capacity_, 0)) {
  other.roots_.clear();
}

StructureTree& StructureTree::operator=(StructureTree&& other) noexcept {
  if (this != &other) {
    arena_ = std::move(other.arena_);
    roots_ = std::move(other.roots_);
    other.roots_.clear();
    roomy_ = std::exchange(other.roomy_, nullptr);
    roomy_capacity_ = std::exchange(other.roomy_capacity_, 0);
  }
  return *this;
}

namespace detail {

// Needs `nodes` sorted by `start`. With starts 0, 10 and 20 and `at` 15, the search stops at the
// node starting at 20 and the one before it, starting at 10, is returned. Of several nodes with
// the same start the last is taken.
const StructureNode* last_starting_by(std::span<const StructureNode> nodes, std::size_t at) {
  auto after = std::upper_bound(nodes.begin(), nodes.end(), at,
                                [](std::size_t x, const StructureNode& n) { return x < n.start; });
  return after == nodes.begin() ? nullptr : &*(after - 1);
}

// A child list is stored as one 8-byte count followed directly by its nodes, so a list of 3 takes
// 8 + 96 = 104 bytes. An empty list takes no memory and gives a null pointer. The copies are
// shallow: what the nodes view is not copied here, which is what own() is for.
std::span<StructureNode> StructureBuilder::place_nodes(const StructureNode* front,
                                                      std::span<const StructureNode> rest) {
  const std::size_t count = rest.size() + (front ? 1 : 0);
  if (count == 0) return {};
  // The count is exactly as large as the nodes' alignment, so the nodes after it are aligned
  // without padding.
  static_assert(sizeof(std::uint64_t) == alignof(StructureNode));
  auto* header = static_cast<std::byte*>(
      tree_.arena_.allocate(sizeof(std::uint64_t) + count * sizeof(StructureNode), alignof(StructureNode)));
  std::construct_at(reinterpret_cast<std::uint64_t*>(header), count);
  auto* out = reinterpret_cast<StructureNode*>(header + sizeof(std::uint64_t));
  StructureNode* at = out;
  if (front) std::construct_at(at++, *front);
  std::uninitialized_copy(rest.begin(), rest.end(), at);
  return {out, count};
}

// Only the root nodes themselves are copied; the lists they view become this tree's when the arena
// is absorbed, so no own() is needed.
void StructureBuilder::append(StructureTree&& later) {
  tree_.roots_.insert(tree_.roots_.end(), later.roots_.begin(), later.roots_.end());
  // Let go of the copied roots at once: the trees of a long document's
  // parts are appended one after another.
  later.roots_ = {};
  tree_.arena_.absorb(std::move(later.arena_));
}

// An end past the last root is cut back to it, and `from` is cut back to `to`. The stretch is
// overwritten as far as both sides reach, then the rest is inserted or removed: 2 roots replaced
// by 3 means two overwritten and a gap of one opened.
void StructureBuilder::replace_roots(StructureTree& tree, std::size_t from, std::size_t to,
                                     std::span<const StructureNode> with) {
  StructureBuilder builder;
  builder.tree_ = std::move(tree);
  std::vector<StructureNode>& roots = builder.tree_.roots_;
  to = std::min(to, roots.size());
  from = std::min(from, to);
  // The roots after the stretch move once, a long array in parts side by
  // side; a long document's roots keep room for the ones its edits add.
  const std::size_t kept = std::min(to - from, with.size());
  std::copy(with.begin(), with.begin() + static_cast<std::ptrdiff_t>(kept),
            roots.begin() + static_cast<std::ptrdiff_t>(from));
  if (with.size() > kept) {
    platform::base::reserve_with_room(roots, roots.size() + (with.size() - kept));
    platform::base::open_gap(roots, from + kept, with.size() - kept);
    std::copy(with.begin() + static_cast<std::ptrdiff_t>(kept), with.end(),
              roots.begin() + static_cast<std::ptrdiff_t>(from + kept));
  } else {
    platform::base::close_gap(roots, from + kept, to - (from + kept));
  }
  // Only the new roots are given memory of their own; the roots around them view this tree's arena
  // already, and copying them again would only make it grow.
  builder.own(std::span(roots).subspan(from, with.size()));
  tree = builder.finish();
}

// Moves as few children as it can by reusing the list's memory for the longer part. The checks
// come before the tree is moved into the builder, so a refusal leaves it untouched. A count of
// zero is refused because an empty list is a null pointer here, not a count of 0.
bool StructureBuilder::part_list_root(StructureTree& tree, const ListParting& p) {
  std::vector<StructureNode>& roots = tree.roots_;
  if (p.at >= roots.size()) return false;
  const StructureNodeList children = roots[p.at].children();
  // The tree remembers one list with room by its address. Any other list can hold only as many
  // children as it has.
  const bool roomy = tree.roomy_ && children.data() == tree.roomy_;
  const std::size_t capacity = roomy ? tree.roomy_capacity_ : children.size();
  const std::size_t count = p.keep + p.head.size();
  if (p.keep > children.size() || p.rest > children.size() || count == 0 || count > capacity) return false;
  StructureBuilder builder;
  builder.tree_ = std::move(tree);
  // This view stays valid after the tree has moved into the builder, since the child lists do not
  // change address.
  const std::span<const StructureNode> rest = std::span<const StructureNode>(children).subspan(p.rest);
  const std::size_t tail_count = p.tail_front.size() + rest.size();
  auto* out = const_cast<StructureNode*>(children.data());
  StructureNode tail = p.tail;
  std::vector<StructureNode>& out_roots = builder.tree_.roots_;
  if (tail_count > count && tail_count <= capacity) {
    // The longer tail keeps the list's memory and its room, its children
    // moved once to the front; the head's few are placed anew.
    builder.place_parts(out_roots[p.at], {std::span<const StructureNode>(children).first(p.keep), p.head}, 0);
    builder.own(std::span(const_cast<StructureNode*>(out_roots[p.at].children().begin()) + p.keep, p.head.size()));
    // Source and target can overlap, hence memmove. With 100 children, `keep` 10, one node in
    // `head`, `rest` 11 and one in `tail_front`, the tail has 90 children: 89 nodes move from slot
    // 11 to slot 1. The head's kept children must have been copied out before this.
    std::memmove(static_cast<void*>(out + p.tail_front.size()), out + p.rest, rest.size() * sizeof(StructureNode));
    std::copy(p.tail_front.begin(), p.tail_front.end(), out);
    *const_cast<std::uint64_t*>(StructureNode::child_count(out)) = tail_count;
    tail.held_ = out;
    builder.own(std::span(out, p.tail_front.size()));
    // The list now belongs to the tail, at the same address and with the same capacity, so later
    // additions to the tail can still be made in place.
    builder.tree_.roomy_ = out;
    builder.tree_.roomy_capacity_ = capacity;
  } else {
    // The tail's list is placed first: the head's new children go where the
    // children it takes stood.
    if (tail_count > count) {
      // The tail outgrows the old list, so it gets a new one with an eighth more and 64 nodes of
      // room; 800 children get room for 164 more.
      builder.place_with_room(tail, {p.tail_front, rest}, tail_count / 8 + 64);
    } else {
      // place() takes one contiguous span, so the two parts are joined first. The tail is no
      // longer than the head here and gets no room.
      std::vector<StructureNode> tail_children(p.tail_front.begin(), p.tail_front.end());
      tail_children.insert(tail_children.end(), rest.begin(), rest.end());
      builder.place(tail, nullptr, tail_children);
    }
    // The head list stays in its child list, cut short, its new children after those kept.
    std::copy(p.head.begin(), p.head.end(), out + p.keep);
    *const_cast<std::uint64_t*>(StructureNode::child_count(out)) = count;
    // Only the nodes given by the caller are owned. The kept children and those from `rest` on
    // already view this tree's memory.
    builder.own(std::span(out + p.keep, p.head.size()));
    builder.own(std::span(const_cast<StructureNode*>(tail.children().begin()), p.tail_front.size()));
  }
  out_roots[p.at].end = p.head_end;
  out_roots[p.at].tight = p.head_tight;
  // One gap is opened for `between` and the tail together, so the roots behind them move once.
  const std::size_t added = p.between.size() + 1;
  platform::base::reserve_with_room(out_roots, out_roots.size() + added);
  platform::base::open_gap(out_roots, p.at + 1, added);
  std::copy(p.between.begin(), p.between.end(), out_roots.begin() + static_cast<std::ptrdiff_t>(p.at + 1));
  out_roots[p.at + added] = tail;
  builder.own(std::span(out_roots).subspan(p.at + 1, p.between.size()));
  tree = builder.finish();
  return true;
}

// `first` must lie before `last` and both must be valid roots; neither is checked here. Of the
// three lists the smallest possible part is moved, depending on which of the two lists has the
// room.
void StructureBuilder::join_list_roots(StructureTree& tree, std::size_t first, std::size_t last,
                                       std::span<const StructureNode> middle, bool tight) {
  std::vector<StructureNode>& roots = tree.roots_;
  const StructureNodeList head = roots[first].children(), tail = roots[last].children();
  const std::size_t count = head.size() + middle.size() + tail.size();
  const auto room_of = [&](const StructureNodeList& list) {
    return tree.roomy_ && list.data() == tree.roomy_ ? tree.roomy_capacity_ : 0;
  };
  StructureBuilder builder;
  builder.tree_ = std::move(tree);
  std::vector<StructureNode>& out_roots = builder.tree_.roots_;
  StructureNode& joined = out_roots[first];
  // Taken before the roots up to `last` are removed at the end.
  joined.end = out_roots[last].end;
  joined.tight = tight;
  // The list with the room for all of them takes the others' children
  // into it (the tail's move up once, past the head's); else the joined
  // list is placed anew with room.
  if (!head.empty() && room_of(head) >= count) {
    auto* out = const_cast<StructureNode*>(head.data());
    std::copy(middle.begin(), middle.end(), out + head.size());
    std::copy(tail.begin(), tail.end(), out + head.size() + middle.size());
    *const_cast<std::uint64_t*>(StructureNode::child_count(out)) = count;
  } else if (!tail.empty() && room_of(tail) >= count) {
    auto* out = const_cast<StructureNode*>(tail.data());
    // The tail has to move up before the head and middle are written over its old place. With 2
    // head nodes, 1 middle node and 50 tail nodes, the tail goes from slot 0 to slot 3.
    std::memmove(static_cast<void*>(out + head.size() + middle.size()), out, tail.size() * sizeof(StructureNode));
    std::copy(head.begin(), head.end(), out);
    std::copy(middle.begin(), middle.end(), out + head.size());
    *const_cast<std::uint64_t*>(StructureNode::child_count(out)) = count;
    // The joined root still viewed the head's list until now; the children are all in the tail's.
    joined.held_ = out;
  } else {
    builder.place_with_room(joined, {head, middle, tail}, count / 8 + 64);
  }
  // The middle nodes stand right after the head's children in all three cases, and they alone
  // still view memory from elsewhere.
  builder.own(std::span(const_cast<StructureNode*>(joined.children().begin()) + head.size(), middle.size()));
  // Removes roots `first` + 1 up to and including `last`: for 2 and 4, roots 3 and 4.
  platform::base::close_gap(out_roots, first + 1, last - first);
  tree = builder.finish();
}

void StructureBuilder::place_with_room(StructureNode& parent, std::span<const StructureNode> children,
                                       std::size_t room) {
  place_with_room(parent, {children}, room);
}

// Makes the new list the tree's one list with room. A list that had it before keeps its children
// but can no longer grow in place.
void StructureBuilder::place_with_room(StructureNode& parent,
                                       std::initializer_list<std::span<const StructureNode>> parts, std::size_t room) {
  const auto [out, capacity] = place_parts(parent, parts, room);
  if (capacity == 0) return;
  tree_.roomy_ = out;
  tree_.roomy_capacity_ = capacity;
}

// Leaves `roomy_` as it is, so part_list_root can place a head list here while another list keeps
// the room. The count in front of the nodes is the number in use, not the capacity.
std::pair<StructureNode*, std::size_t> StructureBuilder::place_parts(
    StructureNode& parent, std::initializer_list<std::span<const StructureNode>> parts, std::size_t room) {
  std::size_t count = 0;
  for (const std::span<const StructureNode> part : parts) count += part.size();
  const std::size_t capacity = count + room;
  if (capacity == 0) {
    place(parent, nullptr, {});
    return {nullptr, 0};
  }
  auto* header = static_cast<std::byte*>(
      tree_.arena_.allocate(sizeof(std::uint64_t) + capacity * sizeof(StructureNode), alignof(StructureNode)));
  std::construct_at(reinterpret_cast<std::uint64_t*>(header), count);
  auto* out = reinterpret_cast<StructureNode*>(header + sizeof(std::uint64_t));
  StructureNode* at = out;
  for (const std::span<const StructureNode> part : parts) at = std::uninitialized_copy(part.begin(), part.end(), at);
  parent.held_ = count == 0 ? nullptr : out;
  return {out, capacity};
}

// `with` must not lie in the list being changed: it is read only after the children behind the
// stretch have moved. With 10 children and 2..5 replaced by 4 nodes, the count becomes 11 and the
// 5 nodes from slot 5 on move to slot 6.
bool StructureBuilder::replace_children_in_place(StructureTree& tree, StructureNode& parent, std::size_t from,
                                                 std::size_t to, std::span<const StructureNode> with) {
  const StructureNodeList children = parent.children();
  if (!tree.roomy_ || children.data() != tree.roomy_ || from > to || to > children.size()) return false;
  const std::size_t count = children.size() - (to - from) + with.size();
  // The last child cannot be removed in place, because an empty list is held as a null pointer and
  // not as a count of 0.
  if (count > tree.roomy_capacity_ || count == 0) return false;
  auto* out = const_cast<StructureNode*>(children.data());
  // The children after the stretch move once, to their new places.
  std::memmove(static_cast<void*>(out + from + with.size()), out + to, (children.size() - to) * sizeof(StructureNode));
  std::copy(with.begin(), with.end(), out + from);
  *const_cast<std::uint64_t*>(StructureNode::child_count(out)) = count;
  StructureBuilder builder;
  builder.tree_ = std::move(tree);
  builder.own(std::span(out + from, with.size()));
  tree = builder.finish();
  return true;
}

void StructureBuilder::place(StructureNode& parent, const StructureNode* front, std::span<const StructureNode> rest) {
  std::span<StructureNode> placed = place_nodes(front, rest);
  parent.held_ = placed.data();
}

// `held_` points at the text's bytes here and at the first child in a node with children, and
// `number_` takes the length. Which of the two `held_` means follows from the node's kind, as
// own() relies on.
void StructureBuilder::set_text(StructureNode& node, std::string_view text) {
  auto* out = static_cast<char*>(tree_.arena_.allocate(text.size(), 1));
  std::copy(text.begin(), text.end(), out);
  node.held_ = out;
  node.number_ = text.size();
}

// The memory the nodes view on entry must live until this returns. Each list is copied as it is,
// its nodes still viewing the old lists, and then queued so that those are copied in turn. Depth
// therefore costs no stack.
void StructureBuilder::own(std::span<StructureNode> nodes) {
  // Every list placed here is this builder's own memory and stays where it
  // is, so the lists still to be gone through wait on a list of their own.
  std::vector<std::span<StructureNode>> pending{nodes};
  while (!pending.empty()) {
    std::span<StructureNode> list = pending.back();
    pending.pop_back();
    for (StructureNode& n : list) {
      if (n.kind == StructureNode::Kind::RawHtml) {
        if (n.held_) set_text(n, n.text());
      } else if (!n.children().empty()) {
        std::span<StructureNode> copied = place_nodes(nullptr, n.children());
        n.held_ = copied.data();
        pending.push_back(copied);
      }
    }
  }
}

}  // namespace detail

}  // namespace nuv_document
