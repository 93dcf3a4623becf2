/*
 * Turns the comment form into entries of the review list and back. Editing only loads an entry
 * into the form and remembers its index; the next submit reads that index to choose between
 * replacing and appending. Submit and resolve run their checks first, then take the undo snapshot,
 * change the list, refresh the source and finally the history baseline.
 */
#include "review/comments.h"

#include <algorithm>
#include <optional>
#include <string>

namespace review {

namespace {

// The block a new comment attaches to: where a selection across blocks
// starts, else the block holding the keyboard focus, else the focused
// block, else the target kept from before.
std::optional<std::size_t> choose_target_block(const WindowReview& review, const ReviewHost& host) {
  std::optional<std::size_t> chosen;
  if (auto selection = host.cross_block_selection())
    chosen = std::min(selection->anchor, selection->head).block;
  else if (auto focus = host.keyboard_focus_block())
    chosen = focus;
  else if (auto focused = host.focused_block())
    chosen = focused;
  else
    chosen = review.fields.comment_target_block;
  // A stale choice gives no target rather than falling through to the next candidate: with 3
  // blocks, a kept target of 3 yields nothing.
  if (chosen && *chosen >= host.block_count()) return std::nullopt;
  return chosen;
}

}  // namespace

void submit_review_comment(WindowReview& review, ReviewHost& host) {
  if (host.uses_local_feedback()) {
    host.submit_local_feedback();
    return;
  }
  ReviewFields& fields = review.fields;
  // While a comment is being edited its own block stays the target, wherever the selection or
  // focus is now.
  if (!fields.editing_comment) fields.comment_target_block = choose_target_block(review, host);
  if (!host.ensure_editable(kReviewActionKind, kAddingCommentsLabel)) return;
  if (!is_rich_document(host.document_path())) {
    host.set_status(std::string(kSaveBeforeAddingComments), StatusKind::Warning);
    return;
  }
  // Checked again because a target loaded from an edited comment never went through
  // choose_target_block.
  if (!fields.comment_target_block || *fields.comment_target_block >= host.block_count()) {
    host.set_status(std::string(kSelectBlockFirst), StatusKind::Warning);
    return;
  }
  std::string author(trim_white_space(host.reviewer_name()));
  std::string body(trim_white_space(host.comment_text()));
  // Both were trimmed above, so input of white space alone counts as empty.
  if (author.empty() || body.empty()) {
    host.set_status(std::string(kNameAndCommentRequired), StatusKind::Warning);
    return;
  }

  host.push_undo_snapshot();
  // Taken only after every check has passed, so a refused submit stays in edit mode and can be
  // retried.
  std::optional<std::size_t> edited = std::exchange(fields.editing_comment, std::nullopt);
  ReviewComment comment{.author = std::move(author), .body = std::move(body), .block = *fields.comment_target_block};
  std::string_view status = kCommentAdded;
  std::vector<ReviewComment>& comments = review.state.comments;
  // An index past the end of the list is not an error; the text is then added as a new comment.
  if (edited && *edited < comments.size()) {
    comments[*edited] = std::move(comment);
    status = kCommentUpdated;
  } else {
    comments.push_back(std::move(comment));
  }
  host.mark_dirty_and_refresh_source();
  fields.show_comment_cards = true;
  host.clear_comment_input();
  host.set_status(std::string(status), StatusKind::Success);
  host.refresh_history_baseline();
  host.redraw();
}

void edit_review_comment(WindowReview& review, ReviewHost& host, std::size_t index) {
  if (!host.ensure_editable(kReviewActionKind, kEditingCommentsLabel)) return;
  if (!is_rich_document(host.document_path())) {
    host.set_status(std::string(kSaveBeforeEditingComments), StatusKind::Warning);
    return;
  }
  if (index >= review.state.comments.size()) return;
  const ReviewComment& comment = review.state.comments[index];
  review.fields.editing_comment = index;
  review.fields.comment_target_block = comment.block;
  host.set_reviewer_name_text(comment.author);
  host.set_comment_text(comment.body);
  host.focus_comment_input();
  host.redraw();
}

void resolve_review_comment(WindowReview& review, ReviewHost& host, std::size_t index) {
  if (!host.ensure_editable(kReviewActionKind, kResolvingCommentsLabel)) return;
  if (!is_rich_document(host.document_path())) {
    host.set_status(std::string(kSaveBeforeResolvingComments), StatusKind::Warning);
    return;
  }
  if (index >= review.state.comments.size()) return;
  host.push_undo_snapshot();
  review.state.comments.erase(review.state.comments.begin() + static_cast<std::ptrdiff_t>(index));
  // Erasing moves later comments down: if comment 2 was being edited and 0 is resolved, index 2
  // would name a different comment or none. The next submit therefore adds a new one.
  review.fields.editing_comment.reset();
  host.mark_dirty_and_refresh_source();
  if (review.state.comments.empty()) review.fields.show_comment_cards = false;
  host.set_status(std::string(kCommentResolved), StatusKind::Success);
  host.refresh_history_baseline();
  host.redraw();
}

}  // namespace review
