// Readable failure output for the document model's values in tests.
#pragma once

#include <ostream>
#include <span>

#include "nuv_document/block.h"
#include "nuv_document/block_json.h"
#include "platform/json/writer.h"

namespace nuv_document {

inline void PrintTo(const BlockData& block, std::ostream* os) {
  *os << platform::json::to_text(block_to_json(block));
}

inline void PrintTo(const StyleRange& range, std::ostream* os) {
  BlockData holder;
  holder.ranges.edit().push_back(range);
  *os << platform::json::to_text(block_to_json(holder).find("ranges")->items()[0]);
}

}  // namespace nuv_document
