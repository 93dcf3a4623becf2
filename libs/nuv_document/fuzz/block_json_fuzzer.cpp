// Reads arbitrary text as the block clipboard's JSON, as a paste from another
// window would bring it, checks that accepted blocks write back to JSON that
// reads as the same blocks, and writes them as Markdown as a paste does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nuv_document/block_json.h"
#include "nuv_document/lib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto blocks = nuv_document::blocks_from_json_text(text);
  if (!blocks) return 0;
  const std::string written = nuv_document::blocks_to_json_text(*blocks);
  auto again = nuv_document::blocks_from_json_text(written);
  if (!again || *again != *blocks) {
    std::fprintf(stderr, "blocks read differently once written: %s\n", written.c_str());
    std::abort();
  }
  (void)nuv_document::write_markdown(*blocks, true, false);
  for (const auto& block : *blocks) (void)nuv_document::inline_runs(block.text, block.ranges);
  return 0;
}
