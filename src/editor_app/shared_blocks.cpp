#include "editor_app/shared_blocks.h"

#include <algorithm>

namespace nuv::editor_app {

namespace nd = nuv_document;

SharedBlocks::SharedBlocks(std::span<const nd::BlockData> blocks) : size_(blocks.size()) {
  for (std::size_t at = 0; at < blocks.size(); at += kChunkSize) {
    std::size_t n = std::min(kChunkSize, blocks.size() - at);
    chunks_.push_back(std::make_shared<const std::vector<nd::BlockData>>(blocks.begin() + at, blocks.begin() + at + n));
  }
}

const nd::BlockData& SharedBlocks::operator[](std::size_t i) const { return (*chunks_[i / kChunkSize])[i % kChunkSize]; }

std::vector<nd::BlockData> SharedBlocks::to_vector() const {
  std::vector<nd::BlockData> out;
  out.reserve(size_);
  for (const Chunk& c : chunks_) out.insert(out.end(), c->begin(), c->end());
  return out;
}

namespace {

bool chunk_equals(const std::vector<nd::BlockData>& chunk, std::span<const nd::BlockData> blocks) {
  return chunk.size() == blocks.size() && std::equal(chunk.begin(), chunk.end(), blocks.begin());
}

}  // namespace

SharedBlocks SharedBlocks::updated(std::span<const nd::BlockData> blocks) const {
  SharedBlocks out;
  out.size_ = blocks.size();
  for (std::size_t c = 0, at = 0; at < blocks.size(); ++c, at += kChunkSize) {
    std::span<const nd::BlockData> part = blocks.subspan(at, std::min(kChunkSize, blocks.size() - at));
    if (c < chunks_.size() && chunk_equals(*chunks_[c], part))
      out.chunks_.push_back(chunks_[c]);
    else
      out.chunks_.push_back(std::make_shared<const std::vector<nd::BlockData>>(part.begin(), part.end()));
  }
  return out;
}

SharedBlocks SharedBlocks::updated(std::span<const nd::BlockData> blocks, std::span<const std::size_t> touched) const {
  if (blocks.size() != size_) return updated(blocks);
  SharedBlocks out = *this;
  for (std::size_t i : touched) {
    if (i >= size_) continue;
    std::size_t c = i / kChunkSize;
    std::size_t at = c * kChunkSize;
    std::span<const nd::BlockData> part = blocks.subspan(at, std::min(kChunkSize, blocks.size() - at));
    if (chunk_equals(*out.chunks_[c], part)) continue;
    out.chunks_[c] = std::make_shared<const std::vector<nd::BlockData>>(part.begin(), part.end());
  }
  return out;
}

bool SharedBlocks::operator==(const SharedBlocks& other) const {
  if (size_ != other.size_) return false;
  for (std::size_t c = 0; c < chunks_.size(); ++c)
    if (chunks_[c] != other.chunks_[c] && *chunks_[c] != *other.chunks_[c]) return false;
  return true;
}

}  // namespace nuv::editor_app
