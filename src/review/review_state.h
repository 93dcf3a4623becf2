// Review data of a rich document: comments attached to blocks and pending
// tracked changes that remember each changed block's original version, as
// the main window holds them for its one document, plus the labels the
// review panel shows and the conversion to and from the front-matter entries
// the document model reads and writes.
//
// Block indices are top-level block indices of the document; they follow
// insertions and removals through the shift operations below. Everything
// here is a plain value and a pure function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"

namespace review {

using nuv_document::BlockData;

enum class TrackedChangeKind : std::uint8_t { Inserted = 0, Deleted = 1, Modified = 2 };

// "inserted", "deleted" or "modified": the word stored in the front matter.
std::string_view stored_kind_word(TrackedChangeKind kind);
// "ADDED", "DELETED" or "EDITED": the title of a change card.
std::string_view kind_card_title(TrackedChangeKind kind);

struct ReviewComment {
  std::string author;  // trimmed, never empty
  std::string body;    // never empty
  std::size_t block = 0;
  bool operator==(const ReviewComment&) const = default;
};

struct TrackedChange {
  // The block's original version as a block annotation ("nuv-block:..."); for
  // an Inserted change the inserted block's current content. A change read
  // from an older document may hold plain text instead.
  std::string original;
  std::optional<std::string> author;
  std::size_t block = 0;
  TrackedChangeKind kind = TrackedChangeKind::Inserted;
  bool operator==(const TrackedChange&) const = default;
};

enum class ReviewPanelMode : std::uint8_t { Comments = 0, TrackedChanges = 1 };

// A comment whose block was deleted while changes were tracked: it points at
// the place of the deletion, and goes back onto the block when that deletion
// (the Deleted change whose original is `deletion`) is restored. The window
// holds these beside its lists; they are never stored in the document.
struct HeldComment {
  std::string author;
  std::string body;
  std::string deletion;
  bool operator==(const HeldComment&) const = default;
};

struct ReviewState {
  std::vector<ReviewComment> comments;  // in the order they were added
  std::vector<TrackedChange> changes;   // in the order they were recorded
  // Every top-level block as it was at the last re-snapshot: entry i is the
  // original version that the first tracked edit of block i stores.
  std::vector<BlockData> block_snapshot;
  // Comments that wait for their deleted block to be restored.
  std::vector<HeldComment> held_comments;

  // After a block was inserted at `n`: every comment and change index at or
  // after `n` moves up by one.
  void shift_block_refs_after_insertion(std::size_t n);
  // After block `n` was removed from a document that now has `block_count`
  // blocks: indices after `n` move down by one, and indices equal to `n` go
  // to the smaller of `n` and the new last index (0 when no block is left);
  // a Deleted change at `n` keeps its place, which may be the end.
  void shift_block_refs_after_removal(std::size_t n, std::size_t block_count);
  // After the Deleted change with `original` was restored at `n` (indices at
  // or after `n` already raised): its held comments, now just after the
  // restored block (or just in front, when the block was the last one), go
  // back onto it.
  void give_back_held_comments(std::string_view original, std::size_t n);
  // Forgets held comments whose deletion or comment is no longer pending.
  void prune_held_comments();

  bool operator==(const ReviewState&) const = default;
};

// The window's review fields beside the state.
struct ReviewFields {
  bool tracking_enabled = false;  // belongs to the window, never stored
  bool show_comment_cards = true;
  bool show_change_cards = false;
  ReviewPanelMode review_panel_mode = ReviewPanelMode::Comments;
  std::optional<std::size_t> comment_target_block;
  std::optional<std::size_t> editing_comment;
};

// All the review data of one window.

// The document's text at one moment, as the host keeps it: without a copy
// of its own where the host can share it with the text it became (the
// window keeps it as the pieces its undo steps share), so that keeping it
// never makes the next edit copy the whole text.
class KeptText {
 public:
  virtual ~KeptText() = default;
  virtual std::string str() const = 0;
};
// A text kept as a string of its own.
std::shared_ptr<const KeptText> kept_text(std::string text);

struct WindowReview {
  ReviewState state;
  ReviewFields fields;
  // The document revision the snapshot was last compared with in full.
  std::optional<std::uint64_t> snapshot_revision;
  // The blocks as they were when the window entered Source while it held
  // comments or changes: leaving Source carries them to the blocks of the
  // edited text.
  std::shared_ptr<const std::vector<BlockData>> source_base;
  // The source as it stood when tracking began or no change was pending:
  // the bytes the blocks that rejects bring back are written from, where
  // they read back as those blocks (see restore_original_bytes).
  std::shared_ptr<const KeptText> original_source;
};

// ---- Rich documents ---------------------------------------------------------

// True when the trimmed path names a rich document (".nuv.md", ".mdpack" or
// ".nuvpack" in any case): only those carry comments and tracked changes.
bool is_rich_document(std::string_view document_path);

// ---- Front matter -----------------------------------------------------------

// The document's lists as the front-matter record holds them, and back.
std::vector<nuv_document::FrontMatterComment> front_matter_comments(std::span<const ReviewComment> comments);
std::vector<nuv_document::FrontMatterRevision> front_matter_revisions(std::span<const TrackedChange> changes);
std::vector<ReviewComment> comments_from_front_matter(std::span<const nuv_document::FrontMatterComment> comments);
std::vector<TrackedChange> changes_from_front_matter(std::span<const nuv_document::FrontMatterRevision> revisions);
// Puts the review lists into a front-matter record, leaving its other fields.
void store_review_lists(nuv_document::FrontMatter& front_matter, const ReviewState& state);

// ---- Labels ----------------------------------------------------------------

// Removes Unicode white space from both ends.
std::string_view trim_white_space(std::string_view text);

// A block's label when its trimmed text is empty: "Divider" for a horizontal
// rule, the image source for an image, "Table" for a table, "Empty block"
// otherwise; else the trimmed text.
std::string block_content_label(const BlockData& block);

inline constexpr std::size_t kBlockLabelChars = 72;
inline constexpr std::string_view kMissingBlock = "Missing block";

// "Block " + (index + 1) + " · " + the block's label cut to 72 characters
// (with "…" when longer); "Missing block" when there is no such block.
std::string review_block_label(std::size_t index, const BlockData* block);

// The label of a change's original block; the whole stored text when it is
// not a readable block annotation.
std::string tracked_change_label(std::string_view original);

}  // namespace review
