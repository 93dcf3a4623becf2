// An immutable list of blocks held as shared chunks: a copy costs one pointer
// per chunk, and a list made from another by changing a few blocks shares
// every chunk it did not touch. Snapshots of a large document keep their
// blocks this way.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "nuv_document/block.h"

namespace nuv::editor_app {

class SharedBlocks {
 public:
  static constexpr std::size_t kChunkSize = 64;

  SharedBlocks() = default;
  explicit SharedBlocks(std::span<const nuv_document::BlockData> blocks);

  std::size_t size() const { return size_; }
  const nuv_document::BlockData& operator[](std::size_t i) const;
  std::vector<nuv_document::BlockData> to_vector() const;

  // The list with `blocks` in place of the blocks that differ from it; equal
  // stretches keep their chunks. Blocks are compared only in the chunks
  // listed in `touched` (block indices) when it is given and the length is
  // unchanged; every block otherwise.
  SharedBlocks updated(std::span<const nuv_document::BlockData> blocks) const;
  SharedBlocks updated(std::span<const nuv_document::BlockData> blocks, std::span<const std::size_t> touched) const;

  // Element by element; chunks shared by both are not compared.
  bool operator==(const SharedBlocks& other) const;

  std::size_t chunk_count() const { return chunks_.size(); }

 private:
  using Chunk = std::shared_ptr<const std::vector<nuv_document::BlockData>>;
  std::vector<Chunk> chunks_;  // every chunk holds kChunkSize blocks but the last
  std::size_t size_ = 0;
};

}  // namespace nuv::editor_app
