// Case-insensitive text search and replace-all, the core of the window's
// Find, Find next, Find previous and Replace all commands.
//
// Contracts:
// - Offsets are UTF-8 byte offsets into the text that was passed in; a match
//   is end-exclusive and starts and ends on character boundaries of that text.
// - Matching lower-cases both the text and the query with the full Unicode
//   lower-case mapping, one character at a time (a character may become
//   several, as capital I with dot becomes "i" and a combining dot). Nothing
//   else is folded: "straße" does not match "STRASSE". An occurrence that
//   begins or ends inside the expansion of a single character is dropped.
// - Occurrences are taken left to right and never overlap: after a match the
//   search resumes at its end ("aa" in "aaaa" matches at 0 and 2).
// - An empty query matches nothing and replaces nothing.
// - Ill-formed UTF-8 in a text is searched as U+FFFD.
//
// Cost: one pass over the text plus one substring scan. An ASCII query scans
// the text with only its ASCII letters lower-cased (the offsets are then the
// text's own) unless the text holds one of the two characters whose lower-case
// form has an ASCII byte; other queries build the lower-cased text with a
// sparse map of offsets. Replacing builds the new text in a single pass, so
// the number of matches does not multiply the text length.
#pragma once

#include "nuv_document/block.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text_search {

using nuv_document::BlockData;
using nuv_document::StyleRange;
using nuv_document::TextRange;

// A match in a searched text: bytes [start, end).
struct Match {
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const Match&, const Match&) = default;
};

// A match in the text of the block at `block`.
struct DocumentMatch {
  size_t block = 0;
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const DocumentMatch&, const DocumentMatch&) = default;
};

enum class Direction : unsigned char { Forward, Backward };

// The outcome of replacing every match of one text.
struct Replacement {
  std::string text;
  std::vector<StyleRange> ranges;
  size_t selection_start = 0;
  size_t selection_end = 0;
  friend bool operator==(const Replacement&, const Replacement&) = default;
};

// The matches of `query` in `text`, in text order.
std::vector<Match> find_matches(std::string_view text, std::string_view query);

// One query searched in many texts (the blocks of a document): the query is
// lower-cased once and the working buffer is kept between texts, so a text
// without a match costs no allocation. find(text) gives what
// find_matches(text, query) gives. Not for use by two threads at once.
class Finder {
 public:
  explicit Finder(std::string_view query);
  std::vector<Match> find(std::string_view text) const;

 private:
  std::string needle_;
  bool ascii_needle_ = false;
  mutable std::string hay_;
};

// The match to select from the current block and selection:
// - Forward: the first match in a later block, or in the current block
//   starting at or after `selection_end`; else the first match (wrap-around).
// - Backward: the last match in an earlier block, or in the current block
//   ending at or before `selection_start`; else the last match.
// Nothing when `matches` is empty. `matches` must be in document order.
std::optional<DocumentMatch> next_match(std::span<const DocumentMatch> matches, size_t current_block,
                                        size_t selection_start, size_t selection_end,
                                        Direction direction);

// Replaces every match of `query` in `text` with `replacement`; nothing when
// there is no match. Style ranges move with the text: a range end inside a
// match snaps to the match start, a range start inside a match to the end of
// the replacement, and ranges left empty are removed (order kept). The
// selection moves the same way, except that a caret (start == end) inside a
// match lands after the replacement; it is then clamped to the new text and
// moved back to a character boundary.
std::optional<Replacement> replace_matches(std::string_view text, std::span<const StyleRange> ranges,
                                           size_t selection_start, size_t selection_end,
                                           std::string_view query, std::string_view replacement);

// Replace-all over copies of the document's blocks: for each block i with a
// selection (i < selections.size()), replaces every match in its text and
// style ranges in place. Returns one entry per visited block, in order: the
// replacement made there (carrying the block's new selection), or nothing
// when the block had no match. Blocks beyond `selections` are not visited.
std::vector<std::optional<Replacement>> replace_in_blocks(std::vector<BlockData>& blocks,
                                                          std::span<const TextRange> selections,
                                                          std::string_view query,
                                                          std::string_view replacement);

}  // namespace text_search
