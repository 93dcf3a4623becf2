/*
 * Works on a private copy of the source in two phases: first the item is moved to the level its
 * restored block has, then that block's content is written over it. `current` says where the item
 * stands now, and `working` supplies only the block at `block`. Both the text and `working` reach
 * the caller only after the last comparison, so an error leaves `working` as it was.
 */
#include "review/list_indent.h"

#include <variant>

#include "nuv_document/list_indent.h"
#include "nuv_document/source_edit.h"

namespace review::list_indent {

namespace nd = nuv_document;

namespace {

bool blocks_equal(std::span<const nd::BlockData> a, std::span<const nd::BlockData> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

RestoreError error(std::string_view message) { return RestoreError{std::string(message)}; }

}  // namespace

RestoreOutcome restore_list_indentation(std::string_view source, std::span<const nd::BlockData> current,
                                        std::vector<nd::BlockData>& working, std::size_t block, nd::ParseMode mode) {
  if (block >= current.size() || block >= working.size()) return NothingToDo{};
  const nd::BlockType& now = current[block].block_type;
  const nd::BlockType& restored = working[block].block_type;
  if (!now.is_list_item() || !restored.is_list_item() || now.indent == restored.indent) return NothingToDo{};

  // `block` indexes the parse of `source` below, so it names the right item only while `current`
  // equals that parse.
  if (!blocks_equal(nd::parse_markdown_with_mode(source, mode).blocks, current)) return error(kBlocksDoNotMatch);

  // One level per step: the source editor's own indent operation keeps the
  // item's nested lines with it and checks each step by parsing.
  bool deeper = restored.indent > now.indent;
  // The larger level comes first so the unsigned difference can't wrap: from 3 back to 1 gives
  // `deeper` false and 2 steps.
  std::uint64_t steps = deeper ? restored.indent - now.indent : now.indent - restored.indent;
  std::string text(source);
  for (std::uint64_t step = 0; step < steps; ++step) {
    nd::SourceEditOutcome outcome = nd::list_indent::change_list_indent(text, block, deeper, mode);
    if (const auto* failure = std::get_if<nd::SourceEditError>(&outcome)) return RestoreError{failure->display()};
    if (std::holds_alternative<nd::NoChange>(outcome)) return error(kIndentationUnavailable);
    text = std::move(std::get<nd::SourceEdit>(outcome).source);
  }

  // The equal block count also keeps `blocks[block]` in range.
  nd::ParsedDocument indented = nd::parse_markdown_with_mode(text, mode);
  if (indented.blocks.size() != current.size() || !indented.blocks[block].block_type.is_list_item() ||
      indented.blocks[block].block_type.indent != restored.indent)
    return error(kStructureChanged);

  // Nested items may have moved too, so the other blocks come from this parse and not from
  // `working`.
  std::vector<nd::BlockData> expected = std::move(indented.blocks);
  expected[block] = working[block];
  nd::SourceEditOutcome applied = nd::source_document::apply_block_edits(text, expected, mode);
  if (const auto* failure = std::get_if<nd::SourceEditError>(&applied)) return RestoreError{failure->display()};
  // With no change reported, `text` already holds the result and goes on to the final check.
  if (auto* edit = std::get_if<nd::SourceEdit>(&applied)) text = std::move(edit->source);

  if (!blocks_equal(nd::parse_markdown_with_mode(text, mode).blocks, expected)) return error(kProjectionMismatch);
  working = std::move(expected);
  return RestoredSource{std::move(text)};
}

}  // namespace review::list_indent
