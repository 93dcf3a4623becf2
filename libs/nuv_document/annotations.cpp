// Plain copies without alignment comments, and the one-line block annotation
// ("nuv-block:<alignment>[;indent=<n>]|<Markdown of one block>").
#include <limits>

#include "nuv_document/alignment.h"
#include "nuv_document/lib.h"
#include "nuv_document/source_document.h"
#include "nuv_document/text_util.h"

namespace nuv_document {

namespace {
constexpr std::string_view kAnnotationPrefix = "nuv-block:";
constexpr std::string_view kIndentKey = ";indent=";

// Matching is exact and case-sensitive; an unknown word makes parse_block_annotation refuse the
// whole text.
std::optional<BlockAlignment> alignment_from_word(std::string_view word) {
  if (word == "left") return BlockAlignment::Left;
  if (word == "center") return BlockAlignment::Center;
  if (word == "right") return BlockAlignment::Right;
  if (word == "justify") return BlockAlignment::Justify;
  return std::nullopt;
}
}  // namespace

std::string strip_alignment_comments(std::string_view source) {
  std::string copy(source);
  if (!alignment::contains_alignment_comment(source)) return copy;
  ParsedDocument doc = parse_markdown_with_mode(source, kAlignedMode);
  // Going from the last block to the first keeps the offsets of earlier blocks valid while the
  // copy shrinks; lengths are measured in the unchanged source.
  for (std::size_t i = doc.blocks.size(); i-- > 0;) {
    const BlockType& t = doc.blocks[i].block_type;
    // Comment text inside other kinds of block, such as a code block, is content and stays.
    if (t.kind != BlockType::Kind::Paragraph && !t.is_heading()) continue;
    const BlockSourceRange& r = doc.block_sources[i];
    std::size_t len = alignment::leading_alignment_comment_len(source.substr(r.start, r.end - r.start));
    if (len != 0) copy.erase(r.start, len);
  }
  return copy;
}

// For "nuv-block:center;indent=2|- item" the word is "center", the indent 2 and the Markdown "-
// item". Any part that does not fit gives nullopt rather than a partial block.
std::optional<BlockData> parse_block_annotation(std::string_view text) {
  if (!text.starts_with(kAnnotationPrefix)) return std::nullopt;
  text.remove_prefix(kAnnotationPrefix.size());
  // The first bar ends the header, so later bars, as in a table, belong to the Markdown.
  std::size_t bar = text.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  std::string_view header = text.substr(0, bar);
  std::string_view markdown = text.substr(bar + 1);
  std::string_view word = header;
  std::optional<BlockType::Indent> indent;
  if (std::size_t at = header.find(kIndentKey); at != std::string_view::npos) {
    word = header.substr(0, at);
    std::uint64_t v = 0;
    if (!detail::parse_unsigned(header.substr(at + kIndentKey.size()), v)) return std::nullopt;
    // Checked before the cast, which would otherwise silently wrap a large number to a small
    // indent.
    if (v > std::numeric_limits<BlockType::Indent>::max()) return std::nullopt;
    indent = static_cast<BlockType::Indent>(v);
  }
  if (source_document::front_matter_range(markdown)) return std::nullopt;
  auto alignment = alignment_from_word(word);
  if (!alignment) return std::nullopt;
  ParsedDocument doc = parse_markdown_with_mode(markdown, kAlignedMode);
  // An annotation stands for one block, so Markdown that yields none or several is refused.
  if (doc.blocks.size() != 1) return std::nullopt;
  BlockData block = std::move(doc.blocks[0]);
  if (indent) {
    // An indent key on anything but a list item is an error, even with the value 0.
    if (!block.block_type.is_list_item()) return std::nullopt;
    block.block_type.indent = *indent;
  }
  // The header's word wins over an alignment the parse may have set.
  block.alignment = *alignment;
  return block;
}

// A list item's indent moves into the header and the item is written at level 0, since leading
// spaces on a lone item could change how it parses. The caller's block is untouched because the
// change is made on a copy.
std::string write_block_annotation(const BlockData& block) {
  BlockData copy = block;
  std::uint64_t indent = 0;
  if (copy.block_type.is_list_item() && copy.block_type.indent != 0) {
    indent = copy.block_type.indent;
    copy.block_type.indent = 0;
  }
  std::string out(kAnnotationPrefix);
  out += alignment_word(block.alignment);
  // A zero indent is left out, and the reader then keeps the level the Markdown itself gives.
  if (indent != 0) {
    out += kIndentKey;
    out += std::to_string(indent);
  }
  out += '|';
  out += write_markdown(std::span<const BlockData>(&copy, 1), true, false);
  return out;
}

}  // namespace nuv_document
