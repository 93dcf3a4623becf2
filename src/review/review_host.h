// What the review operations need of the main window: its edit gate and
// status line, its block editors, its cached Markdown source and its undo
// history. The window implements this once, keeps a WindowReview, and calls
// the operations with both; tests drive the same operations through a small
// in-memory window.
//
// The window's operations and what they call:
//   toggle_change_tracking, track_inserted_block, track_edited_blocks,
//   drop_tracked_change, record_block_deletion, resnapshot_review_blocks,
//   replace_reviewed_state, the editing commands' sequences
//   (after_block_inserted, after_block_removed, after_blocks_merged,
//   after_block_split) and the mode switch (after_editor_mode_switch):
//   tracking.h. accept_tracked_change, reject_tracked_change: changes.h.
//   submit_review_comment, edit_review_comment, resolve_review_comment:
//   comments.h. review_block_label, tracked_change_label: review_state.h.
//   Saving writes state.comments and state.changes into the front matter
//   (store_review_lists); opening reads them back (comments_from_front_matter,
//   changes_from_front_matter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nuv_document/block.h"
#include "nuv_document/lib.h"

namespace review {

class KeptText;

// The window's status kinds (the status bar draws only 2, 3, 4 and 6).
enum class StatusKind : std::uint8_t {
  Information = 0,
  Success = 1,
  Warning = 2,
  Error = 3,
  Danger = 4,
  Accent = 5,
  Notice = 6,
};

// The action kind of every review action at the edit gate.
inline constexpr std::uint8_t kReviewActionKind = 8;

// A place in the window's selection across blocks.
struct SelectionPoint {
  std::size_t block = 0;
  std::size_t offset = 0;
  bool operator==(const SelectionPoint&) const = default;
  auto operator<=>(const SelectionPoint&) const = default;
};

struct CrossBlockSelection {
  SelectionPoint anchor;
  SelectionPoint head;
};

// Outcome of patching the cached source for an edited block list: nothing
// to do (also when there is no cached source), the new source, or the
// document model's refusal text.
struct SourcePatchUnchanged {};
struct SourcePatchText {
  std::string text;
};
struct SourcePatchError {
  std::string message;
};
using SourcePatch = std::variant<SourcePatchUnchanged, SourcePatchText, SourcePatchError>;

class ReviewHost {
 public:
  virtual ~ReviewHost() = default;

  // ---- Gate, status, redraw ----
  // The edit gate; when it refuses it has set its own status.
  virtual bool ensure_editable(std::uint8_t action_kind, std::string_view label) = 0;
  virtual void set_status(std::string text, StatusKind kind) = 0;
  virtual void redraw() = 0;

  // ---- Document ----
  virtual std::string document_path() const = 0;
  virtual bool in_source_mode() const = 0;
  // 2 when the window handles its document as rich Markdown, else 1.
  virtual nuv_document::ParseMode parse_mode() const = 0;
  // Trimmed text of the reviewer-name field.
  virtual std::string reviewer_name() const = 0;

  // ---- Blocks ----
  // The document revision counter: raised whenever the document content
  // changes (edits, undo and redo, loading, committed table cells), before
  // the review operations run, so that an unchanged revision means
  // unchanged blocks.
  virtual std::uint64_t document_revision() const = 0;
  virtual std::size_t block_count() const = 0;
  // Block `index` as its editor holds it (index below block_count()).
  virtual nuv_document::BlockData block(std::size_t index) const = 0;
  // Whether editor `index` holds exactly `block` (type with its fields,
  // text, style ranges, alignment); compared in place, without a copy.
  virtual bool block_equals(std::size_t index, const nuv_document::BlockData& block) const {
    return this->block(index) == block;
  }
  // Whether the host keeps the copy of the blocks that edits are compared
  // with (`block_snapshot`) past the operation: one that drops it while
  // changes are not tracked (and takes it anew when tracking is switched on)
  // is spared the pass over every block that would fill it.
  virtual bool keeps_block_snapshot() const { return true; }
  // Commits every editor's pending table-cell edit.
  virtual void flush_block_editors() = 0;
  // The blocks the operation under way replaced, when the host knows them:
  // blocks [first, first + old_count) of the list as it stood when the
  // operation began gave way to blocks [first, first + new_count) of the
  // list now, and no other block changed. Told once: the copy of the blocks
  // (`block_snapshot`) then follows them, and asks again of the next change.
  struct ReplacedBlocks {
    std::size_t first = 0, old_count = 0, new_count = 0;
  };
  virtual std::optional<ReplacedBlocks> take_replaced_blocks() { return std::nullopt; }
  // Commits the pending edits of editors [first, end), where the others
  // hold none (the operation changed those blocks alone).
  virtual void flush_block_editors(std::size_t first, std::size_t end) {
    (void)first, (void)end;
    flush_block_editors();
  }
  // Commits every editor's pending table-cell edit and copies each block.
  virtual std::vector<nuv_document::BlockData> collect_block_data() = 0;
  // Creates an editor for `block` at `index` and attaches the block-event
  // subscriptions again with the new indices.
  virtual void insert_block_editor(std::size_t index, nuv_document::BlockData block) = 0;
  // Removes and drops editor `index`, then attaches the subscriptions again.
  virtual void remove_block_editor(std::size_t index) = 0;
  // Replaces the whole content of editor `index` (caret and selection
  // anchor at the end of the new text).
  virtual void set_block_content(std::size_t index, nuv_document::BlockData block) = 0;
  // Gives editor `index` another block type only.
  virtual void set_block_type(std::size_t index, nuv_document::BlockType type) = 0;
  // Brings the editors in line with `blocks` in one pass: entry j keeps the
  // editor that stood at origin[j] (its content replaced when it differs),
  // or gets a new editor when it has no origin. The kept editors keep their
  // order; editors named by no origin are dropped.
  virtual void replace_block_editors(std::span<const nuv_document::BlockData> blocks,
                                     std::span<const std::optional<std::size_t>> origin);

  // ---- Source ----
  virtual const std::optional<std::string>& cached_source() const = 0;
  // The cached source kept as it is now (none without one).
  virtual std::shared_ptr<const KeptText> kept_source() const { return nullptr; }
  virtual void set_cached_source(std::string source) = 0;
  // Applies the edited blocks to the cached source by splice.
  virtual SourcePatch patch_source_for_blocks(std::span<const nuv_document::BlockData> blocks) = 0;
  // The parse of the cached source in the window's parse mode, when the
  // window keeps one (none: the splices above are the only way in).
  virtual const nuv_document::ParsedDocument* cached_parse() const { return nullptr; }
  // Marks the document dirty and rewrites the cached source's front matter
  // from the window's fields and the current review lists.
  virtual void mark_dirty_and_refresh_source() = 0;
  // In Source mode, hands the current Markdown to the Source editor.
  virtual void sync_source_from_blocks() = 0;
  // Clears layout caches, keeps per-block list items in step and pushes the
  // current mode flags to every block editor.
  virtual void refresh_derived_state() = 0;

  // ---- History ----
  // Captures a snapshot of the window (review lists included) and pushes it
  // as an undo step.
  virtual void push_undo_snapshot() = 0;
  // Captures a snapshot and makes it the history's current state.
  virtual void refresh_history_baseline() = 0;

  // ---- Comment form and focus ----
  virtual std::string comment_text() const = 0;  // trimmed
  virtual void set_reviewer_name_text(std::string text) = 0;
  virtual void set_comment_text(std::string text) = 0;
  virtual void clear_comment_input() = 0;
  virtual void focus_comment_input() = 0;
  virtual std::optional<CrossBlockSelection> cross_block_selection() const = 0;
  // The block whose editor holds the keyboard focus.
  virtual std::optional<std::size_t> keyboard_focus_block() const = 0;
  virtual std::optional<std::size_t> focused_block() const = 0;

  // ---- Local feedback (plain Markdown documents) ----
  virtual bool uses_local_feedback() const = 0;
  virtual void submit_local_feedback() = 0;
};

}  // namespace review
