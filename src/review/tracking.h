// Change tracking: the tracking switch, the recording of inserted, edited
// and deleted blocks as pending tracked changes, and the re-snapshot that
// gives every block its original version.
//
// The window's editing commands call these after their source patch, one
// call per touched block; recording never fails and never reports. Changes
// are recorded only while tracking is on, the window is not in Source mode
// and the document is rich.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "review/review_host.h"
#include "review/review_state.h"

namespace review {

inline constexpr std::string_view kChangeTrackingLabel = "Change tracking";
inline constexpr std::string_view kSaveBeforeTracking = "Save the document as .nuv.md before tracking changes";
inline constexpr std::string_view kTrackingOn = "Tracking on — the first edit to each block stores its original version";
inline constexpr std::string_view kTrackingOnInSource =
    "Tracking paused in Source — source edits are not tracked. Return to Pages or Flow to start tracking.";
inline constexpr std::string_view kTrackingResumed = "Tracking resumed — new edits will be tracked";
inline constexpr std::string_view kTrackingPausedInSource =
    "Tracking paused in Source — source edits are not tracked. Return to Pages or Flow to resume; pending changes "
    "are kept.";

// "Tracking paused — N pending change(s) kept".
std::string tracking_paused_text(std::size_t pending);

// Whether an edit made now is recorded.
bool recording_allowed(const WindowReview& review, const ReviewHost& host);
// The author of a change recorded now: the trimmed reviewer name, or none.
std::optional<std::string> recording_author(const ReviewHost& host);

// "Block N · label" of the window's block `index`, or "Missing block".
std::string review_block_label(const ReviewHost& host, std::size_t index);

// Replaces the snapshot with one block per block editor, in document order.
void resnapshot_review_blocks(WindowReview& review, ReviewHost& host);

// Switches tracking on or off (passes the edit gate, sets the status, redraws).
void toggle_change_tracking(WindowReview& review, ReviewHost& host);

// Records an Inserted change for the block inserted at `index` when
// recording is allowed; re-snapshots in every case. Block indices at or
// after `index` must already have been raised (after_block_inserted does it).
void track_inserted_block(WindowReview& review, ReviewHost& host, std::size_t index, const BlockData& block);

// Records the first edit of block `index` as a Modified change holding the
// block's previous version, or keeps an Inserted change's content current.
void track_edited_blocks(WindowReview& review, ReviewHost& host, std::size_t index, const BlockData& block);

// Before block `index` is deleted: removes its pending Inserted change
// (rich documents only, whatever the tracking switch); true when one went.
bool drop_tracked_change(WindowReview& review, ReviewHost& host, std::size_t index);

// Records the deletion of block `index` as a Deleted change when recording
// is allowed. `original` is the block annotation the change keeps.
void record_block_deletion(WindowReview& review, ReviewHost& host, std::size_t index, std::string original);

// ---- The editing commands' sequences around a block change ----------------

// After a block was inserted at `index`: raises the later indices and
// records the insertion.
void after_block_inserted(WindowReview& review, ReviewHost& host, std::size_t index, const BlockData& block);

// After block `index` (`removed`) was deleted from the window, where
// `dropped_inserted` is what drop_tracked_change returned before: records
// the deletion unless an Inserted change was dropped, moves the indices and
// re-snapshots. Deleted changes at one place stand in the list in document
// order (a restore puts the earlier ones in front of its block). The removed
// block's comments are held for the Deleted change, so that restoring it
// gives them back to the block. A pending Modified change of the removed block does not
// stay behind to point at a neighbour: while recording, the Deleted change
// keeps that change's original version in its place; otherwise it goes.
void after_block_removed(WindowReview& review, ReviewHost& host, std::size_t index, const BlockData& removed,
                         bool dropped_inserted);

// After block `index` was merged into block `index - 1` (`merged` is the
// result, `removed` the block that went): records the edit of the previous
// block and the deletion, then re-snapshots.
void after_blocks_merged(WindowReview& review, ReviewHost& host, std::size_t index, const BlockData& merged,
                         const BlockData& removed, bool dropped_inserted);

// After block `index` was split into `first` (at `index`) and `second`
// (inserted at `index + 1`).
void after_block_split(WindowReview& review, ReviewHost& host, std::size_t index, const BlockData& first,
                       const BlockData& second);

// ---- Window life cycle --------------------------------------------------------

// On opening a document: takes its lists, shows comment cards exactly when
// there are comments, hides change cards, ends any comment edit, empties the
// comment field and re-snapshots.
void replace_reviewed_state(WindowReview& review, ReviewHost& host, std::vector<ReviewComment> comments,
                            std::vector<TrackedChange> changes);

// After the window switched between Source and the other modes. Entering
// Source keeps a copy of the blocks while there are comments or changes, and
// with tracking on announces the pause; leaving it carries the comments and
// changes to the blocks of the edited text (the status names those that lost
// their block) and, with tracking on, re-snapshots and announces the
// resumption. The switch itself stays as it is.
void after_editor_mode_switch(WindowReview& review, ReviewHost& host, bool was_source, bool is_source);

}  // namespace review
