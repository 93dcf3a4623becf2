// An immutable text held as shared pieces: a copy costs one pointer per piece,
// and a text made from another by replacing a stretch shares every piece the
// replacement does not touch. Document snapshots keep their Markdown source
// this way, so that many undo steps of a large document hold its unchanged
// text once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nuv::editor_app {

class SharedText {
 public:
  // Pieces are cut at about this size; a replacement rewrites at most the
  // pieces it overlaps plus the new text.
  static constexpr std::size_t kPieceSize = 64 * 1024;

  SharedText() = default;
  explicit SharedText(std::string_view text);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The whole text as one string.
  std::string str() const;
  // The text with bytes start..end replaced by `text`.
  SharedText replaced(std::size_t start, std::size_t end, std::string_view text) const;
  // Bytes equal; pieces shared by both are not compared.
  bool operator==(const SharedText& other) const;
  bool operator==(std::string_view text) const;

  std::size_t piece_count() const { return pieces_.size(); }
  // Bytes held by pieces that `other` does not share (for memory accounting).
  std::size_t unshared_bytes(const SharedText& other) const;
  // Bytes of the distinct pieces of `texts` that `except` does not share.
  static std::size_t distinct_bytes(const std::vector<const SharedText*>& texts, const SharedText& except);

 private:
  using Piece = std::shared_ptr<const std::string>;
  void append_pieces(std::string_view text);
  // Index of the piece holding byte `at` (at < size_).
  std::size_t piece_at(std::size_t at) const;

  std::vector<Piece> pieces_;
  std::vector<std::size_t> starts_;  // start offset of each piece
  std::size_t size_ = 0;
};

}  // namespace nuv::editor_app
