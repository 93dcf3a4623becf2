// The heading outline with its unique anchor slugs, and the generated contents
// region of a document ("<!-- toc depth=N hash=H -->" ... "<!-- /toc -->").
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"
#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"

namespace nuv_document {

struct HeadingOutlineEntry {
  std::string title;
  std::string slug;
  std::size_t block_index = 0;
  std::uint8_t level = 1;
  bool operator==(const HeadingOutlineEntry&) const = default;
};

// A block's text without its raw inline HTML, nothing trimmed: the title of
// a heading in the outline (visible_text also drops the blanks at its ends).
std::string text_without_inline_html(const BlockData& block);

namespace table_of_contents {

struct ContentsRegion {
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint8_t depth = 1;
  bool edited = false;
  bool operator==(const ContentsRegion&) const = default;
};

std::string heading_slug(std::string_view text);
std::vector<HeadingOutlineEntry> heading_outline(std::span<const BlockData> blocks);
std::optional<std::string> decode_anchor(std::string_view anchor);

std::expected<std::optional<ContentsRegion>, std::string> find_contents_region(std::string_view source);
std::expected<SourceEdit, std::string> update_contents_region(std::string_view source, std::uint8_t depth,
                                                              bool replace_edited, ParseMode mode);

}  // namespace table_of_contents
}  // namespace nuv_document
