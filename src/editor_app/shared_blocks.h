// The window's list of blocks and the snapshots taken of it.
//
// The list (BlockList) is one contiguous vector that the window changes in
// place. A snapshot (SharedBlocks) holds the blocks as chunks of kChunkSize:
// a chunk taken from the list views the list's own blocks until the list is
// about to change that stretch, and the list then hands the chunk its blocks
// first. So a block that no edit touched is held once, by the list, however
// many snapshots hold it, and a snapshot costs one pointer per chunk.
//
// A snapshot never changes as seen by its readers. Lists and snapshots are
// used on one thread (the window's).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "nuv_document/block.h"

namespace nuv::editor_app {

class SharedBlocks {
 public:
  static constexpr std::size_t kChunkSize = 64;

  SharedBlocks() = default;
  // A copy of `blocks`, in chunks of its own.
  explicit SharedBlocks(std::span<const nuv_document::BlockData> blocks);

  std::size_t size() const { return size_; }
  const nuv_document::BlockData& operator[](std::size_t i) const;
  std::vector<nuv_document::BlockData> to_vector() const;

  // The list with `blocks` in place of the blocks that differ from it; equal
  // chunks are kept.
  SharedBlocks updated(std::span<const nuv_document::BlockData> blocks) const;

  // Element by element; chunks shared by both are not compared.
  bool operator==(const SharedBlocks& other) const;

  // How many blocks from the start, and (at most `most`) from the end, this
  // snapshot holds as `list` does; a chunk viewing the list's own blocks at
  // their place is not read.
  std::size_t same_head(std::span<const nuv_document::BlockData> list) const;
  std::size_t same_tail(std::span<const nuv_document::BlockData> list, std::size_t most) const;

  std::size_t chunk_count() const { return chunks_.size(); }
  // The groups of chunk pointers this snapshot holds that `other` does not
  // hold at the same place (for memory accounting).
  std::size_t unshared_groups(const SharedBlocks& other) const;

 private:
  friend class BlockList;
  struct Chunk {
    // The blocks once handed over; until then `live` points at them in a list.
    std::vector<nuv_document::BlockData> own;
    const nuv_document::BlockData* live = nullptr;
    std::size_t count = 0;
    std::span<const nuv_document::BlockData> blocks() const {
      return live ? std::span(live, count) : std::span<const nuv_document::BlockData>(own);
    }
  };
  static std::shared_ptr<Chunk> copy_of(std::span<const nuv_document::BlockData> blocks);

  // The chunks in groups of kGroupSize that never change once made:
  // snapshots of one list share every group whose chunks no edit touched, so
  // that a snapshot costs one pointer a group and the group its edit changed.
  static constexpr std::size_t kGroupSize = 32;
  using Group = std::vector<std::shared_ptr<Chunk>>;
  class Chunks {
   public:
    std::size_t size() const { return size_; }
    const std::shared_ptr<Chunk>& operator[](std::size_t c) const { return (*groups_[c / kGroupSize])[c % kGroupSize]; }
    const std::shared_ptr<const Group>& group(std::size_t g) const { return groups_[g]; }
    std::size_t group_count() const { return groups_.size(); }
    // Appends a chunk. A group filled with the very chunks of a group `like`
    // holds at the same place (live or not) is that group.
    template <class Like>
    void push_back(std::shared_ptr<Chunk> chunk, Like&& like) {
      if (open_.empty()) open_.reserve(kGroupSize);
      open_.push_back(std::move(chunk));
      ++size_;
      if (open_.size() == kGroupSize) seal(like(groups_.size()));
    }
    void push_back(std::shared_ptr<Chunk> chunk) {
      push_back(std::move(chunk), [](std::size_t) { return std::shared_ptr<const Group>(); });
    }
    // Appends a whole group sealed before (at a group boundary; a group
    // short of kGroupSize only as the last one).
    void push_group(std::shared_ptr<const Group> group) {
      size_ += group->size();
      groups_.push_back(std::move(group));
    }
    // Seals the last group (call once all chunks are in).
    template <class Like>
    void finish(Like&& like) {
      if (!open_.empty()) seal(like(groups_.size()));
    }
    void finish() {
      finish([](std::size_t) { return std::shared_ptr<const Group>(); });
    }

   private:
    void seal(std::shared_ptr<const Group> like) {
      if (like && *like == open_) groups_.push_back(std::move(like));
      else groups_.push_back(std::make_shared<const Group>(std::move(open_)));
      open_ = Group();
    }
    std::vector<std::shared_ptr<const Group>> groups_;
    Group open_;
    std::size_t size_ = 0;
  };
  Chunks chunks_;  // every chunk holds kChunkSize blocks but the last
  std::size_t size_ = 0;
};

class BlockList {
 public:
  BlockList() = default;
  explicit BlockList(std::vector<nuv_document::BlockData> blocks) { assign(std::move(blocks)); }
  // A copy holds the blocks on its own; the snapshots keep viewing the original.
  BlockList(const BlockList& other) : BlockList(other.blocks_) {}
  BlockList& operator=(const BlockList& other);
  // The vector's storage, which the snapshots view, moves along.
  BlockList(BlockList&& other) noexcept;
  BlockList& operator=(BlockList&& other) noexcept;
  ~BlockList();

  const std::vector<nuv_document::BlockData>& all() const { return blocks_; }
  std::size_t size() const { return blocks_.size(); }
  bool empty() const { return blocks_.empty(); }
  const nuv_document::BlockData& operator[](std::size_t i) const { return blocks_[i]; }

  // Block `i` to change in place (the snapshots viewing its chunk keep the
  // blocks as they are now).
  nuv_document::BlockData& writable(std::size_t i);
  // Blocks first..end to change in place, handed over at once (a long
  // stretch of them numbered on).
  std::span<nuv_document::BlockData> writable(std::size_t first, std::size_t end);
  void set(std::size_t i, nuv_document::BlockData block);
  // Replaces every block; snapshots keep viewing the chunks that stay equal
  // at the same place.
  void assign(std::vector<nuv_document::BlockData> blocks);
  // Puts `block` at `i` (up to size()) or takes block `i` out: the chunk
  // holding `i` is handed to the snapshots viewing it; they keep viewing the
  // chunks before it where they are and those after it where their blocks
  // move to, so a block that comes or goes near the top copies one chunk.
  void insert(std::size_t i, nuv_document::BlockData block);
  void erase(std::size_t i);
  // Blocks first..first+count (cut to the list) give way to `with`, the
  // chunks handed over as for insert.
  void replace(std::size_t first, std::size_t count, std::vector<nuv_document::BlockData> with);
  // Puts back the blocks of `snapshot` and takes its chunks as the list's
  // own: they view the list again, so the blocks are not held twice.
  void restore(const SharedBlocks& snapshot);

  // The list as it is now.
  SharedBlocks share();

  // `blocks` as a snapshot: chunks equal to the list's at the same place
  // view the list, the others are copies.
  SharedBlocks share(std::span<const nuv_document::BlockData> blocks);

 private:
  using Chunk = SharedBlocks::Chunk;
  std::span<nuv_document::BlockData> chunk_blocks(std::size_t c);
  // The view of chunk `c` goes: whoever else holds it gets its blocks,
  // copied, or moved out of the list when `take` (the list drops them);
  // block `replaced` is moved either way (the list overwrites it).
  void hand_over(std::size_t c, bool take, std::size_t replaced = kNoBlock);
  static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);
  const std::shared_ptr<Chunk>& view(std::size_t c);
  // Before blocks first..first+count give way to count + by blocks: the
  // views of the chunks holding them are handed over; the views after them,
  // whose blocks only move, keep viewing them where they move to.
  void shift_views_over(std::size_t first, std::size_t count, std::ptrdiff_t by);
  // A view of blocks start.. of the array goes, as hand_over does.
  static void hand_over(std::shared_ptr<Chunk> v, std::span<nuv_document::BlockData> blocks, bool take, std::size_t replaced);
  // Hands over every view at a moved place (copies: the list keeps its blocks).
  void hand_over_moved();
  // Hands over the views at moved places that hold block `i`.
  void hand_over_moved_at(std::size_t i, std::size_t replaced);
  // After the array changed its size: one view slot a chunk, and the views
  // kept pointing at their chunks in the (maybe moved) array.
  void views_follow_array();
  void remember_groups(const SharedBlocks& s);
  // Group `g` of the snapshot last taken when its chunks are still the
  // list's views of chunks g * kGroupSize.. (none otherwise): a snapshot
  // taken now takes it whole.
  std::shared_ptr<const SharedBlocks::Group> intact_group(std::size_t g) const;

  std::vector<nuv_document::BlockData> blocks_;
  // The view handed out for each chunk (none: not viewed).
  std::vector<std::shared_ptr<Chunk>> views_;
  // The groups of views handed out last, while a snapshot holds them: the
  // next snapshot takes those whose views are still the same.
  std::vector<std::weak_ptr<const SharedBlocks::Group>> groups_;
  // Views that no longer start at a chunk's place, since blocks came or went
  // before them, by where their blocks start in the array (ascending): the
  // snapshots taken before keep reading the blocks where they moved to.
  struct Moved {
    std::size_t start = 0;
    std::shared_ptr<Chunk> view;
  };
  std::vector<Moved> moved_;
};

}  // namespace nuv::editor_app
