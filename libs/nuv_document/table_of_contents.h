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
// How many contents markers (an opening "<!-- toc depth=" or a closing
// "<!-- /toc -->", whatever follows) begin in `text`. A text that holds none
// holds no contents region, front matter or not.
std::size_t count_contents_markers(std::string_view text);
// The count of `old`, which holds `count` markers, once `old_range` of it is
// replaced by `with`: only the markers that reach into the replaced bytes,
// or straddle the place of an insertion, can come or go, so only the bytes
// around the replacement are looked at.
std::size_t count_contents_markers_after(std::size_t count, std::string_view old, TextRange old_range,
                                         std::string_view with);
std::expected<SourceEdit, std::string> update_contents_region(std::string_view source, std::uint8_t depth,
                                                              bool replace_edited, ParseMode mode);

}  // namespace table_of_contents
}  // namespace nuv_document
