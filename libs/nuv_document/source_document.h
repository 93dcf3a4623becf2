// The Markdown source of a document as text: where its front matter lies.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nuv_document::source_document {

// Position of the front-matter block: first byte after the opening line, first
// byte of the closing line, first byte after the closing line.
struct FrontMatterRange {
  std::size_t content_start = 0;
  std::size_t content_end = 0;
  std::size_t end = 0;
  bool operator==(const FrontMatterRange&) const = default;
};

// A leading byte-order mark is passed over: the block may follow it.
std::optional<FrontMatterRange> front_matter_range(std::string_view text);
// The key lines of the block (between the two dash lines), or nothing.
std::optional<std::string_view> front_matter_text(std::string_view text);
// What a reader is shown of the block: its key lines without the review
// data the program keeps there (the "comment", "revision" and "revision_v2"
// lines); nothing when there is no block or when no line but blank ones is
// left.
std::optional<std::string> shown_front_matter_text(std::string_view text);

}  // namespace nuv_document::source_document
