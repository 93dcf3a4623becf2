/*
 * Keeps snapshots of a block list unchanged while the list is edited in place, copying on write by
 * chunk. share() hands out views that point into the list's vector; an edit first gives the views
 * it disturbs blocks of their own through hand_over, then changes the vector, and re-aims the
 * surviving views when the array may have moved. Views at chunk boundaries sit in views_, those
 * pushed off them by an insert or erase in moved_, sorted by start for searching. A use count of
 * one means no snapshot holds the view, so it is dropped without a copy.
 */
#include "editor_app/shared_blocks.h"

#include <algorithm>
#include <iterator>

#include "editor_app/replace_stretch.h"
#include "platform/base/side_by_side.h"

namespace nuv::editor_app {

namespace nd = nuv_document;

namespace {

constexpr std::size_t kChunk = SharedBlocks::kChunkSize;

std::size_t chunks_for(std::size_t blocks) { return (blocks + kChunk - 1) / kChunk; }

bool same_blocks(std::span<const nd::BlockData> a, std::span<const nd::BlockData> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

std::span<const nd::BlockData> chunk_of(std::span<const nd::BlockData> blocks, std::size_t c) {
  // The start must not lie past the end, or the subtraction below would wrap. Of 130 blocks, chunk
  // 2 starts at 128 and is cut to 2.
  const std::size_t at = c * kChunk;
  return blocks.subspan(at, std::min(kChunk, blocks.size() - at));
}

}  // namespace

// ---- Snapshots -------------------------------------------------------------------

std::shared_ptr<SharedBlocks::Chunk> SharedBlocks::copy_of(std::span<const nd::BlockData> blocks) {
  auto chunk = std::make_shared<Chunk>();
  chunk->own.assign(blocks.begin(), blocks.end());
  chunk->count = blocks.size();
  return chunk;
}

SharedBlocks::SharedBlocks(std::span<const nd::BlockData> blocks) : size_(blocks.size()) {
  for (std::size_t c = 0; c * kChunk < blocks.size(); ++c) chunks_.push_back(copy_of(chunk_of(blocks, c)));
  chunks_.finish();
}

const nd::BlockData& SharedBlocks::operator[](std::size_t i) const {
  // The division works because no chunk but the last is short: block 130 is entry 2 of chunk 2.
  // The index is not checked.
  const Chunk& c = *chunks_[i / kChunk];
  return c.live ? c.live[i % kChunk] : c.own[i % kChunk];
}

std::vector<nd::BlockData> SharedBlocks::to_vector() const {
  std::vector<nd::BlockData> out;
  out.reserve(size_);
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    std::span<const nd::BlockData> part = chunks_[c]->blocks();
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// Chunks are compared at the same index, so a block inserted near the front puts the later ones
// out of step and they are copied unless they happen to be equal. A kept chunk is the same object,
// still viewing a list if it did before.
SharedBlocks SharedBlocks::updated(std::span<const nd::BlockData> blocks) const {
  SharedBlocks out;
  out.size_ = blocks.size();
  auto like = [&](std::size_t g) {
    return g < chunks_.group_count() ? chunks_.group(g) : std::shared_ptr<const Group>();
  };
  for (std::size_t c = 0; c * kChunk < blocks.size(); ++c) {
    std::span<const nd::BlockData> part = chunk_of(blocks, c);
    if (c < chunks_.size() && same_blocks(chunks_[c]->blocks(), part))
      out.chunks_.push_back(chunks_[c], like);
    else
      out.chunks_.push_back(copy_of(part), like);
  }
  out.chunks_.finish(like);
  return out;
}

bool SharedBlocks::operator==(const SharedBlocks& other) const {
  if (size_ != other.size_) return false;
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    // The sizes are equal here, so both sides have as many groups. One group object held by both
    // settles up to 32 chunks at once: from c = 32 the step below goes to 63 and the loop's
    // increment to 64.
    if (c % kGroupSize == 0 && chunks_.group(c / kGroupSize) == other.chunks_.group(c / kGroupSize)) {
      c += kGroupSize - 1;
      continue;
    }
    if (chunks_[c] != other.chunks_[c] && !same_blocks(chunks_[c]->blocks(), other.chunks_[c]->blocks()))
      return false;
  }
  return true;
}

std::size_t SharedBlocks::same_head(std::span<const nd::BlockData> list) const {
  const std::size_t limit = std::min(size_, list.size());
  for (std::size_t c = 0; c < chunks_.size() && c * kChunk < limit; ++c) {
    const Chunk& chunk = *chunks_[c];
    const std::size_t start = c * kChunk;
    if (chunk.live == list.data() + start && start + chunk.count <= limit) continue;
    const std::span<const nd::BlockData> part = chunk.blocks();
    for (std::size_t j = 0; j < part.size() && start + j < limit; ++j)
      if (&part[j] != &list[start + j] && !(part[j] == list[start + j])) return start + j;
  }
  return limit;
}

// A caller that passes what same_head left over as the limit gets a tail that cannot overlap the
// head: with 5 equal blocks against 6, a head of 5 leaves 0 for the tail.
std::size_t SharedBlocks::same_tail(std::span<const nd::BlockData> list, std::size_t most) const {
  const std::size_t limit = std::min({most, size_, list.size()});
  // `k` blocks matched from the end: the chunks after chunk `c`.
  std::size_t k = 0;
  for (std::size_t c = chunks_.size(); c-- > 0 && k < limit;) {
    const Chunk& chunk = *chunks_[c];
    if (k + chunk.count <= limit && chunk.live && chunk.live == list.data() + (list.size() - k - chunk.count)) {
      k += chunk.count;
      continue;
    }
    const std::span<const nd::BlockData> part = chunk.blocks();
    for (std::size_t j = part.size(); j-- > 0 && k < limit; ++k) {
      const nd::BlockData& theirs = list[list.size() - 1 - k];
      if (&part[j] != &theirs && !(part[j] == theirs)) return k;
    }
  }
  return k;
}

std::size_t SharedBlocks::unshared_groups(const SharedBlocks& other) const {
  std::size_t n = 0;
  for (std::size_t g = 0; g < chunks_.group_count(); ++g)
    n += g >= other.chunks_.group_count() || chunks_.group(g) != other.chunks_.group(g);
  return n;
}

// ---- The window's list -------------------------------------------------------------

BlockList& BlockList::operator=(const BlockList& other) {
  // The copy lands in assign's by-value parameter, so views whose chunks equal the other list's at
  // the same place survive the assignment.
  if (this != &other) assign(other.blocks_);
  return *this;
}

BlockList::BlockList(BlockList&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      views_(std::move(other.views_)),
      groups_(std::move(other.groups_)),
      moved_(std::move(other.moved_)) {
  other.blocks_.clear();
  other.views_.clear();
  other.groups_.clear();
  other.moved_.clear();
}

BlockList& BlockList::operator=(BlockList&& other) noexcept {
  if (this != &other) {
    // The views at moved places copy their blocks and must do so first: they may cover the same
    // blocks as the chunk views, which then move them out of the list.
    hand_over_moved();
    for (std::size_t c = 0; c < views_.size(); ++c) hand_over(c, true);
    blocks_ = std::move(other.blocks_);
    views_ = std::move(other.views_);
    groups_ = std::move(other.groups_);
    moved_ = std::move(other.moved_);
    other.blocks_.clear();
    other.views_.clear();
    other.groups_.clear();
    other.moved_.clear();
  }
  return *this;
}

BlockList::~BlockList() {
  hand_over_moved();
  for (std::size_t c = 0; c < views_.size(); ++c) hand_over(c, true);
}

std::span<nd::BlockData> BlockList::chunk_blocks(std::size_t c) {
  const std::size_t at = c * kChunk;
  return std::span(blocks_).subspan(at, std::min(kChunk, blocks_.size() - at));
}

void BlockList::hand_over(std::size_t c, bool take, std::size_t replaced) {
  // An empty slot or one past the end has nothing to hand over. An insert at 128 into 128 blocks
  // relies on this: it asks for chunk 2 of 2 slots.
  if (c >= views_.size() || !views_[c]) return;
  hand_over(std::move(views_[c]), chunk_blocks(c), take, replaced == kNoBlock ? kNoBlock : replaced - c * kChunk);
}

void BlockList::hand_over(std::shared_ptr<Chunk> v, std::span<nd::BlockData> part, bool take, std::size_t replaced) {
  // Callers move their reference in; one left behind in a slot would make the count 2 and cause a
  // copy nobody reads.
  if (v.use_count() == 1) return;  // nobody else views it
  v->own.reserve(part.size());
  for (std::size_t j = 0; j < part.size(); ++j) {
    if (take || j == replaced) v->own.push_back(std::move(part[j]));
    else v->own.push_back(part[j]);
  }
  // The chunk's own blocks must be complete before this line, as its readers switch to them once
  // live is null.
  v->live = nullptr;
}

void BlockList::hand_over_moved() {
  for (Moved& m : moved_) hand_over(std::move(m.view), std::span(blocks_).subspan(m.start, m.view->count), false, kNoBlock);
  moved_.clear();
}

void BlockList::hand_over_moved_at(std::size_t i, std::size_t replaced) {
  // A view holds at most a chunk's blocks: those holding `i` start at most
  // that far before it.
  auto at = std::partition_point(moved_.begin(), moved_.end(),
                                 [&](const Moved& m) { return m.start + kChunk <= i; });
  // Views from snapshots taken between different edits can overlap, so several may hold the block.
  // For i = 200 the search passed over the views starting at 136 or before.
  while (at != moved_.end() && at->start <= i) {
    if (at->start + at->view->count > i) {
      hand_over(std::move(at->view), std::span(blocks_).subspan(at->start, at->view->count), false,
                replaced == kNoBlock ? kNoBlock : replaced - at->start);
      at = moved_.erase(at);
    } else {
      ++at;
    }
  }
}

const std::shared_ptr<BlockList::Chunk>& BlockList::view(std::size_t c) {
  std::shared_ptr<Chunk>& v = views_[c];
  if (!v) {
    v = std::make_shared<Chunk>();
    v->live = blocks_.data() + c * kChunk;
    v->count = chunk_blocks(c).size();
  }
  return v;
}

// Both kinds of views have to let go, since a chunk view and views at moved places can cover the
// same block. The reference must not be written through after a later share(), whose snapshot
// would see the change.
nd::BlockData& BlockList::writable(std::size_t i) {
  hand_over(i / kChunk, false);
  hand_over_moved_at(i, kNoBlock);
  return blocks_[i];
}

std::span<nd::BlockData> BlockList::writable(std::size_t first, std::size_t end) {
  end = std::min(end, blocks_.size());
  if (first >= end) return {};
  // (The chunks of a long stretch are handed over a part a thread side by
  // side: each copies its own blocks, whose texts and ranges copies may
  // share on any thread.)
  const std::size_t c0 = first / kChunk, chunks = (end - 1) / kChunk + 1 - c0;
  constexpr std::size_t kLeastChunks = 256;
  // With first 100 and end 200, c0 is 1 and chunks 1 to 3 are handed over. The parts work on
  // separate slots of views_, so they need no lock.
  platform::base::in_parts(chunks, platform::base::part_count(chunks, kLeastChunks),
                           [&](std::size_t, std::size_t a, std::size_t b) {
                             for (std::size_t c = c0 + a; c < c0 + b; ++c) hand_over(c, false);
                           });
  // The views at moved places over any of them (those holding `first`
  // start at most a chunk before it).
  auto at = std::partition_point(moved_.begin(), moved_.end(),
                                 [&](const Moved& m) { return m.start + kChunk <= first; });
  auto kept = at;
  for (; at != moved_.end() && at->start < end; ++at) {
    if (at->start + at->view->count > first)
      hand_over(std::move(at->view), std::span(blocks_).subspan(at->start, at->view->count), false, kNoBlock);
    else
      *kept++ = std::move(*at);
  }
  moved_.erase(kept, at);
  return std::span(blocks_).subspan(first, end - first);
}

void BlockList::set(std::size_t i, nd::BlockData block) {
  // This has to precede the next line, which moves the block out of the list into its chunk's
  // view; a copy taken afterwards would find it moved from.
  hand_over_moved_at(i, kNoBlock);
  hand_over(i / kChunk, false, i);
  blocks_[i] = std::move(block);
}

void BlockList::assign(std::vector<nd::BlockData> blocks) {
  hand_over_moved();
  const std::size_t n = chunks_for(blocks.size());
  std::vector<std::size_t> kept;
  for (std::size_t c = 0; c < views_.size(); ++c) {
    if (!views_[c]) continue;
    // The comparison includes the length, so a short last chunk that grows is handed over. A view
    // nobody else holds is not compared, just dropped below.
    if (views_[c].use_count() > 1 && c < n && same_blocks(chunk_blocks(c), chunk_of(blocks, c))) {
      kept.push_back(c);
      continue;
    }
    hand_over(c, true);
  }
  // From here until the loop below, the kept views point at storage that is gone, so nothing may
  // read a snapshot in between. They can be re-aimed because the new blocks there are equal.
  blocks_ = std::move(blocks);
  keep_room(blocks_);
  views_.resize(n);
  for (std::size_t c : kept) views_[c]->live = blocks_.data() + c * kChunk;
}

void BlockList::shift_views_over(std::size_t first, std::size_t count, std::ptrdiff_t by) {
  const std::size_t last = first + count;
  const std::size_t c0 = first / kChunk;
  const std::size_t c1 = count == 0 ? c0 : (last - 1) / kChunk;
  // An insert hands over the chunk holding its place even when none of its blocks move: with 70
  // blocks and an insert at 70, chunk 1 is viewed with a count of 6 and would be a block short in
  // the next snapshot.
  for (std::size_t c = c0; c <= c1; ++c) hand_over(c, false);
  // The views at moved places: those holding the changed blocks are handed
  // over (an insert at a view's start or end leaves it whole), those after
  // them move with their blocks. Views nobody else holds go.
  std::vector<Moved> kept;
  kept.reserve(moved_.size());
  for (Moved& m : moved_) {
    if (m.view.use_count() == 1) continue;
    const std::size_t end = m.start + m.view->count;
    if (count == 0 ? (m.start < first && first < end) : (m.start < last && first < end)) {
      hand_over(std::move(m.view), std::span(blocks_).subspan(m.start, m.view->count), false, kNoBlock);
      continue;
    }
    // The shift may be negative, so the sum is made signed. It cannot drop below zero: the start
    // is at least first + count, the shift at least -count.
    if (m.start >= last) m.start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m.start) + by);
    kept.push_back(std::move(m));
  }
  // The chunks after the changed ones, their views joining the moved ones
  // when their blocks move.
  std::vector<Moved> shifted;
  // With equal counts the later blocks stay at their chunks' places, and so do their views.
  // Otherwise they move: an insert at 70 in a list of 200 puts the views of chunks 2 and 3 at 129
  // and 193.
  if (by != 0)
    for (std::size_t c = c1 + 1; c < views_.size(); ++c) {
      std::shared_ptr<Chunk> v = std::move(views_[c]);
      if (v && v.use_count() > 1)
        shifted.push_back({static_cast<std::size_t>(static_cast<std::ptrdiff_t>(c * kChunk) + by), std::move(v)});
    }
  moved_.clear();
  moved_.reserve(kept.size() + shifted.size());
  // Both lists are ascending, and merging keeps moved_ so, which the binary searches in writable
  // and hand_over_moved_at need.
  std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
             std::make_move_iterator(shifted.begin()), std::make_move_iterator(shifted.end()),
             std::back_inserter(moved_), [](const Moved& a, const Moved& b) { return a.start < b.start; });
}

void BlockList::views_follow_array() {
  views_.resize(chunks_for(blocks_.size()));
  for (std::size_t c = 0; c < views_.size(); ++c)
    if (views_[c]) views_[c]->live = blocks_.data() + c * kChunk;
  for (Moved& m : moved_) m.view->live = blocks_.data() + m.start;
}

void BlockList::insert(std::size_t i, nd::BlockData block) {
  i = std::min(i, blocks_.size());
  // Views are settled against the old array, so this comes before the vector changes and shifts
  // the blocks to be copied.
  shift_views_over(i, 0, 1);
  insert_at(blocks_, i, std::move(block));
  views_follow_array();
}

void BlockList::erase(std::size_t i) {
  if (i >= blocks_.size()) return;
  shift_views_over(i, 1, -1);
  erase_at(blocks_, i);
  views_follow_array();
}

void BlockList::replace(std::size_t first, std::size_t count, std::vector<nd::BlockData> with) {
  first = std::min(first, blocks_.size());
  count = std::min(count, blocks_.size() - first);
  shift_views_over(first, count, static_cast<std::ptrdiff_t>(with.size()) - static_cast<std::ptrdiff_t>(count));
  replace_stretch(blocks_, first, count, std::make_move_iterator(with.begin()), std::make_move_iterator(with.end()));
  views_follow_array();
}

void BlockList::restore(const SharedBlocks& snapshot) {
  // The views at moved places take their blocks before any are moved out.
  hand_over_moved();
  const std::size_t n = snapshot.chunks_.size();
  std::vector<nd::BlockData> out;
  out.reserve(snapshot.size());
  std::vector<bool> adopt(n, false);
  for (std::size_t c = 0; c < n; ++c) {
    // The chunks are changed although the snapshot is const: from here until the last loop some
    // have had their blocks moved out, so none may be read before they view the list again.
    Chunk& s = *snapshot.chunks_[c];
    if (c < views_.size() && views_[c] == snapshot.chunks_[c]) {
      // It views this list: its blocks are the list's own.
      std::span<nd::BlockData> part = chunk_blocks(c);
      out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
      adopt[c] = true;
      continue;
    }
    hand_over(c, true);
    // A chunk viewing another list is copied and left to that list; its slot here stays empty, and
    // the next share() makes a new view.
    if (s.live) {
      out.insert(out.end(), s.live, s.live + s.count);  // viewing another list
    } else {
      out.insert(out.end(), std::make_move_iterator(s.own.begin()), std::make_move_iterator(s.own.end()));
      adopt[c] = true;
    }
  }
  for (std::size_t c = n; c < views_.size(); ++c) hand_over(c, true);
  blocks_ = std::move(out);
  views_.assign(n, nullptr);
  for (std::size_t c = 0; c < n; ++c) {
    if (!adopt[c]) continue;
    Chunk& s = *snapshot.chunks_[c];
    std::vector<nd::BlockData>().swap(s.own);
    s.live = blocks_.data() + c * kChunk;
    views_[c] = snapshot.chunks_[c];
  }
  remember_groups(snapshot);
}

SharedBlocks BlockList::share() {
  SharedBlocks s;
  s.size_ = blocks_.size();
  auto like = [&](std::size_t g) {
    return g < groups_.size() ? groups_[g].lock() : std::shared_ptr<const SharedBlocks::Group>();
  };
  for (std::size_t c = 0; c < views_.size();) {
    // A group whose chunks are all still the views handed out last is taken
    // whole, its chunks not looked at one by one.
    if (c % SharedBlocks::kGroupSize == 0)
      if (std::shared_ptr<const SharedBlocks::Group> group = intact_group(c / SharedBlocks::kGroupSize)) {
        c += group->size();
        s.chunks_.push_group(std::move(group));
        continue;
      }
    s.chunks_.push_back(view(c), like);
    ++c;
  }
  s.chunks_.finish(like);
  remember_groups(s);
  return s;
}

std::shared_ptr<const SharedBlocks::Group> BlockList::intact_group(std::size_t g) const {
  if (g >= groups_.size()) return nullptr;
  std::shared_ptr<const SharedBlocks::Group> group = groups_[g].lock();
  const std::size_t first = g * SharedBlocks::kGroupSize;
  // The size check catches a last group whose chunk count has changed, such as one sealed with 3
  // chunks in a list that now has 4.
  if (!group || first >= views_.size() || group->size() != std::min(SharedBlocks::kGroupSize, views_.size() - first))
    return nullptr;
  for (std::size_t k = 0; k < group->size(); ++k)
    if ((*group)[k] != views_[first + k]) return nullptr;
  return group;
}

// The references are weak: strong ones would keep the chunks' use counts above one after the last
// snapshot has gone, and edits would go on copying blocks for nobody.
void BlockList::remember_groups(const SharedBlocks& s) {
  groups_.resize(s.chunks_.group_count());
  for (std::size_t g = 0; g < groups_.size(); ++g) groups_[g] = s.chunks_.group(g);
}

SharedBlocks BlockList::share(std::span<const nd::BlockData> blocks) {
  if (blocks.data() == blocks_.data() && blocks.size() == blocks_.size()) return share();
  SharedBlocks s;
  s.size_ = blocks.size();
  auto like = [&](std::size_t g) {
    return g < groups_.size() ? groups_[g].lock() : std::shared_ptr<const SharedBlocks::Group>();
  };
  for (std::size_t c = 0; c * kChunk < blocks.size(); ++c) {
    std::span<const nd::BlockData> part = chunk_of(blocks, c);
    // A chunk not viewed before gets its view here, so blocks equal to the list's are not held
    // twice.
    if (c < views_.size() && same_blocks(chunk_blocks(c), part)) s.chunks_.push_back(view(c), like);
    else s.chunks_.push_back(SharedBlocks::copy_of(part), like);
  }
  s.chunks_.finish(like);
  return s;
}

}  // namespace nuv::editor_app
