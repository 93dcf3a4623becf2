// Steps of parsing shared between the document model's sources (not for
// callers): they work on one event stream so that a parse reads the text once.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "nuv_document/block.h"
#include "nuv_document/lib.h"
#include "platform/markdown/markdown.h"

namespace nuv_document::alignment {
// `html_blocks`: the body-relative ranges of the body's HTML blocks.
void apply_comments_from_html_blocks(std::string_view body, std::span<const TextRange> html_blocks,
                                     std::span<BlockData> blocks, std::span<TextRange> ranges);
}  // namespace nuv_document::alignment

namespace nuv_document::parts {
// When a body is parsed in parts side by side: bodies of at least
// `min_bytes`, in one part for every `part_bytes` and at most `max_parts`
// parts, which up to `threads` threads take in turn (by default as many as
// the processor has cores, up to eight). Tests lower them to take that way
// over small texts, or raise `min_bytes` to keep every parse in one part.
struct Settings {
  std::size_t min_bytes;
  std::size_t part_bytes;
  std::size_t max_parts;
  std::size_t threads;
  // A body longer than this is looked through for its code blocks a stretch
  // of about this size at a time, so that the blocks of no more than one
  // stretch are held at once.
  std::size_t stretch_bytes = 4u << 20;
};
Settings& settings();
// How many parts a body of `body_size` bytes is parsed in.
std::size_t part_count(std::size_t body_size);
}  // namespace nuv_document::parts

namespace nuv_document::detail {

// The link reference definitions of a parsed document, for a parse of a
// part of it (platform::markdown::KnownDefinitions): each label is looked up
// in the document's index.
class DocumentDefinitions final : public platform::markdown::KnownDefinitions {
 public:
  explicit DocumentDefinitions(const ParsedDocument& doc) : doc_(doc) {}
  const platform::markdown::ReferenceDefinition* find(std::string_view normalized_label) const override;
  bool empty() const { return doc_.link_definitions.empty(); }

 private:
  const ParsedDocument& doc_;
  mutable platform::markdown::ReferenceDefinition found_;  // the last one found
};

// The parse of a text that is a part of a document, with its link references
// resolved against `known` first (as parse_part_of does with the document's
// definitions).
ParsedDocument parse_with_definitions(std::string_view text, ParseMode mode,
                                      const platform::markdown::KnownDefinitions& known);

// The content hash of each block range of `body` (a block id before its
// index is mixed in), ranges in block order: the FNV-1a hash of the range's
// bytes, or for a range that holds later ranges, of its own bytes with the
// hashes of the ranges it holds in their place.
void block_source_hashes(std::string_view body, std::span<const TextRange> ranges, std::span<std::uint64_t> out);

}  // namespace nuv_document::detail
