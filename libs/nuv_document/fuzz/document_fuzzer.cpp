// Parses any bytes as a document, checks the parse result's invariants, and
// writes the blocks back and parses them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nuv_document/lib.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool on_boundary(std::string_view text, std::size_t at) {
  return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

void check_document(std::string_view text, const nuv_document::ParsedDocument& doc) {
  check(!doc.blocks.empty());
  check(doc.block_sources.size() == doc.blocks.size());
  for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
    const auto& src = doc.block_sources[i];
    check(src.index == i && src.start <= src.end && src.end <= text.size());
    const auto& block = doc.blocks[i];
    for (const auto& r : block.ranges) {
      check(r.range.start <= r.range.end && r.range.end <= block.text.size());
      check(on_boundary(block.text, r.range.start) && on_boundary(block.text, r.range.end));
    }
  }
  for (const auto& region : doc.source_only_regions) check(region.start < region.end && region.end <= text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (nuv_document::ParseMode mode : {nuv_document::kPlainMode, nuv_document::kAlignedMode}) {
    nuv_document::ParsedDocument doc = nuv_document::parse_markdown_with_mode(text, mode);
    check_document(text, doc);
    std::string written = nuv_document::write_markdown(doc.blocks, true, mode == nuv_document::kAlignedMode);
    nuv_document::ParsedDocument again = nuv_document::parse_markdown_with_mode(written, mode);
    check_document(written, again);
    for (const auto& block : doc.blocks) {
      auto runs = nuv_document::inline_runs(block.text, block.ranges);
      std::string joined;
      for (const auto& run : runs) joined += run.text;
      check(joined == block.text || block.text.empty());
    }
  }
  return 0;
}
