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
#include <span>
#include <string_view>
#include <vector>

namespace nuv::editor_app {

// The one stretch where `b` differs from `a`: bytes [start, end) of `a`
// become `with` (a view into `b`), the common head and tail compared a page
// at a time. Equal texts give an empty stretch and nothing to put there.
struct Difference {
  std::size_t start = 0, end = 0;
  std::string_view with;
  bool none() const { return start == end && with.empty(); }
};
Difference difference(std::string_view a, std::string_view b);

class SharedText {
 public:
  // Text written by a replacement is cut into pieces of at most this size,
  // so that a later edit of a large insertion keeps the rest of it shared.
  static constexpr std::size_t kPieceSize = 64 * 1024;
  // A piece this small next to a replacement is written again with it
  // rather than kept: typing grows one small piece instead of adding one a
  // keystroke. A larger piece is cut where the replacement starts and ends,
  // its head and tail still viewing its bytes.
  static constexpr std::size_t kMergeBytes = 256;

  SharedText() = default;
  explicit SharedText(std::string_view text);
  // Pieces that view `text`, which they keep alive.
  explicit SharedText(std::shared_ptr<const std::string> text);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The whole text as one string.
  std::string str() const;
  // The bytes of the pieces in order (views that stay valid while this
  // text or a copy of it lives): the text without a copy of its own.
  std::vector<std::string_view> pieces() const;
  // The text with bytes start..end replaced by `text`.
  SharedText replaced(std::size_t start, std::size_t end, std::string_view text) const;
  // The same with `text`, bytes of `owner`, viewed where it lies rather than
  // copied (the pieces keep `owner` alive): a long replacement made as a
  // string of its own goes in without a second copy. No owner: copied.
  SharedText replaced(std::size_t start, std::size_t end, const std::shared_ptr<const std::string>& owner,
                      std::string_view text) const;
  // `text` made from this text, whose bytes are `bytes`, by replacing the
  // one stretch from the first byte where they differ to the last: the
  // pieces of the common head and tail stay shared.
  SharedText with_text(std::string_view bytes, std::string_view text) const;
  // The one stretch where this text differs from `bytes`: bytes [start, end)
  // become this text's bytes there, written to `with` (which the result
  // views). Pieces that view `bytes` at their own place are not compared.
  Difference difference_from(std::string_view bytes, std::string& with) const;
  // The same against `other`'s bytes: stretches where both texts hold the
  // same bytes of one buffer are not compared, so texts made from one
  // another cost the stretch where they differ.
  Difference difference_from(const SharedText& other, std::string& with) const;
  // Bytes equal; pieces shared by both are not compared.
  bool operator==(const SharedText& other) const;
  bool operator==(std::string_view text) const;
  // Whether every piece views `bytes` at its own place, so that the text is
  // those bytes without a byte read (a text rebased onto a saved baseline).
  bool views(std::string_view bytes) const;

  std::size_t piece_count() const;
  // Bytes of the buffers held by pieces of this text that `other` does not
  // hold (for memory accounting).
  std::size_t unshared_bytes(const SharedText& other) const;
  // Bytes of the distinct buffers held by `texts` that `except` does not hold.
  static std::size_t distinct_bytes(const std::vector<const SharedText*>& texts, const SharedText& except);

  class Rebase;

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
  // Consecutive pieces, never changed once made: texts made from one
  // another share the runs a replacement does not touch, so that a
  // replacement costs its own run of pieces and one pointer a run.
  struct Run {
    std::vector<Piece> pieces;
    std::size_t size = 0;
  };
  // At most this many pieces a run.
  static constexpr std::size_t kRunPieces = 32;

  // Appends pieces owning a copy of `text`, cut at kPieceSize.
  static void append_owned(std::string_view text, std::vector<Piece>& out);
  // The same for the bytes of `parts` one after another, never put together
  // first (a long replacement is copied once, into its pieces).
  static void append_owned(std::span<const std::string_view> parts, std::vector<Piece>& out);
  // Appends pieces viewing `text`, bytes of `owner`, cut at kPieceSize.
  static void append_viewed(const std::shared_ptr<const std::string>& owner, std::string_view text,
                            std::vector<Piece>& out);
  // Appends `pieces` as runs of at most kRunPieces.
  void append_runs(std::vector<Piece>&& pieces);
  void append_run(std::shared_ptr<const Run> run);
  template <typename F>
  void for_each_piece(F&& f) const {
    for (const auto& run : runs_)
      for (const Piece& p : run->pieces) f(p);
  }

  std::vector<std::shared_ptr<const Run>> runs_;
  std::vector<std::size_t> starts_;  // start offset of each run
  std::size_t size_ = 0;
};

// Moves texts onto one buffer holding the bytes of a text `current` (its
// pieces written out): every stretch of a rebased text that `current` holds
// as well is then viewed in that buffer, so that the buffers the texts viewed
// before (an earlier whole text, the pieces typed since) are let go. Bytes
// that `current` no longer holds stay in their own buffer while it is small;
// out of a large one they are copied once, so that a few bytes deleted since
// do not keep a whole earlier text alive. Texts that shared runs of pieces
// share their rebased runs alike.
class SharedText::Rebase {
 public:
  Rebase(const SharedText& current, std::shared_ptr<const std::string> buffer);
  ~Rebase();
  Rebase(Rebase&&) noexcept;
  Rebase& operator=(Rebase&&) noexcept;
  SharedText operator()(const SharedText& text);
  // `current` itself: one piece viewing the buffer.
  SharedText current() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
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
