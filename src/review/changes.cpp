#include "review/changes.h"

#include <optional>
#include <utility>
#include <variant>

#include "nuv_document/lib.h"
#include "review/list_indent.h"
#include "review/tracking.h"

namespace review {

namespace nd = nuv_document;

namespace {

constexpr std::string_view kAnnotationPrefix = "nuv-block:";

// The settled change is gone: the page hides the change cards with the last one.
void finish_settling(WindowReview& review, ReviewHost& host, std::string_view status) {
  host.refresh_history_baseline();
  if (review.state.changes.empty()) review.fields.show_change_cards = false;
  host.set_status(std::string(status), StatusKind::Success);
  host.redraw();
}

// The block a change restores: its annotation, or for plain text a
// left-aligned paragraph of that text.
BlockData restored_block(const std::optional<BlockData>& parsed, std::string_view original) {
  if (parsed) return *parsed;
  BlockData block;
  block.text = std::string(original);
  return block;
}

}  // namespace

void accept_tracked_change(WindowReview& review, ReviewHost& host, std::size_t index) {
  if (!host.ensure_editable(kReviewActionKind, kAcceptingLabel)) return;
  if (!is_rich_document(host.document_path())) {
    host.set_status(std::string(kSaveBeforeAccepting), StatusKind::Warning);
    return;
  }
  if (index >= review.state.changes.size()) return;
  host.push_undo_snapshot();
  review.state.changes.erase(review.state.changes.begin() + static_cast<std::ptrdiff_t>(index));
  host.mark_dirty_and_refresh_source();
  host.sync_source_from_blocks();
  resnapshot_review_blocks(review, host);
  finish_settling(review, host, kChangeAccepted);
}

void reject_tracked_change(WindowReview& review, ReviewHost& host, std::size_t index) {
  if (!host.ensure_editable(kReviewActionKind, kRejectingLabel)) return;
  if (!is_rich_document(host.document_path())) {
    host.set_status(std::string(kSaveBeforeRejecting), StatusKind::Warning);
    return;
  }
  if (index >= review.state.changes.size()) return;
  const TrackedChange change = review.state.changes[index];
  std::optional<BlockData> parsed = nd::parse_block_annotation(change.original);
  if (!parsed && change.original.starts_with(kAnnotationPrefix)) {
    host.set_status(std::string(kSnapshotInvalid), StatusKind::Error);
    return;
  }

  // Nothing in the window changes until the source has been patched.
  const std::vector<BlockData> current = host.collect_block_data();
  std::vector<BlockData> working = current;
  const std::size_t b = change.block;
  switch (change.kind) {
    case TrackedChangeKind::Deleted:
      working.insert(working.begin() + static_cast<std::ptrdiff_t>(std::min(b, working.size())),
                     restored_block(parsed, change.original));
      break;
    case TrackedChangeKind::Inserted:
      if (b >= working.size()) {
        host.set_status(std::string(kBlockMissing), StatusKind::Error);
        return;
      }
      working.erase(working.begin() + static_cast<std::ptrdiff_t>(b));
      if (working.empty()) working.emplace_back();
      break;
    case TrackedChangeKind::Modified:
      if (b >= working.size()) {
        host.set_status(std::string(kBlockMissing), StatusKind::Error);
        return;
      }
      if (parsed) {
        working[b] = *parsed;
      } else {
        // Older plain-text originals keep the block's type and alignment.
        working[b].text = change.original;
        working[b].ranges.clear();
      }
      break;
  }

  std::optional<std::string> new_source;
  bool patched = false;
  if (change.kind == TrackedChangeKind::Modified && host.cached_source()) {
    list_indent::RestoreOutcome outcome =
        list_indent::restore_list_indentation(*host.cached_source(), current, working, b, host.parse_mode());
    if (const auto* failure = std::get_if<list_indent::RestoreError>(&outcome)) {
      host.set_status(std::string(kRangeUnsafe) + failure->message, StatusKind::Error);
      return;
    }
    if (auto* restored = std::get_if<list_indent::RestoredSource>(&outcome)) {
      new_source = std::move(restored->text);
      patched = true;
    }
  }
  if (!patched) {
    SourcePatch outcome = host.patch_source_for_blocks(working);
    if (const auto* failure = std::get_if<SourcePatchError>(&outcome)) {
      host.set_status(std::string(kRangeUnsafe) + failure->message, StatusKind::Error);
      return;
    }
    if (auto* text = std::get_if<SourcePatchText>(&outcome)) new_source = std::move(text->text);
  }

  host.push_undo_snapshot();
  if (new_source) {
    host.set_cached_source(std::move(*new_source));
    host.mark_dirty_and_refresh_source();
  }

  ReviewState& state = review.state;
  switch (change.kind) {
    case TrackedChangeKind::Deleted: {
      std::size_t at = std::min(b, host.block_count());
      state.shift_block_refs_after_insertion(at);
      // Deletions recorded earlier at the same place stay in front of the
      // restored block, as they were in the document.
      for (std::size_t k = 0; k < index; ++k) {
        TrackedChange& earlier = state.changes[k];
        if (earlier.kind == TrackedChangeKind::Deleted && earlier.block == at + 1) earlier.block = at;
      }
      host.insert_block_editor(at, working[std::min(b, current.size())]);
      break;
    }
    case TrackedChangeKind::Modified:
      for (std::size_t j = 0; j < working.size() && j < current.size(); ++j) {
        if (working[j] == current[j]) continue;
        if (j == b)
          host.set_block_content(j, working[j]);
        else
          host.set_block_type(j, working[j].block_type);
      }
      break;
    case TrackedChangeKind::Inserted:
      if (b < host.block_count()) host.remove_block_editor(b);
      if (host.block_count() == 0) host.insert_block_editor(0, BlockData{});
      state.shift_block_refs_after_removal(b, host.block_count());
      break;
  }

  state.changes.erase(state.changes.begin() + static_cast<std::ptrdiff_t>(index));
  if (change.kind == TrackedChangeKind::Modified) prune_restored_changes(state.changes, current, working);

  host.mark_dirty_and_refresh_source();
  host.sync_source_from_blocks();
  host.refresh_derived_state();
  resnapshot_review_blocks(review, host);
  finish_settling(review, host, kChangeRejected);
}

void prune_restored_changes(std::vector<TrackedChange>& changes, std::span<const BlockData> current,
                            std::span<const BlockData> working) {
  std::erase_if(changes, [&](const TrackedChange& change) {
    if (change.kind != TrackedChangeKind::Modified) return false;
    const std::size_t b = change.block;
    const bool in_current = b < current.size();
    const bool in_working = b < working.size();
    if (in_current && in_working && current[b] == working[b]) return false;  // untouched by the reject
    if (!in_current && !in_working) return false;
    std::optional<BlockData> original = nd::parse_block_annotation(change.original);
    if (!original) return !in_working;
    return in_working && *original == working[b];
  });
}

}  // namespace review
