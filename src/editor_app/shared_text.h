// An immutable text held as shared pieces: a copy costs one pointer per piece,
// and a text made from another by replacing a stretch shares every piece the
// replacement does not touch. Document snapshots keep their Markdown source
// this way, so that many undo steps of a large document hold its unchanged
// text once. A text made from a shared buffer views that buffer: its pieces
// are cut from it without copying a byte.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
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
  // Pieces that view `text`, which they keep alive.
  explicit SharedText(std::shared_ptr<const std::string> text);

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
  // A stretch of a buffer that the piece keeps alive.
  struct Piece {
    std::shared_ptr<const std::string> owner;
    std::string_view bytes;
    std::size_t size() const { return bytes.size(); }
    bool operator==(const Piece& other) const {
      return bytes.data() == other.bytes.data() && bytes.size() == other.bytes.size();
    }
  };
  void append_pieces(std::string_view text);
  void append_views(const std::shared_ptr<const std::string>& owner);
  // Index of the piece holding byte `at` (at < size_).
  std::size_t piece_at(std::size_t at) const;

  std::vector<Piece> pieces_;
  std::vector<std::size_t> starts_;  // start offset of each piece
  std::size_t size_ = 0;
};

// A text that is there or not, held as one buffer that never changes and may
// be shared with other holders (the document source it was taken from): a
// copy costs a pointer. Reads like an optional string.
class SharedString {
 public:
  SharedString() = default;
  SharedString(std::nullopt_t) {}
  SharedString(std::string text) : buffer_(std::make_shared<const std::string>(std::move(text))) {}
  SharedString(const char* text) : SharedString(std::string(text)) {}
  SharedString(std::optional<std::string> text) {
    if (text) buffer_ = std::make_shared<const std::string>(std::move(*text));
  }
  // Holds `buffer` itself, shared with whoever else holds it.
  SharedString(std::shared_ptr<const std::string> buffer) : buffer_(std::move(buffer)) {}

  bool has_value() const { return buffer_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const std::string& operator*() const { return *buffer_; }
  const std::string* operator->() const { return buffer_.get(); }
  const std::string& value() const { return *buffer_; }
  void reset() { buffer_.reset(); }
  const std::shared_ptr<const std::string>& buffer() const { return buffer_; }

  friend bool operator==(const SharedString& a, const SharedString& b) {
    if (a.buffer_ == b.buffer_) return true;
    return a.buffer_ && b.buffer_ && *a.buffer_ == *b.buffer_;
  }
  friend bool operator==(const SharedString& a, std::string_view b) { return a.buffer_ && *a.buffer_ == b; }

 private:
  std::shared_ptr<const std::string> buffer_;
};

}  // namespace nuv::editor_app
