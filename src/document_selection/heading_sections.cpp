/*
 * Finds the heading section around a block and the slice of Markdown source it covers.
 * section_range_at parses the text, lets heading_section_at pick the section, and maps its two
 * block indexes back to byte offsets through the parse's source ranges. Its index therefore counts
 * the blocks of that parse.
 */
#include "document_selection/heading_sections.h"

#include "nuv_document/lib.h"
#include "nuv_document/table_of_contents.h"

namespace flow_actions {

namespace {

bool is_boundary(std::string_view s, std::size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

std::size_t line_start(std::string_view text, std::size_t at) {
  if (at == 0) return 0;
  // The search starts before `at`, so a line feed at `at` itself is not taken. In "a\n# B", offset
  // 4 gives 2.
  const std::size_t nl = text.rfind('\n', at - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

}  // namespace

std::optional<HeadingSection> heading_section_at(std::span<const nd::BlockData> blocks, std::size_t index) {
  const std::vector<nd::HeadingOutlineEntry> outline = nd::table_of_contents::heading_outline(blocks);
  const nd::HeadingOutlineEntry* heading = nullptr;
  // Walking backwards finds the nearest heading at or before the block.
  for (auto it = outline.rbegin(); it != outline.rend(); ++it) {
    if (it->block_index <= index) {
      heading = &*it;
      break;
    }
  }
  if (!heading) return std::nullopt;
  HeadingSection s{heading->title, heading->slug, heading->level, heading->block_index, blocks.size()};
  for (const nd::HeadingOutlineEntry& e : outline) {
    // With levels 1, 2, 2, 1 at blocks 0, 3, 6, 9, block 4 belongs to the section 3..6.
    if (e.block_index > heading->block_index && e.level <= heading->level) {
      s.end_block = e.block_index;
      break;
    }
  }
  return s;
}

std::optional<std::string> section_range_at(std::string_view text, bool rich, std::size_t index) {
  const nd::ParsedDocument parsed = nd::parse_markdown_with_mode(text, rich ? nd::kAlignedMode : nd::kExtendedMode);
  auto section = heading_section_at(parsed.blocks, index);
  if (!section) return std::nullopt;
  auto source_start = [&](std::size_t block) -> std::optional<std::size_t> {
    for (const nd::BlockSourceRange& r : parsed.block_sources)
      if (r.index == block) return r.start;
    return std::nullopt;
  };
  const std::optional<std::size_t> heading = source_start(section->start_block);
  if (!heading || *heading > text.size()) return std::nullopt;
  const std::size_t begin = line_start(text, *heading);
  // Stays at the text's end when end_block has no source range.
  std::size_t end = text.size();
  if (auto next = source_start(section->end_block); next && *next <= text.size()) end = line_start(text, *next);
  if (end < begin || !is_boundary(text, begin) || !is_boundary(text, end)) return std::nullopt;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace flow_actions
