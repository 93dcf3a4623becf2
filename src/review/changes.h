// Settling pending tracked changes. Accepting keeps the document as it is
// and forgets the change; rejecting puts the block back as it was (an added
// block goes, a deleted one returns at its place, an edited one gets its
// original version back, its list level first). A reject edits the Markdown
// source only at the affected block's range, through the document model's
// splice; every other byte stays. Both are one undo step; a refused or
// failed action changes nothing at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "review/review_host.h"
#include "review/review_state.h"

namespace review {

inline constexpr std::string_view kAcceptingLabel = "Accepting changes";
inline constexpr std::string_view kRejectingLabel = "Rejecting changes";
inline constexpr std::string_view kSaveBeforeAccepting = "Save the document as .nuv.md before accepting changes";
inline constexpr std::string_view kSaveBeforeRejecting = "Save the document as .nuv.md before rejecting changes";
inline constexpr std::string_view kChangeAccepted = "Change accepted";
inline constexpr std::string_view kChangeRejected = "Change rejected and original text restored";
inline constexpr std::string_view kAllChangesRejected = "All changes rejected and original text restored";
inline constexpr std::string_view kSnapshotInvalid =
    "Change was not rejected because its original block snapshot is invalid";
inline constexpr std::string_view kBlockMissing = "Change was not rejected because its document block is missing";
inline constexpr std::string_view kRangeUnsafe = "Change was not rejected because its Markdown range is unsafe: ";

// Keeps change `index` as the document shows it.
void accept_tracked_change(WindowReview& review, ReviewHost& host, std::size_t index);

// Restores the block of change `index` and removes the change.
void reject_tracked_change(WindowReview& review, ReviewHost& host, std::size_t index);

// What rejecting every pending change at once came to.
enum class RejectAllOutcome : std::uint8_t {
  Done,      // every change rejected with one splice and one undo step
  Refused,   // nothing changed; the status says why (or there was nothing)
  OneByOne,  // a list level must be restored in the source first, or blocks
             // side by side cannot be written back as one stretch: nothing
             // changed, and the caller rejects the changes one at a time
};

// Rejects every pending change, the last recorded first, as one edit: the
// blocks are restored in a working list, the source is spliced once for all
// of them and the block editors are brought in line in one pass. A change
// that cannot be rejected stops the whole batch before anything changes.
RejectAllOutcome reject_all_tracked_changes(WindowReview& review, ReviewHost& host);

// After a reject turned `current` into `working`: removes every Modified
// change whose block now equals its original version again.
void prune_restored_changes(std::vector<TrackedChange>& changes, std::span<const BlockData> current,
                            std::span<const BlockData> working);

}  // namespace review
