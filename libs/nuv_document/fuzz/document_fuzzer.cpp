// Parses any valid UTF-8 text as a document, checks the parse result's
// invariants, and writes the blocks back and parses them again. Bytes that are
// not valid UTF-8 are refused when a document is read, so they never reach
// the parser and are not fuzzed here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nuv_document/lib.h"
#include "nuv_document/parse_internal.h"
#include "platform/unicode/unicode.h"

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

std::string without_inline_html(const nuv_document::BlockData& block) {
  std::string out;
  for (std::size_t p = 0; p < block.text.size(); ++p) {
    bool html = false;
    for (const auto& r : block.ranges) {
      html = html || (r.style.kind == nuv_document::InlineStyle::Kind::InlineHtml && r.range.start <= p && p < r.range.end);
    }
    if (!html) out += block.text[p];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // -1 keeps such inputs out of libFuzzer's corpus.
  if (!platform::unicode::is_valid_utf8(text)) return -1;
  for (nuv_document::ParseMode mode : {nuv_document::kPlainMode, nuv_document::kAlignedMode}) {
    nuv_document::ParsedDocument doc = nuv_document::parse_markdown_with_mode(text, mode);
    check_document(text, doc);
    // Parsed in parts side by side, the text gives the same document.
    {
      nuv_document::parts::Settings& settings = nuv_document::parts::settings();
      const nuv_document::parts::Settings saved = settings;
      settings = {0, 1 + size / 4, 4, 2};
      const bool same = nuv_document::parse_markdown_with_mode(text, mode) == doc;
      settings = saved;
      check(same);
    }
    std::string written = nuv_document::write_markdown(doc.blocks, true, mode == nuv_document::kAlignedMode);
    nuv_document::ParsedDocument again = nuv_document::parse_markdown_with_mode(written, mode);
    check_document(written, again);
    // The styled runs hold the whole text except raw inline HTML.
    for (const auto& block : doc.blocks) {
      auto runs = nuv_document::inline_runs(block.text, block.ranges);
      std::string joined;
      for (const auto& run : runs) joined += run.text;
      check(joined == without_inline_html(block) || block.text.empty());
    }
  }
  return 0;
}
