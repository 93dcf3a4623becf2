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

// How a block's alignment places its rows of text.
inline platform::text::RowAlign row_align(nuv_document::BlockAlignment a) {
  switch (a) {
    case nuv_document::BlockAlignment::Center: return platform::text::RowAlign::Center;
    case nuv_document::BlockAlignment::Right: return platform::text::RowAlign::Right;
    default: return platform::text::RowAlign::Left;
  }
}

}  // namespace block_editor
