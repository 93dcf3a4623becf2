// The body of a Word document with its review: comments on text paragraphs
// and tracked insertions, deletions and edits as native Word review marks.
// The review data is checked before anything is written; what a Word
// paragraph cannot carry refuses the export with a sentence naming the block.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"
#include "office_export/docx.h"
#include "office_export/docx_lists.h"

namespace office_export::docx_review {

// Limit for comments and revisions together; exactly 10,000 still pass.
inline constexpr std::size_t kMaxReviewRecords = 10'000;
inline constexpr std::string_view kTooManyRecords = "Too many review records for a Word export";
// This and the next message are returned when the XML from docx_block_xml lacks the paragraph
// frame or properties that reviewed_paragraph cuts at.
inline constexpr std::string_view kMappingFailed = "Internal Word paragraph mapping failed";
inline constexpr std::string_view kPropertiesMissing = "Internal Word paragraph properties missing";

// The reasons below are placed by review_refusal between a colon and a full stop, so they start in
// lower case and have no final stop.
inline constexpr std::string_view kReasonComment = "comment author/body is empty or contains invalid XML characters";
// Also given when the comment's block position lies past the last block.
inline constexpr std::string_view kReasonCommentBlock = "comments require a live text paragraph or heading";
// Applies to live text and to earlier or deleted text from a snapshot.
inline constexpr std::string_view kReasonText = "text contains characters that Word XML cannot represent";
inline constexpr std::string_view kReasonLink = "local or internal review hyperlinks cannot survive Word reimport";
inline constexpr std::string_view kReasonAuthor = "revision author contains invalid XML characters";
inline constexpr std::string_view kReasonSnapshot = "invalid or multi-block original snapshot";
// Also given when the position lies beyond the end of the document.
inline constexpr std::string_view kReasonDeleted = "deleted content is not a supported paragraph";
inline constexpr std::string_view kReasonTracked = "tracked content is not a supported live paragraph";
inline constexpr std::string_view kReasonOverlap = "multiple overlapping block decisions";
inline constexpr std::string_view kReasonTypeChange = "changes to paragraph type or alignment need a richer review mapping";

// `plan` must be made from the same `blocks`. When a block cannot be written, the call fails with
// `relationships` possibly already extended, so they should be dropped along with the body.
std::expected<std::string, std::string> write_body(std::span<const nuv_document::BlockData> blocks,
                                                   const nuv_document::FrontMatter& review,
                                                   std::vector<DocxRelationship>& relationships,
                                                   std::span<const OfficePicture> pictures,
                                                   std::uint32_t content_width_twips,
                                                   const docx_lists::NumberingPlan& plan);

// Takes the same comments in the same order as write_body, since position is the only link between
// a range and its text.
std::string comments_xml(std::span<const nuv_document::FrontMatterComment> comments);
std::string content_types_xml(const nuv_document::FrontMatter& review);

// A null `change` writes only the comment ranges. Any change advances `mark_counter` by two, so
// the same counter must be passed on for the whole body to keep the ids distinct.
std::expected<std::string, std::string> reviewed_paragraph(const nuv_document::BlockData& block,
                                                           const nuv_document::FrontMatterRevision* change,
                                                           std::span<const std::size_t> comment_ids,
                                                           std::vector<DocxRelationship>& relationships,
                                                           std::uint64_t& mark_counter);

// The result starts with a space and can be put directly behind an element name.
std::string revision_attributes(const nuv_document::FrontMatterRevision& change, std::uint64_t& counter);

// `index` serves only to name the block in the refusal.
std::expected<void, std::string> check_block_for_review(std::size_t index, const nuv_document::BlockData& block);

// `live` may be null, as it is for deleted blocks.
std::expected<nuv_document::BlockData, std::string> snapshot_block(const nuv_document::FrontMatterRevision& change,
                                                                   std::size_t index,
                                                                   const nuv_document::BlockData* live);

// `index` counts from 0 and the sentence from 1: index 0 reads "block 1".
std::string review_refusal(std::size_t index, std::string_view reason);
std::string attribute_escape(std::string_view text);
std::string deleted_runs(std::string_view runs);

// Paragraphs, headings and quotes: the blocks that can carry review marks.
bool is_supported_kind(const nuv_document::BlockType& type);

}  // namespace office_export::docx_review
