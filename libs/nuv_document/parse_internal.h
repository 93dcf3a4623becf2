// Steps of parsing shared between the document model's sources (not for
// callers): they work on one event stream so that a parse reads the text once.
#pragma once

#include <span>
#include <string_view>

#include "nuv_document/block.h"
#include "platform/markdown/markdown.h"

namespace nuv_document::alignment {
// `html_blocks`: the body-relative ranges of the body's HTML blocks.
void apply_comments_from_html_blocks(std::string_view body, std::span<const TextRange> html_blocks,
                                     std::span<BlockData> blocks, std::span<TextRange> ranges);
}  // namespace nuv_document::alignment
