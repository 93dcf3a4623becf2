// Review comments of a rich document: submitting the comment form (a new
// comment on the target block, or the comment being edited saved in its
// place), loading a comment into the form, and resolving one. A plain
// Markdown document saved as .md or .markdown hands the form to local
// feedback instead. Submit and resolve are one undo step each.
#pragma once

#include <cstddef>
#include <string_view>

#include "review/review_host.h"
#include "review/review_state.h"

namespace review {

inline constexpr std::string_view kAddingCommentsLabel = "Adding comments";
inline constexpr std::string_view kEditingCommentsLabel = "Editing comments";
inline constexpr std::string_view kResolvingCommentsLabel = "Resolving comments";
inline constexpr std::string_view kSaveBeforeAddingComments = "Save the document as .nuv.md before adding comments";
inline constexpr std::string_view kSaveBeforeEditingComments = "Save the document as .nuv.md before editing comments";
inline constexpr std::string_view kSaveBeforeResolvingComments =
    "Save the document as .nuv.md before resolving comments";
inline constexpr std::string_view kSelectBlockFirst = "Select a document block first";
inline constexpr std::string_view kNameAndCommentRequired = "Reviewer name and comment are required";
inline constexpr std::string_view kCommentAdded = "Comment added";
inline constexpr std::string_view kCommentUpdated = "Comment updated";
inline constexpr std::string_view kCommentResolved = "Comment resolved";

void submit_review_comment(WindowReview& review, ReviewHost& host);
void edit_review_comment(WindowReview& review, ReviewHost& host, std::size_t index);
void resolve_review_comment(WindowReview& review, ReviewHost& host, std::size_t index);

}  // namespace review
