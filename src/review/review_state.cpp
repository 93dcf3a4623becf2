#include "review/review_state.h"

#include <algorithm>
#include <iterator>

#include "nuv_document/lib.h"
#include "platform/unicode/unicode.h"
#include "review/front_matter_entries.h"

namespace review {

namespace nd = nuv_document;

namespace {

// Owns its text outright, and nothing changes it after construction, so holders of the shared
// pointer see the same text. Each str() call returns a new copy.
class KeptString final : public KeptText {
 public:
  explicit KeptString(std::string text) : text_(std::move(text)) {}
  std::string str() const override { return text_; }

 private:
  std::string text_;
};

}  // namespace

std::shared_ptr<const KeptText> kept_text(std::string text) { return std::make_shared<const KeptString>(std::move(text)); }

std::string_view stored_kind_word(TrackedChangeKind kind) {
  switch (kind) {
    case TrackedChangeKind::Inserted: return "inserted";
    case TrackedChangeKind::Deleted: return "deleted";
    case TrackedChangeKind::Modified: return "modified";
  }
  // Reached only by a value outside the three enumerators, which a cast can produce. With no
  // default case above, a compiler can still warn when an enumerator is added and not handled.
  return "modified";
}

std::string_view kind_card_title(TrackedChangeKind kind) {
  switch (kind) {
    case TrackedChangeKind::Inserted: return "ADDED";
    case TrackedChangeKind::Deleted: return "DELETED";
    case TrackedChangeKind::Modified: return "EDITED";
  }
  return "EDITED";
}

// With n = 2, indices 1, 2, 3 become 1, 3, 4. Deleted changes move like the rest, so a deletion
// waiting at n lands behind the inserted block.
void ReviewState::shift_block_refs_after_insertion(std::size_t n) {
  for (ReviewComment& c : comments)
    if (c.block >= n) ++c.block;
  for (TrackedChange& c : changes)
    if (c.block >= n) ++c.block;
}

void ReviewState::shift_block_refs_after_removal(std::size_t n, std::size_t block_count) {
  // An empty document is handled apart because 0 - 1 would wrap to the largest index. Example:
  // removing block 2 of three leaves block_count 2 and last 1, so a comment on block 2 goes to 1,
  // while a Deleted change at 2 stays at 2.
  std::size_t last = block_count == 0 ? 0 : block_count - 1;
  auto shift = [&](std::size_t& block) {
    if (block > n)
      --block;
    else if (block == n)
      block = std::min(n, last);
  };
  for (ReviewComment& c : comments) shift(c.block);
  for (TrackedChange& c : changes) {
    // A Deleted change names the place its block goes back to, which may be
    // just past the last block; pulling it back would restore the block in
    // front of its old predecessor.
    if (c.kind == TrackedChangeKind::Deleted && c.block == n) continue;
    shift(c.block);
  }
}

// Each held entry of this deletion is used up here, whether or not its comment is found. Entries
// of other deletions stay held.
void ReviewState::give_back_held_comments(std::string_view original, std::size_t n) {
  std::erase_if(held_comments, [&](const HeldComment& held) {
    if (held.deletion != original) return false;
    // Raised past the restored block, or in front of it when the deleted
    // block was the last one.
    for (const std::size_t at : {n + 1, n - 1})
      for (ReviewComment& c : comments)
        if (c.block == at && c.author == held.author && c.body == held.body) {
          // Only the first match moves. Once it sits at n, a second held comment with the same
          // author and body no longer finds it at n + 1 and takes the next one.
          c.block = n;
          return true;
        }
    return true;
  });
}

void ReviewState::prune_held_comments() {
  std::erase_if(held_comments, [&](const HeldComment& held) {
    const bool deletion = std::any_of(changes.begin(), changes.end(), [&](const TrackedChange& c) {
      return c.kind == TrackedChangeKind::Deleted && c.original == held.deletion;
    });
    // Matched by author and body alone, because the comment's index may have shifted since the
    // block was deleted and HeldComment stores none.
    const bool comment = std::any_of(comments.begin(), comments.end(), [&](const ReviewComment& c) {
      return c.author == held.author && c.body == held.body;
    });
    return !deletion || !comment;
  });
}

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view trim_white_space(std::string_view text) {
  namespace pu = platform::unicode;
  while (!text.empty()) {
    pu::CodePoint cp = pu::decode(text, 0);
    // An invalid sequence ends the trimming, so malformed bytes stay in the text instead of being
    // taken for white space.
    if (!cp.valid || !pu::is_white_space(cp.value)) break;
    text.remove_prefix(cp.length);
  }
  while (!text.empty()) {
    pu::CodePoint cp = pu::decode_before(text, text.size());
    if (!cp.valid || cp.length == 0 || !pu::is_white_space(cp.value)) break;
    text.remove_suffix(cp.length);
  }
  return text;
}

bool is_rich_document(std::string_view document_path) {
  return nd::is_native_document_path(trim_white_space(document_path));
}

std::vector<nd::FrontMatterComment> front_matter_comments(std::span<const ReviewComment> comments) {
  std::vector<nd::FrontMatterComment> out;
  out.reserve(comments.size());
  for (const ReviewComment& c : comments) out.push_back({.author = c.author, .text = c.body, .block = c.block});
  return out;
}

namespace {

// Maps by name, so the numbers behind the two enums need not agree.
nd::RevisionKind to_revision_kind(TrackedChangeKind kind) {
  switch (kind) {
    case TrackedChangeKind::Inserted: return nd::RevisionKind::Inserted;
    case TrackedChangeKind::Deleted: return nd::RevisionKind::Deleted;
    case TrackedChangeKind::Modified: return nd::RevisionKind::Modified;
  }
  return nd::RevisionKind::Modified;
}

TrackedChangeKind from_revision_kind(nd::RevisionKind kind) {
  switch (kind) {
    case nd::RevisionKind::Inserted: return TrackedChangeKind::Inserted;
    case nd::RevisionKind::Deleted: return TrackedChangeKind::Deleted;
    case nd::RevisionKind::Modified: return TrackedChangeKind::Modified;
  }
  return TrackedChangeKind::Modified;
}

}  // namespace

std::vector<nd::FrontMatterRevision> front_matter_revisions(std::span<const TrackedChange> changes) {
  std::vector<nd::FrontMatterRevision> out;
  out.reserve(changes.size());
  for (const TrackedChange& c : changes)
    out.push_back({.text = c.original, .extra = c.author, .block = c.block, .kind = to_revision_kind(c.kind)});
  return out;
}

// Indices are taken over without a check against the document, so a comment may name a block that
// does not exist. review_block_label has its null case for such a block.
std::vector<ReviewComment> comments_from_front_matter(std::span<const nd::FrontMatterComment> comments) {
  std::vector<ReviewComment> out;
  out.reserve(comments.size());
  for (const nd::FrontMatterComment& c : comments)
    out.push_back({.author = c.author, .body = c.text, .block = static_cast<std::size_t>(c.block)});
  return out;
}

std::vector<TrackedChange> changes_from_front_matter(std::span<const nd::FrontMatterRevision> revisions) {
  std::vector<TrackedChange> out;
  out.reserve(revisions.size());
  for (const nd::FrontMatterRevision& r : revisions)
    out.push_back({.original = r.text,
                   .author = r.extra,
                   .block = static_cast<std::size_t>(r.block),
                   .kind = from_revision_kind(r.kind)});
  return out;
}

namespace {

using entries::entry_of;
using entries::same_entry;

// Brings `stored` in line with `items`, converting only the entries between
// the longest common head and tail: a review action changes one entry.
template <typename Stored, typename Item>
void update_entries(std::vector<Stored>& stored, std::span<const Item> items) {
  const std::size_t shorter = std::min(stored.size(), items.size());
  std::size_t head = 0;
  while (head < shorter && same_entry(stored[head], items[head])) ++head;
  // The tail may only use what the head left over, or one entry would count twice. Stored [a, a]
  // against items [a] gives head 1 and tail 0, so one entry is erased.
  std::size_t tail = 0;
  while (tail < shorter - head && same_entry(stored[stored.size() - 1 - tail], items[items.size() - 1 - tail])) ++tail;
  const std::size_t old_mid = stored.size() - head - tail;
  const std::size_t new_mid = items.size() - head - tail;
  // Overlapping middle entries are overwritten in place, and only the difference in length is
  // erased or inserted. Going from [a, b, c] to [a, c] gives head 1, tail 1, old_mid 1 and new_mid
  // 0, so just b is erased.
  const std::size_t both = std::min(old_mid, new_mid);
  for (std::size_t i = 0; i < both; ++i) stored[head + i] = entry_of(items[head + i]);
  const auto at = stored.begin() + static_cast<std::ptrdiff_t>(head + both);
  if (old_mid > new_mid) {
    stored.erase(at, at + static_cast<std::ptrdiff_t>(old_mid - both));
  } else if (new_mid > both) {
    // The new entries are collected first and inserted in one call, so the tail moves once and
    // `at` is still valid when it is used.
    std::vector<Stored> added;
    added.reserve(new_mid - both);
    for (std::size_t i = head + both; i < head + new_mid; ++i) added.push_back(entry_of(items[i]));
    stored.insert(at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  }
}

}  // namespace

void store_review_lists(nd::FrontMatter& front_matter, const ReviewState& state) {
  // The span is spelled out because the template cannot deduce Item from a vector: deduction does
  // not consider the conversion to a span.
  update_entries(front_matter.comments, std::span<const ReviewComment>(state.comments));
  update_entries(front_matter.revisions, std::span<const TrackedChange>(state.changes));
}

std::string block_content_label(const BlockData& block) {
  std::string_view text = trim_white_space(block.text);
  if (!text.empty()) return std::string(text);
  switch (block.block_type.kind) {
    case nd::BlockType::Kind::HorizontalRule: return "Divider";
    case nd::BlockType::Kind::Image: return block.block_type.src();
    case nd::BlockType::Kind::Table: return "Table";
    default: return "Empty block";
  }
}

std::string review_block_label(std::size_t index, const BlockData* block) {
  if (block == nullptr) return std::string(kMissingBlock);
  std::string label = block_content_label(*block);
  // Cut after 72 Unicode scalar values, not bytes.
  std::size_t at = 0;
  std::size_t chars = 0;
  while (at < label.size() && chars < kBlockLabelChars) {
    platform::unicode::CodePoint cp = platform::unicode::decode(label, at);
    // Stepping at least one byte keeps the loop moving on input that decodes to length 0. Since
    // `at` advances by whole decoded lengths, the cut does not split a character.
    at += cp.length == 0 ? 1 : cp.length;
    ++chars;
  }
  // A label of exactly 72 characters ends with `at` at its size and gets no ellipsis; one of 73 is
  // cut to 72 and gets it.
  if (at < label.size()) {
    label.resize(at);
    label += "…";
  }
  return "Block " + std::to_string(index + 1) + " · " + label;
}

std::string tracked_change_label(std::string_view original) {
  std::optional<BlockData> block = nd::parse_block_annotation(original);
  if (!block) return std::string(original);
  return block_content_label(*block);
}

}  // namespace review
