// Small rules of block kinds and alignments that several of the block
// editor's files apply (internal to block_editor).
#pragma once

#include "nuv_document/block.h"
#include "platform/text/text_system.h"

namespace block_editor {

// Fenced or indented code (a Mermaid block is not edited as code text).
inline bool is_code_kind(const nuv_document::BlockType& t) {
  return t.kind == nuv_document::BlockType::Kind::FencedCodeBlock ||
         t.kind == nuv_document::BlockType::Kind::CodeBlock;
}

// How a block's alignment places the rows of one of its lines: a
// right-to-left line starts at the right edge unless it is centred, as on
// the exported page.
inline platform::text::RowAlign row_align(nuv_document::BlockAlignment a, bool right_to_left) {
  if (right_to_left && a != nuv_document::BlockAlignment::Center) return platform::text::RowAlign::Right;
  switch (a) {
    case nuv_document::BlockAlignment::Center: return platform::text::RowAlign::Center;
    case nuv_document::BlockAlignment::Right: return platform::text::RowAlign::Right;
    default: return platform::text::RowAlign::Left;
  }
}

}  // namespace block_editor
