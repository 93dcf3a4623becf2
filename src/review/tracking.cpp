#include "review/tracking.h"

#include <algorithm>

#include "nuv_document/lib.h"
#include "platform/base/vector_gap.h"
#include "platform/base/vector_room.h"
#include "review/carry.h"

namespace review {

namespace nd = nuv_document;

std::string tracking_paused_text(std::size_t pending) {
  std::string text = "Tracking paused — " + std::to_string(pending) + " pending change";
  if (pending != 1) text += "s";
  return text + " kept";
}

bool recording_allowed(const WindowReview& review, const ReviewHost& host) {
  return review.fields.tracking_enabled && !host.in_source_mode() && is_rich_document(host.document_path());
}

std::optional<std::string> recording_author(const ReviewHost& host) {
  std::string name(trim_white_space(host.reviewer_name()));
  if (name.empty()) return std::nullopt;
  return name;
}

std::string review_block_label(const ReviewHost& host, std::size_t index) {
  if (index >= host.block_count()) return review_block_label(index, nullptr);
  BlockData block = host.block(index);
  return review_block_label(index, &block);
}

namespace {

// Before the first pending change is recorded, the source (which the edit
// has not reached yet) is what rejects to come take back.
void note_original_source(WindowReview& review, const ReviewHost& host) {
  if (review.state.changes.empty()) review.original_source = host.kept_source();
}

}  // namespace

void resnapshot_review_blocks(WindowReview& review, ReviewHost& host) {
  std::vector<BlockData>& snapshot = review.state.block_snapshot;
  if (!host.keeps_block_snapshot()) {
    std::vector<BlockData>().swap(snapshot);
    // While tracking is paused, the source from before the pending changes
    // is kept for their rejects.
    if (review.state.changes.empty()) review.original_source.reset();
    return;
  }
  const std::size_t count = host.block_count();
  const std::uint64_t revision = host.document_revision();
  // Blocks that came or went where the host says: the copy takes them
  // there, and the blocks after them move, the rest kept as they are.
  if (const auto replaced = host.take_replaced_blocks();
      replaced && replaced->first + replaced->old_count <= snapshot.size() &&
      replaced->first + replaced->new_count <= count &&
      snapshot.size() - replaced->old_count + replaced->new_count == count) {
    const std::size_t first = replaced->first, kept = std::min(replaced->old_count, replaced->new_count);
    host.flush_block_editors(first, first + replaced->new_count);
    if (replaced->old_count > kept) {
      platform::base::close_gap(snapshot, first + kept, replaced->old_count - kept);
    } else if (replaced->new_count > kept) {
      platform::base::reserve_with_room(snapshot, count);
      platform::base::open_gap(snapshot, first + kept, replaced->new_count - kept);
    }
    for (std::size_t i = first; i < first + replaced->new_count; ++i)
      if (!host.block_equals(i, snapshot[i])) snapshot[i] = host.block(i);
    review.snapshot_revision = revision;
    return;
  }
  host.flush_block_editors();
  // The blocks did not change since the last full pass, and the recording
  // operations keep the entries of edited blocks current themselves.
  if (review.snapshot_revision == revision && snapshot.size() == count) return;
  // Most blocks are already current: only those that differ are copied.
  // The copy keeps room for blocks to come, so that the first one added does
  // not move all of it to a larger one.
  platform::base::reserve_with_room(snapshot, count + 1);
  snapshot.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    if (!host.block_equals(i, snapshot[i])) snapshot[i] = host.block(i);
  review.snapshot_revision = revision;
}

void toggle_change_tracking(WindowReview& review, ReviewHost& host) {
  if (!host.ensure_editable(kReviewActionKind, kChangeTrackingLabel)) return;
  if (review.fields.tracking_enabled) {
    // Pausing never needs a rich document.
    review.fields.tracking_enabled = false;
    host.set_status(tracking_paused_text(review.state.changes.size()), StatusKind::Information);
  } else if (!is_rich_document(host.document_path())) {
    host.set_status(std::string(kSaveBeforeTracking), StatusKind::Warning);
  } else {
    review.fields.tracking_enabled = true;
    resnapshot_review_blocks(review, host);
    if (review.state.changes.empty() || !review.original_source) review.original_source = host.kept_source();
    if (host.in_source_mode())
      host.set_status(std::string(kTrackingOnInSource), StatusKind::Warning);
    else
      host.set_status(std::string(kTrackingOn), StatusKind::Success);
  }
  host.redraw();
}

void track_inserted_block(WindowReview& review, ReviewHost& host, std::size_t index, const BlockData& block) {
  if (recording_allowed(review, host)) {
    note_original_source(review, host);
    review.state.changes.push_back({.original = nd::write_block_annotation(block),
                                    .author = recording_author(host),
                                    .block = index,
                                    .kind = TrackedChangeKind::Inserted});
    host.mark_dirty_and_refresh_source();
  }
  resnapshot_review_blocks(review, host);
}

namespace {

auto find_change(std::vector<TrackedChange>& changes, std::size_t block, TrackedChangeKind kind) {
  return std::find_if(changes.begin(), changes.end(),
                      [&](const TrackedChange& c) { return c.block == block && c.kind == kind; });
}

}  // namespace

void track_edited_blocks(WindowReview& review, ReviewHost& host, std::size_t index, const BlockData& block) {
  if (!recording_allowed(review, host)) return;
  ReviewState& state = review.state;
  auto inserted = find_change(state.changes, index, TrackedChangeKind::Inserted);
  if (inserted != state.changes.end()) {
    // An added block stays one Inserted change that follows its content.
    std::string original = nd::write_block_annotation(block);
    const bool changed = original != inserted->original;
    inserted->original = std::move(original);
    if (index < state.block_snapshot.size())
      state.block_snapshot[index] = block;
    else
      resnapshot_review_blocks(review, host);
    if (changed) host.mark_dirty_and_refresh_source();
    return;
  }
  if (index >= state.block_snapshot.size()) {
    resnapshot_review_blocks(review, host);
    return;
  }
  const BlockData& old = state.block_snapshot[index];
  if (!(old == block) && find_change(state.changes, index, TrackedChangeKind::Modified) == state.changes.end()) {
    // Only the first edit of a block stores its original version.
    note_original_source(review, host);
    state.changes.push_back({.original = nd::write_block_annotation(old),
                             .author = recording_author(host),
                             .block = index,
                             .kind = TrackedChangeKind::Modified});
    host.mark_dirty_and_refresh_source();
  }
  state.block_snapshot[index] = block;
}

bool drop_tracked_change(WindowReview& review, ReviewHost& host, std::size_t index) {
  if (!is_rich_document(host.document_path())) return false;
  auto inserted = find_change(review.state.changes, index, TrackedChangeKind::Inserted);
  if (inserted == review.state.changes.end()) return false;
  review.state.changes.erase(inserted);
  host.mark_dirty_and_refresh_source();
  return true;
}

namespace {

void push_deletion(WindowReview& review, ReviewHost& host, std::size_t index, std::string original) {
  review.state.changes.push_back({.original = std::move(original),
                                  .author = recording_author(host),
                                  .block = index,
                                  .kind = TrackedChangeKind::Deleted});
  host.mark_dirty_and_refresh_source();
}

}  // namespace

void record_block_deletion(WindowReview& review, ReviewHost& host, std::size_t index, std::string original) {
  if (!recording_allowed(review, host)) return;
  note_original_source(review, host);
  push_deletion(review, host, index, std::move(original));
}

void after_block_inserted(WindowReview& review, ReviewHost& host, std::size_t index, const BlockData& block) {
  review.state.shift_block_refs_after_insertion(index);
  track_inserted_block(review, host, index, block);
}

namespace {

// The annotation of block `index` removed from the window; a divider keeps
// the line its source has ("---" where the writer would write "***"), so
// that restoring it writes that line again.
std::string removed_block_annotation(ReviewHost& host, std::size_t index, const BlockData& removed) {
  std::string annotation = nd::write_block_annotation(removed);
  if (removed.block_type.kind != nd::BlockType::Kind::HorizontalRule) return annotation;
  // The source still holds the block: its parse has one block more.
  const nd::ParsedDocument* parse = host.cached_parse();
  if (!parse || parse->blocks.size() != host.block_count() + 1 || index >= parse->blocks.size() ||
      parse->blocks[index].block_type.kind != nd::BlockType::Kind::HorizontalRule)
    return annotation;
  auto record = std::find_if(parse->block_sources.begin(), parse->block_sources.end(),
                             [&](const nd::BlockSourceRange& r) { return r.index == index; });
  const std::optional<std::string>& source = host.cached_source();
  if (record == parse->block_sources.end() || !source || record->end > source->size()) return annotation;
  std::string_view line = std::string_view(*source).substr(record->start, record->end - record->start);
  line = line.substr(0, line.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  const std::size_t bar = annotation.find('|');
  if (line.empty() || bar == std::string::npos) return annotation;
  const std::size_t written_end = annotation.find('\n', bar);
  std::string own = annotation.substr(0, bar + 1) + std::string(line) +
                    (written_end == std::string::npos ? std::string("\n") : annotation.substr(written_end));
  const std::optional<BlockData> read = nd::parse_block_annotation(own);
  if (!read || read->block_type.kind != nd::BlockType::Kind::HorizontalRule) return annotation;
  return own;
}

// The Deleted changes at `place`, the last one just recorded, go into the
// list places they hold in document order: those that were at the place
// first, then the new one, then those that came from just after it
// (`after_removed`, by list position before the new one).
void put_deletions_in_order(std::vector<TrackedChange>& changes, std::size_t place,
                            const std::vector<bool>& after_removed) {
  if (changes.empty() || changes.back().kind != TrackedChangeKind::Deleted) return;
  std::vector<std::size_t> slots;
  std::vector<TrackedChange> in_front, behind;
  for (std::size_t k = 0; k + 1 < changes.size() && k < after_removed.size(); ++k) {
    if (changes[k].kind != TrackedChangeKind::Deleted || changes[k].block != place) continue;
    slots.push_back(k);
    (after_removed[k] ? behind : in_front).push_back(std::move(changes[k]));
  }
  if (behind.empty()) {
    for (std::size_t k = 0; k < slots.size(); ++k) changes[slots[k]] = std::move(in_front[k]);
    return;
  }
  slots.push_back(changes.size() - 1);
  in_front.push_back(std::move(changes.back()));
  for (TrackedChange& c : behind) in_front.push_back(std::move(c));
  for (std::size_t k = 0; k < slots.size(); ++k) changes[slots[k]] = std::move(in_front[k]);
}

// Records the removal of block `index` without re-snapshotting.
void record_removal(WindowReview& review, ReviewHost& host, std::size_t index, const BlockData& removed,
                    bool dropped_inserted, bool joined_to_previous = false) {
  ReviewState& state = review.state;
  // Noted before the block's own pending edit leaves the list (the
  // deletion takes it over): a list emptied by that still has a change
  // pending, and the source holds the edit.
  if (!dropped_inserted && recording_allowed(review, host)) note_original_source(review, host);
  std::optional<std::string> earlier_original;
  auto modified = find_change(state.changes, index, TrackedChangeKind::Modified);
  if (modified != state.changes.end()) {
    earlier_original = std::move(modified->original);
    state.changes.erase(modified);
  }
  // Deletions at one place stand in the list in document order, which is
  // the order their restores need: the removed block stood after the
  // deletions at its own place and before those just after it, which the
  // removal brings to the same place.
  std::vector<bool> after_removed(state.changes.size());
  for (std::size_t k = 0; k < state.changes.size(); ++k)
    after_removed[k] = state.changes[k].kind == TrackedChangeKind::Deleted && state.changes[k].block == index + 1;
  bool record = !dropped_inserted && recording_allowed(review, host);
  std::vector<bool> comments_before(state.comments.size());
  for (std::size_t k = 0; k < state.comments.size(); ++k) comments_before[k] = state.comments[k].block == index;
  state.shift_block_refs_after_removal(index, host.block_count());
  // A block joined to the one before it takes its comments along: its text
  // is there now.
  if (joined_to_previous && index > 0)
    for (std::size_t k = 0; k < state.comments.size(); ++k)
      if (comments_before[k]) state.comments[k].block = index - 1;
  if (record) {
    std::string original =
        earlier_original ? std::move(*earlier_original) : removed_block_annotation(host, index, removed);
    // The block's comments wait at the place for the block to come back.
    for (std::size_t k = 0; k < state.comments.size(); ++k)
      if (comments_before[k]) state.held_comments.push_back({state.comments[k].author, state.comments[k].body, original});
    push_deletion(review, host, index, std::move(original));
    put_deletions_in_order(state.changes, index, after_removed);
  } else if (earlier_original) {
    host.mark_dirty_and_refresh_source();
  }
}

}  // namespace

void after_block_removed(WindowReview& review, ReviewHost& host, std::size_t index, const BlockData& removed,
                         bool dropped_inserted) {
  record_removal(review, host, index, removed, dropped_inserted);
  resnapshot_review_blocks(review, host);
}

void after_blocks_merged(WindowReview& review, ReviewHost& host, std::size_t index, const BlockData& merged,
                         const BlockData& removed, bool dropped_inserted) {
  if (index > 0) track_edited_blocks(review, host, index - 1, merged);
  record_removal(review, host, index, removed, dropped_inserted, true);
  resnapshot_review_blocks(review, host);
}

void after_block_split(WindowReview& review, ReviewHost& host, std::size_t index, const BlockData& first,
                       const BlockData& second) {
  track_edited_blocks(review, host, index, first);
  after_block_inserted(review, host, index + 1, second);
}

void replace_reviewed_state(WindowReview& review, ReviewHost& host, std::vector<ReviewComment> comments,
                            std::vector<TrackedChange> changes) {
  review.state.comments = std::move(comments);
  review.state.changes = std::move(changes);
  review.state.held_comments.clear();
  review.fields.show_comment_cards = !review.state.comments.empty();
  review.fields.show_change_cards = false;
  review.fields.comment_target_block.reset();
  review.fields.editing_comment.reset();
  host.clear_comment_input();
  resnapshot_review_blocks(review, host);
}

void after_editor_mode_switch(WindowReview& review, ReviewHost& host, bool was_source, bool is_source) {
  if (was_source == is_source) return;
  ReviewState& state = review.state;
  if (is_source) {
    review.source_base.reset();
    if (!state.comments.empty() || !state.changes.empty())
      review.source_base = std::make_shared<const std::vector<BlockData>>(host.collect_block_data());
    if (review.fields.tracking_enabled)
      host.set_status(std::string(kTrackingPausedInSource), StatusKind::Warning);
    return;
  }
  std::size_t lost = 0;
  if (review.source_base) {
    const std::shared_ptr<const std::vector<BlockData>> base = std::move(review.source_base);
    review.source_base.reset();
    if (!state.comments.empty() || !state.changes.empty()) {
      const auto comments = state.comments;
      const auto changes = state.changes;
      lost = carry_review_across(state, *base, host.collect_block_data());
      if (state.comments != comments || state.changes != changes) host.mark_dirty_and_refresh_source();
    }
  }
  if (review.fields.tracking_enabled) {
    resnapshot_review_blocks(review, host);
    // Source edits made with nothing pending are what rejects to come take back.
    note_original_source(review, host);
    if (lost == 0)
      host.set_status(std::string(kTrackingResumed), StatusKind::Success);
    else
      host.set_status(std::string(kTrackingResumed) + ". " + lost_blocks_text(lost), StatusKind::Warning);
  } else if (lost > 0) {
    host.set_status(lost_blocks_text(lost), StatusKind::Warning);
  }
}

}  // namespace review
