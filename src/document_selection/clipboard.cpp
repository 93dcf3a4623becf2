#include "document_selection/clipboard.h"

#include <utility>

#include "nuv_document/block_json.h"
#include "platform/json/writer.h"

namespace document_selection {

namespace {

namespace json = platform::json;
using Kind = nd::BlockType::Kind;

bool is_boundary(std::string_view s, std::size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// A block that the document could hold: style ranges ordered, inside the
// text and on character boundaries; list indents and image widths in range.
bool well_formed(const nd::BlockData& block) {
  for (const nd::StyleRange& r : block.ranges) {
    if (r.range.start > r.range.end || r.range.end > block.text.size()) return false;
    if (!is_boundary(block.text, r.range.start) || !is_boundary(block.text, r.range.end)) return false;
  }
  const nd::BlockType& t = block.block_type;
  if (t.is_list_item() && t.indent > kMaxListIndent) return false;
  if (t.kind == Kind::Image && t.width_percent && (*t.width_percent < 1 || *t.width_percent > 100)) return false;
  return true;
}

}  // namespace

std::string write_block_clipboard(const BlockClipboard& clipboard) {
  std::vector<json::Member> members;
  members.push_back({"format", json::Value::string(clipboard.format)});
  members.push_back({"text", json::Value::string(clipboard.text)});
  members.push_back({"blocks", nd::blocks_to_json(clipboard.blocks)});
  members.push_back({"whole_blocks", json::Value::boolean(clipboard.whole_blocks)});
  return json::to_text(json::Value::object(std::move(members)));
}

std::optional<ClipboardEntry> copy_to_block_clipboard(const DocumentSelection& selection,
                                                      std::span<const nd::BlockData> blocks) {
  const DocumentPosition start = selection.start(), end = selection.end();
  auto text = selected_text(selection, blocks);
  if (!text) return std::nullopt;
  auto taken = selected_blocks(selection, blocks);
  if (!taken) return std::nullopt;
  const nd::BlockData& first = blocks[start.block];
  const nd::BlockData& last = blocks[end.block];
  BlockClipboard record;
  record.format = std::string(kBlockClipboardFormat);
  record.whole_blocks = (start.offset == 0 || is_whole_block_kind(first.block_type)) &&
                        (is_whole_block_kind(last.block_type) || end.offset == last.text.size());
  record.blocks = std::move(*taken);
  record.text = std::move(*text);
  ClipboardEntry entry;
  entry.metadata = write_block_clipboard(record);
  entry.text = std::move(record.text);
  return entry;
}

std::optional<BlockClipboard> read_block_clipboard(std::string_view text, std::string_view metadata) {
  if (metadata.size() > kMaxRecordBytes) return std::nullopt;
  auto record = block_editor::read_block_clipboard(metadata);
  if (!record) return std::nullopt;
  if (record->format != kBlockClipboardFormat || record->text != text || record->blocks.empty()) return std::nullopt;
  for (const nd::BlockData& b : record->blocks)
    if (!well_formed(b)) return std::nullopt;
  return std::move(*record);
}

}  // namespace document_selection
