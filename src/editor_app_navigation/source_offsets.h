// Byte offsets between a block's Markdown source and the block's rendered
// text: the text's characters are found in order in the source (markup such
// as emphasis markers, escapes and link destinations is skipped), a line
// break tag or a carriage return before a line feed stands for a rendered
// line break, and runs that continue each other in both become one segment.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace nuv::editor_app_navigation::source_offsets {

inline constexpr std::size_t kMappingLimit = 16u * 1024 * 1024;

struct OffsetSegment {
  std::size_t source_start = 0, source_end = 0;
  std::size_t text_start = 0, text_end = 0;
  bool identical = false;  // the source bytes are the text bytes
  bool operator==(const OffsetSegment&) const = default;
};

// The mapping of one block; none when a side exceeds 16 MiB or the text
// cannot be found in the source.
std::optional<std::vector<OffsetSegment>> build_segments(std::string_view source, std::string_view text);

// A text offset as a source offset relative to the slice (0 without a mapping).
std::size_t text_to_source(std::string_view source, std::string_view text, std::size_t offset);
// A source offset relative to the slice as a text offset (0 without a mapping).
std::size_t source_to_text(std::string_view source, std::string_view text, std::size_t offset);

}  // namespace nuv::editor_app_navigation::source_offsets
