// Steps of parsing shared between the document model's sources (not for
// callers): they work on one event stream so that a parse reads the text once.
#pragma once

#include <span>
#include <string_view>

#include "nuv_document/block.h"
#include "platform/markdown/markdown.h"

namespace nuv_document::alignment {
void apply_comments_from_events(std::string_view body, std::span<const platform::markdown::Event> events,
                                std::span<BlockData> blocks, std::span<TextRange> ranges);
}  // namespace nuv_document::alignment
