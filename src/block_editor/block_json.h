// Reading block data back from the JSON of the block clipboard. The text is
// untrusted: it is read in one pass straight into values (no JSON tree),
// with a cap on its size, a nesting budget and a cap on the number of values,
// and every fault ends the read with a reason. A failed read hands back
// nothing: no block, range or style read before the fault is kept.
//
// Accepted forms: structs as objects (members in any order, unknown members
// skipped, a member given twice refused) or as arrays of their members in
// declared order; enums as a bare variant name (variants without payload) or
// an object with one member named after the variant (null for a variant
// without payload, its members for one with payload); optional members as
// null or left out of an object.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"

namespace block_editor {

inline constexpr size_t kMaxClipboardJsonBytes = size_t{32} << 20;
inline constexpr size_t kClipboardNestingBudget = 128;
// Values of any kind (strings, numbers, array elements, members) in one read.
inline constexpr size_t kMaxClipboardJsonValues = size_t{4} << 20;

struct JsonReadError {
  std::string reason;
  size_t position = 0;  // byte offset where reading stopped
};

// The block clipboard's metadata.
struct BlockClipboard {
  std::string format;
  std::string text;
  std::vector<nuv_document::BlockData> blocks;
  bool whole_blocks = false;
};

// Reads one BlockClipboard (an object, or an array of its four members);
// only white space may follow it.
std::expected<BlockClipboard, JsonReadError> read_block_clipboard(std::string_view json);
// Reads one BlockData value; only white space may follow it.
std::expected<nuv_document::BlockData, JsonReadError> read_block_data(std::string_view json);

}  // namespace block_editor
