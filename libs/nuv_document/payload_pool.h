// Holding equal payloads once: the links of a document often share their
// address (the same page linked again and again) and its code blocks their
// language, and each would otherwise keep a payload of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "nuv_document/block.h"

namespace nuv_document::detail {

// Remembers the latest payloads it was shown, a few thousand at most, and
// gives a style or block type whose payload equals a remembered one that
// payload in place of its own. Nothing that can be read changes: a shared
// payload is copied before it is written to. Its table is made on first use
// and stays the same size however many payloads it sees; a payload pushed
// out of its slot by a newer one is simply no longer shared with later ones.
class PayloadPool {
 public:
  void share(InlineStyle& style);
  // Block types with a label, an info string or an image source; tables keep
  // their own.
  void share(BlockType& type);

 private:
  static constexpr std::size_t kStyleSlots = 2048;  // powers of two
  static constexpr std::size_t kTypeSlots = 128;
  std::unique_ptr<InlineStyle[]> styles_;
  std::unique_ptr<BlockType[]> types_;
};

}  // namespace nuv_document::detail
