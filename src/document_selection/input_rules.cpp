/*
 * Recognises a line marker in front of a paragraph's text and builds the converted block;
 * detect_block_rule takes the bytes up to the first space and lets marker_block_type judge them.
 */
#include "document_selection/input_rules.h"

namespace input_rules {

std::optional<nd::BlockType> marker_block_type(std::string_view text, std::size_t length) {
  // One to six marker bytes and the space: "- " has 2, "###### " has 7.
  if (length < 2 || length > 7 || length > text.size() || text[length - 1] != ' ') return std::nullopt;
  const std::string_view marker = text.substr(0, length - 1);
  if (marker == "-") return nd::BlockType::bullet_list(0);
  if (marker.find_first_not_of('#') == std::string_view::npos)
    return nd::BlockType::heading(static_cast<int>(marker.size()));
  return std::nullopt;
}

std::optional<std::pair<std::size_t, nd::BlockData>> detect_block_rule(const nd::BlockData& block) {
  if (block.block_type.kind != nd::BlockType::Kind::Paragraph) return std::nullopt;
  const std::string_view t = block.text;
  if (t.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  const std::size_t space = t.find(' ');
  if (space == std::string::npos) return std::nullopt;
  const std::size_t m = space + 1;
  auto type = marker_block_type(t, m);
  if (!type) return std::nullopt;
  nd::BlockData out;
  out.block_type = std::move(*type);
  out.alignment = block.alignment;
  out.text = t.substr(m);
  for (const nd::StyleRange& r : block.ranges) {
    if (r.range.end == 0) {
      out.ranges.edit().push_back(r);
    } else if (r.range.end <= m) {
      continue;  // wholly inside the marker
    } else {
      // In "# Title" m is 2, so a range 0..4 becomes 0..2 and 2..7 becomes 0..5.
      const std::size_t start = r.range.start < m ? 0 : r.range.start - m;
      out.ranges.edit().push_back({{start, r.range.end - m}, r.style});
    }
  }
  return std::pair{m, std::move(out)};
}

}  // namespace input_rules
