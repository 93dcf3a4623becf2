/*
 * Turns exact comment lines into alignments and back, and ties such comments to parsed blocks by
 * byte offset. When the prefix occurs in a body, it is parsed again just to collect its HTML
 * blocks, and each one holding a single alignment comment is looked up by its end offset among the
 * block starts. Blocks and ranges are parallel: the same index means the same block.
 */
#include "nuv_document/alignment.h"

#include <unordered_map>

#include "nuv_document/lib.h"
#include "nuv_document/parse_internal.h"
#include "platform/markdown/markdown.h"

namespace nuv_document::alignment {

bool contains_alignment_comment(std::string_view text) { return text.find(kCommentPrefix) != std::string_view::npos; }

std::optional<BlockAlignment> alignment_of_comment_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line == "<!-- nuv:align=left -->") return BlockAlignment::Left;
  if (line == "<!-- nuv:align=center -->") return BlockAlignment::Center;
  if (line == "<!-- nuv:align=right -->") return BlockAlignment::Right;
  if (line == "<!-- nuv:align=justify -->") return BlockAlignment::Justify;
  return std::nullopt;
}

// The length counts the newline, so "<!-- nuv:align=left -->\nHi" gives 24; zero means the first
// line is no such comment.
std::size_t leading_alignment_comment_len(std::string_view text) {
  std::size_t nl = text.find('\n');
  std::size_t len = nl == std::string_view::npos ? text.size() : nl + 1;
  return alignment_of_comment_line(text.substr(0, len)) ? len : 0;
}

std::string alignment_comment_line(BlockAlignment alignment) {
  // Left and None both produce no line, so an explicit left comment is not written back.
  if (alignment == BlockAlignment::Left || alignment == BlockAlignment::None) return {};
  std::string out(kCommentPrefix);
  out += alignment_word(alignment);
  out += " -->\n";
  return out;
}

void apply_comments_from_html_blocks(std::string_view body, std::span<const TextRange> html_blocks,
                                     std::span<BlockData> blocks, std::span<TextRange> ranges) {
  if (!contains_alignment_comment(body)) return;
  std::unordered_map<std::size_t, std::size_t> by_start;
  for (std::size_t i = 0; i < blocks.size() && i < ranges.size(); ++i) {
    const BlockType& t = blocks[i].block_type;
    if (t.kind == BlockType::Kind::Paragraph || t.is_heading()) by_start[ranges[i].start] = i;
  }
  for (const TextRange& html : html_blocks) {
    std::size_t s = html.start, e = html.end;
    // A comment that starts mid-line, after indentation or a quote marker, is left alone.
    if (s > 0 && body[s - 1] != '\n') continue;
    auto a = alignment_of_comment_line(body.substr(s, e - s));
    if (!a) continue;
    // The block must start at the very byte where the comment ends; any gap between them means no
    // match.
    auto it = by_start.find(e);
    if (it == by_start.end()) continue;
    blocks[it->second].alignment = *a;
    // With a center comment at 0 to 26 and a paragraph at 26, the paragraph's range now starts at
    // 0.
    ranges[it->second].start = s;
  }
}

void apply_alignment_comments(std::string_view body, std::span<BlockData> blocks, std::span<TextRange> ranges) {
  if (!contains_alignment_comment(body)) return;
  auto parsed = platform::markdown::parse(body, platform::markdown::kExtended);
  std::vector<TextRange> html_blocks;
  for (const auto& ev : parsed.events)
    if (ev.type == platform::markdown::EventType::kStart && ev.tag == platform::markdown::Tag::kHtmlBlock)
      html_blocks.push_back({ev.start, ev.end});
  apply_comments_from_html_blocks(body, html_blocks, blocks, ranges);
}

}  // namespace nuv_document::alignment
