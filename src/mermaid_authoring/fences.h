// Mermaid source in and out of Markdown fences: wrapping bare source in a
// fence, recognising an opening fence line, turning clipboard text into bare
// Mermaid, and replacing the body of (or removing) one Mermaid block of a
// document. Pure functions over strings; offsets are UTF-8 byte offsets.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "nuv_document/lib.h"

namespace mermaid_authoring {

struct FenceOpening {
  std::size_t length = 0;  // fence characters in the run (3 or more)
  char marker = '`';       // '`' or '~'
  std::string info;        // the rest of the line, trimmed
  bool operator==(const FenceOpening&) const = default;
};

// A backtick fence one longer than the longest backtick run of the source
// (at least three), info "mermaid", in the source's own line ending.
std::string wrap_in_mermaid_fence(std::string_view source);

// An opening fence line (without its line ending), or nothing.
std::optional<FenceOpening> parse_fence_opening(std::string_view line);

// Clipboard text as bare Mermaid: raw text is returned whole, one fenced
// Mermaid block gives its body; anything else is refused with a sentence.
std::expected<std::string_view, std::string> normalize_pasted_mermaid(std::string_view clipboard);

// The document with the body of its ordinal-th Mermaid block (counted among
// the parsed document's Mermaid blocks) replaced by new_source. The block is
// found through its parsed source range, and its current body must still be
// expected_source (line endings and one final line feed aside); otherwise, or
// when the block's fence cannot be read or is not closed, or when a line of
// new_source would close the fence, nothing. The fence lines and the rest of
// the document stay byte for byte; the body keeps its line ending.
std::optional<std::string> replace_mermaid_block_source(std::string_view document, std::size_t ordinal,
                                                        std::string_view expected_source,
                                                        std::string_view new_source, nuv_document::ParseMode mode);

// The document without its ordinal-th Mermaid block, after checking that the
// block still holds expected_source; or the refusal's text.
std::expected<std::string, std::string> remove_mermaid_block(std::string_view document, std::size_t ordinal,
                                                             std::string_view expected_source,
                                                             nuv_document::ParseMode mode);

}  // namespace mermaid_authoring
